// The steps of a built-in engine run: zd::ZendriTeXTypesetOperation (one pass of our engine),
// zd::ZendriTeXBibliographyOperation (our BibTeX for one bibliography) and
// zd::ZendriTeXIndexingOperation (our index processor for one index, glossary or other list),
// over their common base zd::ZendriTeXBaseOperation, which turns the files a tool did not find
// into missing-bundle issues.
//
// Each step runs its tool of the job's toolbox on the job's write layer and turns what the tool
// returns into the step's outcome and into issues of the run's log: the engine's own issues (its
// warnings, invalid input, images it cannot use) and the missing bundles, each listed once
// however many passes raise it.
//
// Threads: made on the thread that starts the job; typeset runs on the job's queue thread, with
// the toolbox's run mutex held while the tool runs; a step's cancel may come from any thread at
// any time and only raises its tool run's stop flag (a run asked to stop before it began does not
// begin).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "common/core/String.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetOperation.h"

namespace hxt {
class BibtexJob;
struct IndexerJob;
class TexResult;
} // namespace hxt

namespace zd {

class BibliographyRun;
class IndexerRun;
class ZendriTeXTypesetJob;

class ZendriTeXBaseOperation : public TypesetOperation {
public:
  // The built-in engine job the step belongs to; null for any other job or once it is gone.
  [[nodiscard]] std::shared_ptr<ZendriTeXTypesetJob> zendriTeXJob() const;
  // One missing-bundle issue per bundle that holds one of the files (by last path component).
  [[nodiscard]] TypesetLog::Issues generateSupplementaryIssuesFromFailedSearchPaths(
      std::vector<hxc::String> const& paths) const;
};

class ZendriTeXTypesetOperation : public ZendriTeXBaseOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] hxc::String summary() const override { return "ZendriTeX"; }
  // 8 MiB. Real documents use little of it: the LaTeX corpus of the tests, and a hundred thousand
  // labels after amsmath, tikz, pgfplots, hyperref, siunitx and listings, stay within the first
  // 132 KiB; the deepest recursion pdftex allows, 10,000 expansions in one another, takes 2.2 MiB
  // of the optimised engine. A thread that runs out before (a sanitised build) ends the run on
  // the same "expansion depth" error at its stack floor, never by overflowing.
  [[nodiscard]] uint64_t requiredStackSpace() const override { return 8ull * 1024 * 1024; }
  void cancel() override;
  void typeset() override;
  // The missing bundles of the files the run did not find, then the engine's own issues in the
  // order raised, each with the place the engine gave it. An issue the transcript also holds as
  // a TeX error is left out: the log parser reports that one from the transcript.
  [[nodiscard]] TypesetLog::Issues generateSupplementaryIssuesFromResult(
      std::shared_ptr<hxt::TexResult> const& result) const;
};

class ZendriTeXBibliographyOperation : public ZendriTeXBaseOperation {
public:
  void safeInitWithRun(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> run);
  [[nodiscard]] hxc::String summary() const override { return "ZendriTeX Bib"; }
  [[nodiscard]] std::shared_ptr<BibliographyRun> bibliographyRun() const override { return _run; }
  // Stops the BibTeX run of this step, whenever it is asked.
  void cancel() override;
  void typeset() override;

private:
  std::shared_ptr<BibliographyRun> _run;
  std::mutex _runningMutex;
  std::shared_ptr<hxt::BibtexJob> _running; // guarded by _runningMutex
};

class ZendriTeXIndexingOperation : public ZendriTeXBaseOperation {
public:
  void safeInitWithRun(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> run);
  [[nodiscard]] hxc::String summary() const override { return "ZendriTeX Indexer"; }
  [[nodiscard]] std::shared_ptr<IndexerRun> indexerRun() const override { return _run; }
  // Stops the index run of this step, whenever it is asked.
  void cancel() override;
  void typeset() override;

private:
  std::shared_ptr<IndexerRun> _run;
  std::mutex _runningMutex;
  std::shared_ptr<hxt::IndexerJob> _running; // guarded by _runningMutex
};

} // namespace zd
