// Tests of the engine's errors and fatal exits: the message, help and error count in nonstop
// mode, the hundredth error, error-stop mode with no terminal, capacity overflow, confusion,
// internal fatal errors and the exit codes by history. Context lines are not part of these logs
// (the context display is a later topic); otherwise the texts are pdfTeX's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/engine/InputTestSupport.h"
#include "tests/tex/engine/PrintingTestSupport.h"
#include "tex/engine/StringPool.h"

namespace {

using hxt::test::LoggingCore;
using Str = hxt::HXTexCore::BuiltinString;

void undefinedControlSequence(LoggingCore& t) {
  t.core->print_err(Str{hxt::kStrEmergencyStop}); // any one-line message
  t.core->help2(Str{hxt::kStrIfYouReallyAbsolutelyNeedMoreCapacity},
                Str{hxt::kStrYouCanAskAWizardToEnlargeMe});
  t.core->error();
}

TEST(Errors, ErrorInNonstopModeWritesMessageHelpAndBlankLine) {
  for (bool unicode : {false, true}) {
    LoggingCore t(unicode);
    undefinedControlSequence(t);
    EXPECT_EQ(t.log(), "! Emergency stop.\n"
                       "If you really absolutely need more capacity,\n"
                       "you can ask a wizard to enlarge me.\n"
                       "\n");
    EXPECT_EQ(t.st().history, hxt::error_message_issued);
    EXPECT_EQ(t.st().error_count, 1);
    EXPECT_EQ(t.st().help_ptr, 0); // the help is used up
    EXPECT_EQ(t.st().selector, hxt::term_and_log);
  }
}

TEST(Errors, IntErrorAppendsTheNumber) {
  LoggingCore t(false);
  t.core->print_err(Str{hxt::kStrMisplaced});
  t.core->help0();
  t.core->int_error(-300);
  EXPECT_EQ(t.log(), "! Misplaced  (-300).\n\n");
}

TEST(Errors, HundredthErrorEndsTheRun) {
  LoggingCore t(false);
  for (int i = 0; i < 99; ++i) {
    undefinedControlSequence(t);
  }
  EXPECT_EQ(t.st().error_count, 99);
  EXPECT_EQ(t.exitCodeOf([&] { undefinedControlSequence(t); }), 1);
  EXPECT_EQ(t.st().history, hxt::fatal_error_stop);
  std::string const log = t.log();
  // The run closes its transcript on the way out.
  std::string const tail = "(That makes 100 errors; please try again.)\nNo pages of output.\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST(Errors, ErrorCountResetLetsTheRunGoOn) {
  LoggingCore t(false);
  for (int i = 0; i < 150; ++i) {
    if (i % 99 == 98) {
      t.st().error_count = 0; // as the end of a paragraph does
    }
    undefinedControlSequence(t);
  }
  EXPECT_EQ(t.st().history, hxt::error_message_issued);
}

// The terminal is always at its end: error-stop mode asks once and stops; stdin is never read.
TEST(Errors, ErrorStopModeEndsWithEmergencyStop) {
  LoggingCore t(false);
  t.st().interaction = hxt::error_stop_mode;
  t.st().selector = hxt::term_and_log;
  EXPECT_EQ(t.exitCodeOf([&] { undefinedControlSequence(t); }), 1);
  EXPECT_EQ(t.log(), "! Emergency stop.\n"
                     "? \n"
                     "! Emergency stop.\n"
                     "End of file on the terminal!\n"
                     "\n"
                     "No pages of output.\n");
  EXPECT_EQ(t.st().interaction, hxt::scroll_mode);
  EXPECT_EQ(t.st().history, hxt::fatal_error_stop);
}

TEST(Errors, OverflowNamesTheCapacity) {
  LoggingCore t(false);
  EXPECT_EQ(t.exitCodeOf([&] { t.core->overflow(Str{hxt::kStrBufferSize}, 100000); }), 1);
  EXPECT_EQ(t.log(), "! TeX capacity exceeded, sorry [buffer size=100000].\n"
                     "If you really absolutely need more capacity,\n"
                     "you can ask a wizard to enlarge me.\n"
                     "\n"
                     "No pages of output.\n");
  EXPECT_EQ(t.st().history, hxt::fatal_error_stop);
  // normalize_selector found the log open; closing it lowered the selector to the terminal.
  EXPECT_EQ(t.st().selector, hxt::term_only);
}

TEST(Errors, ConfusionAfterAnEarlierErrorIsApologetic) {
  LoggingCore first(false);
  EXPECT_EQ(first.exitCodeOf([&] { first.core->confusion(Str{hxt::kStrText}); }), 1);
  EXPECT_EQ(first.log(), "! This can't happen (text).\n"
                         "I'm broken. Please show this to someone who can fix can fix\n\n"
                         "No pages of output.\n");

  LoggingCore later(false);
  later.st().history = hxt::error_message_issued;
  EXPECT_EQ(later.exitCodeOf([&] { later.core->confusion(Str{hxt::kStrText}); }), 1);
  EXPECT_EQ(later.log(), "! I can't go on meeting you like this.\n"
                         "One of your faux pas seems to have wounded me deeply...\n"
                         "in fact, I'm barely conscious. Please fix it and try again.\n\n"
                         "No pages of output.\n");
}

TEST(Errors, FatalErrorInBatchModeStillReachesTheLog) {
  LoggingCore t(false);
  t.st().interaction = hxt::batch_mode;
  EXPECT_EQ(t.exitCodeOf([&] { t.core->fatal_error(Str{hxt::kStrEndOfFileOnTheTerminal}); }), 1);
  EXPECT_EQ(t.st().selector, hxt::no_print); // log only, lowered when the log was closed
  EXPECT_EQ(t.log(), "! Emergency stop.\nEnd of file on the terminal!\n\nNo pages of output.\n");
}

// Regression: a fault of the engine's own data structures wrote "Fatal error in ZendriTeX: ..."
// without TeX's "! ", so a reader of the log found no error. It is TeX's form for a fault of the
// program, also after an earlier error (where confusion would name no fault), on a new line.
TEST(Errors, HandleFatalErrorIsTexsCantHappen) {
  for (bool const earlierError : {false, true}) {
    LoggingCore t(true);
    if (earlierError) {
      t.st().history = hxt::error_message_issued;
    }
    t.core->print_char('x'); // a started line
    hxc::test::CerrCapture cerr;
    EXPECT_EQ(
        t.exitCodeOf([&] { t.core->handleFatalError("free_node: freeing node from avail area"); }),
        1);
    EXPECT_EQ(t.log(), "x\n"
                       "! This can't happen (free_node: freeing node from avail area).\n"
                       "I'm broken. Please show this to someone who can fix can fix\n\n"
                       "No pages of output.\n");
    EXPECT_EQ(cerr.text(), "ZendriTeX: fatal error: 'free_node: freeing node from avail area'\n");
    EXPECT_EQ(t.st().history, hxt::fatal_error_stop);
  }
}

// Regression: the pool's ceiling ended the run with "Fatal error in ZendriTeX: String pool
// characters out of space", not in TeX's form. It is TeX's capacity error for each of the
// pool's two arrays, as tex names them, and nothing goes to the error stream.
TEST(Errors, StringPoolCeilingIsTexsCapacityError) {
  struct Case {
    char const* name;
    std::function<void(LoggingCore&)> reach;
    char const* error;
  };
  Case const cases[] = {
      {"characters", [](LoggingCore& t) { t.core->str_room(67108863); },
       "! TeX capacity exceeded, sorry [pool size=67108863].\n"},
      {"strings",
       [](LoggingCore& t) { t.core->mutableState()->stringPool->ensureAllocatedString(67108863); },
       "! TeX capacity exceeded, sorry [number of strings=67108863].\n"},
  };
  for (Case const& c : cases) {
    LoggingCore t(false);
    hxc::test::CerrCapture cerr;
    EXPECT_EQ(t.exitCodeOf([&] { c.reach(t); }), 1) << c.name;
    EXPECT_EQ(t.log(), std::string(c.error) + "If you really absolutely need more capacity,\n"
                                              "you can ask a wizard to enlarge me.\n\n"
                                              "No pages of output.\n")
        << c.name;
    EXPECT_EQ(cerr.text(), "") << c.name;
  }
}

// Regression: the ceiling reached while printing into a new string must not print the error's
// own "." into that string again (endless recursion); the error goes to the log.
TEST(Errors, StringPoolCeilingWhilePrintingIntoAStringEndsTheRun) {
  LoggingCore t(false);
  t.st().selector = hxt::new_string;
  t.core->pool_ptr() = static_cast<int32_t>(hxt::StringPool::kCeiling) - 1;
  EXPECT_EQ(t.exitCodeOf([&] { t.core->print_char('x'); }), 1);
  EXPECT_EQ(t.st().selector, hxt::term_only); // back on the log, which the run then closed
  EXPECT_NE(t.log().find("! TeX capacity exceeded, sorry [pool size=67108863].\n"),
            std::string::npos)
      << t.log();
}

TEST(Errors, ExitCodeFollowsTheHistory) {
  struct {
    int32_t history;
    int code;
  } const cases[] = {{hxt::spotless, 0},
                     {hxt::warning_issued, 0},
                     {hxt::error_message_issued, 1},
                     {hxt::fatal_error_stop, 1}};
  LoggingCore t(false);
  for (auto const& c : cases) {
    t.st().history = c.history;
    EXPECT_EQ(t.exitCodeOf([&] { t.core->callExitWithAppropriateCode(); }), c.code);
    EXPECT_EQ(t.exitCodeOf([&] { t.core->jump_out(); }), c.code);
  }
}

TEST(Errors, LostCharacterIsAWarningOnly) {
  LoggingCore t(false);
  t.st().selector = hxt::term_and_log;
  hxt::TexFontRecord font{};
  font.font_name = t.core->builtin(Str{hxt::kStrText});
  t.core->_state->fontStack.assign(2, font);
  t.core->tracing_lost_chars() = 0;
  t.core->char_warning(1, 'A');
  EXPECT_EQ(t.log(), "");
  t.core->tracing_lost_chars() = 1;
  t.core->char_warning(1, 'A');
  EXPECT_EQ(t.log(), "Missing character: There is no A in font text!\n");
  EXPECT_EQ(t.st().history, hxt::warning_issued);
  EXPECT_EQ(t.st().selector, hxt::term_and_log);
  EXPECT_EQ(t.exitCodeOf([&] { t.core->callExitWithAppropriateCode(); }), 0);
}

TEST(Errors, NamedErrorsUseTheirTexts) {
  LoggingCore t(false);
  t.core->cs_error();
  t.core->no_align_error();
  t.core->mu_error();
  EXPECT_EQ(t.log(), "! Extra \\endcsname.\n"
                     "I'm ignoring this, since I wasn't doing a \\csname.\n\n"
                     "! Misplaced \\noalign.\n"
                     "I expect to see \\noalign only after the \\cr of\n"
                     "an alignment. Proceed, and I'll ignore this case.\n\n"
                     "! Incompatible glue units.\n"
                     "I'm going to assume that 1mu=1pt when they're mixed.\n\n");
  EXPECT_EQ(t.st().error_count, 3);
}

// pdfTeX's transcript of the same errors, without the two context lines ("l.N ..." and the
// line below it) that the context display adds.
TEST(Errors, NamedErrorsMatchPdftex) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdftex is not installed";
  }
  hxc::test::TestHomeFolder home;
  {
    std::ofstream input(home.root() + "/errors.tex");
    input << "\\catcode`\\{=1 \\catcode`\\}=2\n\\endcsname\n\\skip0=\\muskip0\n\\end\n";
  }
  std::string const command = "cd '" + home.root() +
                              "' && pdftex -ini -etex -interaction=nonstopmode errors.tex "
                              "</dev/null >/dev/null 2>&1";
  (void)std::system(command.c_str());
  std::ifstream logFile(home.root() + "/errors.log");
  std::string peer;
  bool inError = false;
  bool skipNext = false;
  for (std::string line; std::getline(logFile, line);) {
    if (line.rfind("! ", 0) == 0) {
      inError = true;
    }
    if (!inError) {
      continue;
    }
    if (skipNext) {
      skipNext = false;
      continue;
    }
    if (line.rfind("l.", 0) == 0) {
      skipNext = true;
      continue;
    }
    peer += line + "\n";
    if (line.empty()) {
      inError = false;
    }
  }
  ASSERT_FALSE(peer.empty());

  LoggingCore t(false);
  t.core->cs_error();
  t.core->mu_error();
  EXPECT_EQ(t.log(), peer);
}

TEST(Errors, AlignErrorInsertsTheMissingBrace) {
  // An & met where an alignment entry lacks its {: the & goes back, a { is inserted before it,
  // and align_state counts the inserted brace once (back_input of it undoes the repair).
  hxt::test::InputCore t(false);
  t.core->cat_code('&') = hxt::tab_mark;
  t.pushInputText("x&y");
  (void)t.nextToken();
  (void)t.nextToken();
  ASSERT_EQ(t.st().cur_cmd, hxt::tab_mark);
  t.st().align_state = -1;
  t.core->align_error();
  EXPECT_EQ(t.st().align_state, -1);
  EXPECT_EQ(t.st().cur_tok, (1 << 21) + '{');
  EXPECT_EQ(t.log(), "! Missing { inserted.\n"
                     "<inserted text> \n"
                     "                {\n"
                     "...\n" // \errorcontextlines is 0 in INITEX
                     "l.1 x&\n"
                     "      y\n"
                     "I've put in what seems to be necessary to fix\n"
                     "the current column of the current alignment.\n"
                     "Try to go on, since this might almost work.\n\n");
}

TEST(Errors, RunawayNamesWhatWasBeingScanned) {
  LoggingCore t(false);
  t.st().scanner_status = hxt::skipping;
  t.core->runaway();
  EXPECT_EQ(t.log(), "");
  t.st().scanner_status = hxt::absorbing;
  t.st().def_ref = hxt::null;
  t.core->runaway();
  EXPECT_EQ(t.log(), "Runaway text?\n");
}

} // namespace
