// ZDOSXGlobals: process-wide constants of the interface that several windows share. For now the
// style mask of the application's modern windows.
//
// Threads: any (constants only).
#pragma once

#include <cstdint>

class ZDOSXGlobals {
public:
  ZDOSXGlobals() = delete;

  // Titled, closable, miniaturisable and resizable, with a unified title bar and toolbar and a
  // full-size content view: 0x900F.
  [[nodiscard]] static uint64_t styleMaskForModernWindow();
};
