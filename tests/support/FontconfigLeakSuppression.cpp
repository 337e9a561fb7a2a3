// LeakSanitizer suppression for every test binary: fontconfig 2.14 loses a few
// hundred bytes of its own while parsing its configuration files, once per process, whatever
// the caller does (the stack ends in FcInitLoadConfigAndFonts and expat). Every test that finds
// installed fonts would otherwise fail under ASan at exit. Only frames inside libfontconfig are
// excused; leaks of our own code are still reported.
//
// LeakSanitizer calls this hook by name when it is linked in; other builds never call it.
extern "C" char const* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
