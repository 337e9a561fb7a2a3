// ZDOSXGlobals: process-wide constants of the interface that several windows share. For now the
// style mask of the application's modern windows.
//
// Threads: any (constants only).
#pragma once

#include <QStringList>
#include <cstdint>

class ZDOSXGlobals {
public:
  ZDOSXGlobals() = delete;

  // Titled, closable, miniaturisable and resizable, with a unified title bar and toolbar and a
  // full-size content view: 0x900F.
  [[nodiscard]] static uint64_t styleMaskForModernWindow();
  // The monospaced fonts offered for the editor, in menu order; "-" stands for a separator.
  [[nodiscard]] static QStringList const& editorFonts();
  // The editor font sizes offered, as texts.
  [[nodiscard]] static QStringList const& editorFontSizes();
};
