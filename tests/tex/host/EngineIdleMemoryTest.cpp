// An engine between runs gives back the memory its last run left (Tex::releaseIdleMemory, or
// between a job's passes the part of it that a run's start writes whole, releasePassMemory): the
// runs after it read and typeset as the runs of an engine that never gave anything back, from
// the format and from a saved state; it gives back by itself once idle for the configured time;
// and a release never reaches into a run.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/HXTex.h"
#include "tex/host/Tex.h"

namespace hxt {
namespace {

// Two pages of plain TeX whose boxes the transcript shows in full, with the engine's memory
// used on the way (macros, boxes, a paragraph over several lines) and a font's parameters
// changed (and, past its last, refused).
std::string const kDocument = "\\showboxdepth=100 \\showboxbreadth=1000 \\tracingonline=0 \\synctex=3\n"
                              "\\def\\word#1{#1 word \\number`#1}\\fontdimen2\\tenrm=5pt \\fontdimen40\\tenrm=1pt\n"
                              "\\setbox1\\hbox{\\word a \\word b}\\showbox1\n"
                              "\\hsize=120pt \\vsize=80pt \\word c \\word d \\word e \\word f\\par\n"
                              "\\setbox2\\vbox{\\word g\\par \\word h}\\showbox2 \\eject\n"
                              "\\word i \\showlists\n"
                              "\\bye\n";

// A transcript without its first line, which carries the minute the run began: runs of one
// test may fall on either side of a minute.
std::string afterBanner(std::string const& log) {
  size_t const end = log.find('\n');
  return end == std::string::npos ? log : log.substr(end + 1);
}

bool residentPages(memory_word const* words, int64_t count) {
  long const page = ::sysconf(_SC_PAGESIZE);
  auto const begin = reinterpret_cast<uintptr_t>(words) / page * page;
  auto const end = reinterpret_cast<uintptr_t>(words + count);
  std::vector<unsigned char> resident((end - begin + page - 1) / page);
  if (::mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) {
    return true;
  }
  for (unsigned char flag : resident) {
    if (flag & 1) {
      return true;
    }
  }
  return false;
}

TEST(EngineIdleMemory, RunsAfterAReleaseAreTheRunsOfAnEngineThatKeptItsMemory) {
  if (!test::plainFormat()) {
    GTEST_SKIP() << "no TeX distribution";
  }
  // The snapshot line (zero-based) and the edit before it that a resumed run skips.
  std::string edited = kDocument;
  edited.replace(edited.find("\\word c"), 7, "\\word z");
  test::EngineRunner kept(false, test::plainFormat());
  test::EngineRunner released(false, test::plainFormat());
  ASSERT_EQ(kept.setupError, nullptr);
  ASSERT_EQ(released.setupError, nullptr);
  auto const first = kept.runAndResumeFromSnapshot(kDocument, edited, 4);
  ASSERT_NE(first.first.log.find("> \\box1="), std::string::npos) << first.first.log;
  ASSERT_NE(first.first.log.find("[2]"), std::string::npos) << first.first.log;

  test::EngineRunner::Options options;
  options.stoppingPoints = {StoppingPoint(4, hxc::String("job.tex"), StoppingPoint::kLine, StoppingPoint::kSnapshot)};
  auto const before = released.run(kDocument, options);
  ASSERT_EQ(before.result->savedStates.size(), 1u);
  auto const state = before.result->savedStates.begin()->second;
  memory_word const* words = released.core->mutableState()->mem.fixedBase();
  memory_word const* equivalents = released.core->mutableState()->bulk.eqtb;
  ASSERT_TRUE(residentPages(words, 16384));
  ASSERT_TRUE(residentPages(equivalents + cat_code_base, 256));

  struct Case {
    char const* what;
    bool fromSnapshot;
    bool betweenPasses; // releasePassMemory, which keeps the equivalents, for releaseIdleMemory
  };
  for (Case const c : {Case{"from the format", false, false}, Case{"from the snapshot", true, false},
                       Case{"again from the format", false, false}, Case{"after a pass's release", false, true},
                       Case{"from the snapshot after a pass's release", true, true}}) {
    if (c.betweenPasses) {
      released.core->releasePassMemory();
    } else {
      released.core->releaseIdleMemory();
    }
    EXPECT_FALSE(residentPages(words, 16384)) << c.what << ": the low end of main memory is given back";
    EXPECT_EQ(residentPages(equivalents + cat_code_base, 256), c.betweenPasses)
        << c.what << ": the category codes go only with the whole idle memory";
    int32_t const* synctex = released.core->integerParameterNamed(hxc::String("synctex"));
    ASSERT_NE(synctex, nullptr);
    EXPECT_EQ(*synctex, 3) << c.what << ": the parameters stay for whoever reads them between runs";
    test::EngineRunner::Options again;
    if (c.fromSnapshot) {
      again.startingState = state;
    }
    auto const after = released.run(c.fromSnapshot ? edited : kDocument, again);
    std::string const& expected = c.fromSnapshot ? first.resumed.log : first.first.log;
    EXPECT_EQ(after.result->resultCode, (c.fromSnapshot ? first.resumed : first.first).result->resultCode) << c.what;
    EXPECT_EQ(afterBanner(after.log), afterBanner(expected)) << c.what;
  }
}

std::shared_ptr<TexJob> plainJob(test::EngineRunner& runner, std::string const& input) {
  runner.layer->addTextFile(hxc::String(input), hxc::String("job.tex"));
  auto job = std::make_shared<TexJob>();
  EXPECT_EQ(job->init(hxc::String("/zendri-test/job.tex"), 0, 1, {}, nullptr), nullptr);
  return job;
}

// The facade made as the application makes it, with a pause after which it releases.
std::shared_ptr<HXTex> facadeOver(test::EngineRunner& runner, std::chrono::milliseconds pause) {
  HXTexConfig config;
  config.fileAccessSet = runner.fileAccessSet;
  config.format = test::plainFormat();
  config.releaseIdleMemoryAfter = pause;
  auto [tex, error] = Tex::create(config);
  EXPECT_EQ(error, nullptr);
  return std::dynamic_pointer_cast<HXTex>(tex);
}

TEST(EngineIdleMemoryThreads, AnEngineIdleForThePauseReleasesByItselfAndRunsOnAsBefore) {
  if (!test::plainFormat()) {
    GTEST_SKIP() << "no TeX distribution";
  }
  test::EngineRunner files(false, test::plainFormat());
  ASSERT_EQ(files.setupError, nullptr);
  auto const never = facadeOver(files, std::chrono::milliseconds(0));
  auto const soon = facadeOver(files, std::chrono::milliseconds(1));
  ASSERT_NE(never, nullptr);
  ASSERT_NE(soon, nullptr);
  auto const expected = never->execute(plainJob(files, kDocument));
  std::string const log = files.file("job.log");
  ASSERT_NE(log.find("[2]"), std::string::npos) << log;
  for (int run = 1; run <= 2; ++run) {
    auto const result = soon->execute(plainJob(files, kDocument));
    EXPECT_EQ(result->resultCode, expected->resultCode);
    EXPECT_EQ(afterBanner(files.file("job.log")), afterBanner(log)) << "run " << run;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (soon->idleReleases() < static_cast<uint64_t>(run) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(soon->idleReleases(), static_cast<uint64_t>(run)) << "one release after each run";
  }
  EXPECT_EQ(never->idleReleases(), 0u) << "without a pause only a caller releases";
}

// Two windows typesetting at once, each with an engine of its own format (8-bit and Unicode
// plain TeX here): each engine gives its memory back between its runs while the other runs, and
// every run writes the transcript its engine writes alone.
TEST(EngineIdleMemoryThreads, EnginesOfTwoFormatsTypesettingAtOnceReleaseBetweenRunsAndTypesetAsAlone) {
  if (!test::plainFormat()) {
    GTEST_SKIP() << "no TeX distribution";
  }
  struct Window {
    bool unicode;
    std::shared_ptr<hxc::Data> format;
    std::unique_ptr<test::EngineRunner> files;
    std::shared_ptr<HXTex> engine;
    std::string expected;
    std::vector<std::string> logs;
  };
  Window windows[2];
  windows[0].unicode = false;
  windows[0].format = test::plainFormat();
  windows[1].unicode = true;
  windows[1].format = test::makePlainFormat(true);
  ASSERT_NE(windows[1].format, nullptr);
  for (Window& window : windows) {
    window.files = std::make_unique<test::EngineRunner>(window.unicode, window.format);
    ASSERT_EQ(window.files->setupError, nullptr);
    window.expected = window.files->run(kDocument).log;
    ASSERT_NE(window.expected.find("[2]"), std::string::npos) << window.expected;
    HXTexConfig config;
    config.fileAccessSet = window.files->fileAccessSet;
    config.format = window.format;
    config.unicodeMode = window.unicode;
    config.releaseIdleMemoryAfter = std::chrono::milliseconds(1);
    auto [tex, error] = Tex::create(config);
    ASSERT_EQ(error, nullptr);
    window.engine = std::dynamic_pointer_cast<HXTex>(tex);
    ASSERT_NE(window.engine, nullptr);
  }
  EXPECT_NE(windows[0].expected, windows[1].expected) << "the two formats are told apart";
  constexpr int kRuns = 4;
  std::vector<std::thread> threads;
  for (Window& window : windows) {
    threads.emplace_back([&window] {
      for (int run = 1; run <= kRuns; ++run) {
        (void)window.engine->execute(plainJob(*window.files, kDocument));
        window.logs.push_back(window.files->file("job.log"));
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (window.engine->idleReleases() < static_cast<uint64_t>(run) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (Window const& window : windows) {
    ASSERT_EQ(window.logs.size(), static_cast<size_t>(kRuns));
    for (std::string const& log : window.logs) {
      EXPECT_EQ(afterBanner(log), afterBanner(window.expected)) << (window.unicode ? "Unicode" : "8-bit");
    }
    EXPECT_EQ(window.engine->idleReleases(), static_cast<uint64_t>(kRuns));
  }
}

TEST(EngineIdleMemoryThreads, AReleaseNeverReachesIntoARun) {
  test::EngineRunner files;
  ASSERT_EQ(files.setupError, nullptr);
  HXTexConfig config;
  config.fileAccessSet = files.fileAccessSet;
  auto [tex, error] = Tex::create(config);
  ASSERT_EQ(error, nullptr);
  auto const job = plainJob(files, "\\catcode`\\{=1 \\catcode`\\}=2 \\def\\a{\\relax\\a}\\a\n");
  std::atomic<bool> refused{false};
  std::thread releaser([&] {
    while (Tex::runsUnderway() == 0) {
      std::this_thread::yield();
    }
    refused.store(!tex->releaseIdleMemory());
    job->requestStop();
  });
  auto const result = tex->execute(job);
  releaser.join();
  EXPECT_TRUE(refused.load()) << "the run held the engine";
  EXPECT_EQ(result->resultCode, 1);
  EXPECT_TRUE(tex->releaseIdleMemory()) << "between runs it releases";
}

} // namespace
} // namespace hxt
