// Tests of main control, the semantic nest and the state displays: small documents run through
// main_control on an INITEX core and compared with pdfTeX's transcript of the same text (where
// pdfTeX is installed), and the procedures on their own where a document cannot reach a case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/engine/InputTestSupport.h"
#include "tex/host/SavedState.h"
#include "tex/host/StoppingPointManager.h"
#include "tex/host/TexJob.h"
#include "tex/nodes/BoxCreator.h"

namespace hxt::test {
namespace {

struct RunOutcome {
  std::string log;
  int exitCode = -1; // -1: main_control returned at \end
};

std::string trimmedEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

RunOutcome runDocument(InputCore& t, std::string const& text) {
  t.pushInputText(text, "doc.tex");
  RunOutcome outcome;
  outcome.exitCode = t.exitCodeOf([&] { t.core->main_control(); });
  outcome.log = t.log();
  return outcome;
}

// The part of pdfTeX's transcript that the document itself wrote: after "(./doc.tex" and
// before the " )" that closes the file at \end. Empty when pdfTeX is missing.
std::string pdftexBody(hxc::test::TestHomeFolder const& home, std::string const& text) {
  {
    std::ofstream input(home.root() + "/doc.tex");
    input << text;
  }
  std::string const command = "cd '" + home.root() +
                              "' && pdftex -ini -etex -interaction=nonstopmode doc.tex "
                              "</dev/null >/dev/null 2>&1";
  (void)std::system(command.c_str());
  std::ifstream logFile(home.root() + "/doc.log");
  std::stringstream all;
  all << logFile.rdbuf();
  std::string log = all.str();
  size_t const start = log.find("(./doc.tex");
  size_t const end = log.rfind(" )");
  if (start == std::string::npos || end == std::string::npos || end < start) {
    return "<unexpected pdftex log>\n" + log;
  }
  std::string body = log.substr(start + 10, end - start - 10);
  // The file name leaves the line open in pdfTeX's log; ours starts on a fresh line.
  if (!body.empty() && (body[0] == '\n' || body[0] == ' ')) {
    body.erase(0, 1);
  }
  return trimmedEnd(body);
}

bool havePdftex() {
  return std::system("command -v pdftex >/dev/null 2>&1") == 0;
}

// Every document starts with an error so that pdfTeX's terminal line (which our engine does
// not have) is closed before anything is compared.
constexpr char const* kMainControlPrologue = "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 "
                                  "\\errmessage{sync}\n";

TEST(MainControl, TranscriptMatchesPdftexWhenDocumentIsSupported) {
  if (!havePdftex()) {
    GTEST_SKIP() << "pdftex is not installed";
  }
  std::vector<std::string> const documents = {
      // The \show family with meanings, values and token lists.
      "\\show\\relax\n\\def\\a#1{x#1y}\\show\\a\n\\show a\n\\showthe\\count0\n"
      "\\showtokens{ab\\a}\n\\showlists\n\\end\n",
      // Open groups and conditionals, an empty box register.
      "\\begingroup{\\showgroups}\\endgroup\n\\showgroups\n\\showifs\n"
      "\\iftrue\\ifnum1<2 \\showifs\\fi\\else\\fi\n\\iffalse\\else\\showifs\\fi\n\\showbox0 "
      "\\showbox300\n\\end\n",
      // \message spacing and the three kinds of \errmessage help.
      "\\message{hello}\\message{world}\n\\errmessage{bad}\n"
      "\\errhelp{my help}\\errmessage{helped}\n\\errhelp{}\\errmessage{again}\n\\end\n",
      // Group-closing tokens that do not match, traced command by command.
      "\\tracingcommands=2 \\relax\n\\begingroup \\endgroup\n}\n\\begingroup }\\endgroup\n"
      "{\\endgroup}\n\\end\n",
      // \afterassignment, \aftergroup and \ignorespaces with the traced order of commands
      // (traced on the terminal too: this engine has no terminal column to space \message by).
      "\\tracingonline=1 \\tracingcommands=2 \\def\\x{\\message{X}}\\afterassignment\\x "
      "\\count1=2\n"
      "{\\aftergroup\\x\\aftergroup\\x}\\ignorespaces   \\relax\n\\end\n",
      // Conditionals traced with their levels and lines.
      "\\tracingcommands=3 \\tracingifs=1 \\iftrue\\ifnum1=1 \\else\\fi\n\\fi\\relax\n\\end\n",
      // \par in vertical mode resets the paragraph shape locally.
      // (One command a line: this engine's transcript lines are not cut at 79 characters.)
      "\\looseness=3 \\hangafter=2 \\hangindent=1pt\n{\\parshape=1 1pt 2pt \\par\n"
      "\\showthe\\parshape}\n\\showthe\\parshape\n\\par\n\\showthe\\looseness\n"
      "\\showthe\\hangafter\n\\showthe\\hangindent\n\\end\n",
      // Commands that are illegal or misplaced in vertical mode.
      "\\vadjust\\eqno\\endcsname\\omit\\noalign\n\\end\n",
  };
  for (std::string const& document : documents) {
    SCOPED_TRACE(document);
    std::string const text = kMainControlPrologue + document;
    hxc::test::TestHomeFolder home;
    std::string const peer = pdftexBody(home, text);
    for (bool const unicodeMode : {false, true}) {
      SCOPED_TRACE(unicodeMode ? "Unicode mode" : "8-bit mode");
      InputCore t(unicodeMode);
      RunOutcome const outcome = runDocument(t, text);
      EXPECT_EQ(outcome.exitCode, -1);
      EXPECT_EQ(trimmedEnd(outcome.log), peer);
    }
  }
}

TEST(MainControl, VsplitOfAVoidRegisterGivesAVoidBoxAndLeavesTheListAlone) {
  InputCore t;
  RunOutcome const outcome = runDocument(
      t, "\\catcode`\\{=1 \\catcode`\\}=2\n\\setbox1\\vsplit0 to 1pt\n\\showlists\n\\end\n");
  EXPECT_EQ(outcome.exitCode, -1);
  EXPECT_NE(outcome.log.find("### vertical mode entered at line 0\nprevdepth ignored\n"),
            std::string::npos)
      << outcome.log;
  EXPECT_EQ(t.core->box(1), null);
  // \showlists's "! OK." is the only message.
  EXPECT_EQ(outcome.log.find("! "), outcome.log.find("! OK.")) << outcome.log;
  EXPECT_EQ(outcome.log.find("! ", outcome.log.find("! OK.") + 1), std::string::npos)
      << outcome.log;
}

TEST(MainControl, AbortRequestEndsTheRunBeforeTheFirstCommand) {
  InputCore t;
  t.core->abort();
  RunOutcome const outcome = runDocument(t, "\\message{never}\\end\n");
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.log.find("never"), std::string::npos);
}

// A line stopping point ends the run at the top of the turn that reaches its line; whether
// input remains decides the run's phantom page.
TEST(MainControl, EndingStoppingPointRecordsWhetherInputRemains) {
  struct Case {
    std::string text;
    uint64_t pointLine; // zero-based
    bool inputRemains;
  };
  std::vector<Case> const cases = {
      {"\\relax\n\\relax\n\\relax\n\\end\n", 1, true},
      {"\\relax\n\\relax\n   \n\n", 1, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    InputCore t;
    auto manager = std::make_shared<StoppingPointManager>();
    ASSERT_EQ(manager->safeInit(), nullptr);
    manager->resetForStopPoints({StoppingPoint(c.pointLine, hxc::String("doc.tex"),
                                               StoppingPoint::kLine, StoppingPoint::kEnd)});
    t.core->_stopPointManager = manager;
    t.core->_stoppedBeforeEnd = !c.inputRemains;
    t.pushInputText(c.text, "doc.tex");
    t.core->file_id() = 1;
    manager->registerFileId(hxc::String("doc.tex"), 1);
    int const code = t.exitCodeOf([&] { t.core->main_control(); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(t.st().line, static_cast<int32_t>(c.pointLine) + 1);
    EXPECT_EQ(t.core->_stoppedBeforeEnd, c.inputRemains);
  }
}

// This small core lacks the components an engine image holds, so every snapshot fails: the
// failure is reported on the error stream only, and the point's action still decides whether
// the run goes on.
TEST(MainControl, FailedSnapshotStoresNothingAndFollowsTheAction) {
  for (StoppingPoint::Action const action :
       {StoppingPoint::kSnapshot, StoppingPoint::kSnapshotAndEnd}) {
    SCOPED_TRACE(action);
    InputCore t;
    auto manager = std::make_shared<StoppingPointManager>();
    ASSERT_EQ(manager->safeInit(), nullptr);
    manager->resetForStopPoints(
        {StoppingPoint(1, hxc::String("doc.tex"), StoppingPoint::kLine, action)});
    t.core->_stopPointManager = manager;
    t.pushInputText("\\relax\n\\relax\n\\relax\\end\n", "doc.tex");
    t.core->file_id() = 1;
    manager->registerFileId(hxc::String("doc.tex"), 1);
    int const code = t.exitCodeOf([&] { t.core->main_control(); });
    EXPECT_EQ(code, action == StoppingPoint::kSnapshot ? -1 : 0) << t.log();
    EXPECT_EQ(t.st().line, action == StoppingPoint::kSnapshot ? 3 : 2);
    EXPECT_TRUE(t.core->_savedStates.empty());
  }
}

// A run restored from a snapshot taken at the top of a turn dispatches the token the snapshot
// holds, without \everyjob and without fetching first; a fresh run starts with \everyjob.
TEST(MainControl, RestoredRunDispatchesTheSavedTokenFirst) {
  for (bool const restored : {false, true}) {
    SCOPED_TRACE(restored);
    InputCore t;
    HXTexCore& c = *t.core;
    // \everyjob holds one letter, which starts a paragraph; \par sets it as one line, which
    // \showlists then finds on the main vertical list.
    int32_t const list = c.get_avail();
    c.link(list) = c.get_avail();
    c.info(c.link(list)) = (letter << kTokenCommandShift) + 'Z';
    c.equiv(every_job_loc) = list;
    auto job = std::make_shared<TexJob>();
    ASSERT_EQ(job->init(hxc::String("/doc.tex"), 0, 0, {},
                        restored ? SavedState::getBlankState() : nullptr),
              nullptr);
    c._job = job;
    // \end ships the page holding the line.
    c._boxCreator = std::make_shared<BoxCreator>();
    c._boxCreator->resetForRun(0);
    t.st().cur_cmd = xray;
    t.st().cur_chr = show_code;
    RunOutcome const outcome = runDocument(t, "\\par\\showlists\\end\n");
    EXPECT_EQ(outcome.exitCode, -1);
    EXPECT_EQ(outcome.log.find("> \\par=\\par.") != std::string::npos, restored) << outcome.log;
    EXPECT_EQ(outcome.log.find("\\hbox(") != std::string::npos, !restored) << outcome.log;
  }
}

// The live-typesetting path end to end: a snapshot taken at the top of a turn, and a second run
// started from it, which continues with the token the snapshot held.
TEST(MainControl, RunStartedFromSnapshotContinuesAtItsLine) {
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr) << runner.setupError->message.getStdString();
  std::string const input = "\\catcode`\\{=1 \\catcode`\\}=2\n\\message{one}\n"
                            "\\message{two}\n\\message{three}\n\\end\n";
  StoppingPoint const point(2, hxc::String("job.tex"), StoppingPoint::kLine,
                            StoppingPoint::kSnapshot);
  EngineRunner::Options options;
  options.stoppingPoints = {point};
  EngineRunner::Outcome const first = runner.run(input, options);
  ASSERT_EQ(first.result->savedStates.size(), 1u) << first.log;
  std::shared_ptr<SavedState> const saved = first.result->savedStates.begin()->second;
  EngineRunner::Options resumed;
  resumed.startingState = saved;
  // The edited line lies before the snapshot: a resumed run never reads it again.
  std::string edited = input;
  edited.replace(edited.find("one"), 3, "ONE");
  EngineRunner::Outcome const second = runner.run(edited, resumed);
  EXPECT_EQ(second.log, first.log);
  EXPECT_NE(first.log.find("one two three"), std::string::npos) << first.log;
}

TEST(SemanticNest, PushNestOverflowsOneLevelPastTheNestSize) {
  InputCore t;
  for (int i = 0; i < nest_size; ++i) {
    t.core->push_nest();
    t.core->mode() = -vmode;
    t.core->prev_depth() = 0;
  }
  EXPECT_EQ(t.st().nest_ptr, nest_size);
  // Regression: showing the nest once copied the current list to nest[nest_ptr], one record
  // beyond the nest when it is full, overwriting nest_ptr and the current list.
  t.core->show_activities();
  EXPECT_EQ(t.st().nest_ptr, nest_size);
  EXPECT_EQ(t.core->mode(), -vmode);
  EXPECT_NE(t.log().find("### internal vertical mode entered at line 0\nprevdepth 0.0\n"),
            std::string::npos);
  int const code = t.exitCodeOf([&] { t.core->push_nest(); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(t.log().find("! TeX capacity exceeded, sorry [semantic nest size=1000]."),
            std::string::npos);
}

TEST(SemanticNest, PopNestRestoresTheEnclosingList) {
  InputCore t;
  int32_t const outerHead = t.core->head();
  t.core->push_nest();
  t.core->mode() = -hmode;
  int32_t const innerHead = t.core->head();
  EXPECT_NE(innerHead, outerHead);
  int32_t const node = t.core->new_penalty(5);
  t.core->tailAppend(node);
  EXPECT_EQ(t.core->link(innerHead), node);
  EXPECT_EQ(t.core->tail(), node);
  t.core->flush_node_list(t.core->link(innerHead));
  t.core->pop_nest();
  EXPECT_EQ(t.core->mode(), vmode);
  EXPECT_EQ(t.core->head(), outerHead);
  EXPECT_EQ(t.core->tail(), outerHead);
}

// Entries as pdfTeX's \tracingassigns shows them.
TEST(StateDisplay, ShowEqtbWritesEachRegionAsTheAssignmentTraceDoes) {
  InputCore t;
  HXTexCore& c = *t.core;
  int32_t const x = t.csNamed("x");
  int32_t const y = t.csNamed("y");
  c.eq_type(y) = relax;
  c.equiv(y) = c.illegalCharacterCode();
  c.count(1) = 5;
  c.dimen(2) = 3 * 65536;
  c.cat_code('A') = 12;
  c.math_code('A') = 0x7041;
  c.del_code('A') = 5;
  c.int_par(tolerance_code) = 10000;
  c.hsize() = 4 * 65536;
  int32_t const penalties = c.get_node(5);
  c.mem(penalties + 1).cint = 2;
  c.mem(penalties + 2).cint = 3;
  c.mem(penalties + 3).cint = 4;
  c.equiv(inter_line_penalties_loc) = penalties;
  struct Case {
    int32_t n;
    char const* expected;
  };
  std::vector<Case> const cases = {
      {x, "\\x=undefined"},
      {y, "\\y=\\relax"},
      {glue_base + par_skip_code, "\\parskip=0.0pt"},
      {glue_base + thin_mu_skip_code, "\\thinmuskip=0.0mu"},
      {skip_base + 3, "\\skip3=0.0pt"},
      {mu_skip_base + 4, "\\muskip4=0.0mu"},
      {par_shape_loc, "\\parshape=0"},
      {inter_line_penalties_loc, "\\interlinepenalties=2 3\\ETC."},
      {every_par_loc, "\\everypar="},
      {toks_base + 5, "\\toks5="},
      {box_base, "\\box0=void"},
      {cur_font_loc, "current font=\\nullfont"},
      {math_font_base + 16, "\\scriptfont0=\\nullfont"},
      {cat_code_base + 'A', "\\catcode65=12"},
      {lc_code_base + 'A', "\\lccode65=97"},
      {math_code_base + 'A', "\\mathcode65=28737"},
      {int_base + tolerance_code, "\\tolerance=10000"},
      {count_base + 1, "\\count1=5"},
      {del_code_base + 'A', "\\delcode65=5"},
      {dimen_base + hsize_code, "\\hsize=4.0pt"},
      {scaled_base + 2, "\\dimen2=3.0pt"},
      {0, "?"},
      {eqtb_top + 1, "?"},
  };
  t.st().selector = log_only;
  for (Case const& entry : cases) {
    SCOPED_TRACE(entry.expected);
    (void)t.logSinceMark();
    c.show_eqtb(entry.n);
    EXPECT_EQ(t.logSinceMark(), entry.expected);
  }
}

// Box groups cannot be opened by documents yet; their save-stack entries are laid out here as
// the box builder leaves them (context, spec code, size, then the level's line).
TEST(StateDisplay, ShowSaveGroupsNamesTheCommandThatOpenedEachBoxGroup) {
  struct Case {
    int32_t context;
    int32_t specCode; // 0 "to", 1 "spread"
    int32_t size;
    int32_t group;
    char const* expected;
  };
  constexpr int32_t kPoint = 65536;
  std::vector<Case> const cases = {
      {box_flag + 3, 0, 5 * kPoint, hbox_group,
       "### hbox group (level 1) entered at line 2 (\\setbox3=\\hbox to5.0pt{)"},
      {-2 * kPoint, 1, kPoint, vbox_group,
       "### vbox group (level 1) entered at line 2 (\\moveleft2.0pt\\vbox spread1.0pt{)"},
      {global_box_flag + 300, 1, 0, vtop_group,
       "### vtop group (level 1) entered at line 2 (\\global\\setbox300=\\vtop{)"},
      {3 * kPoint / 2, 1, 0, vbox_group,
       "### vbox group (level 1) entered at line 2 (\\moveright1.5pt\\vbox{)"},
  };
  for (Case const& entry : cases) {
    SCOPED_TRACE(entry.expected);
    InputCore t;
    HXTexCore& c = *t.core;
    t.st().line = 2;
    c.saved(0) = entry.context;
    c.saved(1) = entry.specCode;
    c.saved(2) = entry.size;
    t.st().save_ptr += 3;
    c.new_save_level(entry.group);
    c.push_nest();
    c.mode() = entry.group == hbox_group ? -hmode : -vmode;
    (void)t.logSinceMark();
    c.show_save_groups();
    std::string const shown = t.logSinceMark();
    EXPECT_NE(shown.find(std::string("\n") + entry.expected + "\n### bottom level"),
              std::string::npos)
        << shown;
    EXPECT_EQ(t.st().cur_group, entry.group);
    EXPECT_EQ(t.st().cur_level, level_one + 1);
  }
}

} // namespace
} // namespace hxt::test
