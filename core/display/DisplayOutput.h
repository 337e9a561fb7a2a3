// zd::DisplayOutput: what a typesetting run gives the viewer: a PDF file, or the own engine's
// page-node document with the file-access set that draws it. It caches its displayable document
// and makes a fresh sync database (SyncTeX, or the engine's) on every request.
//
// Threads: no lock; application queue.
#pragma once

#include <memory>

#include "common/core/String.h"

namespace hxt {
class FileAccessSet;
class NodeDocument;
} // namespace hxt

namespace zd {

class DisplayableDocument;
class SyncDatabase;

class DisplayOutput : public std::enable_shared_from_this<DisplayOutput> {
public:
  [[nodiscard]] static std::shared_ptr<DisplayOutput> outputWithPdfPath(hxc::String const& path);
  [[nodiscard]] static std::shared_ptr<DisplayOutput> outputWithNodeDocumentFileAccessSet(
      std::shared_ptr<hxt::NodeDocument> document, std::shared_ptr<hxt::FileAccessSet> fileAccessSet);

  [[nodiscard]] std::shared_ptr<SyncDatabase> syncDatabase();
  [[nodiscard]] std::shared_ptr<DisplayableDocument> displayableDocument();
  [[nodiscard]] hxc::String const& pdfPath() const { return _pdfPath; }
  // The built-in engine's pages and the file access that draws them; null for a PDF output.
  [[nodiscard]] std::shared_ptr<hxt::NodeDocument> const& nodeDocument() const { return _nodeDocument; }
  [[nodiscard]] std::shared_ptr<hxt::FileAccessSet> const& fileAccessSet() const { return _fileAccessSet; }

private:
  hxc::String _pdfPath;
  std::shared_ptr<DisplayableDocument> _displayableDocument;
  std::shared_ptr<hxt::NodeDocument> _nodeDocument;
  std::shared_ptr<hxt::FileAccessSet> _fileAccessSet;
};

} // namespace zd
