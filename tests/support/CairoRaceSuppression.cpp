// ThreadSanitizer suppression for every test binary: cairo hands freed patterns
// and contexts from one thread to the next through lock-free pools built on its own atomic
// operations, which ThreadSanitizer cannot see in the uninstrumented library, so the reuse of
// such an object on another thread looks like a race inside cairo. Only reports whose stack
// passes through libcairo are excused; our own code is still checked.
//
// ThreadSanitizer calls this hook by name when it is linked in; other builds never call it.
extern "C" char const* __tsan_default_suppressions() { return "race:libcairo.so\n"; }
