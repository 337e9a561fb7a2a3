// zd::EditorDisplayProtocol: what the text model needs of the editor display showing it: the
// syntax-class runs of a re-highlight, bracketed by will/did calls, and the current selection.
// Implemented by the editor view; called on the application queue.
#pragma once

#include <cstdint>

#include "common/core/Range.h"

namespace zd {

class EditorDisplayProtocol {
public:
  virtual ~EditorDisplayProtocol() = default;

  virtual void willRehighlight() = 0;
  // Colour the range as the syntax class.
  virtual void highlightRangeAs(hxc::Range range, uint8_t syntaxClass) = 0;
  virtual void didRehighlight() = 0;
  // kNotFound when nothing is selected.
  [[nodiscard]] virtual hxc::Range selectedRange() const { return hxc::Range::kNotFound; }
};

} // namespace zd
