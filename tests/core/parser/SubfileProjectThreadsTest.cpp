// Included files parsed on the reparse queue while the application queue adopts the parses of the
// files they include: the parse results a model publishes are read from other threads while newer
// ones replace them, and projects are let go with parses in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../CoreTestSupport.h"
#include "SubfileProjectWorkspace.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ScopeTraits.h"

namespace zd {
namespace {

// Regression: the parse of an including file read the included file's model's results (a plain
// shared pointer) on the reparse queue while the application queue replaced them with a newer
// parse, and merged the included files' traits into results already handed out; the results
// were freed under the reader (a rare crash of the subfile project tests on a loaded machine).
// Here a thread reads the results as an including parse does while the files are edited.
TEST(SubfileProjectThreads, ResultsAreReadOnAnotherThreadWhileNewerParsesAreAdopted) {
  ASSERT_TRUE(test::subfileProjectFileSystemReady());
  test::ScratchFolder scratch;
  test::writeFile(scratch.path("p/main.tex"), "\\input{a}\n\\input{self}\n\\input{main}\n");
  test::writeFile(scratch.path("p/a.tex"), "\\section{A}\\label{a}\\usepackage{fontspec}\\input{b}\n");
  test::writeFile(scratch.path("p/b.tex"), "\\section{B}\\label{b}\\immediate\\write18{date}\\input{a}\n");
  test::writeFile(scratch.path("p/self.tex"), "\\section{Self}\\input{self}\n");
  auto const workspace = std::make_shared<test::SubfileProjectWorkspace>();
  workspace->open(scratch.path("p/main.tex"), scratch.path("p"));
  std::string const expected = "main.tex(a.tex(b.tex) self.tex)";
  ASSERT_TRUE(test::runMainLoopUntil([&] { return workspace->tree() == expected && workspace->loadCount == 0; },
                                     std::chrono::milliseconds(15000)))
      << workspace->tree();
  std::vector<std::shared_ptr<DocumentModel>> models{workspace->rootDocument->model()};
  for (auto const& subfile : workspace->cache->allSubfiles()) {
    models.push_back(subfile->childModel());
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> reads{0};
  std::atomic<uint64_t> seen{0};
  std::thread reader([&models, &stop, &reads, &seen] {
    uint64_t entries = 0;
    while (!stop.load()) {
      for (auto const& model : models) {
        auto const results = model ? model->parseResults() : nullptr;
        if (results && results->scopeTraits()) {
          entries += results->scopeTraits()->states().size() + results->markers().size();
          reads.fetch_add(1);
        }
      }
    }
    seen.store(entries);
  });
  for (int round = 0; round < 8; ++round) {
    for (auto const& model : models) {
      if (model) {
        model->setContents(model->contents() + hxc::String("%\n"));
      }
    }
    test::runMainLoopFor(std::chrono::milliseconds(15));
  }
  bool const settled = test::runMainLoopUntil(
      [&] { return workspace->tree() == expected && workspace->loadCount == 0; }, std::chrono::milliseconds(15000));
  stop.store(true);
  reader.join();
  EXPECT_TRUE(settled) << workspace->tree();
  EXPECT_GT(reads.load(), 0U);
  EXPECT_GT(seen.load(), 0U);
  // The included files' requirements still reach the root.
  EXPECT_TRUE(test::runMainLoopUntil([&] {
    auto const results = models.front()->parseResults();
    return results && results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitShellEscape) &&
           results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitUnicodeEngine);
  }));
  workspace->close();
  // The flag outlives the test: the completion may come after a failed wait.
  auto const closed = std::make_shared<std::atomic<bool>>(false);
  workspace->cache->closeSubfileCacheWithCompletion([closed] {
    hxc::QueueManager::applicationQueue()->dispatch([closed] { closed->store(true); });
  });
  EXPECT_TRUE(test::runMainLoopUntil([&] { return closed->load(); }));
}

// A project let go while parses of its files are still on the reparse queue (the workspace closed
// but its cache never closed, as a test that ends early leaves it), and the next project opened
// at once, as the subfile project tests follow one another.
TEST(SubfileProjectThreads, AProjectLetGoDuringItsParsesThenAnotherOpens) {
  ASSERT_TRUE(test::subfileProjectFileSystemReady());
  for (int round = 0; round < 4; ++round) {
    {
      test::ScratchFolder scratch;
      test::writeFile(scratch.path("p/main.tex"), "\\input{one}\n\\input{two}\n\\input{two}\n");
      test::writeFile(scratch.path("p/one.tex"), "\\section{One}\\input{nested}\n");
      test::writeFile(scratch.path("p/nested.tex"), "\\subsection{Nested}\n");
      test::writeFile(scratch.path("p/two.tex"), "\\section{Two}\n");
      auto const first = std::make_shared<test::SubfileProjectWorkspace>();
      first->open(scratch.path("p/main.tex"), scratch.path("p"));
      EXPECT_TRUE(test::runMainLoopUntil([&] { return first->tree() == "main.tex(one.tex(nested.tex) two.tex two.tex)"; },
                                         std::chrono::milliseconds(15000)))
          << first->tree();
      for (auto const& subfile : first->cache->allSubfiles()) {
        if (auto const model = subfile->childModel()) {
          model->setContents(model->contents() + hxc::String("%\n"));
        }
      }
      first->rootDocument->model()->setContents(first->rootDocument->model()->contents() + hxc::String("%\n"));
      first->close();
    }
    test::ScratchFolder scratch;
    test::writeFile(scratch.path("p/main.tex"), "\\input{a}\n\\input{self}\n\\input{main}\n");
    test::writeFile(scratch.path("p/a.tex"), "\\section{A}\\input{b}\n");
    test::writeFile(scratch.path("p/b.tex"), "\\section{B}\\input{a}\n");
    test::writeFile(scratch.path("p/self.tex"), "\\section{Self}\\input{self}\n");
    auto const second = std::make_shared<test::SubfileProjectWorkspace>();
    second->open(scratch.path("p/main.tex"), scratch.path("p"));
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return second->tree() == "main.tex(a.tex(b.tex) self.tex)" && second->loadCount == 0; },
        std::chrono::milliseconds(15000)))
        << second->tree();
    second->close();
  }
}

} // namespace
} // namespace zd
