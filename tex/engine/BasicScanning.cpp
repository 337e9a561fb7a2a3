// HXTexCore's small scanners: braces, equals signs, keywords, integers of every range,
// dimensions with their units, glue, rule and box specifications, and redefinable names.
//
// Runs on the run thread; all state is the engine's (st(), main memory, the save stack).
#include "tex/host/HXTexCore.h"

#include <optional>
#include <vector>

#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/SurrogatePairs.h"
#include "tex/engine/generated/BuiltinStrings.h"

namespace hxt {

namespace {

// These tokens combine a command code with a character, so a sign or an equals sign counts only
// with category other.
constexpr int32_t kPlusToken = other_token + '+';
constexpr int32_t kMinusToken = other_token + '-';
constexpr int32_t kEqualsToken = other_token + '=';
// The hexadecimal digits A to F are accepted both as letters and as other characters, so each
// needs its own starting token.
constexpr int32_t kLetterAToken = letter_token + 'A';
constexpr int32_t kOtherAToken = other_token + 'A';
constexpr int32_t kUnity = 65536;
// The largest decimal fraction digits that can still change a scaled value.
constexpr int32_t kMaxFractionDigits = 17;
// Box specification codes kept on the save stack (read back by box building and alignments).
constexpr int32_t kSpecExactly = 0;
constexpr int32_t kSpecAdditional = 1;

} // namespace

// Skips spaces and \relax up to the brace. After an error the caller finds the same state as if a
// brace had been read.
void HXTexCore::scan_left_brace() {
  ntexstate& s = st();
  do {
    get_x_token();
  } while (s.cur_cmd == spacer || s.cur_cmd == relax);
  if (s.cur_cmd != left_brace) {
    print_err(BuiltinString{kStrMissingLeftBraceInserted});
    help4(BuiltinString{kStrALeftBraceWasMandatoryHereSoI},
          BuiltinString{kStrYouMightWantToDeleteAndOrInsert},
          BuiltinString{kStrSoThatIWillFindAMatchingRight},
          BuiltinString{kStrIfYouReConfusedByAllThisTry});
    back_error();
    s.cur_tok = left_brace_token + '{';
    s.cur_cmd = left_brace;
    s.cur_chr = '{';
    // The invented brace never went through the reader, which counts braces for alignments, so it
    // is counted here.
    ++s.align_state;
  }
}

// Takes at most one equals sign. Leading spaces are gone even when none follows, and any other
// token goes back to the input.
void HXTexCore::scan_optional_equals() {
  do {
    get_x_token();
  } while (st().cur_cmd == spacer);
  if (st().cur_tok != kEqualsToken) {
    back_input();
  }
}

// Matches the characters of string s in either case. On success the keyword is consumed. On
// failure the matched tokens and the one that did not fit are put back, but spaces skipped before
// them are lost.
bool HXTexCore::scan_keyword(int32_t s) {
  ntexstate& state = st();
  // The matched tokens are kept locally rather than under backup_head: expanding the next token
  // may scan a keyword itself (a conditional testing a dimension), and a local list needs no
  // saving around that. Keywords are short: the fixed buffer serves them without touching the
  // heap, which the scanners reach several times per assignment.
  constexpr int32_t kInlineMatches = 24;
  int32_t inlineMatched[kInlineMatches];
  std::vector<int32_t> longerMatched;
  int32_t matchedCount = 0;
  auto remember = [&](int32_t t) {
    if (matchedCount < kInlineMatches) {
      inlineMatched[matchedCount] = t;
    } else {
      longerMatched.push_back(t);
    }
    ++matchedCount;
  };
  auto matchedAt = [&](int32_t i) {
    return i < kInlineMatches ? inlineMatched[i]
                              : longerMatched[static_cast<size_t>(i - kInlineMatches)];
  };
  int32_t const lowercaseOffset = 'a' - 'A';
  auto backUp = [&]() {
    // The token that did not fit goes back first and the matched ones on top of it, so they are
    // read again in their old order: looking for plus in "pla" puts back a, then the list p, l.
    back_input();
    if (matchedCount > 0) {
      int32_t head = null;
      // Building from the last match to the first leaves the first matched token at the head of
      // the list.
      for (int32_t i = matchedCount - 1; i >= 0; --i) {
        int32_t const q = get_avail();
        info(q) = matchedAt(i);
        link(q) = head;
        head = q;
      }
      begin_token_list(head, backed_up);
    }
    return false;
  };

  if (_unicodeMode && s < largestLegalCharacterCode()) {
    // A one-character keyword is its own string number in Unicode mode.
    for (;;) {
      get_x_token();
      // Requiring cur_cs to be 0 keeps out control sequences and active characters whose cur_chr
      // happens to agree. The second comparison accepts the capital: for l (108) it is L (76).
      if (state.cur_cs == 0 && (state.cur_chr == s || state.cur_chr == s - lowercaseOffset)) {
        return true;
      }
      if (state.cur_cmd != spacer) {
        return backUp();
      }
    }
  }

  int32_t k = stringStartPointer(s);
  int32_t const end = stringStartPointer(s + 1);
  while (k < end) {
    get_x_token();
    int32_t const c = static_cast<int32_t>(stringPool().poolCharacter(k));
    if (state.cur_cs == 0 && (state.cur_chr == c || state.cur_chr == c - lowercaseOffset)) {
      remember(state.cur_tok);
      ++k;
    } else if (state.cur_cmd != spacer || matchedCount > 0) {
      // Spaces are passed over only before the first match, so "p t" is not the keyword pt.
      return backUp();
    }
  }
  return true;
}

// --- Integers.

void HXTexCore::scanNonBlankNonSign(bool& negative) {
  ntexstate& s = st();
  negative = false;
  do {
    do {
      get_x_token();
    } while (s.cur_cmd == spacer);
    // Each minus flips the sign and is then treated as a plus to keep the loop going, so "- -5"
    // comes out positive. On return cur_tok holds the first token after the signs, already read.
    if (s.cur_tok == kMinusToken) {
      negative = !negative;
      s.cur_tok = kPlusToken;
    }
  } while (s.cur_tok == kPlusToken);
}

void HXTexCore::scanOptionalSpace() {
  get_x_token();
  if (st().cur_cmd != spacer) {
    back_input();
  }
}

void HXTexCore::scan_int() {
  ntexstate& s = st();
  // The radix stays 0 unless a numeric constant is read. scan_dimen relies on this to tell whether
  // a decimal point may follow.
  s.radix = 0;
  bool negative = false;
  scanNonBlankNonSign(negative);
  if (s.cur_tok == alpha_token) {
    // A character constant: the next token unexpanded.
    get_token();
    if (s.cur_tok < cs_token_flag) {
      s.cur_val = s.cur_chr;
      // Reading the brace has changed align_state, but as a character constant it opens or closes
      // nothing, so the change is undone.
      if (s.cur_cmd <= right_brace) {
        if (s.cur_cmd == right_brace) {
          ++s.align_state;
        } else {
          --s.align_state;
        }
      }
    } else if (s.cur_tok < cs_token_flag + single_base) {
      // An active character or a one-character control sequence stands for its character code, got
      // by subtracting the start of its region: both A and \A give 65. Longer names land above the
      // legal codes and are caught below.
      s.cur_val = s.cur_tok - cs_token_flag - active_base;
    } else {
      s.cur_val = s.cur_tok - cs_token_flag - single_base;
    }
    if (s.cur_val > largestLegalCharacterCode()) {
      print_err(BuiltinString{kStrImproperAlphabeticConstant});
      help2(BuiltinString{kStrAOneCharacterControlSequenceBelongsAfterA},
            BuiltinString{kStrSoIMEssentiallyInserting0Here});
      s.cur_val = '0';
      back_error();
    } else {
      scanOptionalSpace();
    }
  } else if (s.cur_cmd >= min_internal && s.cur_cmd <= max_internal) {
    scan_something_internal(int_val, false);
  } else {
    scanNumericConstant();
  }
  // -(-2^31) is -2^31 again, as TeX's integers wrap (\romannumeral-\count0 with \count0
  // advanced past 2^31 - 1).
  if (negative) {
    s.cur_val = scaled::wrapping_neg(s.cur_val);
  }
}

// Starts with the token already in cur_tok and leaves the value in cur_val. One space after the
// digits is swallowed, and any other token is put back.
void HXTexCore::scanNumericConstant() {
  ntexstate& s = st();
  s.radix = 10;
  // The largest value that may still take another digit. In decimal, 214748364 may be followed by
  // a digit up to 7, giving 2147483647. For octal and hexadecimal m is 2^28 and 2^27, where one
  // more digit would already reach 2^31, so equality is too big there.
  int32_t m = 214748364;
  if (s.cur_tok == octal_token) {
    s.radix = 8;
    m = 02000000000;
    get_x_token();
  } else if (s.cur_tok == hex_token) {
    s.radix = 16;
    m = 01000000000;
    get_x_token();
  }
  bool vacuous = true;
  bool okSoFar = true;
  s.cur_val = 0;
  for (;;) {
    int32_t d = 0;
    // The bound by radix makes 8 end an octal number. The bound at 9 matters for radix 16, where
    // the characters just after 9 would otherwise pass as digits.
    if (s.cur_tok < zero_token + s.radix && s.cur_tok >= zero_token &&
        s.cur_tok <= zero_token + 9) {
      d = s.cur_tok - zero_token;
    } else if (s.radix == 16 && s.cur_tok >= kLetterAToken && s.cur_tok <= kLetterAToken + 5) {
      d = s.cur_tok - kLetterAToken + 10;
    } else if (s.radix == 16 && s.cur_tok >= kOtherAToken && s.cur_tok <= kOtherAToken + 5) {
      d = s.cur_tok - kOtherAToken + 10;
    } else {
      break;
    }
    vacuous = false;
    if (s.cur_val >= m && (s.cur_val > m || d > 7 || s.radix != 10)) {
      if (okSoFar) {
        print_err(BuiltinString{kStrNumberTooBig});
        help2(BuiltinString{kStrICanOnlyGoUpTo214748364717777777777},
              BuiltinString{kStrSoIMUsingThatNumberInsteadOf});
        error();
        s.cur_val = 017777777777;
        // The error is reported once. cur_val is now above m, so the remaining digits are read and
        // ignored.
        okSoFar = false;
      }
    } else {
      s.cur_val = s.cur_val * s.radix + d;
    }
    get_x_token();
  }
  if (vacuous) {
    missingNumberError();
  } else if (s.cur_cmd != spacer) {
    back_input();
  }
}

// Puts the offending token back for whoever reads next. The value 0 that the message speaks of has
// been set by the caller.
void HXTexCore::missingNumberError() {
  print_err(BuiltinString{kStrMissingNumberTreatedAsZero});
  help3(BuiltinString{kStrANumberShouldHaveBeenHereIInserted},
        BuiltinString{kStrIfYouCanTFigureOutWhyI}, BuiltinString{kStrLookUpWeirdErrorInTheIndexTo});
  back_error();
}

// Leaves a value from 0 to largest in cur_val. The reset to zero comes after int_error, which
// still needs the rejected number for its message.
void HXTexCore::scanBoundedInt(int32_t largest, BuiltinString message, BuiltinString help) {
  scan_int();
  if (st().cur_val < 0 || st().cur_val > largest) {
    print_err(message);
    help2(help, BuiltinString{kStrIChangedThisOneToZero});
    int_error(st().cur_val);
    st().cur_val = 0;
  }
}

void HXTexCore::scan_eight_bit_int() {
  scanBoundedInt(255, BuiltinString{kStrBadRegisterCode}, BuiltinString{kStrRegisterNumberHelp255});
}

void HXTexCore::scan_char_num() {
  if (!_unicodeMode) {
    scanBoundedInt(255, BuiltinString{kStrBadCharacterCode},
                   BuiltinString{kStrACharacterNumberMustBeBetween0And});
    return;
  }
  scan_int();
  ntexstate& s = st();
  if (s.cur_val < 0 || s.cur_val > largestLegalCharacterCode()) {
    print_err(BuiltinString{kStrBadCharacterCode});
    help2(BuiltinString{kStrACharacterNumberMustBeBetween0And},
          BuiltinString{kStrIChangedThisOneToZero});
    // The built-in line names the 8-bit range; the help line of Unicode mode is a pool string
    // of its own, made for this message and dropped again once error() has shown it.
    int32_t const line = insertStringIntoStringPool(
        hxc::String("A character number must be between 0 and 65535."), std::nullopt);
    // help2 stores its lines in reverse, so index 1 is the first line shown and index 0 the
    // second.
    s.help_line[1] = line;
    int_error(s.cur_val);
    // flush_string removes the newest string, so this is done only while the line is still the
    // newest and no help text is left waiting to be shown.
    if (str_ptr() - 1 == line && s.help_ptr == 0) {
      flush_string();
    }
    s.cur_val = 0;
  }
}

// Goes up to kLargestUnicodeCharacter, beyond the limit of scan_char_num, to which it falls back
// in 8-bit mode.
void HXTexCore::scan_usv_num() {
  if (!_unicodeMode) {
    scan_char_num();
    return;
  }
  scan_int();
  ntexstate& s = st();
  if (s.cur_val < 0 || s.cur_val > kLargestUnicodeCharacter) {
    print_err(BuiltinString{kStrBadCharacterCode});
    help2(BuiltinString{kStrACharacterNumberMustBeBetween0And},
          BuiltinString{kStrIChangedThisOneToZero});
    int32_t const line = insertStringIntoStringPool(
        hxc::String("A Unicode scalar value must be between 0 and \"10FFFF."), std::nullopt);
    s.help_line[1] = line;
    int_error(s.cur_val);
    if (str_ptr() - 1 == line && s.help_ptr == 0) {
      flush_string();
    }
    s.cur_val = 0;
  }
}

// Turns a character above the 16-bit range into two: the current one becomes the high surrogate
// and the low one is put back to be read next. U+1F600 gives D83D now and DE00 afterwards. Other
// values of cur_chr are left alone.
void HXTexCore::splitSupplementaryCharacter() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr;
  if (c < kFirstSupplementaryCharacter || c > kLargestUnicodeCharacter) {
    return;
  }
  int32_t const cmd = s.cur_cmd;
  int32_t const cs = s.cur_cs;
  // back_input returns whatever cur_tok holds, so the low surrogate is placed there first. The
  // command and control sequence are restored afterwards for the caller.
  s.cur_tok = (other_char << kTokenCommandShift) + lowSurrogateOf(c);
  back_input();
  s.cur_cmd = cmd;
  s.cur_cs = cs;
  s.cur_chr = highSurrogateOf(c);
}

void HXTexCore::scan_four_bit_int() {
  scanBoundedInt(15, BuiltinString{kStrBadNumber},
                 BuiltinString{kStrSinceIExpectedToReadANumberBetween});
}

void HXTexCore::scan_fifteen_bit_int() {
  scanBoundedInt(077777, BuiltinString{kStrBadMathchar},
                 BuiltinString{kStrAMathcharNumberMustBeBetween0And});
}

void HXTexCore::scan_twenty_seven_bit_int() {
  // The octal limit is 2^27 - 1, or 134217727.
  scanBoundedInt(0777777777, BuiltinString{kStrBadDelimiterCode},
                 BuiltinString{kStrANumericDelimiterCodeMustBeBetween0});
}

// The upper limit is part of the engine's state, unlike the fixed 255 of scan_eight_bit_int.
void HXTexCore::scan_register_num() {
  scan_int();
  ntexstate& s = st();
  if (s.cur_val < 0 || s.cur_val > s.max_reg_num) {
    print_err(BuiltinString{kStrBadRegisterCode});
    help2(BuiltinString{eTeX_ex() ? kStrRegisterNumberHelp32767 : kStrRegisterNumberHelp255},
          BuiltinString{kStrIChangedThisOneToZero});
    // A help line set up for the current limit takes the place of the built-in one.
    if (s.max_reg_help_line != 0) {
      s.help_line[1] = s.max_reg_help_line;
    }
    int_error(s.cur_val);
    s.cur_val = 0;
  }
}

// --- Dimensions.

void HXTexCore::scan_dimen(bool mu, bool inf, bool shortcut) {
  // The flag mu asks for math units, inf allows fil, fill and filll, and shortcut says that
  // cur_val already holds the factor so that only units remain to be read. The result is left in
  // cur_val and the order of infinity in cur_order.
  ntexstate& s = st();
  int32_t f = 0;
  s.arith_error = false;
  s.cur_order = normal;
  bool negative = false;

  // Coerces a glue value to its width, releasing its glue node.
  auto coerceGlue = [&]() {
    if (s.cur_val_level >= glue_val) {
      // The width is read before the reference is dropped, since that may free the node.
      // cur_val_level stays as it was, and the callers test it afterwards.
      int32_t const v = width(s.cur_val);
      delete_glue_ref(s.cur_val);
      s.cur_val = v;
    }
  };

  bool internalDimension = false;
  if (!shortcut) {
    scanNonBlankNonSign(negative);
    if (s.cur_cmd >= min_internal && s.cur_cmd <= max_internal) {
      if (mu) {
        scan_something_internal(mu_val, false);
        coerceGlue();
        if (s.cur_val_level == mu_val) {
          internalDimension = true;
        } else if (s.cur_val_level != int_val) {
          mu_error();
        }
      } else {
        scan_something_internal(dimen_val, false);
        // An internal integer is not yet a dimension. It serves as the factor for the units that
        // follow, as in \count1 pt.
        internalDimension = s.cur_val_level == dimen_val;
      }
    } else {
      // The token goes back so that scan_int can read the number from its start, but cur_tok still
      // shows it for the tests on the decimal point.
      back_input();
      if (s.cur_tok == continental_point_token) {
        s.cur_tok = point_token;
      }
      if (s.cur_tok != point_token) {
        scan_int();
      } else {
        // A number such as .5pt has no integer part, so the state is set as if a decimal 0 had
        // been read.
        s.radix = 10;
        s.cur_val = 0;
      }
      if (s.cur_tok == continental_point_token) {
        s.cur_tok = point_token;
      }
      // Only a decimal constant can have a fraction. After an octal, hexadecimal or character
      // constant the point is left in the input.
      if (s.radix == 10 && s.cur_tok == point_token) {
        f = scanDecimalFraction();
      }
    }
  }

  if (!internalDimension) {
    // An internal integer can be negative. Its sign moves into the flag so that scanUnits works on
    // a factor that is not negative.
    if (s.cur_val < 0) {
      negative = !negative;
      s.cur_val = scaled::wrapping_neg(s.cur_val);
    }
    scanUnits(mu, inf, f);
  }

  // The octal limit is 2^30 scaled points, or 16384pt. The sign is applied after this test, so an
  // oversized negative dimension becomes -max_dimen.
  if (s.arith_error || abs(s.cur_val) >= 010000000000) {
    print_err(BuiltinString{kStrDimensionTooLarge});
    help2(BuiltinString{kStrICanTWorkWithSizesBiggerThan},
          BuiltinString{kStrContinueAndILlUseTheLargestValue});
    error();
    s.cur_val = max_dimen;
    s.arith_error = false;
  }
  if (negative) {
    s.cur_val = scaled::wrapping_neg(s.cur_val);
  }
}

int32_t HXTexCore::scanDecimalFraction() {
  ntexstate& s = st();
  uint8_t digits[kMaxFractionDigits];
  int32_t k = 0;
  get_token(); // the point, put back by the caller, is read again
  for (;;) {
    get_x_token();
    if (s.cur_tok > zero_token + 9 || s.cur_tok < zero_token) {
      break;
    }
    // Digits beyond the limit are read but not kept.
    if (k < kMaxFractionDigits) {
      digits[k++] = static_cast<uint8_t>(s.cur_tok - zero_token);
    }
  }
  // The digits wait in a local array because get_x_token may expand macros that use s.dig
  // themselves. They are copied just before round_decimals, which turns .5 into 32768.
  for (int32_t kk = 0; kk < k; ++kk) {
    s.dig[kk] = digits[kk];
  }
  int32_t const f = round_decimals(k);
  if (s.cur_cmd != spacer) {
    back_input();
  }
  return f;
}

// Expects the integer part in cur_val and the fraction f in units of 1/65536, and leaves the
// finished value in cur_val. The units are tried in a fixed order, and the first match decides.
void HXTexCore::scanUnits(bool mu, bool inf, int32_t f) {
  ntexstate& s = st();
  auto attachFraction = [&]() {
    // From 16384 on, the product would reach 2^30. The largest accepted value, 16383 with f =
    // 65535, gives 2^30 - 1.
    if (s.cur_val >= 040000) {
      s.arith_error = true;
    } else {
      s.cur_val = s.cur_val * kUnity + f;
    }
  };
  // cur_val plus the fraction f, converted by num/denom; f keeps the new fraction.
  auto convert = [&](int32_t num, int32_t denom) {
    // The remainder of the integer part is carried into the fraction. For 1.5in, 1 * 7227 / 100 is
    // 72 with remainder 27, the fraction comes to 2385838, and this yields 108 and f = 26542,
    // about 108.405pt.
    s.cur_val = xn_over_d(s.cur_val, num, denom);
    int64_t const fraction = (int64_t{num} * f + int64_t{kUnity} * s.remainder) / denom;
    s.cur_val += static_cast<int32_t>(fraction / kUnity);
    f = static_cast<int32_t>(fraction % kUnity);
  };

  if (inf && scan_keyword(BuiltinString{kStrFil})) {
    s.cur_order = fil;
    // The one-character keyword goes as its character code: the single-character string of
    // 8-bit mode, the character itself in Unicode mode.
    while (scan_keyword(int32_t{'l'})) {
      // Each further l raises the order by one. At filll it stays there, and every extra l is
      // consumed with an error.
      if (s.cur_order == filll) {
        print_err(BuiltinString{kStrIllegalUnitOfMeasure});
        print(BuiltinString{kStrReplacedByFilll});
        help1(BuiltinString{kStrIDddonTGoAnyHigherThanFilll});
        error();
      } else {
        ++s.cur_order;
      }
    }
    // Infinite amounts use the same scale as points, so 1.5fil is stored as 98304.
    attachFraction();
    scanOptionalSpace();
    return;
  }

  // Units that are internal quantities, em and ex.
  int32_t const saveCurVal = s.cur_val;
  do {
    get_x_token();
  } while (s.cur_cmd == spacer);
  bool found = false;
  int32_t v = 0;
  if (s.cur_cmd < min_internal || s.cur_cmd > max_internal) {
    back_input();
  } else {
    if (mu) {
      scan_something_internal(mu_val, false);
      if (s.cur_val_level >= glue_val) {
        v = width(s.cur_val);
        delete_glue_ref(s.cur_val);
        s.cur_val = v;
      }
      if (s.cur_val_level != mu_val) {
        mu_error();
      }
    } else {
      scan_something_internal(dimen_val, false);
    }
    v = s.cur_val;
    found = true;
  }
  if (!found && !mu) {
    if (scan_keyword(BuiltinString{kStrEm})) {
      v = fontDimenValue(cur_font(), 6); // the quad
      found = true;
    } else if (scan_keyword(BuiltinString{kStrEx})) {
      v = fontDimenValue(cur_font(), 5); // the x-height
      found = true;
    }
    if (found) {
      scanOptionalSpace();
    }
  }
  if (found) {
    // Multiplies the unit by the integer part and adds its fractional share. For 1.5em with a quad
    // of 10pt that is 655360 + 327680 = 983040, or 15pt.
    s.cur_val = nx_plus_y(saveCurVal, v, xn_over_d(v, f, kUnity));
    return;
  }

  if (mu) {
    if (!scan_keyword(BuiltinString{kStrMu})) {
      print_err(BuiltinString{kStrIllegalUnitOfMeasure});
      print(BuiltinString{kStrMuInserted});
      help4(BuiltinString{kStrTheUnitOfMeasurementInMathGlueMust},
            BuiltinString{kStrToRecoverGracefullyFromThisErrorItS},
            BuiltinString{kStrDeleteTheErroneousUnitsEGType2},
            BuiltinString{kStrTwoLettersSeeChapter27OfTheTeXbook});
      error();
    }
    attachFraction();
    scanOptionalSpace();
    return;
  }

  if (scan_keyword(BuiltinString{kStrTrue})) {
    // prepare_mag has to settle the magnification before it is used. Dividing by it here cancels
    // the later enlargement: at \mag 2000, 10truept becomes 5pt. The unit itself is still to be
    // read below.
    prepare_mag();
    if (mag() != 1000) {
      s.cur_val = xn_over_d(s.cur_val, 1000, mag());
      int64_t const fraction = (int64_t{1000} * f + int64_t{kUnity} * s.remainder) / mag();
      s.cur_val += static_cast<int32_t>(fraction / kUnity);
      f = static_cast<int32_t>(fraction % kUnity);
    }
  }
  if (scan_keyword(BuiltinString{kStrPt})) {
    attachFraction();
    scanOptionalSpace();
    return;
  }

  // One unit is num/denom points, so an inch is 7227/100 or 72.27pt.
  struct Unit {
    int32_t keyword;
    int32_t num;
    int32_t denom;
  };
  static constexpr Unit kUnits[] = {
      {kStrIn, 7227, 100},  {kStrPc, 12, 1},      {kStrCm, 7227, 254},   {kStrMm, 7227, 2540},
      {kStrBp, 7227, 7200}, {kStrDd, 1238, 1157}, {kStrCc, 14856, 1157},
  };
  for (Unit const& unit : kUnits) {
    if (scan_keyword(BuiltinString{unit.keyword})) {
      convert(unit.num, unit.denom);
      attachFraction();
      scanOptionalSpace();
      return;
    }
  }
  if (scan_keyword(BuiltinString{kStrSp})) {
    // Already in scaled points: the fraction is dropped.
    scanOptionalSpace();
    return;
  }
  print_err(BuiltinString{kStrIllegalUnitOfMeasure});
  print(BuiltinString{kStrPtInserted});
  help6(BuiltinString{kStrDimensionsCanBeInUnitsOfEmEx}, BuiltinString{kStrCmMmDdCcBpOrSpBut},
        BuiltinString{kStrILlAssumeThatYouMeantToSay},
        BuiltinString{kStrToRecoverGracefullyFromThisErrorItS},
        BuiltinString{kStrDeleteTheErroneousUnitsEGType2},
        BuiltinString{kStrTwoLettersSeeChapter27OfTheTeXbook});
  error();
  // With an unknown unit the number is taken as points, and the unread letters stay in the input.
  attachFraction();
  scanOptionalSpace();
}

// --- Glue, rules and box specifications.

void HXTexCore::scan_glue(int32_t level) {
  ntexstate& s = st();
  // The level is either glue_val or mu_val. On return cur_val is a glue spec whose reference
  // belongs to the caller.
  bool const mu = level == mu_val;
  bool negative = false;
  scanNonBlankNonSign(negative);
  if (s.cur_cmd >= min_internal && s.cur_cmd <= max_internal) {
    // The sign is handed over here, so a value that comes back is already negated. Complete glue
    // ends the scan, and no plus or minus part is looked for after it.
    scan_something_internal(level, negative);
    if (s.cur_val_level >= glue_val) {
      if (s.cur_val_level != level) {
        mu_error();
      }
      return;
    }
    if (s.cur_val_level == int_val) {
      // An integer becomes the factor of a width whose units follow, as in \skip0=\count1 pt.
      scan_dimen(mu, false, true);
    } else if (level == mu_val) {
      mu_error();
    }
  } else {
    back_input();
    scan_dimen(mu, false, false);
    // The signs were read before scan_dimen and apply to the width alone: -3pt plus 1pt has width
    // -3pt and stretch 1pt.
    if (negative) {
      s.cur_val = scaled::wrapping_neg(s.cur_val);
    }
  }
  // A private copy of zero_glue, so the fields can be written and missing parts stay zero.
  int32_t const q = new_spec(zero_glue);
  width(q) = s.cur_val;
  if (scan_keyword(BuiltinString{kStrPlus})) {
    scan_dimen(mu, true, false);
    stretch(q) = s.cur_val;
    // cur_order must be taken now, because the next scan_dimen resets it.
    stretch_order(q) = static_cast<quarterword>(s.cur_order);
  }
  if (scan_keyword(BuiltinString{kStrMinus})) {
    scan_dimen(mu, true, false);
    shrink(q) = s.cur_val;
    shrink_order(q) = static_cast<quarterword>(s.cur_order);
  }
  s.cur_val = q;
}

int32_t HXTexCore::scan_rule_spec() {
  int32_t const q = new_rule();
  // Must come before the keywords are scanned, which changes cur_cmd. The sizes not set here keep
  // what new_rule gave them.
  if (st().cur_cmd == vrule) {
    width(q) = default_rule;
  } else {
    height(q) = default_rule;
    depth(q) = 0;
  }
  // The keywords may come in any order and may be repeated, in which case the last value counts.
  for (;;) {
    if (scan_keyword(BuiltinString{kStrWidth})) {
      scan_normal_dimen();
      width(q) = st().cur_val;
    } else if (scan_keyword(BuiltinString{kStrHeight})) {
      scan_normal_dimen();
      height(q) = st().cur_val;
    } else if (scan_keyword(BuiltinString{kStrDepth})) {
      scan_normal_dimen();
      depth(q) = st().cur_val;
    } else {
      return q;
    }
  }
}

void HXTexCore::scan_spec(int32_t c, bool three_codes) {
  ntexstate& s = st();
  int32_t saved0 = 0;
  if (three_codes) {
    // This word was left by the caller just above the used part of the save stack, where scanning
    // could overwrite it, so it is held locally meanwhile.
    saved0 = saved(0);
  }
  int32_t specCode = kSpecAdditional;
  if (scan_keyword(BuiltinString{kStrTo})) {
    specCode = kSpecExactly;
    scan_normal_dimen();
  } else if (scan_keyword(BuiltinString{kStrSpread})) {
    scan_normal_dimen();
  } else {
    // Without a keyword the box is spread by 0, which means its natural size.
    s.cur_val = 0;
  }
  // The words go in before new_save_level checks the stack; make sure they exist.
  std::vector<memory_word>& stack = _state->save_stack;
  if (stack.size() < static_cast<size_t>(s.save_ptr) + 8) {
    stack.resize(static_cast<size_t>(s.save_ptr) + 8);
  }
  if (three_codes) {
    saved(0) = saved0;
    ++s.save_ptr;
  }
  // The stack gets the caller's word if there is one, then the code, then the size. They go in
  // before new_save_level so that they lie beneath the new group and are still there once it has
  // ended.
  saved(0) = specCode;
  saved(1) = s.cur_val;
  s.save_ptr += 2;
  new_save_level(c);
  scan_left_brace();
}

void HXTexCore::get_r_token() {
  ntexstate& s = st();
  for (;;) {
    do {
      get_token();
    } while (s.cur_tok == space_token);
    // Accepts names up to frozen_control_sequence and those in the hash extension. Characters and
    // the frozen names beyond are refused.
    if (s.cur_cs != 0 && (s.cur_cs <= frozen_control_sequence || inHashExtension(s.cur_cs))) {
      return;
    }
    print_err(BuiltinString{kStrMissingControlSequenceInserted});
    help5(BuiltinString{kStrPleaseDonTSayDefCsSayDef},
          BuiltinString{kStrIVeInsertedAnInaccessibleControlSequenceSo},
          BuiltinString{kStrDefinitionWillBeCompletedWithoutMixingMeUp},
          BuiltinString{kStrYouCanRecoverGraciouslyFromThisErrorIf},
          BuiltinString{kStrCarefulSeeExercise272InTheTeXbook});
    // A character is put back to be read later, while a refused control sequence is dropped.
    if (s.cur_cs == 0) {
      back_input();
    }
    // The inserted name passes the test on the next round, so the loop ends with a harmless target
    // for the definition.
    s.cur_tok = cs_token_flag + frozen_protection;
    ins_error();
  }
}

} // namespace hxt
