// Project-wide search over 300 open documents of 34 kB each (10.2 MB of LaTeX prose): a word that
// occurs once per file, found as plain text ignoring case (the search pane's default), as plain
// text matching case, and as a whole word through the regular expression \bword\b; against
// "grep -rn" and "grep -rni" on the same files as yardsticks. Then replace-all of 1,000 matches
// (4 in each of 250 documents) through a delegate that checks and edits each match as the
// workspace controller does; the search that finds them is not timed.
//
// Each timed search is one startSearch through to the display's completion, deliveries included,
// with the application queue served by the main loop.
//
// Typical figures (8-core machine shared with other builds, load average near 20, process pinned
// to two cores; medians of five): the word ignoring case 64 ms, matching case 62 ms, as a whole
// word through the expression 97 ms, against 56 ms for grep -rni and 51 ms for grep -rn (grep
// on a quieter machine: 20 ms); replace-all of 1,000 matches 16 ms. Before plain search decided
// ASCII pairs inline and outcome copies shared unchanged sets, the word took 120 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/MainLoop.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/workspace/GlobalSearchController.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGlobalSearchBenchFiles = 300;
constexpr int kGlobalSearchBenchMarkedFiles = 250;
constexpr size_t kGlobalSearchBenchFileBytes = 34 * 1024;

std::string globalSearchBenchText(int file) {
  std::string const line = "Lorem ipsum dolor sit amet, \\emph{consectetur} adipiscing elit; $x^2 + y^2 = z^2$.\n";
  std::string text;
  text.reserve(kGlobalSearchBenchFileBytes + line.size());
  int index = 0;
  while (text.size() < kGlobalSearchBenchFileBytes) {
    if (index == 50 + file % 40) {
      text += "A Needle in the haystack of this line, found once per file.\n";
    } else if (file < kGlobalSearchBenchMarkedFiles && index % 100 == 7 && index < 400) {
      text += "Replace the pinpoint here, please; it is marked for the bench.\n";
    } else {
      text += line;
    }
    ++index;
  }
  return text;
}

struct GlobalSearchBenchTree {
  std::string root;
  std::vector<std::shared_ptr<zd::DocumentCommon>> documents;
  std::vector<hxc::String> originalTexts;
};

GlobalSearchBenchTree& globalSearchBenchTree() {
  static GlobalSearchBenchTree tree = [] {
    GlobalSearchBenchTree made;
    std::string pattern = (fs::temp_directory_path() / "zd-search-bench-XXXXXX").string();
    made.root = ::mkdtemp(pattern.data()) ? pattern : std::string();
    for (int file = 0; file < kGlobalSearchBenchFiles; ++file) {
      std::string const folder = made.root + "/tree/part" + std::to_string(file / 30);
      fs::create_directories(folder);
      std::string const path = folder + "/chapter" + std::to_string(file) + ".tex";
      std::ofstream(path, std::ios::binary) << globalSearchBenchText(file);
      auto [document, error] = zd::FileDocumentBackend::open(hxc::String(path.c_str()));
      if (document) {
        made.documents.push_back(document);
        made.originalTexts.push_back(document->model()->contents());
      }
    }
    // Let the first parses of the documents settle before anything is timed.
    (void)hxc::MainLoop::shared().runUntil(
        [&made] {
          for (auto const& document : made.documents) {
            if (!document->model()->firstParseComplete()) {
              return false;
            }
          }
          return true;
        },
        std::chrono::seconds(60));
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(globalSearchBenchTree().root, ignored);
    });
    return made;
  }();
  return tree;
}

class GlobalSearchBenchDelegate : public zd::GlobalSearchControllerDelegate {
public:
  std::vector<std::shared_ptr<zd::DocumentCommon>> allDocumentCommons() override {
    return globalSearchBenchTree().documents;
  }
  void searchCompleted() override {}
  void implementReplace(std::shared_ptr<zd::GlobalSearchResult> result, hxc::String replacement,
                        std::function<void(bool)> completion) override {
    std::shared_ptr<zd::DocumentModel> model = result->model();
    hxc::Range const range = result->range();
    if (!model || range.rangeEnd() > model->contentsLength() ||
        !result->originalIsEquivalentToString(model->substringWithRange(range))) {
      completion(false);
      return;
    }
    model->replaceCharactersInRangeWithString(range, replacement);
    completion(true);
  }
};

class GlobalSearchBenchDisplay : public zd::GlobalSearchDisplay {
public:
  void updateSearchResults(std::shared_ptr<zd::GlobalSearchOutcome> outcome) override { last = std::move(outcome); }
  void clearSearchResults() override {}
  void searchCompleted() override { ++completions; }

  std::shared_ptr<zd::GlobalSearchOutcome> last;
  int completions = 0;
};

struct GlobalSearchBenchRig {
  GlobalSearchBenchRig(bool caseSensitive, int64_t limit) {
    (void)globalSearchBenchTree();
    controller->safeInit(delegate, display);
    zd::GlobalSearchConfiguration configuration;
    configuration.caseSensitive = caseSensitive;
    configuration.resultLimit = limit;
    controller->setConfiguration(configuration);
  }

  bool search(char const* text, bool regex) {
    int const before = display->completions;
    controller->startSearch(zd::GlobalSearchInput{text, regex});
    return hxc::MainLoop::shared().runUntil([&] { return display->completions > before; }, std::chrono::seconds(120));
  }

  std::shared_ptr<GlobalSearchBenchDelegate> delegate = std::make_shared<GlobalSearchBenchDelegate>();
  std::shared_ptr<GlobalSearchBenchDisplay> display = std::make_shared<GlobalSearchBenchDisplay>();
  std::shared_ptr<zd::GlobalSearchController> controller = std::make_shared<zd::GlobalSearchController>();
};

void globalSearchBenchRun(benchmark::State& state, char const* text, bool regex, bool caseSensitive) {
  GlobalSearchBenchRig rig(caseSensitive, 500);
  for (auto _ : state) {
    if (!rig.search(text, regex)) {
      state.SkipWithError("the search did not end");
      break;
    }
  }
  int64_t const found = rig.display->last ? rig.display->last->numberOfSearchResults() : 0;
  state.counters["matches"] = static_cast<double>(found);
  if (found != kGlobalSearchBenchFiles) {
    state.SkipWithError("wrong number of matches");
  }
  state.SetBytesProcessed(state.iterations() * kGlobalSearchBenchFiles * static_cast<int64_t>(kGlobalSearchBenchFileBytes));
}

void BM_GlobalSearchWord(benchmark::State& state) { globalSearchBenchRun(state, "needle", false, false); }
BENCHMARK(BM_GlobalSearchWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobalSearchWordMatchingCase(benchmark::State& state) { globalSearchBenchRun(state, "Needle", false, true); }
BENCHMARK(BM_GlobalSearchWordMatchingCase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobalSearchWholeWordRegex(benchmark::State& state) {
  globalSearchBenchRun(state, "\\bneedle\\b", true, false);
}
BENCHMARK(BM_GlobalSearchWholeWordRegex)->Unit(benchmark::kMillisecond)->UseRealTime();

void globalSearchBenchGrep(benchmark::State& state, char const* options, char const* word) {
  (void)globalSearchBenchTree();
  std::string const command =
      std::string("grep ") + options + " " + word + " '" + globalSearchBenchTree().root + "/tree' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kGlobalSearchBenchFiles * static_cast<int64_t>(kGlobalSearchBenchFileBytes));
}

void BM_GlobalSearchWord_grep_rni(benchmark::State& state) { globalSearchBenchGrep(state, "-rni", "needle"); }
BENCHMARK(BM_GlobalSearchWord_grep_rni)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobalSearchWord_grep_rn(benchmark::State& state) { globalSearchBenchGrep(state, "-rn", "Needle"); }
BENCHMARK(BM_GlobalSearchWord_grep_rn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobalReplaceAll1000(benchmark::State& state) {
  GlobalSearchBenchRig rig(false, 5000);
  GlobalSearchBenchTree& tree = globalSearchBenchTree();
  int64_t replacedMatches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.display->last.reset();
    for (size_t i = 0; i < tree.documents.size(); ++i) {
      tree.documents[i]->model()->setContents(tree.originalTexts[i]);
    }
    bool const searched = rig.search("pinpoint", false);
    std::shared_ptr<zd::GlobalSearchOutcome> outcome = rig.display->last;
    if (!searched || !outcome || outcome->numberOfSearchResults() != 1000) {
      state.SkipWithError("the search did not find 1,000 matches");
      break;
    }
    state.ResumeTiming();
    bool success = false;
    rig.controller->replaceResultsWithCompletion(outcome, "pin-point", [&success](bool done) { success = done; });
    state.PauseTiming();
    int64_t ticked = 0;
    outcome->foreach([&ticked](std::shared_ptr<zd::GlobalSearchResult> const& result, uint64_t, uint64_t) {
      ticked += result->ticked() ? 1 : 0;
      return true;
    });
    replacedMatches = ticked;
    if (!success || ticked != 1000) {
      state.SkipWithError("not every match was replaced");
    }
    // The ticks' change notifications wait on the application queue.
    (void)hxc::MainLoop::shared().runUntil([] { return false; }, std::chrono::milliseconds(0));
    state.ResumeTiming();
  }
  state.counters["replaced"] = static_cast<double>(replacedMatches);
  for (size_t i = 0; i < tree.documents.size(); ++i) {
    tree.documents[i]->model()->setContents(tree.originalTexts[i]);
  }
}
BENCHMARK(BM_GlobalReplaceAll1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
