// The TeX log parser: a 10,000-line LaTeX log of the usual mixture (file openings, pages,
// font and package information, warnings, bad boxes, errors with their context), and 100 kB
// single-line logs of adversarial shapes that every pattern's pre-test lets through.
//
// Typical figures (8-core machine shared with other builds, load average near 26, unoptimised
// build): the 10,000-line log in 3.4-5.2 ms of CPU (12-18 ms wall); the adversarial 100 kB
// lines in 0.2-3.2 ms of CPU each (at most 8 ms wall), the worst being a line of 100,000 "("
// and one of repeated "((./a.tex " openings.
#include <benchmark/benchmark.h>

#include <string>

#include "core/typeset/LatexLogParser.h"

namespace {

std::string benchTenThousandLineLog() {
  std::string log = "This is pdfTeX, Version 3.141592653-2.6-1.40.24 (TeX Live 2022/Debian)\n(./main.tex\n";
  int line = 2;
  int page = 1;
  while (line < 10000) {
    log += "(/usr/share/texlive/texmf-dist/tex/latex/base/size10.clo\nFile: size10.clo 2021/10/04 v1.4n\n)\n";
    log += "LaTeX Font Info:    External font `cmex10' loaded for size\n(Font)              <7> on input line 12.\n";
    log += "Overfull \\hbox (1.2pt too wide) in paragraph at lines 5--6\n[]\\OT1/cmr/m/n/10 some text\n\n";
    log += "LaTeX Warning: Reference `sec:x' on page 3 undefined on input line 42.\n\n";
    log += "(./chapters/part one.tex [" + std::to_string(page++) + "]\n! Undefined control sequence.\n";
    log += "l.17 \\foo\n          \nThe control sequence at the end of the top line\n)\n";
    log += "Package hyperref Warning: Token not allowed in a PDF string (Unicode):\n"
           "(hyperref)                removing `math shift' on input line 4.\n\n";
    line += 20;
  }
  return log + ")\n";
}

void benchParse(benchmark::State& state, std::string const& log) {
  hxc::String text(log);
  for (auto _ : state) {
    zd::LatexLogParser parser;
    parser.logText = text;
    parser.state = std::make_shared<zd::LatexLogParserState>();
    parser.parse();
    benchmark::DoNotOptimize(parser.state->issues.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(log.size()));
}

void BM_LatexLogParser_TenThousandLines(benchmark::State& state) {
  static std::string const log = benchTenThousandLineLog();
  benchParse(state, log);
}
BENCHMARK(BM_LatexLogParser_TenThousandLines)->Unit(benchmark::kMillisecond);

std::string benchAdversarialLine(int64_t shape) {
  constexpr size_t kSize = 100000;
  switch (shape) {
  case 0: return std::string(kSize, '(') + "\n";
  case 1: return "(" + std::string(kSize, 'a') + ".tex " + std::string(kSize / 4, '(') + "\n";
  case 2: return std::string(kSize / 2, 'a') + ": " + std::string(kSize / 2, 'b') + ":12: \n";
  case 3: return "Overfull \\hbox (" + std::string(kSize, '1') + "\n";
  case 4: return "Warning: " + std::string(kSize, ' ') + " on input lin\n";
  case 5: return "No file " + std::string(kSize, '.') + "\n";
  case 6: return "File `" + std::string(kSize, 'x') + " not  found\n";
  case 7: return "! Font \\x=" + std::string(kSize, '=') + " not loadable\n";
  case 8: return "l." + std::string(kSize, '9') + " \n";
  default: {
    std::string line;
    while (line.size() < kSize) {
      line += "((./a.tex ";
    }
    return line + "\n";
  }
  }
}

void BM_LatexLogParser_AdversarialLine(benchmark::State& state) {
  benchParse(state, benchAdversarialLine(state.range(0)));
}
BENCHMARK(BM_LatexLogParser_AdversarialLine)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

} // namespace
