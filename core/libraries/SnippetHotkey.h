// zd::EZDSnippetBaseHotkey: the modifiers of the snippet key combinations, as the settings
// store them. Free functions, stateless; any thread.
#pragma once

#include <cstdint>

namespace zd {

enum EZDSnippetBaseHotkey : int64_t { SnippetBaseHotkeyCtrl = 0, SnippetBaseHotkeyCtrlAlt = 1, SnippetBaseHotkeyCtrlShift = 2 };

// 0 and 1 stay; everything else, negative integers included, gives 2.
[[nodiscard]] inline EZDSnippetBaseHotkey ZDSnippetBaseHotkeyFromInteger(int64_t value) {
  return value == 0 || value == 1 ? static_cast<EZDSnippetBaseHotkey>(value) : SnippetBaseHotkeyCtrlShift;
}

} // namespace zd
