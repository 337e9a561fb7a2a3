// The sync vocabulary: zd::ViewerPosition and zd::EditorPosition, the lookup results, the
// abstract zd::SyncDatabase (SyncTeX files or the engine's sync rectangles), zd::PageCurve and its
// slices (scroll positions interpolated between source lines and page heights), the
// zd::SyncController each workspace asks, and zd::SyncFilenameNormaliser.
//
// Coordinates: exact output positions are in the displayed page's coordinates (points, origin
// bottom-left, y upwards, rotation applied); page curves and interpolated positions measure y
// in points down from the page's top. Pages are 0-based indexes; editor lines are 0-based.
//
// Threads: none of their own; used on the application queue. Databases never change after
// their initialisation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "common/core/Geometry.h"
#include "common/core/String.h"

namespace zd {

struct ViewerPosition {
  hxc::Rect rect;
  bool interpolated = true;
  uint64_t page = 0;
};

struct EditorPosition {
  hxc::String file;
  double line = 0;
};

enum class ESyncLookupStatus : int32_t { found = 0, notFound = 1, noSyncDatabase = 2 };

struct EditorSyncInformation {
  ESyncLookupStatus status = ESyncLookupStatus::notFound;
  EditorPosition position;
};

struct PDFSyncInformation {
  ESyncLookupStatus status = ESyncLookupStatus::notFound;
  ViewerPosition position;
};

class PageCurve;

class SyncDatabase {
public:
  virtual ~SyncDatabase() = default;
  // The source position of a point on a page.
  [[nodiscard]] virtual EditorSyncInformation getEditorSyncInformation(uint64_t page, hxc::Point point) = 0;
  // The output box of a source line (in the numbering of the sync data).
  [[nodiscard]] virtual PDFSyncInformation getPDFSyncInformation(hxc::String const& file, int64_t line,
                                                                 int64_t column) = 0;
  // The page showing a 0-based editor line of a file, or -1.
  [[nodiscard]] virtual int64_t pageForLine(int64_t line, hxc::String const& file) = 0;
  [[nodiscard]] virtual std::shared_ptr<PageCurve> createPageCurve(uint64_t page) = 0;
};

struct PageCurvePair {
  double line = 0;
  double y = 0;
};

struct PageCurveSlice {
  double slope = 1.0;
  double intercept = 0.0;
  double minY = 0;
  double maxY = 0;
  double minLine = 0;
  double maxLine = 0;
  hxc::String file;

  // The first point holds the smaller line and y.
  bool initWithPoints(PageCurvePair const& first, PageCurvePair const& second, hxc::String const& file);
  // The line at a y. A slice whose ends share one line answers that line.
  [[nodiscard]] EditorPosition positionForY(double y) const;
};

class PageCurve {
public:
  bool initWithSlices(std::vector<PageCurveSlice> slices, EditorPosition start, EditorPosition end);
  [[nodiscard]] EditorPosition positionForY(double y) const;
  [[nodiscard]] double yForPosition(EditorPosition const& position) const;

  [[nodiscard]] std::vector<PageCurveSlice> const& slices() const { return _slices; }
  [[nodiscard]] EditorPosition const& start() const { return _start; }
  [[nodiscard]] EditorPosition const& end() const { return _end; }

private:
  std::vector<PageCurveSlice> _slices;
  EditorPosition _start;
  EditorPosition _end;
};

class SyncFilenameNormaliser {
public:
  void safeInit(std::set<hxc::String> const& names);
  // The known name and true; (empty, false) when no known name matches.
  [[nodiscard]] std::pair<hxc::String, bool> normaliseFilename(hxc::String const& name) const;
  [[nodiscard]] static hxc::String normalForm(hxc::String const& name);

private:
  std::map<hxc::String, hxc::String> _full;
  std::map<hxc::String, hxc::String> _short;
};

// Collects the lines and ys of a run of sync records from one file into a slice, keeping the
// topmost and bottommost positions of a page for its curve's start and end.
class PageCurveBuilder {
public:
  void addPoint(int64_t line, double y);
  // Makes the slice of the points added since the last close (none when no point was added or
  // the name is empty) and starts a new group.
  void closeGroup(hxc::String const& name);
  [[nodiscard]] std::shared_ptr<PageCurve> makeCurve() const;

private:
  int64_t _minLine = 10000000000;
  int64_t _maxLine = -10000000000;
  double _minY = 1e10;
  double _maxY = -1e10;
  bool _hasPoint = false;
  std::vector<PageCurveSlice> _slices;
  hxc::String _firstName, _lastName;
  int64_t _firstLine = 10000000000, _firstY = 10000000000;
  int64_t _lastLine = -10000000000, _lastY = -10000000000;
};

class SyncController {
public:
  void updateSyncDatabase(std::shared_ptr<SyncDatabase> database);
  [[nodiscard]] std::shared_ptr<SyncDatabase> const& syncDatabase() const { return _database; }

  [[nodiscard]] EditorSyncInformation getEditorSyncInformation(uint64_t page, hxc::Point point);
  [[nodiscard]] PDFSyncInformation getPDFSyncInformation(hxc::String const& file, int64_t line, int64_t column);
  [[nodiscard]] std::shared_ptr<PageCurve> curveForPage(uint64_t page);
  [[nodiscard]] int64_t pageForLine(int64_t line, hxc::String const& file);
  [[nodiscard]] EditorSyncInformation lookupInterpolatedEditorPosition(ViewerPosition const& position);
  [[nodiscard]] PDFSyncInformation lookupInterpolatedPDFPosition(EditorPosition const& position);

private:
  std::shared_ptr<SyncDatabase> _database;
  std::map<uint64_t, std::shared_ptr<PageCurve>> _curveCache;
  std::map<std::pair<int64_t, hxc::String>, int64_t> _pageCache;
};

// The answers of a lookup that found nothing.
[[nodiscard]] EditorSyncInformation editorSyncNotFound(ESyncLookupStatus status = ESyncLookupStatus::notFound);
[[nodiscard]] PDFSyncInformation pdfSyncNotFound(ESyncLookupStatus status = ESyncLookupStatus::notFound);

// A point of the displayed page (rotation applied) in the page's unrotated user space relative
// to its box's origin, and back for rectangles. `unrotatedSize` is the box's size before turning.
[[nodiscard]] hxc::Point syncUnrotatedPoint(hxc::Point point, int32_t rotation, hxc::Size unrotatedSize);
[[nodiscard]] hxc::Rect syncRotatedRect(hxc::Rect rect, int32_t rotation, hxc::Size unrotatedSize);

} // namespace zd
