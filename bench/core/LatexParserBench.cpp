// Benchmarks of LaTeX analysis on a 1 MB document of sections, environments, figures, labels,
// maths and comments: a full parse folded into parse results; the whole reparse after one typed
// character (copy of the text, parse, results, adoption), which must stay well inside the
// editor's debounce of 0.75 s; and the highlight pass after one typed character. The figure to
// read is the time per iteration.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/documents/DocumentModelKinds.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParseResults.h"

namespace {

std::string latexParserBenchDocument(size_t size = 1 << 20) {
  std::string text = "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n";
  int section = 0;
  while (text.size() < size) {
    std::string const n = std::to_string(section++);
    text += "\\section{Section " + n + "}\\label{sec:" + n + "}\n";
    text += "Some running text of a paragraph, with $x^2 + y_" + n + "$ maths and a \\textbf{bold} word.\n";
    text += "% a comment that is skipped\n";
    text += "\\begin{figure}[h]\\centering\\includegraphics[width=3cm]{fig" + n + "}\\caption{Figure " + n +
            "}\\label{fig:" + n + "}\\end{figure}\n";
    text += "\\subsection*{Details}\n\\begin{itemize}\\item one \\item two {grouped text}\\end{itemize}\n";
    text += "See \\ref{sec:" + n + "} and \\cite{key" + n + "}.\n\n";
  }
  return text + "\\end{document}\n";
}

void BM_LatexParserFullParse(benchmark::State& state) {
  auto model = std::make_shared<zd::DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(latexParserBenchDocument(static_cast<size_t>(state.range(0)) << 10)));
  size_t markers = 0;
  for (auto _ : state) {
    auto parser = std::make_shared<zd::LatexParser>();
    parser->safeInit(model, false);
    parser->setTolerant(true);
    auto results = std::make_shared<zd::ParseResults>();
    results->safeInit();
    parser->actOnParseResults(results);
    markers = results->markers().size();
    benchmark::DoNotOptimize(results);
  }
  state.counters["characters"] = static_cast<double>(model->contentsLength());
  state.counters["markers"] = static_cast<double>(markers);
}

void BM_DocumentModelReparseAfterTypedCharacter(benchmark::State& state) {
  auto model = std::make_shared<zd::DocumentModelLatex>();
  model->safeInit();
  model->setNormalParseMode(false); // the task and the adoption run at once, on this thread
  model->setContents(hxc::String(latexParserBenchDocument()));
  model->notifyFirstLoad();
  int64_t at = model->contentsLength() / 2;
  for (auto _ : state) {
    model->replaceCharactersInRangeWithString(hxc::Range(at++, 0), "x");
    model->forceReparse();
  }
  state.counters["adopted"] = static_cast<double>(model->parsesAdopted());
}

void BM_DocumentModelHighlightAfterTypedCharacter(benchmark::State& state) {
  auto model = std::make_shared<zd::DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(latexParserBenchDocument()));
  model->updateHighlight();
  int64_t at = model->contentsLength() / 2;
  for (auto _ : state) {
    model->replaceCharactersInRangeWithString(hxc::Range(at++, 0), "x");
    model->updateHighlight();
  }
}

BENCHMARK(BM_LatexParserFullParse)->Arg(16)->Arg(64)->Arg(1024)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentModelReparseAfterTypedCharacter)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentModelHighlightAfterTypedCharacter)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
