// zd::EZDSnippetBaseHotkey: the modifiers of the snippet key combinations, as the settings
// store them: none (no key combinations), Ctrl, or Ctrl and Shift. Free functions, stateless;
// any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/String.h"

namespace zd {

enum EZDSnippetBaseHotkey : int64_t { SnippetBaseHotkeyNone = 0, SnippetBaseHotkeyCtrl = 1, SnippetBaseHotkeyCtrlShift = 2 };

// 0 and 1 stay; everything else, negative integers included, gives 2.
[[nodiscard]] inline EZDSnippetBaseHotkey ZDSnippetBaseHotkeyFromInteger(int64_t value) {
  return value == 0 || value == 1 ? static_cast<EZDSnippetBaseHotkey>(value) : SnippetBaseHotkeyCtrlShift;
}

// 0, 1 and 2, in menu order.
[[nodiscard]] std::vector<EZDSnippetBaseHotkey> ZDSnippetBaseHotkeys();
// The localised "None", "Alt", "Alt+Shift" (the keys the base hotkey is on this desktop);
// the empty string for any other value.
[[nodiscard]] hxc::String ZDSnippetBaseHotkeyDescription(int64_t value);

} // namespace zd
