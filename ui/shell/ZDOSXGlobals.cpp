// ZDOSXGlobals: the interface's shared constants.
#include "ui/shell/ZDOSXGlobals.h"

#include "platform/appkit/Window.h"

uint64_t ZDOSXGlobals::styleMaskForModernWindow() {
  using namespace zdui::appkit;
  return kWindowStyleMaskTitled | kWindowStyleMaskClosable | kWindowStyleMaskMiniaturizable |
         kWindowStyleMaskResizable | kWindowStyleMaskUnifiedTitleAndToolbar | kWindowStyleMaskFullSizeContentView;
}
