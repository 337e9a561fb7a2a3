// libcurl, loaded on first use rather than linked: the functions the URL session calls, each
// defined here under libcurl's own name and passed on to the library, which is opened by its
// run-time name the first time one of them is called and stays loaded for the rest of the
// process.
//
// A deployment sets the hosts the program talks to, and most processes never make an exchange
// (a typesetting through the application core, the command-line tools, every test but the
// network ones); libcurl brings some thirty libraries into every process that links it (a TLS
// stack of its own for RTMP, Kerberos, LDAP, SSH, IDN), whose mapping, relocation and start-up
// cost each process 4.7 MB before it did anything. A program that links libcurl itself gets
// the same functions either way: the library opened here is then the one already loaded.
//
// Without the library an exchange fails as libcurl reports a failure to start (no handle, or
// CURLE_FAILED_INIT), and the URL session says so.
//
// Threads: any thread; each function is looked up once (a function-local static).
#include <cstdarg>

#include <dlfcn.h>

#include <curl/curl.h>

namespace {

constexpr char const* const kCurlLibraryNames[] = {"libcurl.so.4", "libcurl.so"};

void* curlLibraryHandle() {
  static void* const handle = [] {
    for (char const* name : kCurlLibraryNames) {
      if (void* opened = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
        return opened;
      }
    }
    return static_cast<void*>(nullptr);
  }();
  return handle;
}

template <typename Function> Function curlLibraryFunction(char const* name) {
  void* const handle = curlLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

// Every option and information value is a long, a pointer, a curl_off_t or a function pointer,
// all passed alike in one 64-bit slot: the value is handed on as the slot it came in.
static_assert(sizeof(long) == sizeof(void*) && sizeof(curl_off_t) == sizeof(void*), "one slot per value");

} // namespace

// The prototypes are libcurl's: the argument before the values is an enumeration, which the
// variadic machinery takes as the int it is passed as.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags) {
  static auto const real = curlLibraryFunction<decltype(&curl_global_init)>("curl_global_init");
  return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  static auto const real = curlLibraryFunction<decltype(&curl_easy_init)>("curl_easy_init");
  return real ? real() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  static auto const real = curlLibraryFunction<decltype(&curl_easy_setopt)>("curl_easy_setopt");
  if (!real) {
    return CURLE_FAILED_INIT;
  }
  va_list arguments;
  va_start(arguments, option);
  void* const value = va_arg(arguments, void*);
  va_end(arguments);
  return real(curl, option, value);
}

CURLcode curl_easy_perform(CURL* curl) {
  static auto const real = curlLibraryFunction<decltype(&curl_easy_perform)>("curl_easy_perform");
  return real ? real(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  static auto const real = curlLibraryFunction<decltype(&curl_easy_cleanup)>("curl_easy_cleanup");
  if (real) {
    real(curl);
  }
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  static auto const real = curlLibraryFunction<decltype(&curl_easy_getinfo)>("curl_easy_getinfo");
  if (!real) {
    return CURLE_FAILED_INIT;
  }
  va_list arguments;
  va_start(arguments, info);
  void* const out = va_arg(arguments, void*);
  va_end(arguments);
  return real(curl, info, out);
}

char const* curl_easy_strerror(CURLcode code) {
  static auto const real = curlLibraryFunction<decltype(&curl_easy_strerror)>("curl_easy_strerror");
  return real ? real(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, char const* text) {
  static auto const real = curlLibraryFunction<decltype(&curl_slist_append)>("curl_slist_append");
  return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  static auto const real = curlLibraryFunction<decltype(&curl_slist_free_all)>("curl_slist_free_all");
  if (real) {
    real(list);
  }
}

} // extern "C"

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
