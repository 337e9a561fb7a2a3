// zd::EditorTheme: attributes per syntax class, and the theme names.
#include "core/editor/EditorTheme.h"

#include "common/core/Streams.h"

namespace zd {

// Must run before the scheme or the caret colour is used, since both are null until then. The font
// is copied once, and that one copy is shared by the attributes of each class.
std::shared_ptr<hxc::BaseError<>> EditorTheme::safeInit(ZDEditorThemeType type, Font const& font) {
  _type = type;
  _scheme = std::make_shared<EditorColourscheme>();
  _scheme->safeInit(type);
  _basicFont = std::make_shared<Font>(font);
  _attributes.clear();
  for (uint8_t syntaxClass = 0; syntaxClass <= 5; ++syntaxClass) {
    // A class for which the scheme has no colour gets no entry, which sends
    // attributesForSyntaxClass to its fallback.
    if (auto colour = _scheme->colourforSyntaxClass(syntaxClass)) {
      _attributes[syntaxClass] = TextAttributes{colour, nullptr, _basicFont};
    }
    _caretColour = _scheme->colourforSyntaxClass(0);
  }
  return nullptr;
}

// The reference points into the map or to a static, so one kept by a caller must not be used after
// another safeInit, which clears the map.
TextAttributes const& EditorTheme::attributesForSyntaxClass(uint8_t syntaxClass) const {
  auto const found = _attributes.find(syntaxClass);
  if (found != _attributes.end()) {
    return found->second;
  }
  hxc::cerr << "EditorTheme::attributesForSyntaxClass: no data found for syntax class\n";
  // Static, so that the reference outlives the call; its pointers are all null.
  static TextAttributes const none;
  return _attributes.empty() ? none : _attributes.begin()->second;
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
