// zd::EditorTheme: theme type, base font and display names.
#include "core/editor/EditorTheme.h"

namespace zd {

std::shared_ptr<hxc::BaseError<>> EditorTheme::safeInit(ZDEditorThemeType type, Font const& font) {
  _type = type;
  _font = font;
  return nullptr;
}

hxc::String EditorTheme::themeNameForType(int64_t type) {
  switch (type) {
  case 1:
    return hxc::String("Zendri Light with Background");
  case 2:
    return hxc::String("Zendri Default (Dark)");
  case 3:
    return hxc::String("Solarized Light");
  case 4:
    return hxc::String("Solarized Dark");
  case 5:
    return hxc::String("Tomorrow Night");
  case 6:
    return hxc::String("High Contrast");
  case 7:
    return hxc::String("Zendri Default (Light)");
  default:
    return hxc::String("Zendri Default");
  }
}

} // namespace zd
