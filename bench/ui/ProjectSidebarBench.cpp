// Benchmarks of the project sidebar over a generated project parsed by the real core: 3,000
// sections (300 chapters of 10), 1,000 labels and 500 citations in one document:
//   - one group refreshed (the labels; target 30 ms) and the whole outline reloaded (60 ms),
//     every group open;
//   - a caret move's cost to the outline after scrolling it from end to end, up to the lit
//     indicators (target 2 ms, flat);
//   - 500 text search results shown (target 50 ms);
//   - a 5 MB log shown, and one issue line selected in it.
//
// Runs on the process's first thread, with the Qt application made offscreen by the main of
// the interface benchmarks.
#ifdef foreach
#pragma push_macro("foreach")
#undef foreach
#include "core/workspace/GlobalSearchResult.h"
#pragma pop_macro("foreach")
#else
#include "core/workspace/GlobalSearchResult.h"
#endif

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "common/platform/MainLoop.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/editor/EditorController.h"
#include "core/typeset/TypesetOperationOutcome.h"
#include "tests/ui/sidebar/ProjectSidebarTestSupport.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"
#include "ui/sidebar/ZDOSXProjectTextSearchView.h"

namespace {

// Labels go after all ten sections of a chapter divisible by 3 and after sections 0, 3, 6 and 9 of
// the others, 18 in three chapters. Chapters 0 to 164 thus give 55 * 18 = 990, and chapter 165 the
// last ten of the 1,000. labelsChange moves that limit, up to the 1,800 places there are.
std::string sidebarBenchProjectText(int labelsChange = 0) {
  std::string text = "\\documentclass{book}\n\\begin{document}\n";
  int label = 0;
  for (int c = 0; c < 300; ++c) {
    text += "\\chapter{Chapter " + std::to_string(c) + "}\n";
    for (int s = 0; s < 10; ++s) {
      text += "\\section{Section " + std::to_string(c) + "." + std::to_string(s) + "}\nWords of the section.\n";
      if (label < 1000 + labelsChange && (s % 3 == 0 || c % 3 == 0)) text += "\\label{l" + std::to_string(label++) + "}\n";
    }
  }
  text += "\\begin{thebibliography}{500}\n";
  for (int b = 0; b < 500; ++b) text += "\\bibitem{b" + std::to_string(b) + "} Author " + std::to_string(b) + ".\n";
  text += "\\end{thebibliography}\n\\end{document}\n";
  return text;
}

// The parsed project with its outline shown and its groups open, made before the timed loop in the
// benchmarks that use it. The view is built on the project's workspace and metadata, so it is
// declared last and destroyed first.
struct SidebarBenchOutline {
  SidebarBenchOutline() : project(sidebarBenchProjectText()) {
    delegate = std::make_shared<SidebarRecordingJumpDelegate>();
    view = std::make_unique<ZDOSXProjectSidebarStructureView>(hxc::Rect(0, 0, 300, 800), project.workspace, project.metadata,
                                                             delegate);
    view->show();
    view->documentLoadingDidComplete();
    // The flat groups make their rows only while open: opened, they cost what they show.
    for (auto const& group : {view->lofRow(), view->lotRow(), view->lolRow(), view->citationsRow()}) {
      view->table()->expandRow(group, false);
    }
  }
  SidebarParsedProject project;
  std::shared_ptr<SidebarRecordingJumpDelegate> delegate;
  std::unique_ptr<ZDOSXProjectSidebarStructureView> view;
};

void BM_SidebarOutlineRefreshOneGroup(benchmark::State& state) {
  SidebarBenchOutline f;
  // Reported so that a reader can see that the parse found the 1,000 labels the timing is meant
  // for.
  state.counters["labels"] = static_cast<double>(f.project.structure()->listOfLabels()->markers().size());
  for (auto _ : state) f.view->refreshLOL();
}
BENCHMARK(BM_SidebarOutlineRefreshOneGroup)->Unit(benchmark::kMillisecond);

void BM_SidebarOutlineReloadWhole(benchmark::State& state) {
  SidebarBenchOutline f;
  for (auto _ : state) {
    // The five groups are recomputed before the single reload, so the table is reloaded once for
    // all of them.
    f.view->recomputeTOCRow();
    f.view->recomputeLOFRow();
    f.view->recomputeLOTRow();
    f.view->recomputeLOLRow();
    f.view->recomputeCitationsRow();
    f.view->reloadTable();
  }
}
BENCHMARK(BM_SidebarOutlineReloadWhole)->Unit(benchmark::kMillisecond);

// Measures one caret move from the notification to the end of the work it queues. The scrolling
// beforehand gives the outline's rows a chance to leave handlers behind, and the handlers counter
// shows how many are installed at the end; a cost growing with the rows once shown would appear
// here.
void BM_SidebarCaretMoveAfterScrolling(benchmark::State& state) {
  SidebarBenchOutline f;
  auto* outline = f.view->table()->underlyingOutlineView();
  // Steps of 400 in a view 800 high let the shown stretches overlap. The height is read again at
  // each step, so the loop follows it if it changes.
  for (double offset = 0; offset < outline->documentHeight(); offset += 400) outline->setScrollOffset(offset);
  uint64_t caret = 100;
  for (auto _ : state) {
    // The selection is set before the notification, which carries no position itself.
    f.project.editor->selection = hxc::Range(static_cast<int64_t>(caret), 0);
    zd::EditorController::selectionChangeObservable()->notify();
    // The markers tell their cells on the next turn of the application queue: run it up to here.
    auto told = std::make_shared<bool>(false);
    // The flag is shared because the wait may give up after five seconds, and the block would then
    // still write to it when it runs.
    hxc::QueueManager::applicationQueue()->dispatch([told] { *told = true; });
    (void)hxc::MainLoop::shared().runUntil([told] { return *told; }, std::chrono::seconds(5));
    // Two positions in turn, so that no pass notifies of the place where the caret already was.
    caret = caret == 100 ? 200000 : 100;
  }
  state.counters["handlers"] = static_cast<double>(f.view->cursorTracker()->installedHandlerCount());
}
BENCHMARK(BM_SidebarCaretMoveAfterScrolling)->Unit(benchmark::kMicrosecond);

// Builds the outcome by hand, so the figure is that of showing results, without the search. Ten
// files share one text and one model and take its first 50 hits each, which makes 500 results.
void BM_SidebarSearchResultsShown(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + " has a needle in it\n";
  auto model = std::make_shared<zd::DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(text));
  auto outcome = std::make_shared<zd::GlobalSearchOutcome>();
  outcome->safeInit();
  for (int file = 0; file < 10; ++file) {
    zd::GlobalSearchDocumentSnapshot document{model, hxc::String(text), hxc::String("file" + std::to_string(file) + ".tex"),
                                              hxc::String("/p/file" + std::to_string(file) + ".tex")};
    for (size_t at = text.find("needle"), n = 0; at != std::string::npos && n < 50; at = text.find("needle", at + 1), ++n) {
      auto result = std::make_shared<zd::GlobalSearchResult>();
      result->safeInit(document, hxc::Range(static_cast<int64_t>(at), 6), zd::GlobalSearchConfiguration{}, {});
      outcome->addResult(result);
    }
  }
  QTemporaryDir dir;
  // Defaults in the temporary folder, so the run neither reads nor changes the user's own. They
  // are declared before the view, which gets a pointer to them.
  hxc::UserDefaults defaults(hxc::String((dir.path() + "/d.json").toStdString()));
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectTextSearchView view(hxc::Rect(0, 0, 320, 800), delegate, &defaults);
  view.show();
  view.searchField()->setText(QStringLiteral("needle"));
  state.counters["results"] = static_cast<double>(outcome->numberOfSearchResults());
  for (auto _ : state) view.setGlobalSearchResultOutcome(outcome);
}
BENCHMARK(BM_SidebarSearchResultsShown)->Unit(benchmark::kMillisecond);

// Repeats one warning with a rising number until the text reaches 5 MiB, 5,242,880 bytes. At about
// 82 bytes a line that is some 64,000 lines. The text is put into the outcome before the outcome
// is logged.
std::shared_ptr<zd::TypesetLog> sidebarBenchLog() {
  std::string text;
  text.reserve(5u << 20);
  for (int line = 1; text.size() < (5u << 20); ++line) {
    text += "(./chapter.tex [" + std::to_string(line) + "] Underfull \\hbox (badness 10000) in paragraph at lines 1--2\n";
  }
  auto outcome = std::make_shared<zd::TypesetOperationOutcome>();
  outcome->safeInit(zd::TexToolPdflatex);
  outcome->appendToLog(hxc::String(text));
  auto log = std::make_shared<zd::TypesetLog>();
  log->safeInit();
  log->logTypesetOperationOutcome(outcome);
  return log;
}

// The log is made once, outside the loop; a pass hands the same one to the view again, so
// generating the text is not timed.
void BM_SidebarLogShown(benchmark::State& state) {
  auto const log = sidebarBenchLog();
  ZDOSXProjectSidebarTypesetLogView view(hxc::Rect(0, 0, 320, 800));
  view.show();
  for (auto _ : state) view.setLog(log);
}
BENCHMARK(BM_SidebarLogShown)->Unit(benchmark::kMillisecond);

void BM_SidebarLogIssueSelected(benchmark::State& state) {
  auto const log = sidebarBenchLog();
  ZDOSXProjectSidebarTypesetLogView view(hxc::Rect(0, 0, 320, 800));
  view.show();
  // The log has to be shown first, as the issue is looked up in it.
  view.setLog(log);
  auto issue = zd::ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, hxc::String("x"), 1, 30000,
                                                                               hxc::String("chapter.tex"));
  // The same issue each time: from the second pass on, the line asked for is the one selected
  // before.
  for (auto _ : state) view.highlightIssueInRawLog(issue);
}
BENCHMARK(BM_SidebarLogIssueSelected)->Unit(benchmark::kMillisecond);

} // namespace
