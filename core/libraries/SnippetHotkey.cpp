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
  case SnippetBaseHotkeyCtrl:
    return "Ctrl";
  case SnippetBaseHotkeyCtrlShift:
    return "Ctrl+Shift";
  default:
    return "";
  }
}

} // namespace zd
