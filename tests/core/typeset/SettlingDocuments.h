// The documents of the settling tests, shared by the tool's and the controllers' tests: one
// whose passes settle only after three engine passes, one whose passes never settle, and one
// with the index package's two indexes; with the shell commands that make pdflatex's settled
// result of each.
#pragma once

#include <string>

namespace zd::test {

// A ten-page article whose contents list takes two pages: the first pass writes the list, the
// second sets it (moving every section two pages on) and writes the new page numbers, and only
// a third reads them. Every section refers to the next one's page.
inline std::string settlingContentsDocument() {
  std::string source = "\\documentclass{article}\n\\begin{document}\n\\tableofcontents\n\\clearpage\n";
  constexpr int kSections = 45;
  for (int i = 1; i <= kSections; ++i) {
    source += "\\section{Section " + std::to_string(i) + "}\\label{s" + std::to_string(i) + "}\nSee page~\\pageref{s" +
              std::to_string(i % kSections + 1) + "}.\n";
    if (i % 6 == 0) {
      source += "\\clearpage\n";
    }
  }
  return source + "\\end{document}\n";
}

// A label whose page number moves it: on an odd page the number reads as a long text that
// pushes the label onto the next page, on an even one as a short word that lets it back.
inline std::string settlingMovingLabelDocument() {
  std::string long_;
  for (int i = 0; i < 40; ++i) {
    long_ += " long";
  }
  return "\\documentclass{article}\n\\renewcommand\\thepage{\\ifodd\\value{page}one with a" + long_ +
         " name\\else two\\fi}\n\\begin{document}\n\\vspace*{\\dimexpr\\textheight-3\\baselineskip\\relax}\n"
         "See page \\pageref{x}. Here the label is\\label{x}.\n\\end{document}\n";
}

// The index package's main index and a name index of its own files (names.adx sorted into
// names.and), entries on two pages.
inline std::string settlingIndexPackageDocument() {
  return "\\documentclass{article}\n\\usepackage{index}\n\\makeindex\n\\newindex{aut}{adx}{and}{Name Index}\n"
         "\\begin{document}\nApples\\index{apple} by Knuth\\index[aut]{Knuth, Donald}.\n\\newpage\n"
         "Pears\\index{pear} and apples\\index{apple} by Lamport\\index[aut]{Lamport, Leslie}.\n"
         "\\printindex\n\\printindex[aut]\n\\end{document}\n";
}

// pdflatex until its aux file no longer changes (at most eight passes), in the current folder.
inline std::string settlingPdflatexCommand(std::string const& jobname) {
  return "for pass in 1 2 3 4 5 6 7 8; do cp " + jobname + ".aux " + jobname + ".aux.before 2>/dev/null; "
         "pdflatex -no-shell-escape -interaction=nonstopmode " + jobname + ".tex >/dev/null 2>&1; "
         "cmp -s " + jobname + ".aux " + jobname + ".aux.before && break; done";
}

// pdflatex and makeindex by hand for the index package's document.
inline std::string settlingIndexPackageCommands(std::string const& jobname) {
  std::string const pdflatex = "pdflatex -no-shell-escape -interaction=nonstopmode " + jobname + ".tex >/dev/null 2>&1";
  return pdflatex + " && makeindex " + jobname + " >/dev/null 2>&1 && makeindex -o " + jobname + ".and " + jobname +
         ".adx >/dev/null 2>&1 && " + pdflatex + " && " + pdflatex;
}

} // namespace zd::test
