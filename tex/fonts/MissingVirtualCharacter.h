// hxt::MissingVirtualCharacter: a character of a virtual font's packet whose font (one the virtual
// font names) cannot be loaded, as the typeset font manager reports it to the box creator and
// the box creator to the engine, whose error it becomes (pdftex's "Font \csname\endcsname=...
// not loadable").
//
// Plain value; no state.
#pragma once

#include <cstdint>

#include "common/core/String.h"

namespace hxt {

struct MissingVirtualCharacter {
  hxc::String fontName;
  int64_t size = 0; // scaled points
  char32_t code = 0; // the character's code in that font
};

} // namespace hxt
