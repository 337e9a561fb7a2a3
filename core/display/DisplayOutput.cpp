// zd::DisplayOutput.
#include "core/display/DisplayOutput.h"

#include "common/core/Streams.h"
#include "core/display/DisplayableNodeDocument.h"
#include "core/display/DisplayablePDF.h"
#include "core/display/HXSyncDatabase.h"
#include "core/display/SyncTexDatabase.h"
#include "core/typeset/TypesetJob.h"
#include "tex/nodes/NodeDocument.h"

namespace zd {

// Holds one typeset result, a PDF path or a node document, and turns it on request into pages to
// show and a database for source sync. Each factory fills one source and leaves the other empty,
// and the later calls choose their branch by testing which is set, the PDF path first.
std::shared_ptr<DisplayOutput> DisplayOutput::outputWithPdfPath(hxc::String const& path) {
  auto output = std::make_shared<DisplayOutput>();
  output->_pdfPath = path;
  return output;
}

std::shared_ptr<DisplayOutput> DisplayOutput::outputWithNodeDocumentFileAccessSet(
    std::shared_ptr<hxt::NodeDocument> document, std::shared_ptr<hxt::FileAccessSet> fileAccessSet) {
  auto output = std::make_shared<DisplayOutput>();
  output->_nodeDocument = std::move(document);
  output->_fileAccessSet = std::move(fileAccessSet);
  return output;
}

std::shared_ptr<SyncDatabase> DisplayOutput::syncDatabase() {
  if (_pdfPath.length() > 0) {
    // The SyncTeX file may be in the runs' intermediate folder beside the PDF.
    hxc::String const folder =
        _pdfPath.stringByDeletingLastPathComponent().stringByAppendingPathComponent(typesetIntermediateDirectoryName());
    auto database = std::make_shared<SyncTexDatabase>();
    // init answers with an error object, so a non-null result means failure; the database is
    // dropped and the caller gets null, as it does for an output with no source.
    if (database->init(_pdfPath, folder)) {
      return nullptr;
    }
    return database;
  }
  if (_nodeDocument) {
    auto database = std::make_shared<HXSyncDatabase>();
    database->safeInit(_nodeDocument);
    return database;
  }
  return nullptr;
}

std::shared_ptr<DisplayableDocument> DisplayOutput::displayableDocument() {
  if (_displayableDocument) {
    return _displayableDocument;
  }
  if (_pdfPath.length() > 0) {
    auto document = std::make_shared<DisplayablePDF>();
    // A failed load leaves the cache empty, so the next call tries the file again.
    if (document->init(_pdfPath)) {
      hxc::cerr << "DisplayOutput::displayableDocument: Could not create DisplayablePDF from path: " << _pdfPath
                << std::endl;
    } else {
      _displayableDocument = document;
    }
  }
  // A node document without pages gives null and is not cached, so the next call looks at it
  // again.
  if (_nodeDocument && !_nodeDocument->pages().empty()) {
    auto document = std::make_shared<DisplayableNodeDocument>();
    document->safeInit(_fileAccessSet, _nodeDocument);
    _displayableDocument = document;
  }
  return _displayableDocument;
}

} // namespace zd
