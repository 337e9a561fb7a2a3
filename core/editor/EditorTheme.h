// zd::EditorTheme: the editor's colour theme of one type over one base font. Here only what
// the settings hold and hand out: the resolved type, the font and the theme's display name.
//
// Immutable after safeInit; any thread may read it.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "core/appearance/Font.h"
#include "core/settings/SettingsEnumerations.h"

namespace zd {

class EditorTheme {
public:
  EditorTheme() = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(ZDEditorThemeType type, Font const& font);

  [[nodiscard]] ZDEditorThemeType type() const { return _type; }
  [[nodiscard]] Font const& font() const { return _font; }

  // 1 "Zendri Light with Background" ... 7 "Zendri Default (Light)"; anything else "Zendri Default".
  [[nodiscard]] static hxc::String themeNameForType(int64_t type);

private:
  ZDEditorThemeType _type = EditorThemeAutomatic;
  Font _font;
};

} // namespace zd
