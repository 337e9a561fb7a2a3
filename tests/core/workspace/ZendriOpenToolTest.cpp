// zendri-open, run as a user would (the program beside the test binary, with a home folder of
// its own): the examples' LaTeX paper typeset by our engine equals pdflatex's in pages and text,
// a deliberate error is reported with its file and line, the same through TeX Live, Markdown and
// plain-text roots typeset on both routes, and the project's workspace record is saved; with no
// option the tool takes the route the application shows after sensing (compared with the
// application's own configuration), the options force ours or the distribution's, a Latin-1
// root opens headless at once, files beyond the project are read as pdflatex reads them (hidden
// files refused) on both routes and in hxt-tex, writes outside it stay refused,
// an include that is a named pipe is refused at once,
// a BibTeX style nested 50,000 groups deep, or one that stops on a capacity, leaves the document
// typeset, a database line longer than bibtex's first buffer is cited, and a bibtex or biber run
// that fails is an error on the distribution's route as on ours; the route follows what a document
// really loads (options passed to biblatex, classes of the project and of the distribution that
// load fontspec), and EPS figures, also those a document writes in its first pass, go to the
// installed distribution, which our engine's refusal names. The passes, bibliographies, indexes
// and glossaries of the typeset chain are ZendriOpenSettlingTest.cpp's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/app/AppController.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetRoute.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "tests/core/workspace/ZendriOpenTestSupport.h"

namespace zd::test {
namespace {

TEST_F(ZendriOpenTool, OurEngineTypesetsTheExamplePaperLikePdflatex) {
  std::filesystem::path const example = zendriOpenExamplePaper();
  ASSERT_TRUE(std::filesystem::exists(example));
  std::filesystem::copy_file(example, folder.path("paper.tex"));
  auto const ours = run("paper.tex");
  ASSERT_EQ(ours.status, 0) << ours.output;
  EXPECT_NE(ours.output.find("PDF: " + folder.path("paper.pdf")), std::string::npos) << ours.output;
  // The project's record was saved.
  auto const records = std::filesystem::path(folder.path("home/.local/share"));
  bool recordFound = false;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(records)) {
    recordFound = recordFound || entry.path().filename().string().rfind("zendri.workspace.g3.", 0) == 0;
  }
  EXPECT_TRUE(recordFound);

  std::string const reference = pdflatexReference("paper", readFile(example.string()), 2);
  ASSERT_TRUE(std::filesystem::exists(reference));
  EXPECT_EQ(zendriOpenPdfPages(folder.path("paper.pdf")), zendriOpenPdfPages(reference));
  EXPECT_EQ(zendriOpenPdfText(folder.path("paper.pdf")), zendriOpenPdfText(reference));
}

// A KOMA-Script letter on 210 x 210 mm paper whose class sets the size through \pdfpagewidth and
// \pdfpageheight (pagesize=pdftex): our engine's page is that size, as pdflatex's is; it came out
// A4. The size is the page's in the page-node document, so the viewer shows it too.
TEST_F(ZendriOpenTool, ALetterOnSquarePaperHasPdflatexsPageSize) {
  if (zendriOpenCapture("kpsewhich scrlttr2.cls").find(".cls") == std::string::npos) {
    GTEST_SKIP() << "no KOMA-Script";
  }
  std::string const letter = "\\documentclass[paper=210mm:210mm,pagesize=pdftex]{scrlttr2}\n"
                             "\\begin{document}\n\\begin{letter}{Jane Doe\\\\1 Hillside}\n"
                             "\\opening{Dear Jane,}\nA square letter.\n\\closing{Regards}\n"
                             "\\end{letter}\n\\end{document}\n";
  writeFile(folder.path("letter.tex"), letter);
  auto const ours = run("--builtin letter.tex");
  ASSERT_EQ(ours.status, 0) << ours.output;
  std::string const reference = pdflatexReference("letter", letter, 1);
  auto const pageSize = [](std::string const& pdf) {
    std::smatch match;
    std::string const info = zendriOpenCapture("pdfinfo '" + pdf + "' 2>/dev/null");
    static std::regex const size("Page size:\\s+([0-9.]+ x [0-9.]+)");
    return std::regex_search(info, match, size) ? match[1].str() : std::string();
  };
  EXPECT_EQ(pageSize(folder.path("letter.pdf")), "595.276 x 595.276");
  EXPECT_EQ(pageSize(folder.path("letter.pdf")), pageSize(reference));
}

// Guards "DocumentModelRegistry::documentModelForKey: could not find key N" being printed many
// times for a five-line file: the outline's markers outlive the closed document quietly.
TEST_F(ZendriOpenTool, AFiveLineFileTypesetsWithoutModelLookupNoise) {
  writeFile(folder.path("five.tex"),
            "\\documentclass{article}\n\\begin{document}\n\\section{One}\nHello world.\n\\end{document}\n");
  auto const result = run("five.tex", folder.path("errors.txt"));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(readFile(folder.path("errors.txt")).find("DocumentModelRegistry"), std::string::npos)
      << readFile(folder.path("errors.txt"));
}

TEST_F(ZendriOpenTool, ADeliberateErrorIsReportedWithItsFileAndLine) {
  writeErrorProject();
  auto const ours = run("main.tex");
  EXPECT_EQ(ours.status, 1) << ours.output;
  EXPECT_NE(ours.output.find("chapter.tex:3: error: Undefined control sequence."), std::string::npos) << ours.output;
  EXPECT_NE(ours.output.find("PDF: "), std::string::npos) << ours.output;
}

TEST_F(ZendriOpenTool, TheSameThroughTeXLive) {
  std::filesystem::path const example = zendriOpenExamplePaper();
  std::filesystem::copy_file(example, folder.path("paper.tex"));
  auto const paper = run("--texlive paper.tex");
  ASSERT_EQ(paper.status, 0) << paper.output;
  EXPECT_GE(zendriOpenPdfPages(folder.path("paper.pdf")), 1);
  EXPECT_NE(zendriOpenPdfText(folder.path("paper.pdf")).find("NotesonTypesettingParagraphs"), std::string::npos);
  writeErrorProject();
  auto const broken = run("--texlive main.tex");
  EXPECT_EQ(broken.status, 1) << broken.output;
  EXPECT_NE(broken.output.find("chapter.tex:3: error: Undefined control sequence."), std::string::npos)
      << broken.output;
}

// What a document shows as code (in verbatim text, in an environment it defines as verbatim, in
// a comment) is not what it loads: such a document stays on our engine. Before, a class named in
// a snippet environment sent hepthesis's own documentation to TeX Live.
TEST_F(ZendriOpenTool, ClassesAndPackagesShownAsCodeDoNotChooseTheRoute) {
  writeFile(folder.path("main.tex"),
            "\\documentclass{article}\n"
            "\\usepackage{fancyvrb}\n"
            "\\newenvironment{snippet}{\\Verbatim}{\\endVerbatim}\n"
            "\\begin{document}\n"
            "Start your thesis with\n"
            "\\begin{snippet}\n\\documentclass{memoir}\n\\usepackage{pstricks}\n\\end{snippet}\n"
            "or\n"
            "\\begin{verbatim}\n\\usepackage{fontspec}\n\\end{verbatim}\n"
            "% \\usepackage{microtype}\n"
            "and go on.\n"
            "\\end{document}\n");
  auto const result = run("main.tex");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Route: our engine"), std::string::npos) << result.output;
}

// A package named by a relative path, beside the project (\usepackage{../classicthesis}), is
// read for what it needs as TeX reads it: one that loads a package our engine cannot serve sends
// the document to the installed distribution, as the same package named plainly does. One
// reached through a hidden folder is not read, as TeX Live's reading refuses it.
TEST_F(ZendriOpenTool, APackageNamedByARelativePathIsSensedAsTeXReadsIt) {
  writeFile(folder.path("shared/layout.sty"), "\\ProvidesPackage{layout}\n\\RequirePackage{microtype}\n");
  writeFile(folder.path(".private/layout.sty"), "\\ProvidesPackage{layout}\n\\RequirePackage{microtype}\n");
  for (auto const& [written, distribution] : {std::pair{"../shared/layout", true}, std::pair{"../.private/layout", false}}) {
    SCOPED_TRACE(written);
    std::string const project = distribution ? "paper" : "hidden";
    writeFile(folder.path(project + "/main.tex"), std::string("\\documentclass{article}\n\\usepackage{") + written +
                                                      "}\n\\begin{document}\nText.\n\\end{document}\n");
    auto const result = run("--timeout 300 " + project + "/main.tex");
    EXPECT_EQ(result.output.find("Route: installed distribution") != std::string::npos, distribution)
        << result.output;
  }
}

// An undefined reference and citation are named at their line on both routes, as latexmk's
// summary names them: before, the tool listed errors alone and said nothing of either.
TEST_F(ZendriOpenTool, UndefinedReferencesAndCitationsAreWarningsAtTheirLines) {
  for (std::string const route : {"--builtin ", "--texlive "}) {
    SCOPED_TRACE(route);
    std::string const project = route == "--builtin " ? "ours" : "texlive";
    std::filesystem::create_directories(folder.path(project));
    writeFile(folder.path(project + "/main.tex"),
              "\\documentclass{article}\n\\begin{document}\nSee \\ref{nope} and \\cite{nobody}.\n\\end{document}\n");
    auto const result = run(route + project + "/main.tex");
    EXPECT_EQ(result.status, 0) << result.output;
    for (char const* warning : {"main.tex:3: warning: LaTeX Warning: Reference `nope' on page 1 undefined",
                                "main.tex:3: warning: LaTeX Warning: Citation `nobody' on page 1 undefined"}) {
      EXPECT_NE(result.output.find(warning), std::string::npos) << warning << "\n" << result.output;
    }
  }
}

// A document with \bibliography: both routes (the sensed one, our engine, and the distribution)
// run their BibTeX between the passes and the citations are resolved. Each route has a folder
// of its own, so that neither reads the other's bibliography.
TEST_F(ZendriOpenTool, CitationsAreResolvedOnBothRoutes) {
  for (std::string const route : {"", "--texlive "}) {
    SCOPED_TRACE(route.empty() ? "our engine" : "TeX Live");
    std::string const project = route.empty() ? "ours" : "texlive";
    std::filesystem::create_directories(folder.path(project));
    writeFile(folder.path(project + "/refs.bib"),
              "@book{knuth84, author = {Donald E. Knuth}, title = {The {\\TeX}book}, publisher = {Addison-Wesley},"
              " year = {1984}}\n"
              "@book{lamport94, author = {Leslie Lamport}, title = {{\\LaTeX}: A Document Preparation System},"
              " publisher = {Addison-Wesley}, year = {1994}}\n");
    writeFile(folder.path(project + "/cites.tex"),
              "\\documentclass{article}\n\\begin{document}\nTwo books~\\cite{knuth84,lamport94}.\n"
              "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n");
    auto const result = run(route + project + "/cites.tex");
    ASSERT_EQ(result.status, 0) << result.output;
    // Both routes keep the intermediate files in the hidden folder ("Hide intermediate files"
    // is on for new projects), none beside the root.
    EXPECT_TRUE(std::filesystem::exists(folder.path(project + "/.zendritmp/cites.bbl")));
    EXPECT_FALSE(std::filesystem::exists(folder.path(project + "/cites.bbl")));
    EXPECT_FALSE(std::filesystem::exists(folder.path(project + "/cites.aux")));
    std::string const text = zendriOpenPdfText(folder.path(project + "/cites.pdf"));
    EXPECT_NE(text.find("Twobooks[1,2]."), std::string::npos) << text;
    EXPECT_EQ(text.find("[?"), std::string::npos) << text;
    EXPECT_NE(text.find("[1]DonaldE.Knuth."), std::string::npos) << text;
  }
}

// A Markdown root and a plain-text root are typeset through their LaTeX translation on both
// routes: our engine (chosen by hand: the application's route for them is the distribution's
// XeLaTeX) reads the translation from memory (nothing is written beside the root), the
// distribution's XeLaTeX from the translation written beside it first, marked as ours.
// Guards the distribution's route failing with "I can't find file `notes.tex'".
TEST_F(ZendriOpenTool, MarkdownAndPlainTextRootsTypesetOnBothRoutes) {
  writeFile(folder.path("notes.md"), "# Field notes\n\nThe *quokka* smiles at dawn.\n\n- one item\n- two items\n");
  writeFile(folder.path("letter.txt"), "Dear reader,\nplain text & 100% kept_as written.\n");
  struct Root {
    char const* name;
    char const* stem;
    char const* words;
  };
  for (Root const root : {Root{"notes.md", "notes", "Thequokkasmilesatdawn."},
                          Root{"letter.txt", "letter", "plaintext&100%kept_aswritten."}}) {
    for (std::string const route : {"--builtin ", "--texlive "}) {
      bool const ours = route == "--builtin ";
      SCOPED_TRACE(std::string(root.name) + (ours ? " with our engine" : " with TeX Live"));
      std::string const pdf = folder.path(std::string(root.stem) + ".pdf");
      std::string const translation = folder.path(std::string(root.stem) + ".tex");
      std::filesystem::remove(pdf);
      std::filesystem::remove(translation);
      auto const result = run(route + root.name);
      ASSERT_EQ(result.status, 0) << result.output;
      EXPECT_NE(result.output.find("PDF: " + pdf), std::string::npos) << result.output;
      EXPECT_NE(zendriOpenPdfText(pdf).find(root.words), std::string::npos) << zendriOpenPdfText(pdf);
      if (ours) {
        EXPECT_FALSE(std::filesystem::exists(translation)) << "our engine reads the translation from memory";
      } else {
        EXPECT_EQ(readFile(translation).rfind(std::string("% Autogenerated translation of ") + root.name + " by Zendri", 0),
                  0u);
      }
    }
  }
}

// A tufte-handout document, whose class our engine cannot serve: sent to TeX Live, it comes out as
// pdflatex's; kept with our engine (--builtin), the issues name the class.
TEST_F(ZendriOpenTool, ADocumentForAnotherEngineGoesToTeXLive) {
  std::string const source = "\\documentclass{tufte-handout}\n\\title{A Handout}\n\\begin{document}\n\\maketitle\n"
                             "Text with a side note.\\sidenote{The note.} More text.\n\\end{document}\n";
  writeFile(folder.path("handout.tex"), source);
  auto const sent = run("handout.tex");
  ASSERT_EQ(sent.status, 0) << sent.output;
  std::string const reference = pdflatexReference("handout", source, 2);
  ASSERT_TRUE(std::filesystem::exists(reference));
  EXPECT_EQ(zendriOpenPdfPages(folder.path("handout.pdf")), zendriOpenPdfPages(reference));
  EXPECT_EQ(zendriOpenPdfText(folder.path("handout.pdf")), zendriOpenPdfText(reference));

  auto const kept = run("--builtin handout.tex");
  EXPECT_NE(kept.output.find("warning: tufte-handout needs another engine than Zendri's own"), std::string::npos)
      << kept.output;
}

// The route the application shows for a project after sensing: the project's record made as the
// application makes it for a file opened the first time, opened headless with a window's
// display, once the root's first parse has been sensed (and a document our engine cannot serve
// has left live typesetting).
std::string zendriOpenApplicationRoute(std::string const& root, std::string const& statePath) {
  auto application = std::make_shared<AppController>();
  EXPECT_EQ(application->initWithStatePath(hxc::String(statePath)), nullptr);
  auto const record = application->workspaceForItem(workspaceTestItem(root));
  auto controller = std::make_shared<WorkspaceTestController>();
  EXPECT_EQ(controller->safeInit(record, nullptr), nullptr);
  auto display = std::make_shared<WorkspaceTestDisplay>();
  controller->setWorkspaceDisplay(display);
  controller->initiateOpenFromRootDocumentFullLoadHandler([](EZDDocumentOpenCode) {}, [] {});
  EXPECT_TRUE(runMainLoopUntil([&] { return controller->typesetRouteSettled(); }, std::chrono::seconds(60)));
  controller->updateTypesetConfiguration();
  auto const configuration = controller->currentTypesetConfiguration();
  std::string const route =
      configuration ? TypesetRoute::ofConfiguration(*configuration).description().getStdString() : std::string();
  auto closed = std::make_shared<std::atomic<bool>>(false);
  controller->closeWorkspaceWithCompletion(workspaceTestCloseFlag(closed));
  (void)runMainLoopUntil([&] { return closed->load(); }, std::chrono::seconds(60));
  return route;
}

// Guards zendri-open choosing its route by hand (sensing off, our 8-bit engine or pdflatex
// whatever the document needs): with no option it takes the application's sensed route, so
// fontspec and polyglossia documents get our engine's Unicode mode, a biblatex document Biber on
// the distribution, a microtype document the distribution, and unicode-math in a XeTeX-or-LuaTeX
// branch no longer sends a pdfTeX document away. The same documents opened in the application's
// core show the same route, engine, mode and bibliography program.
TEST_F(ZendriOpenTool, TakesTheRouteTheApplicationShowsAfterSensing) {
  if (!TexliveDistributionManager::defaultManager()->activeDistribution()) {
    GTEST_SKIP() << "the routes away from our engine need TeX Live";
  }
  writeFile(folder.path("refs.bib"), "@book{knuth84, author = {Donald E. Knuth}, title = {The {\\TeX}book},"
                                     " publisher = {Addison-Wesley}, year = {1984}}\n");
  struct Case {
    char const* name;
    char const* preamble;
    char const* route;
  } const cases[] = {
      {"plain", "", "our engine, ZendriTeX, 8-bit, no bibliography"},
      {"fontspec", "\\usepackage{fontspec}\n", "our engine, ZendriTeX, Unicode, no bibliography"},
      {"polyglossia", "\\usepackage{polyglossia}\n\\setdefaultlanguage{english}\n",
       "our engine, ZendriTeX, Unicode, no bibliography"},
      {"biber", "\\usepackage[backend=biber]{biblatex}\n\\addbibresource{refs.bib}\n",
       "installed distribution, pdfLaTeX, 8-bit, bibliography by Biber"},
      {"microtype", "\\usepackage{microtype}\n", "installed distribution, pdfLaTeX, 8-bit, no bibliography"},
      {"branch", "\\usepackage{iftex}\n\\iftutex\n\\usepackage{unicode-math}\n\\else\n\\usepackage[T1]{fontenc}\n\\fi\n",
       "our engine, ZendriTeX, 8-bit, no bibliography"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const name = std::string(c.name) + ".tex";
    writeFile(folder.path(name), std::string("\\documentclass{article}\n") + c.preamble +
                                     "\\begin{document}\nSome text~\\cite{knuth84}.\n" +
                                     (std::string(c.name) == "biber" ? "\\printbibliography\n" : "") +
                                     "\\end{document}\n");
    auto const tool = run("--timeout 300 " + name);
    EXPECT_NE(tool.output.find(std::string("Route: ") + c.route + "\n"), std::string::npos) << tool.output;
    EXPECT_EQ(zendriOpenApplicationRoute(folder.path(name), folder.path(std::string(c.name) + "-state.json")),
              c.route);
  }
  // The biblatex document has its bibliography through Biber.
  std::string const text = zendriOpenPdfText(folder.path("biber.pdf"));
  EXPECT_NE(text.find("Sometext[1]."), std::string::npos) << text;
  EXPECT_NE(text.find("DonaldE.Knuth"), std::string::npos) << text;
  // Kept with our engine (as without a distribution), the issues say that Biber is needed.
  auto const kept = run("--timeout 300 --builtin biber.tex");
  EXPECT_NE(kept.output.find("warning: biblatex with backend=biber needs another engine than Zendri's own"),
            std::string::npos)
      << kept.output;
}

// The overrides keep their meaning: --builtin our engine (in the mode the document needs),
// --texlive the distribution with the engine sensing picks there (XeLaTeX for fontspec).
TEST_F(ZendriOpenTool, BuiltinAndTexliveOverrideTheSensedRoute) {
  if (!TexliveDistributionManager::defaultManager()->activeDistribution()) {
    GTEST_SKIP() << "needs TeX Live";
  }
  writeFile(folder.path("micro.tex"), "\\documentclass{article}\n\\usepackage{microtype}\n\\begin{document}\nText.\n"
                                      "\\end{document}\n");
  writeFile(folder.path("fonts.tex"), "\\documentclass{article}\n\\usepackage{fontspec}\n\\begin{document}\nText.\n"
                                      "\\end{document}\n");
  struct Case {
    char const* arguments;
    char const* route;
  } const cases[] = {
      {"--builtin micro.tex", "our engine, ZendriTeX, 8-bit, no bibliography"},
      {"--builtin fonts.tex", "our engine, ZendriTeX, Unicode, no bibliography"},
      {"--texlive fonts.tex", "installed distribution, XeLaTeX, Unicode, no bibliography"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.arguments);
    auto const result = run(std::string("--timeout 300 ") + c.arguments);
    EXPECT_NE(result.output.find(std::string("Route: ") + c.route + "\n"), std::string::npos) << result.output;
  }
}

// Guards a root that is not UTF-8 making zendri-open wait its whole timeout on an encoding alert
// and exit 2: opened headless, it takes the encoding its inputenc names (or ISO Latin 1) at once.
TEST_F(ZendriOpenTool, ALatin1RootOpensHeadlessAtOnce) {
  writeFile(folder.path("latin.tex"), "\\documentclass{article}\n\\usepackage[latin1]{inputenc}\n"
                                      "\\usepackage[T1]{fontenc}\n\\begin{document}\nCaf\xE9 cr\xE8me.\n"
                                      "\\end{document}\n");
  auto const result = run("--timeout 100 latin.tex", folder.path("errors.txt"));
  ASSERT_EQ(result.status, 0) << result.output << readFile(folder.path("errors.txt"));
  EXPECT_NE(readFile(folder.path("errors.txt")).find("{inputenc} names"), std::string::npos)
      << readFile(folder.path("errors.txt"));
  EXPECT_NE(zendriOpenPdfText(folder.path("latin.pdf")).find("Caf\xC3\xA9" "cr\xC3\xA8me."), std::string::npos)
      << zendriOpenPdfText(folder.path("latin.pdf"));
}

// Regression: an error in a file whose name is not ASCII was listed against the wrong file:
// the distribution's output was read as Mac OS Roman ("./th∫®se.tex"), so no such file was
// found and the issue went to the root, with no line; our 8-bit engine named the files
// "th^^c3^^a8se.tex" in its transcript, and a name with a blank ("Übung 1.tex", which our
// engine writes without "./") was not read as one file. On every route (our engine in 8-bit and
// Unicode mode, pdfLaTeX and XeLaTeX from the distribution) each error is listed at its file
// and line, and our 8-bit transcript names the files as pdflatex's does (less its "./").
TEST_F(ZendriOpenTool, ErrorsInFilesWithNonAsciiNamesAreListedAtTheirFileAndLine) {
  struct Route {
    char const* option;
    char const* package; // the root's second line: fontspec sends the document to a Unicode engine
    char const* shown;   // the route zendri-open names
  };
  for (Route const& route : {Route{"--builtin", "%", "ZendriTeX, 8-bit"},
                             Route{"--builtin", "\\usepackage{fontspec}", "ZendriTeX, Unicode"},
                             Route{"--texlive", "%", "pdfLaTeX"},
                             Route{"--texlive", "\\usepackage{fontspec}", "XeLaTeX"}}) {
    SCOPED_TRACE(route.shown);
    std::string const project = std::string(route.option + 2) + (route.package[0] == '%' ? "-8bit" : "-unicode");
    writeFile(folder.path(project + "/th\xC3\xA8se.tex"),
              std::string("\\documentclass{article}\n") + route.package +
                  "\n\\begin{document}\n\\input{\xC3\xA9t\xC3\xA9}\n\\input{\"\xC3\x9c"
                  "bung 1\"}\n\\undefinedRoot\n\\end{document}\n");
    writeFile(folder.path(project + "/\xC3\xA9t\xC3\xA9.tex"), "\\undefinedInput\n");
    writeFile(folder.path(project + "/\xC3\x9c" "bung 1.tex"), "A line.\n\n\\undefinedSpaced\n");
    auto const result = run(std::string(route.option) + " '" + project + "/th\xC3\xA8se.tex'");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(route.shown), std::string::npos) << result.output;
    // The distribution names the files "./été.tex", our engine "été.tex".
    std::string listed;
    for (size_t at = 0, end = 0; at < result.output.size(); at = end + 1) {
      end = result.output.find('\n', at);
      end = end == std::string::npos ? result.output.size() : end;
      std::string const line = result.output.substr(at, end - at);
      listed += (line.starts_with("./") ? line.substr(2) : line) + "\n";
    }
    for (std::string const issue : {"\xC3\xA9t\xC3\xA9.tex:1: error: Undefined control sequence. (\\undefinedInput",
                                    "\xC3\x9c" "bung 1.tex:3: error: Undefined control sequence. (\\undefinedSpaced",
                                    "th\xC3\xA8se.tex:6: error: Undefined control sequence. (\\undefinedRoot"}) {
      EXPECT_NE(listed.find("\n" + issue), std::string::npos) << issue << "\n" << listed;
    }
  }
  std::string const ours = readFile(folder.path("builtin-8bit/.zendritmp/th\xC3\xA8se.log"));
  std::string const theirs = readFile(folder.path("texlive-8bit/.zendritmp/th\xC3\xA8se.log"));
  for (std::string const name : {"th\xC3\xA8se.tex", "\xC3\xA9t\xC3\xA9.tex", "\xC3\x9c" "bung 1.tex"}) {
    EXPECT_NE(theirs.find("(./" + name), std::string::npos) << name << theirs;
    EXPECT_NE(ours.find("(" + name), std::string::npos) << name << ours;
  }
  for (char const* escaped : {"th^^c3^^a8se.tex", "^^c3^^a9t^^c3^^a9.tex", "^^c3^^9cbung"}) {
    EXPECT_EQ(ours.find(escaped), std::string::npos) << escaped << ours;
  }
}

int zendriOpenPdfImages(std::string const& pdf) {
  std::string const list = zendriOpenCapture("pdfimages -list '" + pdf + "' 2>/dev/null");
  int lines = 0;
  for (char const c : list) {
    lines += c == '\n' ? 1 : 0;
  }
  return lines - 2; // the two heading lines
}

// The project of the read and write cases, in a folder of its own: beside it "outside", with a
// file, a bibliography database, a figure and a hidden folder; in it a hidden folder, a link to
// "outside", one to its own hidden folder and one to the file in the hidden folder outside.
void zendriOpenReadProject(ScratchFolder const& folder, std::string const& project) {
  std::string const outside = folder.path("outside");
  if (!std::filesystem::exists(outside)) {
    writeFile(outside + "/shared.tex", "Shared text.\n");
    writeFile(outside + "/lib.bib",
              "@book{k, author = {Ann Author}, title = {Outside Title}, publisher = {P}, year = {2000}}\n");
    std::filesystem::copy_file(hxc::test::testDataFolder().parent_path() / "engine" / "driver-documents" / "green.png",
                               outside + "/pic.png");
    writeFile(outside + "/.secret/key.tex", "SECRET\n");
  }
  writeFile(folder.path(project + "/.hidden/x.tex"), "HIDDEN\n");
  std::filesystem::create_symlink("../outside", folder.path(project + "/shared"));
  std::filesystem::create_symlink(".hidden", folder.path(project + "/hl"));
  std::filesystem::create_symlink("../outside/.secret/key.tex", folder.path(project + "/key.tex"));
}

// Regression: our engine refused what pdflatex reads (a file one folder up, at an absolute
// path, behind a link in the project leading outside, a bibliography database one folder up, a
// figure at an absolute path: "File not found" through the application, "I can't find file" in
// hxt-tex), while the distribution's runs read anything, hidden files too (TeX Live's
// openin_any=a). Every route now reads as TeX Live's restricted reading (openin_any=r), with
// the links on the way followed: the five outside reads typeset as pdflatex typesets them; a
// hidden name, a link to a hidden folder and a link to a file in a hidden folder (by \input or by
// \openin, which the transcript does not name) are refused
// with a message that says so, and nothing of them reaches the PDF or the transcript; BibTeX
// refuses a database in a hidden folder saying so too.
TEST_F(ZendriOpenTool, ReadsBeyondTheProjectAsPdflatexDoesButNeverHiddenFiles) {
  std::string const outside = folder.path("outside");
  struct Read {
    char const* name;
    std::string body;
    char const* refusal; // the refusal's words; null: read
  };
  std::vector<Read> const reads{
      {"parent", "\\input{../outside/shared}", nullptr},
      {"absolute", "\\input{" + outside + "/shared.tex}", nullptr},
      {"link", "\\input{shared/shared}", nullptr},
      {"bibliography", "\\nocite{k}\\bibliographystyle{plain}\\bibliography{../outside/lib}", nullptr},
      {"figure", "\\includegraphics{" + outside + "/pic.png}", nullptr},
      {"hidden", "\\input{.hidden/x}", ".hidden/x.tex' (a hidden file)"},
      {"dotlink", "\\input{hl/x}", "hl/x.tex' (a link to a hidden file)"},
      {"keylink", "\\input{key}", "key.tex' (a link to a hidden file)"},
      {"openin", "\\newread\\r\\openin\\r=key \\read\\r to\\x [\\x]\\closein\\r", "key.tex' (a link to a hidden file)"},
  };
  std::filesystem::path const programs = zendriOpenTool().parent_path();
  std::string const hxtTex = "timeout 120 '" + (programs / "hxt-tex").string() + "' --interaction nonstopmode --fmt '" +
                             (programs / "resources" / "formats" / "latex.dgst").string() + "' ";
  for (std::string const project : {"ours", "texlive", "hxt"}) {
    zendriOpenReadProject(folder, project);
    for (Read const& read : reads) {
      writeFile(folder.path(project + "/" + read.name + ".tex"),
                "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\nBefore.\n" + read.body +
                    "\nDone.\n\\end{document}\n");
    }
  }
  for (Read const& read : reads) {
    SCOPED_TRACE(read.name);
    std::string const root = std::string(read.name) + ".tex";
    auto const ours = run("--builtin ours/" + root);
    auto const texlive = run("--texlive texlive/" + root);
    // hxt-tex as pdflatex is run by hand: a pass, bibtex's when the document cites, two more.
    std::string const hxtRun = "cd '" + folder.path("hxt") + "' && " + hxtTex + root + " >/dev/null 2>&1 </dev/null";
    std::string hxtStatus = zendriOpenCapture(hxtRun);
    if (std::string(read.name) == "bibliography") {
      (void)zendriOpenCapture("cd '" + folder.path("hxt") + "' && '" + (programs / "hxt-bibtex").string() + "' " +
                              read.name + " >/dev/null 2>&1");
      (void)zendriOpenCapture(hxtRun);
      hxtStatus = zendriOpenCapture(hxtRun);
    }
    std::string const pdf = std::string(read.name) + ".pdf";
    std::string const hxtLog = readFile(folder.path("hxt/" + std::string(read.name) + ".log"));
    if (!read.refusal) {
      ASSERT_EQ(texlive.status, 0) << texlive.output;
      EXPECT_EQ(ours.status, 0) << ours.output;
      EXPECT_EQ(hxtStatus, "\nexit 0") << hxtLog;
      std::string const theirs = zendriOpenPdfText(folder.path("texlive/" + pdf));
      EXPECT_NE(theirs.find("Before."), std::string::npos) << theirs;
      EXPECT_EQ(zendriOpenPdfText(folder.path("ours/" + pdf)), theirs);
      EXPECT_EQ(zendriOpenPdfText(folder.path("hxt/" + pdf)), theirs);
      EXPECT_EQ(zendriOpenPdfImages(folder.path("ours/" + pdf)), zendriOpenPdfImages(folder.path("texlive/" + pdf)));
      EXPECT_EQ(zendriOpenPdfImages(folder.path("hxt/" + pdf)), zendriOpenPdfImages(folder.path("texlive/" + pdf)));
      continue;
    }
    for (auto const* result : {&ours, &texlive}) {
      EXPECT_EQ(result->status, 1) << result->output;
      EXPECT_NE(result->output.find("error: I can't read from file `"), std::string::npos) << result->output;
      EXPECT_NE(result->output.find(read.refusal), std::string::npos) << result->output;
      EXPECT_EQ(result->output.find("not found"), std::string::npos) << result->output;
    }
    EXPECT_NE(hxtLog.find(std::string("! I can't read from file `") + read.refusal + "."), std::string::npos) << hxtLog;
    for (std::string const project : {"ours", "texlive", "hxt"}) {
      for (std::string const& file : {pdf, ".zendritmp/" + pdf, std::string(read.name) + ".log",
                                     ".zendritmp/" + std::string(read.name) + ".log"}) {
        std::string const text = std::filesystem::exists(folder.path(project + "/" + file))
                                     ? (file.ends_with(".pdf") ? zendriOpenPdfText(folder.path(project + "/" + file))
                                                               : readFile(folder.path(project + "/" + file)))
                                     : std::string();
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << project << "/" << file;
        EXPECT_EQ(text.find("HIDDEN"), std::string::npos) << project << "/" << file;
      }
    }
  }
  // A bibliography database in a hidden folder: BibTeX, ours and the distribution's, says why.
  for (std::string const project : {"ours", "texlive"}) {
    writeFile(folder.path(project + "/.hidden/lib.bib"), readFile(outside + "/lib.bib"));
    writeFile(folder.path(project + "/hiddenbib.tex"), "\\documentclass{article}\n\\begin{document}\n\\nocite{k}"
                                                       "\\bibliographystyle{plain}\\bibliography{.hidden/lib}\n\\end{document}\n");
    auto const result = run((project == "ours" ? "--builtin " : "--texlive ") + project + "/hiddenbib.tex");
    EXPECT_NE(result.output.find("can't read from"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("(a hidden file)"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("could not find"), std::string::npos) << result.output;
  }
}

// Regression: the bibliography tools did not all read under the engine's rule. hxt-bibtex read
// any database (a hidden one, one behind a link into a hidden folder); on the distribution's
// route bibtex followed links blindly and biber read even hidden names, and no run was checked
// after the fact as the engine runs are, so the hidden file's text reached the PDF. Every route
// refuses them, saying why, and nothing of them reaches the bibliography or the PDF; a database
// one folder up is still read.
TEST_F(ZendriOpenTool, BibliographyToolsReadDatabasesUnderTheSameRule) {
  zendriOpenReadProject(folder, "project");
  writeFile(folder.path("outside/.secret/lib.bib"),
            "@book{k, author = {Ann Author}, title = {SECRET Title}, publisher = {P}, year = {2000}}\n");
  writeFile(folder.path("project/.hidden/lib.bib"), readFile(folder.path("outside/.secret/lib.bib")));
  std::filesystem::create_symlink("../outside/.secret/lib.bib", folder.path("project/keylib.bib"));
  struct Case {
    char const* name;
    char const* database; // as the document names it, without ".bib"
    char const* refusal;  // the refusal's words; null: read
  };
  std::vector<Case> const cases{
      {"hidden", ".hidden/lib", "I can't read from database file (a hidden file): .hidden/lib.bib"},
      {"link", "keylib", "I can't read from database file (a link to a hidden file): keylib.bib"},
      {"parent", "../outside/lib", nullptr},
  };
  std::filesystem::path const bibtexTool = zendriOpenTool().parent_path() / "hxt-bibtex";
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const bibtexRoot = std::string("bibtex-") + c.name;
    std::string const biberRoot = std::string("biber-") + c.name;
    writeFile(folder.path("project/" + bibtexRoot + ".tex"),
              std::string("\\documentclass{article}\n\\begin{document}\nBefore.\n\\nocite{k}\\bibliographystyle{plain}"
                          "\\bibliography{") + c.database + "}\n\\end{document}\n");
    writeFile(folder.path("project/" + biberRoot + ".tex"),
              std::string("\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{") +
                  c.database + ".bib}\n\\begin{document}\nBefore.\n\\nocite{k}\\printbibliography\n\\end{document}\n");
    writeFile(folder.path("project/" + bibtexRoot + ".aux"),
              std::string("\\citation{k}\n\\bibstyle{plain}\n\\bibdata{") + c.database + "}\n");
    std::string const tool = zendriOpenCapture("cd '" + folder.path("project") + "' && '" + bibtexTool.string() + "' " +
                                               bibtexRoot + " 2>&1");
    std::string const toolBbl = readFile(folder.path("project/" + bibtexRoot + ".bbl"));
    std::vector<std::pair<std::string, ZendriOpenRun>> const runs{
        {"ours, bibtex", run("--builtin project/" + bibtexRoot + ".tex")},
        {"texlive, bibtex", run("--texlive project/" + bibtexRoot + ".tex")},
        {"texlive, biber", run("--texlive project/" + biberRoot + ".tex")},
    };
    for (auto const& [route, result] : runs) {
      std::string const root = route.ends_with("biber") ? biberRoot : bibtexRoot;
      std::string const text = zendriOpenPdfText(folder.path("project/" + root + ".pdf"));
      EXPECT_EQ(text.find("SECRET"), std::string::npos) << route;
      if (!c.refusal) {
        EXPECT_EQ(result.status, 0) << route << result.output;
        EXPECT_NE(text.find("OutsideTitle"), std::string::npos) << route << text;
        continue;
      }
      EXPECT_EQ(result.status, 1) << route << result.output;
      EXPECT_NE(result.output.find(c.refusal), std::string::npos) << route << result.output;
    }
    if (!c.refusal) {
      EXPECT_NE(toolBbl.find("Outside Title"), std::string::npos) << tool;
      continue;
    }
    EXPECT_NE(tool.find(c.refusal), std::string::npos) << tool;
    EXPECT_EQ(toolBbl.find("SECRET"), std::string::npos) << toolBbl;
  }
}

// Writes stay below the project on every route, as before: a name that leaves it ("../",
// an absolute path), goes through a link leading outside or names a pipe is "I can't write on
// file", and nothing appears outside. The distribution (openout_any=p) judges names as written,
// so its run is asked only about those.
TEST_F(ZendriOpenTool, WritesOutsideTheProjectStayRefused) {
  zendriOpenReadProject(folder, "project");
  std::filesystem::path const programs = zendriOpenTool().parent_path();
  // A refused \openout ends a nonstop run, ours as pdflatex's: a root for each write.
  struct Write {
    char const* root;
    std::string name;  // as the document writes it
    std::string shown; // as the refusal names it
  };
  std::vector<Write> const writes{{"up", "../up.tex", "../up.tex"},
                                  {"absolute", folder.path("absolute.tex"), folder.path("absolute.tex")},
                                  {"through", "shared/through.tex", "shared/through.tex"},
                                  {"pipe", "|touch x", "|touch.tex"}};
  for (Write const& write : writes) {
    SCOPED_TRACE(write.root);
    std::string const root = std::string("project/") + write.root + ".tex";
    writeFile(folder.path(root), "\\documentclass{article}\n\\begin{document}\n\\immediate\\openout3=" + write.name +
                                     " \\immediate\\write3{x}\nNever.\n\\end{document}\n");
    auto const ours = run("--builtin " + root);
    EXPECT_EQ(ours.status, 1) << ours.output;
    EXPECT_NE(ours.output.find("error: I can't write on file `" + write.shown + "'."), std::string::npos) << ours.output;
    (void)zendriOpenCapture("cd '" + folder.path("project") + "' && timeout 120 '" + (programs / "hxt-tex").string() +
                            "' --interaction nonstopmode --fmt '" +
                            (programs / "resources" / "formats" / "latex.dgst").string() + "' " + write.root +
                            ".tex >/dev/null 2>&1 </dev/null");
    std::string const toolLog = readFile(folder.path(std::string("project/") + write.root + ".log"));
    EXPECT_NE(toolLog.find("! I can't write on file `" + write.shown + "'."), std::string::npos) << toolLog;
    EXPECT_NE(toolLog.find("*** (job aborted, file error in nonstop mode)"), std::string::npos) << toolLog;
    if (write.name.starts_with("..") || write.name.starts_with("/")) {
      auto const texlive = run("--texlive " + root);
      EXPECT_EQ(texlive.status, 1) << texlive.output;
      EXPECT_NE(texlive.output.find("I can't write on file `" + write.shown + "'."), std::string::npos)
          << texlive.output;
    }
  }
  for (char const* outside : {"up.tex", "absolute.tex", "outside/through.tex", "project/|touch.tex"}) {
    EXPECT_FALSE(std::filesystem::exists(folder.path(outside))) << outside;
  }
  writeFile(folder.path("project/inside.tex"), "\\documentclass{article}\n\\begin{document}\n"
                                               "\\immediate\\openout7=written.tex \\immediate\\write7{x}\\immediate\\closeout7\n"
                                               "Done.\n\\end{document}\n");
  auto const inside = run("--builtin project/inside.tex");
  EXPECT_EQ(inside.status, 0) << inside.output;
  EXPECT_NE(zendriOpenPdfText(folder.path("project/inside.pdf")).find("Done."), std::string::npos);
  // hxt-tex writes into the job's folder (the application keeps what a run writes to itself).
  (void)zendriOpenCapture("cd '" + folder.path("project") + "' && timeout 120 '" + (programs / "hxt-tex").string() +
                          "' --interaction nonstopmode --fmt '" +
                          (programs / "resources" / "formats" / "latex.dgst").string() +
                          "' inside.tex >/dev/null 2>&1 </dev/null");
  EXPECT_TRUE(std::filesystem::exists(folder.path("project/written.tex")));
}

// Regression: our engine wrote dot-files where pdflatex refuses (openout_any=p): a .latexmkrc
// written so is run by latexmk on the distribution's route, an .envrc by direnv. And a name
// that passes through a hidden folder as written (".git/../chap") was read, because the rule
// judged it once simplified. Every route refuses both, saying so, and nothing is written.
TEST_F(ZendriOpenTool, HiddenNamesAreNeitherWrittenNorReadThroughOnAnyRoute) {
  std::filesystem::path const programs = zendriOpenTool().parent_path();
  std::string const hxtTex = "timeout 120 '" + (programs / "hxt-tex").string() + "' --interaction nonstopmode --fmt '" +
                             (programs / "resources" / "formats" / "latex.dgst").string() + "' ";
  struct Case {
    char const* root;
    std::string body;
    std::string message; // as each route reports it
    char const* unwritten; // the file no route may leave behind; null for a read
  };
  std::vector<Case> const cases{
      {"latexmkrc", "\\immediate\\openout3=.latexmkrc \\immediate\\write3{x}", "I can't write on file `.latexmkrc'.",
       ".latexmkrc"},
      {"envrc", "\\immediate\\openout3=.envrc \\immediate\\write3{x}", "I can't write on file `.envrc'.", ".envrc"},
      {"git", "\\immediate\\openout3=.git/x \\immediate\\write3{x}", "I can't write on file `.git/x.tex'.",
       ".git/x.tex"},
      {"gitup", "\\input{.git/../chap}", "I can't read from file `.git/../chap.tex' (a hidden file)", nullptr},
  };
  for (std::string const project : {"ours", "texlive", "hxt"}) {
    std::filesystem::create_directories(folder.path(project + "/.git"));
    writeFile(folder.path(project + "/chap.tex"), "CHAPTER\n");
    for (Case const& c : cases) {
      writeFile(folder.path(project + "/" + c.root + ".tex"),
                "\\documentclass{article}\n\\begin{document}\nBefore.\n" + c.body + "\nDone.\n\\end{document}\n");
    }
  }
  for (Case const& c : cases) {
    SCOPED_TRACE(c.root);
    std::string const root = std::string(c.root) + ".tex";
    auto const ours = run("--builtin ours/" + root);
    auto const texlive = run("--texlive texlive/" + root);
    (void)zendriOpenCapture("cd '" + folder.path("hxt") + "' && " + hxtTex + root + " >/dev/null 2>&1 </dev/null");
    std::string const hxtLog = readFile(folder.path("hxt/" + std::string(c.root) + ".log"));
    for (auto const* result : {&ours, &texlive}) {
      EXPECT_EQ(result->status, 1) << result->output;
      EXPECT_NE(result->output.find("error: " + c.message), std::string::npos) << result->output;
    }
    EXPECT_NE(hxtLog.find("! " + c.message), std::string::npos) << hxtLog;
    for (std::string const project : {"ours", "texlive", "hxt"}) {
      if (c.unwritten) {
        EXPECT_FALSE(std::filesystem::exists(folder.path(project + "/" + c.unwritten))) << project;
      }
      std::string const pdf = folder.path(project + "/" + c.root + ".pdf");
      EXPECT_EQ(std::filesystem::exists(pdf) ? zendriOpenPdfText(pdf).find("CHAPTER") : std::string::npos,
                std::string::npos)
          << project;
    }
  }
}

// BibTeX styles through the application. One whose function body is nested 50,000 groups deep
// crashed the engine's BibTeX on its own recursion, and the application with it: it is read as
// bibtex reads it, with bibtex's two warnings (no fields; an entry type the style does not
// define). One that stops on a capacity ended the whole run as stopped abruptly, with no issue,
// no transcript and no PDF: the stop is an error of the run, its transcript is kept, and the
// document is typeset with the citation unresolved, as pdflatex gives it after bibtex's stop.
TEST_F(ZendriOpenTool, AStyleBibtexBarelyReadsOrStopsOnLeavesTheDocumentTypeset) {
  std::string opening;
  std::string closing;
  for (int line = 0; line < 50; ++line) {
    for (int group = 0; group < 1000; ++group) {
      opening += "{ ";
    }
    opening += "\n";
    closing += std::string(1000, '}') + "\n";
  }
  struct Case {
    char const* name;
    std::string style;
    int status;
    char const* issue;
    char const* transcript;
  };
  for (Case const& c : {Case{"deep", "ENTRY{}{}{}\nFUNCTION {f} {\n" + opening + closing + "}\nREAD\n", 0,
                             "warning: BibTeX: 2 warnings (see main.blg)",
                             "Warning--I didn't find any fields--line 1 of file style.bst"},
                        // A loop that leaves a string behind at every turn, stopped on the string
                        // count (as bibtex stops it).
                        Case{"fatal",
                             "ENTRY{}{}{}\nINTEGERS { i }\nREAD\nFUNCTION {t} { #0 'i := { #1 } { i #1 + 'i := "
                             "i int.to.str$ } while$ }\nEXECUTE {t}\n",
                             1, "error: BibTeX stopped with a fatal error (see main.blg)",
                             "Sorry---you've exceeded BibTeX's number of strings 200000"}}) {
    SCOPED_TRACE(c.name);
    std::string const project = c.name;
    writeFile(folder.path(project + "/style.bst"), c.style);
    writeFile(folder.path(project + "/d.bib"), "@misc{k, note={n}}\n");
    writeFile(folder.path(project + "/main.tex"), "\\documentclass{article}\n\\begin{document}\nCite \\cite{k}. Done.\n"
                                                  "\\bibliographystyle{style}\n\\bibliography{d}\n\\end{document}\n");
    auto const result = run("--timeout 300 --builtin " + project + "/main.tex");
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.issue), std::string::npos) << result.output;
    std::string const blg = readFile(folder.path(project + "/.zendritmp/main.blg"));
    EXPECT_NE(blg.find(c.transcript), std::string::npos) << blg;
    EXPECT_NE(zendriOpenPdfText(folder.path(project + "/main.pdf")).find("Cite[?].Done."), std::string::npos)
        << zendriOpenPdfText(folder.path(project + "/main.pdf"));
  }
}

// The "<file>: error: BibTeX..." and "<file>: error: Biber..." lines of a run's output, in order.
std::vector<std::string> zendriOpenBibliographyErrors(std::string const& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    end = end == std::string::npos ? output.size() : end;
    std::string const line = output.substr(start, end - start);
    if (line.find(": error: BibTeX") != std::string::npos || line.find(": error: Biber") != std::string::npos) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

// Regression: on the distribution's route a bibtex that ended with error messages (status 2: a
// style or database it could not open, a syntax error in the database) or stopped on a fatal
// error (status 3: a style that loops until BibTeX's 200,000 strings are used up), and a biber
// that stopped on an error (status 2), left no issue, and zendri-open exited 0 (or 1 only
// through a LaTeX error on the half-written bibliography). Each is now an error of the run, as
// on our engine's route (the same lines there for BibTeX, and the same exit status), the
// transcript is kept and the later passes still typeset the document, as pdflatex does after
// bibtex's stop; bibtex's warnings alone (status 0 from Debian's bibtex) stay no error on either
// route. What bibtex and biber themselves end with is checked on a run by hand.
TEST_F(ZendriOpenTool, AFailedBibliographyStepIsAnErrorOnBothRoutes) {
  if (!TexliveDistributionManager::defaultManager()->activeDistribution()) {
    GTEST_SKIP() << "needs TeX Live";
  }
  // Debian's plain.bst with format.names' count of names left never going down: every turn of
  // its loop reports an error and keeps a string, until the strings run out.
  std::string const plainPath = zendriOpenCapture("kpsewhich plain.bst 2>/dev/null");
  std::string style = readFile(plainPath.substr(0, plainPath.find('\n')));
  size_t const countDown = style.find("namesleft #1 -");
  ASSERT_NE(countDown, std::string::npos) << plainPath;
  style.replace(countDown, 14, "namesleft #1 m");
  std::string const cite = "\\documentclass{article}\n\\begin{document}\nCite \\cite{k}. Done.\n";
  auto bibtexRoot = [&](char const* styleName, char const* database) {
    return cite + "\\bibliographystyle{" + styleName + "}\n\\bibliography{" + database + "}\n\\end{document}\n";
  };
  auto biberRoot = [](char const* database) {
    return std::string("\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{") + database +
           "}\n\\begin{document}\nCite \\cite{k}. Done.\n\\printbibliography\n\\end{document}\n";
  };
  std::string const good = "@misc{k, author = {A. One and B. Two}, title = {T}, year = {2000}}\n";
  std::string const broken = good + "@misc{j note = {x}}\n";
  struct Case {
    char const* name;
    std::string root;
    std::string database; // d.bib
    std::string style;    // loop.bst, when not empty
    bool biber;
    int toolStatus;       // what bibtex or biber ends with, run by hand
    int status;           // what zendri-open ends with, on each route
    std::vector<std::string> errors;
    char const* transcript;
    char const* text;
  };
  std::vector<Case> const cases{
      {"warnings", bibtexRoot("plain", "d"), "@book{k, title = {T}, year = {2000}}\n", "", false, 0, 0, {},
       "(There were 3 warnings)", "Cite[1].Done."},
      {"nostyle", bibtexRoot("zdnosuchstyle", "d"), good, "", false, 2, 1,
       {"zdnosuchstyle.bst: error: BibTeX could not find zdnosuchstyle.bst", "main.blg: error: BibTeX: 2 errors (see main.blg)"},
       "(There were 2 error messages)", "Cite[?].Done."},
      {"nodatabase", bibtexRoot("plain", "zdnosuch"), good, "", false, 2, 1,
       {"zdnosuch.bib: error: BibTeX could not find zdnosuch.bib", "main.blg: error: BibTeX: 2 errors (see main.blg)"},
       "(There were 2 error messages)", "Cite[?].Done."},
      {"syntax", bibtexRoot("plain", "d"), broken, "", false, 2, 1, {"main.blg: error: BibTeX: 1 error (see main.blg)"},
       "(There was 1 error message)", "Cite[1].Done."},
      {"loop", bibtexRoot("loop", "d"), good, style, false, 3, 1,
       {"main.blg: error: BibTeX stopped with a fatal error (see main.blg)"},
       "Sorry---you've exceeded BibTeX's number of strings 200000", "Cite[1].Done."},
      {"biber-syntax", biberRoot("d.bib"), broken, "", true, 2, 1,
       {"main.blg: error: Biber: BibTeX subsystem: d.bib, line 2, syntax error: found \"note\", expected \",\" (see main.blg)"},
       "syntax error", "Cite[k].Done."},
      {"biber-nodatabase", biberRoot("zdnosuch.bib"), good, "", true, 2, 1,
       {"main.blg: error: Biber: Cannot find 'zdnosuch.bib'! (see main.blg)"}, "ERROR - Cannot find 'zdnosuch.bib'!",
       "Cite[k].Done."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Our engine has no Biber: there the biblatex documents are sent to the distribution.
    std::vector<std::string> routes{"--texlive"};
    if (!c.biber) {
      routes.push_back("--builtin");
    }
    routes.push_back("reference");
    for (std::string const& route : routes) {
      std::string const project = std::string(c.name) + "/" + route.substr(route.find_first_not_of('-'));
      writeFile(folder.path(project + "/main.tex"), c.root);
      writeFile(folder.path(project + "/d.bib"), c.database);
      if (!c.style.empty()) {
        writeFile(folder.path(project + "/loop.bst"), c.style);
      }
    }
    std::string const tool = c.biber ? "biber" : "bibtex";
    std::string const byHand = zendriOpenCapture("cd '" + folder.path(std::string(c.name) + "/reference") +
                                                 "' && pdflatex -interaction=nonstopmode main >/dev/null 2>&1; " + tool +
                                                 " main >/dev/null 2>&1");
    EXPECT_NE(byHand.find("exit " + std::to_string(c.toolStatus)), std::string::npos) << tool << ": " << byHand;
    for (std::string const& route : routes) {
      if (route == "reference") {
        continue;
      }
      SCOPED_TRACE(route);
      std::string const project = std::string(c.name) + "/" + route.substr(2);
      auto const result = run("--timeout 300 " + route + " " + project + "/main.tex");
      EXPECT_EQ(result.status, c.status) << result.output;
      EXPECT_EQ(zendriOpenBibliographyErrors(result.output), c.errors) << result.output;
      EXPECT_NE(readFile(folder.path(project + "/.zendritmp/main.blg")).find(c.transcript), std::string::npos);
      EXPECT_NE(zendriOpenPdfText(folder.path(project + "/main.pdf")).find(c.text), std::string::npos)
          << zendriOpenPdfText(folder.path(project + "/main.pdf"));
    }
  }
}

// A database entry on one line of 30,000 characters (a long abstract, as a generated database
// writes it): the engine's BibTeX stopped on its 20,000-character line buffer with a fatal
// error, and the citation stayed "[?]"; bibtex reads it, and so does ours now.
TEST_F(ZendriOpenTool, ADatabaseLineLongerThanBibtexsFirstBufferIsCited) {
  std::string abstract;
  for (int word = 0; abstract.size() < 30000; ++word) {
    abstract += "word" + std::to_string(word) + " ";
  }
  writeFile(folder.path("long/refs.bib"), "@article{k, author = {Ada Author}, title = {A Title}, journal = {J},"
                                          " year = {2001}, abstract = {" + abstract + "}}\n");
  writeFile(folder.path("long/main.tex"), "\\documentclass{article}\n\\begin{document}\nCite \\cite{k}. Done.\n"
                                          "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n");
  auto const result = run("--timeout 300 --builtin long/main.tex");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("error"), std::string::npos) << result.output;
  std::string const text = zendriOpenPdfText(folder.path("long/main.pdf"));
  EXPECT_NE(text.find("Cite[1].Done."), std::string::npos) << text;
  EXPECT_NE(text.find("[1]AdaAuthor.Atitle.J,2001."), std::string::npos) << text;
}

// The route zendri-open printed ("Route: ..."), without its label.
std::string zendriOpenRouteOf(std::string const& output) {
  size_t const at = output.find("Route: ");
  if (at == std::string::npos) {
    return std::string();
  }
  size_t const end = output.find('\n', at);
  return output.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

bool zendriOpenHasTexFile(std::string const& name) {
  return !hxc::test::commandLine(("kpsewhich " + name + " 2>/dev/null").c_str()).empty();
}

// Regression: biblatex's backend given by \PassOptionsToPackage (a thesis template does so in its
// configuration file) was not seen: Biber was chosen, stopped on "Cannot find 'main.bcf'", and the
// bibliography was empty. Passed in the document, in a file it \input's or in a configuration
// package of the project, the backend is BibTeX's, the route is the one the application shows,
// and the bibliography is there.
TEST_F(ZendriOpenTool, OptionsPassedToBiblatexChooseItsBackend) {
  if (!zendriOpenHasTexFile("biblatex.sty")) {
    GTEST_SKIP() << "biblatex is not installed";
  }
  std::string const body = "\\addbibresource{refs.bib}\n\\begin{document}\nSome text~\\cite{knuth84}.\n"
                           "\\printbibliography\n\\end{document}\n";
  std::string const pass = "\\PassOptionsToPackage{backend=bibtex}{biblatex}\n";
  struct Case {
    char const* name;
    std::string root;
    std::string configName; // "" for none
    std::string config;
  };
  std::vector<Case> const cases = {
      {"document", "\\documentclass{article}\n" + pass + "\\usepackage{biblatex}\n" + body, "", ""},
      {"input", "\\documentclass{article}\n\\input{config}\n\\usepackage{biblatex}\n" + body, "config.tex", pass},
      {"package", "\\documentclass{article}\n\\usepackage{thesisconfig}\n" + body, "thesisconfig.sty",
       "\\ProvidesPackage{thesisconfig}\n" + pass + "\\RequirePackage{biblatex}\n"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const project = c.name;
    writeFile(folder.path(project + "/refs.bib"), "@book{knuth84, author = {Donald E. Knuth}, title = {The {\\TeX}book},"
                                                  " publisher = {Addison-Wesley}, year = {1984}}\n");
    writeFile(folder.path(project + "/main.tex"), c.root);
    if (!c.configName.empty()) {
      writeFile(folder.path(project + "/" + c.configName), c.config);
    }
    auto const result = run("--timeout 300 " + project + "/main.tex");
    EXPECT_EQ(result.status, 0) << result.output;
    std::string const route = zendriOpenRouteOf(result.output);
    EXPECT_NE(route.find("bibliography by"), std::string::npos) << result.output;
    EXPECT_EQ(route.find("Biber"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Cannot find"), std::string::npos) << result.output;
    std::string const text = zendriOpenPdfText(folder.path(project + "/main.pdf"));
    EXPECT_NE(text.find("Sometext[1]."), std::string::npos) << text;
    EXPECT_NE(text.find("DonaldE.Knuth"), std::string::npos) << text;
    EXPECT_EQ(zendriOpenApplicationRoute(folder.path(project + "/main.tex"), folder.path(project + "-state.json")), route);
  }
}

// A class of the user's TeX tree (TEXMFHOME) that loads biblatex for Biber through a package of
// its own, only when the document chooses so with a class option (the switch the class declares
// and sets in its options): the route follows the option. Before, a load in any conditional was
// passed over, and the document's citations printed as their keys under BibTeX.
TEST_F(ZendriOpenTool, AnInstalledClassesOwnOptionChoosesItsBibliographyProgram) {
  if (!zendriOpenHasTexFile("biblatex.sty")) {
    GTEST_SKIP() << "biblatex is not installed";
  }
  std::string const tree = "home/texmf/tex/latex/thesisx/";
  writeFile(folder.path(tree + "thesisx.cls"),
            "\\NeedsTeXFormat{LaTeX2e}\n\\ProvidesClass{thesisx}\n"
            "\\newif\\ifthx@bibtex\n\\thx@bibtextrue\n"
            "\\DeclareOption{biber}{\\thx@bibtexfalse}\n"
            "\\DeclareOption*{\\PassOptionsToClass{\\CurrentOption}{report}}\n"
            "\\ProcessOptions\\relax\n\\LoadClass{report}\n"
            "\\ifthx@bibtex\n\\else\n  \\RequirePackage{thesisx-bib}\n\\fi\n");
  writeFile(folder.path(tree + "thesisx-bib.sty"),
            "\\ProvidesPackage{thesisx-bib}\n\\RequirePackage[backend=biber]{biblatex}\n");
  for (std::string const options : {"[biber]", ""}) {
    SCOPED_TRACE(options);
    std::string const project = options.empty() ? "plain" : "biber";
    writeFile(folder.path(project + "/main.tex"), "\\documentclass" + options + "{thesisx}\n\\begin{document}\nText.\n\\end{document}\n");
    auto const result = run("--timeout 300 " + project + "/main.tex");
    std::string const route = zendriOpenRouteOf(result.output);
    EXPECT_EQ(route.find("bibliography by Biber") != std::string::npos, !options.empty()) << result.output;
  }
}

// Regression: a class of the project that loads fontspec through a package of the project left
// the document in 8-bit mode (the route was taken before the package's parse reached the root),
// where fontspec stops it. It goes to a Unicode engine now; a class of the project that loads
// microtype is named as such where it sends the document to another engine.
TEST_F(ZendriOpenTool, AProjectClassThatLoadsFontspecGoesToAUnicodeEngine) {
  writeFile(folder.path("fonts/review.cls"), "\\NeedsTeXFormat{LaTeX2e}\n\\ProvidesClass{review}\n\\LoadClass{article}\n"
                                             "\\RequirePackage{reviewfonts}\n");
  writeFile(folder.path("fonts/reviewfonts.sty"), "\\ProvidesPackage{reviewfonts}\n\\RequirePackage{fontspec}\n");
  writeFile(folder.path("fonts/main.tex"), "\\documentclass{review}\n\\begin{document}\nA review.\n\\end{document}\n");
  auto const fonts = run("--timeout 300 fonts/main.tex");
  EXPECT_EQ(fonts.status, 0) << fonts.output;
  std::string const route = zendriOpenRouteOf(fonts.output);
  EXPECT_NE(route.find(", Unicode,"), std::string::npos) << fonts.output;
  EXPECT_EQ(fonts.output.find("requires either XeTeX or LuaTeX"), std::string::npos) << fonts.output;
  EXPECT_NE(zendriOpenPdfText(folder.path("fonts/main.pdf")).find("Areview."), std::string::npos);
  EXPECT_EQ(zendriOpenApplicationRoute(folder.path("fonts/main.tex"), folder.path("fonts-state.json")), route);

  writeFile(folder.path("micro/review.cls"), "\\ProvidesClass{review}\n\\LoadClass{article}\n\\RequirePackage{microtype}\n");
  writeFile(folder.path("micro/main.tex"), "\\documentclass{review}\n\\begin{document}\nA review.\n\\end{document}\n");
  auto const kept = run("--timeout 300 --builtin micro/main.tex");
  EXPECT_NE(kept.output.find("warning: microtype (loaded by review.cls) needs another engine than Zendri's own"),
            std::string::npos)
      << kept.output;
}

// Regression: a class of the distribution that loads fontspec (a journal's review template in
// tex/xelatex) was not read: the document ran in 8-bit mode and fontspec stopped it ("requires
// either XeTeX or LuaTeX"). It goes to a Unicode engine, as the application shows; the project's
// own class of the same name is read instead of the distribution's.
TEST_F(ZendriOpenTool, ADistributionClassThatLoadsFontspecGoesToAUnicodeEngine) {
  std::string found;
  for (char const* candidate : {"zbMATH", "simpleresumecv", "simplethesisdissertation", "bitart", "beaulivre"}) {
    std::string const path = hxc::test::commandLine(("kpsewhich " + std::string(candidate) + ".cls 2>/dev/null").c_str());
    // Classes known to load fontspec outside any condition.
    if (!path.empty() && readFile(path).find("fontspec") != std::string::npos) {
      found = candidate;
      break;
    }
  }
  if (found.empty()) {
    GTEST_SKIP() << "no class of the distribution that loads fontspec at its top level is installed";
  }
  SCOPED_TRACE(found);
  std::string const root = "\\documentclass{" + found + "}\n\\begin{document}\nText.\n\\end{document}\n";
  writeFile(folder.path("tree/main.tex"), root);
  auto const result = run("--timeout 300 tree/main.tex");
  std::string const route = zendriOpenRouteOf(result.output);
  EXPECT_NE(route.find(", Unicode,"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("requires either XeTeX or LuaTeX"), std::string::npos) << result.output;
  EXPECT_EQ(zendriOpenApplicationRoute(folder.path("tree/main.tex"), folder.path("tree-state.json")), route);

  writeFile(folder.path("own/main.tex"), root);
  writeFile(folder.path("own/" + found + ".cls"), "\\ProvidesClass{" + found + "}\n\\LoadClass{article}\n");
  auto const own = run("--timeout 300 own/main.tex");
  EXPECT_NE(zendriOpenRouteOf(own.output).find(", 8-bit,"), std::string::npos) << own.output;
}

// Regression: our engine's refusal of an EPS figure sent the user to the Cloud Typesetters when
// the installed distribution would serve, and a document whose EPS figure is written during its
// first pass (filecontents) stayed with our engine, its figure an empty frame. Both documents go
// to the distribution's LaTeX, dvips and ps2pdf, and the figure is in the PDF; kept with our
// engine, the refusal names the distribution.
TEST_F(ZendriOpenTool, EpsFiguresGoToTheInstalledDistribution) {
  if (!TexliveDistributionManager::defaultManager()->activeDistribution() ||
      hxc::test::commandLine("command -v dvips").empty() || hxc::test::commandLine("command -v ps2pdf").empty()) {
    GTEST_SKIP() << "needs TeX Live with dvips and ps2pdf";
  }
  std::string const figure = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 40\n"
                             "/Helvetica findfont 20 scalefont setfont\n10 12 moveto (EPSFIGURE) show\nshowpage\n%%EOF\n";
  std::string const document = "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n"
                               "A figure: \\includegraphics{figure}\n\\end{document}\n";
  writeFile(folder.path("present/figure.eps"), figure);
  writeFile(folder.path("present/main.tex"), document);
  writeFile(folder.path("written/main.tex"), "\\begin{filecontents*}[overwrite]{figure.eps}\n" + figure +
                                                 "\\end{filecontents*}\n" + document);
  for (char const* project : {"present", "written"}) {
    SCOPED_TRACE(project);
    auto const result = run(std::string("--timeout 300 ") + project + "/main.tex");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(zendriOpenRouteOf(result.output), "installed distribution, LaTeX\u2192dvips\u2192ps2pdf, 8-bit, no bibliography")
        << result.output;
    EXPECT_NE(zendriOpenPdfText(folder.path(std::string(project) + "/main.pdf")).find("EPSFIGURE"), std::string::npos);
  }
  auto const kept = run("--timeout 300 --builtin present/main.tex");
  EXPECT_NE(kept.output.find("error: Zendri's internal typesetter cannot process .eps files.  Please typeset with the "
                             "installed TeX distribution"),
            std::string::npos)
      << kept.output;
}

// Regression: an \input of a named pipe blocked the tool for good in the open of the included
// file (its own --timeout did not end it), as it froze the application's window. The pipe is
// refused unopened: the run ends at once, and the issue at the include's line says why.
TEST_F(ZendriOpenTool, AnIncludeThatIsANamedPipeIsRefusedAtOnce) {
  writeFile(folder.path("main.tex"),
            "\\documentclass{article}\n\\begin{document}\nBefore.\n\\input{fifo}\nAfter.\n\\end{document}\n");
  ASSERT_EQ(::mkfifo(folder.path("fifo.tex").c_str(), 0644), 0);
  // Its own --timeout is what failed here, so the run is bounded from outside as well.
  auto const result = run("--builtin --timeout 60 main.tex", folder.path("errors.txt"), "", "timeout 60");
  EXPECT_EQ(result.status, 1) << result.output << readFile(folder.path("errors.txt"));
  EXPECT_NE(result.output.find("main.tex:4: error: \u201Cfifo.tex\u201D is a named pipe, not a regular file"),
            std::string::npos)
      << result.output;
  // One issue: the engine's refusal of the same file is not listed beside it.
  EXPECT_EQ(result.output.find("(not a file)"), std::string::npos) << result.output;
}

// Regression: a device named with its full path (LaTeX looks for "/dev/zero.tex" first, the
// engine then refuses "/dev/zero" itself) was two issues at its line: the refusal, and LaTeX's
// "File `/dev/zero.tex' not found." that followed it. One refusal is one issue.
TEST_F(ZendriOpenTool, ADeviceNamedByItsPathIsOneIssue) {
  writeFile(folder.path("main.tex"),
            "\\documentclass{article}\n\\begin{document}\nBefore.\n\\input{/dev/zero}\nAfter.\n\\end{document}\n");
  auto const result = run("--builtin --timeout 60 main.tex", folder.path("errors.txt"), "", "timeout 90");
  EXPECT_EQ(result.status, 1) << result.output << readFile(folder.path("errors.txt"));
  EXPECT_NE(result.output.find("main.tex:4: error: I can't read from file `/dev/zero.tex' (not a file)."),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("not found"), std::string::npos) << result.output;
}

// Regression: every run of our engine started a kpsewhich of its own for the distribution's
// glyph list (glyphtounicode.tex, which the PDF's text is read by), though the distribution's
// index, kept from the last start, knows where the file is. A warm run starts none.
TEST_F(ZendriOpenTool, AWarmRunOfOurEngineStartsNoKpsewhich) {
  std::string const kpsewhich = hxc::test::commandOutput("command -v kpsewhich", true);
  if (kpsewhich.empty()) {
    GTEST_SKIP() << "no kpsewhich (texlive-binaries)";
  }
  std::string const asked = folder.path("asked.txt");
  writeFile(folder.path("bin/kpsewhich"), "#!/bin/sh\necho \"$*\" >> '" + asked + "'\nexec '" + kpsewhich + "' \"$@\"\n");
  std::filesystem::permissions(folder.path("bin/kpsewhich"), std::filesystem::perms::owner_all);
  writeFile(folder.path("main.tex"), "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
  std::string const path = "PATH='" + folder.path("bin") + ":" + hxc::test::commandOutput("printf %s \"$PATH\"") + "'";
  auto const first = run("--builtin main.tex", "/dev/null", path);
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_TRUE(std::filesystem::exists(asked)) << "the first run asks the distribution";
  std::filesystem::remove(asked);
  auto const warm = run("--builtin main.tex", "/dev/null", path);
  ASSERT_EQ(warm.status, 0) << warm.output;
  EXPECT_FALSE(std::filesystem::exists(asked)) << readFile(asked);
  EXPECT_NE(zendriOpenPdfText(folder.path("main.pdf")).find("Hello."), std::string::npos);
}

TEST_F(ZendriOpenTool, UsageAndMissingFilesAreErrors) {
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("--bogus main.tex").status, 2);
  EXPECT_EQ(run("absent.tex").status, 2);
}

} // namespace
} // namespace zd::test
