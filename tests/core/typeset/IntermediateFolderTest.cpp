// The intermediate folder and the job's output: the mirror of the project's folders (checked
// against real pdflatex with \include of a file in a subfolder), the output brought out of the
// folder (also with failing file operations), a linked folder refused, and the unsaved copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/system/FileUtilities.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/typeset/TypesetTestSupport.h"

namespace zd {
namespace {

using test::TypesetCompletionRecorder;

// One pdflatex pass, run as the installed-distribution step runs it: in the home folder, with
// the job's output directory.
class IntermediateTestPdflatexStep : public TypesetOperation {
public:
  // Runs the whole pass before returning: std::system blocks until pdflatex ends, so the log read
  // afterwards is complete. The output directory has to exist by then, with the project's
  // subfolders in it.
  void typeset() override {
    auto job = typesetJob();
    // The cd comes first because \include{chapters/intro} is looked up from the working directory;
    // if it fails, the && keeps pdflatex from running. max_print_line keeps TeX from wrapping log
    // lines at its usual 79 columns, which would split messages and file names. With /dev/null as
    // input a prompt meets end of file instead of waiting, and timeout ends a stuck pass after 60
    // seconds.
    std::string command = "cd '" + job->homeDirectory().getStdString() +
                          "' && max_print_line=2048 timeout 60 pdflatex -interaction=nonstopmode -output-directory='" +
                          job->outputDirectory().getStdString() + "' '" + job->rootFilePath().getStdString() +
                          "' < /dev/null > /dev/null 2>&1";
    int status = std::system(command.c_str());
    outcome()->setTool(TexToolPdflatex);
    outcome()->appendToLog(hxc::String(test::readFile(
        job->outputDirectory().stringByAppendingPathComponent(job->jobname() + ".log").getStdString())));
    // A failed cd, a TeX error and a timeout all give a non-zero status, so each of them counts as
    // a failed step.
    outcome()->setStatus(status == 0 ? TypesetOperationOutcomeStatusSucceeded : TypesetOperationOutcomeStatusFailed);
  }
};

class IntermediateTestTypesetter : public Typesetter {
public:
  // Has to be set before a job asks for an operation, since calling an empty std::function throws.
  // It is called per request, so a factory that makes a new step keeps runs from sharing an
  // outcome.
  std::function<std::shared_ptr<TypesetOperation>()> make;
  // The tool, the bibliography run and the indexer run are ignored: whatever the job asks for, it
  // gets the step the test chose. safeInit ties the step to the job, which typeset() reads back
  // through typesetJob().
  std::shared_ptr<TypesetOperation> operationForToolWithJobBibliographyRunIndexerRun(
      TexTool, std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const&,
      std::shared_ptr<IndexerRun> const&) override {
    auto step = make();
    step->safeInit(job);
    return step;
  }
};

// A step that leaves what a run of the engine would leave in the output directory.
class IntermediateTestWritingStep : public TypesetOperation {
public:
  // Writes all three outputs whatever the engine. Each file's text carries its own extension, so
  // .zendritmp/main.pdf holds "NEW.pdf" and a test can tell by content which file ended up where.
  void typeset() override {
    auto job = typesetJob();
    auto base = job->outputDirectory().stringByAppendingPathComponent(job->jobname()).getStdString();
    for (auto const* extension : {".pdf", ".dvi", ".ps"}) {
      test::writeFile(base + extension, std::string("NEW") + extension);
    }
    outcome()->setStatus(TypesetOperationOutcomeStatusSucceeded);
  }
};

struct IntermediateTestProject {
  test::ScratchFolder folder;
  std::shared_ptr<test::TypesetFakeWorkspace> workspace = std::make_shared<test::TypesetFakeWorkspace>();
  std::shared_ptr<IntermediateTestTypesetter> typesetter = std::make_shared<IntermediateTestTypesetter>();

  // Each call makes a new job over the same folder, workspace and typesetter, so a later job uses
  // whatever factory was set last. The file set names chapters/intro.tex whether or not the test
  // has written it.
  std::shared_ptr<LocalTypesetJob> job(TypesetEngine engine = TypesetEnginePdf, bool hidden = true) {
    auto config = test::typesetTestConfig([&](TypesetParams& params) {
      params.setHiddenDirectory(hidden);
      params.setFormat(TypesetFormatLatex);
      params.setTypesetEngine(engine);
    });
    auto made = std::make_shared<LocalTypesetJob>();
    made->safeInit(test::typesetTestFileSet(workspace, {hxc::String(folder.path("main.tex")),
                                                        hxc::String(folder.path("chapters/intro.tex"))}),
                   config);
    made->setTypesetter(typesetter);
    return made;
  }
  std::string path(std::string const& name) const { return folder.path(name); }
};

TEST(IntermediateFolder, RealPdflatexNeedsTheMirroredFolders) {
  if (std::system("command -v pdflatex > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdflatex is not installed";
  }
  IntermediateTestProject project;
  test::writeFile(project.path("main.tex"), "\\documentclass{article}\n\\begin{document}\n\\include{chapters/intro}\n"
                                            "\\end{document}\n");
  test::writeFile(project.path("chapters/intro.tex"), "Introduction.\n");
  // Pairs with the check that .zendritmp/.git is absent. Not every dot folder is left out, though:
  // part/.hidden is mirrored in a later test.
  test::writeFile(project.path(".git/objects/x"), "not mirrored");

  // Without the mirror pdflatex cannot write the included file's aux file.
  std::string bare = project.path("bare");
  // The folder exists but has no chapters folder inside. \include opens bare/chapters/intro.aux
  // for writing, pdflatex makes no folders itself, and nonstopmode cannot ask for another name, so
  // the run ends in an error.
  std::filesystem::create_directories(bare);
  std::string command = "cd '" + project.folder.root() + "' && timeout 60 pdflatex -interaction=nonstopmode " +
                        "-output-directory=bare main.tex < /dev/null > /dev/null 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);

  project.typesetter->make = [] { return std::make_shared<IntermediateTestPdflatexStep>(); };
  auto job = project.job();
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  ASSERT_TRUE(recorder.waitForCalls(1));
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << test::readFile(project.path(".zendritmp/main.log"));
  EXPECT_TRUE(hxc::fileExistsAtPath(hxc::String(project.path("main.pdf"))));
  // The PDF is moved, not copied: after the run it is only beside main.tex. The DVI and PostScript
  // test shows the other rule, where main.dvi also stays in the intermediate folder.
  EXPECT_FALSE(hxc::fileExistsAtPath(hxc::String(project.path(".zendritmp/main.pdf"))));
  EXPECT_EQ(job->result()->output()->pdf(), hxc::String(project.path("main.pdf")));
  auto aux = job->auxPathFromTexPath(hxc::String(project.path("chapters/intro.tex")));
  EXPECT_EQ(aux, hxc::String(project.path(".zendritmp/chapters/intro.aux")));
  EXPECT_TRUE(hxc::fileExistsAtPath(aux));
  EXPECT_FALSE(hxc::folderExistsAtPath(hxc::String(project.path(".zendritmp/.git"))));
  EXPECT_TRUE(job->result()->log()->errors().empty());

  // Removes the whole folder, auxiliary files included. The PDF survives because the run has
  // already brought it out.
  job->cleanupIntermediateFiles();
  EXPECT_FALSE(hxc::folderExistsAtPath(hxc::String(project.path(".zendritmp"))));
  EXPECT_TRUE(hxc::fileExistsAtPath(hxc::String(project.path("main.pdf"))));
}

TEST(IntermediateFolder, BringingTheOutputOutNeverLosesTheOldPDF) {
  IntermediateTestProject project;
  test::writeFile(project.path("main.tex"), "x");
  test::writeFile(project.path("main.pdf"), "OLD");
  // Makes an operation that touches nothing on the disk and only reports the error. The message is
  // kept as a pointer, which is fine for the string literals passed here.
  auto failing = [](char const* message) {
    return [message](hxc::String const&, hxc::String const&) { return hxc::makeError(message); };
  };
  struct Case {
    char const* name;
    LocalTypesetJob::OutputFileOperations operations;
  };
  Case const cases[] = {
      {"copy fails", {failing("disk full"), nullptr, nullptr}},
      {"rename fails", {nullptr, failing("rename refused"), nullptr}},
  };
  for (auto const& c : cases) {
    project.typesetter->make = [] { return std::make_shared<IntermediateTestWritingStep>(); };
    auto job = project.job();
    job->setOutputFileOperations(c.operations);
    TypesetCompletionRecorder recorder;
    job->startWithCompletionHandler(recorder.handler());
    ASSERT_TRUE(recorder.waitForCalls(1));
    // The step itself reports success, so this status and the single logged error come from
    // bringing the output out, not from typesetting.
    EXPECT_EQ(job->status(), TypesetJobStatusCrashed) << c.name;
    EXPECT_EQ(test::readFile(project.path("main.pdf")), "OLD") << c.name;
    EXPECT_EQ(job->result()->log()->errors().size(), 1u) << c.name;
    // A failed attempt must not leave a half-made file beside the sources. The iterator does not
    // descend, so only the project folder itself is checked, not .zendritmp.
    for (auto const& entry : std::filesystem::directory_iterator(project.folder.root())) {
      EXPECT_EQ(entry.path().filename().string().find("partial"), std::string::npos) << c.name;
    }
  }
  // With working file operations the new PDF replaces the old one.
  auto job = project.job();
  // The typesetter still holds the factory from the loop's last turn, so this job runs the same
  // writing step, now without replaced file operations.
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  ASSERT_TRUE(recorder.waitForCalls(1));
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  EXPECT_EQ(test::readFile(project.path("main.pdf")), "NEW.pdf");
}

TEST(IntermediateFolder, DviAndPostScriptAreCopiedAndSyncTeXMovedIn) {
  IntermediateTestProject project;
  test::writeFile(project.path("main.tex"), "x");
  // The writing step makes no SyncTeX file, so both come from this set-up. Their different texts
  // show that the one beside main.tex replaces the stale one in the intermediate folder.
  test::writeFile(project.path("main.synctex.gz"), "SYNC-NEW");
  test::writeFile(project.path(".zendritmp/main.synctex.gz"), "SYNC-OLD");
  test::writeFile(project.path("chapters/intro.tex"), "x");
  test::writeFile(project.path(".zendritmp/chapters"), "a file where a folder belongs");
  // This file is not in the job's file set, so finding its folder mirrored shows that the mirror
  // follows the folders on the disk, not the listed documents.
  test::writeFile(project.path("part/.hidden/x.tex"), "x");
  project.typesetter->make = [] { return std::make_shared<IntermediateTestWritingStep>(); };
  auto job = project.job(TypesetEngineDviPsPdf);
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  ASSERT_TRUE(recorder.waitForCalls(1));
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  EXPECT_EQ(test::readFile(project.path("main.pdf")), "NEW.pdf");
  EXPECT_FALSE(hxc::fileExistsAtPath(hxc::String(project.path(".zendritmp/main.pdf"))));
  EXPECT_EQ(test::readFile(project.path("main.dvi")), "NEW.dvi");
  EXPECT_EQ(test::readFile(project.path("main.ps")), "NEW.ps");
  EXPECT_TRUE(hxc::fileExistsAtPath(hxc::String(project.path(".zendritmp/main.dvi"))));
  EXPECT_EQ(test::readFile(project.path(".zendritmp/main.synctex.gz")), "SYNC-NEW");
  EXPECT_FALSE(hxc::fileExistsAtPath(hxc::String(project.path("main.synctex.gz"))));
  EXPECT_TRUE(hxc::folderExistsAtPath(hxc::String(project.path(".zendritmp/part/.hidden"))));
  // A plain file where a mirrored folder belongs is replaced by the folder.
  EXPECT_TRUE(hxc::folderExistsAtPath(hxc::String(project.path(".zendritmp/chapters"))));

  auto plain = project.job(TypesetEnginePdf, false);
  EXPECT_EQ(plain->auxPathFromTexPath(hxc::String(project.path("chapters/intro.tex"))),
            hxc::String(project.path("chapters/intro.aux")));
  // Unlike the aux path, the bbl path drops the subfolder: chapters/intro.tex gives
  // chapters/intro.aux but intro.bbl at the top of the project.
  EXPECT_EQ(plain->bblPathFromTexPath(hxc::String(project.path("chapters/intro.tex"))),
            hxc::String(project.path("intro.bbl")));
  // This job is never started, so the intermediate path has to be known from its settings alone.
  auto fresh = project.job();
  EXPECT_EQ(fresh->intermediatePaths(), std::vector<hxc::String>{hxc::String(project.path(".zendritmp"))});
}

TEST(IntermediateFolder, ALinkedIntermediateFolderIsRefused) {
  IntermediateTestProject project;
  test::ScratchFolder elsewhere;
  test::writeFile(project.path("main.tex"), "x");
  // Gives the mirror a folder to make. Were the link followed, sub would turn up in the linked
  // folder and the emptiness check would fail.
  test::writeFile(project.path("sub/a.tex"), "x");
  std::filesystem::create_symlink(elsewhere.root(), project.path(".zendritmp"));
  project.typesetter->make = [] { return std::make_shared<IntermediateTestWritingStep>(); };
  auto job = project.job();
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  // There is no wait here: the refusal has to reach the handler before startWithCompletionHandler
  // returns.
  EXPECT_EQ(recorder.calls(), 1);
  EXPECT_EQ(job->status(), TypesetJobStatusFailedToStart);
  EXPECT_EQ(job->result()->log()->errors().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.root()));
}

// Regression: a (live) typeset of a project whose folder had gone (an unmounted disk, a folder
// removed under the open project) made the intermediate folder with every folder above it, so
// the project's folder came back empty and the next save of its documents seemed to succeed
// instead of failing and telling the user.
TEST(IntermediateFolder, AVanishedProjectFolderIsNotBroughtBack) {
  IntermediateTestProject project;
  test::writeFile(project.path("main.tex"), "x");
  test::writeFile(project.path("chapters/intro.tex"), "x");
  ASSERT_TRUE(std::filesystem::remove_all(project.folder.root()) > 0);
  // The writing step would not do here, because its file helper makes missing parent folders and
  // would bring the project back by itself. This step's cd fails in a missing folder, so it
  // creates nothing, even where pdflatex is not installed.
  project.typesetter->make = [] { return std::make_shared<IntermediateTestPdflatexStep>(); };
  auto job = project.job();
  // Checked before the start as well, so that making the job is covered apart from running it.
  EXPECT_FALSE(std::filesystem::exists(project.folder.root()));
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  ASSERT_TRUE(recorder.waitForCalls(1));
  EXPECT_NE(job->status(), TypesetJobStatusCompleted);
  EXPECT_FALSE(std::filesystem::exists(project.folder.root()));
}

TEST(IntermediateFolder, AnUnsavedProjectIsTypesetFromItsTemporaryCopy) {
  test::ScratchFolder folder;
  auto workspace = std::make_shared<test::TypesetFakeWorkspace>();
  workspace->unsaved = true;
  workspace->temporaryPath = hxc::String(folder.root());
  auto markdown = std::make_shared<test::TypesetFakeDocument>("", "");
  // The translation, not the Markdown contents, is what has to reach root.tex. The accented letter
  // checks that text beyond ASCII is written unchanged.
  markdown->translation = "\\section{Notes} caf\u00e9\n";
  markdown->contents = "# Notes";
  auto fileSet = std::make_shared<WorkspaceFileSet>();
  fileSet->safeInit(workspace, {markdown});
  auto job = std::make_shared<LocalTypesetJob>();
  job->safeInit(fileSet, test::typesetTestConfig([](TypesetParams& p) { p.setHiddenDirectory(false); }));
  // The job is not started: setting it up and asking for its root path must be enough for root.tex
  // to be on the disk.
  EXPECT_EQ(job->rootFilePath(), hxc::String(folder.path("root.tex")));
  EXPECT_EQ(test::readFile(folder.path("root.tex")), "\\section{Notes} caf\u00e9\n");
}

} // namespace
} // namespace zd
