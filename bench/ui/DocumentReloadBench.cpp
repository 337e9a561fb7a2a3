// Reloading an open document that another program changed: the document shown in the editor
// view, one line of its file changed on disk (a copy written and renamed over it, as editors and
// version control do), and the time from the reload to the repaint of the text, at 50 kB, 200 kB
// and 1 MB; and the same with a change in every section. Each iteration changes the text back or
// forth, so each reload really changes text.
//
// Figures (ms per reload, the mean of 5, a shared machine; "before": the whole text replaced
// through the editor, UTF-8 text read by index from its start):
//                          before       text read in bounded steps   and only the changes entered
//   one line, 50 kB           903            27                          4
//   one line, 200 kB       14,455           132                         10
//   one line, 1 MB      (~360,000)          558                         43
//   every section, 1 MB                                                605
// The 1 MB figure before is extrapolated from the 200 kB one by the square of the size. With changes in every section the diff runs to its time bound (0.1 s) and the stretch
// from the first change to the last is one replacement; what is left is the view's own work on
// a paste of that size (its layout and spelling pass).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/EditorController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"

namespace {

// A LaTeX document of about the size, sections of prose and mathematics with a few characters
// beyond ASCII, as real sources have.
std::string drBenchDocument(size_t size) {
  std::string text = "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n";
  int section = 0;
  while (text.size() < size) {
    ++section;
    text += "\\section{Part " + std::to_string(section) + "}\\label{s" + std::to_string(section) + "}\n";
    text += "Some prose about a caf\xC3\xA9 with $x^2 + y^2 = z^2$ inline and a \\emph{word}; % a remark\n";
    text += "\\begin{equation}\n  \\int_0^1 f(x)\\,dx = \\frac{1}{2}\n\\end{equation}\n\n";
  }
  return text + "\\end{document}\n";
}

void drWriteByRenaming(std::filesystem::path const& path, std::string const& text) {
  std::filesystem::path const copy = path.string() + ".new";
  std::ofstream(copy, std::ios::binary) << text;
  std::filesystem::rename(copy, path);
}

// Every "Some prose" of the document, or one in its middle, becomes "Other text".
std::string drChanged(std::string text, bool everywhere) {
  size_t at = everywhere ? 0 : text.find("Some prose", text.size() / 2);
  while ((at = text.find("Some prose", at)) != std::string::npos) {
    text.replace(at, 10, "Other text");
    if (!everywhere) {
      break;
    }
  }
  return text;
}

void drReload(benchmark::State& state, bool everywhere) {
  std::filesystem::path const folder =
      std::filesystem::temp_directory_path() / ("zdui-reload-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::path const path = folder / "main.tex";
  std::string const original = drBenchDocument(static_cast<size_t>(state.range(0)) * 1000);
  std::string const changed = drChanged(original, everywhere);
  std::ofstream(path, std::ios::binary) << original;

  auto editor = std::make_unique<zd::ZDOSXEditor>();
  editor->resize(900, 700);
  editor->show();
  auto adaptor = std::make_shared<zd::EditorDisplayProtocolCocoaAdaptor>(editor.get());
  auto controller = std::make_shared<zd::EditorController>();
  controller->safeInit(adaptor);
  controller->setTimersImmediate(false);
  auto document = zd::FileDocumentBackend::open(hxc::String(path.c_str())).first;
  auto backend = std::dynamic_pointer_cast<zd::FileDocumentBackend>(document->backend());
  controller->setCurrentDocument(document);
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
  }
  bool toChanged = true;
  for (auto _ : state) {
    state.PauseTiming();
    drWriteByRenaming(path, toChanged ? changed : original);
    state.ResumeTiming();
    backend->revertDocumentToDisk();
    QApplication::processEvents();
    editor->textView()->viewport()->repaint();
    toChanged = !toChanged;
  }
  if (document->model()->contents().length() == 0) {
    state.SkipWithError("the document is empty after the reloads");
  }
  controller->setCurrentDocument(nullptr);
  editor.reset();
  std::filesystem::remove_all(folder);
}

void BM_DocumentReloadAfterOutsideChange(benchmark::State& state) { drReload(state, false); }
void BM_DocumentReloadAfterChangesEverywhere(benchmark::State& state) { drReload(state, true); }

} // namespace

BENCHMARK(BM_DocumentReloadAfterOutsideChange)->Arg(50)->Arg(200)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentReloadAfterChangesEverywhere)->Arg(50)->Arg(200)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
