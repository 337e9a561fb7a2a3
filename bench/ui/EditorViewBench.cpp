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

// The same sections as far as a thousand lines.
std::string evThousandLineDocument() {
  std::string const text = evBenchDocument();
  size_t end = 0;
  for (int line = 0; line < 999; ++line) {
    end = text.find('\n', end) + 1;
  }
  return text.substr(0, end) + "\\end{document}\n";
}

// One line of a megabyte of words and commands (data pasted on one line, a minified table).
std::string evMegabyteLineDocument() {
  std::string line = "% ";
  while (line.size() < (1 << 20)) {
    line += "lorem ipsum \\dolor{sit} amet, ";
  }
  return "\\documentclass{article}\n\\begin{document}\n" + line + "\n\\end{document}\n";
}

struct EvBenchRig {
  explicit EvBenchRig(std::string const& text = evBenchDocument()) {
    folder = std::filesystem::temp_directory_path() / ("zdui-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string const path = (folder / "big.tex").string();
    std::ofstream(path) << text;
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

// A key typed at the middle of a document, letters and Backspace in turn, to the repaint of the
// text and its ruler with what the key left for the event loop done (the spelling pass, the
// scroll bars): in a line of a megabyte, and in a document of a thousand ordinary lines.
//
// Figures (December 2026, a shared machine at load 11, pinned to four cores; median/p95 ms per
// key, the view 900 by 700):
//                        before          after
//   1 MB line            2600/2753       351-376/373-411
//   1,000 lines          2.84/3.73       2.66-3.36/3.46-3.59 (the same, within the noise)
// What changed, in the 1 MB line: the key's new document size no longer brings the vertical scroll
// bar back (the layout counted the blocks it had not yet laid out at the narrower width as one line
// each, so the scroll bar went again): the line was laid out at both widths and once more for each
// key. The line's layout keeps its glyphs, which Qt freed after each layout and each paint, so that
// placing the caret and each paint itemized and measured the megabyte again. The line is painted in
// strips of rows, each with the spelling marks of its own rows (Qt paints each mark over every row
// shown and adds its region to those of the marks before it: about 100 ms a paint for the 250 marks
// shown). And the places where the line may break are looked for again only around the edit. What
// is left is the one layout of the line a key needs (about 250 ms: Qt shapes the whole megabyte and
// breaks it into some 25,000 rows), and a paint of the marks shown.
//
// Then (the machine at load 12 to 19; 20 keys before, 100 after):
//                        before          after
//   1 MB line            257/406         9.6-12.6/13.8-15.3
//   1,000 lines          3.25/3.61       1.27-1.34/1.35-2.11
// The line is laid out in runs of rows of a couple of thousand characters (ZDEditorLongLine): a key
// lays out the run it falls in, the runs the view shows below it, and what it moved further down
// a few runs at a time as the loop idles. The spelling marks of a long line are its runs' formats
// (a selection each, Qt painted every run again for each mark: 35 ms a paint). And nothing asks
// the block's own layout, which has no rows, where the caret is: Qt's text control itemized the
// whole megabyte for that (8 ms) when the caret was set where the edit had put it already, and
// when it was scrolled into view.
void evTypeInto(benchmark::State& state, std::string const& text) {
  EvBenchRig rig(text);
  rig.controller->setCurrentDocument(rig.document);
  zd::ZDOSXTextView* view = rig.editor->textView();
  rig.editor->setSelectedRange(hxc::Range(rig.editor->textStorage().length() / 2, 0));
  view->ensureCursorVisible();
  for (int i = 0; i < 50; ++i) {
    QApplication::processEvents();
  }
  std::vector<double> ms;
  bool letter = true;
  for (auto _ : state) {
    auto const start = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, letter ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                    letter ? QStringLiteral("a") : QString());
    letter = !letter;
    QApplication::sendEvent(view, &press);
    QApplication::processEvents();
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
void BM_EditorViewKeyInMegabyteLine(benchmark::State& state) { evTypeInto(state, evMegabyteLineDocument()); }
void BM_EditorViewKeyInThousandLines(benchmark::State& state) { evTypeInto(state, evThousandLineDocument()); }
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
BENCHMARK(BM_EditorViewKeyInMegabyteLine)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewKeyInThousandLines)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewReturn)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewOpenDocument)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewRelayoutOnResize)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewStateMemory)->Iterations(1);
BENCHMARK(BM_EditorCompletionRefresh2000)->Unit(benchmark::kMillisecond);
