// zd::HXSyncDatabase: the sync database of the own engine's output, answered from the sync
// rectangles the engine stores in its page-node document (a rectangle, a source file id and a
// line per emitted box, and per part of a box set from another source line). Lines count from
// 0, as editor lines do, and are used without conversion.
//
// Threads: reads the node document only, which does not change once shown; application queue.
#pragma once

#include <memory>

#include "core/display/SyncDatabase.h"

namespace hxt {
class NodeDocument;
}

namespace zd {

class HXSyncDatabase final : public SyncDatabase {
public:
  void safeInit(std::shared_ptr<hxt::NodeDocument> document);

  // The narrowest rectangle containing the point, else the one with the nearest centre within
  // 100 points.
  EditorSyncInformation getEditorSyncInformation(uint64_t page, hxc::Point point) override;
  // A rectangle on exactly the line, else the last one a line away.
  PDFSyncInformation getPDFSyncInformation(hxc::String const& file, int64_t line, int64_t column) override;
  int64_t pageForLine(int64_t line, hxc::String const& file) override;
  std::shared_ptr<PageCurve> createPageCurve(uint64_t page) override;

private:
  std::shared_ptr<SyncFilenameNormaliser> _normaliser;
  std::shared_ptr<hxt::NodeDocument> _document;
};

} // namespace zd
