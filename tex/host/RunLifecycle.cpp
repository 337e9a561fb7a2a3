// hxt::HXTexCore's run lifecycle: one job from its result's making to its filling, the run's
// exit point (TexExitSignal caught in executeEscapable), and the end-of-run procedures.
//
// Runs on the run thread, under the facade's mutex. The run never changes the process's
// current folder: the job's file-access set resolves relative names against the job's folder
// (its folder provider), so two engines may run at once in one process.
#include "tex/host/HXTexCore.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "common/core/Streams.h"
#include "tex/engine/HyperlinkManager.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/LineInput.h"
#include "tex/host/MissingFileTracker.h"
#include "tex/host/SourceDate.h"
#include "tex/host/StoppingPointManager.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/host/TypesetIssue.h"
#include "tex/host/ZeroedBlock.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/pgf/PGFInterpreter.h"

namespace hxt {
namespace {

// Arms the exit point for the extent of executeEscapable and puts back the previous state
// whatever way it is left (an exception that is not the exit signal passes through).
class ExitPointGuard {
public:
  explicit ExitPointGuard(bool& armed) : _armed(armed), _previous(armed) { _armed = true; }
  ~ExitPointGuard() { _armed = _previous; }
  ExitPointGuard(ExitPointGuard const&) = delete;
  ExitPointGuard& operator=(ExitPointGuard const&) = delete;

private:
  bool& _armed;
  bool _previous;
};

// What a fatal stop needs below the deepest expansion (the error, its context, closing the
// files), at most; never more than half of the thread's stack.
constexpr size_t kFatalStopStack = 1024 * 1024;

// The lowest address the engine's recursions may reach on the calling thread's stack (which
// grows down): its end, plus the room of a fatal stop. 0 when the thread does not say.
uintptr_t stackFloorOfThisThread() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return 0;
  }
  void* end = nullptr;
  size_t size = 0;
  int const got = pthread_attr_getstack(&attributes, &end, &size);
  pthread_attr_destroy(&attributes);
  if (got != 0 || end == nullptr) {
    return 0;
  }
  return reinterpret_cast<uintptr_t>(end) + std::min(kFatalStopStack, size / 2);
}

} // namespace

std::shared_ptr<TexResult> HXTexCore::execute(std::shared_ptr<TexJob> job) {
  auto result = std::make_shared<TexResult>();
  result->resultCode = 1;
  if (!job || !_state) {
    result->job = std::move(job);
    return result;
  }
  if (job->stopRequested()) {
    // Asked to stop before it began: the run does not begin (the engine's state is untouched).
    result->job = std::move(job);
    return result;
  }
  st().debugMode = job->debugMode();
  st().statsMode = job->statsMode();
  prepareForJob(job);

  executeEscapable([&](int transferred) {
    if (transferred == 0) {
      tex_body();
    }
    result->resultCode = transferred == 1 ? 0 : 1;
  });

  bool reachedEnd = result->resultCode == 0 && !_stoppedBeforeEnd;
  for (auto const& [point, state] : _savedStates) {
    if (point.endsRun()) {
      reachedEnd = false;
    }
  }
  if (_boxCreator) {
    result->partial = _boxCreator->collectedPartial(reachedEnd);
    if (!reachedEnd && result->resultCode == 0 && result->partial) {
      result->partial = result->partial->partialByAppendingPhantomPage();
    }
  }
  if (_missingFileTracker) {
    result->failedSearchPaths = _missingFileTracker->failedSearchPaths();
  }
  result->fileAccessSet = _fileAccessSet;
  result->job = _job;
  result->issues = _issues;
  result->savedStates = _savedStates;
  if (st().history == fatal_error_stop) {
    result->fatalStop = true;
    std::tie(result->stopFile, result->stopLine) = issuePlace();
  }
  if (_stopPointManager) {
    result->alternativeStopPoints = _stopPointManager->alternativeStopPoints();
  }
  _savedStates.clear();
  return result;
}

void HXTexCore::releaseIdleMemory() {
  releasePassMemory();
  if (_bulk) {
    releaseZeroedPages(&_bulk->eqtb[active_base], sizeof(memory_word) * static_cast<size_t>(int_base - active_base));
    releaseZeroedPages(_bulk->hash, sizeof _bulk->hash);
  }
  if (_hashExtension) {
    releaseZeroedPages(_hashExtension, sizeof(EquivalentsExtension));
  }
}

void HXTexCore::releasePassMemory() {
  if (_mem) {
    _mem->releaseContents();
  }
  if (_state && _state->stringPool) {
    _state->stringPool->release();
  }
  if (_typesetFontManager) {
    _typesetFontManager->releaseFontParameters();
  }
}

void HXTexCore::prepareForJob(std::shared_ptr<TexJob> job) {
  _job = std::move(job);
  // An abort of the engine given before this run does not reach it; the job's own stop request
  // does, whenever it came.
  _abortRequested.store(false, std::memory_order_relaxed);
  _jobStop = _job->stopFlag();
  _stallStepLimit = _job->stallStepLimit();
  _stallSteps = 0;
  _pageLimit = _job->pageLimit();
  _errorLimit = _job->errorLimit();
  _runErrors = 0;
  _transcriptLimit = _job->transcriptLimit();
  if (_searchPaths && _searchPaths->fsProxy()) {
    _searchPaths->fsProxy()->resetForRun();
  }
  _haveGivenDownloadWarningForFile.clear();
  _epsIssueAdded = false;
  _inCsname = false;
  _expansionDepth = 0;
  _internalScanDepth = -1;
  // Asked once per thread: on the main thread the answer comes from reading the process's maps.
  thread_local uintptr_t const stackFloor = stackFloorOfThisThread();
  _stackFloor = stackFloor;
  _hyphenationNotes.clear();
  _reportedMissingVirtualFonts.clear();
  _hyphenationSlotsByHash.clear();
  _imageVerdicts.clear();
  if (_pgfInterpreter) {
    _pgfInterpreter->reset();
  }
  if (_boxCreator) {
    _boxCreator->resetForRun(_job->documentRevision());
  }
  if (_hyperlinkManager) {
    _hyperlinkManager->resetForRun();
  }
  if (_missingFileTracker) {
    _missingFileTracker->reset();
  }
  _runTimeStrings.clear();
  if (_typesetFontManager) {
    _typesetFontManager->resetForRun();
  }
  _issues.clear();
  _savedStates.clear();
  _stoppedBeforeEnd = false;
  if (_lineInput) {
    _lineInput->resetForRun();
  }
  if (_stopPointManager) {
    _stopPointManager->resetForStopPoints(_job->stoppingPoints());
  }
}

void HXTexCore::executeEscapable(std::function<void(int)> const& body) {
  if (!body) {
    throw std::bad_function_call();
  }
  ExitPointGuard guard(_exitPointArmed);
  int transferred = 0;
  for (;;) {
    try {
      body(transferred);
      return;
    } catch (TexExitSignal const& signal) {
      // Every frame between hxtexExit and here has been unwound, destructors included.
      transferred = signal.exitCode + 1;
    }
  }
}

void HXTexCore::hxtexExit(int exitCode) {
  if (!_exitPointArmed) {
    // Reached only through a bug (a procedure that ends runs called outside a run); throwing
    // would escape into code that expects no exceptions.
    hxc::panic(hxc::makeError("HXTexCore::hxtexExit: called outside a run"));
  }
  throw TexExitSignal{exitCode};
}

void HXTexCore::tex_body() {
  if (auto error = initialiseTex()) {
    hxc::cerr << "HXTexCore::tex_body: failed to initialise tex: " << error->message << std::endl;
    // The transcript may not exist yet: the result is the only place the caller can read why the
    // run produced nothing.
    _issues.push_back(std::make_shared<TypesetIssue>(
        kError, hxc::String("HXTexCore::tex_body: failed to initialise tex: ") + error->message));
    // Whatever step failed, the run failed (a refused SOURCE_DATE_EPOCH fails before any).
    st().history = fatal_error_stop;
  } else {
    main_control();
    finalCleanup();
    close_files_and_terminate();
  }
  do_final_end();
}

void HXTexCore::stopStalledRun() {
  _stallStepLimit = 0; // the error's own work must not count against the bound again
  normalize_selector();
  print_err(BuiltinString{kStrEmpty});
  printString(hxc::String("Typesetting stopped: the document seems to loop for ever "
                          "(nothing was read or shipped out for too long)"));
  help0();
  succumb();
}

// Each ends the run as tex ends one past its capacity, "! TeX capacity exceeded, sorry
// [<what>=<bound>]." with tex's help, and switches its bound off first: the error's own work
// (its lines, its count) must not reach the bound again.
void HXTexCore::stopRunPastPageLimit() {
  _stallStepLimit = 0;
  uint32_t const limit = _pageLimit;
  _pageLimit = 0;
  overflow(std::string_view("pages"), static_cast<int32_t>(limit));
}

void HXTexCore::stopRunPastErrorLimit() {
  _stallStepLimit = 0;
  uint32_t const limit = _errorLimit;
  _errorLimit = 0;
  overflow(std::string_view("errors"), static_cast<int32_t>(limit));
}

void HXTexCore::stopRunPastTranscriptLimit() {
  _stallStepLimit = 0;
  uint64_t const limit = _transcriptLimit;
  _transcriptLimit = 0;
  overflow(std::string_view("transcript size"), static_cast<int32_t>(std::min<uint64_t>(limit, std::numeric_limits<int32_t>::max())));
}

void HXTexCore::do_final_end() {
  update_terminal();
  int32_t const history = st().history;
  hxtexExit(history == error_message_issued || history == fatal_error_stop ? 1 : 0);
}

void HXTexCore::finalCleanup() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr; // 0 for \end, 1 for \dump
  if (s.job_name == 0) {
    open_log_file();
  }
  while (s.input_ptr > 0) {
    if (state() == token_list) {
      end_token_list();
    } else {
      end_file_reading();
    }
  }
  while (s.open_parens > 0) {
    print(BuiltinString{kStrSpCloseParen});
    --s.open_parens;
  }
  if (s.cur_level > level_one) {
    print_nl('(');
    print_esc(BuiltinString{kStrEndOccurred});
    print(BuiltinString{kStrInsideAGroupAtLevel});
    print_int(s.cur_level - level_one);
    print_char(')');
    if (eTeX_ex()) {
      show_save_groups();
    }
  }
  while (s.cond_ptr != null) {
    print_nl('(');
    print_esc(BuiltinString{kStrEndOccurred});
    print(BuiltinString{kStrWhen});
    print_cmd_chr(if_test, s.cur_if);
    if (s.if_line != 0) {
      print(BuiltinString{kStrOnLine});
      print_int(s.if_line);
    }
    print(BuiltinString{kStrWasIncomplete});
    s.if_line = if_line_field(s.cond_ptr);
    s.cur_if = subtype(s.cond_ptr);
    s.temp_ptr = s.cond_ptr;
    s.cond_ptr = link(s.cond_ptr);
    free_node(s.temp_ptr, if_node_size);
  }
  if (s.history != spotless && (s.history == warning_issued || s.interaction < error_stop_mode) &&
      s.selector == term_and_log) {
    s.selector = term_only;
    print_nl(BuiltinString{kStrSeeTheTranscriptFileForAdditionalInformation});
    s.selector = term_and_log;
  }
  if (c == 1) {
    if (initexMode()) {
      for (int32_t k = top_mark_code; k <= split_bot_mark_code; ++k) {
        if (s.cur_mark[k] != null) {
          delete_token_ref(s.cur_mark[k]);
        }
      }
      if (sa_mark() != null && do_marks(destroy_marks, 0, sa_mark())) {
        sa_mark() = null;
      }
      for (int32_t k = last_box_code; k <= vsplit_code; ++k) {
        flush_node_list(s.disc_ptr[k]);
      }
      if (s.last_glue != max_halfword) {
        delete_glue_ref(s.last_glue);
      }
      store_fmt_file();
      return;
    }
    print_nl(BuiltinString{kStrDumpIsPerformedOnlyByINITEX});
  }
}

void HXTexCore::close_files_and_terminate() {
  ntexstate& s = st();
  for (int32_t k = 0; k < kStreamCount; ++k) {
    if (s.write_open[k]) {
      a_close(s.write_file[k]);
      s.write_open[k] = false;
    }
  }
  if (s.statsMode && tracing_stats() > 0 && s.log_opened) {
    writeMemoryStatistics();
  }
  if (s.total_pages == 0) {
    print_nl(BuiltinString{kStrNoPagesOfOutput});
  } else if (_outputWrittenLine) {
    if (std::string const line = _outputWrittenLine(); !line.empty()) {
      print_nl(builtin(BuiltinString{kStrEmpty}));
      if (_unicodeMode) {
        printString(hxc::String(line));
      } else {
        for (char const byte : line) { // a file name's bytes as they are
          print_char(static_cast<unsigned char>(byte));
        }
      }
    }
  }
  if (s.log_opened) {
    write_ln(s.log_file);
    a_close(s.log_file);
    s.log_file = 0;
    s.log_opened = false;
    s.selector -= 2;
    if (s.selector == term_only) {
      print_nl(BuiltinString{kStrTranscriptWrittenOn});
      printFileNameString(s.log_name);
      print_char('.');
    }
  }
  print_ln();
}

void HXTexCore::writeMemoryStatistics() {
  ntexstate& s = st();
  auto const plural = [](int64_t n) { return n == 1 ? "" : "s"; };
  // Each line is appended piece by piece (GCC 12 warns falsely about " " + std::string).
  auto const line = [&](std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view const piece : pieces) {
      text.append(piece);
    }
    write_ln(s.log_file, text.c_str());
  };
  using std::to_string;
  int64_t const strings = static_cast<int64_t>(str_ptr()) - s.init_str_ptr;
  line({" "});
  line({"Here is how much of TeX's memory you used:"});
  line({" ", to_string(strings), " string", plural(strings)});
  line({" ", to_string(static_cast<int64_t>(pool_ptr()) - s.init_pool_ptr), " string characters"});
  line({" ", to_string(static_cast<int64_t>(s.lo_mem_max) + s.mem_end + 2 - s.hi_mem_min),
        " words of memory out of ", to_string(kMainMemoryCapacity)});
  line({" ", to_string(s.cs_count), " multiletter control sequences out of ", to_string(hash_size), "+",
        to_string(hash_extra)});
  // The engine keeps no font-information array: its fonts live in the font manager, so the
  // line counts fonts against the font slots only.
  line({" ", to_string(s.fmem_ptr), " words of font info for ", to_string(s.font_ptr), " font",
        s.font_ptr == 1 ? "" : "s", ", out of ", to_string(s.fmem_ptr), " for 9001"});
  line({" ", to_string(s.hyph_count), " hyphenation exception", plural(s.hyph_count), " out of ",
        to_string(kHyphenationExceptionCapacity)});
  int32_t const maxBufStack = _lineInput ? _lineInput->max_buf_stack : 0;
  line({" ", to_string(s.max_in_stack), "i,", to_string(s.max_nest_stack),
        "n,", to_string(s.max_param_stack), "p,", to_string(maxBufStack + 1), "b,",
        to_string(s.max_save_stack + 6), "s stack positions out of ", to_string(stack_size), "i,",
        to_string(nest_size), "n,", to_string(param_size), "p,", to_string(buf_size), "b,",
        to_string(save_size), "s"});
}

void HXTexCore::get_date_and_time(int32_t& time, int32_t& day, int32_t& month, int32_t& year) {
  // initialiseTex has refused a SOURCE_DATE_EPOCH that does not read as a number.
  auto const [request, invalid] = sourceDateRequestFromEnvironment();
  EngineDate const date = engineDate(std::time(nullptr), invalid ? SourceDateRequest{} : request);
  time = date.time;
  day = date.day;
  month = date.month;
  year = date.year;
}

void HXTexCore::fix_date_and_time() {
  int32_t time = 0;
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;
  get_date_and_time(time, day, month, year);
  int_par(time_code) = time;
  int_par(day_code) = day;
  int_par(month_code) = month;
  int_par(year_code) = year;
  ntexstate& s = st();
  s.sys_time = time;
  s.sys_day = day;
  s.sys_month = month;
  s.sys_year = year;
}

} // namespace hxt
