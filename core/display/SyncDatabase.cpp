// The sync controller, page curves and the file-name normaliser.
#include "core/display/SyncDatabase.h"

#include <cmath>

namespace zd {

// Links source lines and page positions in both directions. SyncController passes exact lookups
// straight to the database, and answers interpolated ones by finding the page, taking its
// PageCurve and reading the curve at a line or a y. PageCurveBuilder makes such curves from points
// grouped by file: addPoint() for each point, closeGroup() after each group, then makeCurve(). The
// controller caches curves and pages until updateSyncDatabase() replaces the database.
EditorSyncInformation editorSyncNotFound(ESyncLookupStatus status) {
  EditorSyncInformation information;
  information.status = status;
  return information;
}

PDFSyncInformation pdfSyncNotFound(ESyncLookupStatus status) {
  PDFSyncInformation information;
  information.status = status;
  return information;
}

// Undoes the page's turn; size is the page before turning. With width 600 and rotation 90, the
// displayed point (700, 490) goes back to (110, 700).
hxc::Point syncUnrotatedPoint(hxc::Point point, int32_t rotation, hxc::Size size) {
  switch (rotation) {
  case 90:
    return hxc::Point(size.width - point.y, point.x);
  case 180:
    return hxc::Point(size.width - point.x, size.height - point.y);
  case 270:
    return hxc::Point(point.y, size.height - point.x);
  default:
    return point;
  }
}

// The opposite direction to syncUnrotatedPoint(). Quarter turns exchange width and height, and the
// far edge becomes the new minimum: at width 600 and rotation 90, x 100 to 110 and y 700 to 712
// give origin (700, 490), 12 wide and 10 high.
hxc::Rect syncRotatedRect(hxc::Rect rect, int32_t rotation, hxc::Size size) {
  double const minX = rect.minx(), maxX = rect.maxx(), minY = rect.miny(), maxY = rect.maxy();
  switch (rotation) {
  case 90:
    return hxc::Rect(minY, size.width - maxX, maxY - minY, maxX - minX);
  case 180:
    return hxc::Rect(size.width - maxX, size.height - maxY, maxX - minX, maxY - minY);
  case 270:
    return hxc::Rect(size.height - maxY, minX, maxY - minY, maxX - minX);
  default:
    return rect;
  }
}

bool PageCurveSlice::initWithPoints(PageCurvePair const& first, PageCurvePair const& second, hxc::String const& name) {
  file = name;
  slope = (second.y - first.y) / (second.line - first.line);
  intercept = first.y - slope * first.line;
  minY = std::fmin(first.y, second.y);
  maxY = std::fmax(first.y, second.y);
  minLine = std::fmin(first.line, second.line);
  maxLine = std::fmax(first.line, second.line);
  return true;
}

EditorPosition PageCurveSlice::positionForY(double y) const {
  double const line = (y - intercept) / slope;
  if (!std::isfinite(line)) {
    // Both ends on one line (or at one height): the slice stands for its first line.
    return EditorPosition{file, minLine};
  }
  return EditorPosition{file, line};
}

bool PageCurve::initWithSlices(std::vector<PageCurveSlice> slices, EditorPosition start, EditorPosition end) {
  _slices = std::move(slices);
  _start = std::move(start);
  _end = std::move(end);
  return true;
}

EditorPosition PageCurve::positionForY(double y) const {
  // Searched from the back, so where slices overlap in height the one added last answers.
  for (auto it = _slices.rbegin(); it != _slices.rend(); ++it) {
    if (it->minY <= y && y <= it->maxY) {
      return it->positionForY(y);
    }
  }
  for (PageCurveSlice const& slice : _slices) {
    if (y > slice.maxY) {
      return _end;
    }
  }
  // Reached when y lies above every slice, and also when the curve has no slices.
  return _start;
}

double PageCurve::yForPosition(EditorPosition const& position) const {
  // Files are compared by lowercase last path component only, so differing directories or letter
  // case still match. The first slice covering the line answers.
  hxc::String const wanted = position.file.lastPathComponent().lowercase();
  for (PageCurveSlice const& slice : _slices) {
    if (slice.file.lastPathComponent().lowercase() == wanted && slice.minLine <= position.line &&
        position.line <= slice.maxLine) {
      double const y = position.line * slice.slope + slice.intercept;
      // A slice whose ends share one line has no finite slope, so its top stands for the line.
      return std::isfinite(y) ? y : slice.minY;
    }
  }
  // No slice covers the line; 0.0 is the top of the page.
  return 0.0;
}

hxc::String SyncFilenameNormaliser::normalForm(hxc::String const& name) {
  hxc::String form = name.lowercase().stringBySimplifyingPath();
  if (form.hasPrefix("./")) {
    form = form.substringFromIndex(2);
  }
  return form;
}

void SyncFilenameNormaliser::safeInit(std::set<hxc::String> const& names) {
  _full.clear();
  _short.clear();
  for (hxc::String const& name : names) {
    hxc::String const form = normalForm(name);
    // Both maps lead from the normal form back to the name as given. When two names share a key,
    // the later one in the set's order wins: with a/main.tex and b/main.tex, "main.tex" in _short
    // leads to the second.
    _full[form] = name;
    _short[form.lastPathComponent()] = name;
  }
}

std::pair<hxc::String, bool> SyncFilenameNormaliser::normaliseFilename(hxc::String const& name) const {
  hxc::String const form = normalForm(name);
  auto const full = _full.find(form);
  if (full != _full.end()) {
    return {full->second, true};
  }
  // Tried only after the full path failed, so an exact match takes precedence over a file of the
  // same name in another directory.
  auto const last = _short.find(form.lastPathComponent());
  if (last != _short.end()) {
    return {last->second, true};
  }
  return {hxc::String(), false};
}

void PageCurveBuilder::addPoint(int64_t line, double y) {
  _hasPoint = true;
  _minLine = std::min(_minLine, line);
  _maxLine = std::max(_maxLine, line);
  _minY = std::fmin(_minY, y);
  _maxY = std::fmax(_maxY, y);
}

void PageCurveBuilder::closeGroup(hxc::String const& name) {
  // A group without counted points would make an inverted slice: it makes none.
  if (_hasPoint && name.length() > 0) {
    // The y is kept cut to a whole number: 72.8 is stored as 72, and a later group takes over the
    // start only if it begins above 72.
    if (double(_firstY) > _minY) {
      _firstName = name, _firstLine = _minLine, _firstY = int64_t(_minY);
    }
    if (_maxY > double(_lastY)) {
      _lastName = name, _lastLine = _maxLine, _lastY = int64_t(_maxY);
    }
    PageCurveSlice slice;
    // Lines and ys are paired by size, not by the point they came from: (12, 300) and (10, 320)
    // give the ends (10, 300) and (12, 320). The slope is therefore never negative.
    slice.initWithPoints(PageCurvePair{double(_minLine), _minY}, PageCurvePair{double(_maxLine), _maxY}, name);
    _slices.push_back(slice);
  }
  // Reset even when no slice was made, so the points of a group with an empty name don't leak into
  // the next one.
  _hasPoint = false;
  _minLine = 10000000000, _maxLine = -10000000000;
  _minY = 1e10, _maxY = -1e10;
}

// Points added since the last closeGroup() are not included, so the last group has to be closed
// first.
std::shared_ptr<PageCurve> PageCurveBuilder::makeCurve() const {
  auto curve = std::make_shared<PageCurve>();
  curve->initWithSlices(_slices, EditorPosition{_firstName, double(_firstLine)},
                        EditorPosition{_lastName, double(_lastLine)});
  return curve;
}

void SyncController::updateSyncDatabase(std::shared_ptr<SyncDatabase> database) {
  _database = std::move(database);
  // Both caches hold answers of the previous database and would otherwise outlive it.
  _curveCache.clear();
  _pageCache.clear();
}

EditorSyncInformation SyncController::getEditorSyncInformation(uint64_t page, hxc::Point point) {
  if (!_database) {
    return editorSyncNotFound(ESyncLookupStatus::noSyncDatabase);
  }
  return _database->getEditorSyncInformation(page, point);
}

PDFSyncInformation SyncController::getPDFSyncInformation(hxc::String const& file, int64_t line, int64_t column) {
  if (!_database) {
    return pdfSyncNotFound(ESyncLookupStatus::noSyncDatabase);
  }
  return _database->getPDFSyncInformation(file, line, column);
}

std::shared_ptr<PageCurve> SyncController::curveForPage(uint64_t page) {
  auto const found = _curveCache.find(page);
  if (found != _curveCache.end()) {
    return found->second;
  }
  if (!_database) {
    return nullptr;
  }
  std::shared_ptr<PageCurve> curve = _database->createPageCurve(page);
  // Only an existing curve is cached; a page without one is asked for again each time.
  if (curve) {
    _curveCache.emplace(page, curve);
  }
  return curve;
}

int64_t SyncController::pageForLine(int64_t line, hxc::String const& file) {
  auto const key = std::make_pair(line, file);
  auto const found = _pageCache.find(key);
  if (found != _pageCache.end()) {
    return found->second;
  }
  if (!_database) {
    return -1;
  }
  int64_t const page = _database->pageForLine(line, file);
  // Misses are not cached. The key uses the file name exactly as passed, so two spellings of one
  // file get separate entries.
  if (page >= 0) {
    _pageCache.emplace(key, page);
  }
  return page;
}

EditorSyncInformation SyncController::lookupInterpolatedEditorPosition(ViewerPosition const& position) {
  if (!_database) {
    return editorSyncNotFound(ESyncLookupStatus::noSyncDatabase);
  }
  std::shared_ptr<PageCurve> const curve = curveForPage(position.page);
  if (!curve) {
    return editorSyncNotFound();
  }
  EditorSyncInformation information;
  information.status = ESyncLookupStatus::found;
  // The curve measures y downwards from the page's top, so the position's rect must do the same.
  information.position = curve->positionForY(position.rect.origin.y);
  return information;
}

PDFSyncInformation SyncController::lookupInterpolatedPDFPosition(EditorPosition const& position) {
  if (!_database) {
    return pdfSyncNotFound(ESyncLookupStatus::noSyncDatabase);
  }
  int64_t const page = pageForLine(int64_t(position.line), position.file);
  if (page < 0) {
    return pdfSyncNotFound();
  }
  std::shared_ptr<PageCurve> const curve = curveForPage(uint64_t(page));
  if (!curve) {
    return pdfSyncNotFound();
  }
  PDFSyncInformation information;
  information.status = ESyncLookupStatus::found;
  // Only y carries information; x and the size are zero. The interpolated flag marks the y as
  // measured from the top, unlike exact positions.
  information.position.rect = hxc::Rect(0, curve->yForPosition(position), 0, 0);
  information.position.interpolated = true;
  information.position.page = uint64_t(page);
  return information;
}

} // namespace zd
