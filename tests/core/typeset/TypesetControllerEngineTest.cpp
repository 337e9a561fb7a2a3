// Full runs of the built-in engine through the typeset controller: plain TeX, and LaTeX with a
// bibliography and an index (our BibTeX and index processor as its steps), compared in pages
// and text with pdftex and pdflatex, the run's files in the hidden intermediate folder; each
// run's own write layer; a PDF that cannot be written; live runs resumed from saved states,
// reading their transcripts on from the log parser's state there; German index ordering; passes
// that settle at pdflatex's page numbers or stop at five; the index package's indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <sqlite3.h>

#include "common/core/Data.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/bibtex/Bibtex.h"
#include "core/typeset/LivePreviewCachingStatusManager.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/LiveTypesetContext.h"
#include "tex/host/SavedState.h"
#include "tex/host/TexResult.h"
#include "tex/host/Tex.h"
#include "tex/indexer/Indexer.h"
#include "tests/common/TestSupport.h"
#include "tests/core/typeset/ControllerEngineToolboxes.h"
#include "tests/core/typeset/SettlingDocuments.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"
#include "tools/TexToolSetup.h"

namespace zd::test {
namespace {

std::string controllerEngineRun(std::string const& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, count);
    }
    pclose(pipe);
  }
  return output;
}

int controllerEnginePdfPages(std::string const& pdf) {
  std::smatch match;
  std::string const info = controllerEngineRun("pdfinfo '" + pdf + "'");
  static std::regex const pages("Pages:\\s+(\\d+)");
  return std::regex_search(info, match, pages) ? std::stoi(match[1]) : -1;
}

// The PDF's words, whitespace and page breaks aside.
std::string controllerEnginePdfWords(std::string const& pdf) {
  std::string const text = controllerEngineRun("pdftotext -enc UTF-8 '" + pdf + "' -");
  std::string words;
  bool space = true;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '\f') {
      if (!space) {
        words.push_back(' ');
      }
      space = true;
    } else {
      words.push_back(c);
      space = false;
    }
  }
  return words;
}

class TypesetControllerEngine : public ::testing::Test {
protected:
  // `injected` false: the application's own engine objects (no toolbox factory given).
  void start(std::string const& rootName, std::function<void(TypesetParams&)> const& edit,
             std::string const& reverseLookup = {}, bool injected = true,
             std::optional<uint64_t> liveStallStepLimit = std::nullopt) {
    root = folder.path(rootName);
    toolboxes = std::make_shared<ControllerEngineToolboxes>(folder.root(), overlay);
    controller = std::make_shared<TypesetController>();
    TypesetControllerEnvironment environment;
    if (injected) {
      environment.toolboxFactory = [t = toolboxes](TypesetterSpec const& spec) { return t->make(spec); };
    }
    environment.texliveAvailable = [] { return true; };
    environment.reverseLookupPath = hxc::String(reverseLookup);
    environment.liveStallStepLimit = liveStallStepLimit;
    ASSERT_EQ(controller->safeInit(controllerTestSettings(), delegate, environment), nullptr);
    TypesetControllerConfig config;
    config.typesetConfig = typesetTestConfig(edit);
    config.fileSet = typesetTestFileSet(workspace, {hxc::String(root)});
    if (auto document = std::dynamic_pointer_cast<TypesetFakeDocument>(config.fileSet->rootDocumentCommon())) {
      document->contents = hxc::String(rootContents);
      document->encodingValue = rootEncoding;
    }
    config.workspaceFolder = hxc::String(folder.root());
    config.typesetFileName = hxc::String(std::filesystem::path(root).filename().string());
    controller->setConfiguration(config);
  }

  std::shared_ptr<TypesetJob> typeset() {
    std::shared_ptr<TypesetJob> finished;
    bool done = false;
    controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](std::shared_ptr<TypesetJob> const& job) {
      finished = job;
      done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, std::chrono::milliseconds(60000)));
    controller->waitForResultHandling();
    return finished;
  }

  std::string reference(std::string const& command, std::string const& name) {
    std::string const out = folder.path("reference");
    std::filesystem::create_directories(out);
    for (auto const& entry : std::filesystem::directory_iterator(folder.root())) {
      if (entry.is_regular_file()) {
        std::filesystem::copy_file(entry.path(), out + "/" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
    (void)controllerEngineRun("cd '" + out + "' && " + command);
    return out + "/" + name;
  }

  // Waits until no run is underway and every result is handled.
  // live.tex, the document of the live cases (its source made by controllerEngineLiveSource),
  // on disk and in the editor's buffer, typeset live with plain TeX by our engine.
  void startLiveDocument(std::optional<uint64_t> liveStallStepLimit = std::nullopt);

  bool waitUntilIdle() {
    bool idle = runMainLoopUntil(
        [&] {
          return !controller->jobInChannel(kLiveTypeset) && !controller->jobInChannel(kLiveCatchup) &&
                 !controller->jobInChannel(kFullTypeset);
        },
        std::chrono::milliseconds(60000));
    controller->waitForResultHandling();
    runMainLoopFor(std::chrono::milliseconds(20));
    return idle;
  }

  std::string shownText() {
    std::shared_ptr<DisplayOutput> shown;
    {
      std::lock_guard<std::mutex> lock(delegate->mutex);
      if (delegate->viewerOutputs.empty()) {
        return {};
      }
      shown = delegate->viewerOutputs.back();
    }
    std::string const pdf = folder.path("shown.pdf");
    if (TypesetController::writeNodeDocumentToPath(shown->nodeDocument(), shown->fileAccessSet(), hxc::String(pdf))) {
      return {};
    }
    return controllerEnginePdfWords(pdf);
  }

  size_t catchups() {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    size_t count = 0;
    for (auto const& job : delegate->completedJobs) {
      count += job->typesetBehaviour() == TypesetBehaviourAutomatic ? 1 : 0;
    }
    return count;
  }

  ScratchFolder folder;
  std::string root;
  // The text of the root document in the file set (as its editor holds it).
  std::string rootContents;
  // The encoding the root document's file is in (unknown: the user's setting).
  std::optional<hxc::PlatformEncoding> rootEncoding;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> overlay = [] {
    auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
    (void)layer->safeInit();
    return layer;
  }();
  std::shared_ptr<ControllerRecordingDelegate> delegate = std::make_shared<ControllerRecordingDelegate>();
  std::shared_ptr<ControllerHashWorkspace> workspace = std::make_shared<ControllerHashWorkspace>();
  std::shared_ptr<ControllerEngineToolboxes> toolboxes;
  std::shared_ptr<TypesetController> controller;
};

TEST_F(TypesetControllerEngine, PlainTeXTypesetsToThePagesAndTextOfPdftex) {
  std::string source = "\\hsize=3in \\vsize=2in\n";
  for (int i = 0; i < 12; ++i) {
    source += "Paragraph " + std::to_string(i) +
              " of a plain document: the quick brown fox jumps over the lazy dog, twice over.\\par\n";
  }
  source += "\\bye\n";
  writeFile(folder.path("plain.tex"), source);
  start("plain.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  std::string const pdf = folder.path("plain.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // "Hide intermediate files" is on for new projects: the transcript is in the hidden folder.
  EXPECT_TRUE(std::filesystem::exists(folder.path(".zendritmp/plain.log")));
  EXPECT_FALSE(std::filesystem::exists(folder.path("plain.log")));
  EXPECT_GT(controller->writtenPdfKey(), 0);
  std::string const expected = reference("pdftex -interaction=nonstopmode plain.tex", "plain.pdf");
  ASSERT_TRUE(std::filesystem::exists(expected));
  EXPECT_EQ(controllerEnginePdfPages(pdf), controllerEnginePdfPages(expected));
  EXPECT_EQ(controllerEnginePdfWords(pdf), controllerEnginePdfWords(expected));
  // The viewer got the pages, the log display the run's log.
  std::lock_guard<std::mutex> lock(delegate->mutex);
  EXPECT_EQ(delegate->viewerOutputs.size(), 1u);
  ASSERT_EQ(delegate->logs.size(), 1u);
  EXPECT_EQ(delegate->logs[0], job->result()->log());
}

// Regression: the engine runs inside the application, and an expansion nested without end (a
// 20-byte macro, a chain of 100,000 \csname) ran its job thread out of stack and ended the whole
// program. Each run now ends on TeX's capacity error in its transcript, which the log lists as an
// error of the document; the process goes on, and the next run of the fixed document typesets.
// The job's thread has the 8 MiB the engine's step asks for (it asked 16).
TEST_F(TypesetControllerEngine, ExpansionNestedWithoutEndIsAnErrorOfTheRunAndTheNextRunTypesets) {
  std::string chain;
  for (int i = 1; i <= 100000; ++i) {
    chain += i % 100 == 0 ? "\\csname\n" : "\\csname";
  }
  std::string const bodies[] = {"\\def\\a{\\number\\a}\\a\n\\bye\n", chain + "\\bye\n"};
  bool started = false;
  for (std::string const& body : bodies) {
    writeFile(folder.path("deep.tex"), body);
    if (!started) {
      start("deep.tex", [](TypesetParams& p) {
        p.setFormat(TypesetFormatPlainTex);
        p.setTypesetEngine(TypesetEngineZendriTeX);
      });
      started = true;
    }
    auto job = typeset();
    ASSERT_NE(job, nullptr);
    ASSERT_NE(job->result(), nullptr);
    // On the 8 MiB thread of a chain that holds the built-in engine's step.
    auto const local = std::dynamic_pointer_cast<LocalTypesetJob>(job);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->queueStackSize(), 8388608u);
    auto const log = job->result()->log();
    ASSERT_NE(log, nullptr);
    std::string transcripts;
    for (auto const& record : log->plainLog()) {
      if (record.tool == TexToolZendriTeX) {
        transcripts += record.fullText().getStdString();
      }
    }
    EXPECT_NE(transcripts.find("\n! TeX capacity exceeded, sorry [expansion depth=10000].\n"),
              std::string::npos)
        << transcripts;
    bool listed = false;
    for (auto const& issue : log->errors()) {
      listed = listed || issue->text().findSubstring(
                             "TeX capacity exceeded, sorry [expansion depth=10000]") >= 0;
    }
    EXPECT_TRUE(listed) << transcripts;
  }
  writeFile(folder.path("deep.tex"), "Fixed.\n\\bye\n");
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
  EXPECT_NE(controllerEnginePdfWords(folder.path("deep.pdf")).find("Fixed."), std::string::npos);
}

// The project's PDF is the typesetting's output: with SOURCE_DATE_EPOCH set it carries that
// moment as its creation date, in universal time, as the engine takes the run's date from it
// and as pdftex dates its PDF. (The application dated it by the clock whatever the environment
// said.)
TEST_F(TypesetControllerEngine, TheProjectsPdfIsDatedBySourceDateEpoch) {
  char const* const before = std::getenv("SOURCE_DATE_EPOCH");
  std::optional<std::string> const saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", "1234567890", 1), 0);
  writeFile(folder.path("dated.tex"), "Dated in \\the\\year.\n\\bye\n");
  start("dated.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  auto job = typeset();
  EXPECT_TRUE(waitUntilIdle());
  if (saved) {
    setenv("SOURCE_DATE_EPOCH", saved->c_str(), 1);
  } else {
    unsetenv("SOURCE_DATE_EPOCH");
  }
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  std::string const pdf = folder.path("dated.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(controllerEngineRun("pdfinfo -rawdates '" + pdf + "' | sed -n 's/^CreationDate: *//p'"),
            "D:20090213233130Z\n");
}

// The application's own engine objects: the format built with the programs, our macros beside
// them, the distribution's classes, fonts and bibliography styles found by name.
TEST_F(TypesetControllerEngine, TheApplicationsOwnEngineSetUpTypesetsLatexWithABibliography) {
  writeFile(folder.path("refs.bib"),
            "@book{knuth, author = {Donald E. Knuth}, title = {The {\\TeX}book}, publisher = {Addison-Wesley},"
            " year = {1984}}\n");
  writeFile(folder.path("small.tex"),
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n\\section{Start}\n"
            "A small document that cites a book~\\cite{knuth}.\n"
            "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n");
  start("small.tex",
        [](TypesetParams& p) {
          p.setFormat(TypesetFormatLatex);
          p.setTypesetEngine(TypesetEngineZendriTeX);
          p.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
        },
        {}, /*injected=*/false);
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
  EXPECT_EQ(toolboxes->made, 0) << "no injected factory was asked";
  std::string const pdf = folder.path("small.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_TRUE(std::filesystem::exists(folder.path(".zendritmp/small.bbl"))) << "the style came from the distribution";
  std::string const expected = reference(
      "pdflatex -interaction=nonstopmode small.tex && bibtex small && "
      "pdflatex -interaction=nonstopmode small.tex && pdflatex -interaction=nonstopmode small.tex",
      "small.pdf");
  ASSERT_TRUE(std::filesystem::exists(expected));
  EXPECT_EQ(controllerEnginePdfPages(pdf), controllerEnginePdfPages(expected));
  EXPECT_EQ(controllerEnginePdfWords(pdf), controllerEnginePdfWords(expected));
}

TEST_F(TypesetControllerEngine, LatexWithABibliographyAndAnIndexMatchesPdflatexBibtexMakeindex) {
  writeFile(folder.path("refs.bib"),
            "@book{knuth, author = {Donald E. Knuth}, title = {The {\\TeX}book}, publisher = {Addison-Wesley},"
            " year = {1984}}\n"
            "@book{lamport, author = {Leslie Lamport}, title = {{\\LaTeX}: A Document Preparation System},"
            " publisher = {Addison-Wesley}, year = {1994}}\n");
  writeFile(folder.path("book.tex"),
            "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n\\begin{document}\n"
            "Knuth wrote a book\\index{Knuth} on typesetting~\\cite{knuth}.\n"
            "Lamport\\index{Lamport} wrote another~\\cite{lamport}.\n\\newpage\n"
            "More on Knuth\\index{Knuth} and on fonts\\index{fonts}.\n"
            "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\printindex\n\\end{document}\n");
  // The tool set-up's BibTeX paths are the project folder's: the style comes from TeX Live.
  std::string const bst = controllerEngineRun("kpsewhich plain.bst");
  ASSERT_FALSE(bst.empty());
  std::filesystem::copy_file(bst.substr(0, bst.find('\n')), folder.path("plain.bst"));
  start("book.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatLatex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
    p.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
    p.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex("")});
  });
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
  std::string const pdf = folder.path("book.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // Guards "Hide intermediate files" being ignored by our engine: the run's files are in the
  // hidden folder, none beside the root.
  for (std::string const written : {"book.aux", "book.bbl", "book.blg", "book.idx", "book.ind", "book.ilg", "book.log"}) {
    EXPECT_TRUE(std::filesystem::exists(folder.path(".zendritmp/" + written))) << written;
    EXPECT_FALSE(std::filesystem::exists(folder.path(written))) << written;
  }
  std::string const expected = reference(
      "pdflatex -interaction=nonstopmode book.tex && bibtex book && makeindex book && "
      "pdflatex -interaction=nonstopmode book.tex && pdflatex -interaction=nonstopmode book.tex",
      "book.pdf");
  ASSERT_TRUE(std::filesystem::exists(expected));
  EXPECT_EQ(controllerEnginePdfPages(pdf), controllerEnginePdfPages(expected));
  std::string const words = controllerEnginePdfWords(pdf);
  EXPECT_EQ(words, controllerEnginePdfWords(expected));
  EXPECT_NE(words.find("The TEXbook"), std::string::npos) << words;
  EXPECT_NE(words.find("Knuth, 1"), std::string::npos) << words;

  // A second run starts from the first one's files (its own layer, adopted on completion) and
  // uses the same engine objects.
  auto layerAfterFirst = controller->fullWriteLayer();
  ASSERT_NE(layerAfterFirst->fileAtPath("book.aux"), nullptr);
  auto second = typeset();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->status(), TypesetJobStatusCompleted);
  EXPECT_NE(controller->fullWriteLayer(), layerAfterFirst);
  EXPECT_EQ(toolboxes->made, 1);
}

// Fault guarded: the index entries were read in the encoding the user prefers, whatever the
// root file's own: with ISO Latin 1 preferred, a cloud project's root (kept in UTF-8 whatever
// the preference) had "CafÃ©" in its index. They are read in the root's encoding. (The
// Unicode engine writes the entry's characters as they are; the 8-bit one writes ^^c3^^a9.)
TEST_F(TypesetControllerEngine, AnIndexIsReadInTheRootFilesOwnEncodingWhateverTheUserPrefers) {
  auto const settings = Settings::sharedSettings();
  struct Preferred {
    std::shared_ptr<Settings> settings;
    hxc::PlatformEncoding before;
    ~Preferred() { settings->setExtendedEncoding(before); }
  } const restore{settings, settings->extendedEncoding()};
  settings->setExtendedEncoding(0x0201); // ISO Latin 1
  writeFile(folder.path("cafe.tex"), "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n"
                                     "\\begin{document}\nCaf\u00E9\\index{Caf\u00E9} au lait.\n\\printindex\n"
                                     "\\end{document}\n");
  rootEncoding = hxc::kPlatformEncodingUTF8;
  start("cafe.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatLatex);
    p.setTypesetEngine(TypesetEngineZendriTeXUnicode);
    p.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex("")});
  });
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
  std::string const index = readFile(folder.path(".zendritmp/cafe.ind"));
  EXPECT_NE(index.find("\\item Caf\u00E9, 1"), std::string::npos) << index;
  EXPECT_EQ(index.find("\u00C3"), std::string::npos) << index;
  std::string const words = controllerEnginePdfWords(folder.path("cafe.pdf"));
  EXPECT_NE(words.find("Caf\u00E9, 1"), std::string::npos) << words;
}

TEST_F(TypesetControllerEngine, APdfThatCannotBeWrittenIsAnErrorOfTheRunAndNotStamped) {
  writeFile(folder.path("plain.tex"), "Hello.\\bye\n");
  start("plain.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  // A folder where the PDF should be: the file cannot replace it.
  std::filesystem::create_directories(folder.path("plain.pdf/inside"));
  hxc::test::CerrCapture capture;
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(controller->writtenPdfKey(), -1) << "the written key is stamped only on success";
  bool reported = false;
  for (auto const& issue : job->result()->log()->allIssues()) {
    reported = reported || issue->text().findSubstring("The PDF could not be written") >= 0;
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path("plain.pdf")));
  // The error stream says so too, and names a destination whose folder is out of reach.
  std::shared_ptr<DisplayOutput> shown;
  {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    ASSERT_FALSE(delegate->viewerOutputs.empty());
    shown = delegate->viewerOutputs.back();
  }
  EXPECT_NE(TypesetController::writeNodeDocumentToPath(shown->nodeDocument(), shown->fileAccessSet(),
                                                       hxc::String(folder.path("no/such/folder/plain.pdf"))),
            nullptr);
  std::string const text = capture.text();
  EXPECT_NE(text.find("Failed to write typeset PDF to its designated output location: "), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR: Cannot write typeset PDF to its designated output location as we do not have access "
                      "to the parent folder.\n"),
            std::string::npos)
      << text;
}

// A transcript that cannot be written beside the PDF is an error of the run, shown with its
// pages in the issue list. Regression: the run ended as crashed, so the log display was
// cleared and the error it had added was never seen.
TEST_F(TypesetControllerEngine, AnIntermediateFileThatCannotBeWrittenIsListedWithTheRunsLog) {
  writeFile(folder.path("plain.tex"), "Hello.\\bye\n");
  start("plain.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  // A file where the hidden folder of the run's files should be: nothing can be written in it
  // (as in a project folder the user may read but not write).
  writeFile(folder.path(".zendritmp"), "not a folder\n");
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  std::lock_guard<std::mutex> lock(delegate->mutex);
  ASSERT_EQ(delegate->logs.size(), 1u);
  ASSERT_NE(delegate->logs[0], nullptr) << "the log display was cleared";
  bool listed = false;
  for (auto const& issue : delegate->logs[0]->allIssues()) {
    listed = listed || (issue->text().findSubstring("The intermediate files could not be written") >= 0 &&
                        issue->type() == hxt::kError);
  }
  EXPECT_TRUE(listed);
  EXPECT_EQ(delegate->viewerOutputs.size(), 1u) << "the run's pages are still shown";
  EXPECT_TRUE(std::filesystem::exists(folder.path("plain.pdf")));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.path(".zendritmp")));
}

// A root file that is gone when the run starts: the transcript names it as pdftex's does (on the
// "**" line and in the stop's context), where it showed an empty line.
TEST_F(TypesetControllerEngine, AMissingRootFileIsNamedInTheTranscriptAsPdftexNamesIt) {
  start("absent.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  std::string const log = readFile(folder.path(".zendritmp/texput.log"));
  // From the "**" line to the end of the stop, the lines TeX writes in every transcript.
  auto const stop = [](std::string const& text) {
    size_t const begin = text.find("\n**");
    size_t const end = text.find("*** (job aborted");
    return begin == std::string::npos || end == std::string::npos ? text : text.substr(begin, end - begin);
  };
  EXPECT_EQ(stop(log), "\n**absent.tex\n\n! Emergency stop.\n<*> absent.tex\n              \n") << log;
  if (std::system("command -v pdftex >/dev/null 2>&1") == 0) {
    std::string const theirs = reference("pdftex -interaction=nonstopmode absent.tex </dev/null", "texput.log");
    EXPECT_EQ(stop(log), stop(readFile(theirs)));
  }
}

// A file the run cannot find is named with the bundle that holds it.
TEST_F(TypesetControllerEngine, AMissingFileBecomesAnIssueNamingItsBundle) {
  std::string const database = folder.path("reverselookup.db");
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle,
                         "CREATE TABLE dictionary (key TEXT, value TEXT);"
                         "INSERT INTO dictionary VALUES ('zdmissingmacros.tex', 'texlive-zd-extra');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  writeFile(folder.path("needs.tex"), "\\batchmode\\input zdmissingmacros\nText.\\bye\n");
  start("needs.tex",
        [](TypesetParams& p) {
          p.setFormat(TypesetFormatPlainTex);
          p.setTypesetEngine(TypesetEngineZendriTeX);
        },
        database);
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  bool named = false;
  for (auto const& issue : job->result()->log()->allIssues()) {
    if (issue->type() == hxt::kMissingBundle) {
      named = issue->bundleId() == hxc::String("texlive-zd-extra") &&
              issue->text().findSubstring("zdmissingmacros.tex") >= 0;
    }
  }
  EXPECT_TRUE(named);
}

TEST_F(TypesetControllerEngine, ASearchPathChangeRebuildsTheEngineAnUnrelatedChangeDoesNot) {
  auto settings = Settings::sharedSettings();
  hxc::String const before = settings->texinputsPath();
  writeFile(folder.path("plain.tex"), "Hello.\\bye\n");
  start("plain.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  ASSERT_NE(typeset(), nullptr);
  EXPECT_EQ(toolboxes->made, 1);
  settings->observable()->notify(); // some other setting: the (empty) search paths did not change
  ASSERT_NE(typeset(), nullptr);
  EXPECT_EQ(toolboxes->made, 1);
  settings->setTexinputsPath(hxc::String(folder.path("inputs")));
  ASSERT_NE(typeset(), nullptr);
  EXPECT_EQ(toolboxes->made, 2);
  settings->setTexinputsPath(before);
}

TEST_F(TypesetControllerEngine, CleaningForgetsTheHashesAndDeletesTheLastRunsFiles) {
  writeFile(folder.path("plain.tex"), "Hello.\\bye\n");
  start("plain.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  ASSERT_NE(typeset(), nullptr);
  ASSERT_TRUE(std::filesystem::exists(folder.path(".zendritmp/plain.log")));
  ASSERT_EQ(workspace->updateCount(), 1) << "a clean run stored its hashes";
  bool cleaned = false;
  controller->cleanIntermediateFiles([&] { cleaned = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return cleaned; }));
  EXPECT_FALSE(std::filesystem::exists(folder.path(".zendritmp/plain.log")));
  EXPECT_TRUE(std::filesystem::exists(folder.path("plain.pdf")));
  EXPECT_EQ(workspace->updateCount(), 2);
  std::lock_guard<std::mutex> lock(workspace->mutex);
  EXPECT_TRUE(workspace->hashes.empty());
}

// Guards a smart run of ours skipping its engine pass for an unchanged project, which then had
// no pages to show: every step of our engine's run runs, whatever the stored hashes say.
TEST_F(TypesetControllerEngine, OurRunStartsWithItsEngineEvenWhenNothingChanged) {
  writeFile(folder.path("plain.tex"), "Hello.\\bye\n");
  start("plain.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  ASSERT_NE(typeset(), nullptr);
  ASSERT_EQ(workspace->updateCount(), 1) << "a clean run stored its hashes";
  auto second = std::dynamic_pointer_cast<LocalTypesetJob>(typeset());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->status(), TypesetJobStatusCompleted);
  // Whatever ran before, the first pass runs; it changes nothing a pass reads (plain TeX writes
  // no aux file), so no other follows.
  auto const steps = second->operations();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]->outcome()->status(), TypesetOperationOutcomeStatusSucceeded);
  EXPECT_NE(second->result()->hxtexResult(), nullptr) << "the run has its pages";

  // An unsaved project's text reaches our engine from memory: no copy of it is written to the
  // project's temporary typesetting folder.
  workspace->unsaved = true;
  workspace->temporaryPath = hxc::String(folder.path("temporary"));
  std::filesystem::create_directories(folder.path("temporary"));
  ASSERT_NE(typeset(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder.path("temporary/root.tex")));
}

TEST_F(TypesetControllerEngine, AnUnsavedTranslationIsTypesetFromMemory) {
  {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    delegate->translation = "Typeset from the translation.\\bye\n";
  }
  start("notes.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  ASSERT_FALSE(std::filesystem::exists(folder.path("notes.tex")));
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_NE(controllerEnginePdfWords(folder.path("notes.pdf")).find("Typeset from the translation."), std::string::npos);
}

// The engine names its transcript texput.log when it never learnt the job's name (the root file
// could not be read): the step still succeeds on that transcript, which says what went wrong.
TEST_F(TypesetControllerEngine, AMissingRootIsReportedFromTexputLog) {
  start("vanished.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  ASSERT_FALSE(std::filesystem::exists(folder.path("vanished.tex")));
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  std::string all;
  for (auto const& record : job->result()->log()->plainLog()) {
    all += record.fullText().getStdString();
  }
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << all;
  EXPECT_NE(all.find("no log - defaulting to texput.log:\n"), std::string::npos) << all;
  std::string errors;
  for (auto const& issue : job->result()->log()->errors()) {
    errors += issue->text().getStdString() + "\n";
  }
  EXPECT_NE(errors.find("Emergency stop."), std::string::npos) << errors << all;
}

// A format file that cannot be read is an error of the request, shown as an issue; the next
// request tries again.
TEST_F(TypesetControllerEngine, AMissingFormatIsATypesetIssueAndIsTriedAgain) {
  writeFile(folder.path("plain.tex"), "Hello.\\bye\n");
  auto attempts = std::make_shared<int>(0);
  controller = std::make_shared<TypesetController>();
  TypesetControllerEnvironment environment;
  environment.toolboxFactory = [attempts](TypesetterSpec const&)
      -> std::pair<std::shared_ptr<ZendriTeXToolbox>, std::shared_ptr<hxc::BaseError<>>> {
    ++*attempts;
    return {nullptr, hxc::makeError("cannot read the format plain.dgst")};
  };
  ASSERT_EQ(controller->safeInit(controllerTestSettings(), delegate, environment), nullptr);
  TypesetControllerConfig config;
  config.typesetConfig = typesetTestConfig([](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
  });
  config.fileSet = typesetTestFileSet(workspace, {hxc::String(folder.path("plain.tex"))});
  controller->setConfiguration(config);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] {
      std::lock_guard<std::mutex> lock(delegate->mutex);
      return delegate->logs.size() == static_cast<size_t>(attempt);
    }));
    EXPECT_EQ(*attempts, attempt);
    EXPECT_FALSE(controller->typesetInProgress());
  }
  std::lock_guard<std::mutex> lock(delegate->mutex);
  auto issues = delegate->logs.back()->allIssues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_GE(issues[0]->text().findSubstring("cannot read the format plain.dgst"), 0);
}

std::string controllerEngineLiveSource(std::string const& first) {
  std::string source = "\\hsize=3in \\vsize=2in\n";
  for (int i = 0; i < 8; ++i) {
    source += (i == 1 ? first : "Paragraph " + std::to_string(i)) +
              " of a live document: the quick brown fox jumps over the lazy dog.\\par\n";
  }
  return source + "\\bye\n";
}

void TypesetControllerEngine::startLiveDocument(std::optional<uint64_t> liveStallStepLimit) {
  std::string const source = controllerEngineLiveSource("Paragraph 1");
  writeFile(folder.path("live.tex"), source);
  overlay->addTextFile(hxc::String(source), "live.tex");
  start(
      "live.tex",
      [](TypesetParams& p) {
        p.setFormat(TypesetFormatPlainTex);
        p.setTypesetEngine(TypesetEngineZendriTeX);
        p.setBehaviour(TypesetBehaviourLive);
      },
      {}, true, liveStallStepLimit);
}

// A live PDF that cannot be written is one more issue of the log on show. Regression: the log
// shown was replaced by one holding only that failure, and the run's issues left the sidebar.
TEST_F(TypesetControllerEngine, APdfWriteThatFailsKeepsTheRunsIssuesBesideIt) {
  std::string const source = controllerEngineLiveSource("\\undefinedcommand Paragraph 1");
  writeFile(folder.path("live.tex"), source);
  overlay->addTextFile(hxc::String(source), "live.tex");
  start("live.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
    p.setBehaviour(TypesetBehaviourLive);
  }, {}, true);
  std::filesystem::create_directories(folder.path("live.pdf/inside"));
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 8), 1, hxc::String(root), 1});
  ASSERT_TRUE(waitUntilIdle());
  auto const texts = [](std::shared_ptr<TypesetLog> const& log) {
    std::string joined;
    for (auto const& issue : log->allIssues()) {
      joined += issue->text().getStdString() + "\n";
    }
    return joined;
  };
  ASSERT_FALSE(delegate->logs.empty());
  ASSERT_NE(texts(delegate->logs.back()).find("Undefined control sequence"), std::string::npos);
  size_t const shown = delegate->logs.size();
  bool written = false;
  controller->writePDFAndCall([&] { written = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return written && delegate->logs.size() > shown; }, std::chrono::milliseconds(60000)));
  std::string const after = texts(delegate->logs.back());
  EXPECT_NE(after.find("The PDF could not be written"), std::string::npos) << after;
  EXPECT_NE(after.find("Undefined control sequence"), std::string::npos) << after;
}

// A typeset asked for with live behaviour saves nothing: it typesets the newest snapshot, as an
// edit does, and its completion gets the live run. (The snapshot came while the project typeset
// by hand, so no live run had typeset it.)
TEST_F(TypesetControllerEngine, ALiveRequestTypesetsTheNewestSnapshotWithoutSaving) {
  std::string const source = controllerEngineLiveSource("Paragraph 1");
  writeFile(folder.path("live.tex"), source);
  overlay->addTextFile(hxc::String(source), "live.tex");
  auto const plain = [](TypesetBehaviour behaviour) {
    return [behaviour](TypesetParams& p) {
      p.setFormat(TypesetFormatPlainTex);
      p.setTypesetEngine(TypesetEngineZendriTeX);
      p.setBehaviour(behaviour);
    };
  };
  start("live.tex", plain(TypesetBehaviourManual));
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, hxc::String(root), 1});
  ASSERT_TRUE(waitUntilIdle());
  {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    ASSERT_TRUE(delegate->viewerOutputs.empty()) << "no live run outside live behaviour";
  }
  TypesetControllerConfig config;
  config.typesetConfig = typesetTestConfig(plain(TypesetBehaviourLive));
  config.fileSet = typesetTestFileSet(workspace, {hxc::String(root)});
  config.workspaceFolder = hxc::String(folder.root());
  config.typesetFileName = "live.tex";
  controller->setConfiguration(config);
  std::shared_ptr<TypesetJob> finished;
  std::atomic<bool> done{false};
  controller->initiateTypesetCompletion(TypesetBehaviourLive, [&](std::shared_ptr<TypesetJob> const& job) {
    finished = job;
    done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }, std::chrono::milliseconds(30000)));
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->typesetBehaviour(), TypesetBehaviourLive);
  EXPECT_EQ(delegate->saves, 0) << "a live request saves nothing";
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_NE(shownText().find("Paragraph 1 of a live"), std::string::npos);
}

// Every live request is answered once: with null when no run starts (no snapshot yet, live
// typesetting paused, the project not typeset live), and by the run that typesets it when it
// waits for one under way. Regression: those requests were never answered.
TEST_F(TypesetControllerEngine, EveryLiveRequestIsAnsweredOnce) {
  struct Answers {
    std::mutex mutex;
    std::vector<std::shared_ptr<TypesetJob>> jobs;
    size_t count() {
      std::lock_guard<std::mutex> lock(mutex);
      return jobs.size();
    }
  };
  auto const request = [&](Answers& answers) {
    controller->initiateTypesetCompletion(TypesetBehaviourLive, [&answers](std::shared_ptr<TypesetJob> const& job) {
      std::lock_guard<std::mutex> lock(answers.mutex);
      answers.jobs.push_back(job);
    });
  };
  startLiveDocument();
  hxc::String const live(root);
  struct Case {
    char const* name;
    std::function<void()> setUp;
  };
  std::vector<Case> const cases = {
      {"no snapshot yet", [] {}},
      {"paused",
       [&] {
         controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, live, 1});
         ASSERT_TRUE(waitUntilIdle());
         controller->setPauseLiveTypeset(true);
       }},
      {"not typeset live",
       [&] {
         controller->setPauseLiveTypeset(false);
         ASSERT_TRUE(waitUntilIdle());
         TypesetControllerConfig config;
         config.typesetConfig = typesetTestConfig([](TypesetParams& p) {
           p.setFormat(TypesetFormatPlainTex);
           p.setTypesetEngine(TypesetEngineZendriTeX);
           p.setBehaviour(TypesetBehaviourManual);
         });
         config.fileSet = typesetTestFileSet(workspace, {live});
         config.workspaceFolder = hxc::String(folder.root());
         config.typesetFileName = "live.tex";
         controller->setConfiguration(config);
       }},
  };
  for (auto const& each : cases) {
    SCOPED_TRACE(each.name);
    each.setUp();
    Answers answers;
    request(answers);
    ASSERT_TRUE(runMainLoopUntil([&] { return answers.count() > 0; }, std::chrono::milliseconds(30000)));
    runMainLoopFor(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(answers.mutex);
    ASSERT_EQ(answers.jobs.size(), 1u);
    EXPECT_EQ(answers.jobs[0], nullptr) << "no run started";
  }

  // Requests that come while a live run is under way wait with the run that follows it (here
  // of an edit made meanwhile), and are answered once by it.
  startLiveDocument();
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, live, 1});
  std::vector<std::unique_ptr<Answers>> all;
  for (int i = 0; i < 4; ++i) {
    all.push_back(std::make_unique<Answers>());
    request(*all.back());
  }
  overlay->addTextFile(hxc::String(controllerEngineLiveSource("Edited paragraph")), "live.tex");
  controller->fileDidChangeTypeFromLine("live.tex", 0, 2);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 2, live, 3});
  ASSERT_TRUE(runMainLoopUntil(
      [&] {
        return std::all_of(all.begin(), all.end(), [](auto const& answers) { return answers->count() > 0; });
      },
      std::chrono::milliseconds(60000)));
  ASSERT_TRUE(waitUntilIdle());
  for (auto const& answers : all) {
    std::lock_guard<std::mutex> lock(answers->mutex);
    ASSERT_EQ(answers->jobs.size(), 1u);
    if (answers->jobs[0]) {
      EXPECT_EQ(answers->jobs[0]->typesetBehaviour(), TypesetBehaviourLive);
    }
  }
  EXPECT_NE(shownText().find("Edited paragraph of a live"), std::string::npos);
}

TEST_F(TypesetControllerEngine, ALiveEditIsMergedIntoTheShownDocument) {
  startLiveDocument();
  hxc::String const path(root);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, path, 1});
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_NE(shownText().find("Paragraph 1 of a live"), std::string::npos);

  // The user edits the third line in the editor (the buffer, not the disk).
  overlay->addTextFile(hxc::String(controllerEngineLiveSource("Edited paragraph")), "live.tex");
  controller->fileDidChangeTypeFromLine("live.tex", 0, 2);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 2, path, 3});
  ASSERT_TRUE(waitUntilIdle());
  std::string const shown = shownText();
  EXPECT_NE(shown.find("Edited paragraph of a live"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Paragraph 1 of a live"), std::string::npos) << shown;
  EXPECT_EQ(catchups(), 0u) << "nothing drifted";
  EXPECT_FALSE(std::filesystem::exists(folder.path("live.log"))) << "live runs keep their files in memory";

  // The PDF follows the live document when asked (after a catch-up, the live document being
  // only as far as the shown pages), and is not written again while nothing changed.
  EXPECT_TRUE(controller->currentDisplayedTypesetState().pdfDirty);
  bool written = false;
  controller->writePDFAndCall([&] { written = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return written; }, std::chrono::milliseconds(60000)));
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_NE(controllerEnginePdfWords(folder.path("live.pdf")).find("Edited paragraph of a live"), std::string::npos);
  EXPECT_GT(controller->writtenPdfKey(), 0);
  // A PDF removed since it was written is written again: what leaves the program is the live
  // document, whatever the disk holds. Once it is there, nothing is written again.
  std::filesystem::remove(folder.path("live.pdf"));
  written = false;
  controller->writePDFAndCall([&] { written = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return written; }));
  ASSERT_TRUE(std::filesystem::exists(folder.path("live.pdf"))) << "the removed PDF is written again";
  auto const rewritten = std::filesystem::last_write_time(folder.path("live.pdf"));
  written = false;
  controller->writePDFAndCall([&] { written = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return written; }));
  EXPECT_EQ(std::filesystem::last_write_time(folder.path("live.pdf")), rewritten) << "up to date: nothing written";
  std::shared_ptr<hxc::BaseError<>> failure;
  bool answered = false;
  controller->writePDFToCompletion(hxc::String(folder.path("no/such/folder/x.pdf")), [&](auto error) {
    failure = error;
    answered = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return answered; }, std::chrono::milliseconds(60000)));
  EXPECT_NE(failure, nullptr);
}

// Regression: an edit that made the document loop for ever (the hidden loop of a \loop whose test
// never fails) held the live channel for ever, so no later edit was typeset again. The live run now
// stops past its bound, the shown pages stay, the log shows why as an error, and the edit that takes
// the loop out is typeset.
TEST_F(TypesetControllerEngine, ALiveEditThatLoopsForEverIsStoppedShownAndTheNextEditTypesets) {
  startLiveDocument(2000000);
  hxc::String const path(root);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, path, 1});
  ASSERT_TRUE(waitUntilIdle());
  ASSERT_NE(shownText().find("Paragraph 1 of a live"), std::string::npos);

  overlay->addTextFile(hxc::String(controllerEngineLiveSource("\\count255=1 \\loop\\ifnum\\count255>0 \\repeat")),
                       "live.tex");
  controller->fileDidChangeTypeFromLine("live.tex", 0, 2);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 2, path, 3});
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_NE(shownText().find("Paragraph 1 of a live"), std::string::npos) << "the last pages stay";
  std::shared_ptr<TypesetLog> log;
  {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    ASSERT_FALSE(delegate->logs.empty());
    log = delegate->logs.back();
  }
  ASSERT_NE(log, nullptr);
  bool stopped = false;
  for (auto const& issue : log->errors()) {
    stopped = stopped || issue->text().findSubstring(hxc::String("seems to loop for ever")) >= 0;
  }
  EXPECT_TRUE(stopped) << log->rawLogByType(TypesetLogTypeTex).getStdString();

  overlay->addTextFile(hxc::String(controllerEngineLiveSource("Edited paragraph")), "live.tex");
  controller->fileDidChangeTypeFromLine("live.tex", 0, 2);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 3, path, 3});
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_NE(shownText().find("Edited paragraph of a live"), std::string::npos) << shownText();
}

// Regression: when a live run ended while the next edit's run waited for it, the blocks waiting
// for the idle typesetter were released before that run started, so they ran while the latest
// text was still being typeset (a window's test then read the pages of the edit before). An edit
// that keeps the engine busy for a while, and one made meanwhile: the idle block runs once the
// second edit is shown.
TEST_F(TypesetControllerEngine, TheTypesetterIsIdleOnlyOnceTheWaitingLiveRunHasEnded) {
  startLiveDocument();
  hxc::String const path(root);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, path, 1});
  ASSERT_TRUE(waitUntilIdle());

  overlay->addTextFile(hxc::String(controllerEngineLiveSource(
                           "\\count255=0 \\loop\\advance\\count255 by1 \\ifnum\\count255<3000000 \\repeat Slow")),
                       "live.tex");
  controller->fileDidChangeTypeFromLine("live.tex", 0, 2);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 2, path, 3});
  ASSERT_NE(controller->jobInChannel(kLiveTypeset), nullptr);
  overlay->addTextFile(hxc::String(controllerEngineLiveSource("Edited paragraph")), "live.tex");
  controller->fileDidChangeTypeFromLine("live.tex", 0, 2);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 3, path, 3});

  // The block runs on a queue of the controller's: what it touches outlives the case.
  struct Seen {
    std::atomic<bool> released{false};
    std::atomic<bool> liveRunUnderWay{false};
  };
  auto const seen = std::make_shared<Seen>();
  std::weak_ptr<TypesetController> const weak = controller;
  controller->queueBlockUntilTypesetterIdle([seen, weak] {
    auto const held = weak.lock();
    seen->liveRunUnderWay = held && held->jobInChannel(kLiveTypeset) != nullptr;
    seen->released = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return seen->released.load(); }, std::chrono::milliseconds(60000)));
  EXPECT_FALSE(seen->liveRunUnderWay) << "the idle block ran while the second edit's run was under way";
  controller->waitForResultHandling();
  runMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_NE(shownText().find("Edited paragraph of a live"), std::string::npos) << shownText();
}

// A live edit through the controller resumes the engine close before the edit. As the workspace
// does, the snapshots name the file relative to the root's folder, give the caret's zero-based
// line and no line count, and the edits name the file by its bare name: the controller makes
// both the contexts' full path and reads the line count off the file set, so the first run
// leaves saved states spread over the file, an edit far into it starts from the spread state
// before it, and further typing on that line from the line before it.
TEST_F(TypesetControllerEngine, ALiveEditResumesFromASavedStateCloseBeforeIt) {
  std::vector<std::string> lines{"\\hsize=3in \\vsize=2in"};
  for (int i = 1; i < 300; ++i) {
    lines.push_back("Line " + std::to_string(i) + " of a long live document: the quick brown fox.\\par");
  }
  lines.push_back("\\bye");
  auto joined = [&lines] {
    std::string text;
    for (auto const& line : lines) {
      text += line + "\n";
    }
    return text;
  };
  rootContents = joined();
  writeFile(folder.path("resume.tex"), rootContents);
  overlay->addTextFile(hxc::String(rootContents), "resume.tex");
  start("resume.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
    p.setBehaviour(TypesetBehaviourLive);
  });
  // The line of the state the last live run started from; -1 for a run from the start.
  auto lastLiveStart = [&]() -> int64_t {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    for (auto it = delegate->completedJobs.rbegin(); it != delegate->completedJobs.rend(); ++it) {
      if ((*it)->typesetBehaviour() == TypesetBehaviourLive) {
        auto live = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(*it);
        auto const& state = live && live->texJob() ? live->texJob()->startingState() : nullptr;
        return state ? static_cast<int64_t>(state->_stoppingPoint.line) : -1;
      }
    }
    return -2;
  };
  uint64_t revision = 1;
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), revision, "resume.tex", 0});
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_EQ(lastLiveStart(), -1);
  auto typeAt = [&](uint64_t line, std::string const& word) {
    lines[line].insert(0, word + " ");
    overlay->addTextFile(hxc::String(joined()), "resume.tex");
    controller->fileDidChangeTypeFromLine("resume.tex", 0, line);
    uint64_t page = 0;
    {
      std::lock_guard<std::mutex> lock(delegate->mutex);
      auto const& shown = delegate->viewerOutputs.back()->nodeDocument();
      page = shown ? hxt::tool::pageShowingLine(*shown, "resume.tex", line) : 0;
    }
    controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{
        hxc::Range(static_cast<int64_t>(page), 2), ++revision, "resume.tex", static_cast<int64_t>(line)});
    return waitUntilIdle();
  };
  ASSERT_TRUE(typeAt(200, "Typed"));
  int64_t const first = lastLiveStart();
  EXPECT_GE(first, 200 - static_cast<int64_t>(hxt::LiveTypesetContext::kSmallestSpreadStep)) << "a spread state";
  EXPECT_LT(first, 200);
  ASSERT_TRUE(typeAt(200, "Again"));
  EXPECT_EQ(lastLiveStart(), 199) << "the state the edit before took";
  std::string const shown = shownText();
  EXPECT_NE(shown.find("Again Typed Line 200 of"), std::string::npos) << shown;
  EXPECT_EQ(catchups(), 0u);
}

// A provider of the live engine's file system resetting its cache (new bundle contents, say)
// drops the live contexts: live typesetting starts again on the newest snapshot by itself. Every
// live run is registered with the caching status manager.
TEST_F(TypesetControllerEngine, ACacheResetStartsLiveTypesettingAfresh) {
  startLiveDocument();
  auto liveRuns = [&] {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    std::vector<std::shared_ptr<TypesetJob>> runs;
    for (auto const& job : delegate->completedJobs) {
      if (job->typesetBehaviour() == TypesetBehaviourLive) {
        runs.push_back(job);
      }
    }
    return runs;
  };
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, hxc::String(root), 1});
  ASSERT_TRUE(waitUntilIdle());
  auto const before = liveRuns();
  ASSERT_FALSE(before.empty());
  auto live = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(before.back());
  ASSERT_TRUE(live && live->toolbox() && live->toolbox()->fileAccessSet);
  live->toolbox()->fileAccessSet->searchPaths()->fsProxy()->cacheResetObservable()->notify();
  ASSERT_TRUE(runMainLoopUntil([&] { return liveRuns().size() > before.size(); }, std::chrono::milliseconds(60000)));
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_NE(shownText().find("Paragraph 1 of a live"), std::string::npos);
  uint64_t const next = controller->cachingStatusManager()->beginLiveTypeset();
  controller->cachingStatusManager()->endLiveTypeset(next);
  EXPECT_EQ(next, liveRuns().size()) << "one caching registration per live run";
}

// The viewer waits for the whole live document: a catch-up first while live typesetting has
// only the shown pages, then at once.
TEST_F(TypesetControllerEngine, TheViewerIsCalledOnceTheLiveDocumentIsWhole) {
  startLiveDocument();
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 1), 1, hxc::String(root), 1});
  ASSERT_TRUE(waitUntilIdle());
  // An edit: live typesetting goes only as far as the shown page.
  overlay->addTextFile(hxc::String(controllerEngineLiveSource("Edited paragraph")), "live.tex");
  controller->fileDidChangeTypeFromLine("live.tex", 0, 2);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 1), 2, hxc::String(root), 3});
  ASSERT_TRUE(waitUntilIdle());
  ASSERT_TRUE(controller->pdfWriteMayBeSlow()) << "only the first page was typeset";
  std::atomic<int> called{0};
  std::thread::id calledOn;
  controller->callWhenViewerDocumentWhole([&] {
    calledOn = std::this_thread::get_id();
    ++called;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return called.load() == 1; }, std::chrono::milliseconds(60000)));
  EXPECT_EQ(calledOn, std::this_thread::get_id()) << "the print action's block builds windows: main thread only";
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_EQ(catchups(), 1u);
  EXPECT_FALSE(controller->pdfWriteMayBeSlow());
  controller->callWhenViewerDocumentWhole([&] { ++called; });
  EXPECT_EQ(called.load(), 2) << "whole: called at once, on this thread";
  EXPECT_EQ(catchups(), 1u);
}

TEST_F(TypesetControllerEngine, TheLivePdfIsWrittenAfterAPauseInLiveTypesetting) {
  startLiveDocument();
  // Regression: "PDF not saved" came only once a live snapshot existed.
  EXPECT_TRUE(controller->currentDisplayedTypesetState().pdfDirty) << "before any live run the file holds none of it";
  controller->setLivePdfWriteDelay(0.2);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 8), 1, hxc::String(root), 1});
  ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(folder.path("live.pdf")); },
                               std::chrono::milliseconds(60000)));
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_NE(controllerEnginePdfWords(folder.path("live.pdf")).find("Paragraph 7 of a live"), std::string::npos);
  EXPECT_FALSE(controller->currentDisplayedTypesetState().pdfDirty);
}

// Regression: the key of the PDF written held a full run's sequence number after a full run and
// twice the live revision after a live write, so a live revision whose key happened to equal the
// last full run's number read as "PDF written" although its pages were never written.
TEST_F(TypesetControllerEngine, AFullRunsPdfNeverStandsForALiveRevision) {
  startLiveDocument();
  controller->setLivePdfWriteDelay(3600); // no live write of its own meanwhile
  hxc::String const path(root);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 8), 1, path, 1});
  ASSERT_TRUE(waitUntilIdle());
  // Full runs until the last one's number is even and past the first revision: a live revision
  // of half that number, not caught up, has the same number as its key.
  int64_t key = -1;
  for (int run = 0; run < 4 && (key < 4 || key % 2 != 0); ++run) {
    auto job = typeset();
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->status(), TypesetJobStatusCompleted);
    key = controller->writtenPdfKey();
  }
  ASSERT_TRUE(key >= 4 && key % 2 == 0) << key;
  EXPECT_EQ(controller->writtenPdfSource().source, TypesetController::WrittenPdfKey::Source::FullRun);
  size_t const before = catchups();
  controller->updateLivePreviewSnapshot(
      hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 8), static_cast<uint64_t>(key / 2), path, 1});
  ASSERT_TRUE(waitUntilIdle());
  ASSERT_EQ(catchups(), before) << "not caught up: the live key is twice the revision";
  EXPECT_TRUE(controller->currentDisplayedTypesetState().pdfDirty) << "this revision's pages were never written";
  bool written = false;
  controller->writePDFAndCall([&] { written = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return written; }, std::chrono::milliseconds(60000)));
  EXPECT_EQ(controller->writtenPdfSource().source, TypesetController::WrittenPdfKey::Source::LiveDocument);
  EXPECT_FALSE(controller->currentDisplayedTypesetState().pdfDirty);
}

// A document whose counter file changes on every run: the live run drifts from the catch-up's
// files every time, and the catch-up's passes never settle; and yet one catch-up per snapshot
// revision, with the settling passes up to five engine passes (its own two, then three runs of
// one pass), is all that runs.
TEST_F(TypesetControllerEngine, AnAuxFileThatChangesOnEveryRunStopsAtFivePassesPerRevision) {
  std::string const source =
      "\\newread\\counterin \\openin\\counterin=\\jobname.cnt\n"
      "\\ifeof\\counterin \\def\\runs{0}\\else \\read\\counterin to\\runs \\fi \\closein\\counterin\n"
      "\\count255=\\runs \\advance\\count255 by 1\n"
      "\\newwrite\\counterout \\immediate\\openout\\counterout=\\jobname.cnt\n"
      "\\immediate\\write\\counterout{\\the\\count255}\\immediate\\closeout\\counterout\n"
      "Run number \\the\\count255.\\bye\n";
  writeFile(folder.path("count.tex"), source);
  overlay->addTextFile(hxc::String(source), "count.tex");
  start("count.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
    p.setBehaviour(TypesetBehaviourLive);
  });
  hxc::String const path(root);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, path, 1});
  ASSERT_TRUE(waitUntilIdle());
  constexpr size_t kRunsARevision = 4;
  EXPECT_EQ(catchups(), kRunsARevision);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 2, path, 6});
  ASSERT_TRUE(waitUntilIdle());
  // The catch-up's pages and states are merged (its last pass's), so the live run of the new
  // revision starts from a state taken over the catch-up's files and need not catch up again;
  // it may catch up once more, and no more, also when asked again.
  EXPECT_LE(catchups(), 2 * kRunsARevision) << "a new revision may catch up once more, and no more";
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 2, path, 6});
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_LE(catchups(), 2 * kRunsARevision);
  EXPECT_NE(shownText().find("Run number"), std::string::npos);
}

// Guards a live run resumed from a saved engine state losing the file of its issues: the log
// parser's state at each saved engine state is kept, and a run resumed from one reads its
// transcript on from there, knowing the chapter open at that point.
TEST_F(TypesetControllerEngine, AResumedLiveRunNamesTheFileAndLineOfItsIssues) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 90; ++i) {
    lines.push_back("Sentence " + std::to_string(i) + " of the chapter, the quick brown fox.\\par");
  }
  auto chapter = [&lines] {
    std::string text;
    for (auto const& line : lines) {
      text += line + "\n";
    }
    return text;
  };
  std::string const main = "\\hsize=3in \\vsize=2in\nThe first page.\\par\n\\input chapter\n\\bye\n";
  writeFile(folder.path("book.tex"), main);
  writeFile(folder.path("chapter.tex"), chapter());
  overlay->addTextFile(hxc::String(main), "book.tex");
  overlay->addTextFile(hxc::String(chapter()), "chapter.tex");
  start("book.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
    p.setBehaviour(TypesetBehaviourLive);
  });
  uint64_t revision = 1;
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), revision, "chapter.tex", 0, 90});
  ASSERT_TRUE(waitUntilIdle());
  auto edit = [&](uint64_t line, std::string const& word) {
    lines[line].insert(0, word + " ");
    overlay->addTextFile(hxc::String(chapter()), "chapter.tex");
    controller->fileDidChangeTypeFromLine("chapter.tex", 0, line);
    uint64_t page = 0;
    {
      std::lock_guard<std::mutex> lock(delegate->mutex);
      auto const& shown = delegate->viewerOutputs.back()->nodeDocument();
      page = shown ? hxt::tool::pageShowingLine(*shown, "chapter.tex", line) : 0;
    }
    controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{
        hxc::Range(static_cast<int64_t>(page), 2), ++revision, "chapter.tex", static_cast<int64_t>(line), 90});
    return waitUntilIdle();
  };
  ASSERT_TRUE(edit(60, "Calm"));
  ASSERT_TRUE(edit(61, "\\brokenmacro"));
  std::shared_ptr<ZendriTeXTypesetJob> last;
  {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    for (auto const& job : delegate->completedJobs) {
      if (job->typesetBehaviour() == TypesetBehaviourLive) {
        last = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(job);
      }
    }
  }
  ASSERT_NE(last, nullptr);
  ASSERT_NE(last->texJob()->startingState(), nullptr) << "the run resumed from a saved state";
  EXPECT_NE(last->logParserState(), nullptr) << "with the log parser's state there";
  bool found = false;
  for (auto const& issue : last->result()->log()->allIssues()) {
    if (issue->text().findSubstring("Undefined control sequence") >= 0) {
      found = true;
      EXPECT_EQ(issue->file().lastPathComponent().getStdString(), "chapter.tex") << issue->file().getStdString();
      EXPECT_EQ(issue->texLineNumber(), 62);
    }
  }
  EXPECT_TRUE(found);
}

// German ordering reaches our index processor as -g reaches makeindex: its index of the run's
// entries equals makeindex -g's of the same entries (lower case before upper case).
// The engine's own issues reached no list: its warnings (a font it cannot draw), invalid input
// and an EPS image it cannot use were lost, and an EPS image that was there was reported as a
// missing "logo*". Each is now an issue of the run, at its file and line, the missing bundles
// of the last pass with them, and none is repeated by the passes of the chain.
TEST_F(TypesetControllerEngine, TheEnginesOwnIssuesAreListedAtTheirLines) {
  // A font whose metrics are there and whose outlines are not.
  std::string const tfm = controllerEngineRun("kpsewhich cmr10.tfm");
  ASSERT_FALSE(tfm.empty());
  std::filesystem::copy_file(tfm.substr(0, tfm.find('\n')), folder.path("zdnooutline.tfm"));
  writeFile(folder.path("logo.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\nnewpath\n%%EOF\n");
  writeFile(folder.path("issues.tex"), "\\documentclass{article}\n"         // 1
                                       "\\usepackage{graphicx}\n"           // 2
                                       "\\begin{document}\n"                // 3
                                       "Text \\includegraphics{logo.eps}\n" // 4
                                       "Bad \xff byte.\n"                   // 5
                                       "{\\font\\x=zdnooutline \\x Lost}\n" // 6
                                       "\\end{document}\n");                // 7
  start("issues.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatLatex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
    // A chain of several passes, each of which raises the issues again; the index has no
    // entries, so its steps have nothing to do.
    p.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex("")});
  });
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  struct Expected {
    hxt::ETypesetIssueType type;
    char const* text;
    int64_t line; // 0: any line of the file
  };
  Expected const expected[] = {
      {hxt::kError, "cannot process .eps files", 4},
      {hxt::kWarning, "Font zdnooutline at", 0},
  };
  auto const issues = job->result()->log()->allIssues();
  for (auto const& want : expected) {
    int found = 0;
    for (auto const& issue : issues) {
      if (issue->type() != want.type || issue->text().findSubstring(want.text) < 0) {
        continue;
      }
      ++found;
      EXPECT_EQ(issue->file().lastPathComponent(), hxc::String("issues.tex")) << want.text;
      if (want.line > 0) {
        EXPECT_EQ(issue->texLineNumber(), want.line) << want.text;
      } else {
        EXPECT_GT(issue->texLineNumber(), 0) << want.text;
      }
    }
    std::string listed;
    for (auto const& issue : issues) {
      listed += issue->text().getStdString() + "\n";
    }
    EXPECT_EQ(found, 1) << want.text << " in\n" << listed;
  }
  for (auto const& issue : issues) {
    EXPECT_LT(issue->text().findSubstring("logo*"), 0) << issue->text();
  }
  // The transcript says which image was refused and why; the invalid byte is LaTeX's own error
  // there, with its line.
  hxc::String transcript;
  for (auto const& record : job->result()->log()->plainLog()) {
    if (record.tool == TexToolZendriTeX) {
      transcript = record.fullText();
    }
  }
  EXPECT_GE(transcript.findSubstring("ZendriTeX error: Cannot use image `logo.eps': Zendri's internal typesetter cannot "
                                     "process .eps"),
            0)
      << transcript;
  bool invalidByte = false;
  for (auto const& issue : issues) {
    invalidByte = invalidByte || (issue->text().findSubstring("Invalid UTF-8") >= 0 && issue->texLineNumber() == 5);
  }
  EXPECT_TRUE(invalidByte);
}

// A named imakeidx index (\makeindex[name=aa]) made our run end with nothing: the main index's
// step found no input of its own and failed the chain. Each index, main and named, now has its
// pages, as with pdflatex and makeindex; so has splitidx's combined index file, split by name.
TEST_F(TypesetControllerEngine, NamedAndSplitIndexesHaveTheirPages) {
  struct Case {
    char const* name;
    char const* source;
    char const* references; // the makeindex runs of the reference
  };
  Case const cases[] = {
      {"imakeidx",
       "\\documentclass{article}\n\\usepackage{imakeidx}\n\\makeindex\n"
       "\\makeindex[name=aa,title={Authors}]\n\\begin{document}\n"
       "Knuth\\index[aa]{Knuth} wrote on fonts\\index{fonts}.\n\\newpage\n"
       "Lamport\\index[aa]{Lamport} wrote on macros\\index{macros}.\n"
       "\\printindex\n\\printindex[aa]\n\\end{document}\n",
       "makeindex named && makeindex aa"},
      {"splitidx",
       "\\documentclass{article}\n\\usepackage{splitidx}\n\\makeindex\n"
       "\\newindex[Authors]{aa}\n\\newindex[Subjects]{su}\n\\begin{document}\n"
       "Knuth\\sindex[aa]{Knuth} wrote on fonts\\sindex[su]{fonts}.\n\\newpage\n"
       "Lamport\\sindex[aa]{Lamport} wrote on macros\\sindex[su]{macros}.\n"
       "\\printindex[aa]\n\\printindex[su]\n\\end{document}\n",
       "splitindex -m makeindex named"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.path("reference"));
    std::filesystem::remove_all(folder.path(".zendritmp"));
    writeFile(folder.path("named.tex"), c.source);
    start("named.tex", [](TypesetParams& p) {
      p.setFormat(TypesetFormatLatex);
      p.setTypesetEngine(TypesetEngineZendriTeX);
      // What the parse of these documents gives.
      p.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex(""), IndexerRun::makeindexBasedIndexForSubindex("aa"),
                        IndexerRun::makeindexBasedIndexForSubindex("su")});
    });
    auto job = typeset();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
    std::string const expected = reference(std::string("pdflatex -no-shell-escape -interaction=nonstopmode named.tex && ") +
                                               c.references +
                                               " && pdflatex -no-shell-escape -interaction=nonstopmode named.tex",
                                           "named.pdf");
    ASSERT_TRUE(std::filesystem::exists(expected));
    std::string const words = controllerEnginePdfWords(folder.path("named.pdf"));
    EXPECT_EQ(words, controllerEnginePdfWords(expected));
    EXPECT_NE(words.find("Lamport, 2"), std::string::npos) << words;
  }
}

// The lines our run wrote to its log itself, and the texts of its issues.
std::string controllerEngineManagerLines(std::shared_ptr<TypesetJob> const& job) {
  std::string lines;
  for (auto const& record : job->result()->log()->plainLog()) {
    if (record.title == hxc::String("Typeset Manager")) {
      lines += record.fullText().getStdString();
    }
  }
  return lines;
}

// A full run of ours stopped after its chain's two passes: a contents list two pages long left
// every page number one pass behind ("2" for "3"). The run goes on while its last pass changed
// what the next reads, as pdflatex needs to, and stops at five passes with an issue when the
// passes never settle (a label whose page number moves it).
TEST_F(TypesetControllerEngine, ThePassesSettleAtPdflatexsPageNumbersOrStopAtFive) {
  struct Case {
    char const* name;
    std::string source;
    char const* said;
    bool settles;
  };
  Case const cases[] = {
      {"contents", settlingContentsDocument(), "Typesetting settled after 3 engine passes.", true},
      {"moving", settlingMovingLabelDocument(),
       "Typesetting did not settle in 5 engine passes: the last pass still changed moving.aux, so page numbers and "
       "cross-references may be wrong.",
       false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const name = c.name;
    writeFile(folder.path(name + ".tex"), c.source);
    start(name + ".tex", [](TypesetParams& p) {
      p.setFormat(TypesetFormatLatex);
      p.setTypesetEngine(TypesetEngineZendriTeX);
    });
    auto job = typeset();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
    EXPECT_NE(controllerEngineManagerLines(job).find(c.said), std::string::npos) << controllerEngineManagerLines(job);
    bool listed = false;
    for (auto const& issue : job->result()->log()->allIssues()) {
      listed = listed || issue->text() == hxc::String(c.said);
    }
    EXPECT_EQ(listed, !c.settles);
    if (c.settles) {
      std::filesystem::remove_all(folder.path("reference"));
      std::string const expected = reference(settlingPdflatexCommand(name), name + ".pdf");
      ASSERT_TRUE(std::filesystem::exists(expected));
      EXPECT_EQ(controllerEnginePdfWords(folder.path(name + ".pdf")), controllerEnginePdfWords(expected));
      EXPECT_NE(controllerEnginePdfWords(expected).find("Contents 1 Section 1 3 2 Section 2 3"), std::string::npos);
    }
  }
}

// The last pushed log's listed issue of that text, or null.
std::shared_ptr<ZendriTypesetIssue> controllerEngineListedIssue(ControllerRecordingDelegate& delegate,
                                                                std::string const& text) {
  std::lock_guard<std::mutex> lock(delegate.mutex);
  for (auto const& issue : delegate.logs.empty() ? TypesetLog::Issues{} : delegate.logs.back()->allIssues()) {
    if (issue && issue->text().getStdString() == text) {
      return issue;
    }
  }
  return nullptr;
}

// A live document stopped at its catch-up's two passes: a contents list two pages long showed
// every page number one pass behind, however long the user waited. The live channel runs the
// passes its catch-up owes, each over the whole text reading the files of the pass before,
// while they still change what the next pass reads, up to five engine passes; then the issue
// says the passes do not settle, and typing goes on.
TEST_F(TypesetControllerEngine, ALiveDocumentSettlesAtPdflatexsPageNumbersOrStopsAtFive) {
  struct Case {
    char const* name;
    std::string source;
    size_t catchupChannelRuns; // the catch-up's two passes, then one run a pass
    bool settles;
  };
  Case const cases[] = {
      {"contents", settlingContentsDocument(), 2, true},
      {"moving", settlingMovingLabelDocument(), 4, false},
  };
  std::string const unsettled = "Typesetting did not settle in 5 engine passes: the last pass still changed moving.aux, "
                                "so page numbers and cross-references may be wrong.";
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const name = c.name;
    writeFile(folder.path(name + ".tex"), c.source);
    overlay->addTextFile(hxc::String(c.source), hxc::String(name + ".tex"));
    delegate = std::make_shared<ControllerRecordingDelegate>();
    start(name + ".tex", [](TypesetParams& p) {
      p.setFormat(TypesetFormatLatex);
      p.setTypesetEngine(TypesetEngineZendriTeX);
      p.setBehaviour(TypesetBehaviourLive);
    });
    controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, hxc::String(root), 1});
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(controller->liveSettlingPassOwed());
    EXPECT_EQ(catchups(), c.catchupChannelRuns);
    EXPECT_EQ(controllerEngineListedIssue(*delegate, unsettled) != nullptr, !c.settles);
    if (c.settles) {
      std::filesystem::remove_all(folder.path("reference"));
      std::string const expected = reference(settlingPdflatexCommand(name), name + ".pdf");
      ASSERT_TRUE(std::filesystem::exists(expected));
      EXPECT_EQ(shownText(), controllerEnginePdfWords(expected));
      EXPECT_NE(shownText().find("Contents 1 Section 1 3 2 Section 2 3"), std::string::npos) << shownText();
      continue;
    }
    // Typing still answers, and the issue stays listed with the live run's own.
    std::string const typed = std::string(c.source).insert(c.source.find("See page"), "Typed here. ");
    overlay->addTextFile(hxc::String(typed), hxc::String(name + ".tex"));
    controller->fileDidChangeTypeFromLine(hxc::String(name + ".tex"), 0, 4);
    controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 2, hxc::String(root), 5});
    EXPECT_TRUE(runMainLoopUntil([&] { return shownText().find("Typed here.") != std::string::npos; },
                                 std::chrono::milliseconds(60000)));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_NE(controllerEngineListedIssue(*delegate, unsettled), nullptr);
  }
}

// Export and print in live typesetting: a live document that owes a pass (the user never paused
// long enough for it) is settled first, its passes run at once, and only then written or printed.
TEST_F(TypesetControllerEngine, ExportAndPrintOfALiveDocumentWaitForItsOwedPasses) {
  for (bool const print : {false, true}) {
    SCOPED_TRACE(print ? "print" : "export");
    std::string const source = settlingContentsDocument();
    writeFile(folder.path("contents.tex"), source);
    overlay->addTextFile(hxc::String(source), "contents.tex");
    delegate = std::make_shared<ControllerRecordingDelegate>();
    start("contents.tex", [](TypesetParams& p) {
      p.setFormat(TypesetFormatLatex);
      p.setTypesetEngine(TypesetEngineZendriTeX);
      p.setBehaviour(TypesetBehaviourLive);
    });
    controller->setLiveSettlingPauseSeconds(3600); // a user who goes on typing
    controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, hxc::String(root), 1});
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(controller->liveSettlingPassOwed());
    ASSERT_EQ(shownText().find("Contents 1 Section 1 3 2 Section 2 3"), std::string::npos) << "one pass behind";
    std::atomic<bool> done{false};
    std::string const exported = folder.path("exported.pdf");
    std::filesystem::remove(exported);
    if (print) {
      controller->callWhenViewerDocumentWhole([&] { done = true; });
    } else {
      controller->writePDFToCompletion(hxc::String(exported), [&](std::shared_ptr<hxc::BaseError<>> error) {
        EXPECT_EQ(error, nullptr);
        done = true;
      });
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }, std::chrono::milliseconds(60000)));
    EXPECT_FALSE(controller->liveSettlingPassOwed());
    std::string const words = print ? shownText() : controllerEnginePdfWords(exported);
    EXPECT_NE(words.find("Contents 1 Section 1 3 2 Section 2 3"), std::string::npos) << words;
    ASSERT_TRUE(waitUntilIdle());
  }
}

// A live catch-up ran its chain's passes as they stood and owed the pass after them: an index
// set up with the chain's two index runs stayed a page low where the entries moved on every
// pass, and BibTeX never ran on a refsection's <job>1-blx, nor at all for a document set up
// without a bibliography. The catch-up now decides after every pass what follows it, as a full
// run does (the index again after every pass that moved its entries, BibTeX on every aux file
// the transcript asks it for), and the pass it owes is that decision, carried to the run that
// makes it. The live document reads as latexmk's result.
TEST_F(TypesetControllerEngine, ALiveCatchupAndItsOwedPassesMakeWhatLatexmkMakes) {
  if (controllerEngineRun("command -v latexmk").empty()) {
    GTEST_SKIP() << "latexmk is not installed (Debian package latexmk)";
  }
  if (controllerEngineRun("kpsewhich exam.cls").empty()) {
    GTEST_SKIP() << "the exam class is not installed (Debian package texlive-latex-extra)";
  }
  if (controllerEngineRun("kpsewhich biblatex.sty").empty()) {
    GTEST_SKIP() << "biblatex is not installed (Debian package texlive-bibtex-extra)";
  }
  struct Case {
    char const* name;
    std::string source;
    bool indexed;              // set up with an index (a chain of five passes), else with nothing
    size_t catchupChannelRuns; // the catch-up, then one run an owed pass
    char const* read;          // in the settled text
  };
  Case const cases[] = {
      {"exam", settlingExamPointsDocument(), true, 1, "Index answers, 4"},
      {"refsection", settlingRefsectionDocument(), false, 2, "Own work [2] and [1]. References [1] Leslie Lamport"},
  };
  writeFile(folder.path("refs.bib"), settlingRefsectionDatabase());
  overlay->addTextFile(hxc::String(settlingRefsectionDatabase()), "refs.bib");
  // The tool set-up's BibTeX paths are the project folder's: biblatex's style comes from TeX Live.
  std::string const bst = controllerEngineRun("kpsewhich biblatex.bst");
  ASSERT_FALSE(bst.empty());
  std::filesystem::copy_file(bst.substr(0, bst.find('\n')), folder.path("biblatex.bst"));
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const name = c.name;
    writeFile(folder.path(name + ".tex"), c.source);
    overlay->addTextFile(hxc::String(c.source), hxc::String(name + ".tex"));
    delegate = std::make_shared<ControllerRecordingDelegate>();
    start(name + ".tex", [&](TypesetParams& p) {
      p.setFormat(TypesetFormatLatex);
      p.setTypesetEngine(TypesetEngineZendriTeX);
      p.setBehaviour(TypesetBehaviourLive);
      p.setBibliographyRuns({});
      p.setIndexerRuns(c.indexed ? TypesetParams::IndexerRuns{IndexerRun::makeindexBasedIndexForSubindex("")}
                                 : TypesetParams::IndexerRuns{});
    });
    controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, hxc::String(root), 1});
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(controller->liveSettlingPassOwed());
    EXPECT_EQ(catchups(), c.catchupChannelRuns);
    std::filesystem::remove_all(folder.path("reference"));
    std::string const expected = reference(settlingLatexmkCommand(name), name + ".pdf");
    ASSERT_TRUE(std::filesystem::exists(expected));
    std::string const words = controllerEnginePdfWords(expected);
    ASSERT_NE(words.find(c.read), std::string::npos) << words;
    EXPECT_EQ(shownText(), words);
  }
}

// The index package's main index and its index of its own files (<job>.adx sorted into
// <job>.and) have their pages, as with pdflatex and makeindex.
TEST_F(TypesetControllerEngine, TheIndexPackagesIndexesMatchPdflatexWithMakeindex) {
  if (controllerEngineRun("kpsewhich index.sty").empty()) {
    GTEST_SKIP() << "the index package is not installed (Debian package texlive-latex-extra)";
  }
  writeFile(folder.path("names.tex"), settlingIndexPackageDocument());
  start("names.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatLatex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
    // What the parse of the document gives (\makeindex, \newindex{aut}{adx}{and}{...}).
    p.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex(""), IndexerRun::ownFilesIndexForSubindex("aut", "adx", "and")});
  });
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
  std::string const expected = reference(settlingIndexPackageCommands("names"), "names.pdf");
  ASSERT_TRUE(std::filesystem::exists(expected));
  std::string const words = controllerEnginePdfWords(folder.path("names.pdf"));
  EXPECT_EQ(words, controllerEnginePdfWords(expected));
  EXPECT_NE(words.find("Name Index Knuth, Donald, 1 Lamport, Leslie, 2"), std::string::npos) << words;
  EXPECT_NE(words.find("Index apple, 1, 2 pear, 2"), std::string::npos) << words;
  // The index's files are the run's, in the hidden folder.
  EXPECT_TRUE(std::filesystem::exists(folder.path(".zendritmp/names.and")));
}

TEST_F(TypesetControllerEngine, GermanIndexOrderingMatchesMakeindexG) {
  writeFile(folder.path("words.tex"),
            "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n\\begin{document}\n"
            "Zebra\\index{Zebra} zebra\\index{zebra} Apfel\\index{Apfel} apfel\\index{apfel} Mango\\index{Mango}.\n"
            "\\printindex\n\\end{document}\n");
  // German ordering passes over the double quote, so the style quotes with another character
  // (makeindex refuses -g otherwise), as German index styles do.
  writeFile(folder.path("german.ist"), "quote '+'\n");
  start("words.tex", [](TypesetParams& p) {
    p.setFormat(TypesetFormatLatex);
    p.setTypesetEngine(TypesetEngineZendriTeX);
    auto run = std::make_shared<IndexerRun>();
    run->safeInit("index", "ilg", "idx", "ind", "german.ist", "");
    p.setIndexerRuns({run});
    p.setIndexOrdering(IndexOrderingGerman);
  });
  auto job = typeset();
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
  std::string const output = job->outputDirectory().getStdString();
  std::filesystem::copy_file(output + "/words.idx", folder.path("reference.idx"));
  (void)controllerEngineRun("cd '" + folder.root() + "' && makeindex -q -g -s german.ist reference.idx");
  auto items = [](std::string const& ind) {
    std::string kept;
    std::istringstream lines(ind);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\\item") != std::string::npos) {
        kept += line + "\n";
      }
    }
    return kept;
  };
  std::string const expected = items(readFile(folder.path("reference.ind")));
  ASSERT_NE(expected.find("apfel"), std::string::npos);
  EXPECT_EQ(items(readFile(output + "/words.ind")), expected);
}

} // namespace
} // namespace zd::test
