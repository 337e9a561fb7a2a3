#include "core/libraries/SnippetHotkey.h"

#include "core/settings/LocalisationManager.h"

namespace zd {

std::vector<EZDSnippetBaseHotkey> ZDSnippetBaseHotkeys() {
  return {SnippetBaseHotkeyNone, SnippetBaseHotkeyCtrl, SnippetBaseHotkeyCtrlShift};
}

hxc::String ZDSnippetBaseHotkeyDescription(int64_t value) {
  switch (value) {
  case SnippetBaseHotkeyNone:
    return GLM()->none();
  // The platform's Control key: Alt here, where Command is Ctrl and the Super key is the
  // desktop's.
  case SnippetBaseHotkeyCtrl:
    return "Alt";
  case SnippetBaseHotkeyCtrlShift:
    return "Alt+Shift";
  default:
    return "";
  }
}

} // namespace zd
