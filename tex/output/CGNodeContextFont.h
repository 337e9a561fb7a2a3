// hxt::CGNodeContextFont: the base of the Core Graphics node context's drawing fonts, which draw
// the characters of one output font into a platform context (glyph runs of native and surrogate
// fonts, bitmaps of GF fonts).
//
// Ownership: made once per output font by the node context and kept in the context core's font
// table for the core's life; shared by every Core Graphics context of the core.
// Threads: several contexts call setCharacters at once; each kind guards its own caches.
#pragma once

#include <cstdint>

#include "common/core/Colour.h"
#include "tex/output/NodeContextFont.h"

namespace hxt {

class CGContextWrapper;
class NodeContext;

class CGNodeContextFont : public NodeContextFont {
public:
  // Draws the characters (code points of the drawing font) with their origin at the current
  // origin of the platform context, y upward; the caller has concatenated the node's frame.
  virtual void setCharacters(char32_t const* characters, std::uint64_t count, CGContextWrapper& wrapper,
                             NodeContext& context, hxc::Colour const& colour) = 0;
};

} // namespace hxt
