// zd::TypesetOutput and zd::TypesetResult: where a run's output is (a PDF path, a temporary
// file, or the built-in engine's result) and everything the run hands back: its typeset log,
// its output and the cloud service's messages.
//
// No locks: written by the job's thread during the run, read by the controller after the
// completion callback.
#pragma once

#include <memory>

#include "common/core/String.h"
#include "core/typeset/TypesetLog.h"

namespace hxc {
class TemporaryFileSystemItem;
}
namespace hxt {
class TexResult;
}

namespace zd {

class DisplayOutput;

class TypesetOutput : public std::enable_shared_from_this<TypesetOutput> {
public:
  virtual ~TypesetOutput() = default;

  // Empties the temporary item.
  void safeInit();
  void setPdf(hxc::String const& path) { _pdfPath = path; }
  // The temporary item's path when one is set, else the stored PDF path.
  [[nodiscard]] hxc::String pdf() const;
  void setTexResult(std::shared_ptr<hxt::TexResult> result) { _texResult = std::move(result); }
  [[nodiscard]] std::shared_ptr<hxt::TexResult> texResult() const { return _texResult; }
  void setTemporaryFileSystemItem(std::shared_ptr<hxc::TemporaryFileSystemItem> item) {
    _temporaryItem = std::move(item);
  }
  // Whether anything exists at pdf().
  [[nodiscard]] virtual bool exists() const;
  // Whether what is at pdf() is not this run's output: the run stopped or did not start, or
  // steps of the installed distribution ran and none wrote it (a PDF there is an earlier run's).
  // False when the run wrote it, when no step had to run (smart typesetting), and for a
  // completed run of the built-in engine, whose PDF the controller writes.
  void setLeftFromAnEarlierRun(bool left) { _leftFromAnEarlierRun = left; }
  [[nodiscard]] bool leftFromAnEarlierRun() const { return _leftFromAnEarlierRun; }
  // "" for "", else the root path with the extension "pdf", or an existing "PDF" twin when
  // only that one exists.
  void inferPDFPathFromRootOfSource(hxc::String const& rootPath);
  // What the viewer shows of the run: the engine's pages when it left a document, else the PDF
  // at pdf(); null when there is neither.
  [[nodiscard]] std::shared_ptr<DisplayOutput> displayableOutput() const;
  [[nodiscard]] bool isEqualForTestPurposes(std::shared_ptr<TypesetOutput> const& other) const;

private:
  hxc::String _pdfPath;
  std::shared_ptr<hxt::TexResult> _texResult;
  std::shared_ptr<hxc::TemporaryFileSystemItem> _temporaryItem;
  bool _leftFromAnEarlierRun = false;
};

class TypesetResult : public std::enable_shared_from_this<TypesetResult> {
public:
  virtual ~TypesetResult() = default;

  // A new output and log; the log's issue level is the application setting read now.
  virtual void safeInit();
  [[nodiscard]] virtual std::shared_ptr<TypesetLog> log() const { return _log; }
  [[nodiscard]] virtual std::shared_ptr<TypesetOutput> output() const { return _output; }
  [[nodiscard]] virtual hxc::String bibtexLog() const { return _bibtexLog; }
  virtual void setBibtexLog(hxc::String const& log) { _bibtexLog = log; }
  [[nodiscard]] virtual bool apiFailure() const { return _apiFailure; }
  virtual void setApiFailure(bool failure) { _apiFailure = failure; }
  [[nodiscard]] virtual hxc::String apiMessage() const { return _apiMessage; }
  virtual void setApiMessage(hxc::String const& message) { _apiMessage = message; }
  [[nodiscard]] virtual hxc::String typesetMessage() const { return _typesetMessage; }
  virtual void setTypesetMessage(hxc::String const& message) { _typesetMessage = message; }
  [[nodiscard]] virtual std::shared_ptr<hxt::TexResult> hxtexResult() const;
  virtual void setHxtexResult(std::shared_ptr<hxt::TexResult> result);
  [[nodiscard]] virtual bool isEqualForTestPurposes(std::shared_ptr<TypesetResult> const& other) const;

private:
  std::shared_ptr<TypesetLog> _log;
  std::shared_ptr<TypesetOutput> _output;
  hxc::String _bibtexLog;
  hxc::String _apiMessage;
  hxc::String _typesetMessage;
  bool _apiFailure = false;
};

} // namespace zd
