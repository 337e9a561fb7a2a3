// A run's output and result.
#include "core/typeset/TypesetResult.h"

#include "common/system/FileUtilities.h"
#include "common/system/TemporaryFiles.h"
#include "core/display/DisplayOutput.h"
#include "core/settings/Settings.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"

namespace zd {

// Settles where a run's pages are found and keeps them together with its log. A TypesetOutput can
// hold a stored PDF path, a temporary item and an engine result; lookups by path go through pdf(),
// where the temporary item wins, while display asks the engine result first. TypesetResult owns
// one output and one log, both created by its safeInit(), which has to run before its setters and
// comparison reach through them.
void TypesetOutput::safeInit() {
  _temporaryItem.reset();
}

hxc::String TypesetOutput::pdf() const {
  if (_temporaryItem) {
    return _temporaryItem->path();
  }
  return _pdfPath;
}

bool TypesetOutput::exists() const {
  hxc::String path = pdf();
  return path.length() > 0 && hxc::fileExistsAtPath(path);
}

void TypesetOutput::inferPDFPathFromRootOfSource(hxc::String const& rootPath) {
  if (rootPath.length() == 0) {
    _pdfPath = hxc::String();
    return;
  }
  hxc::String bare = rootPath.stringByDeletingPathExtension();
  _pdfPath = bare.stringByAppendingPathExtension("pdf");
  // When neither spelling is on disk, the lower-case path stays: "/a/main.tex" gives "/a/main.pdf"
  // before that file has been written.
  if (exists()) {
    return;
  }
  hxc::String upper = bare.stringByAppendingPathExtension("PDF");
  if (hxc::fileExistsAtPath(upper)) {
    _pdfPath = upper;
  }
}

std::shared_ptr<DisplayOutput> TypesetOutput::displayableOutput() const {
  if (_texResult) {
    // An engine result may yield no document; control then falls through to the PDF path, which is
    // passed on without checking that the file exists.
    if (auto document = _texResult->createDocument()) {
      return DisplayOutput::outputWithNodeDocumentFileAccessSet(document, _texResult->fileAccessSet);
    }
  }
  hxc::String const path = pdf();
  return path.length() > 0 ? DisplayOutput::outputWithPdfPath(path) : nullptr;
}

bool TypesetOutput::isEqualForTestPurposes(std::shared_ptr<TypesetOutput> const& other) const {
  return other && pdf() == other->pdf() && exists() == other->exists();
}

void TypesetResult::safeInit() {
  _apiFailure = false;
  _output = std::make_shared<TypesetOutput>();
  _output->safeInit();
  _log = std::make_shared<TypesetLog>();
  _log->safeInit();
  _log->setTypesetIssueLevel(Settings::sharedSettings()->typesetIssueLevel());
}

std::shared_ptr<hxt::TexResult> TypesetResult::hxtexResult() const {
  return _output ? _output->texResult() : nullptr;
}

void TypesetResult::setHxtexResult(std::shared_ptr<hxt::TexResult> result) {
  // Dereferences the output unchecked, unlike the getter, so safeInit() must have run.
  _output->setTexResult(std::move(result));
}

bool TypesetResult::isEqualForTestPurposes(std::shared_ptr<TypesetResult> const& other) const {
  if (!other || !_output->isEqualForTestPurposes(other->output())) {
    return false;
  }
  return _log->isEqualForTestPurposes(other->log());
}

} // namespace zd
