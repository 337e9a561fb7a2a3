// zd::HXSyncDatabase over the node document's sync rectangles.
#include "core/display/HXSyncDatabase.h"

#include <cmath>
#include <cstdlib>

#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/PageNode.h"

namespace zd {

namespace {

hxc::Rect hxSyncRectInPDF(hxt::PageNode const& page, hxt::SyncRect const& rect) {
  return page.convertPageRectToPDF(hxc::Rect(rect.left, rect.base, rect.width, rect.height));
}

} // namespace

void HXSyncDatabase::safeInit(std::shared_ptr<hxt::NodeDocument> document) {
  _document = std::move(document);
  _normaliser = std::make_shared<SyncFilenameNormaliser>();
  if (_document) {
    _normaliser->safeInit(_document->allFileNames());
  }
}

EditorSyncInformation HXSyncDatabase::getEditorSyncInformation(uint64_t page, hxc::Point point) {
  if (!_document || page >= _document->pages().size()) {
    return editorSyncNotFound();
  }
  hxt::PageNode const& node = *_document->pages()[size_t(page)];
  EditorSyncInformation best = editorSyncNotFound();
  double bestDistance = 100.0;
  bool contained = false;
  double narrowest = 0;
  EditorSyncInformation containing;
  for (hxt::SyncRect const& rect : node.syncRects()) {
    hxc::Rect const area = hxSyncRectInPDF(node, rect);
    hxc::String const name = _document->fileNameForId(rect.fileId);
    if (name.length() == 0) {
      continue;
    }
    auto const [known, found] = _normaliser->normaliseFilename(name);
    if (!found) {
      continue;
    }
    EditorSyncInformation candidate;
    candidate.status = ESyncLookupStatus::found;
    candidate.position = EditorPosition{known, double(rect.lineNumber)};
    // Among rectangles of the least width the one stored last answers: the engine stores a
    // box's rectangle before the rectangles of its parts set from one source line, and the last
    // part of a line reaches the box's right edge, so it is as wide as the box when alone.
    if (area.containsPoint(point) && (!contained || std::fabs(area.size.width) <= narrowest)) {
      contained = true;
      narrowest = std::fabs(area.size.width);
      containing = candidate;
    }
    double const distance = area.centre().distanceTo(point);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return contained ? containing : best;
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
  // A line set over two lines of the page (or a line with a box of its own and parts of other
  // boxes) has several rectangles on its first page: the largest of them answers, so that the
  // mark falls where most of the line is and never on an empty box; among equals the last, so
  // that the line that ends a paragraph (all of whose lines carry it) marks its last line.
  PDFSyncInformation best = pdfSyncNotFound();
  PDFSyncInformation exact = pdfSyncNotFound();
  double exactArea = -1;
  auto const& pages = _document->pages();
  for (size_t index = 0; index < pages.size(); ++index) {
    for (hxt::SyncRect const& rect : pages[index]->syncRects()) {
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
      if (distance == 0) {
        double const area = std::fabs(rect.width * rect.height);
        if (area >= exactArea) {
          exact = answer;
          exactArea = area;
        }
      } else {
        best = answer;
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
