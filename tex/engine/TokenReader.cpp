// The token reader: get_next turns the characters of the current line (or the tokens of the
// current list) into the current token, reading further lines and ending levels as needed;
// get_token adds the packed token; firm_up_the_line fixes a fresh line's end.
//
// Runs on the run thread only. get_next is the engine's inner loop: it works on the line
// buffer and the equivalents table in place and reduces ^^ forms without copying the line.
#include "tex/engine/SurrogatePairs.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {

// Lower-case hexadecimal digits only: ^^4D is not a hexadecimal pair.
constexpr bool isHex(int32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
constexpr int32_t hexValue(int32_t c) {
  return c <= '9' ? c - '0' : c - 'a' + 10;
}

// The end-of-line character is appended only when \endlinechar is 0..255, in both modes.
constexpr bool endLineCharInactive(int32_t c) {
  return static_cast<uint32_t>(c) >= 256;
}

} // namespace

void HXTexCore::getNextGeneral() {
  ntexstate& s = st();
  for (;;) { // restart
    s.cur_cs = 0;
    if (state() != token_list) {
      if (!getNextFromLine()) {
        continue; // restart
      }
    } else {
      if (loc() == null) {
        end_token_list();
        continue; // restart
      }
      int32_t const t = info(loc());
      loc() = link(loc());
      if (t >= cs_token_flag) {
        s.cur_cs = t - cs_token_flag;
        s.cur_cmd = eq_type(s.cur_cs);
        s.cur_chr = equiv(s.cur_cs);
        if (s.cur_cmd >= outer_call) {
          if (s.cur_cmd == dont_expand) {
            // The token after \noexpand's marker, taken whole and without expansion.
            s.cur_cs = info(loc()) - cs_token_flag;
            loc() = null;
            s.cur_cmd = eq_type(s.cur_cs);
            s.cur_chr = equiv(s.cur_cs);
            if (s.cur_cmd > max_command) {
              s.cur_cmd = relax;
              s.cur_chr = noExpandFlag();
            }
          } else {
            check_outer_validity();
          }
        }
      } else {
        s.cur_cmd = static_cast<int32_t>(static_cast<uint32_t>(t) >> kTokenCommandShift);
        s.cur_chr = t & kTokenCharacterMask;
        if (s.cur_cmd == left_brace) {
          ++s.align_state;
        } else if (s.cur_cmd == right_brace) {
          --s.align_state;
        } else if (s.cur_cmd == out_param) {
          // begin_token_list(p, parameter), in place: a parameter list is read without a
          // reference count.
          int32_t const p = _state->param_stack[static_cast<size_t>(param_start() + s.cur_chr - 1)];
          push_input();
          state() = token_list;
          start() = p;
          index() = parameter;
          loc() = p;
          continue; // restart
        }
      }
    }
    // An alignment entry ends at a tab mark or \cr on the entry's own brace level.
    if (s.cur_cmd <= car_ret && s.cur_cmd >= tab_mark && s.align_state == 0) {
      inputInsertVTemplate();
      continue; // restart
    }
    return;
  }
}

// Kept out of line: the text levels' cases need many registers, which the token-list cases of
// getNextGeneral, the more frequent ones, would otherwise save and restore at every call.
[[gnu::noinline]] bool HXTexCore::getNextFromLine() {
  ntexstate& s = st();
  LineInput::Buffer& buffer = _lineInput->buffer;
  bool haveToken = false;
  bool restart = false;
  while (!haveToken && !restart) { // switch
    if (loc() > limit()) {
      state() = new_line;
      if (name() > 17) {
        if (!inputReadNextLine()) {
          break; // to restart: the level ended or \everyeof was started
        }
      } else if (!terminal_input()) {
        // A \read line has ended.
        s.cur_cmd = 0;
        s.cur_chr = 0;
        return true;
      } else if (s.input_ptr > 0) {
        // Text inserted during error recovery has ended.
        end_file_reading();
        break;
      } else {
        if (s.selector < log_only) {
          open_log_file();
        }
        if (s.interaction > nonstop_mode) {
          if (endLineCharInactive(end_line_char())) {
            ++limit();
          }
          if (limit() == start()) {
            print_nl(BuiltinString{kStrPleaseTypeACommandOrSayEnd});
          }
          print_ln();
          _lineInput->first = start();
          // The published prompt "*": a line from the terminal (without one, the run ends
          // with the terminal's fatal error).
          print_char('*');
          term_input();
          limit() = _lineInput->last;
          if (endLineCharInactive(end_line_char())) {
            --limit();
          } else {
            buffer[static_cast<size_t>(limit())] = end_line_char();
          }
          _lineInput->first = limit() + 1;
          loc() = start();
        } else {
          fatal_error(BuiltinString{kStrJobAbortedNoLegalEndFound});
        }
      }
      check_interrupt();
      continue;
    }
    s.cur_chr = buffer[static_cast<size_t>(loc())];
    ++loc();
    bool reswitch = true;
    while (reswitch) {
      reswitch = false;
      s.cur_cmd = cat_code(s.cur_chr);
      switch (state() + s.cur_cmd) {
      case mid_line + ignore:
      case skip_blanks + ignore:
      case new_line + ignore:
      case skip_blanks + spacer:
      case new_line + spacer:
        break; // to switch
      case mid_line + escape:
      case skip_blanks + escape:
      case new_line + escape:
        inputScanControlSequence();
        haveToken = true;
        break;
      case mid_line + active_char:
      case skip_blanks + active_char:
      case new_line + active_char:
        s.cur_cs = s.cur_chr + active_base;
        s.cur_cmd = eq_type(s.cur_cs);
        s.cur_chr = equiv(s.cur_cs);
        state() = mid_line;
        if (s.cur_cmd >= outer_call) {
          check_outer_validity();
        }
        haveToken = true;
        break;
      case mid_line + sup_mark:
      case skip_blanks + sup_mark:
      case new_line + sup_mark:
        if (int32_t const form = unicodeCaretForm(loc() - 1); form > 0) {
          // The character it names, written over the form's end; one above 0xFFFF as its
          // surrogate pair, the low surrogate then read as the next character of the line.
          int32_t const units = writeUnicodeCaretForm(loc() - 1, form, true);
          loc() += form - 1 - units;
          s.cur_chr = buffer[static_cast<size_t>(loc())];
          ++loc();
          reswitch = true;
          break;
        }
        if (loc() < limit() && s.cur_chr == buffer[static_cast<size_t>(loc())]) {
          int32_t const c = buffer[static_cast<size_t>(loc()) + 1];
          if (c < 0200) {
            loc() += 2;
            if (isHex(c) && loc() <= limit()) {
              int32_t const cc = buffer[static_cast<size_t>(loc())];
              if (isHex(cc)) {
                ++loc();
                s.cur_chr = 16 * hexValue(c) + hexValue(cc);
                reswitch = true;
                break;
              }
            }
            s.cur_chr = c < 0100 ? c + 0100 : c - 0100;
            reswitch = true;
            break;
          }
        }
        state() = mid_line;
        haveToken = true;
        break;
      case mid_line + invalid_char:
      case skip_blanks + invalid_char:
      case new_line + invalid_char:
        print_err(BuiltinString{kStrTextLineContainsAnInvalidCharacter});
        help2(BuiltinString{kStrAFunnySymbolThatICanTRead},
              BuiltinString{kStrContinueAndILlForgetThatItEver});
        s.deletions_allowed = false;
        error();
        s.deletions_allowed = true;
        restart = true;
        break;
      case mid_line + spacer:
        state() = skip_blanks;
        s.cur_chr = ' ';
        haveToken = true;
        break;
      case mid_line + car_ret:
        loc() = limit() + 1;
        s.cur_cmd = spacer;
        s.cur_chr = ' ';
        haveToken = true;
        break;
      case skip_blanks + car_ret:
      case mid_line + comment:
      case skip_blanks + comment:
      case new_line + comment:
        loc() = limit() + 1;
        break; // to switch
      case new_line + car_ret:
        loc() = limit() + 1;
        s.cur_cs = s.par_loc;
        s.cur_cmd = eq_type(s.cur_cs);
        s.cur_chr = equiv(s.cur_cs);
        if (s.cur_cmd >= outer_call) {
          check_outer_validity();
        }
        haveToken = true;
        break;
      case mid_line + left_brace:
        ++s.align_state;
        haveToken = true;
        break;
      case skip_blanks + left_brace:
      case new_line + left_brace:
        state() = mid_line;
        ++s.align_state;
        haveToken = true;
        break;
      case mid_line + right_brace:
        --s.align_state;
        haveToken = true;
        break;
      case skip_blanks + right_brace:
      case new_line + right_brace:
        state() = mid_line;
        --s.align_state;
        haveToken = true;
        break;
      case skip_blanks + math_shift:
      case skip_blanks + tab_mark:
      case skip_blanks + mac_param:
      case skip_blanks + sub_mark:
      case skip_blanks + letter:
      case skip_blanks + other_char:
      case new_line + math_shift:
      case new_line + tab_mark:
      case new_line + mac_param:
      case new_line + sub_mark:
      case new_line + letter:
      case new_line + other_char:
        state() = mid_line;
        haveToken = true;
        break;
      default:
        haveToken = true;
        break;
      }
    }
  }
  return haveToken;
}

bool HXTexCore::inputReadNextLine() {
  ntexstate& s = st();
  ++s.line;
  _lineInput->first = start();
  if (!s.force_eof) {
    bool lineRead = false;
    if (name() <= kScannedPseudoFileName) {
      lineRead = pseudo_input();
    } else {
      lineRead = _lineInput->cinput_ln(inputFileRecord(index()).input_file, true);
      if (lineRead) {
        noteRunProgress();
      }
    }
    if (lineRead) {
      firm_up_the_line();
    } else if (every_eof() != null && inputFileRecord(index()).eof_seen == 0) {
      // One empty line, then \everyeof; the file ends when the reader comes back here.
      limit() = _lineInput->first - 1;
      inputFileRecord(index()).eof_seen = 1;
      begin_token_list(every_eof(), every_eof_text);
      return false;
    } else {
      s.force_eof = true;
    }
  }
  if (s.force_eof) {
    if (tracing_nesting() > 0) {
      InputFileRecord const& record = inputFileRecord(s.in_open);
      if (record.grp_stack != s.cur_boundary || record.if_stack != s.cond_ptr) {
        file_warning();
      }
    }
    if (name() >= kScannedPseudoFileName) {
      print_char(')');
      --s.open_parens;
      update_terminal();
    }
    s.force_eof = false;
    end_file_reading();
    check_outer_validity();
    return false;
  }
  if (endLineCharInactive(end_line_char())) {
    --limit();
  } else {
    _lineInput->buffer[static_cast<size_t>(limit())] = end_line_char();
  }
  _lineInput->first = limit() + 1;
  loc() = start();
  return true;
}

void HXTexCore::inputScanControlSequence() {
  ntexstate& s = st();
  LineInput::Buffer& buffer = _lineInput->buffer;
  auto at = [&buffer](int32_t k) -> int32_t& { return buffer[static_cast<size_t>(k)]; };
  if (loc() > limit()) {
    s.cur_cs = null_cs; // an escape character at the end of the line
  } else {
    for (;;) { // start_cs
      int32_t k = loc();
      s.cur_chr = at(k);
      int32_t cat = cat_code(s.cur_chr);
      ++k;
      state() = (cat == letter || cat == spacer) ? skip_blanks : mid_line;
      if (cat == letter && k <= limit()) {
        do {
          s.cur_chr = at(k);
          cat = cat_code(s.cur_chr);
          ++k;
        } while (cat == letter && k <= limit());
        if (cat == sup_mark && inputReduceExpandedCode(k)) {
          continue;
        }
        if (cat != letter) {
          --k;
        }
        if (k > loc() + 1) {
          s.cur_cs = id_lookup(loc(), k - loc());
          loc() = k;
          break;
        }
      } else if (cat == sup_mark && inputReduceExpandedCode(k)) {
        continue;
      }
      s.cur_cs = single_base + at(loc());
      ++loc();
      break;
    }
  }
  s.cur_cmd = eq_type(s.cur_cs);
  s.cur_chr = equiv(s.cur_cs);
  if (s.cur_cmd >= outer_call) {
    check_outer_validity();
  }
}

bool HXTexCore::inputReduceExpandedCode(int32_t k) {
  LineInput::Buffer& buffer = _lineInput->buffer;
  auto at = [&buffer](int32_t i) -> int32_t& { return buffer[static_cast<size_t>(i)]; };
  // cur_chr is the sup_mark character at k - 1; a ^^ form needs the same character at k and
  // one more character on the line.
  if (int32_t const form = unicodeCaretForm(k - 1); form > 0) {
    // The form becomes its character's one or two code units in place.
    int32_t const units = writeUnicodeCaretForm(k - 1, form, false);
    int32_t const d = form - units;
    limit() -= d;
    _lineInput->first -= d;
    for (k += units - 1; k <= limit(); ++k) {
      at(k) = at(k + d);
    }
    return true;
  }
  if (at(k) != st().cur_chr || k >= limit()) {
    return false;
  }
  int32_t const c = at(k + 1);
  if (c >= 0200) {
    return false;
  }
  int32_t d = 2;
  if (isHex(c) && k + 2 <= limit() && isHex(at(k + 2))) {
    d = 3;
  }
  if (d > 2) {
    at(k - 1) = 16 * hexValue(c) + hexValue(at(k + 2));
  } else {
    at(k - 1) = c < 0100 ? c + 0100 : c - 0100;
  }
  limit() -= d;
  _lineInput->first -= d;
  for (; k <= limit(); ++k) {
    at(k) = at(k + d);
  }
  return true;
}

int32_t HXTexCore::unicodeCaretForm(int32_t p) {
  if (!_unicodeMode) {
    return 0;
  }
  LineInput::Buffer const& buffer = _lineInput->buffer;
  auto at = [&buffer](int32_t i) { return buffer[static_cast<size_t>(i)]; };
  int32_t const caret = at(p);
  for (int32_t const carets : {6, 4}) {
    int32_t const length = 2 * carets;
    if (p + length - 1 > limit()) {
      continue;
    }
    bool matches = true;
    int32_t value = 0;
    for (int32_t i = 1; i < length && matches; ++i) {
      int32_t const c = at(p + i);
      if (i < carets) {
        matches = c == caret;
      } else {
        matches = isHex(c);
        value = 16 * value + (matches ? hexValue(c) : 0);
      }
    }
    if (matches && value <= kLargestUnicodeCharacter) {
      return length;
    }
  }
  return 0;
}

int32_t HXTexCore::writeUnicodeCaretForm(int32_t p, int32_t form, bool atEnd) {
  LineInput::Buffer& buffer = _lineInput->buffer;
  int32_t value = 0;
  for (int32_t i = form / 2; i < form; ++i) {
    value = 16 * value + hexValue(buffer[static_cast<size_t>(p + i)]);
  }
  int32_t const units = value < kFirstSupplementaryCharacter ? 1 : 2;
  auto const first = static_cast<size_t>(atEnd ? p + form - units : p);
  if (units == 1) {
    buffer[first] = value;
  } else {
    buffer[first] = highSurrogateOf(value);
    buffer[first + 1] = lowSurrogateOf(value);
  }
  return units;
}

void HXTexCore::inputInsertVTemplate() {
  ntexstate& s = st();
  if (s.scanner_status == aligning || s.cur_align == null) {
    fatal_error(BuiltinString{kStrInterwovenAlignmentPreamblesAreNotAllowed});
  }
  s.cur_cmd = extra_info(s.cur_align);
  extra_info(s.cur_align) = s.cur_chr;
  if (s.cur_cmd == omit) {
    begin_token_list(omit_template, v_template);
  } else {
    begin_token_list(v_part(s.cur_align), v_template);
  }
  s.align_state = 1000000;
}

void HXTexCore::firm_up_the_line() {
  limit() = _lineInput->last;
  if (pausing() > 0 && st().interaction > nonstop_mode) {
    print_ln();
    for (int32_t k = start(); k < limit(); ++k) {
      print(_lineInput->buffer[static_cast<size_t>(k)]);
    }
    _lineInput->first = limit();
    // The replacement line, when one is typed (without a terminal the run ends here).
    prompt_input(BuiltinString{kStrPausePrompt});
    LineInput& input = *_lineInput;
    if (input.last > input.first) {
      for (int32_t k = input.first; k < input.last; ++k) {
        input.buffer[static_cast<size_t>(k + start() - input.first)] = input.buffer[static_cast<size_t>(k)];
      }
      limit() = start() + input.last - input.first;
    }
  }
}

} // namespace hxt
