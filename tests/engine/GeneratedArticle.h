// A generated LaTeX article of about a page per section, deterministic: sections with a label,
// paragraphs of words chosen by a fixed sequence, an itemised list, a small table, an inline and
// a displayed formula and a footnote each, and a table of contents. 53 sections make some sixty
// pages. Shared by the LaTeX benchmarks and the live typesetting tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>

namespace hxt::test {

// The article: `pages` pages' worth of sections, each with a few paragraphs of words chosen
// by a fixed sequence, an itemised list, a small table, an inline and a displayed formula and
// a footnote.
inline std::string generatedArticle(int pages) {
  static char const* const kWords[] = {
      "garden", "river", "stone", "bridge", "market", "morning", "evening", "harvest",
      "library", "winter", "village", "orchard", "meadow", "lantern", "journey", "harbour",
      "mountain", "weather", "letter", "window", "through", "between", "quietly", "without",
      "the", "a", "of", "and", "in", "to", "with", "over", "under", "beside", "always", "seldom"};
  constexpr std::size_t kCount = sizeof kWords / sizeof kWords[0];
  std::ostringstream text;
  text << "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n"
          "\\title{A Generated Article}\\author{The Benchmark}\\date{}\n\\maketitle\n"
          "\\tableofcontents\n";
  unsigned state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  for (int section = 1; section <= pages; ++section) {
    text << "\\section{Section " << section << "}\\label{sec:" << section << "}\n";
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
      int const length = 70 + static_cast<int>(next() % 40);
      for (int word = 0; word < length; ++word) {
        std::string chosen = kWords[next() % kCount];
        if (word == 0) {
          chosen[0] = static_cast<char>(chosen[0] - 'a' + 'A');
        }
        text << chosen << (word % 13 == 12 ? ".\n" : " ");
      }
      if (paragraph == 1) {
        text << "with $x_{" << section << "}^2 + \\alpha \\le \\sqrt{n}$ ";
      }
      if (paragraph == 2) {
        text << "as Section~\\ref{sec:" << std::max(1, section - 1)
             << "} says.\\footnote{A note to section " << section << ".} ";
      }
      text << "end.\n\n";
      if (paragraph == 1) {
        text << "\\begin{itemize}\\item first point\\item second point\\end{itemize}\n"
             << "\\begin{equation}\\sum_{k=1}^{" << section << "} k^2 = \\frac{n(n+1)(2n+1)}{6}"
             << "\\end{equation}\n"
             << "\\begin{center}\\begin{tabular}{|l|r|}\\hline Item & " << section
             << " \\\\ \\hline Total & " << section * 7 << " \\\\ \\hline\\end{tabular}"
             << "\\end{center}\n";
      }
    }
  }
  text << "\\end{document}\n";
  return text.str();
}

} // namespace hxt::test
