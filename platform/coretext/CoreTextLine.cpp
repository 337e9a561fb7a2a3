// hxt::coretext::Line: a line of text shaped in one font as one glyph run.
#include "platform/coretext/CoreText.h"

namespace hxt::coretext {

// Shapes the text in the attributes' font into one run whose glyphs and positions share indices;
// null means no font was given.
std::shared_ptr<Line> Line::create(std::u32string const& text, LineAttributes const& attributes) {
  if (!attributes.font) {
    return nullptr;
  }
  auto line = std::make_shared<Line>();
  std::vector<PlacedGlyph> const placed = attributes.font->shape(text, attributes.ligatureLevel);
  if (placed.empty()) {
    // Shaping gave no glyphs: the caller gets a line without runs, not null.
    return line;
  }
  GlyphRun run;
  run.font = attributes.font;
  run.foregroundColour = attributes.foregroundColour;
  run.glyphs.reserve(placed.size());
  run.positions.reserve(placed.size());
  for (PlacedGlyph const& glyph : placed) {
    run.glyphs.push_back(glyph.glyph);
    run.positions.push_back(glyph.position);
    // The width sums advances, not positions: advances of 5 and 7 add 12.
    line->_width += glyph.advance;
  }
  line->_runs.push_back(std::move(run));
  return line;
}

} // namespace hxt::coretext
