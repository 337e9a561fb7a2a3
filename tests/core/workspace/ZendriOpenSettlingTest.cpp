// The typeset chain through zendri-open on both routes, the one the program chooses (our
// engine) and the distribution's, beside what TeX Live's own tools make of the same document
// (latexmk -pdf; pdflatex with makeglossaries for glossaries, with makeindex and nomencl's style
// for a nomenclature, with bibtex8 for biblatex's bibtex8 backend): the passes settle at
// pdflatex's page numbers, stop at five with an issue when they never settle, and no pass runs
// that nothing asks for; the index package's indexes and named indexes of their own files
// (imakeidx, memoir) are made; an indexed book, an exam whose point totals move its index, a
// biblatex refsection (with bibtex and with bibtex8) and chapterbib's chapters come out as
// latexmk's; glossaries (an acronym list, the xindy, index and counter options) and a
// nomenclature come out as their tools make them, a glossary without entries is left out, and
// glossaries for xindy go to the distribution.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/texdist/TexliveDistributionManager.h"
#include "tests/core/typeset/SettlingDocuments.h"
#include "tests/core/workspace/ZendriOpenTestSupport.h"
#include "tests/engine/GeneratedArticle.h"

namespace zd::test {
namespace {

// The settling documents on both routes, the one the program chooses (our engine) and the
// distribution's, each in a folder of its own; pdflatex's result in another. A test of several
// documents gives each an area of its own (a named index's files are not the job's).
class ZendriOpenSettling : public ZendriOpenTool {
protected:
  // A folder of the current area.
  std::string place(std::string const& name) const { return folder.path(area + name); }
  // Our route's and TeX Live's results of the document, by route option.
  // `files`: the project's other files, by name.
  std::map<std::string, ZendriOpenRun> typesetOnBothRoutes(std::string const& name, std::string const& source,
                                                           std::map<std::string, std::string> const& files = {}) {
    std::map<std::string, ZendriOpenRun> results;
    for (std::string const route : {"", "--texlive "}) {
      std::string const project = route.empty() ? "ours" : "texlive";
      writeFile(place(project + "/" + name + ".tex"), source);
      for (auto const& [file, text] : files) {
        writeFile(place(project + "/" + file), text);
      }
      results[route] = run(route + area + project + "/" + name + ".tex");
    }
    return results;
  }
  // latexmk -pdf on the document in a folder of its own: the PDF's text and the engine passes
  // it made.
  std::pair<std::string, int> latexmk(std::string const& name, std::string const& source,
                                      std::map<std::string, std::string> const& files = {}) {
    writeFile(place("latexmk/" + name + ".tex"), source);
    for (auto const& [file, text] : files) {
      writeFile(place("latexmk/" + file), text);
    }
    std::string const said = zendriOpenCapture("cd '" + place("latexmk") +
                                               "' && " + settlingLatexmkCommand(name) + " 2>&1");
    static std::regex const pass("Run number [0-9]+ of rule 'pdflatex'");
    auto const passes = std::distance(std::sregex_iterator(said.begin(), said.end(), pass), std::sregex_iterator());
    return {zendriOpenPdfText(place("latexmk/" + name + ".pdf")), static_cast<int>(passes)};
  }
  // The engine passes a run made, as zendri-open printed them; -1 when it printed none.
  static int enginePasses(ZendriOpenRun const& result) {
    std::smatch made;
    static std::regex const ours("\nEngine passes: ([0-9]+)\n");
    return std::regex_search(result.output, made, ours) ? std::stoi(made[1]) : -1;
  }
  // What the passes of latexmk's run are held against.
  enum class Passes { NoMoreThanLatexmks, AsMany, NotCompared };
  // Both routes give latexmk's text (in no more engine passes than latexmk's, by default).
  void expectLatexmksResult(std::string const& name, std::string const& source, std::string const& read,
                            std::map<std::string, std::string> const& files = {},
                            Passes compared = Passes::NoMoreThanLatexmks) {
    auto const [text, passes] = latexmk(name, source, files);
    ASSERT_NE(text.find(read), std::string::npos) << text;
    expectTextOnBothRoutes(name, source, text, files);
    for (auto const& [route, result] : results) {
      SCOPED_TRACE(route.empty() ? "our engine" : "TeX Live");
      if (compared == Passes::NoMoreThanLatexmks) {
        EXPECT_LE(enginePasses(result), passes) << result.output;
      } else if (compared == Passes::AsMany) {
        EXPECT_EQ(enginePasses(result), passes) << result.output;
      }
    }
  }
  // Both routes give the text, the sensed one on our engine unless `sensed` says otherwise;
  // their results are kept.
  void expectTextOnBothRoutes(std::string const& name, std::string const& source, std::string const& text,
                              std::map<std::string, std::string> const& files = {},
                              std::string const& sensed = "Route: our engine") {
    results = typesetOnBothRoutes(name, source, files);
    for (auto const& [route, result] : results) {
      SCOPED_TRACE(route.empty() ? "the sensed route" : "TeX Live");
      ASSERT_EQ(result.status, 0) << result.output;
      EXPECT_NE(result.output.find(route.empty() ? sensed : "Route: installed distribution"), std::string::npos)
          << result.output;
      EXPECT_GE(enginePasses(result), 1) << result.output;
      EXPECT_EQ(zendriOpenPdfText(place(projectOf(route) + "/" + name + ".pdf")), text);
    }
  }
  static bool installed(std::string const& file) {
    return zendriOpenCapture("kpsewhich '" + file + "'").find(file) != std::string::npos;
  }
  static bool latexmkInstalled() {
    return zendriOpenCapture("command -v latexmk").find("latexmk") != std::string::npos;
  }
  static bool installedProgram(std::string const& program) {
    return zendriOpenCapture("command -v " + program).find(program) != std::string::npos;
  }
  std::string reference(std::string const& name, std::string const& source, std::string const& commands,
                        std::map<std::string, std::string> const& files = {}) {
    writeFile(place("reference/" + name + ".tex"), source);
    for (auto const& [file, text] : files) {
      writeFile(place("reference/" + file), text);
    }
    (void)zendriOpenCapture("cd '" + place("reference") + "' && " + commands);
    return place("reference/" + name + ".pdf");
  }
  static std::string projectOf(std::string const& route) { return route.empty() ? "ours" : "texlive"; }

  std::string area;
  std::map<std::string, ZendriOpenRun> results;
};

// A full typeset stopped one pass short: a contents list two pages long moves every section
// two pages on, and the chain's two passes left every contents line and \pageref one pass
// behind ("2" where pdflatex's settled result reads "3"). Both routes now run the third pass
// pdflatex needs, and no more.
TEST_F(ZendriOpenSettling, AContentsOfTwoPagesGetsPdflatexsSettledPageNumbersOnBothRoutes) {
  std::string const source = settlingContentsDocument();
  std::string const expected = reference("contents", source, settlingPdflatexCommand("contents"));
  ASSERT_TRUE(std::filesystem::exists(expected));
  std::string const text = zendriOpenPdfText(expected);
  ASSERT_NE(text.find("Contents1Section13"), std::string::npos) << text;
  for (auto const& [route, result] : typesetOnBothRoutes("contents", source)) {
    SCOPED_TRACE(route.empty() ? "our engine" : "TeX Live");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(route.empty() ? "Route: our engine" : "Route: installed distribution"),
              std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nEngine passes: 3\n"), std::string::npos) << result.output;
    EXPECT_EQ(zendriOpenPdfText(place(projectOf(route) + "/contents.pdf")), text);
  }
}

// A label whose page number moves it never settles: both routes stop at five engine passes,
// and the issue list says so.
TEST_F(ZendriOpenSettling, PassesThatNeverSettleStopAtFiveWithAnIssue) {
  for (auto const& [route, result] : typesetOnBothRoutes("moving", settlingMovingLabelDocument())) {
    SCOPED_TRACE(route.empty() ? "our engine" : "TeX Live");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("\nEngine passes: 5\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(": warning: Typesetting did not settle in 5 engine passes: the last pass still "
                                 "changed moving.aux, so page numbers and cross-references may be wrong."),
              std::string::npos)
        << result.output;
  }
}

// The index package's indexes were no longer made: \newindex{aut}{adx}{and}{Name Index} got no
// step (names were looked for in aut.idx or <job>-aut.idx, while the package writes
// <job>.adx), and the main index was taken for splitidx's combined file because the package
// writes "\indexentry {...}" with a blank. Both print as with pdflatex and makeindex.
TEST_F(ZendriOpenSettling, TheIndexPackagesIndexesMatchPdflatexWithMakeindex) {
  if (zendriOpenCapture("kpsewhich index.sty").find("index.sty") == std::string::npos) {
    GTEST_SKIP() << "the index package is not installed (Debian package texlive-latex-extra)";
  }
  std::string const source = settlingIndexPackageDocument();
  std::string const expected = reference("names", source, settlingIndexPackageCommands("names"));
  ASSERT_TRUE(std::filesystem::exists(expected));
  std::string const text = zendriOpenPdfText(expected);
  ASSERT_NE(text.find("Indexapple,1,2pear,2"), std::string::npos) << text;
  ASSERT_NE(text.find("NameIndexKnuth,Donald,1Lamport,Leslie,2"), std::string::npos) << text;
  for (auto const& [route, result] : typesetOnBothRoutes("names", source)) {
    SCOPED_TRACE(route.empty() ? "our engine" : "TeX Live");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(zendriOpenPdfText(place(projectOf(route) + "/names.pdf")), text);
  }
}

// A book with a two-page contents and an index took four passes where latexmk takes three:
// the chain's second pass came before any index step, so the index was set a pass late.
TEST_F(ZendriOpenSettling, ABookWithTwoPagesOfContentsAndAnIndexTakesLatexmksPasses) {
  if (!latexmkInstalled()) {
    GTEST_SKIP() << "latexmk is not installed (Debian package latexmk)";
  }
  expectLatexmksResult("book", settlingIndexedBookDocument(), "Indexchapter1section1,3");
}

// Point totals that move the indexed answer a page on in each of four passes: the chain's five
// passes held two index steps, and the index gave the answer's page one low ("answers, 3" on
// page 4). An index step now follows every pass that moved the entries.
TEST_F(ZendriOpenSettling, PointTotalsThatMoveTheIndexGetAnIndexStepAfterEveryPass) {
  if (!latexmkInstalled()) {
    GTEST_SKIP() << "latexmk is not installed (Debian package latexmk)";
  }
  if (!installed("exam.cls")) {
    GTEST_SKIP() << "the exam class is not installed (Debian package texlive-latex-extra)";
  }
  expectLatexmksResult("exam", settlingExamPointsDocument(), "Answerscomelast.Page4Indexanswers,4");
}

// biblatex's refsection writes an aux file of its own and the transcript asks for BibTeX on
// it; the chain never ran it, and the refsection's bibliography ("Publications") was missing.
TEST_F(ZendriOpenSettling, EveryAuxFileTheTranscriptAsksBibtexForIsRun) {
  if (!latexmkInstalled()) {
    GTEST_SKIP() << "latexmk is not installed (Debian package latexmk)";
  }
  if (!installed("biblatex.sty")) {
    GTEST_SKIP() << "biblatex is not installed (Debian package texlive-bibtex-extra)";
  }
  expectLatexmksResult("refsection", settlingRefsectionDocument(), "Ownwork[2]and[1].References[1]LeslieLamport",
                       {{"refs.bib", settlingRefsectionDatabase()}});
}

// A document that cites but names no database (its \bibliography left out) got a BibTeX step
// on both routes, which failed ("I found no \bibdata command") and left an error in the issue
// list. latexmk runs no BibTeX for it, and neither route does now.
TEST_F(ZendriOpenSettling, CitationsWithoutADatabaseGetNoBibtexStep) {
  if (!latexmkInstalled()) {
    GTEST_SKIP() << "latexmk is not installed (Debian package latexmk)";
  }
  std::string const source = "\\documentclass{article}\n\\newif\\ifrefs\n\\begin{document}\nSee \\cite{x}.\n"
                             "\\ifrefs\\bibliography{refs}\\fi\n\\end{document}\n";
  auto const [text, passes] = latexmk("cites", source);
  ASSERT_NE(text.find("See[?]."), std::string::npos) << text;
  ASSERT_FALSE(std::filesystem::exists(place("latexmk/cites.blg"))) << "latexmk ran BibTeX";
  for (auto const& [route, result] : typesetOnBothRoutes("cites", source)) {
    SCOPED_TRACE(route.empty() ? "our engine" : "TeX Live");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("error:"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(place(projectOf(route) + "/cites.blg"))) << result.output;
    EXPECT_EQ(zendriOpenPdfText(place(projectOf(route) + "/cites.pdf")), text);
  }
}

// Named indexes of their own files: imakeidx's \makeindex[name=aa] writes aa.idx, memoir's
// \makeindex[lines] lines.idx. Settling looked for every index's entries in <job>.idx: a named
// index alone was never made (no index on either route, and no issue), and one beside a main
// index was made once, never again when the passes moved its entries while the main one's
// stayed (here the contents, set from the second pass on, move the named indexes' entries a
// page on). Under latexmk imakeidx runs makeindex itself, in the pass, so latexmk makes fewer
// passes: only the text is compared.
TEST_F(ZendriOpenSettling, NamedIndexesOfTheirOwnFilesAreMadeAsLatexmkMakesThem) {
  if (!latexmkInstalled()) {
    GTEST_SKIP() << "latexmk is not installed (Debian package latexmk)";
  }
  std::string moving = "\\documentclass{article}\n\\usepackage{imakeidx}\n\\makeindex\n"
                       "\\makeindex[name=aa,title={Alpha Index}]\n\\makeindex[name=bb,title={Beta Index}]\n"
                       "\\begin{document}\nFirst\\index{first word}.\n\\tableofcontents\n";
  for (int i = 1; i <= 45; ++i) {
    moving += "\\section{Section " + std::to_string(i) + "}\nTopic " + std::to_string(i) + "\\index[aa]{topic " +
              std::to_string(i) + "}" + (i % 15 == 0 ? "\\index[bb]{name " + std::to_string(i) + "}" : "") +
              ".\n" + (i % 6 == 0 ? "\\clearpage\n" : "");
  }
  moving += "\\printindex\n\\printindex[aa]\n\\printindex[bb]\n\\end{document}\n";
  struct Case {
    char const* name;
    std::string source;
    char const* read; // in latexmk's text
    char const* needs;
  };
  std::vector<Case> const cases = {
      {"alone",
       "\\documentclass{article}\n\\usepackage{imakeidx}\n\\makeindex[name=aa,title={Alpha Index}]\n"
       "\\begin{document}\nFish\\index[aa]{zebrafish} and more\\index[aa]{aardvark}.\n\\printindex[aa]\n"
       "\\end{document}\n",
       "AlphaIndexaardvark,1zebrafish,1", "imakeidx.sty"},
      {"moving", moving, "Indexfirstword,111AlphaIndextopic1,2topic10,4", "imakeidx.sty"},
      {"lines",
       "\\documentclass{memoir}\n\\makeindex[lines]\n\\begin{document}\nText\\index[lines]{first line} and"
       "\\index[lines]{second line}.\n\\printindex[lines]\n\\end{document}\n",
       "Indexfirstline,1secondline,1", "memoir.cls"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    if (!installed(c.needs)) {
      continue;
    }
    area = std::string(c.name) + "/";
    expectLatexmksResult(c.name, c.source, c.read, {}, Passes::NotCompared);
  }
}

// What a document's glossaries and nomenclature are made into by the glossaries package's own
// tool (makeglossaries) and by makeindex with nomencl's style: on our engine's route the main
// glossary of a document with acronyms only was typeset as an empty list (its empty file run
// through the indexer, which makeglossaries leaves alone); glossaries written for xindy gave no
// PDF ("Could not find ist file"); the index option's index beside \printindex was sorted twice,
// once without the package's style, and vanished; section numbers as locations ("1.2") and
// nomencl's style were misread by the index processor.
TEST_F(ZendriOpenSettling, GlossariesAndANomenclatureComeOutAsTheirToolsMakeThem) {
  if (!installedProgram("makeglossaries") || !installed("glossaries.sty")) {
    GTEST_SKIP() << "makeglossaries or glossaries.sty is missing (Debian package texlive-latex-extra)";
  }
  auto const commands = [](std::string const& name, std::string const& indexing) {
    std::string const pdflatex = "pdflatex -interaction=nonstopmode " + name + ".tex >/dev/null 2>&1";
    return pdflatex + "; " + indexing + " >/dev/null 2>&1; " + pdflatex + "; " + pdflatex;
  };
  std::string const tree = "\\newglossaryentry{tree}{name=tree,description={a woody plant}}\n";
  std::string const cpu = "\\newacronym{cpu}{CPU}{central processing unit}\n";
  struct Case {
    char const* name;
    std::string source;
    std::string indexing; // what makes the lists between pdflatex's passes
    char const* read;     // in the reference's text
    char const* needs;
  };
  std::vector<Case> const cases = {
      {"acronyms",
       "\\documentclass{article}\n\\usepackage[acronym]{glossaries}\n\\makeglossaries\n" + cpu +
           "\\begin{document}\nThe \\gls{cpu} computes.\n\\printglossaries\n\\end{document}\n",
       "makeglossaries acronyms", "computes.AcronymsCPUcentralprocessingunit.1", "glossaries.sty"},
      {"both",
       "\\documentclass{article}\n\\usepackage[acronym]{glossaries}\n\\makeglossaries\n" + tree + cpu +
           "\\begin{document}\nA \\gls{tree} and the \\gls{cpu}.\n\\printglossaries\n\\end{document}\n",
       "makeglossaries both", "Glossarytreeawoodyplant.1AcronymsCPU", "glossaries.sty"},
      {"xindy",
       "\\documentclass{article}\n\\usepackage[xindy]{glossaries}\n\\makeglossaries\n" + tree +
           "\\begin{document}\nA \\gls{tree}.\n\\printglossaries\n\\end{document}\n",
       "makeglossaries xindy", "Glossarytreeawoodyplant.1", "glossaries.sty"},
      {"indexed",
       "\\documentclass{article}\n\\usepackage[index]{glossaries}\n\\makeglossaries\n" + tree +
           "\\newterm{apple}\n\\begin{document}\nA \\gls{tree} and an \\gls{apple}.\n\\printglossary\n"
           "\\printindex\n\\end{document}\n",
       "makeglossaries indexed", "Glossarytreeawoodyplant.1Indexapple1", "glossaries.sty"},
      {"sections",
       "\\documentclass{report}\n\\usepackage[counter=section]{glossaries}\n\\makeglossaries\n" + tree +
           "\\begin{document}\n\\chapter{One}\\section{First}\\section{Second}\nA \\gls{tree}.\n"
           "\\printglossaries\n\\end{document}\n",
       "makeglossaries sections", "Glossarytreeawoodyplant.1.2", "glossaries.sty"},
      {"symbols",
       "\\documentclass{article}\n\\usepackage{nomencl}\n\\makenomenclature\n\\begin{document}\n"
       "Speed $v$\\nomenclature{$v$}{velocity} and mass $m$\\nomenclature{$m$}{mass}.\n\\printnomenclature\n"
       "\\end{document}\n",
       "makeindex symbols.nlo -s nomencl.ist -o symbols.nls", "Nomenclaturemmassvvelocity", "nomencl.sty"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    if (!installed(c.needs) || (std::string(c.name) == "xindy" && !installedProgram("xindy"))) {
      continue;
    }
    area = std::string(c.name) + "/";
    std::string const expected = reference(c.name, c.source, commands(c.name, c.indexing));
    ASSERT_TRUE(std::filesystem::exists(expected));
    std::string const text = zendriOpenPdfText(expected);
    ASSERT_NE(text.find(c.read), std::string::npos) << text;
    results = typesetOnBothRoutes(c.name, c.source);
    for (auto const& [route, result] : results) {
      SCOPED_TRACE(route.empty() ? "the sensed route" : "TeX Live");
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_EQ(zendriOpenPdfText(place(projectOf(route) + "/" + std::string(c.name) + ".pdf")), text);
    }
  }
}

// makeglossaries' rule for a glossary none of whose entries was used, on both routes: its file
// is not given to the indexer and the list is left out, heading and all; our engine's route
// typeset an empty "Glossary" above the acronyms. Glossaries written for xindy go to the
// installed distribution; our engine, when asked for, says it cannot sort them and still makes
// the pages.
TEST_F(ZendriOpenSettling, AGlossaryWithoutEntriesIsLeftOutAndXindysGoToTheDistribution) {
  if (!installed("glossaries.sty")) {
    GTEST_SKIP() << "glossaries.sty is missing (Debian package texlive-latex-extra)";
  }
  std::string const source = "\\documentclass{article}\n\\usepackage[acronym]{glossaries}\n\\makeglossaries\n"
                             "\\newacronym{cpu}{CPU}{central processing unit}\n\\begin{document}\nThe \\gls{cpu} "
                             "computes.\n\\printglossaries\n\\end{document}\n";
  for (auto const& [route, result] : typesetOnBothRoutes("acronyms", source)) {
    SCOPED_TRACE(route.empty() ? "our engine" : "TeX Live");
    ASSERT_EQ(result.status, 0) << result.output;
    std::string const text = zendriOpenPdfText(place(projectOf(route) + "/acronyms.pdf"));
    EXPECT_EQ(text.find("Glossary"), std::string::npos) << text;
    EXPECT_NE(text.find("AcronymsCPUcentralprocessingunit"), std::string::npos) << text;
  }

  std::string const xindy = "\\documentclass{article}\n\\usepackage[xindy]{glossaries}\n\\makeglossaries\n"
                            "\\newglossaryentry{tree}{name=tree,description={a woody plant}}\n\\begin{document}\n"
                            "A \\gls{tree}.\n\\printglossaries\n\\end{document}\n";
  writeFile(place("sensed/xindy.tex"), xindy);
  auto const sensed = run(area + "sensed/xindy.tex");
  EXPECT_NE(sensed.output.find("Route: installed distribution"), std::string::npos) << sensed.output;
  writeFile(place("builtin/xindy.tex"), xindy);
  auto const builtin = run("--builtin " + area + "builtin/xindy.tex");
  EXPECT_NE(builtin.output.find("xindy.glo: error: Zendri's internal typesetter cannot sort glossaries written for "
                                "xindy (xindy.glo).  Please typeset with the installed TeX distribution"),
            std::string::npos)
      << builtin.output;
  EXPECT_NE(zendriOpenPdfText(place("builtin/xindy.pdf")).find("Atree."), std::string::npos);
}

// chapterbib: each included chapter's citations and \bibliography go to its own aux file, and
// LaTeX reads its bibliography from c1.bbl; the chain ran BibTeX on the job's aux file alone
// ("See [?]." and a status of 0). latexmk runs BibTeX on each chapter's aux file, and both
// routes now do.
TEST_F(ZendriOpenSettling, EachChaptersBibliographyOfChapterbibIsMadeAsLatexmkMakesIt) {
  if (!latexmkInstalled() || !installed("chapterbib.sty")) {
    GTEST_SKIP() << "latexmk or chapterbib.sty is missing (Debian packages latexmk, texlive-latex-extra)";
  }
  auto const chapter = [](char const* title, char const* key) {
    return std::string("\\chapter{") + title + "}\nSee \\cite{" + key + "}.\n\\bibliographystyle{plain}\n"
                                                                      "\\bibliography{refs}\n";
  };
  expectLatexmksResult("report",
                       "\\documentclass{report}\n\\usepackage{chapterbib}\n\\begin{document}\n\\include{c1}\n"
                       "\\include{c2}\n\\end{document}\n",
                       "Chapter1OneSee[1].1Bibliography[1]DonaldKnuth",
                       {{"refs.bib", settlingRefsectionDatabase()},
                        {"c1.tex", chapter("One", "knuth")},
                        {"c2.tex", chapter("Two", "turing")}});
}

// biblatex's bibtex8 backend: the refsection's list ("Publications" of classicthesis) never
// came, for bibtex8 was run on the job's aux file in place of the refsection's <job>1-blx. As
// pdflatex with bibtex8 --wolfgang on both makes it (bibtex8 sorts the refsection's two entries
// otherwise than bibtex, so latexmk, which runs bibtex, is no reference here).
TEST_F(ZendriOpenSettling, ARefsectionWithTheBibtex8BackendGetsItsList) {
  if (!installed("biblatex.sty") || !installedProgram("bibtex8")) {
    GTEST_SKIP() << "biblatex or bibtex8 is missing (Debian package texlive-bibtex-extra)";
  }
  std::string source = settlingRefsectionDocument();
  source.replace(source.find("backend=bibtex"), 14, "backend=bibtex8");
  std::string const pdflatex = "pdflatex -interaction=nonstopmode refsection.tex >/dev/null 2>&1";
  std::string const expected =
      reference("refsection", source,
                pdflatex + "; bibtex8 --wolfgang refsection >/dev/null 2>&1; bibtex8 --wolfgang refsection1-blx "
                           ">/dev/null 2>&1; " + pdflatex + "; " + pdflatex,
                {{"refs.bib", settlingRefsectionDatabase()}});
  std::string const text = zendriOpenPdfText(expected);
  ASSERT_NE(text.find("PublicationsOwnwork[1]and[2].References[1]AlanTuring"), std::string::npos) << text;
  // bibtex8 is the distribution's alone: the sensed route is the distribution's too.
  expectTextOnBothRoutes("refsection", source, text, {{"refs.bib", settlingRefsectionDatabase()}},
                         "Route: installed distribution");
}

// No pass that nothing asks for: a first typeset of a four-line article made a second pass
// because its aux file was new, though the second pass reads nothing the first did not (latexmk
// writes that aux file before its first pass, and makes one). A longer article and one with
// citations still settle in latexmk's passes.
TEST_F(ZendriOpenSettling, NoEnginePassRunsThatNothingAsksFor) {
  if (!latexmkInstalled()) {
    GTEST_SKIP() << "latexmk is not installed (Debian package latexmk)";
  }
  struct Case {
    char const* name;
    std::string source;
    char const* read;
    std::map<std::string, std::string> files;
  };
  std::vector<Case> const cases = {
      {"short", "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n", "Hello.1", {}},
      {"sixty", hxt::test::generatedArticle(60), "Contents1Section13", {}},
      {"cites",
       "\\documentclass{article}\n\\begin{document}\nTwo books~\\cite{knuth,lamport}.\n\\bibliographystyle{plain}\n"
       "\\bibliography{refs}\n\\end{document}\n",
       "Twobooks[1,2].References[1]DonaldKnuth", {{"refs.bib", settlingRefsectionDatabase()}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    area = std::string(c.name) + "/";
    auto const [text, passes] = latexmk(c.name, c.source, c.files);
    ASSERT_NE(text.find(c.read), std::string::npos) << text;
    for (auto const& [route, result] : typesetOnBothRoutes(c.name, c.source, c.files)) {
      SCOPED_TRACE(route.empty() ? "our engine" : "TeX Live");
      ASSERT_EQ(result.status, 0) << result.output;
      EXPECT_EQ(enginePasses(result), passes) << result.output;
      EXPECT_NE(zendriOpenPdfText(place(projectOf(route) + "/" + c.name + ".pdf")).find(c.read), std::string::npos);
    }
  }
}


// A route switched with no edit ran nothing: after our engine's run, --texlive printed "Engine
// passes: 0" and the PDF beside the root was still ours (Creator ZendriTeX), for the files
// matched the last clean run's. What made the PDF is part of that record now: a run on another
// route makes its own PDF, and a run on the same route with no edit still makes no pass.
TEST_F(ZendriOpenSettling, ASwitchedRouteMakesItsOwnPdfWithoutAnEdit) {
  if (!TexliveDistributionManager::defaultManager()->activeDistribution()) {
    GTEST_SKIP() << "needs TeX Live";
  }
  writeFile(place("switch/main.tex"), "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
  auto const creator = [this] {
    std::smatch found;
    std::string const info = zendriOpenCapture("pdfinfo '" + place("switch/main.pdf") + "' 2>/dev/null");
    static std::regex const line("\nCreator:\\s+([^\n]*)");
    return std::regex_search(info, found, line) ? found[1].str() : std::string();
  };
  struct Step {
    char const* route;
    bool ours;     // the PDF is our engine's
    bool anyPass;  // at least one engine pass; otherwise none
  } const steps[] = {
      {"--builtin", true, true},  {"--texlive", false, true}, {"--texlive", false, false},
      {"--builtin", true, true},  {"--texlive", false, true},
  };
  int at = 0;
  for (Step const& step : steps) {
    SCOPED_TRACE(std::to_string(++at) + ": " + step.route);
    auto const result = run(std::string(step.route) + " " + area + "switch/main.tex");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("\nPDF: "), std::string::npos) << result.output;
    if (step.anyPass) {
      EXPECT_GE(enginePasses(result), 1) << result.output;
    } else {
      EXPECT_EQ(enginePasses(result), 0) << result.output;
    }
    EXPECT_EQ(creator().starts_with("ZendriTeX"), step.ours) << creator();
    EXPECT_EQ(zendriOpenPdfText(place("switch/main.pdf")), "Hello.1");
  }
}


} // namespace
} // namespace zd::test
