// HXTexCore's expansion step: expand and the token getters that apply it (get_x_token, x_token,
// get_x_or_protected), with \csname, \expandafter, \unless, \noexpand, marks, \fi/\else/\or and
// the dispatch of \input.
//
// Runs on the job's thread only. expand recurses through \expandafter, \csname, conditionals and
// the scanners as deep as the document nests them; the expansion depth (ExpansionDepth.h) ends
// runaway nesting before it exhausts the thread's stack.
#include "tex/host/HXTexCore.h"

#include "tex/engine/ExpansionDepth.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/EngineUtilities.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {

// The chr of \expandafter's sibling \unless (expand_after command).
constexpr int32_t kExpandAfterCode = 0;
// \topmarks ... \splitbotmarks are the mark commands shifted by this much.
constexpr int32_t kMarksCode = 5;

} // namespace

void HXTexCore::expand() {
  ExpansionLevel const level(*this);
  // Scanners call expand in the middle of reading a value; whatever expansion does (a macro
  // that scans a number, \csname ... \endcsname) must not disturb the caller's value.
  int32_t const cvBackup = st().cur_val;
  int32_t const cvlBackup = st().cur_val_level;
  int32_t const radixBackup = st().radix;
  int32_t const coBackup = st().cur_order;
  int32_t const backupBackup = link(backup_head);

  bool again = true;
  while (again) {
    again = false;
    if (st().cur_cmd < call) {
      if (tracing_commands() > 1) {
        show_cur_cmd_chr();
      }
      switch (st().cur_cmd) {
      case top_bot_mark:
        expandMarks();
        break;
      case expand_after:
        if (st().cur_chr == kExpandAfterCode) {
          expandAfterNextToken();
        } else {
          again = negateConditional();
        }
        break;
      case no_expand:
        suppressExpansionOfNextToken();
        break;
      case cs_name:
        expandCsName();
        break;
      case convert:
        conv_toks();
        break;
      case the:
        ins_the_toks();
        break;
      case if_test:
        conditional();
        break;
      case fi_or_else:
        expandFiOrElse();
        break;
      case input:
        if (st().cur_chr == endinput_code) {
          st().force_eof = true;
        } else if (st().cur_chr == scantokens_code) {
          pseudo_start();
        } else if (st().name_in_progress) {
          insert_relax();
        } else {
          startInputFromTokenizer();
        }
        break;
      default:
        reportUndefinedControlSequence();
        break;
      }
    } else if (st().cur_cmd < end_template) {
      macro_call();
    } else {
      st().cur_tok = cs_token_flag + frozen_endv;
      back_input();
    }
  }

  st().cur_val = cvBackup;
  st().cur_val_level = cvlBackup;
  st().radix = radixBackup;
  st().cur_order = coBackup;
  link(backup_head) = backupBackup;
}

void HXTexCore::expansionDepthExceeded() {
  // The capacity reached: expand_depth, or the depth at which the stack ran short.
  overflow(std::string_view("expansion depth"), _expansionDepth + 1);
}

void HXTexCore::expandAfterNextToken() {
  get_token();
  int32_t const t = st().cur_tok;
  get_token();
  if (st().cur_cmd > max_command) {
    expand();
  } else {
    back_input();
  }
  st().cur_tok = t;
  back_input();
}

bool HXTexCore::negateConditional() {
  // Only a real conditional can be negated; \ifcase has no opposite.
  get_token();
  if (st().cur_cmd == if_test && st().cur_chr != if_case_code) {
    st().cur_chr += unless_code;
    return true;
  }
  print_err(BuiltinString{kStrYouCanTUse});
  print_esc(BuiltinString{kStrUnless});
  print(BuiltinString{kStrBefore});
  print_cmd_chr(st().cur_cmd, st().cur_chr);
  print_char('\'');
  help1(BuiltinString{kStrContinueAndILlForgetThatItEver});
  back_error();
  return false;
}

void HXTexCore::suppressExpansionOfNextToken() {
  int32_t const saveScannerStatus = st().scanner_status;
  st().scanner_status = normal;
  get_token();
  st().scanner_status = saveScannerStatus;
  int32_t const t = st().cur_tok;
  back_input();
  // back_input left start and loc at t; the marker goes in front of it so that the token
  // reader hands t out as an unexpandable \relax.
  if (t >= cs_token_flag) {
    int32_t const p = get_avail();
    info(p) = cs_token_flag + frozen_dont_expand;
    link(p) = loc();
    start() = p;
    loc() = p;
  }
}

void HXTexCore::reportUndefinedControlSequence() {
  print_err(BuiltinString{kStrUndefinedControlSequence});
  help5(BuiltinString{kStrTheControlSequenceAtTheEndOfThe},
        BuiltinString{kStrOfYourErrorMessageWasNeverDefEd},
        BuiltinString{kStrMisspelledItEGHobxTypeIAnd},
        BuiltinString{kStrSpellingEGIHboxOtherwiseJustContinue},
        BuiltinString{kStrAndILlForgetAboutWhateverWasUndefined});
  error();
}

void HXTexCore::expandMarks() {
  int32_t const t = st().cur_chr % kMarksCode;
  if (st().cur_chr >= kMarksCode) {
    scan_register_num();
  } else {
    st().cur_val = 0;
  }
  if (st().cur_val == 0) {
    st().cur_ptr = st().cur_mark[t];
  } else {
    find_sa_element(mark_val, st().cur_val, false);
    if (st().cur_ptr != 0) {
      int32_t const word = st().cur_ptr + t / 2 + 1;
      st().cur_ptr = (t % 2 == 1) ? link(word) : info(word);
    }
  }
  if (st().cur_ptr != 0) {
    begin_token_list(st().cur_ptr, mark_text);
  }
}

int32_t HXTexCore::scanCsName(bool mayEnter) {
  int32_t const r = get_avail();
  int32_t p = r;
  bool const wasInCsname = _inCsname;
  _inCsname = true;
  do {
    get_x_token();
    if (st().cur_cs == 0) {
      int32_t const q = get_avail();
      link(p) = q;
      info(q) = st().cur_tok;
      p = q;
    }
  } while (st().cur_cs == 0);
  _inCsname = wasInCsname;

  if (st().cur_cmd != end_cs_name) {
    print_err(BuiltinString{kStrMissingSp});
    print_esc(BuiltinString{kStrEndcsname});
    print(BuiltinString{kStrInserted});
    help2(BuiltinString{kStrTheControlSequenceMarkedToBeReadAgain},
          BuiltinString{kStrNotAppearBetweenCsnameAndEndcsname});
    back_error();
  }

  // The name goes into the free part of the line buffer, with full character codes so that a
  // Unicode name finds the same control sequence the token reader made for it.
  LineInput& lineInput = *_lineInput;
  int32_t const first = lineInput.first;
  int32_t j = first;
  for (p = link(r); p != null; p = link(p)) {
    if (j >= lineInput.max_buf_stack) {
      lineInput.max_buf_stack = j + 1;
      if (lineInput.max_buf_stack >= buf_size) {
        overflow(BuiltinString{kStrBufferSize}, buf_size);
      }
    }
    lineInput.buffer[static_cast<size_t>(j)] = unpackChrFromToken(info(p));
    ++j;
  }
  int32_t cs = null_cs;
  if (j > first + 1) {
    bool const savedNoNew = st().no_new_control_sequence;
    st().no_new_control_sequence = !mayEnter;
    cs = id_lookup(first, j - first);
    st().no_new_control_sequence = savedNoNew;
  } else if (j == first + 1) {
    cs = single_base + lineInput.buffer[static_cast<size_t>(first)];
  }
  flush_list(r);
  return cs;
}

void HXTexCore::expandCsName() {
  st().cur_cs = scanCsName(true);
  if (eq_type(st().cur_cs) == undefined_cs) {
    // Now the name means \relax, so \ifx finds it equal to \relax.
    eq_define(st().cur_cs, relax, illegalCharacterCode());
  }
  st().cur_tok = cs_token_flag + st().cur_cs;
  back_input();
}

void HXTexCore::expandFiOrElse() {
  if (tracing_ifs() > 0 && tracing_commands() <= 1) {
    show_cur_cmd_chr();
  }
  if (st().cur_chr > st().if_limit) {
    if (st().if_limit == if_code) {
      // The condition is still being evaluated: \fi or \else came too early.
      insert_relax();
    } else {
      print_err(BuiltinString{kStrExtraSp});
      print_cmd_chr(fi_or_else, st().cur_chr);
      help1(BuiltinString{kStrIMIgnoringThisItDoesnTMatch});
      error();
    }
    return;
  }
  while (st().cur_chr != fi_code) {
    pass_text();
  }
  if (inputFileRecord(st().in_open).if_stack == st().cond_ptr) {
    if_warning();
  }
  int32_t const p = st().cond_ptr;
  st().if_line = if_line_field(p);
  st().cur_if = subtype(p);
  st().if_limit = type(p);
  st().cond_ptr = link(p);
  free_node(p, if_node_size);
}

void HXTexCore::get_x_token() {
  for (;;) {
    get_next();
    if (st().cur_cmd <= max_command) {
      break;
    }
    if (st().cur_cmd >= call) {
      if (st().cur_cmd < end_template) {
        macro_call();
      } else {
        st().cur_cs = frozen_endv;
        st().cur_cmd = endv;
        break;
      }
    } else {
      expand();
    }
  }
  if (st().cur_cs == 0) {
    st().cur_tok = packCmdChrFromToken(st().cur_cmd, st().cur_chr);
  } else {
    st().cur_tok = cs_token_flag + st().cur_cs;
  }
}

void HXTexCore::x_token() {
  while (st().cur_cmd > max_command) {
    expand();
    get_next();
  }
  if (st().cur_cs == 0) {
    st().cur_tok = packCmdChrFromToken(st().cur_cmd, st().cur_chr);
  } else {
    st().cur_tok = cs_token_flag + st().cur_cs;
  }
}

void HXTexCore::get_x_or_protected() {
  for (;;) {
    get_token();
    if (st().cur_cmd <= max_command) {
      return;
    }
    if (isProtectedMacro(st().cur_cmd, st().cur_chr)) {
      return;
    }
    expand();
  }
}

} // namespace hxt
