// hxt::TexStateInspector: the engine's read-only view of its ship-out position, through which
// the PGF interpreter turns "current point" requests into page coordinates.
//
// Implemented over the engine core (tex/engine/SpecialCommands.cpp) and called on the engine's run thread while a page is being
// shipped out; neither operation has side effects.
#pragma once

namespace hxt {

class TexStateInspector {
public:
  virtual ~TexStateInspector() = default;

  // The current horizontal ship-out position (which starts at \hoffset) plus one inch
  // (pdfToDvi(72)), in scaled points: the distance from the left edge of the page.
  [[nodiscard]] virtual double getCurrentX() = 0;
  // The current vertical ship-out position (which includes \voffset) plus one inch, in scaled
  // points: the distance down from the top edge of the page.
  [[nodiscard]] virtual double getCurrentY() = 0;
};

} // namespace hxt
