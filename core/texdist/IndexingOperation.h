// zd::IndexingOperation and its tools zd::MakeindexOperation and zd::XindyOperation: one
// indexer run of a job (an index, a glossary, a nomenclature ...).
//
// The tools run in the job's output folder with operands relative to it ("-o thesis.ind
// thesis.idx"): TeX Live's default paranoid output check (openout_any=p, which every tool
// keeps) refuses absolute paths through the hidden ".zendritmp" folder, and makeindex would
// then write no index at all. Named index entries ("\indexentry[names]{...}") are split into
// one input file per index before the first index step of a job; a later-round step whose input
// has not changed since the first round is skipped.
//
// Clean-up lists only files the run makes: never the project's own style sheets (".ist",
// ".xdy") or glossary definitions (".glsdefs").
//
// Threads: the job's thread.
#pragma once

#include <memory>
#include <set>

#include "common/core/BaseError.h"
#include "core/texdist/TexFamilyOperation.h"

namespace zd {

class IndexerRun;

class IndexingOperation : public TexFamilyOperation {
public:
  virtual void safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> const& run);
  using TexFamilyOperation::safeInit;
  [[nodiscard]] bool preprocess() override;
  // The output folder.
  [[nodiscard]] hxc::String taskDirectory() const override;
  int32_t runExecutableWithArgumentsLogStderr(hxc::String const& executable, std::vector<hxc::String> const& arguments,
                                              bool logStderr) override;
  [[nodiscard]] std::shared_ptr<IndexerRun> indexerRun() const override { return _run; }

  [[nodiscard]] virtual hxc::String baseJobPath();
  [[nodiscard]] virtual hxc::String auxFile();
  [[nodiscard]] virtual hxc::String operandFile();
  [[nodiscard]] virtual hxc::String outputFile();
  [[nodiscard]] virtual hxc::String logFile();
  // Splits named index entries into their own input files, once per job.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> preprocessIndexInput();
  // The input text found when the step was about to run.
  [[nodiscard]] hxc::String inputText() const { return _inputText; }
  // The name of a path in the output folder, as the tools get it.
  [[nodiscard]] static hxc::String relativeName(hxc::String const& path) { return safeOperandName(path.lastPathComponent()); }

protected:
  // The skip text of a step without input file, logged in bold; the step becomes unnecessary.
  void skipWithoutInput();
  // A glossary's input without entries (IndexerRun::leavesAnInputWithoutEntriesEmpty): its list
  // is written empty, without running the tool, and the step is unnecessary. True when so.
  [[nodiscard]] bool leftEmptyWithoutEntries();
  // Runs the tool; a run that ends with a status other than 0 is an error of the run's issue
  // list, naming the step, the status and the first line the tool printed, if any (a failed
  // index was otherwise only missing from the pages).
  void typesetAndReportFailure();

  hxc::String _baseJobPath;
  std::shared_ptr<IndexerRun> _run;
  hxc::String _inputText;
};

class MakeindexOperation : public IndexingOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> const& run) override;
  using IndexingOperation::safeInit;
  // "makeindex(idx/ind/word ordering)".
  [[nodiscard]] hxc::String summary() const override;
  void typeset() override;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
};

class XindyOperation : public IndexingOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> const& run) override;
  using IndexingOperation::safeInit;
  [[nodiscard]] hxc::String summary() const override;
  void typeset() override;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;
  // From the glossary settings in the auxiliary file, else the configuration's language and
  // code page with the texindy module.
  [[nodiscard]] std::vector<hxc::String> arguments() override;
};

} // namespace zd
