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
  // The platform's Control key is the Meta (Super) key here, where Command is Ctrl.
  case SnippetBaseHotkeyCtrl:
    return "Meta";
  case SnippetBaseHotkeyCtrlShift:
    return "Meta+Shift";
  default:
    return "";
  }
}

} // namespace zd
