// zd::HXSyncDatabase over the node document's sync rectangles.
#include "core/display/HXSyncDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/PageNode.h"

namespace zd {

namespace {

hxc::Rect hxSyncRectInPDF(hxt::PageNode const& page, hxt::SyncRect const& rect) {
  return page.convertPageRectToPDF(hxc::Rect(rect.left, rect.base, rect.width, rect.height));
}

// Whether `part` is a part of the box `box` set from another source line: the engine stores
// those after the box, with its top edge and height, within its width. Both lie in one page's
// list of rectangles.
bool hxSyncPartOf(hxt::SyncRect const& part, hxt::SyncRect const& box) {
  constexpr double kSlack = 1e-6;
  return &part > &box && part.base == box.base && part.height == box.height &&
         part.left >= box.left - kSlack && part.left + part.width <= box.left + box.width + kSlack &&
         (part.fileId != box.fileId || part.lineNumber != box.lineNumber);
}

// Whether the rectangle is that of a box whose text was set from other source lines (a line of
// a paragraph carries the line where the paragraph ended): its parts say better where its text
// came from.
bool hxSyncIsContainer(std::vector<hxt::SyncRect> const& rects, hxt::SyncRect const& box) {
  for (hxt::SyncRect const& rect : rects) {
    if (hxSyncPartOf(rect, box)) {
      return true;
    }
  }
  return false;
}

} // namespace

void HXSyncDatabase::safeInit(std::shared_ptr<hxt::NodeDocument> document) {
  _document = std::move(document);
  _normaliser = std::make_shared<SyncFilenameNormaliser>();
  if (_document) {
    _normaliser->safeInit(_document->allFileNames());
  }
}

EditorSyncInformation HXSyncDatabase::_answerForRect(hxt::SyncRect const& rect) const {
  hxc::String const name = _document->fileNameForId(rect.fileId);
  if (name.length() == 0) {
    return editorSyncNotFound();
  }
  auto const [known, found] = _normaliser->normaliseFilename(name);
  if (!found) {
    return editorSyncNotFound();
  }
  EditorSyncInformation answer;
  answer.status = ESyncLookupStatus::found;
  answer.position = EditorPosition{known, double(rect.lineNumber)};
  return answer;
}

EditorSyncInformation HXSyncDatabase::getEditorSyncInformation(uint64_t page, hxc::Point point) {
  if (!_document || page >= _document->pages().size()) {
    return editorSyncNotFound();
  }
  hxt::PageNode const& node = *_document->pages()[size_t(page)];
  std::vector<hxt::SyncRect> const& rects = node.syncRects();
  EditorSyncInformation best = editorSyncNotFound();
  double bestDistance = 100.0;
  hxt::SyncRect const* containing = nullptr;
  double narrowest = 0;
  for (hxt::SyncRect const& rect : rects) {
    EditorSyncInformation const candidate = _answerForRect(rect);
    if (candidate.status != ESyncLookupStatus::found) {
      continue;
    }
    hxc::Rect const area = hxSyncRectInPDF(node, rect);
    // Among rectangles of the least width the one stored last answers: the engine stores a
    // box's rectangle before those of its parts.
    if (area.containsPoint(point) && (containing == nullptr || std::fabs(area.size.width) <= narrowest)) {
      containing = &rect;
      narrowest = std::fabs(area.size.width);
    }
    double const distance = area.centre().distanceTo(point);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  if (containing == nullptr) {
    return best;
  }
  // A point in a line of a paragraph beside its text (after the last word of the paragraph)
  // goes to the nearest part of the line, not to the line where the paragraph ended.
  hxt::SyncRect const* nearestPart = nullptr;
  double nearestDistance = 0;
  for (hxt::SyncRect const& rect : rects) {
    if (!hxSyncPartOf(rect, *containing) || _answerForRect(rect).status != ESyncLookupStatus::found) {
      continue;
    }
    hxc::Rect const area = hxSyncRectInPDF(node, rect);
    double const distance = std::max({0.0, area.minx() - point.x, point.x - area.maxx()});
    if (nearestPart == nullptr || distance < nearestDistance) {
      nearestPart = &rect;
      nearestDistance = distance;
    }
  }
  return _answerForRect(nearestPart != nullptr ? *nearestPart : *containing);
}

PDFSyncInformation HXSyncDatabase::getPDFSyncInformation(hxc::String const& file, int64_t line, int64_t) {
  if (!_document) {
    return pdfSyncNotFound();
  }
  auto const [known, found] = _normaliser->normaliseFilename(file);
  if (!found) {
    return pdfSyncNotFound();
  }
  uint32_t const id = _document->idForFileName(known);
  if (id == 0) {
    return pdfSyncNotFound();
  }
  // A line can have several rectangles on its first page: set over two lines of the page, or
  // the line where a paragraph ended, which all the paragraph's lines carry. A mark that can be
  // seen answers before an empty box, the text set from the line before a box that only ended
  // there; then the largest, so that the mark falls where most of the line is; among equals the
  // last, so that a paragraph's closing line marks the paragraph's last line.
  PDFSyncInformation best = pdfSyncNotFound();
  PDFSyncInformation exact = pdfSyncNotFound();
  int exactRank = -1;
  double exactArea = -1;
  auto const& pages = _document->pages();
  for (size_t index = 0; index < pages.size(); ++index) {
    std::vector<hxt::SyncRect> const& rects = pages[index]->syncRects();
    for (hxt::SyncRect const& rect : rects) {
      if (rect.fileId != id) {
        continue;
      }
      int64_t const distance = std::llabs(int64_t(rect.lineNumber) - line);
      if (distance > 1) {
        continue;
      }
      PDFSyncInformation answer;
      answer.status = ESyncLookupStatus::found;
      answer.position.rect = hxSyncRectInPDF(*pages[index], rect);
      answer.position.interpolated = false;
      answer.position.page = index;
      if (distance != 0) {
        best = answer;
        continue;
      }
      double const area = std::fabs(rect.width * rect.height);
      int const rank = (area > 0 ? 2 : 0) + (hxSyncIsContainer(rects, rect) ? 0 : 1);
      if (rank > exactRank || (rank == exactRank && area >= exactArea)) {
        exact = answer;
        exactRank = rank;
        exactArea = area;
      }
    }
    if (exact.status == ESyncLookupStatus::found) {
      return exact;
    }
  }
  return best;
}


int64_t HXSyncDatabase::pageForLine(int64_t line, hxc::String const& file) {
  if (!_document) {
    return -1;
  }
  auto const [known, found] = _normaliser->normaliseFilename(file);
  uint32_t const id = found ? _document->idForFileName(known) : 0;
  if (id == 0) {
    return -1;
  }
  int64_t bestDistance = 10;
  int64_t answer = -1;
  auto const& pages = _document->pages();
  for (size_t index = 0; index < pages.size(); ++index) {
    for (hxt::SyncRect const& rect : pages[index]->syncRects()) {
      if (rect.fileId != id) {
        continue;
      }
      int64_t const distance = std::llabs(int64_t(rect.lineNumber) - line);
      if (distance < bestDistance) {
        bestDistance = distance;
        answer = int64_t(index);
      }
    }
  }
  return answer;
}

std::shared_ptr<PageCurve> HXSyncDatabase::createPageCurve(uint64_t page) {
  if (!_document || page >= _document->pages().size()) {
    return nullptr;
  }
  PageCurveBuilder builder;
  int64_t currentId = -1;
  for (hxt::SyncRect const& rect : _document->pages()[size_t(page)]->syncRects()) {
    if (int64_t(rect.fileId) != currentId) {
      if (currentId >= 0) {
        builder.closeGroup(_document->fileNameForId(uint32_t(currentId)));
      }
      currentId = rect.fileId;
    }
    builder.addPoint(int64_t(rect.lineNumber), rect.base);
  }
  if (currentId >= 0) {
    builder.closeGroup(_document->fileNameForId(uint32_t(currentId)));
  }
  return builder.makeCurve();
}

} // namespace zd
