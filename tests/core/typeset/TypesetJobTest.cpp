// The typeset job's paths, status and completion; the result, its output and its log; issues
// and step outcomes.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/system/FileUtilities.h"
#include "core/display/DisplayOutput.h"
#include "core/settings/Settings.h"
#include "core/typeset/ZendriTeXTypesetJob.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/typeset/TypesetTestSupport.h"
#include "tex/host/SavedState.h"
#include "tex/host/TexResult.h"

namespace zd {
namespace {

// Builds a plain TypesetJob rather than one of its subclasses, so the tests can check base-class
// paths, status and completion without running a TeX tool. The hidden-folder flag and the
// behaviour reach the job only through its configuration. The behaviour matters to more than
// scheduling: it decides userInitiated() and, for an unsaved workspace, the form of the root path.
std::shared_ptr<TypesetJob> jobTestMake(std::shared_ptr<TypesetJobWorkspace> workspace,
                                        std::vector<std::shared_ptr<TypesetJobDocument>> documents, bool hidden,
                                        TypesetBehaviour behaviour = TypesetBehaviourManual) {
  auto fileSet = std::make_shared<WorkspaceFileSet>();
  fileSet->safeInit(std::move(workspace), std::move(documents));
  auto config = test::typesetTestConfig([&](TypesetParams& params) {
    params.setHiddenDirectory(hidden);
    params.setBehaviour(behaviour);
  });
  auto job = std::make_shared<TypesetJob>();
  job->safeInit(fileSet, config);
  return job;
}

TEST(TypesetJob, PathsWithAndWithoutTheIntermediateFolder) {
  auto workspace = std::make_shared<test::TypesetFakeWorkspace>();
  auto thesis = std::make_shared<test::TypesetFakeDocument>("/p/thesis.tex");
  // With the hidden folder off, output lands beside the source, so home and output directory are
  // both /p.
  auto plain = jobTestMake(workspace, {thesis}, false);
  EXPECT_EQ(plain->homeDirectory(), hxc::String("/p"));
  EXPECT_EQ(plain->outputDirectory(), hxc::String("/p"));
  EXPECT_FALSE(plain->outputDirectoryDiffersFromHome());
  EXPECT_EQ(plain->jobname(), hxc::String("thesis"));
  // The comparison is of vectors, so the order toc, lot, lof, loa is part of what is checked; the
  // hidden case below relies on it when it takes index 3 as the loa file.
  EXPECT_EQ(plain->pathsOfIntermediateListFiles(),
            (std::vector<hxc::String>{"/p/thesis.toc", "/p/thesis.lot", "/p/thesis.lof", "/p/thesis.loa"}));

  auto hidden = jobTestMake(workspace, {thesis}, true);
  // Only the directory changes: .zendritmp is appended to the home directory while the job name
  // stays thesis, which gives /p/.zendritmp/thesis.loa.
  EXPECT_EQ(hidden->outputDirectory(), hxc::String("/p/.zendritmp"));
  EXPECT_TRUE(hidden->outputDirectoryDiffersFromHome());
  EXPECT_EQ(hidden->pathsOfIntermediateListFiles()[3], hxc::String("/p/.zendritmp/thesis.loa"));

  // The fake document's second path is its TeX translation. The job typesets that one as its root
  // and still reports the Markdown file as the underlying root.
  auto notes = std::make_shared<test::TypesetFakeDocument>("/p/notes.md", "/p/notes.tex");
  auto markdown = jobTestMake(workspace, {notes}, false);
  EXPECT_EQ(markdown->rootFilePath(), hxc::String("/p/notes.tex"));
  EXPECT_EQ(markdown->underlyingRootFilePath(), hxc::String("/p/notes.md"));
  EXPECT_EQ(markdown->jobname(), hxc::String("notes"));

  // These fields are changed last because every job above shares this workspace object. Once it
  // counts as unsaved, the document's own path /p/thesis.tex no longer names the root: a live job
  // gets the bare name root.tex, a manual one the same name inside the temporary folder.
  workspace->unsaved = true;
  workspace->temporaryPath = "/tmp/workspace_temporary_path_1";
  EXPECT_EQ(jobTestMake(workspace, {thesis}, false, TypesetBehaviourLive)->rootFilePath(), hxc::String("root.tex"));
  EXPECT_EQ(jobTestMake(workspace, {thesis}, false)->rootFilePath(),
            hxc::String("/tmp/workspace_temporary_path_1/root.tex"));
}

TEST(TypesetJob, StatusBehaviourAndCompletion) {
  auto workspace = std::make_shared<test::TypesetFakeWorkspace>();
  auto upper = std::make_shared<test::TypesetFakeDocument>("/p/Main.TEX");
  auto bib = std::make_shared<test::TypesetFakeDocument>("/p/refs.bib");
  auto job = jobTestMake(workspace, {upper, bib}, false, TypesetBehaviourAutomatic);
  // The extension is matched whatever its case, so Main.TEX is the one LaTeX document. The
  // associated documents include it as well as refs.bib, hence two.
  EXPECT_EQ(job->allLatexDocumentCommons().size(), 1u);
  EXPECT_EQ(job->allAssociatedDocumentCommons().size(), 2u);
  EXPECT_FALSE(job->userInitiated());
  EXPECT_TRUE(job->shouldUpdateUIViewer());
  // The error goes into the job's own result, and shouldUpdateUIViewer() consults that log at each
  // call: the same automatic job answers true before this line and false after it.
  job->result()->log()->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, "bad", 1, 1, "./Main.TEX")});
  EXPECT_FALSE(job->shouldUpdateUIViewer());
  EXPECT_TRUE(jobTestMake(workspace, {upper}, false)->userInitiated());

  // Until a description is set, the text is derived from the status; one set explicitly takes its
  // place.
  EXPECT_EQ(job->statusDescription(), TypesetJobStatusDescription(TypesetJobStatusNone));
  job->setStatusDescription("Busy elsewhere");
  EXPECT_EQ(job->statusDescription(), hxc::String("Busy elsewhere"));
  job->setStatusDescription("");
  for (auto status : {TypesetJobStatusStarted, TypesetJobStatusAlreadyInProgress}) {
    job->setStatus(status);
    EXPECT_TRUE(job->underway());
  }
  job->setStatus(TypesetJobStatusCompleted);
  EXPECT_FALSE(job->underway());

  job->invokeCompletionHandler(); // nothing stored: nothing happens
  int calls = 0;
  // The handler captures by reference. As the job keeps its handler, capturing the shared pointer
  // by value would make the job own itself and never be freed. The plain int suffices because the
  // handler has run by the time invokeCompletionHandler() returns.
  job->startWithCompletionHandler([&](std::shared_ptr<TypesetJob> const& finished) {
    EXPECT_EQ(finished, job);
    ++calls;
  });
  EXPECT_EQ(job->status(), TypesetJobStatusStarted);
  job->invokeCompletionHandler();
  // A second call runs the handler again, so invoking does not clear it. Code that needs a single
  // completion must guard the call itself, as ControllerFakeJob::finish does with its ended flag.
  job->invokeCompletionHandler();
  EXPECT_EQ(calls, 2);
}

TEST(TypesetJob, TheFactoryMakesALocalJobForTheLocalLocation) {
  auto workspace = std::make_shared<test::TypesetFakeWorkspace>();
  auto fileSet = test::typesetTestFileSet(workspace, {"/nowhere/a.tex"});
  auto local = TypesetJob::jobForWorkspaceFileSetAndConfiguration(
      fileSet, test::typesetTestConfig([](TypesetParams& p) { p.setHiddenDirectory(false); }));
  EXPECT_NE(std::dynamic_pointer_cast<LocalTypesetJob>(local), nullptr);
  auto cloud = TypesetJob::jobForWorkspaceFileSetAndConfiguration(
      fileSet, test::typesetTestConfig([](TypesetParams& p) { p.setLocation(TypesetLocationCloud); }));
  // Checked before the cast, since casting a null pointer also gives null and the next expectation
  // would then pass without a job.
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<LocalTypesetJob>(cloud), nullptr);
}

TEST(TypesetResult, OutputPathsAndEquality) {
  test::ScratchFolder folder;
  auto output = std::make_shared<TypesetOutput>();
  output->safeInit();
  // An empty source path leaves the PDF path empty instead of producing a bare extension.
  output->inferPDFPathFromRootOfSource("");
  EXPECT_EQ(output->pdf(), hxc::String());
  // No PDF exists yet, so the answer is the source path with .pdf in place of .tex. Later calls
  // look at the folder again: with only a.PDF written that spelling is taken, and once a.pdf is
  // written too the lower-case one wins.
  output->inferPDFPathFromRootOfSource(hxc::String(folder.path("a.tex")));
  EXPECT_EQ(output->pdf(), hxc::String(folder.path("a.pdf")));
  test::writeFile(folder.path("a.PDF"), "x");
  output->inferPDFPathFromRootOfSource(hxc::String(folder.path("a.tex")));
  EXPECT_EQ(output->pdf(), hxc::String(folder.path("a.PDF")));
  test::writeFile(folder.path("a.pdf"), "x");
  output->inferPDFPathFromRootOfSource(hxc::String(folder.path("a.tex")));
  EXPECT_EQ(output->pdf(), hxc::String(folder.path("a.pdf")));
  EXPECT_TRUE(output->exists());

  auto result = std::make_shared<TypesetResult>();
  result->safeInit();
  EXPECT_FALSE(result->apiFailure());
  EXPECT_EQ(result->output()->pdf(), hxc::String());
  // Compared with the shared settings and not with a constant, because a new log takes its level
  // from there.
  EXPECT_EQ(result->log()->typesetIssueLevel(), Settings::sharedSettings()->typesetIssueLevel());
  auto other = std::make_shared<TypesetResult>();
  other->safeInit();
  EXPECT_TRUE(result->isEqualForTestPurposes(other));
  // One issue in the log is enough to make two otherwise equal results differ, so the comparison
  // reaches into the log.
  other->log()->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, "e", 1, 1, "a.tex")});
  EXPECT_FALSE(result->isEqualForTestPurposes(other));
}

// What the viewer is handed of a run: the engine's pages before any PDF path, the PDF at the
// output's path otherwise, nothing without either.
TEST(TypesetResult, TheDisplayableOutputPrefersTheEnginesPagesToThePdf) {
  auto output = std::make_shared<TypesetOutput>();
  output->safeInit();
  EXPECT_EQ(output->displayableOutput(), nullptr);
  // No file is created at this path: a path alone is enough for a displayable output.
  output->setPdf("/p/a.pdf");
  auto shown = output->displayableOutput();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->pdfPath(), hxc::String("/p/a.pdf"));
  EXPECT_EQ(shown->nodeDocument(), nullptr);
  // The PDF path stays set, so the next call shows which source takes precedence, and that the
  // answer is worked out anew and not kept from the call before.
  output->setTexResult(std::make_shared<hxt::TexResult>());
  shown = output->displayableOutput();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->nodeDocument(), nullptr);
}

// Regression: a multi-pass run of the built-in engine held every earlier pass's saved states
// (about 30 MB each for a 2 MB document) through the passes after it, so opening a long document
// peaked at some 400 MB more than its last pass needs.
TEST(ZendriTeXTypesetJob, AFurtherPassFindsTheEarlierPassesStatesLetGo) {
  // The process's pool of blank states emptied first, so that what it holds after is ours.
  std::vector<std::shared_ptr<hxt::SavedState>> drained;
  // The vector keeps each state alive for the whole test. Dropping them inside the loop would hand
  // them back to the pool, and the same one could be drawn over and over.
  for (size_t i = 0; i < hxt::SavedState::kMaximumPooledStates; ++i) drained.push_back(hxt::SavedState::getBlankState());
  auto result = std::make_shared<TypesetResult>();
  result->safeInit();
  ZendriTeXTypesetJob::releaseEarlierPass(*result); // no earlier pass: nothing to do
  auto earlier = std::make_shared<hxt::TexResult>();
  auto first = hxt::SavedState::getBlankState();
  auto second = hxt::SavedState::getBlankState();
  // Plain addresses are kept for comparison only. A second shared pointer here would hold the
  // states back from the pool.
  hxt::SavedState const* const firstAddress = first.get();
  hxt::SavedState const* const secondAddress = second.get();
  // The stopping points differ in their first argument, 10 and 20, so the map holds two entries.
  // Moving the states in leaves the earlier result as their owner.
  earlier->savedStates[hxt::StoppingPoint(10, "a.tex", hxt::StoppingPoint::kLine, hxt::StoppingPoint::kSnapshot)] =
      std::move(first);
  earlier->savedStates[hxt::StoppingPoint(20, "a.tex", hxt::StoppingPoint::kLine, hxt::StoppingPoint::kSnapshot)] =
      std::move(second);
  // A weak pointer observes without owning. With the shared pointer moved into the result on the
  // next line, expiry proves that the release dropped the last owner.
  std::weak_ptr<hxt::TexResult> const watched = earlier;
  result->setHxtexResult(std::move(earlier));

  ZendriTeXTypesetJob::releaseEarlierPass(*result);
  EXPECT_EQ(result->hxtexResult(), nullptr);
  EXPECT_TRUE(watched.expired()) << "the earlier pass's result is let go";
  // Both states went to the pool: the next pass writes into their buffers.
  std::set<hxt::SavedState const*> const reused{hxt::SavedState::getBlankState().get(),
                                                hxt::SavedState::getBlankState().get()};
  // Both temporaries above live until the end of that full expression, so the two states are out
  // of the pool together and the second draw cannot return the first again. Comparing sets leaves
  // the order of reuse open.
  EXPECT_EQ(reused, (std::set<hxt::SavedState const*>{firstAddress, secondAddress}));
}

// Regression: a missing \input was two issues, LaTeX's "File ... not found" without a line (its
// context comes with the stop it ends in) and the stop at line 5. It is one issue at its line,
// in pdflatex's log (the distribution's route) and in our engine's, whose stop reads as TeX's.
TEST(TypesetLog, AMissingInputIsOneIssueAtItsLine) {
  // The first exclamation line carries the wanted text but no line number; the emergency stop
  // after it carries l.5 but a less useful text. The single issue must join the text of the one
  // with the line of the other.
  std::string const missing = "(./main.tex\n! LaTeX Error: File `nosuchfile.tex' not found.\n\n"
                              "Type X to quit or <RETURN> to proceed,\nor enter new name. (Default extension: tex)\n\n"
                              "Enter file name: \n! Emergency stop.\n<read *> \n         \n"
                              "l.5 \\input{nosuchfile}\n                      ^^M\n"
                              "*** (cannot \\read from terminal in nonstop modes)\n\n";
  // The first ending itself starts with an exclamation mark, as errors do, and must not add an
  // issue either.
  for (std::string const& end : {std::string("!  ==> Fatal error occurred, no output PDF file produced!\n"),
                                 std::string("No pages of output.\n")}) {
    SCOPED_TRACE(end);
    // A fresh log for each ending, because issues add up over the outcomes a log is given.
    auto log = std::make_shared<TypesetLog>();
    log->safeInit();
    auto outcome = std::make_shared<TypesetOperationOutcome>();
    outcome->safeInit(TexToolPdflatex);
    outcome->appendToLog(missing + end);
    log->logTypesetOperationOutcome(outcome);
    auto const errors = log->errors();
    std::string listed;
    for (auto const& error : errors) {
      listed += std::to_string(error->texLineNumber()) + "/" + std::to_string(error->logLineNumber()) + " " +
                error->text().getStdString() + "\n";
    }
    // An assertion, because the lines below index the first element; the listing shows tex line,
    // log line and text if the count is wrong.
    ASSERT_EQ(errors.size(), 1u) << listed;
    EXPECT_EQ(errors[0]->text().getStdString(), "LaTeX Error: File `nosuchfile.tex' not found.");
    EXPECT_EQ(errors[0]->texLineNumber(), 5);
  }
}

TEST(TypesetLog, LevelsSortingAndRawLogs) {
  auto log = std::make_shared<TypesetLog>();
  log->safeInit();
  auto outcome = std::make_shared<TypesetOperationOutcome>();
  outcome->safeInit(TexToolPdflatex);
  outcome->appendBoldToLog("pdflatex main.tex\n");
  outcome->appendToLog("(./main.tex\n! Undefined control sequence.\nl.3 \\foo\n"
                       "LaTeX Warning: Citation `a' on page 1 undefined on input line 4.\n"
                       "Overfull \\hbox (3.0pt too wide) in paragraph at lines 7--8\n[]\\OT1/cmr/m/n/10 x\n)\n");
  log->logTypesetOperationOutcome(outcome);
  auto folder = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kFolderNotAccessible, "no access", -1,
                                                                            -1, "/Users/x/folder");
  auto bundle = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kMissingBundle, "bundle", -1, -1, "");
  bundle->setBundleId("org.example.bundle");
  // The same bundle issue is added twice on purpose: the error list keeps both, while
  // requiredBundleIds() is a set and names the bundle once.
  log->addZendriCreatedTypesetIssues({folder, bundle, bundle});

  EXPECT_EQ(log->errors().size(), 3u); // the parsed error and twice the missing bundle
  EXPECT_EQ(log->nonErrors().size(), 1u);
  auto all = log->allIssues();
  // Four are the folder, the bundle twice and the parsed error, in that order. The folder is
  // listed at the initial level although it counts as a non-error.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], folder);
  EXPECT_EQ(all[1], bundle);
  EXPECT_EQ(all[3]->type(), hxt::kError);
  EXPECT_EQ(log->requiredBundleIds(), std::set<hxc::String>{"org.example.bundle"});

  // The level filters what is read, not what is stored: raising it reveals findings of the log
  // parsed earlier. Warnings adds the citation, making two non-errors; All adds the overfull box,
  // making six issues. The three errors are unaffected.
  log->setTypesetIssueLevel(TypesetIssueLevelWarnings);
  EXPECT_EQ(log->nonErrors().size(), 2u);
  log->setTypesetIssueLevel(TypesetIssueLevelAll);
  auto everything = log->allIssues();
  ASSERT_EQ(everything.size(), 6u);
  EXPECT_EQ(everything.back()->type(), hxt::kSplitHairs);
  EXPECT_EQ(log->errors().size(), 3u);

  auto bibtex = std::make_shared<TypesetOperationOutcome>();
  bibtex->safeInit(TexToolBibtex);
  bibtex->appendToLog("This is BibTeX\n");
  log->logTypesetOperationOutcome(bibtex);
  EXPECT_EQ(log->rawLogByType(TypesetLogTypeBibliography), hxc::String("This is BibTeX\n"));
  EXPECT_EQ(log->errors().size(), 3u); // a bibliography log is not parsed
  // An empty manager message is dropped, so the plain log has three entries: pdflatex, BibTeX and
  // the one message. That message also becomes the raw TeX log, replacing the pdflatex text
  // instead of being appended to it.
  log->addManagerLog("");
  log->addManagerLog("Smart typeset step unnecessary");
  EXPECT_EQ(log->rawLogByType(TypesetLogTypeTex), hxc::String("Smart typeset step unnecessary"));
  EXPECT_EQ(log->plainLog().size(), 3u);

  auto copy = log->copy();
  EXPECT_TRUE(copy->isEqualForTestPurposes(log));
  // The copy has its own issue list; a shared one would raise the original's three errors to four.
  copy->addZendriCreatedTypesetIssues({ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, "x", 1, 1, "")});
  EXPECT_FALSE(copy->isEqualForTestPurposes(log));
  EXPECT_EQ(log->errors().size(), 3u);
}

TEST(TypesetLog, IssuesAndOutcomes) {
  auto issue = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, "text", 12, 4,
                                                                           "./chapters/intro.tex");
  // The title uses the last path component, plus the line when there is one. With neither path nor
  // line, as in the next cases, it falls back to the name of the type.
  EXPECT_EQ(issue->displayTitle(), hxc::String("intro.tex (line 12)"));
  EXPECT_EQ(issue->tooltip(), hxc::String("intro.tex (line 12)\ntext"));
  EXPECT_EQ(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, "t", -1, 1, "")->displayTitle(),
            hxc::String("Error"));
  EXPECT_EQ(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, "t", -1, 1, "")->displayTitle(),
            hxc::String("Warning"));
  EXPECT_EQ(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kFolderNotAccessible, "t", -1, 1, "/a/b")
                ->displayTitle(),
            hxc::String("Inaccessible file b"));
  // Equality ignores the log line, 4 against 99, and a leading ./ in the path.
  auto same = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, "text", 12, 99,
                                                                          "chapters/intro.tex");
  EXPECT_TRUE(*issue == *same);
  EXPECT_EQ(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kMissingBundle, "", -1, -1, "")->severity(), 0);
  EXPECT_EQ(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kFolderNotAccessible, "", -1, -1, "")->severity(), 1);
  auto engine = ZendriTypesetIssue::issueWithTypesetIssue(std::make_shared<hxt::TypesetIssue>(hxt::kWarning, "w"));
  // -1 stands for no line, the same value the tests above pass for issues without one.
  EXPECT_EQ(engine->texLineNumber(), -1);
  EXPECT_EQ(engine->type(), hxt::kWarning);

  TypesetOperationOutcome outcome;
  outcome.safeInit(TexToolZendriTeXBib);
  EXPECT_EQ(outcome.status(), TypesetOperationOutcomeStatusNotStarted);
  // An outcome that has not started and has no log counts as clean.
  EXPECT_TRUE(outcome.bibliographyCompiledCleanly());
  outcome.appendBoldToLog("a");
  outcome.appendToLog("b");
  // Each append in another style opens a segment of its own; fullText() joins them in order with
  // no separator.
  ASSERT_EQ(outcome.plainLog().segments.size(), 2u);
  EXPECT_EQ(outcome.plainLog().segments[0].style, PlainTypesetOperationLogSegment::kStyleEmphasised);
  EXPECT_EQ(outcome.plainLog().fullText(), hxc::String("ab"));
  EXPECT_EQ(outcome.plainLog().logType(), TypesetLogTypeBibliography);
  // The log type follows the current tool, even after text has been appended: the same log turns
  // from bibliography to TeX, which is also the answer for a tool value with no special case.
  outcome.setTool(static_cast<TexTool>(60));
  EXPECT_EQ(outcome.plainLog().logType(), TypesetLogTypeTex);
}

TEST(TypesetOperation, MarkdownTranslationsAreIntermediateOnlyWithTheirHeader) {
  test::ScratchFolder folder;
  auto workspace = std::make_shared<test::TypesetFakeWorkspace>();
  auto notes = std::make_shared<test::TypesetFakeDocument>(hxc::String(folder.path("notes.md")),
                                                           hxc::String(folder.path("notes.tex")));
  auto fileSet = std::make_shared<WorkspaceFileSet>();
  fileSet->safeInit(workspace, {notes});
  auto job = std::make_shared<LocalTypesetJob>();
  job->safeInit(fileSet, test::typesetTestConfig([](TypesetParams& p) { p.setHiddenDirectory(false); }));
  auto step = std::make_shared<TypesetOperation>();
  step->safeInit(job);
  struct Case {
    std::string text;
    bool listed;
  };
  // The header must match in full. The second case has the closing sentence but another opening,
  // the third has the opening line and nothing after it; neither file is listed, so a user's own
  // notes.tex is not taken for an intermediate.
  Case const cases[] = {
      {"% Autogenerated translation of notes.md by Zendri\n% To stop this file being overwritten during the "
       "typeset process, please move or remove this header\n\n",
       true},
      {"% My own notes.md by Zendri\n% To stop this file being overwritten during the typeset process, please move "
       "or remove this header\n",
       false},
      {"% Autogenerated translation of notes.md by Zendri", false},
  };
  // One step serves all cases while the file is rewritten under it, so the paths must be computed
  // from the file's present contents at each call.
  for (auto const& c : cases) {
    test::writeFile(folder.path("notes.tex"), c.text);
    EXPECT_EQ(step->intermediatePaths().count(hxc::String(folder.path("notes.tex"))), c.listed ? 1u : 0u) << c.text;
  }
  // A file that does not exist reads as an empty string, not as an exception.
  EXPECT_EQ(TypesetOperation::contentsAtPathExtendedEncoding(hxc::String(folder.path("missing.tex")), 0), hxc::String());
}

} // namespace
} // namespace zd
