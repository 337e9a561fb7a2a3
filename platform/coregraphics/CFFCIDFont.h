// hxt::coregraphics::cidKeyedCFF: a name-keyed CFF font program (the 'CFF ' table of an
// OpenType subset whose glyphs were renumbered) rewritten as a CID-keyed one whose glyphs keep
// the CIDs the caller gives them: a PDF's composite font then shows each glyph by its id in the
// whole font (the codes its pages were written with) while the program holds only the glyphs
// kept, without their names. What the PDF embeds as /FontFile3 /Subtype /CIDFontType0C.
// Private to platform/coregraphics/.
//
// The rewrite keeps the charstrings, the global and local Subrs and the Private DICT byte for
// byte; the Top DICT gets ROS (Adobe, Identity, 0) first, CIDCount, a charset giving each glyph
// its CID, an FDSelect putting every glyph in the one Font DICT of the FDArray, which points at
// the Private DICT. Pure function; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hxt::coregraphics {

// `cids[g]` is the CID of glyph g of the program (cids[0] must be 0, .notdef; the rest rising).
// Empty when the program is not a name-keyed CFF font this can read (damaged, CID-keyed already,
// several fonts, CIDs not rising, as many CIDs as glyphs not given).
[[nodiscard]] std::string cidKeyedCFF(std::string_view cff, std::vector<uint32_t> const& cids);

} // namespace hxt::coregraphics
