// LeakSanitizer suppression for every test binary: fontconfig 2.14 loses a few
// hundred bytes of its own while parsing its configuration files, once per process, whatever
// the caller does (the stack ends in FcInitLoadConfigAndFonts and expat). Every test that finds
// installed fonts would otherwise fail under ASan at exit. Only frames inside libfontconfig are
// excused; leaks of our own code are still reported.
//
// The same for libdbus 1.14, which Qt's X11 platform reaches through its platform theme (the
// interface tests' run under Xvfb): it keeps about a kilobyte of its own, once per process, that
// it never frees (the stack ends inside libdbus). Only frames inside libdbus are excused.
//
// The same for libsynctex 2022: when a SyncTeX file cannot be opened, synctex_scanner_new_with_output_file
// answers null and keeps the scanner it had begun (the stack ends inside libsynctex); a scanner it does
// hand over is freed by its owner. Only frames inside libsynctex are excused. The sync tool links this
// file too, since the display tests run it.
//
// LeakSanitizer calls this hook by name when it is linked in; other builds never call it.
extern "C" char const* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libsynctex.so\n"; }
