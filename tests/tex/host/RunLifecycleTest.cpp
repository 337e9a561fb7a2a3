// Whole runs of the engine: how a run ends, what its result and transcript say, what a run
// resets, and that leaving a run unwinds properly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <functional>
#include <string>
#include <unistd.h>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/LineInput.h"
#include "tex/host/TypesetIssue.h"
#include "tex/nodes/NodeDocumentPartial.h"

namespace hxt {
namespace {

// The categories of braces are not set by INITEX.
constexpr char kBraces[] = "\\catcode`\\{=1 \\catcode`\\}=2 ";

std::string currentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

TEST(RunLifecycle, ResultCodeFollowsTheHistoryAtTheEnd) {
  struct Case {
    char const* input;
    int32_t resultCode;
    char const* inLog;
  };
  Case const cases[] = {
      {"\\message{hello}\\end\n", 0, "hello"},
      // An error lets the run reach \end, but the run did not end well.
      {"\\undefinedcommand \\end\n", 1, "! Undefined control sequence."},
  };
  test::EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  for (Case const& c : cases) {
    auto outcome = runner.run(std::string(kBraces) + c.input);
    EXPECT_EQ(outcome.result->resultCode, c.resultCode) << c.input;
    EXPECT_NE(outcome.log.find(c.inLog), std::string::npos) << outcome.log;
    // The engine closed the transcript with the closing lines.
    EXPECT_NE(outcome.log.find("No pages of output."), std::string::npos) << outcome.log;
    EXPECT_NE(outcome.result->partial, nullptr);
    EXPECT_EQ(outcome.result->job->fileName(), std::string("job.tex"));
  }
}

// The closing lines for open groups and conditionals, as `pdftex -ini [-etex]` writes them.
TEST(RunLifecycle, FinalCleanupReportsOpenGroupsAndConditionalsLikePdftex) {
  std::string const input = std::string(kBraces) + "\\begingroup \\iftrue \\end\n";
  std::string const etexTail = "(\\end occurred inside a group at level 1)\n"
                               "\n"
                               "### semi simple group (level 1) entered at line 1 (\\begingroup)\n"
                               "### bottom level\n"
                               "(\\end occurred when \\iftrue on line 1 was incomplete)\n"
                               "No pages of output.\n";
  std::string const texTail = "(\\end occurred inside a group at level 1)\n"
                              "(\\end occurred when \\iftrue on line 1 was incomplete)\n"
                              "No pages of output.\n";
  for (bool const extended : {true, false}) {
    test::EngineRunner::Options options;
    options.extendedMode = extended;
    auto outcome = test::runInitexJob(input, options);
    std::string const& tail = extended ? etexTail : texTail;
    ASSERT_GE(outcome.log.size(), tail.size()) << outcome.log;
    EXPECT_EQ(outcome.log.substr(outcome.log.size() - tail.size()), tail) << outcome.log;
    EXPECT_EQ(outcome.result->resultCode, 0);
  }
}

// Fault guarded: with the job's statistics mode off the memory statistics must not appear,
// whatever \tracingstats says (every job of the application runs with the modes off).
TEST(RunLifecycle, MemoryStatisticsOnlyWithStatisticsModeAndTracingstats) {
  struct Case {
    bool statistics;
    char const* input;
    bool written;
  };
  Case const cases[] = {
      {false, "\\tracingstats=1 \\end\n", false},
      {true, "\\tracingstats=0 \\end\n", false},
      {true, "\\tracingstats=1 \\end\n", true},
  };
  for (Case const& c : cases) {
    test::EngineRunner::Options options;
    options.statistics = c.statistics;
    auto outcome = test::runInitexJob(c.input, options);
    bool const written =
        outcome.log.find("Here is how much of TeX's memory you used:") != std::string::npos;
    EXPECT_EQ(written, c.written) << outcome.log;
    if (c.written) {
      // The layout pdftex writes, with this engine's limits.
      EXPECT_NE(outcome.log.find("job.tex ) \nHere is how much of TeX's memory you used:\n "),
                std::string::npos)
          << outcome.log;
      EXPECT_NE(outcome.log.find(" 0 hyphenation exceptions out of 14983\n"), std::string::npos);
      EXPECT_NE(outcome.log.find(" multiletter control sequences out of 80000+600000\n"), std::string::npos);
      EXPECT_NE(outcome.log.find("s stack positions out of 100000i,1000n,1048576p,200000b,200000s\n\n"
                                 "No pages of output."),
                std::string::npos)
          << outcome.log;
    }
  }
}

// The tracing of groups and assignments belongs to the statistics sections, which a job
// switches on only with its statistics mode (every job of the application runs without it).
TEST(RunLifecycle, TraceLinesOnlyWithStatisticsMode) {
  for (bool const statistics : {false, true}) {
    test::EngineRunner::Options options;
    options.statistics = statistics;
    auto outcome = test::runInitexJob(
        "\\tracinggroups=1 \\begingroup\\endgroup \\tracingassigns=1 \\count1=5 \\end\n", options);
    for (char const* line : {"{entering ", "{leaving ", "{into ", "{changing "}) {
      EXPECT_EQ(outcome.log.find(line) != std::string::npos, statistics) << line << outcome.log;
    }
    EXPECT_EQ(outcome.log.find('{') != std::string::npos, statistics) << outcome.log;
  }
}

// Fault guarded: the run made the job's folder the process's current folder, which every other
// thread of the process (and every other engine) would see.
TEST(RunLifecycle, RunLeavesTheCurrentFolderAlone) {
  std::string const before = currentFolder();
  test::EngineRunner runner;
  auto outcome = runner.run("\\end\n");
  EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
  EXPECT_EQ(currentFolder(), before);
}

TEST(RunLifecycle, SecondRunOnOneEngineWritesTheSameTranscript) {
  test::EngineRunner runner;
  std::string const input =
      std::string(kBraces) +
      "\\catcode`\\#=6 \\def\\a#1{[#1]}\\message{\\a x}\\countdef\\c=5 \\c=7 \\end\n";
  auto first = runner.run(input);
  auto second = runner.run(input);
  EXPECT_EQ(first.result->resultCode, 0) << first.log;
  EXPECT_EQ(second.result->resultCode, 0);
  EXPECT_EQ(first.log, second.log);
}

// A folder read through kept listings (as hxt-tex reads the document's folder and the
// distribution's trees) is looked at afresh by each run of one engine: a file that appears
// between two runs is found by the second, although the first looked for it in vain.
TEST(RunLifecycle, FileThatAppearsBetweenRunsIsFoundThroughKeptListings) {
  hxc::test::TestHomeFolder home;
  std::filesystem::create_directories(home.path("doc"));
  auto layer = std::make_shared<ReadWriteFileSystemProxy>();
  ASSERT_EQ(layer->safeInit(), nullptr);
  auto folder = std::make_shared<FileSystemFSProxy>();
  ASSERT_EQ(folder->safeInit(hxc::String(home.path("doc")), FileSystemFSProxy::EListingPolicy::KeepListings),
            nullptr);
  auto proxy = std::make_shared<FileSystemProxy>();
  ASSERT_EQ(proxy->init({layer, folder}), nullptr);
  auto paths = std::make_shared<SearchPaths>();
  ASSERT_EQ(paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, PathRewrites{}), nullptr);
  auto access = std::make_shared<FileAccessSet>();
  ASSERT_EQ(access->safeInit(paths), nullptr);
  HXTexConfig config;
  config.fileAccessSet = access;
  auto core = std::make_shared<HXTexCore>();
  ASSERT_EQ(core->init(config), nullptr);
  layer->addTextFile(hxc::String(std::string(kBraces) +
                                 "\\openin1=extra \\ifeof1 \\message{[absent]}\\else\\message{[present]}\\fi "
                                 "\\closein1 \\end\n"),
                     hxc::String("job.tex"));
  auto const run = [&] {
    auto job = std::make_shared<TexJob>();
    EXPECT_EQ(job->init(hxc::String(home.path("doc/job.tex")), 0, 1, {}, nullptr), nullptr);
    core->_enterExtendedMode = true;
    auto result = core->execute(job);
    auto log = layer->fileAtPath(hxc::String("job.log"));
    return log ? std::string(reinterpret_cast<char const*>(log->ptr()), log->size()) : std::string();
  };
  std::string const first = run();
  EXPECT_NE(first.find("[absent]"), std::string::npos) << first;
  std::ofstream(home.path("doc/extra.tex")) << "\\relax\n";
  std::string const second = run();
  EXPECT_NE(second.find("[present]"), std::string::npos) << second;
}

TEST(RunLifecycle, AbortRequestedBetweenRunsDoesNotStopTheNextRun) {
  test::EngineRunner runner;
  runner.core->abort();
  auto outcome = runner.run("\\end\n");
  EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
}

// A run bounded in steps without progress: loops that never read a line or ship a page (pure
// expansion that never comes back to main control, assignments in main control, an output routine
// that keeps adding to the page it empties) stop past the bound with an error and result 1; a run
// that does more work in all than the bound, but reads a new line before each share of it is
// used up, ends well.
TEST(RunLifecycle, ARunWithoutProgressStopsAtItsBound) {
  std::string line;
  for (int i = 0; i < 100; ++i) {
    line += "\\r";
  }
  std::string progressing = std::string(kBraces) + "\\def\\r{\\advance\\count1 by1 }\n";
  for (int i = 0; i < 200; ++i) {
    progressing += line + "\n";
  }
  progressing += "\\message{\\the\\count1}\\end\n";
  struct Case {
    std::string input;
    int32_t resultCode;
  };
  for (Case const& c : {
           Case{std::string(kBraces) + "\\def\\a{\\b}\\def\\b{\\a}\\a\n\\end\n", 1},
           Case{std::string(kBraces) + "\\def\\l{\\advance\\count1 by1 \\l}\\l\n\\end\n", 1},
           Case{std::string(kBraces) + "\\vsize=0pt \\output={\\setbox0\\box255 \\deadcycles=0 \\hrule\\penalty-10000 }"
                                       "\\hrule\\penalty-10000 \\end\n",
                1},
           Case{progressing, 0},
       }) {
    test::EngineRunner::Options options;
    options.stallStepLimit = 10000;
    auto const outcome = test::EngineRunner().run(c.input, options);
    EXPECT_EQ(outcome.result->resultCode, c.resultCode) << c.input << outcome.log;
    bool const stopped =
        outcome.log.find("! Typesetting stopped: the document seems to loop for ever") != std::string::npos;
    EXPECT_EQ(stopped, c.resultCode == 1) << c.input << outcome.log;
  }
}

// A job's bounds on pages, errors and transcript end a run that would go on for ever past them,
// whatever progress it makes, with tex's capacity error as the run's fatal stop: a loop
// shipping a page in every turn, one making an error in every paragraph (tex's own count of 100
// starts afresh with each), one writing its transcript; a run within its bounds ends as usual.
TEST(RunLifecycle, ARunPastItsPageErrorOrTranscriptBoundStopsWithTheCapacityError) {
  struct Case {
    char const* name;
    std::string loop; // line 2
    std::function<void(TexJob&)> bound;
    char const* message; // "": the run ends well
  };
  Case const cases[] = {
      {"pages", "\\vsize=100pt \\output={\\shipout\\box255}\\def\\l{\\hrule\\penalty-10000 \\l}\\l",
       [](TexJob& job) { job.setPageLimit(5); }, "! TeX capacity exceeded, sorry [pages=5]."},
      {"errors", "\\def\\l{x\\undefined\\par\\l}\\l", [](TexJob& job) { job.setErrorLimit(150); },
       "! TeX capacity exceeded, sorry [errors=150]."},
      {"transcript", "\\def\\l{\\message{0123456789}\\l}\\l",
       [](TexJob& job) { job.setTranscriptLimit(100000); },
       "! TeX capacity exceeded, sorry [transcript size=100000]."},
      {"within the bounds", "\\undefined\\message{done}", [](TexJob& job) { job.setDocumentRunBounds(); }, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    test::EngineRunner::Options options;
    options.beforeRun = [&](std::shared_ptr<TexJob> const& job) { c.bound(*job); };
    auto const outcome =
        test::EngineRunner().run(std::string(kBraces) + "\\message{one}\n" + c.loop + "\n\\end\n", options);
    bool const stops = *c.message != '\0';
    EXPECT_EQ(outcome.result->fatalStop, stops) << outcome.log.substr(0, 2000);
    EXPECT_EQ(outcome.result->resultCode, 1);
    if (!stops) {
      EXPECT_NE(outcome.log.find("done"), std::string::npos);
      continue;
    }
    EXPECT_EQ(outcome.result->stopLine, 2);
    std::size_t const at = outcome.log.find(c.message);
    ASSERT_NE(at, std::string::npos) << outcome.log.substr(outcome.log.size() > 2000 ? outcome.log.size() - 2000 : 0);
    EXPECT_NE(outcome.log.find("l.2 ", at), std::string::npos);
    EXPECT_EQ(outcome.log.find(c.message, at + 1), std::string::npos); // said once
    if (std::string(c.name) == "errors") {
      std::size_t errors = 0;
      for (std::size_t p = outcome.log.find("! Undefined control sequence."); p != std::string::npos;
           p = outcome.log.find("! Undefined control sequence.", p + 1)) {
        ++errors;
      }
      EXPECT_EQ(errors, 150u);
    }
    if (std::string(c.name) == "transcript") {
      EXPECT_LT(outcome.log.size(), 101000u);
    }
  }
}

// Regression: a run that stopped at a fatal error looked, in its result, like any run with an
// error, and an input line too long for the buffer left no trace at all but a line on the error
// stream; the application listed neither. The result says that the run stopped, and where.
TEST(RunLifecycle, AFatalStopIsMarkedInTheResultWithItsPlace) {
  struct Case {
    char const* name;
    std::string input;
    int32_t resultCode;
    int64_t stopLine; // -1: no fatal stop
  };
  std::string const longLine(LineInput::kBufferSize + 10, 'x');
  Case const cases[] = {
      {"a macro that calls itself", std::string(kBraces) + "\\message{one}\n\\def\\a{\\a}\\a\n\\end\n", 1, 2},
      {"a line longer than the buffer", std::string(kBraces) + "\\message{one}\n" + longLine + "\n\\end\n", 1, 2},
      // pdflatex's buffer holds 200,000 characters, and so does ours.
      {"a line of 150,000 characters", std::string(kBraces) + "\\message{" + std::string(150000, 'x') + "}\\end\n", 0, -1},
      {"an error that reaches the end", std::string(kBraces) + "\\undefinedcommand\n\\end\n", 1, -1},
      {"a run that ends well", std::string(kBraces) + "\\message{hello}\\end\n", 0, -1},
  };
  for (Case const& c : cases) {
    auto const outcome = test::EngineRunner().run(c.input);
    ASSERT_NE(outcome.result, nullptr) << c.name;
    bool const fatal = c.stopLine > 0;
    EXPECT_EQ(outcome.result->resultCode, c.resultCode) << c.name;
    EXPECT_EQ(outcome.result->fatalStop, fatal) << c.name << outcome.log;
    EXPECT_EQ(outcome.result->stopLine, c.stopLine) << c.name;
    EXPECT_EQ(outcome.result->stopFile.lastPathComponent(), hxc::String(fatal ? "job.tex" : "")) << c.name;
  }
}

// A stopping point that snapshots and ends the run: the run counts as ended well but not as
// complete, so a phantom page follows; a second job continues from the snapshot to the end.
TEST(RunLifecycle, SnapshotThatEndsTheRunAndContinuingFromIt) {
  test::EngineRunner runner;
  std::string const input = std::string(kBraces) + "\n\\message{one}\n\\message{two}\n\\end\n";
  test::EngineRunner::Options options;
  options.stoppingPoints = {
      StoppingPoint(2, "job.tex", StoppingPoint::kLine, StoppingPoint::kSnapshotAndEnd)};
  auto stopped = runner.run(input, options);
  EXPECT_EQ(stopped.result->resultCode, 0) << stopped.log;
  ASSERT_EQ(stopped.result->savedStates.size(), 1u) << stopped.log;
  ASSERT_NE(stopped.result->partial, nullptr);
  EXPECT_FALSE(stopped.result->partial->ranToEnd());
  EXPECT_EQ(stopped.result->partial->phantomPageCount(), 1u);
  EXPECT_EQ(stopped.log.find("two"), std::string::npos) << stopped.log;
  EXPECT_EQ(stopped.log.find("No pages of output."), std::string::npos) << stopped.log;

  test::EngineRunner::Options continued;
  continued.startingState = stopped.result->savedStates.begin()->second;
  auto resumed = runner.run(input, continued);
  EXPECT_EQ(resumed.result->resultCode, 0) << resumed.log;
  EXPECT_TRUE(resumed.result->partial->ranToEnd());
  EXPECT_EQ(resumed.result->partial->phantomPageCount(), 0u);
  EXPECT_NE(resumed.log.find("two"), std::string::npos) << resumed.log;
  EXPECT_NE(resumed.log.find("No pages of output."), std::string::npos) << resumed.log;
}

// Fault guarded: leaving a run by a long jump skipped the destructors of every frame on the way.
TEST(RunLifecycle, LeavingTheRunUnwindsEveryFrame) {
  test::EngineRunner runner;
  struct Counted {
    int& count;
    ~Counted() { ++count; }
  };
  int destroyed = 0;
  std::vector<int> received;
  runner.core->executeEscapable([&](int transferred) {
    received.push_back(transferred);
    if (transferred == 0) {
      Counted counted{destroyed};
      runner.core->hxtexExit(1);
    }
  });
  EXPECT_EQ(received, (std::vector<int>{0, 2}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(runner.core->_exitPointArmed);
}

TEST(RunLifecycle, OtherExceptionsPassTheExitPointAndDisarmIt) {
  test::EngineRunner runner;
  EXPECT_THROW(
      runner.core->executeEscapable([](int) { throw std::runtime_error("out of memory"); }),
      std::runtime_error);
  EXPECT_FALSE(runner.core->_exitPointArmed);
  EXPECT_THROW(runner.core->executeEscapable({}), std::bad_function_call);
}

// Fault guarded: a run whose initialisation failed reported the reason on the error stream only;
// the result said nothing beyond its code.
TEST(RunLifecycle, FailedInitialisationIsReportedInTheResult) {
  test::EngineRunner runner;
  runner.core->_format = std::make_shared<hxc::Data>(); // a format this engine cannot load
  auto outcome = runner.run("\\end\n");
  EXPECT_EQ(outcome.result->resultCode, 1);
  ASSERT_EQ(outcome.result->issues.size(), 1u);
  EXPECT_EQ(outcome.result->issues[0]->type(), kError);
  EXPECT_NE(outcome.result->issues[0]->text().getStdString().find("unable to load the format file"),
            std::string::npos);
}

// The date is read when the run starts; a run that straddles midnight may see either day, so
// the day before the run and the day after it are both accepted (a run near midnight could fail
// here).
TEST(RunLifecycle, FreshRunSeesTheLocalDateAndTime) {
  auto localDate = [] {
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    EXPECT_NE(localtime_r(&now, &local), nullptr);
    return "> " + std::to_string(local.tm_year + 1900) + ".\n" + "> " +
           std::to_string(local.tm_mon + 1) + ".\n" + "> " + std::to_string(local.tm_mday) + ".";
  };
  std::string const before = localDate();
  auto outcome = test::runInitexJob("\\showthe\\year \\showthe\\month \\showthe\\day \\end\n");
  std::string const after = localDate();
  std::string shown;
  for (std::size_t at = outcome.log.find("> "); at != std::string::npos;
       at = outcome.log.find("> ", at + 1)) {
    shown +=
        (shown.empty() ? "" : "\n") + outcome.log.substr(at, outcome.log.find('.', at) + 1 - at);
  }
  EXPECT_TRUE(shown == before || shown == after) << shown << "\n" << outcome.log;
}

TEST(RunLifecycle, ExtendedModeDecidesTheRegisterRange) {
  struct Case {
    bool extended;
    char const* inLog;
  };
  Case const cases[] = {
      {true, "> 7."},
      {false, "! Bad register code (300)."},
  };
  for (Case const& c : cases) {
    test::EngineRunner::Options options;
    options.extendedMode = c.extended;
    auto outcome = test::runInitexJob("\\count300=7 \\showthe\\count300 \\end\n", options);
    EXPECT_NE(outcome.log.find(c.inLog), std::string::npos) << outcome.log;
  }
}

} // namespace
} // namespace hxt
