// zd::ExternalTypesetOperation: the base of every typesetting step that runs a program of the
// installed TeX distribution, a build script or R as a child process. It owns the step's
// runner (zd::SystemTask) and supplies what those steps share: the child's working folder, its
// environment, the log of the command line and of the child's output, and cancelling.
//
// The environment is the process environment with:
//   PATH           the active distribution's folder, then the fixed system folders, then the
//                  user's PATH without empty or relative elements (so that no file of the
//                  project folder, the child's working folder, can stand in for a tool);
//   TEXMFOUTPUT    the job's output folder;   max_print_line  2048;
//   TEXINPUTS, BIBINPUTS, BSTINPUTS  extended by the distribution's search folders;
//   openout_any    "p" and shell_escape "p": TeX Live's restricted defaults, set explicitly so
//                  that a user's environment cannot loosen them (the command line's
//                  -shell-escape still turns shell escape on when the project asks for it).
//
// A child that cannot start fails the step with the path and the reason, which is also the
// step's failure reason (the run's error issue).
//
// Every child runs in the sandbox (TexSandbox): it sees the project and the rest of the disk
// read-only without the hidden files of the home folder and of the project, and writes only in
// sandboxWritableFolders (the project's folder through an overlay, its results brought back
// after the run). Where the sandbox cannot be made, a child runs only when the job
// allows unconfined runs; otherwise the step fails saying why and notes it on the job (which the
// typeset controller asks the user about). After a confined run the project's pipes the sandbox
// kept closed, and the hidden files the child's messages name, are listed as issues.
//
// Threads: main and every run on the job's thread; cancel from any thread.
#pragma once

#include <memory>
#include <vector>

#include "common/core/String.h"
#include "core/texdist/SystemTask.h"
#include "core/texdist/TexSandbox.h"
#include "core/typeset/TypesetOperation.h"

namespace zd {

class TexliveDistribution;

class ExternalTypesetOperation : public TypesetOperation {
public:
  // The text of a child's start failure, logged in bold: "Could not start <path>: <reason>".
  static hxc::String startFailureText(hxc::String const& path, std::shared_ptr<hxc::BaseError<>> const& error);

  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  void cancel() override;

  // A path to run in place of the distribution's tool; empty here.
  [[nodiscard]] virtual hxc::String launchPathOverride() const { return hxc::String(); }
  [[nodiscard]] virtual Environment environmentDictionary();
  // The job's home folder.
  [[nodiscard]] virtual hxc::String taskDirectory() const;
  // Logs the command line in bold, runs the child to its end, logs its output; returns the exit
  // status, or -1 when the child could not start (then the failure is logged instead).
  virtual int32_t runExecutableWithArgumentsLogStderr(hxc::String const& executable,
                                                      std::vector<hxc::String> const& arguments, bool logStderr);

  // The folders the child may write in: the job's output folder (the project's folder itself
  // when intermediate files are shown).
  [[nodiscard]] virtual std::vector<hxc::String> sandboxWritableFolders() const;
  // Whether what the child writes in the project reaches it only as the route's results (see
  // TexRunResults: the project's folder overlaid, the run's new files and its own brought back
  // after it, no hidden entry it made kept): yes for the distribution's tools; a build script's
  // commands and R, which the user runs as their own, keep all they write.
  [[nodiscard]] virtual bool bringsBackOnlyItsResults() const { return true; }
  // The engine passes, the converters to PDF and the scripts.
  [[nodiscard]] bool writesTheJobsPdf() const override;
  // The folders the child must read although they lie in a hidden place: the active
  // distribution's own folder (one installed in a hidden folder of the home) and its trees.
  [[nodiscard]] virtual std::vector<hxc::String> sandboxReadableFolders() const;
  // The failure text of a step whose child could not be confined.
  [[nodiscard]] static hxc::String sandboxUnavailableText(hxc::String const& reason);
  // The warning of a run whose project's walk for hidden entries stopped at its budget, when the
  // library that keeps the deeper ones from it could not be preloaded.
  [[nodiscard]] static std::string walkCutText();

  // The user's own TeX folders (setting "texinputs_path" and the custom packages folder) added
  // to TEXINPUTS; the bibliography folders to BIBINPUTS and BSTINPUTS.
  void adjustEnvironmentDictionaryForTexTools(Environment& environment) const;
  void adjustEnvironmentDictionaryForBibtexTools(Environment& environment) const;

  [[nodiscard]] std::shared_ptr<SystemTask> task() const { return _task; }
  // Whether the last run could not start (the step has logged why).
  [[nodiscard]] bool lastRunFailedToStart() const { return _lastRunFailedToStart; }
  // The exact command line text of the last run ("executable arg1 arg2\n\n").
  [[nodiscard]] static hxc::String commandLineText(hxc::String const& executable, std::vector<hxc::String> const& arguments);
  // Why a run that ended with this status failed, for the user: "<what> exited with status
  // <status>", followed by the last line the child printed (the error it ended on, as a rule),
  // or a full stop when it printed nothing.
  [[nodiscard]] hxc::String exitFailureReason(hxc::String const& what, int32_t status) const;

  // The environment of the steps, from its parts (exposed for tests): the process environment,
  // the distribution (may be null) and the output folder.
  [[nodiscard]] static Environment baseEnvironment(Environment environment,
                                                   std::shared_ptr<TexliveDistribution> const& distribution,
                                                   hxc::String const& outputDirectory);

protected:
  // The issues of what a confined run was kept from: the project's pipes and devices, and the
  // hidden files its output and its error stream name (at the source line of an error context
  // naming them), the distribution's refusals of hidden names (at the first source line naming
  // them), and the written issues (of what the run wrote and did not reach the project).
  void _listSandboxRefusals(TexSandbox::Run const& run, hxc::String const& output, hxc::String const& errors,
                            std::vector<std::string> const& written);

  std::shared_ptr<SystemTask> _task;
  bool _lastRunFailedToStart = false;
};

} // namespace zd
