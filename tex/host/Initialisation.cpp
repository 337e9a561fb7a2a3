// hxt::HXTexCore's initialisation at the start of a run: the restore of a starting state, or
// the published program's main body up to main_control (initialize, INITEX's strings and
// primitives, the input routines, e-TeX's mode, the format, the job's main file).
//
// Runs on the run thread, before main_control. initialize may run twice in one run.
#include "tex/host/HXTexCore.h"

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/LineInput.h"
#include "tex/host/SavedState.h"
#include "tex/host/SourceDate.h"
#include "tex/host/TexJob.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> HXTexCore::initialiseTex() {
  // A date the environment names but that does not read stops the run, as it stops pdftex.
  if (auto const [request, invalid] = sourceDateRequestFromEnvironment(); invalid) {
    return invalid;
  }
  std::shared_ptr<SavedState> startingState = _job ? _job->startingState() : nullptr;
  if (!startingState) {
    _state->logLength = 0;
    return initialiseWithoutStartingState();
  }
  if (!startingState->_image.empty()) {
    SavedImageReader reader(startingState->_image);
    if (auto error = restoreFrom(reader)) {
      return hxc::makeError("HXTexCore::initialiseTex: unable to restore from the dump", error);
    }
  } else {
    hxc::DataReader reader;
    if (!reader.initWithData(startingState->_data)) {
      return hxc::makeError("HXTexCore::initialiseTex: unable to initialise the reader");
    }
    if (auto error = restoreFrom(reader)) {
      return hxc::makeError("HXTexCore::initialiseTex: unable to restore from the dump", error);
    }
  }
  _state->logLength = startingState->_logLength;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> HXTexCore::initialiseWithoutStartingState() {
  ntexstate& s = st();
  s.history = fatal_error_stop;
  initialize();
  if (initexMode()) {
    if (!get_strings_started()) {
      return hxc::makeError(
          "HXTexCore::initialiseWithoutStartingState: unable to init the string pool");
    }
    if (initialisePrimitives()) {
      return hxc::makeError(
          "HXTexCore::initialiseWithoutStartingState: unable to init the primitives");
    }
    s.init_str_ptr = str_ptr();
    s.init_pool_ptr = pool_ptr();
    fix_date_and_time();
  }

  s.selector = term_only;
  s.tally = 0;
  s.term_offset = 0;
  s.file_offset = 0;
  if (!_bannerShown) {
    if (_terminal) {
      printString(terminalBanner(_unicodeMode, false));
    }
    if (s.format_ident != 0) {
      slow_print(s.format_ident);
    }
    print_ln();
  }
  update_terminal();

  s.job_name = 0;
  s.name_in_progress = false;
  s.log_opened = false;
  s.output_file_name = 0;

  initialiseInputRoutines();

  if (initexMode() && _enterExtendedMode && (!_job || _job->extendedMode())) {
    enterExtendedMode();
  }
  if (!s.no_new_control_sequence) {
    s.no_new_control_sequence = true;
  } else {
    LineInput& input = *_lineInput;
    bool const ampersand = input.buffer[static_cast<size_t>(loc())] == '&';
    if (s.format_ident == 0 || ampersand) {
      if (s.format_ident != 0) {
        initialize();
      }
      (void)open_fmt_file();
      bool const loaded = load_fmt_file();
      w_close(s.fmt_file);
      s.fmt_file = 0;
      if (!loaded) {
        return hxc::makeError(
            "HXTexCore::initialiseWithoutStartingState: unable to load the format file");
      }
      if (!hxtexDumpsRestored()) {
        hxc::cout << "(Fatal format file error; I'm stymied)" << std::endl;
        return hxc::makeError(
            "HXTexCore::initialiseWithoutStartingState: unable to load the format file");
      }
      if (ampersand) {
        // The format's name, which the host has read already; the line goes on after it.
        while (loc() < limit() && input.buffer[static_cast<size_t>(loc())] != ' ') {
          ++loc();
        }
      }
      while (loc() < limit() && input.buffer[static_cast<size_t>(loc())] == ' ') {
        ++loc();
      }
    }
  }

  LineInput& input = *_lineInput;
  if (end_line_char() < 0 || end_line_char() > 255) {
    --limit();
  } else {
    input.buffer[static_cast<size_t>(limit())] = end_line_char();
  }
  fix_date_and_time();
  s.magic_offset = stringStartPointer(builtin(BuiltinString{kStrMathSpacing})) - 9 * ord_noad;
  if (_startingInteraction >= batch_mode && _startingInteraction <= error_stop_mode) {
    s.interaction = _startingInteraction;
  }
  s.selector = s.interaction == batch_mode ? no_print : term_only;

  if (_firstLine.length() == 0) {
    // The job's file stands for the name a user of tex types on the first line, which \input
    // reads to its end. An empty line left unread would end in a \par once the file ends, and
    // that \par can start an output routine that never lets the run reach the end of input
    // (TeX's "no legal \end" stop); an initialisation job's "\dump" line stays to be read.
    if (limit() == start() && loc() == start()) {
      loc() = limit() + 1;
      // What a user of tex would have typed for the file is that line, read.
      if (!_typedFirstLine.empty()) {
        showMainFileOnTheFirstLine();
      }
    }
    startInputFromJob();
  } else if (loc() < limit() &&
             cat_code(input.buffer[static_cast<size_t>(loc())]) != escape) {
    // A first line that does not begin with a control sequence names the file to read, as
    // tex's does ("story", "story \bye"): \input is assumed.
    startInputFromTokenizer();
  }

  int32_t* synctex = integerParameterNamed(kSynctexParameter);
  if (!synctex) {
    return hxc::makeError("HXTexCore::initialiseWithoutStartingState: unable to find the \\synctex "
                          "parameter to initialise");
  }
  *synctex = 1;
  int32_t* encoding = integerParameterNamed(kZdtReadEncoding);
  if (!encoding) {
    return hxc::makeError("HXTexCore::initialiseWithoutStartingState: unable to find the "
                          "kZdtReadEncoding parameter to initialise");
  }
  input.encodingParameter = encoding;
  *encoding = 0;
  s.history = spotless;
  return nullptr;
}

void HXTexCore::initialize() {
  initialiseKeyVariables();
  if (initexMode()) {
    initialiseInitexTables();
  }
}

void HXTexCore::initialiseKeyVariables() {
  ntexstate& s = st();
  // No terminal to stop at: errors scroll on.
  s.interaction = nonstop_mode;
  s.deletions_allowed = true;
  s.set_box_allowed = true;
  s.error_count = 0;
  s.help_ptr = 0;
  s.use_err_help = false;
  s.interrupt = 0;
  s.OK_to_interrupt = true;
  initMemoryChecker();

  s.nest_ptr = 0;
  s.max_nest_stack = 0;
  mode() = vmode;
  head() = contrib_head;
  tail() = contrib_head;
  eTeX_aux() = null;
  prev_depth() = ignore_depth;
  mode_line() = 0;
  prev_graf() = 0;
  s.shown_mode = 0;
  startEmptyPage();

  for (int32_t k = int_base; k <= eqtb_size; ++k) {
    xeq_level(k) = level_one;
  }
  s.no_new_control_sequence = true;
  for (int32_t k = hash_base; k < undefined_control_sequence; ++k) {
    next(k) = 0;
    text(k) = 0;
  }
  s.hash_high = 0;

  s.save_ptr = 0;
  s.cur_level = level_one;
  s.cur_group = bottom_level;
  s.cur_boundary = 0;
  s.max_save_stack = 0;
  _state->save_stack.assign(8, memory_word{});
  s.mag_set = 0;

  for (int32_t& mark : s.cur_mark) {
    mark = null;
  }
  s.cur_val = 0;
  s.cur_val_level = int_val;
  s.radix = 0;
  s.cur_order = normal;
  for (uint8_t& open : s.read_open) {
    open = closed;
  }
  s.cond_ptr = null;
  s.if_limit = normal;
  s.cur_if = 0;
  s.if_line = 0;

  s.total_pages = 0;
  s.max_v = 0;
  s.max_h = 0;
  s.max_push = 0;
  s.last_bop = -1;
  s.doing_leaders = false;
  s.dead_cycles = 0;
  s.cur_s = -1;
  s.dvi_h = 0;
  s.dvi_v = 0;
  s.cur_h = 0;
  s.cur_v = 0;
  s.dvi_f = null_font;
  s.adjust_tail = null;
  s.last_badness = 0;
  s.pack_begin_line = 0;
  s.empty_field.rh = empty;
  s.empty_field.lh = null;
  s.null_delimiter = four_quarters{};
  s.align_ptr = null;
  s.cur_align = null;
  s.cur_span = null;
  s.cur_loop = null;
  s.cur_head = null;
  s.cur_tail = null;
  s.cur_pre_head = null;
  s.cur_pre_tail = null;
  for (int32_t z = 0; z <= hyph_size; ++z) {
    s.hyph_word[z] = 0;
    s.hyph_list[z] = null;
  }
  s.hyph_count = 0;
  s.output_active = false;
  s.insert_penalties = 0;
  s.ligature_present = false;
  s.cancel_boundary = false;
  s.lft_hit = false;
  s.rt_hit = false;
  s.ins_disc = false;
  s.after_token = 0;
  s.long_help_seen = false;
  s.format_ident = 0;
  for (bool& open : s.write_open) {
    open = false;
  }
  s.last_tokens_string = 0;

  // e-TeX's additions.
  s.LR_ptr = null;
  s.LR_problems = 0;
  s.cur_dir = left_to_right;
  s.pseudo_files = null;
  for (int32_t& root : s.sa_root) {
    root = null;
  }
  s.sa_null.hh.lh = null;
  s.sa_null.hh.rh = null;
  s.sa_chain = null;
  s.sa_level = level_zero;
  for (int32_t& list : s.disc_ptr) {
    list = null;
  }
  s.eTeX_mode = 0;
  s.max_reg_num = 255;
  s.max_reg_help_line = builtin(BuiltinString{kStrRegisterNumberHelp255});
}

void HXTexCore::initialiseInitexTables() {
  ntexstate& s = st();
  initStaticMemory();
  // The equivalents of every region, with the character codes of all 65536 codes, the
  // parameters' starting values, hash_used, cs_count and the frozen names.
  initialiseEquivalents();
  s.format_ident = builtin(BuiltinString{kStrINITEX});

  s.font_ptr = null_font;
  s.fmem_ptr = 0;
  TexFontRecord nullFont{};
  nullFont.font_name = builtin(BuiltinString{kStrNullfont});
  nullFont.font_area = builtin(BuiltinString{kStrEmpty});
  nullFont.hyphen_char = '-';
  nullFont.skew_char = -1;
  nullFont.font_glue = null;
  _state->fontStack.assign(1, nullFont);
  // The null font is a real font object (no characters, seven zero parameters), bound to
  // number 0 like any loaded font.
  (void)loadFontAtIndex(hxc::String("nullfont"), null_font, -1000);

  initialiseHyphenationTables();

  s.eTeX_mode = 0;
  s.max_reg_num = 255;
  s.max_reg_help_line = builtin(BuiltinString{kStrRegisterNumberHelp255});
  for (int32_t& root : s.sa_root) {
    root = null;
  }
}

void HXTexCore::initialiseHyphenationTables() {
  ntexstate& s = st();
  InitexMutableState& trie = *_initexState;
  for (int32_t& op : trie.trie_op_hash) {
    op = 0;
  }
  for (uint16_t& used : s.trie_used) {
    used = 0;
  }
  s.trie_op_ptr = 0;
  s.trie_not_ready = true;
  trie.trie_l[0] = 0;
  trie.trie_c[0] = 0;
  s.trie_ptr = 0;
  trie.trie_r[0] = 0; // e-TeX's hyph_root
  s.hyph_start = 0;
}

void HXTexCore::initialiseInputRoutines() {
  ntexstate& s = st();
  LineInput& input = *_lineInput;
  s.input_ptr = 0;
  s.max_in_stack = 0;
  _state->input_stack.assign(2, in_state_record{});
  s.in_open = 0;
  _state->inputFileStack.assign(1, InputFileRecord{});
  s.open_parens = 0;
  input.max_buf_stack = 0;
  _state->param_stack.clear();
  s.max_param_stack = 0;
  for (int32_t k = 1; k <= LineInput::kBufferSize && static_cast<size_t>(k) < input.buffer.size();
       ++k) {
    // Only cells that were written: a cell never used reads as zero, and writing it would back
    // its page with memory.
    if (input.buffer[static_cast<size_t>(k)] != 0) {
      input.buffer[static_cast<size_t>(k)] = 0;
    }
  }
  s.scanner_status = normal;
  s.warning_index = null;
  input.first = 1;
  state() = new_line;
  start() = 1;
  index() = 0;
  s.line = 0;
  name() = 0;
  s.force_eof = false;
  s.align_state = 1000000;
  initTerminal();
  limit() = input.last;
  input.first = input.last + 1;
}

void HXTexCore::enterExtendedMode() {
  ntexstate& s = st();
  s.no_new_control_sequence = false;
  initialiseETeXPrimitives();
  s.eTeX_mode = 1;
  s.max_reg_num = 32767;
  s.max_reg_help_line = builtin(BuiltinString{kStrRegisterNumberHelp32767});
}

} // namespace hxt
