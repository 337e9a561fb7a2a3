// HXTexCore's starting of input files (the job's main file and \input), \openin and \closein,
// and the transcript file with its banner.
//
// The main file comes from the job, named relative to the job's folder, which the file-system
// proxy's providers stand for; the process's current folder is never consulted or changed.
// Every started file gets the box creator's synchronisation id, registered with the
// stopping-point manager and carried by its input level.
// Runs on the run thread only.
#include <array>
#include <string>
#include <vector>

#include "common/core/String.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/EngineUtilities.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"
#include "tex/host/MissingFileTracker.h"
#include "tex/host/StoppingPointManager.h"
#include "tex/host/TexJob.h"
#include "tex/host/TypesetIssue.h"
#include "tex/nodes/BoxCreator.h"

namespace hxt {

namespace {

constexpr int32_t kInputSearchPaths = static_cast<int32_t>(ESearchPathSet::TexInputs);

// The first line of the transcript, before the format identifier and the date.
hxc::String bannerText(bool unicodeMode, bool extendedMode) {
  hxc::String text("This is ZendriTeX ");
  if (unicodeMode) {
    text.appendString(hxc::String("Unicode "));
  }
  text.appendString(hxc::String("(based on TeX Version 3.14159265 with e-TeX extensions)"));
  if (extendedMode) {
    text.appendString(hxc::String(" running in extended mode"));
  }
  return text;
}

} // namespace

void HXTexCore::startInputFromJob() {
  ntexstate& s = st();
  hxc::String const fileName(_job ? _job->fileName() : "");
  hxc::String const extension = fileName.pathExtension();
  // A main file without an extension is opened exactly as named: a lone "." would ask for a
  // different file ("name.") that nobody wrote.
  // A name whose bytes are not UTF-8 is made of those bytes, as pdftex makes it: the job, its
  // transcript and its PDF are then named by them.
  auto const poolString = [&](hxc::String const& text) {
    return _jobFileNameIsLatin1Bytes && !_unicodeMode
               ? insertStringIntoStringPool(text, hxc::Encoding::ISOLatin1)
               : insertPathStringIntoStringPool(text);
  };
  s.cur_ext = extension.length() == 0 ? builtin(BuiltinString{kStrEmpty})
                                      : poolString(hxc::String(".") + extension);
  s.cur_name = poolString(quotePath(fileName.stringByDeletingPathExtension()));
  s.cur_area = builtin(BuiltinString{kStrEmpty});
  s.area_delimiter = 0;
  s.ext_delimiter = 0;
  startInputCore(false);
}

void HXTexCore::startInputFromTokenizer() {
  scanFileName();
  startInputCore(true);
}

bool HXTexCore::openInputAsTexDoes(TexFileHandle& f, bool extensionGiven) {
  ntexstate& s = st();
  hxc::String const packed = _nameOfFile;
  // The names to try, in order, and the one that counts as missing when none is found.
  std::array<hxc::String, 2> names{packed, hxc::String()};
  std::size_t counted = 0;
  hxc::String const tex(".tex");
  if (extensionGiven && !str_eq_str(s.cur_ext, builtin(BuiltinString{kStrTexExtension}))) {
    names = {packed + tex, packed}; // "lipsum.ltd": "lipsum.ltd.tex", then "lipsum.ltd"
    counted = 1;
  } else if (!extensionGiven && packed.hasSuffix(tex)) {
    names = {packed, packed.substringToIndex(packed.length() - tex.length())}; // "version.tex", then "version"
  }
  EReadRefusal refusal = EReadRefusal::None;
  for (std::size_t k = 0; k < names.size() && (k == 0 || names[k].length() > 0); ++k) {
    _nameOfFile = names[k];
    // Only one of the names counts as missing when none is found.
    std::shared_ptr<MissingFileTracker> held;
    if (k != counted) {
      held = std::move(_missingFileTracker);
    }
    bool const opened = a_open_in(f, kInputSearchPaths);
    if (k != counted) {
      _missingFileTracker = std::move(held);
    }
    if (opened) {
      return true;
    }
    if (refusal == EReadRefusal::None) {
      refusal = _readRefusal; // the first name the rule refused is the one reported
    }
  }
  _nameOfFile = names[counted];
  _readRefusal = refusal;
  return false;
}

void HXTexCore::startInputCore(bool addDefaultExtension) {
  ntexstate& s = st();
  bool extensionGiven = length(s.cur_ext) > 0;
  if (addDefaultExtension && !extensionGiven) {
    s.cur_ext = builtin(BuiltinString{kStrTexExtension});
  }
  pack_file_name(s.cur_name, s.cur_area, s.cur_ext);
  while (true) {
    begin_file_reading();
    // As the distribution's file lookup does for TeX input: a name with another extension than
    // ".tex" ("lipsum.ltd") is first tried with ".tex" added ("lipsum.ltd.tex"), then as it is;
    // one without an extension ("version", "/etc/hostname") with ".tex" added, then as it is.
    bool const opened = addDefaultExtension ? openInputAsTexDoes(inputFileRecord(index()).input_file, extensionGiven)
                                            : a_open_in(inputFileRecord(index()).input_file, kInputSearchPaths);
    if (opened) {
      break;
    }
    end_file_reading();
    if (!addDefaultExtension) {
      showMainFileOnTheFirstLine();
    }
    prompt_file_name(BuiltinString{kStrInputFileName}, BuiltinString{kStrTexExtension});
    extensionGiven = true; // the name typed has the default extension when it had none
  }
  // The level keeps the name it was opened under (not cur_name), so that messages and
  // synchronisation name the file that was actually read.
  name() = make_name_string();
  hxc::String openedName = _fullNameOfFile;
  if (openedName.hasPrefix(hxc::String("./"))) {
    openedName = openedName.substringFromIndex(2);
  }
  if (_boxCreator) {
    uint32_t const id = _boxCreator->fileIdForPath(openedName);
    file_id() = static_cast<int32_t>(id);
    if (_stopPointManager) {
      _stopPointManager->registerFileId(openedName, id);
    }
  }
  if (s.job_name == 0) {
    s.job_name = _startingJobName.length() > 0
                     ? insertPathStringIntoStringPool(_startingJobName)
                     : s.cur_name;
    open_log_file();
  }
  if (s.term_offset + length(name()) >= max_print_line - 2) {
    print_ln();
  } else if (s.term_offset > 0 || s.file_offset > 0) {
    print_char(' ');
  }
  print_char('(');
  ++s.open_parens;
  printFileNameString(name());
  update_terminal();
  state() = new_line;
  s.line = 1;
  LineInput& input = *_lineInput;
  (void)input.cinput_ln(inputFileRecord(index()).input_file, false);
  firm_up_the_line();
  if (static_cast<uint32_t>(end_line_char()) < 256) {
    input.buffer[static_cast<size_t>(limit())] = end_line_char();
  } else {
    --limit();
  }
  input.first = limit() + 1;
  loc() = start();
}

void HXTexCore::reportInvalidInput(hxc::Encoding encoding) {
  ntexstate& s = st();
  hxc::String text = encoding == hxc::Encoding::UTF8
                         ? hxc::String("Invalid UTF-8 byte or sequence")
                         : hxc::String("Input not valid in the encoding \\ZendriTeXFileEncoding=") +
                               hxc::String(std::to_string(_lineInput->encodingParameter
                                                              ? *_lineInput->encodingParameter
                                                              : 0));
  // A file read by \read has no name of its own on the input stack.
  if (name() > 17) {
    text = text + hxc::String(" in ") + getStringPoolString(name());
  }
  text = text + hxc::String(" at line ") + hxc::String(std::to_string(s.line)) +
         hxc::String(" replaced by U+FFFD (and so is any later such input of the file).");
  print_nl(BuiltinString{kStrEmpty});
  printString(text);
  print_ln();
  raiseIssue(kWarning, text);
}

void HXTexCore::inputLineTooLong() {
  // tex says this on its error stream and leaves without closing anything. The run here writes
  // it where every other stop is written, and ends as a fatal error does, so that its log and
  // its pages are kept; there is no context, since the line was never read whole.
  normalize_selector();
  print_err(BuiltinString{kStrEmpty});
  printString(hxc::String("Unable to read an entire line---bufsize="));
  print_int(LineInput::kBufferSize);
  print_char('.');
  print_nl(BuiltinString{kStrEmpty});
  printString(hxc::String("Please break it into shorter lines."));
  print_ln();
  st().history = fatal_error_stop;
  jump_out();
}

void HXTexCore::showMainFileOnTheFirstLine() {
  // Only over an empty or read bottom line: an initialisation job's "\dump" stays.
  if (st().input_ptr != 0 || state() == token_list || loc() <= limit() || !_job) {
    return;
  }
  LineInput& input = *_lineInput;
  input.last = _typedFirstLine.empty() ? putTerminalText(quotePath(hxc::String(_job->fileName())), start())
                                       : putTerminalBytes(_typedFirstLine, start());
  limit() = input.last;
  if (static_cast<uint32_t>(end_line_char()) < 256) {
    input.buffer[static_cast<size_t>(limit())] = end_line_char();
  } else {
    --limit();
  }
  loc() = limit() + 1;
  input.first = input.last + 1;
}

void HXTexCore::open_or_close_in() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr;
  scan_four_bit_int();
  int32_t const n = s.cur_val;
  if (s.read_open[n] != closed) {
    a_close(s.read_file[n]);
    s.read_file[n] = 0;
    s.read_open[n] = closed;
  }
  if (c != 0) {
    scan_optional_equals();
    scanFileName();
    bool const extensionGiven = length(s.cur_ext) > 0;
    if (!extensionGiven) {
      s.cur_ext = builtin(BuiltinString{kStrTexExtension});
    }
    pack_cur_name();
    // As for \input: "lipsum.ltd" (which LaTeX's \IfFileExists looks for here) is first tried
    // with ".tex" added, then as it is; "version" as "version.tex", then as it is.
    // A stream whose file is not found stays closed; \ifeof reports it. One the read rule
    // refuses stays closed too, and the refusal is an error: the file is there, and the
    // document's "not found" that may follow must not be all the user is told.
    if (openInputAsTexDoes(s.read_file[n], extensionGiven)) {
      s.read_open[n] = just_open;
    } else if (_readRefusal != EReadRefusal::None) {
      reportReadRefusal();
      help0();
      error();
    }
  }
}

void HXTexCore::open_log_file() {
  ntexstate& s = st();
  int32_t const oldSetting = s.selector;
  if (s.job_name == 0) {
    s.job_name = _startingJobName.length() > 0 ? insertPathStringIntoStringPool(_startingJobName)
                                               : builtin(BuiltinString{kStrTexput});
  }
  pack_job_name(BuiltinString{kStrLogExtension});
  while (!a_open_out(s.log_file)) {
    s.selector = term_only;
    prompt_file_name(BuiltinString{kStrTranscriptFileName}, BuiltinString{kStrLogExtension});
  }
  _state->logLength = 0;
  s.log_name = make_name_string();
  s.selector = log_only;
  s.log_opened = true;

  printBannerLine();

  // The bottom level's line: what the terminal gave (the job's first line).
  std::vector<in_state_record>& stack = _state->input_stack;
  if (stack.size() <= static_cast<size_t>(s.input_ptr)) {
    stack.resize(static_cast<size_t>(s.input_ptr) + 1, in_state_record{});
  }
  stack[static_cast<size_t>(s.input_ptr)] = s.cur_input;
  print_nl(BuiltinString{kStrTwoStars});
  if (!_typedFirstLine.empty() && _firstLine.empty()) {
    // The line typed for the job's file, also where the bottom line holds an initialisation
    // job's "\dump".
    if (_unicodeMode) {
      auto const codepoints = diskPathString(_typedFirstLine).getU32Storage();
      for (uint64_t k = 0; k < codepoints->length(); ++k) {
        print(static_cast<int32_t>(codepoints->data()[k]));
      }
    } else {
      for (unsigned char const byte : _typedFirstLine) {
        print(byte);
      }
    }
  } else {
    LineInput::Buffer const& buffer = _lineInput->buffer;
    int32_t l = stack[0].limit_field;
    if (l >= static_cast<int32_t>(buffer.size())) {
      l = static_cast<int32_t>(buffer.size()) - 1;
    }
    if (l >= 0 && buffer[static_cast<size_t>(l)] == end_line_char()) {
      --l;
    }
    for (int32_t k = 1; k <= l; ++k) {
      print(buffer[static_cast<size_t>(k)]);
    }
  }
  print_ln();
  // The log joins the terminal's selector. Any other selector (a \write stream, a string being
  // built) is left as it was: adding 2 to it would point output somewhere else entirely.
  if (oldSetting == no_print || oldSetting == term_only) {
    s.selector = oldSetting + 2;
  } else {
    s.selector = oldSetting;
  }
}

hxc::String HXTexCore::terminalBanner(bool unicodeMode, bool initex) {
  hxc::String banner = bannerText(unicodeMode, false);
  if (initex) {
    banner.appendString(hxc::String(" (INITEX)"));
  }
  return banner;
}

void HXTexCore::printBannerLine() {
  ntexstate& s = st();
  // The banner and the month go straight to the file, so file_offset counts only what print
  // adds after them, as the published program does.
  printStringToFile(s.log_file, bannerText(_unicodeMode, s.eTeX_mode == 1));
  slow_print(s.format_ident);
  print(BuiltinString{kStrTwoSpaces});
  print_int(day());
  print_char(' ');
  static constexpr char kMonths[] = " JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  int32_t const m = month();
  if (m >= 1 && m <= 12) {
    for (int32_t k = 3 * m - 2; k <= 3 * m; ++k) {
      printCharacterCodeToFile(s.log_file, kMonths[k]);
    }
  } else {
    // A document may have set \month to anything before the log opened; the table has no
    // entry for it.
    printStringToFile(s.log_file, hxc::String("???"));
  }
  print_char(' ');
  print_int(year());
  print_char(' ');
  print_two(time_par() / 60);
  print_char(':');
  print_two(time_par() % 60);
}

} // namespace hxt
