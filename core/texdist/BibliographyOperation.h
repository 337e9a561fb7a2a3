// zd::BibliographyOperation and its tools zd::BibtexOperation, zd::Bibtex8Operation and
// zd::BiberOperation: one bibliography run of a job, run in the job's output folder.
//
// The tools get their operands relative to that folder ("thesis", "thesis.bcf"): TeX Live's
// default paranoid output check (openout_any=p) refuses absolute paths with a component that
// starts with ".", such as the hidden ".zendritmp" folder, and bibtex then writes nothing.
// With the hidden folder in use, the references of the auxiliary file to the project's
// databases and styles ("\bibdata", "\bibstyle") are made to point back to the project folder
// ("../refs"), and the control file's data sources become absolute paths (XML-escaped).
//
// Judging the end: the status is judged as for every tool (TexFamilyOperation.h: a run that
// printed something succeeds, status 255 aside; bibtex's status 2 succeeds even when silent),
// so that the passes after a failed run still typeset the document (citations "[?]"), as
// pdflatex does after a failed bibtex. What the tool reported goes to the run's issue list as
// our engine's route lists its own BibTeX's. For bibtex and bibtex8: status 2 ("error
// messages") is an error counting them and naming the transcript, after one error for each
// style or database file it could not open; status 3 (a fatal stop) is the error "BibTeX
// stopped with a fatal error"; warnings alone add nothing (Debian's bibtex ends with 0 after
// them, bibtex8 with 1). For biber, which stops at its first error with status 2: an error with
// each "ERROR - " message it printed (a syntax error naming the database, not biber's temporary
// copy of it), or with the status when it printed none.
//
// The files a run read are checked after it against the read rule, as the engine runs' are
// (TexFamilyOperation.h): bibtex's style and databases by the names its transcript gives, with
// the links on their way followed (the distribution judged the names as written); biber's data
// sources also as written, for biber reads any path it is given. A run that read a refused file
// fails with "I can't read from database file (<why>): <name>", its bibliography removed.
//
// Threads: the job's thread.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "core/texdist/TexFamilyOperation.h"

namespace zd {

class BibliographyRun;
class ZendriTypesetIssue;

class BibliographyOperation : public TexFamilyOperation {
public:
  virtual void safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run);
  using TexFamilyOperation::safeInit;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;

  [[nodiscard]] std::shared_ptr<BibliographyRun> bibliographyRun() const override { return _run; }
  virtual void setBibliographyRun(std::shared_ptr<BibliographyRun> const& run) { _run = run; }
  // The output folder joined with the run's bibliography name, or the job name for the default
  // run; no extension.
  [[nodiscard]] virtual hxc::String baseJobPath();
  [[nodiscard]] virtual hxc::String auxFile();
  [[nodiscard]] virtual hxc::String operandFile();
  [[nodiscard]] virtual hxc::String outputFile();
  [[nodiscard]] virtual hxc::String logFile();
  [[nodiscard]] virtual hxc::String biblatexIntermediateBIBFile();
  [[nodiscard]] virtual hxc::String biblatexIntermediateXMLFile();

protected:
  // The operand of bibtex and bibtex8: the run's base path relative to the output folder, the
  // working folder ("thesis", "thesis1-blx", "chapters/c1").
  [[nodiscard]] hxc::String operandName();
  // What the tool's end said (see the head of this file), from its exit status, its output, its
  // transcript's name and the project's folder when the run was in the output folder.
  using IssuesOfEnd = std::vector<std::shared_ptr<ZendriTypesetIssue>> (*)(int64_t status, hxc::String const& output,
                                                                          hxc::String const& transcriptName,
                                                                          hxc::String const& home);
  // After a step that succeeded: the issues of its end into the run's issue list; when there are
  // any, the bibliography did not compile cleanly.
  void reportIssuesOfEnd(IssuesOfEnd issuesOfEnd);
  // The issues with each database or style the tool could not find because the sandbox hid it
  // said as the refusal it is.
  [[nodiscard]] std::vector<std::shared_ptr<ZendriTypesetIssue>>
  sandboxRefusalsOfIssues(std::vector<std::shared_ptr<ZendriTypesetIssue>> issues) const;
  // The read rule on the style and databases the run's transcript names, their links followed
  // (and the names as written with checkWritten): false, with the step failed ("I can't read
  // from database file (a link to a hidden file): <name>") and the bibliography it made
  // removed, when it read a refused one.
  [[nodiscard]] bool checkTheFilesTheRunRead(bool checkWritten);

  hxc::String _baseJobPath;
  std::shared_ptr<BibliographyRun> _run;
};

class BibtexOperation : public BibliographyOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) override;
  using BibliographyOperation::safeInit;
  void typeset() override;
  [[nodiscard]] bool preprocess() override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
  // With the hidden folder: "\bibdata" and "\bibstyle" names found in the project folder get
  // "../" in front, in each auxiliary file of the run.
  virtual void fixAuxFilesForZendriTempDirectory();
  // The rewrite of one auxiliary file's text (exposed for tests).
  [[nodiscard]] static hxc::String auxTextForTempDirectory(hxc::String const& text, hxc::String const& homeDirectory);
};

class Bibtex8Operation : public BibtexOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) override;
  using BibtexOperation::safeInit;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
};

class BiberOperation : public BibliographyOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) override;
  using BibliographyOperation::safeInit;
  [[nodiscard]] bool preprocess() override;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
  [[nodiscard]] hxc::String operandFile() override;
  void typeset() override;

  void fixBCFFileForZendriTempDirectory();
  // The rewrite of a control file's text (exposed for tests).
  [[nodiscard]] static hxc::String bcfTextForTempDirectory(hxc::String const& text, hxc::String const& homeDirectory);
  [[nodiscard]] static bool isBiberCacheCorrupted();
  static void deleteBiberCache();
};

// Reads a text file as UTF-8, else as Mac OS Roman; the flag says which (false: neither).
struct TexdistTextFile {
  hxc::String text;
  hxc::Encoding encoding = hxc::Encoding::UTF8;
  bool read = false;
};
[[nodiscard]] TexdistTextFile readTexdistTextFile(hxc::String const& path);
// Writes the text back in the encoding that read it, atomically; false on failure.
bool writeTexdistTextFile(hxc::String const& path, hxc::String const& text, hxc::Encoding encoding);

} // namespace zd
