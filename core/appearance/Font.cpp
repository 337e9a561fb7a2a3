// zd::Font: a family name and a point size.
#include "core/appearance/Font.h"

namespace zd {

Font Font::fontWithNameAndSize(hxc::String const& name, double pointSize) {
  Font font;
  font._name = name;
  font._pointSize = pointSize;
  return font;
}

} // namespace zd
