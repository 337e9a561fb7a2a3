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
struct SyncRect;
}

namespace zd {

class HXSyncDatabase final : public SyncDatabase {
public:
  void safeInit(std::shared_ptr<hxt::NodeDocument> document);

  // The narrowest rectangle containing the point (the nearest part of it beside the text of a
  // box set from other lines), else the one with the nearest centre within 100 points.
  EditorSyncInformation getEditorSyncInformation(uint64_t page, hxc::Point point) override;
  // A rectangle on exactly the line (the text set from it first, then the largest), else the
  // last one a line away.
  PDFSyncInformation getPDFSyncInformation(hxc::String const& file, int64_t line, int64_t column) override;
  int64_t pageForLine(int64_t line, hxc::String const& file) override;
  std::shared_ptr<PageCurve> createPageCurve(uint64_t page) override;

private:
  // The answer for a rectangle: its file as the normaliser knows it, and its line; not found
  // for a file the document does not name.
  [[nodiscard]] EditorSyncInformation _answerForRect(hxt::SyncRect const& rect) const;

  std::shared_ptr<SyncFilenameNormaliser> _normaliser;
  std::shared_ptr<hxt::NodeDocument> _document;
};

} // namespace zd
