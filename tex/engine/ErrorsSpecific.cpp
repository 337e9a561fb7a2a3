// hxt::HXTexCore's named errors that other topics raise (misplaced alignment pieces, missing
// math shifts, commands in the wrong mode, deleted boxes) and the lost-character warning.
//
// Runs on the run thread.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// Character tokens are the command shifted left by 21 bits plus the character, in both modes.
constexpr int32_t kLeftBraceToken = 1 << 21;
// 21 bits have room for every Unicode code up to 0x10FFFF, so adding a character never carries
// into the command: 2 << 21 plus '}' (125) gives 4194429.
constexpr int32_t kRightBraceToken = 2 << 21;
constexpr int32_t kMathShiftToken = 3 << 21;
constexpr int32_t kTabToken = 4 << 21;

} // namespace

// Prints only the start of a message, from the current command and mode. The caller must still set
// the help and call error, as report_illegal_case does.
void HXTexCore::you_cant() {
  print_err(BuiltinString{kStrYouCanTUse});
  print_cmd_chr(st().cur_cmd, st().cur_chr);
  print(BuiltinString{kStrQuoteInSp});
  print_mode(mode());
}

void HXTexCore::report_illegal_case() {
  you_cant();
  help4(BuiltinString{kStrSorryButIMNotProgrammedToHandle},
        BuiltinString{kStrILlJustPretendThatYouDidnT},
        BuiltinString{kStrIfYouReInTheWrongModeYou},
        BuiltinString{kStrReturnToTheRightOneByTypingI});
  error();
}

// The offending token goes back first, because back_input works on cur_tok, which the next
// statement overwrites. ins_error then puts the dollar in front of it, so the dollar is read
// first.
void HXTexCore::insert_dollar_sign() {
  back_input();
  st().cur_tok = kMathShiftToken + '$';
  print_err(BuiltinString{kStrMissingDollarInserted});
  help2(BuiltinString{kStrIVeInsertedABeginMathEndMath},
        BuiltinString{kStrYouLeftOneOutProceedWithFingersCrossed});
  ins_error();
}

// Nothing is pushed back, so the surplus token is simply dropped once error returns.
void HXTexCore::cs_error() {
  print_err(BuiltinString{kStrExtraSp});
  print_esc(BuiltinString{kStrEndcsname});
  help1(BuiltinString{kStrIMIgnoringThisSinceIWasnT});
  error();
}

void HXTexCore::mu_error() {
  print_err(BuiltinString{kStrIncompatibleGlueUnits});
  help1(BuiltinString{kStrIMGoingToAssumeThat1mu1pt});
  error();
}

void HXTexCore::no_align_error() {
  print_err(BuiltinString{kStrMisplaced});
  print_esc(BuiltinString{kStrNoalign});
  help2(BuiltinString{kStrIExpectToSeeNoalignOnlyAfterThe},
        BuiltinString{kStrAnAlignmentProceedAndILlIgnoreThis});
  error();
}

void HXTexCore::omit_error() {
  print_err(BuiltinString{kStrMisplaced});
  print_esc(BuiltinString{kStrOmit});
  help2(BuiltinString{kStrIExpectToSeeOmitOnlyAfterTab},
        BuiltinString{kStrAnAlignmentProceedAndILlIgnoreThis});
  error();
}

void HXTexCore::align_error() {
  ntexstate& s = st();
  // Beyond two unmatched braces either way, one inserted brace would not restore the balance, so
  // the token is reported and dropped.
  if (s.align_state > 2 || s.align_state < -2) {
    print_err(BuiltinString{kStrMisplaced});
    print_cmd_chr(s.cur_cmd, s.cur_chr);
    // Matches only an ampersand that has the tab command; other alignment tokens get the shorter
    // help.
    if (s.cur_tok == kTabToken + '&') {
      help6(BuiltinString{kStrICanTFigureOutWhyYouWould},
            BuiltinString{kStrHereIfYouJustWantAnAmpersandThe},
            BuiltinString{kStrSimpleJustTypeINowButIfSome},
            BuiltinString{kStrUpAboveHasEndedAPreviousAlignmentPrematurely},
            BuiltinString{kStrYouReProbablyDueForMoreErrorMessages},
            BuiltinString{kStrMightTryTypingSNowJustToSee});
    } else {
      help5(BuiltinString{kStrICanTFigureOutWhyYouWould},
            BuiltinString{kStrOrCrOrSpanJustNowIfSomething},
            BuiltinString{kStrUpAboveHasEndedAPreviousAlignmentPrematurely},
            BuiltinString{kStrYouReProbablyDueForMoreErrorMessages},
            BuiltinString{kStrMightTryTypingSNowJustToSee});
    }
    error();
    return;
  }
  back_input();
  if (s.align_state < 0) {
    print_err(BuiltinString{kStrMissingLeftBraceInserted});
    // As in tex, backing up a left brace lowers align_state and reading it raises it again. This
    // step offsets the backing up: -1 becomes 0, ins_error returns it to -1, and rereading the
    // brace ends at 0. The right brace below mirrors this.
    ++s.align_state;
    s.cur_tok = kLeftBraceToken + '{';
  } else {
    print_err(BuiltinString{kStrMissingRightBraceInserted});
    --s.align_state;
    s.cur_tok = kRightBraceToken + '}';
  }
  help3(BuiltinString{kStrIVePutInWhatSeemsToBe},
        BuiltinString{kStrTheCurrentColumnOfTheCurrentAlignment},
        BuiltinString{kStrTryToGoOnSinceThisMightAlmost});
  ins_error();
}

void HXTexCore::box_error(int32_t n) {
  error();
  begin_diagnostic();
  print_nl(BuiltinString{kStrTheFollowingBoxHasBeenDeleted});
  // The box must be shown before its nodes are freed.
  show_box(box(n));
  end_diagnostic(true);
  flush_node_list(box(n));
  // Without this the register would still point at freed nodes.
  box(n) = null;
}

void HXTexCore::char_warning(int32_t f, int32_t c) {
  if (tracing_lost_chars() <= 0) {
    return;
  }
  int32_t const savedTracingOnline = tracing_online();
  if (eTeX_ex() && tracing_lost_chars() > 1) {
    // Must precede begin_diagnostic, which consults tracing_online to decide whether the terminal
    // gets the text. At 1 the user's own setting decides; from 2 up, with eTeX on, the terminal is
    // forced.
    tracing_online() = 1;
  }
  begin_diagnostic();
  print_nl(BuiltinString{kStrMissingCharacterThereIsNo});
  print_ASCII(c); // the whole code (EngineConventions.h, rule 2)
  print(BuiltinString{kStrInFont});
  // A font number outside fontStack leaves the name out instead of indexing past the end.
  if (f >= 0 && static_cast<size_t>(f) < _state->fontStack.size()) {
    slow_print(_state->fontStack[static_cast<size_t>(f)].font_name);
  }
  print_char('!');
  end_diagnostic(false);
  tracing_online() = savedTracingOnline;
}

} // namespace hxt
