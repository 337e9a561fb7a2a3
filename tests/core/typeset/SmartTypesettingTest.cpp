// Smart typesetting: which steps of a run are judged necessary, the lines the skipped ones
// leave in the log, the run's real inputs, and the canonical hashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/system/FileUtilities.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/typeset/TypesetTestSupport.h"

namespace zd {
namespace {

using test::ScriptedTypesetOperation;
using test::TypesetCompletionRecorder;

// A project in a scratch folder: main.tex, refs.bib, a figure, the aux file, a PDF, and the
// recorder file of its last pass naming the figure and the project's own style file.
struct SmartTestProject {
  test::ScratchFolder folder;
  std::shared_ptr<test::TypesetFakeWorkspace> workspace = std::make_shared<test::TypesetFakeWorkspace>();
  std::shared_ptr<test::ScriptedTypesetter> typesetter = std::make_shared<test::ScriptedTypesetter>();

  SmartTestProject() {
    test::writeFile(folder.path("main.tex"), "\\documentclass{article}\\usepackage{mine}\n");
    test::writeFile(folder.path("refs.bib"), "@book{a,title={A}}\n");
    test::writeFile(folder.path("mine.sty"), "\\relax\n");
    test::writeFile(folder.path("figure.png"), "PNG-1");
    test::writeFile(folder.path("main.aux"), "\\bibdata{refs}\n");
    test::writeFile(folder.path("main.bbl"), "\\begin{thebibliography}\n");
    test::writeFile(folder.path("main.pdf"), "%PDF");
    test::writeFile(folder.path("main.fls"), "PWD " + folder.root() +
                                                 "\nINPUT ./main.tex\nINPUT ./mine.sty\nINPUT ./figure.png\n"
                                                 "INPUT /usr/share/texlive/texmf-dist/tex/latex/base/article.cls\n"
                                                 "INPUT ./main.aux\nOUTPUT ./main.aux\nOUTPUT main.pdf\n");
  }

  std::shared_ptr<LocalTypesetJob> job(std::function<void(TypesetParams&)> const& edit = {}, bool smart = true) {
    auto config = test::typesetTestConfig([&](TypesetParams& params) {
      params.setHiddenDirectory(false);
      params.setFormat(TypesetFormatLatex);
      params.setTypesetEngine(TypesetEnginePdf);
      if (edit) {
        edit(params);
      }
    });
    auto made = std::make_shared<LocalTypesetJob>();
    made->safeInit(test::typesetTestFileSet(workspace, {hxc::String(folder.path("main.tex")),
                                                        hxc::String(folder.path("refs.bib"))}),
                   config);
    made->setTypesetter(typesetter);
    made->setSmartTypeset(smart);
    auto recorded = workspace;
    made->setHasFileBeenModifiedSinceLastTypeset([recorded](hxc::String const& path) {
      if (path.length() == 0) {
        return true;
      }
      hxc::String hash = path.pathExtension() == "aux" ? HashOfAUXFileInCanonicalForm(path, false)
                                                       : generateTypesetHashFromPath(path);
      return !recorded->savedHashOfFileAtPathMatchesHash(path, hash);
    });
    return made;
  }

  // What the controller records after a clean run.
  void recordHashes(std::shared_ptr<LocalTypesetJob> const& job) {
    std::lock_guard<std::mutex> lock(workspace->mutex);
    auto record = [&](hxc::String const& path, hxc::String const& hash) {
      if (path.length() > 0) {
        workspace->hashes[path] = hash;
      }
    };
    for (auto const& document : job->allAssociatedDocumentCommons()) {
      record(document->filePath(), generateTypesetHashFromPath(document->filePath()));
      if (document->filePath().pathExtension() == "tex") {
        record(job->auxPathFromTexPath(document->filePath()),
               HashOfAUXFileInCanonicalForm(job->auxPathFromTexPath(document->filePath()), false));
        record(job->bblPathFromTexPath(document->filePath()),
               generateTypesetHashFromPath(job->bblPathFromTexPath(document->filePath())));
      }
    }
    for (auto const& path : job->pathsOfIntermediateListFiles()) {
      record(path, generateTypesetHashFromPath(path));
    }
    for (auto const& path : job->indexerInputFiles()) {
      record(path, generateTypesetHashFromPath(path));
    }
    for (auto const& path : job->indexerOutputFiles()) {
      record(path, generateTypesetHashFromPath(path));
    }
    for (auto const& path : job->recordedRunInputs().first) {
      record(path, generateTypesetHashFromPath(path));
    }
    record(typesetOutputMakerRecordKey(), typesetOutputMaker(*job->configuration()));
  }
  // The record said to be of the run that `edit` configures (empty: of no maker, as one written
  // before makers were recorded).
  void recordMaker(std::function<void(TypesetParams&)> const& edit) {
    hxc::String const maker = edit ? typesetOutputMaker(*job(edit)->configuration()) : hxc::String();
    std::lock_guard<std::mutex> lock(workspace->mutex);
    if (edit) {
      workspace->hashes[typesetOutputMakerRecordKey()] = maker;
    } else {
      workspace->hashes.erase(typesetOutputMakerRecordKey());
    }
  }

  // Runs the job; the outcome statuses of its steps, in chain order.
  std::vector<TypesetOperationOutcomeStatus> run(std::shared_ptr<LocalTypesetJob> const& job) {
    TypesetCompletionRecorder recorder;
    job->startWithCompletionHandler(recorder.handler());
    EXPECT_TRUE(recorder.waitForCalls(1));
    std::vector<TypesetOperationOutcomeStatus> statuses;
    for (auto const& step : job->operations()) {
      statuses.push_back(step->outcome()->status());
    }
    return statuses;
  }
};

constexpr auto kRan = TypesetOperationOutcomeStatusSucceeded;
constexpr auto kSkipped = TypesetOperationOutcomeStatusUnnecessary;
using SmartStatuses = std::vector<TypesetOperationOutcomeStatus>;

std::string smartTestManagerLines(std::shared_ptr<LocalTypesetJob> const& job) {
  std::string lines;
  for (auto const& record : job->result()->log()->plainLog()) {
    if (record.title == hxc::String("Typeset Manager")) {
      lines += record.fullText().getStdString() + "|";
    }
  }
  return lines;
}

TEST(SmartTypesetting, TheDecisionTable) {
  auto withBibliography = [](TypesetParams& params) {
    params.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
  };
  struct Case {
    char const* name;
    std::function<void(SmartTestProject&)> change; // after the hashes are recorded
    bool smart;
    SmartStatuses expected; // chain T, B, T, T; after a pass that ran, what it changed decides
  };
  Case const cases[] = {
      {"unchanged", [](SmartTestProject&) {}, true, {kSkipped, kSkipped, kSkipped, kSkipped}},
      // Every step the chain holds up to the first pass, and the bibliography step after it.
      {"smart off", [](SmartTestProject&) {}, false, {kRan, kRan, kRan}},
      {"only the bibliography database",
       [](SmartTestProject& p) { test::writeFile(p.folder.path("refs.bib"), "@book{b,title={B}}\n"); }, true,
       {kSkipped, kRan, kSkipped, kSkipped}},
      // The first pass runs and changes nothing (the scripted steps write nothing): nothing follows.
      {"only an image", [](SmartTestProject& p) { test::writeFile(p.folder.path("figure.png"), "PNG-2"); }, true,
       {kRan}},
      {"only the project's own package", [](SmartTestProject& p) { test::writeFile(p.folder.path("mine.sty"), "%\n"); },
       true, {kRan}},
      {"inputs unknown", [](SmartTestProject& p) { (void)hxc::deletePath(hxc::String(p.folder.path("main.fls"))); },
       true, {kRan}},
      {"a bbl changed", [](SmartTestProject& p) { test::writeFile(p.folder.path("main.bbl"), "new\n"); }, true,
       {kSkipped, kSkipped, kRan}},
      {"the aux file changed", [](SmartTestProject& p) { test::writeFile(p.folder.path("main.aux"), "\\bibdata{x}\n"); },
       true, {kSkipped, kRan, kSkipped, kRan}},
      // Every step is necessary by the comparison with the last clean run: the bibliography
      // step follows the first pass; but the scripted steps write nothing, so the pass after
      // it would read what the first read.
      {"no PDF", [](SmartTestProject& p) { (void)hxc::deletePath(hxc::String(p.folder.path("main.pdf"))); }, true,
       {kRan, kRan, kSkipped}},
      // The PDF is another engine's, or the record does not say whose: as without a PDF.
      {"made by our engine",
       [withBibliography](SmartTestProject& p) {
         p.recordMaker([withBibliography](TypesetParams& params) {
           withBibliography(params);
           params.setTypesetEngine(TypesetEngineZendriTeX);
         });
       },
       true, {kRan, kRan, kSkipped}},
      {"made by XeLaTeX",
       [withBibliography](SmartTestProject& p) {
         p.recordMaker([withBibliography](TypesetParams& params) {
           withBibliography(params);
           params.setTypesetEngine(TypesetEngineXe);
         });
       },
       true, {kRan, kRan, kSkipped}},
      {"made by Biber's run",
       [](SmartTestProject& p) {
         p.recordMaker([](TypesetParams& params) {
           params.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
           params.setBibliographyEngine(BibliographyEngineBiber);
         });
       },
       true, {kRan, kRan, kSkipped}},
      {"no maker recorded", [](SmartTestProject& p) { p.recordMaker(nullptr); }, true, {kRan, kRan, kSkipped}},
      {"unsaved",
       [](SmartTestProject& p) {
         p.workspace->unsaved = true;
         p.workspace->temporaryPath = hxc::String(p.folder.root());
       },
       true, {kRan, kRan, kSkipped}},
  };
  for (auto const& c : cases) {
    SmartTestProject project;
    project.recordHashes(project.job(withBibliography));
    c.change(project);
    auto job = project.job(withBibliography, c.smart);
    EXPECT_EQ(project.run(job), c.expected) << c.name;
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << c.name;
  }

  SmartTestProject project;
  project.recordHashes(project.job(withBibliography));
  auto job = project.job(withBibliography);
  (void)project.run(job);
  EXPECT_EQ(smartTestManagerLines(job),
            "Smart typeset step unnecessary (1/pdflatex): Source files have not been modified since last typeset.\n\n|"
            "Smart typeset step unnecessary (3/bibtex): Bibliography files not modified since last typeset.|"
            "Smart typeset step unnecessary (5/pdflatex): No new citations have been added to the source files since "
            "last typeset.|"
            "Smart typeset step unnecessary (2/pdflatex): No new citations have been added to the source files since "
            "last typeset.|");
}

TEST(SmartTypesetting, FirstRunsConversionsScriptsAndIndexes) {
  // No hashes recorded: the first pass runs; it changes nothing a pass reads (the scripted
  // steps write nothing), so no other follows.
  SmartTestProject fresh;
  EXPECT_EQ(fresh.run(fresh.job()), (SmartStatuses{kRan}));

  // Conversion steps always run; a lone build script always runs.
  SmartTestProject project;
  project.recordHashes(project.job());
  project.typesetter->configure = [](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
    step->setPurpose(TypesetOperationPurposeDviToPdf);
  };
  EXPECT_EQ(project.run(project.job()), (SmartStatuses{kRan, kRan}));

  SmartTestProject indexed;
  auto withIndex = [](TypesetParams& params) { params.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex("")}); };
  test::writeFile(indexed.folder.path("main.idx"), "\\indexentry{a}{1}\n");
  test::writeFile(indexed.folder.path("main.ind"), "\\begin{theindex}\n");
  indexed.recordHashes(indexed.job(withIndex));
  // T, T, I, T, J, T, T: unchanged, every step is skipped.
  EXPECT_EQ(indexed.run(indexed.job(withIndex)), SmartStatuses(7, kSkipped));
  test::writeFile(indexed.folder.path("main.idx"), "\\indexentry{b}{1}\n");
  EXPECT_EQ(indexed.run(indexed.job(withIndex)),
            (SmartStatuses{kSkipped, kSkipped, kRan, kSkipped, kRan, kSkipped, kSkipped}));
}

// A first run of an indexed document ran every pass of its chain (five for T, T, I, T, J, T, T)
// although the passes settle after two or three. A pass that would read just what the last pass
// that ran read is not run: here the pass after an index step that the comparison with the last
// clean run called for (none was recorded) and that made the index as it was. What a pass reads
// includes files it did not read before (an index written by the indexer) and leaves out the
// transcripts and the job's own output.
TEST(SmartTypesetting, APassOverWhatTheLastPassReadIsNotRun) {
  auto withIndex = [](TypesetParams& params) { params.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex("")}); };
  struct Case {
    char const* name;
    std::vector<char const*> auxOfPass; // what each typesetting pass writes, in turn, to its aux and toc
    char const* index;                  // what the index step writes to main.ind
    SmartStatuses expected;             // the first pass, then the steps each decision added
    char const* lines;
  };
  char const* const repeated =
      "Smart typeset step unnecessary (pdflatex): The files it reads have not changed since the pass before.\n|";
  Case const cases[] = {
      {"the index made as it was", {"1"}, "\\begin{theindex}\n", {kRan, kRan, kSkipped}, repeated},
      {"an index the indexer wrote is read by the next pass", {"1", "1"}, "\\begin{theindex}\\item a\n",
       {kRan, kRan, kRan}, "Typesetting settled after 2 engine passes.\n|"},
      {"never settling", {"2", "3", "4", "5", "6"}, "\\begin{theindex}\n", {kRan, kRan, kRan, kRan, kRan, kRan},
       "Typesetting did not settle in 5 engine passes"},
  };
  for (auto const& c : cases) {
    SmartTestProject project;
    // What the last run left: a pass that writes them again changes nothing.
    test::writeFile(project.folder.path("main.aux"), "1");
    test::writeFile(project.folder.path("main.toc"), "1");
    test::writeFile(project.folder.path("main.idx"), "\\indexentry{a}{1}\n");
    test::writeFile(project.folder.path("main.ind"), "\\begin{theindex}\n");
    std::string const folder = project.folder.root();
    auto passes = std::make_shared<std::atomic<int>>(0);
    project.typesetter->configure = [&c, folder, passes](std::shared_ptr<ScriptedTypesetOperation> const& step,
                                                         TexTool) {
      if (step->run) {
        std::string const index = c.index;
        step->work = [folder, index] {
          test::writeFile(folder + "/main.ind", index);
          return TypesetOperationOutcomeStatusSucceeded;
        };
        return;
      }
      step->work = [&c, folder, passes] {
        int const pass = passes->fetch_add(1);
        // The aux file, a contents list and the index entries.
        char const* const aux = c.auxOfPass[std::min(static_cast<size_t>(pass), c.auxOfPass.size() - 1)];
        test::writeFile(folder + "/main.aux", aux);
        test::writeFile(folder + "/main.toc", aux);
        test::writeFile(folder + "/main.idx", "\\indexentry{a}{1}\n");
        // A transcript that differs on every pass changes nothing a pass reads.
        test::writeFile(folder + "/main.log", "pass " + std::to_string(pass));
        return TypesetOperationOutcomeStatusSucceeded;
      };
    };
    auto job = project.job(withIndex);
    EXPECT_EQ(project.run(job), c.expected) << c.name;
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << c.name;
    EXPECT_NE(smartTestManagerLines(job).find(c.lines), std::string::npos) << c.name << ": " << smartTestManagerLines(job);
  }
}

// Without a recorder file, the inputs are the files the transcript opens, "(" and "<" before
// their names; it is read a block at a time (a run may write gigabytes to it), so a name across
// two blocks, a name of Latin-1 bytes and a name the file ends in count as in the whole text.
TEST(SmartTypesetting, WithoutARecorderFileTheTranscriptNamesTheInputs) {
  SmartTestProject project;
  (void)hxc::deletePath(hxc::String(project.folder.path("main.fls")));
  for (char const* name : {"picture.pdf", "last.tex", "caf\xc3\xa9.tex"}) {
    test::writeFile(project.folder.path(name), "%\n");
  }
  std::string log = "This is pdfTeX\n(./main.tex (./mine.sty) (./missing.tex)\n";
  log += std::string(1000, '(') + "\n";           // empty names
  log.append(65536 - 5 - log.size(), '9');       // "(./figure.png" runs across the first 64 KiB
  log += "(./figure.png) <./picture.pdf> (./caf\xe9.tex)\n(./last.tex";
  test::writeFile(project.folder.path("main.log"), log);
  auto const job = project.job();
  auto const [paths, read] = job->recordedRunInputs();
  EXPECT_TRUE(read);
  std::set<std::string> names;
  for (auto const& path : paths) {
    names.insert(path.lastPathComponent().getStdString());
  }
  EXPECT_EQ(names, (std::set<std::string>{"mine.sty", "figure.png", "picture.pdf", "caf\xc3\xa9.tex", "last.tex"}));
  (void)hxc::deletePath(hxc::String(project.folder.path("main.log")));
  EXPECT_FALSE(project.job()->recordedRunInputs().second);
}

// Regression: a file the run read beyond the project (a shared preamble one folder up, a
// figure at an absolute path) was never compared, so a change to it left the PDF as it was;
// only the distribution's trees are left out. From the recorder file and from the transcript.
TEST(SmartTypesetting, FilesReadBeyondTheProjectAreInputsTheDistributionsAreNot) {
  SmartTestProject project;
  std::string const outside = project.folder.root() + "-outside";
  test::writeFile(outside + "/shared.tex", "%\n");
  test::writeFile(outside + "/figure one.png", "PNG");
  std::string const sibling = "../" + std::filesystem::path(outside).filename().string();
  // A file of the distribution's trees (when there is one), read by absolute path as the
  // distribution's runs name them.
  std::string const tree = hxc::test::kpsewhich("article.cls");
  for (bool const recorder : {true, false}) {
    SCOPED_TRACE(recorder ? "recorder" : "transcript");
    (void)hxc::deletePath(hxc::String(project.folder.path("main.fls")));
    if (recorder) {
      test::writeFile(project.folder.path("main.fls"), "PWD " + project.folder.root() + "\nINPUT ./main.tex\nINPUT " +
                                                           sibling + "/shared.tex\nINPUT " + outside +
                                                           "/figure one.png\nINPUT " + tree + "\n");
    } else {
      test::writeFile(project.folder.path("main.log"), "(./main.tex (" + tree + ") (" + sibling + "/shared.tex)\n<" +
                                                           outside + "/figure one.png, id=1, 4.0pt x 3.0pt>\n");
    }
    auto const [paths, read] = project.job()->recordedRunInputs();
    EXPECT_TRUE(read);
    std::set<std::string> names;
    for (auto const& path : paths) {
      names.insert(path.getStdString());
    }
    EXPECT_EQ(names.count(outside + "/shared.tex"), 1u);
    EXPECT_EQ(names.count(outside + "/figure one.png"), recorder ? 1u : 0u); // a transcript's name ends at a blank
    EXPECT_EQ(names.count(tree), 0u);
  }
  std::filesystem::remove_all(outside);
}

TEST(SmartTypesetting, CanonicalHashesAndTheMarkerOfMissingFiles) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("hidden.aux"), "\\bibdata{../refs}\n\\bibstyle{../../plain}\n");
  test::writeFile(folder.path("plain.aux"), "\\bibdata{refs}\n\\bibstyle{plain}\n");
  auto hidden = hxc::String(folder.path("hidden.aux"));
  auto plain = hxc::String(folder.path("plain.aux"));
  EXPECT_EQ(HashOfAUXFileInCanonicalForm(hidden, true), HashOfAUXFileInCanonicalForm(plain, true));
  EXPECT_NE(HashOfAUXFileInCanonicalForm(hidden, false), HashOfAUXFileInCanonicalForm(plain, false));
  EXPECT_EQ(HashOfAUXFileInCanonicalForm(plain, false), generateTypesetHashFromPath(plain));
  // Every database a step names in the intermediate folder, not only the first.
  test::writeFile(folder.path("hidden-two.aux"), "\\bibdata{../refs,../more}\n\\citation{../x}\n");
  test::writeFile(folder.path("plain-two.aux"), "\\bibdata{refs,more}\n\\citation{../x}\n");
  EXPECT_EQ(HashOfAUXFileInCanonicalForm(hxc::String(folder.path("hidden-two.aux")), true),
            HashOfAUXFileInCanonicalForm(hxc::String(folder.path("plain-two.aux")), true));
  EXPECT_EQ(bibliographyTextInCanonicalForm("\\citation{../x}\n\\bibdata{../refs,../../more}\n", false),
            "\\citation{../x}\n\\bibdata{refs,more}\n")
      << "a citation key is kept as it stands";
  test::writeFile(folder.path("a.bcf"), "<bcf:datasource>../refs.bib</bcf:datasource>");
  test::writeFile(folder.path("b.bcf"), "<bcf:datasource>refs.bib</bcf:datasource>");
  EXPECT_EQ(HashOfBCFFileInCanonicalForm(hxc::String(folder.path("a.bcf")), true),
            HashOfBCFFileInCanonicalForm(hxc::String(folder.path("b.bcf")), true));
  auto missing = generateTypesetHashFromPath(hxc::String(folder.path("missing")));
  EXPECT_EQ(missing, typesetHashOfUnreadableFile());
  EXPECT_EQ(missing, generateTypesetHashFromPath(hxc::String(folder.path("other-missing"))));
  EXPECT_EQ(HashOfAUXFileInCanonicalForm(hxc::String(folder.path("missing.aux")), true), missing);
  EXPECT_EQ(generateTypesetHashFromPath(plain).length(), 128u);
}

} // namespace
} // namespace zd
