// The engine's input levels: pushing and popping cur_input, starting and ending token lists
// and text levels, backing tokens up, the \outer check and the self-expansion guard of macro
// calls.
//
// Runs on the run thread only. The input stack and the input-file records are growable vectors
// of the state block; they grow by doubling up to their fixed limits and never shrink in a run.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {
constexpr int32_t kStackSize = 100000; // "input stack size"
} // namespace

void HXTexCore::inputStackUnderflow() { handleFatalError(hxc::String("input stack underflow")); }

void HXTexCore::pushInputDeeper() {
  ntexstate& s = st();
  if (s.input_ptr > s.max_in_stack) {
    s.max_in_stack = s.input_ptr;
    if (s.input_ptr == kStackSize) {
      overflow(BuiltinString{kStrInputStackSize}, kStackSize);
    }
  }
  // Two spare entries: the one at input_ptr must stay addressable (show_context and the
  // transcript's opening store cur_input there) even when no push has reached it yet.
  std::vector<in_state_record>& stack = _state->input_stack;
  while (stack.size() < static_cast<size_t>(s.max_in_stack) + 2) {
    stack.resize(stack.size() * 2 + 1, in_state_record{});
  }
  stack[static_cast<size_t>(s.input_ptr)] = s.cur_input;
  ++s.input_ptr;
}

void HXTexCore::begin_token_list(int32_t p, int16_t t) {
  push_input();
  state() = token_list;
  start() = p;
  index() = t;
  if (t < macro) {
    loc() = p;
    return;
  }
  add_token_ref(p);
  if (t == macro) {
    param_start() = st().param_ptr;
    return;
  }
  loc() = link(p);
  if (tracing_macros() > 1) {
    begin_diagnostic();
    print_nl(BuiltinString{kStrEmpty});
    switch (t) {
    case mark_text:
      print_esc(BuiltinString{kStrMark});
      break;
    case write_text:
      print_esc(BuiltinString{kStrWrite});
      break;
    default:
      print_cmd_chr(assign_toks, t - output_text + output_routine_loc);
      break;
    }
    print(BuiltinString{kStrArrow});
    token_show(p);
    end_diagnostic(false);
  }
}

void HXTexCore::end_token_list() {
  ntexstate& s = st();
  if (token_type() >= backed_up) {
    if (token_type() <= inserted) {
      // Most backed-up lists are the one token back_input made.
      int32_t const p = start();
      if (p != null && link(p) == null) {
        link(p) = s.avail;
        s.avail = p;
        if (s.statsMode) {
          --s.dyn_used;
        }
      } else {
        flush_list(p);
      }
    } else {
      delete_token_ref(start());
      if (token_type() == macro) {
        while (s.param_ptr > param_start()) {
          --s.param_ptr;
          flush_list(_state->param_stack[static_cast<size_t>(s.param_ptr)]);
        }
      }
    }
  } else if (token_type() == u_template) {
    if (s.align_state > 500000) {
      s.align_state = 0;
    } else {
      fatal_error(BuiltinString{kStrInterwovenAlignmentPreamblesAreNotAllowed});
    }
  }
  pop_input();
  check_interrupt();
}

void HXTexCore::back_input() {
  ntexstate& s = st();
  // Ending exhausted lists first keeps long runs of backed-up tokens from deepening the stack.
  // The bottom level is never ended here: there is nothing below it to return to.
  while (s.input_ptr > 0 && state() == token_list && loc() == null &&
         token_type() != v_template) {
    end_token_list();
  }
  int32_t const p = get_avail();
  info(p) = s.cur_tok;
  if (s.cur_tok < right_brace_limit) {
    if (s.cur_tok < left_brace_limit) {
      --s.align_state;
    } else {
      ++s.align_state;
    }
  }
  push_input();
  state() = token_list;
  start() = p;
  token_type() = backed_up;
  loc() = p;
}

void HXTexCore::insert_relax() {
  ntexstate& s = st();
  s.cur_tok = cs_token_flag + s.cur_cs;
  back_input();
  s.cur_tok = frozen_relax_token;
  back_input();
  token_type() = inserted;
}

void HXTexCore::begin_file_reading() {
  ntexstate& s = st();
  if (s.in_open == max_in_open) {
    overflow(BuiltinString{kStrTextInputLevels}, max_in_open);
  }
  if (_lineInput->first == LineInput::kBufferSize) {
    overflow(BuiltinString{kStrBufferSize}, LineInput::kBufferSize);
  }
  ++s.in_open;
  push_input();
  std::vector<InputFileRecord>& files = _state->inputFileStack;
  while (files.size() <= s.in_open) {
    files.resize(files.size() * 2 + 1, InputFileRecord{});
  }
  index() = s.in_open;
  InputFileRecord& record = inputFileRecord(s.in_open);
  record.eof_seen = 0;
  record.grp_stack = s.cur_boundary;
  record.if_stack = s.cond_ptr;
  record.line_stack = s.line;
  start() = _lineInput->first;
  state() = mid_line;
  name() = 0; // the terminal until the caller names the level
}

void HXTexCore::end_file_reading() {
  ntexstate& s = st();
  _lineInput->first = start();
  s.line = inputFileRecord(index()).line_stack;
  if (name() == kPseudoFileName || name() == kScannedPseudoFileName) {
    pseudo_close();
  } else if (name() >= kFirstFileName) {
    a_close(inputFileRecord(index()).input_file);
    inputFileRecord(index()).input_file = 0;
  }
  pop_input();
  --s.in_open;
}

void HXTexCore::check_outer_validity() {
  ntexstate& s = st();
  if (s.scanner_status == normal) {
    return;
  }
  s.deletions_allowed = false;
  // Back the outer control sequence up so that it is read again after the recovery, and let the
  // caller see a space instead.
  if (s.cur_cs != 0) {
    if (state() == token_list || name() < 1 || name() > 17) {
      int32_t const p = get_avail();
      info(p) = cs_token_flag + s.cur_cs;
      back_list(p);
    }
    s.cur_cmd = spacer;
    s.cur_chr = ' ';
  }
  if (s.scanner_status > skipping) {
    runaway();
    if (s.cur_cs == 0) {
      print_err(BuiltinString{kStrFileEnded});
    } else {
      s.cur_cs = 0;
      print_err(BuiltinString{kStrForbiddenControlSequenceFound});
    }
    print(BuiltinString{kStrWhileScanning});
    int32_t p = get_avail();
    switch (s.scanner_status) {
    case defining:
      print(BuiltinString{kStrDefinition});
      info(p) = right_brace_token + '}';
      break;
    case matching:
      print(BuiltinString{kStrUse});
      info(p) = s.par_token;
      s.long_state = outer_call;
      break;
    case aligning: {
      print(BuiltinString{kStrPreamble});
      info(p) = right_brace_token + '}';
      int32_t const q = p;
      p = get_avail();
      link(p) = q;
      info(p) = frozen_cr_token;
      s.align_state = -1000000;
      break;
    }
    case absorbing:
      print(BuiltinString{kStrText});
      info(p) = right_brace_token + '}';
      break;
    default:
      break;
    }
    ins_list(p);
    print(BuiltinString{kStrSpOfSp});
    sprint_cs(s.warning_index);
    help4(BuiltinString{kStrISuspectYouHaveForgottenACausingMe},
          BuiltinString{kStrToReadPastWhereYouWantedMeTo},
          BuiltinString{kStrILlTryToRecoverButIfThe}, BuiltinString{kStrYouDBetterTypeEOrXNow});
    error();
  } else {
    print_err(BuiltinString{kStrIncomplete});
    print_cmd_chr(if_test, s.cur_if);
    print(BuiltinString{kStrAllTextWasIgnoredAfterLine});
    print_int(s.skip_line);
    help3(BuiltinString{kStrAForbiddenControlSequenceOccurredInSkippedText},
          BuiltinString{kStrThisKindOfErrorHappensWhenYouSay},
          BuiltinString{kStrTheMatchingFiIVeInsertedAFi});
    if (s.cur_cs != 0) {
      s.cur_cs = 0;
    } else {
      // help_line holds the lines last first: entry 2 is the first line shown.
      s.help_line[2] = builtin(BuiltinString{kStrTheFileEndedWhileIWasSkippingConditional});
    }
    s.cur_tok = frozen_fi_token;
    ins_error();
  }
  s.deletions_allowed = true;
}

bool HXTexCore::checkNewTokenListFrom(int32_t p, int32_t cs) {
  for (; p != null; p = link(p)) {
    int32_t const t = info(p);
    if (t >= cs_token_flag) {
      return t - cs_token_flag != cs || link(p) != null;
    }
    int32_t const cmd = t >> kTokenCommandShift;
    if (cmd != letter && cmd != other_char) {
      return true;
    }
  }
  return true;
}

} // namespace hxt
