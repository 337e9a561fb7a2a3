// hxt::OutputFontDescription: what a typeset font tells the box creator about how it is drawn:
// its resolved identifier and the output font namespace (native or TeX).
//
// A plain value, copied freely.
#pragma once

#include "tex/fonts/OutputFontId.h"
#include "tex/fonts/TypesetFontIdentifier.h"

namespace hxt {

struct OutputFontDescription {
  TypesetFontIdentifier identifier;
  OutputFontNamespace fontNamespace;
};

} // namespace hxt
