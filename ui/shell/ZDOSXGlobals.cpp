// ZDOSXGlobals: the interface's shared constants.
#include "ui/shell/ZDOSXGlobals.h"

#include "platform/appkit/Window.h"

uint64_t ZDOSXGlobals::styleMaskForModernWindow() {
  using namespace zdui::appkit;
  return kWindowStyleMaskTitled | kWindowStyleMaskClosable | kWindowStyleMaskMiniaturizable |
         kWindowStyleMaskResizable | kWindowStyleMaskUnifiedTitleAndToolbar | kWindowStyleMaskFullSizeContentView;
}

QStringList const& ZDOSXGlobals::editorFonts() {
  // Built at the first call and kept for the rest of the process, so the returned reference stays
  // valid.
  static QStringList const fonts{"Source Code Pro", "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono",
                                 "Ubuntu Mono", "-", "Latin Modern Mono", "Monospace"};
  return fonts;
}

QStringList const& ZDOSXGlobals::editorFontSizes() {
  // The steps are uneven (14 is followed by 16, then 20), so a size cannot be worked out from its
  // index.
  static QStringList const sizes{"9", "10", "11", "12", "13", "14", "16", "20", "22", "24", "26", "28", "30", "32"};
  return sizes;
}
