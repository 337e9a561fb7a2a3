// The documents of the settling tests, shared by the tool's and the controllers' tests: one
// whose passes settle only after three engine passes, one whose passes never settle, one with
// the index package's two indexes, an indexed book, an exam whose point totals move its index
// and a biblatex refsection; with the shell commands that make pdflatex's settled result and
// latexmk's.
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

// A book whose contents take two pages, with an index: the first pass writes the contents and
// the index entries, the second sets the contents (every page number moves two on) and the
// index, and a third reads both as they now are. latexmk makes three passes and two index runs.
inline std::string settlingIndexedBookDocument() {
  std::string source = "\\documentclass[openany]{book}\n\\usepackage{makeidx}\n\\makeindex\n\\begin{document}\n"
                       "\\tableofcontents\n";
  for (int c = 1; c <= 6; ++c) {
    std::string const chapter = std::to_string(c);
    source += "\\chapter{Chapter " + chapter + "}\n";
    for (int s = 1; s <= 8; ++s) {
      std::string const section = chapter + "." + std::to_string(s);
      source += "\\section{Section " + section + "}\\label{s" + section + "}\nTopic " + std::to_string(s) +
                "\\index{topic " + std::to_string(s) + "} of chapter " + chapter + "\\index{chapter " + chapter +
                "!section " + std::to_string(s) + "}, see page~\\pageref{s" + section + "}.\n";
    }
  }
  return source + "\\printindex\n\\end{document}\n";
}

// The exam class's point totals, written to the aux file, decide how many questions a pass
// sets (one more than the total the last pass wrote, four at most) and so on which page the
// indexed answer stands: it moves a page on in each of the first four passes. latexmk makes
// five passes with an index run after each of the first four; an index made after only two of
// them gives the answer's page one low.
inline std::string settlingExamPointsDocument() {
  return "\\documentclass{exam}\n\\usepackage{makeidx}\n\\makeindex\n\\addpoints\n\\newcount\\asked\n"
         "\\begin{document}\n\\makeatletter\n"
         "\\@ifundefined{exam@numpoints}{\\def\\lastpoints{0}}{\\let\\lastpoints\\exam@numpoints}\n\\makeatother\n"
         "This exam has \\numquestions\\ questions worth \\numpoints\\ points.\n\\begin{questions}\n\\loop\n"
         "\\question[1] Question \\the\\numexpr\\asked+1\\relax.\n\\global\\advance\\asked 1\n"
         "\\ifnum\\asked<\\numexpr\\ifnum\\lastpoints<4 \\lastpoints+1\\else 4\\fi\\relax\n\\repeat\n"
         "\\end{questions}\n\\loop\\ifnum\\asked>1 \\newpage\\null\\advance\\asked -1 \\repeat\n"
         "Answers\\index{answers} come last.\n\\printindex\n\\end{document}\n";
}

// biblatex with BibTeX as its backend and a refsection: the refsection's citations go to an
// aux file of its own, <job>1-blx.aux, and the transcript asks for BibTeX on both.
inline std::string settlingRefsectionDocument() {
  return "\\documentclass{article}\n\\usepackage[backend=bibtex]{biblatex}\n\\addbibresource{refs.bib}\n"
         "\\begin{document}\nMain text cites \\cite{knuth}.\n\\printbibliography\n\\begin{refsection}\n"
         "\\section{Publications}\nOwn work \\cite{turing} and \\cite{lamport}.\n"
         "\\printbibliography[heading=subbibliography]\n\\end{refsection}\n\\end{document}\n";
}

inline std::string settlingRefsectionDatabase() {
  return "@book{knuth,author={Donald Knuth},title={The TeXbook},year={1984},publisher={Addison-Wesley}}\n"
         "@book{lamport,author={Leslie Lamport},title={LaTeX: A Document Preparation System},year={1994},"
         "publisher={Addison-Wesley}}\n"
         "@article{turing,author={Alan Turing},title={On Computable Numbers},journal={Proc. London Math. Soc.},"
         "year={1936}}\n";
}

// pdflatex until its aux file no longer changes (at most eight passes), in the current folder.
inline std::string settlingPdflatexCommand(std::string const& jobname) {
  return "for pass in 1 2 3 4 5 6 7 8; do cp " + jobname + ".aux " + jobname + ".aux.before 2>/dev/null; "
         "pdflatex -no-shell-escape -interaction=nonstopmode " + jobname + ".tex >/dev/null 2>&1; "
         "cmp -s " + jobname + ".aux " + jobname + ".aux.before && break; done";
}

// latexmk -pdf on the document, in the current folder. latexmk can take a file whose time (in
// whole seconds) and size are what they were when a step last read it for unchanged: a pass that
// rewrote the index entries in the same second, at the same size (page 3 become page 4), at times
// got no makeindex step after it, and latexmk stopped at its limit of passes with the index a page
// low. Each pass here returns in a later second than it finished, so that the files it wrote
// never share a second with the ones the next steps read before.
inline std::string settlingLatexmkCommand(std::string const& jobname) {
  return "latexmk -pdf -interaction=nonstopmode -pdflatex='pdflatex %O %S; made=$?; second=$(date +%s); "
         "while [ \"$(date +%s)\" = \"$second\" ]; do sleep 0.1; done; exit $made' " + jobname + ".tex";
}

// pdflatex and makeindex by hand for the index package's document.
inline std::string settlingIndexPackageCommands(std::string const& jobname) {
  std::string const pdflatex = "pdflatex -no-shell-escape -interaction=nonstopmode " + jobname + ".tex >/dev/null 2>&1";
  return pdflatex + " && makeindex " + jobname + " >/dev/null 2>&1 && makeindex -o " + jobname + ".and " + jobname +
         ".adx >/dev/null 2>&1 && " + pdflatex + " && " + pdflatex;
}

} // namespace zd::test
