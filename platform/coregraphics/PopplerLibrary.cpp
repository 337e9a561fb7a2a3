// hxt::coregraphics::PopplerLibrary over the dynamic loader (dlopen, dlsym).
#include "platform/coregraphics/PopplerLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace hxt::coregraphics {

namespace {

// Resolves one function of the table; false (with the error set) when the library lacks it.
template <typename Function>
bool resolve(void* handle, char const* libraryName, char const* symbol, Function& function,
             std::shared_ptr<hxc::BaseError<>>& error) {
  function = reinterpret_cast<Function>(dlsym(handle, symbol));
  if (function == nullptr) {
    error = hxc::makeError(std::string("PopplerLibrary: ") + libraryName + " lacks " + symbol);
    return false;
  }
  return true;
}

} // namespace

std::pair<std::unique_ptr<PopplerLibrary>, std::shared_ptr<hxc::BaseError<>>>
PopplerLibrary::load(char const* libraryName) {
  // Its functions are bound now, so that a library that cannot run fails here rather than at
  // its first call; its symbols are kept to itself (nothing else of the process resolves
  // against them).
  void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    char const* reason = dlerror();
    return {nullptr, hxc::makeError(std::string("PopplerLibrary: cannot load ") + libraryName,
                                    hxc::makeError(reason != nullptr ? reason : "no reason given"))};
  }
  auto library = std::make_unique<PopplerLibrary>();
  std::shared_ptr<hxc::BaseError<>> error;
  bool const complete =
      resolve(handle, libraryName, "g_bytes_new", library->bytesNew, error) &&
      resolve(handle, libraryName, "g_bytes_new_with_free_func", library->bytesNewWithFreeFunc, error) &&
      resolve(handle, libraryName, "g_bytes_unref", library->bytesUnref, error) &&
      resolve(handle, libraryName, "g_error_free", library->errorFree, error) &&
      resolve(handle, libraryName, "g_object_unref", library->objectUnref, error) &&
      resolve(handle, libraryName, "poppler_document_new_from_bytes", library->documentNewFromBytes, error) &&
      resolve(handle, libraryName, "poppler_document_get_n_pages", library->documentGetNPages, error) &&
      resolve(handle, libraryName, "poppler_document_get_page", library->documentGetPage, error) &&
      resolve(handle, libraryName, "poppler_page_get_crop_box", library->pageGetCropBox, error) &&
      resolve(handle, libraryName, "poppler_page_get_size", library->pageGetSize, error) &&
      resolve(handle, libraryName, "poppler_page_render_for_printing_with_options",
              library->pageRenderForPrintingWithOptions, error);
  if (!complete) {
    dlclose(handle);
    return {nullptr, error};
  }
  // The handle is deliberately never closed: GLib and poppler keep process-wide state (types,
  // caches) that outlives any one document.
  return {std::move(library), nullptr};
}

namespace {

// The outcome of loading the process's library, made once and kept for the life of the process
// (never destroyed, so that a document released during exit still finds its functions).
struct Loaded {
  std::unique_ptr<PopplerLibrary> library;
  std::shared_ptr<hxc::BaseError<>> error;
};

Loaded const& loadedOnce() {
  static std::once_flag once;
  static Loaded* loaded = nullptr;
  std::call_once(once, [] {
    auto [library, error] = PopplerLibrary::load(PopplerLibrary::fileName);
    loaded = new Loaded{std::move(library), std::move(error)};
  });
  return *loaded;
}

} // namespace

std::pair<PopplerLibrary const*, std::shared_ptr<hxc::BaseError<>>> PopplerLibrary::shared() {
  Loaded const& loaded = loadedOnce();
  return {loaded.library.get(), loaded.error};
}

PopplerLibrary const& PopplerLibrary::loaded() {
  Loaded const& loaded = loadedOnce();
  if (loaded.library == nullptr) {
    hxc::panic(hxc::makeError("PopplerLibrary::loaded: no poppler object can exist", loaded.error));
  }
  return *loaded.library;
}

} // namespace hxt::coregraphics
