// HXTexCore's builders of token lists from the input: scan_toks (definitions and braced texts,
// with or without expansion), scan_general_text (e-TeX's unexpanded braced text) and read_toks
// (\read and \readline from the read streams).
//
// Runs on the job's thread only. There is no terminal: a \read that would need one ends the run
// in the non-interactive modes, as a terminal at its end would.
#include "tex/host/HXTexCore.h"

#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {

// align_state while a \read line is being tokenised: far from zero, so that tab marks and
// \cr are ordinary tokens there.
constexpr int32_t kReadAlignState = 1000000;
// The stream number that stands for the terminal.
constexpr int32_t kTerminalStream = 16;

} // namespace

int32_t HXTexCore::scan_toks(bool macro_def, bool xpand) {
  st().scanner_status = macro_def ? defining : absorbing;
  st().warning_index = st().cur_cs;
  st().def_ref = get_avail();
  token_ref_count(st().def_ref) = 0;
  int32_t p = st().def_ref;
  int32_t hashBrace = 0;
  int32_t t = zero_token;
  bool bodyFollows = true;
  if (macro_def) {
    bodyFollows = scanMacroParameterText(p, t, hashBrace);
  } else {
    scan_left_brace();
  }
  if (bodyFollows) {
    scanTokenListBody(p, t, macro_def, xpand);
  }
  st().scanner_status = normal;
  if (hashBrace != 0) {
    storeNewToken(p, hashBrace);
  }
  return p;
}

bool HXTexCore::scanMacroParameterText(int32_t& p, int32_t& t, int32_t& hashBrace) {
  for (;;) {
    get_token();
    if (st().cur_tok < right_brace_limit) {
      break;
    }
    if (st().cur_cmd == mac_param) {
      // The parameter character itself goes into the match token, so that \tracingmacros
      // and \meaning show the character the definition used.
      int32_t const s = match_token + st().cur_chr;
      get_token();
      if (st().cur_tok < left_brace_limit) {
        // #{ : the brace ends the parameter text and is put back after the body.
        hashBrace = st().cur_tok;
        storeNewToken(p, st().cur_tok);
        storeNewToken(p, end_match_token);
        return true;
      }
      if (t == zero_token + 9) {
        print_err(BuiltinString{kStrYouAlreadyHaveNineParameters});
        help1(BuiltinString{kStrIMGoingToIgnoreTheSignYou});
        error();
      } else {
        ++t;
        if (st().cur_tok != t) {
          print_err(BuiltinString{kStrParametersMustBeNumberedConsecutively});
          help2(BuiltinString{kStrIVeInsertedTheDigitYouShouldHave},
                BuiltinString{kStrType1ToDeleteWhatYouDidUse});
          back_error();
        }
        st().cur_tok = s;
      }
    }
    storeNewToken(p, st().cur_tok);
  }
  storeNewToken(p, end_match_token);
  if (st().cur_cmd == right_brace) {
    print_err(BuiltinString{kStrMissingLeftBraceInserted});
    ++st().align_state;
    help2(BuiltinString{kStrWhereWasTheLeftBraceYouSaidSomething},
          BuiltinString{kStrWhichIMGoingToInterpretAsDef});
    error();
    return false;
  }
  return true;
}

void HXTexCore::scanTokenListBody(int32_t& p, int32_t t, bool macro_def, bool xpand) {
  int32_t unbalance = 1;
  for (;;) {
    if (xpand) {
      getNextExpandedForList(p);
    } else {
      if (state() == token_list && (macro_def ? copyBalancedFromList<false, true>(p, unbalance)
                                              : copyBalancedFromList<false, false>(p, unbalance))) {
        return;
      }
      get_token();
    }
    if (st().cur_tok < right_brace_limit) {
      if (st().cur_cmd < right_brace) {
        ++unbalance;
      } else {
        --unbalance;
        if (unbalance == 0) {
          return;
        }
      }
    } else if (st().cur_cmd == mac_param && macro_def) {
      int32_t const s = st().cur_tok;
      if (xpand) {
        get_x_token();
      } else {
        get_token();
      }
      if (st().cur_cmd != mac_param) {
        if (st().cur_tok <= zero_token || st().cur_tok > t) {
          print_err(BuiltinString{kStrIllegalParameterNumberInDefinitionOf});
          sprint_cs(st().warning_index);
          help3(BuiltinString{kStrYouMeantToTypeInsteadOfRight},
                BuiltinString{kStrOrMaybeAWasForgottenSomewhereEarlierAnd},
                BuiltinString{kStrAreAllScrewedUpIMGoingTo});
          back_error();
          st().cur_tok = s;
        } else {
          st().cur_tok = out_param_token - '0' + st().cur_chr;
        }
      }
    }
    storeNewToken(p, st().cur_tok);
  }
}

template <bool stopAtPar, bool stopAtParameterCharacter>
bool HXTexCore::copyBalancedFromList(int32_t& p, int32_t& unbalance) {
  ntexstate& s = st();
  // A control-sequence token never equals -1.
  int32_t const stopToken = stopAtPar ? s.par_token : -1;
  // Character tokens from here on (letters, others...) are copied as they are; those below
  // (braces, math shifts, alignment tabs, parameters) are looked at one by one.
  constexpr int32_t firstPlainToken = (stopAtParameterCharacter ? mac_param + 1 : car_ret + 1)
                                      << kTokenCommandShift;
  int32_t r = loc();
  int32_t tail = p;
  // The nodes come off the avail list as get_avail takes them, held in a local until the run
  // ends; the copy's last link is cleared and the statistics moved once, at the end.
  int32_t avail = s.avail;
  int32_t taken = 0;
  bool closed = false;
  for (; r != null; r = link(r)) {
    int32_t const t = info(r);
    if (t >= cs_token_flag) {
      // \par may end a macro's argument, an outer or \noexpand-marked control sequence needs
      // the reader's checks, and \span, \cr and \crcr may end an alignment entry.
      int32_t const cmd = eq_type(t - cs_token_flag);
      if (cmd >= outer_call || static_cast<uint32_t>(cmd - tab_mark) <= car_ret - tab_mark ||
          t == stopToken) {
        break;
      }
    } else if (t < firstPlainToken) {
      if (t >= left_brace_token && t < left_brace_limit) {
        ++unbalance;
        ++s.align_state;
      } else if (t >= right_brace_token && t < right_brace_limit) {
        --s.align_state;
        if (--unbalance == 0) {
          // The group's closing brace, left as the reader leaves a token it hands out.
          r = link(r);
          s.cur_cs = 0;
          s.cur_cmd = right_brace;
          s.cur_chr = t & kTokenCharacterMask;
          s.cur_tok = t;
          closed = true;
          break;
        }
      } else if (t < left_brace_token || t >= tab_mark << kTokenCommandShift) {
        // Alignment tabs, parameters, and parameter characters when they are stops.
        break;
      }
    }
    int32_t q = avail;
    if (q == null) [[unlikely]] {
      link(tail) = null; // a runaway report on overflow shows the argument so far
      s.avail = null;
      q = getAvailFromFreshMemory();
    } else {
      avail = link(q);
      ++taken;
    }
    link(tail) = q;
    info(q) = t;
    tail = q;
  }
  s.avail = avail;
  if (s.statsMode) {
    s.dyn_used += taken;
  }
  link(tail) = null;
  loc() = r;
  p = tail;
  return closed;
}

template bool HXTexCore::copyBalancedFromList<true, false>(int32_t&, int32_t&);
template bool HXTexCore::copyBalancedFromList<false, false>(int32_t&, int32_t&);
template bool HXTexCore::copyBalancedFromList<false, true>(int32_t&, int32_t&);

void HXTexCore::getNextExpandedForList(int32_t& p) {
  for (;;) {
    get_next();
    if (isProtectedMacro(st().cur_cmd, st().cur_chr)) {
      st().cur_cmd = relax;
      st().cur_chr = noExpandFlag();
    }
    if (st().cur_cmd <= max_command) {
      break;
    }
    if (st().cur_cmd != the || st().cur_chr == expanded_code) {
      // \expanded puts its result back into the input, where it is read (and expanded) again.
      expand();
    } else {
      // \the, \unexpanded and \detokenize results go in as they are, not expanded again.
      int32_t const q = the_toks();
      if (link(temp_head) != 0) {
        link(p) = link(temp_head);
        p = q;
      }
    }
  }
  // x_token's packing: the loop ends at an unexpandable token.
  if (st().cur_cs == 0) {
    st().cur_tok = packCmdChrFromToken(st().cur_cmd, st().cur_chr);
  } else {
    st().cur_tok = cs_token_flag + st().cur_cs;
  }
}

void HXTexCore::scan_general_text() {
  int32_t const s = st().scanner_status;
  int32_t const w = st().warning_index;
  int32_t const d = st().def_ref;
  st().scanner_status = absorbing;
  st().warning_index = st().cur_cs;
  st().def_ref = get_avail();
  token_ref_count(st().def_ref) = 0;
  int32_t p = st().def_ref;
  scan_left_brace();
  int32_t unbalance = 1;
  for (;;) {
    get_token();
    if (st().cur_tok < right_brace_limit) {
      if (st().cur_cmd < right_brace) {
        ++unbalance;
      } else {
        --unbalance;
        if (unbalance == 0) {
          break;
        }
      }
    }
    storeNewToken(p, st().cur_tok);
  }
  int32_t const q = link(st().def_ref);
  free_avail(st().def_ref);
  st().cur_val = (q == 0) ? temp_head : p;
  link(temp_head) = q;
  st().scanner_status = s;
  st().warning_index = w;
  st().def_ref = d;
}

void HXTexCore::read_toks(int32_t n, int32_t r, int32_t j) {
  st().scanner_status = defining;
  st().warning_index = r;
  st().def_ref = get_avail();
  token_ref_count(st().def_ref) = 0;
  int32_t p = st().def_ref;
  storeNewToken(p, end_match_token);
  int32_t const m = (n < 0 || n > 15) ? kTerminalStream : n;
  int32_t const s = st().align_state;
  st().align_state = kReadAlignState;
  do {
    readOneLine(n, r, m);
    if (j == 1) {
      // \readline: every character as it stands, blanks as spaces, nothing else special.
      LineInput& lineInput = *_lineInput;
      while (loc() <= limit()) {
        int32_t const c = lineInput.buffer[static_cast<size_t>(loc())];
        ++loc();
        storeNewToken(p, c == ' ' ? space_token : other_token + c);
      }
    } else {
      for (;;) {
        get_token();
        if (st().cur_tok == 0) {
          break; // the end of the line
        }
        if (st().align_state < kReadAlignState) {
          // A } that closes nothing: the rest of the line is dropped.
          do {
            get_token();
          } while (st().cur_tok != 0);
          st().align_state = kReadAlignState;
          break;
        }
        storeNewToken(p, st().cur_tok);
      }
    }
    end_file_reading();
  } while (st().align_state != kReadAlignState);
  st().cur_val = st().def_ref;
  st().scanner_status = normal;
  st().align_state = s;
}

void HXTexCore::readOneLine(int32_t& n, int32_t r, int32_t m) {
  begin_file_reading();
  name() = m + 1;
  LineInput& lineInput = *_lineInput;
  uint8_t& openState = st().read_open[m];
  // Stream 16 is the terminal whatever its state says: there is no read_file[16] to read.
  if (m == kTerminalStream || openState == closed) {
    if (st().interaction <= nonstop_mode) {
      fatal_error(BuiltinString{kStrCannotReadFromTerminalInNonstopModes});
    }
    // The terminal (without one, term_input ends the run).
    if (n < 0) {
      prompt_input(BuiltinString{kStrEmpty});
    } else {
      print_ln();
      sprint_cs(r);
      print_char('=');
      n = -1;
      term_input();
    }
  } else {
    TexFileHandle const file = st().read_file[m];
    if (openState == just_open) {
      if (lineInput.cinput_ln(file, false)) {
        openState = normal;
      } else {
        a_close(file);
        st().read_file[m] = 0;
        openState = closed;
      }
    } else if (!lineInput.cinput_ln(file, true)) {
      a_close(file);
      st().read_file[m] = 0;
      openState = closed;
      if (st().align_state != kReadAlignState) {
        runaway();
        print_err(BuiltinString{kStrFileEndedWithin});
        print_esc(BuiltinString{kStrRead});
        help1(BuiltinString{kStrThisReadHasUnbalancedBraces});
        st().align_state = kReadAlignState;
        // The context must not show whatever the level below left in the buffer.
        limit() = 0;
        error();
      }
    }
  }
  limit() = lineInput.last;
  if (static_cast<uint32_t>(end_line_char()) >= 256U) {
    --limit();
  } else {
    lineInput.buffer[static_cast<size_t>(limit())] = end_line_char();
  }
  lineInput.first = limit() + 1;
  loc() = start();
  state() = new_line;
}

} // namespace hxt
