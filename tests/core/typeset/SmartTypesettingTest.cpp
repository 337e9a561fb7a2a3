// Smart typesetting: which steps of a run are judged necessary, the lines the skipped ones
// leave in the log, the run's real inputs, and the canonical hashes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/system/FileUtilities.h"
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
    SmartStatuses expected; // chain T, B, T, T
  };
  Case const cases[] = {
      {"unchanged", [](SmartTestProject&) {}, true, {kSkipped, kSkipped, kSkipped, kSkipped}},
      {"smart off", [](SmartTestProject&) {}, false, {kRan, kRan, kRan, kRan}},
      {"only the bibliography database",
       [](SmartTestProject& p) { test::writeFile(p.folder.path("refs.bib"), "@book{b,title={B}}\n"); }, true,
       {kSkipped, kRan, kSkipped, kSkipped}},
      {"only an image", [](SmartTestProject& p) { test::writeFile(p.folder.path("figure.png"), "PNG-2"); }, true,
       {kRan, kSkipped, kSkipped, kSkipped}},
      {"only the project's own package", [](SmartTestProject& p) { test::writeFile(p.folder.path("mine.sty"), "%\n"); },
       true, {kRan, kSkipped, kSkipped, kSkipped}},
      {"inputs unknown", [](SmartTestProject& p) { (void)hxc::deletePath(hxc::String(p.folder.path("main.fls"))); },
       true, {kRan, kSkipped, kSkipped, kSkipped}},
      {"a bbl changed", [](SmartTestProject& p) { test::writeFile(p.folder.path("main.bbl"), "new\n"); }, true,
       {kSkipped, kSkipped, kRan, kSkipped}},
      {"the aux file changed", [](SmartTestProject& p) { test::writeFile(p.folder.path("main.aux"), "\\bibdata{x}\n"); },
       true, {kSkipped, kRan, kSkipped, kRan}},
      // Every step is necessary by the comparison with the last clean run; but the scripted
      // steps write nothing, so the passes after the first would read what it read.
      {"no PDF", [](SmartTestProject& p) { (void)hxc::deletePath(hxc::String(p.folder.path("main.pdf"))); }, true,
       {kRan, kRan, kSkipped, kSkipped}},
      {"unsaved",
       [](SmartTestProject& p) {
         p.workspace->unsaved = true;
         p.workspace->temporaryPath = hxc::String(p.folder.root());
       },
       true, {kRan, kRan, kSkipped, kSkipped}},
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
  // No hashes recorded: the first pass runs; the second would read what it read (the scripted
  // steps write nothing).
  SmartTestProject fresh;
  EXPECT_EQ(fresh.run(fresh.job()), (SmartStatuses{kRan, kSkipped}));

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
// that ran read is not run; what a pass reads includes files it did not read before (an index
// written by the indexer) and leaves out the transcripts and the job's own output.
TEST(SmartTypesetting, APassOverWhatTheLastPassReadIsNotRun) {
  auto withIndex = [](TypesetParams& params) { params.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex("")}); };
  struct Case {
    char const* name;
    std::vector<char const*> auxOfPass; // what each typesetting pass writes, in turn, to its aux and toc
    bool indexerWrites;                 // the first indexing step writes main.ind
    SmartStatuses expected;             // T, T, I, T, J, T, T
  };
  Case const cases[] = {
      {"settled after the second pass", {"1", "1"}, false, {kRan, kRan, kRan, kSkipped, kRan, kSkipped, kSkipped}},
      {"an index the indexer wrote is read by the next pass", {"1", "1", "1"}, true,
       {kRan, kRan, kRan, kRan, kRan, kSkipped, kSkipped}},
      {"never settling", {"1", "2", "3", "4", "5"}, false, {kRan, kRan, kRan, kRan, kRan, kRan, kRan}},
  };
  for (auto const& c : cases) {
    SmartTestProject project;
    for (char const* stale : {"main.aux", "main.toc", "main.ind", "main.idx"}) {
      (void)hxc::deletePath(hxc::String(project.folder.path(stale)));
    }
    std::string const folder = project.folder.root();
    auto passes = std::make_shared<std::atomic<int>>(0);
    project.typesetter->configure = [&c, folder, passes](std::shared_ptr<ScriptedTypesetOperation> const& step,
                                                         TexTool) {
      if (step->run) {
        bool const writes = c.indexerWrites;
        step->work = [folder, writes] {
          if (writes) {
            test::writeFile(folder + "/main.ind", "\\begin{theindex}\n");
          }
          return TypesetOperationOutcomeStatusSucceeded;
        };
        return;
      }
      step->work = [&c, folder, passes] {
        int const pass = passes->fetch_add(1);
        // The aux file and a contents list (which makes a middle pass necessary against the
        // last clean run: here there is none).
        test::writeFile(folder + "/main.aux", c.auxOfPass[static_cast<size_t>(pass)]);
        test::writeFile(folder + "/main.toc", c.auxOfPass[static_cast<size_t>(pass)]);
        // A transcript that differs on every pass changes nothing a pass reads.
        test::writeFile(folder + "/main.log", "pass " + std::to_string(pass));
        return TypesetOperationOutcomeStatusSucceeded;
      };
    };
    auto job = project.job(withIndex);
    EXPECT_EQ(project.run(job), c.expected) << c.name;
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << c.name;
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

TEST(SmartTypesetting, CanonicalHashesAndTheMarkerOfMissingFiles) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("hidden.aux"), "\\bibdata{../refs}\n\\bibstyle{../../plain}\n");
  test::writeFile(folder.path("plain.aux"), "\\bibdata{refs}\n\\bibstyle{plain}\n");
  auto hidden = hxc::String(folder.path("hidden.aux"));
  auto plain = hxc::String(folder.path("plain.aux"));
  EXPECT_EQ(HashOfAUXFileInCanonicalForm(hidden, true), HashOfAUXFileInCanonicalForm(plain, true));
  EXPECT_NE(HashOfAUXFileInCanonicalForm(hidden, false), HashOfAUXFileInCanonicalForm(plain, false));
  EXPECT_EQ(HashOfAUXFileInCanonicalForm(plain, false), generateTypesetHashFromPath(plain));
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
