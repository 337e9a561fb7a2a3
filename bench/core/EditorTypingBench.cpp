// Typing into a 1 MB LaTeX document through the editor controller: 10,000 characters typed in
// the middle of the text, each going the whole way a key goes: the view's edit through the
// controller's entry into the model and the highlight states, the incremental highlight pushed
// back to the display, and the completion query at the caret. The time per key is measured from
// the controller's entry to the display's last update; the counters give its median, 99th
// percentile and maximum in milliseconds (the editor's budget is 5 ms at the 99th percentile).
// With hard wrap on, the line being typed is also re-broken.
//
// ZD_BENCH_EDITOR_KEYS sets another number of keys, ZD_BENCH_EDITOR_SLOW lists keys over 10 ms.
//
// Typical figures (RelWithDebInfo, 8-core VM shared with other builds, load average near 14),
// per key: soft wrap median 0.45 ms, 99th percentile 4.7 ms; hard wrap median 0.57 ms, 99th
// percentile 1.6 ms; the first key after opening takes 0.1 to 0.5 s (first touches of the
// text's and the highlight states' fresh pages). The time goes to moving the middle of flat
// arrays: the model's text (4 MB of UTF-32), the model's highlight states and the editor's own
// (8 MB each), half of each per key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/editor/AutocompleteManager.h"
#include "core/editor/EditorController.h"
#include "core/settings/Settings.h"

namespace {

using namespace zd;

// A display that applies each edit to its own text and hands it straight back to the
// controller, as the editor view does, and counts the highlight runs it receives.
class BenchEditorDisplay : public EditorDisplayProtocol {
public:
  std::shared_ptr<SyncTexHubProtocol> synctexController() override { return nullptr; }
  void setSynctexController(std::shared_ptr<SyncTexHubProtocol> const&) override {}
  std::shared_ptr<EditorController> controller() override { return controllerRef.lock(); }
  void setController(std::weak_ptr<EditorController> const& controller) override { controllerRef = controller; }
  double interpolatedLineAtTopOfEditor() override { return 0; }
  void setInterpolatedLineAtTopOfEditor(double) override {}
  void willRehighlight() override {}
  void didRehighlight() override {}
  void replaceTextInRangeWithString(hxc::Range const& range, hxc::String const& replacement) override {
    text.replaceRangeWithString(range, replacement); // in place, as a text storage edits
    int64_t const end = range.location + static_cast<int64_t>(range.length);
    if (selection.location >= end) {
      selection.location += static_cast<int64_t>(replacement.length()) - static_cast<int64_t>(range.length);
    }
    if (auto controller = controllerRef.lock()) {
      controller->didEnterCharactersInRange(replacement, range);
      controller->userTyped();
    }
  }
  void highlightRangeAs(hxc::Range const&, EditorDisplaySyntaxClass) override { ++runs; }
  hxc::Range selectedRange() override { return selection; }
  void setSelectedRange(hxc::Range const& range) override { selection = range; }
  void setDisplayedText(hxc::String const& shown) override { text = shown; }
  hxc::String displayedText() override { return text; }
  void initiateAutocompletesAtStage(AutocompleteItem::Stage) override {}
  void breakUndoCoalescing() override {}
  void updateTextViewAttributes() override {}
  bool autocompleteVisible() override { return false; }
  void setLatexAutoCompleteEnabled(bool) override {}
  std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() override { return nullptr; }
  void flashFindIndicatorForRange(hxc::Range const&) override {}
  bool capableOfDisplayingTypesetErrors() override { return false; }
  void pushErrors(std::vector<std::shared_ptr<ZendriTypesetIssue>> const&) override {}
  std::shared_ptr<AutocompleteItem> infoBoxItem() override { return nullptr; }
  void displayInfoBoxItem(std::shared_ptr<AutocompleteItem> const&, std::shared_ptr<AutocompletePartial> const&) override {}
  void ensureAutocompleteInvisible() override {}
  uint64_t lineForIndex(uint64_t) override { return 0; }
  bool editorContainsProvisionalText() override { return false; }

  std::weak_ptr<EditorController> controllerRef;
  hxc::String text;
  hxc::Range selection{0, 0};
  int64_t runs = 0;
};

// 10,000 keys, or the count in ZD_BENCH_EDITOR_KEYS.
int benchKeyCount() {
  char const* const given = std::getenv("ZD_BENCH_EDITOR_KEYS");
  int const count = given ? std::atoi(given) : 0;
  return count > 0 ? count : 10000;
}

std::string benchLatexDocument(size_t bytes) {
  static char const* const paragraph =
      "\\section{Results and a discussion}\\label{sec:results}\n"
      "The measured values $x_i^2 + \\alpha \\le \\beta$ agree with \\cite{Smith2001} and "
      "\\textbf{confirm} the model of \\ref{sec:model}. % a remark for the authors\n"
      "\\begin{itemize}\n  \\item first point with \\emph{emphasis}\n  \\item second point\n"
      "\\end{itemize}\n\\begin{equation}\n  E = mc^2 \\label{eq:energy}\n\\end{equation}\n\n";
  std::string text;
  text.reserve(bytes + 512);
  while (text.size() < bytes) {
    text += paragraph;
  }
  return text;
}

void runTypingBench(benchmark::State& state, EZDEditorWrapMode wrapMode) {
  auto settings = Settings::sharedSettings();
  EZDEditorWrapMode const previousWrap = settings->editorWrapMode();
  settings->setEditorWrapMode(wrapMode);

  auto display = std::make_shared<BenchEditorDisplay>();
  auto controller = std::make_shared<EditorController>();
  controller->safeInit(display);
  auto document = FileDocumentBackend::makeUntitled("tex");
  std::string const source = benchLatexDocument(1 << 20);
  document->model()->setContents(hxc::String(source.c_str()));
  controller->setCurrentDocument(document);

  auto base = std::make_shared<AutocompleteItemContainer>();
  base->safeInit();
  (void)base->loadFileContents("textbf|Bold\ntextit|Italic\ntexttt\nsection\nsubsection\nemph\nlabel\nref:ref\n"
                               "=eqref:ref\ncite:cite\n=citep:cite\nbegin:itemize\nbegin:enumerate\n",
                               nullptr, nullptr);
  base->rebuildAll();
  auto manager = std::make_shared<AutocompleteManager>();
  manager->safeInit(nullptr, base, nullptr);
  controller->setAutocompleteManager(manager);

  std::string const typed = "Further \\textbf{text} with \\emph{words} typed at the caret, ";
  std::vector<double> perKey;
  perKey.reserve(10000);
  for (auto _ : state) {
    display->selection = hxc::Range(static_cast<int64_t>(source.size() / 2), 0);
    for (int i = 0; i < benchKeyCount(); ++i) {
      hxc::String const key(typed.substr(static_cast<size_t>(i) % typed.size(), 1).c_str());
      auto const start = std::chrono::steady_clock::now();
      controller->suppressReeditsDuringBlock([&] { display->replaceTextInRangeWithString(display->selection, key); });
      auto suggestions = controller->completionsForCurrentSelectionAtStage(AutocompleteItem::FirstStage);
      benchmark::DoNotOptimize(suggestions);
      auto const end = std::chrono::steady_clock::now();
      perKey.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      if (std::getenv("ZD_BENCH_EDITOR_SLOW") && perKey.back() > 10.0) {
        fprintf(stderr, "slow key %d: %.1f ms\n", i, perKey.back());
      }
    }
  }
  std::sort(perKey.begin(), perKey.end());
  auto percentile = [&perKey](double p) {
    return perKey.empty() ? 0.0 : perKey[std::min(perKey.size() - 1, static_cast<size_t>(p * static_cast<double>(perKey.size())))];
  };
  state.counters["p50_ms"] = percentile(0.50);
  state.counters["p99_ms"] = percentile(0.99);
  state.counters["max_ms"] = perKey.empty() ? 0.0 : perKey.back();
  state.counters["runs_pushed"] = static_cast<double>(display->runs);

  controller->setCurrentDocument(nullptr);
  settings->setEditorWrapMode(previousWrap);
}

void BM_EditorTyping10000KeysIn1MBSoftWrap(benchmark::State& state) {
  runTypingBench(state, EditorWrapModeHangingIndentSoftWrap);
}
BENCHMARK(BM_EditorTyping10000KeysIn1MBSoftWrap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EditorTyping10000KeysIn1MBHardWrap(benchmark::State& state) {
  runTypingBench(state, EditorWrapModeHard80CharacterWrap);
}
BENCHMARK(BM_EditorTyping10000KeysIn1MBHardWrap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
