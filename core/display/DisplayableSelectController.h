// zd::DisplayableSelectController: text selection on one page of the output, by character
// (press and drag) or by word (multiple click), several ranges at once, working only on the
// page's character information: line starts and word boundaries come from the geometry of the
// character boxes. It publishes the rectangles to highlight (one per line piece) as an
// observable list, and gives the selected text, the whole page text and the text around a
// point (for placing the cursor after an output-to-source jump).
//
// Threads: no lock; driven by the page view, one call at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "common/core/ObservableValue.h"
#include "common/core/Range.h"
#include "common/core/String.h"

namespace zd {

class DisplayableCharacterInformation;

class DisplayableSelectController {
public:
  enum SelectType : int32_t { selectByCharacter = 0, selectByWord = 1 };

  // Error: "Error creating selected rects".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<DisplayableCharacterInformation> information);

  void clearSelection();
  void startDrag(hxc::Point point, SelectType type);
  void moveDrag(hxc::Point point);
  void endDrag();

  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<std::vector<hxc::Rect>>> const& selectedRects() const {
    return _selectedRectsValue;
  }
  [[nodiscard]] std::vector<hxc::Range> allSelectedRanges() const;
  [[nodiscard]] std::vector<hxc::Range> linebreakAlignedSelectedRanges();
  [[nodiscard]] hxc::Rect selectRectFromRange(hxc::Range range);
  [[nodiscard]] std::vector<hxc::Rect> _allDisplayRects();
  [[nodiscard]] hxc::String selectedText();
  [[nodiscard]] hxc::String stringForRange(hxc::Range range);
  [[nodiscard]] hxc::String entirePageString();
  // The caret position (a gap between characters) nearest the point, or -1.
  [[nodiscard]] int64_t indexForPoint(hxc::Point point);
  [[nodiscard]] hxc::Range wordRangeAroundPoint(hxc::Point point);
  [[nodiscard]] std::vector<uint64_t> const& lineBreaks();
  [[nodiscard]] bool characterIndexAdjoining(int64_t index);
  // Up to 30 characters before the one nearest the point, and from it on.
  [[nodiscard]] std::pair<hxc::String, hxc::String> leadingAndTrailingStringsAtPoint(hxc::Point point);

private:
  void publish();
  [[nodiscard]] bool isLineStart(uint64_t index);
  [[nodiscard]] bool onDifferentLines(hxc::Rect const& previous, hxc::Rect const& next) const;
  [[nodiscard]] uint64_t count();
  [[nodiscard]] hxc::Rect rect(uint64_t index);

  std::shared_ptr<std::vector<uint64_t>> _lineBreakCache;
  std::vector<hxc::Range> _selectedRanges;
  hxc::Range _anchorRange;
  hxc::Range _currentRange;
  bool _dragging = false;
  std::shared_ptr<hxc::ObservableValue<std::vector<hxc::Rect>>> _selectedRectsValue;
  std::shared_ptr<DisplayableCharacterInformation> _characterInformation;
  SelectType _selectType = selectByCharacter;
};

} // namespace zd
