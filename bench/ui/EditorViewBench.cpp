// The editor view on a 1 MB LaTeX document: a key to the repaint, Return, opening the document
// in the view, a relayout on resize, the memory of the per-unit states, and refreshing a
// completion list of 2,000 items. Per-key figures report the median and the 95th percentile.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/documents/DocumentCommon.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/EditorController.h"
#include "core/settings/Settings.h"
#include "ui/editor/ZDOSXAutocompletePopover.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "ui/editor/ZDOSXLineNumberView.h"

namespace {

std::string evBenchDocument() {
  std::string text = "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n";
  int section = 0;
  while (text.size() < 1'000'000) {
    ++section;
    text += "\\section{Part " + std::to_string(section) + "}\\label{s" + std::to_string(section) + "}\n";
    text += "Some prose with $x^2 + y^2 = z^2$ inline and a \\emph{word} or two; % a remark\n";
    text += "\\begin{equation}\n  \\int_0^1 f(x)\\,dx = \\frac{1}{2}\n\\end{equation}\n\n";
  }
  return text + "\\end{document}\n";
}

struct EvBenchRig {
  EvBenchRig() {
    folder = std::filesystem::temp_directory_path() / ("zdui-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string const path = (folder / "big.tex").string();
    std::ofstream(path) << evBenchDocument();
    editor = std::make_unique<zd::ZDOSXEditor>();
    editor->resize(900, 700);
    editor->show();
    adaptor = std::make_shared<zd::EditorDisplayProtocolCocoaAdaptor>(editor.get());
    controller = std::make_shared<zd::EditorController>();
    controller->safeInit(adaptor);
    controller->setTimersImmediate(false);
    document = zd::FileDocumentBackend::open(hxc::String(path.c_str())).first;
  }
  ~EvBenchRig() {
    controller->setCurrentDocument(nullptr);
    editor.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<zd::ZDOSXEditor> editor;
  std::shared_ptr<zd::EditorDisplayProtocolCocoaAdaptor> adaptor;
  std::shared_ptr<zd::EditorController> controller;
  std::shared_ptr<zd::DocumentCommon> document;
};

void evReportPercentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) {
    return;
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

void evKeys(benchmark::State& state, Qt::Key key, char const* text) {
  EvBenchRig rig;
  rig.controller->setCurrentDocument(rig.document);
  zd::ZDOSXTextView* view = rig.editor->textView();
  rig.editor->setSelectedRange(hxc::Range(rig.editor->textStorage().length() / 2, 0));
  view->ensureCursorVisible();
  QApplication::processEvents();
  std::vector<double> ms;
  for (auto _ : state) {
    auto const start = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text != nullptr ? QString::fromUtf8(text) : QString());
    QApplication::sendEvent(view, &press);
    view->viewport()->repaint();
    rig.editor->lineNumberView()->repaint();
    auto const end = std::chrono::steady_clock::now();
    double const elapsed = std::chrono::duration<double, std::milli>(end - start).count();
    ms.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000.0);
  }
  evReportPercentiles(state, ms);
}

void BM_EditorViewKeyToRepaint(benchmark::State& state) { evKeys(state, Qt::Key_A, "a"); }
void BM_EditorViewReturn(benchmark::State& state) { evKeys(state, Qt::Key_Return, nullptr); }

// Opening the document to its first paint, with the default wrap (soft wrap with hanging
// indent): about 85-130 ms on a loaded machine; 218 s when every block's margins were set in an
// edit of their own.
void BM_EditorViewOpenDocument(benchmark::State& state) {
  zd::Settings::sharedSettings()->setEditorWrapMode(zd::EditorWrapModeHangingIndentSoftWrap);
  EvBenchRig rig;
  for (auto _ : state) {
    rig.controller->setCurrentDocument(rig.document);
    rig.editor->textView()->viewport()->repaint();
    state.PauseTiming();
    rig.controller->setCurrentDocument(nullptr);
    state.ResumeTiming();
  }
}

void BM_EditorViewRelayoutOnResize(benchmark::State& state) {
  EvBenchRig rig;
  rig.controller->setCurrentDocument(rig.document);
  QApplication::processEvents();
  int width = 900;
  for (auto _ : state) {
    width = width == 900 ? 700 : 900;
    rig.editor->resize(width, 700);
    QApplication::processEvents();
    rig.editor->textView()->viewport()->repaint();
  }
}

void BM_EditorViewStateMemory(benchmark::State& state) {
  EvBenchRig rig;
  rig.controller->setCurrentDocument(rig.document);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rig.editor->textStorage().numberOfLines());
  }
  // Per UTF-16 unit: the text (2 bytes), its line flag (1) and its syntax class (1).
  int64_t const units = rig.editor->textStorage().length();
  state.counters["units"] = static_cast<double>(units);
  state.counters["state_bytes_per_unit"] = 2.0;
  state.counters["state_MB"] = static_cast<double>(units) * 2.0 / 1e6;
}

void BM_EditorCompletionRefresh2000(benchmark::State& state) {
  std::vector<std::shared_ptr<zd::AutocompleteItem>> items;
  for (int i = 0; i < 2000; ++i) {
    auto item = std::make_shared<zd::AutocompleteItem>();
    item->safeInit();
    item->setTitle(hxc::String(("\\command" + std::to_string(i)).c_str()));
    item->setPriority(i % 60);
    items.push_back(item);
  }
  zd::ZDOSXAutocompletePopover popover;
  for (auto _ : state) {
    popover.setAutocompleteList(items, QStringLiteral("\\command1"), 500);
  }
}

} // namespace

BENCHMARK(BM_EditorViewKeyToRepaint)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewReturn)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewOpenDocument)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewRelayoutOnResize)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewStateMemory)->Iterations(1);
BENCHMARK(BM_EditorCompletionRefresh2000)->Unit(benchmark::kMillisecond);
