// zd::DisplayableSelectController.
#include "core/display/DisplayableSelectController.h"

#include <algorithm>
#include <cmath>

#include "common/core/CharacterSet.h"
#include "core/display/Displayable.h"

namespace zd {

namespace {

// Works on selection state in character indices and turns it into rectangles or text on demand.
// Points are matched to a caret gap or a word by distance to the character boxes, and a drag joins
// its anchor range with its current one. Finished ranges pile up until cleared. The drag and clear
// calls end by publishing freshly computed highlight rectangles, so init must run first for
// observers to see anything. Line starts are derived once from box geometry and then shared by the
// word, text and highlight code.
double selectDiagonal(hxc::Rect const& r) { return std::sqrt(r.size.width * r.size.width + r.size.height * r.size.height); }
hxc::Rect selectMovedLeft(hxc::Rect r) {
  r.origin.x -= r.size.width;
  return r;
}
hxc::Rect selectMovedRight(hxc::Rect r) {
  r.origin.x += r.size.width;
  return r;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> DisplayableSelectController::init(std::shared_ptr<DisplayableCharacterInformation> information) {
  _characterInformation = std::move(information);
  _selectedRectsValue = std::make_shared<hxc::ObservableValue<std::vector<hxc::Rect>>>();
  if (auto const error = _selectedRectsValue->safeInit({})) {
    return hxc::makeError("Error creating selected rects", error);
  }
  _dragging = false;
  _selectedRanges.clear();
  publish();
  return nullptr;
}

// Zero without character information, which keeps the loops in this class from reaching rect(),
// where the pointer is used unchecked.
uint64_t DisplayableSelectController::count() {
  return _characterInformation ? _characterInformation->numberOfCharacters() : 0;
}

hxc::Rect DisplayableSelectController::rect(uint64_t index) { return _characterInformation->rectForCharacterAtIndex(index); }

// A new line starts when the next box does not begin further right, or lies wholly at smaller y.
// Boxes that overlap vertically, such as a raised or lowered character, stay on the line.
bool DisplayableSelectController::onDifferentLines(hxc::Rect const& previous, hxc::Rect const& next) const {
  return previous.minx() >= next.minx() || previous.miny() > next.maxy();
}

std::vector<uint64_t> const& DisplayableSelectController::lineBreaks() {
  // Built on first use and kept, because the adjoining test consults it for each character.
  // Indices are added in ascending order, which the binary search in isLineStart needs; index 0 is
  // never listed.
  if (!_lineBreakCache) {
    _lineBreakCache = std::make_shared<std::vector<uint64_t>>();
    uint64_t const n = count();
    if (n >= 2) {
      hxc::Rect previous = rect(0);
      for (uint64_t i = 1; i < n; ++i) {
        hxc::Rect const next = rect(i);
        if (onDifferentLines(previous, next)) {
          _lineBreakCache->push_back(i);
        }
        previous = next;
      }
    }
  }
  return *_lineBreakCache;
}

bool DisplayableSelectController::isLineStart(uint64_t index) {
  std::vector<uint64_t> const& breaks = lineBreaks();
  return std::binary_search(breaks.begin(), breaks.end(), index);
}

// Tells whether the character at index continues the word of the one before it. Index 0, the index
// just past the end and line starts give false, so callers may pass i + 1 for the last character.
bool DisplayableSelectController::characterIndexAdjoining(int64_t index) {
  if (index <= 0 || uint64_t(index) >= count() || isLineStart(uint64_t(index))) {
    return false;
  }
  // Kerns inside a word can leave gaps of a few tenths of a point; a word space is a good part of
  // the font size. The gap that still joins two characters grows with their height.
  hxc::Rect const next = rect(uint64_t(index));
  hxc::Rect const previous = rect(uint64_t(index) - 1);
  // Boxes 10 high join across a gap below 1.0, so a 0.3 kern joins and a gap of 3 separates; 0.1
  // is the floor for very small boxes. Overlapping boxes give a negative gap and join.
  double const joining = std::max(0.1, 0.1 * std::max(std::fabs(next.size.height), std::fabs(previous.size.height)));
  return next.minx() - previous.maxx() < joining;
}

hxc::String DisplayableSelectController::stringForRange(hxc::Range range) {
  hxc::String text;
  uint64_t const n = count();
  for (int64_t i = std::max<int64_t>(range.location, 0); i < range.rangeEnd() && uint64_t(i) < n; ++i) {
    uint32_t unit = _characterInformation->characterAtIndex(uint64_t(i));
    // A surrogate pair in the same range is one character.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < range.rangeEnd() && uint64_t(i + 1) < n) {
      uint32_t const low = _characterInformation->characterAtIndex(uint64_t(i + 1));
      if (low >= 0xDC00 && low < 0xE000 && characterIndexAdjoining(i + 1)) {
        // For example 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The index then
        // steps over the low half, so that the spacing test below looks at the character after the
        // pair.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    text.appendCharacter(char32_t(unit));
    // Spaces come from geometry, also after the last character of a line or page. The test looks
    // past the end of the range, so a range ending inside a word gets no trailing space.
    if (!characterIndexAdjoining(i + 1)) {
      text.appendCharacter(U' ');
    }
  }
  return text;
}

hxc::String DisplayableSelectController::entirePageString() { return stringForRange(hxc::Range(0, count())); }

int64_t DisplayableSelectController::indexForPoint(hxc::Point p) {
  uint64_t const n = count();
  if (n == 0) {
    return -1;
  }
  double best = 1e8;
  int64_t result = -1;
  // Gap g lies before character g, so n characters have n + 1 gaps. The outer two borrow a
  // neighbour by shifting the first or last box by its own width.
  for (uint64_t g = 0; g <= n; ++g) {
    hxc::Rect const P = g == 0 ? selectMovedLeft(rect(0)) : rect(g - 1);
    hxc::Rect const N = g == n ? selectMovedRight(rect(n - 1)) : rect(g);
    // A gap at a line break can be reached from two places: the end of the upper line or the start
    // of the next. Each is scored with a shifted box as the missing neighbour, and both yield the
    // same index.
    if (onDifferentLines(P, N)) {
      hxc::Rect const B = selectMovedRight(P);
      double s = P.centre().distanceTo(p) + B.centre().distanceTo(p);
      if (s < selectDiagonal(P) + selectDiagonal(B) && s < best) {
        result = int64_t(g), best = s;
      }
      hxc::Rect const A = selectMovedLeft(N);
      s = A.centre().distanceTo(p) + N.centre().distanceTo(p);
      if (s < selectDiagonal(A) + selectDiagonal(N) && s < best) {
        result = int64_t(g), best = s;
      }
    } else {
      double const s = P.centre().distanceTo(p) + N.centre().distanceTo(p);
      // The summed distance must stay under the two diagonals: two 6 by 8 boxes accept sums below
      // 20. Farther points leave the result at -1.
      if (s < selectDiagonal(P) + selectDiagonal(N) && s < best) {
        result = int64_t(g), best = s;
      }
    }
  }
  return result;
}

hxc::Range DisplayableSelectController::wordRangeAroundPoint(hxc::Point p) {
  uint64_t const n = count();
  if (n == 0) {
    return hxc::Range(0, 0);
  }
  double best = 1e8;
  int64_t j = -1;
  for (uint64_t i = 0; i < n; ++i) {
    hxc::Rect const r = rect(i);
    double const d = r.centre().distanceTo(p);
    if (d < 2 * selectDiagonal(r) && d < best) {
      j = int64_t(i), best = d;
    }
  }
  if (j < 0) {
    return hxc::Range(0, 0);
  }
  int64_t b = j;
  while (b > 0 && characterIndexAdjoining(b)) {
    --b;
  }
  int64_t e = j;
  while (uint64_t(e) < n && characterIndexAdjoining(e + 1)) {
    ++e;
  }
  // Here e is the last character of the word, not one past it: b = 3 and e = 7 give five
  // characters.
  return hxc::Range(b, uint64_t(e - b + 1));
}

void DisplayableSelectController::startDrag(hxc::Point point, SelectType type) {
  // An unfinished drag is stored as a range first, and earlier ranges stay, which is how several
  // selections build up.
  endDrag();
  _selectType = type;
  if (type == selectByWord) {
    hxc::Range const r = wordRangeAroundPoint(point);
    _dragging = r.length > 0;
    if (_dragging) {
      _anchorRange = _currentRange = r;
    }
  } else {
    int64_t const g = indexForPoint(point);
    _dragging = g != -1;
    if (_dragging) {
      _anchorRange = _currentRange = hxc::Range(g, 0);
    }
  }
  publish();
}

void DisplayableSelectController::moveDrag(hxc::Point point) {
  if (_dragging) {
    if (_selectType == selectByWord) {
      hxc::Range const r = wordRangeAroundPoint(point);
      // A point that hits no word keeps the last range, so the selection doesn't collapse while
      // the pointer crosses empty space.
      if (r.length > 0) {
        _currentRange = r;
      }
    } else {
      int64_t const g = indexForPoint(point);
      if (g != -1) {
        _currentRange = hxc::Range(g, 0);
      }
    }
  }
  publish();
}

void DisplayableSelectController::endDrag() {
  if (_dragging) {
    // The union is the same whichever way the pointer moved from the anchor.
    _selectedRanges.push_back(_anchorRange.unionRange(_currentRange));
    _dragging = false;
  }
  publish();
}

void DisplayableSelectController::clearSelection() {
  _dragging = false;
  _selectedRanges.clear();
  publish();
}

std::vector<hxc::Range> DisplayableSelectController::allSelectedRanges() const {
  std::vector<hxc::Range> ranges = _selectedRanges;
  // The running drag counts as selected, so highlights follow it before endDrag stores it.
  if (_dragging) {
    ranges.push_back(_anchorRange.unionRange(_currentRange));
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](hxc::Range const& a, hxc::Range const& b) { return a.location < b.location; });
  return ranges;
}

std::vector<hxc::Range> DisplayableSelectController::linebreakAlignedSelectedRanges() {
  // The selected indices as maximal runs that hold no line start except at their beginning.
  std::vector<hxc::Range> const ranges = allSelectedRanges();
  std::vector<std::pair<int64_t, int64_t>> merged; // [start, end)
  for (hxc::Range const& range : ranges) {
    if (range.length == 0) {
      continue;
    }
    int64_t const start = range.location, end = range.rangeEnd();
    // Relies on the ranges being sorted by start. Touching ranges merge too: [2, 5) and [5, 8)
    // become [2, 8).
    if (!merged.empty() && start <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, end);
    } else {
      merged.emplace_back(start, end);
    }
  }
  std::vector<hxc::Range> result;
  std::vector<uint64_t> const& breaks = lineBreaks();
  for (auto [start, end] : merged) {
    for (uint64_t const b : breaks) {
      // With breaks at 6 and 10, [3, 12) splits into [3, 6), [6, 10) and [10, 12). A break equal
      // to start is skipped, which avoids an empty piece.
      if (int64_t(b) > start && int64_t(b) < end) {
        result.emplace_back(start, uint64_t(int64_t(b) - start));
        start = int64_t(b);
      }
    }
    result.emplace_back(start, uint64_t(end - start));
  }
  return result;
}

// Bounding box of the characters in the range, meaningful only if it covers at least one; the
// aligned ranges passed in by _allDisplayRects have had empty ones removed.
hxc::Rect DisplayableSelectController::selectRectFromRange(hxc::Range range) {
  double minX = 1e8, minY = 1e8, maxX = -1e8, maxY = -1e8;
  uint64_t const n = count();
  for (int64_t i = std::max<int64_t>(range.location, 0); i < range.rangeEnd() && uint64_t(i) < n; ++i) {
    hxc::Rect const r = rect(uint64_t(i));
    minX = std::min(minX, r.minx()), maxX = std::max(maxX, r.maxx());
    minY = std::min(minY, r.miny()), maxY = std::max(maxY, r.maxy());
  }
  return hxc::Rect(minX, minY, maxX - minX, maxY - minY);
}

std::vector<hxc::Rect> DisplayableSelectController::_allDisplayRects() {
  std::vector<hxc::Rect> rects;
  for (hxc::Range const& range : linebreakAlignedSelectedRanges()) {
    rects.push_back(selectRectFromRange(range));
  }
  return rects;
}

void DisplayableSelectController::publish() {
  if (_selectedRectsValue) {
    _selectedRectsValue->setValue(_allDisplayRects());
  }
}

hxc::String DisplayableSelectController::selectedText() {
  hxc::String text;
  for (hxc::Range const& range : allSelectedRanges()) {
    text.appendString(stringForRange(range));
  }
  return text.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}

std::pair<hxc::String, hxc::String> DisplayableSelectController::leadingAndTrailingStringsAtPoint(hxc::Point p) {
  int64_t const n = int64_t(count());
  if (n <= 0) {
    return {};
  }
  double best = 1e20;
  int64_t a = 0;
  for (int64_t i = 0; i < n; ++i) {
    hxc::Point const c = rect(uint64_t(i)).centre();
    // Squared distance suffices for ranking. Unlike the drag lookups there is no distance limit,
    // so a page with characters always yields a nearest one.
    double const d = (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
    if (d < best) {
      best = d, a = i;
    }
  }
  int64_t const s = std::max<int64_t>(a - 30, 0);
  // Context of 10 characters or fewer is returned as empty. For a = 50 the leading text covers 20
  // to 49; for a = 8 there is none.
  hxc::String const leading = a - s > 10 ? stringForRange(hxc::Range(s, uint64_t(a - s))) : hxc::String();
  int64_t const e = a + 30 < n ? a + 30 : n - 1;
  hxc::String const trailing = e - a > 10 ? stringForRange(hxc::Range(a, uint64_t(e - a))) : hxc::String();
  return {leading, trailing};
}

} // namespace zd
