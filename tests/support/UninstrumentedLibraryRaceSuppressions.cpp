// ThreadSanitizer suppressions for every test binary, for hand-offs inside libraries that are not
// instrumented, which ThreadSanitizer therefore cannot see:
// - cairo hands freed patterns and contexts from one thread to the next through lock-free pools
//   built on its own atomic operations, so the reuse of such an object on another thread looks
//   like a race inside cairo. Reports whose stack passes through libcairo are excused.
// - libsecret's synchronous calls run on GDBus's worker thread and hand their GError back through
//   GLib's main context, so reading the error's message on the calling thread looks like a race
//   with the worker that formatted it. Reports whose stack passes through the secret store are
//   excused; it shares nothing else between threads.
// - qpdf makes its default logger in a function-local static on the first QPDF object of the
//   process. Threads arriving after it was made take the guard's fast path, a plain load inside
//   libqpdf, so when two threads read their first PDFs at once the logger's reference count
//   looks unordered against its construction. Reports whose stack passes through the logger's
//   construction are excused.
// The rest of our own code is still checked.
//
// ThreadSanitizer calls this hook by name when it is linked in; other builds never call it.
extern "C" char const* __tsan_default_suppressions() {
  return "race:libcairo.so\n"
         "race:hxc::LibsecretSecretStore::\n"
         "race:QPDFLogger::create\n";
}
