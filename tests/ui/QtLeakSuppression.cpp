// LeakSanitizer suppression for the interface tests: on the X11 platform (the run under Xvfb)
// Qt connects to the session bus, and libdbus 1.14 keeps about a kilobyte of its own that it
// never frees, whatever the caller does (the stack ends inside libdbus, reached from Qt's
// platform theme). libfontconfig, which Qt uses for every font, loses a few hundred bytes of
// its configuration once per process. Only frames inside these two libraries are excused;
// leaks of our own code and of Qt itself are still reported.
//
// LeakSanitizer calls this hook by name when it is linked in; other builds never call it.
extern "C" char const* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }
