// zd::TexFamilyOperation: a step that runs one tool of the installed TeX distribution (an
// engine, a bibliography or index tool, a converter, texexec); and the engine steps
// zd::LatexOperation (latex, DVI), zd::PdflatexOperation, zd::XelatexOperation,
// zd::PlatexOperation and zd::LualatexOperation.
//
// Judging the child: a tool that could not start, exit status 255, and any other non-zero
// status with no output at all fail the step; every other status succeeds (a LaTeX run that
// ends with 1 after errors still produced its log and output, which the log parser judges).
//
// The engines read as our engine does (openin_any=r: never a name that passes through a hidden
// one), but they follow links blindly: after each engine run the files its recorder file (or
// its transcript) says it opened are checked against the read rule with their links followed
// (the distribution's own trees aside), and a run that read one through a link leading through
// a hidden name fails with "I can't read from file `<name>' (a link to a hidden file)", its PDF,
// DVI and SyncTeX output removed, so that nothing of the file is shown or written beside the
// project. The bibliography steps are checked alike (BibliographyOperation.h).
//
// Threads: the job's thread; cancel from any thread (through the external base).
#pragma once

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "core/texdist/ExternalTypesetOperation.h"
#include "core/typeset/TypesetVocabulary.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace zd {

class TexFamilyOperation : public ExternalTypesetOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  // The tool's executable name ("pdflatex").
  [[nodiscard]] hxc::String summary() const override;
  void typeset() override;
  // False (and the step failed) without an active distribution or the tool's path in it.
  [[nodiscard]] bool preprocess() override;
  void main() override;
  [[nodiscard]] Environment environmentDictionary() override;
  // The output folder for the bibliography tools, the home folder for the others.
  [[nodiscard]] hxc::String taskDirectory() const override;

  [[nodiscard]] virtual std::vector<hxc::String> arguments();
  [[nodiscard]] virtual hxc::String rawExecutablePath() const;
  virtual void additionalEnvironmentSetup(Environment& environment) { (void)environment; }

  void setTool(TexTool tool);
  [[nodiscard]] TexTool tool() const { return _tool; }
  [[nodiscard]] static std::vector<hxc::String> defaultArgumentsForToolType(TexTool tool);
  [[nodiscard]] static std::vector<hxc::String> pdflatexStdArguments();
  [[nodiscard]] static std::vector<hxc::String> makeindexStdArguments();
  [[nodiscard]] hxc::String executablePath() const;
  [[nodiscard]] int64_t typesetTaskTerminationCode() const { return _terminationCode; }
  // A file name as an operand: "./name" for a name that a tool would read as an option ("-")
  // or as a format ("&").
  [[nodiscard]] static hxc::String safeOperandName(hxc::String const& name);

protected:
  // Runs the tool with its arguments and judges the status (see above).
  void runToolAndJudge();
  // The read rule on the files a finished run names (forEachName gives each to its visitor as the
  // run named it: relative to the run's folder, or absolute), their links followed: the first
  // refused, with why (None when none is). checkWritten: the names as written are judged too,
  // for a tool that reads whatever it is given. The distribution's trees and the absolute
  // folders of the search variables given are left to it.
  using NameVisitor = std::function<void(hxc::String const& name)>;
  [[nodiscard]] std::pair<hxc::String, hxt::EReadRefusal>
  firstRefusedRead(std::function<void(NameVisitor const&)> const& forEachName, bool checkWritten,
                   std::vector<char const*> const& searchVariables);
  // Fails the step with the text, logged in bold, once the files given (what the run made of a
  // refused file) are removed.
  void failRefusedRead(hxc::String const& text, std::vector<hxc::String> const& removed);

  TexTool _tool = TexToolPdflatex;
  int64_t _terminationCode = -1;
};

class LatexOperation : public TexFamilyOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  void typeset() override;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
  [[nodiscard]] hxc::String rawExecutablePath() const override;
  [[nodiscard]] virtual hxc::String latexFormatPath() const;
  [[nodiscard]] virtual hxc::String plainTexFormatPath() const;
  [[nodiscard]] virtual hxc::String outputFileExtension() const { return hxc::String("dvi"); }

private:
  // The read rule on what the run opened (see above); false, with the step failed and its
  // output removed, when it read a refused file.
  [[nodiscard]] bool _checkTheFilesTheRunRead();
  // Lists each command \write18 asked for that the distribution did not run (its transcript's
  // "runsystem(<command>)...disabled" lines): the document goes on without what it would make.
  void _listRefusedCommands();
};

class PdflatexOperation : public LatexOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] hxc::String latexFormatPath() const override;
  [[nodiscard]] hxc::String plainTexFormatPath() const override;
  [[nodiscard]] hxc::String outputFileExtension() const override { return hxc::String("pdf"); }
};

class XelatexOperation : public LatexOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  // The engine's own arguments, its PDF driver made to say what it could not do: xdvipdfmx
  // without "-q", so that a file a \special names and the driver cannot open is named on the
  // error stream (and listed).
  [[nodiscard]] std::vector<hxc::String> arguments() override;
  [[nodiscard]] hxc::String latexFormatPath() const override;
  [[nodiscard]] hxc::String plainTexFormatPath() const override;
  [[nodiscard]] hxc::String outputFileExtension() const override { return hxc::String("pdf"); }
};

class PlatexOperation : public LatexOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] hxc::String latexFormatPath() const override;
  [[nodiscard]] hxc::String plainTexFormatPath() const override;
};

class LualatexOperation : public PdflatexOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] hxc::String latexFormatPath() const override;
  [[nodiscard]] hxc::String plainTexFormatPath() const override;
};

} // namespace zd
