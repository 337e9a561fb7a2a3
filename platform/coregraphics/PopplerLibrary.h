// hxt::coregraphics::PopplerLibrary: poppler-glib, loaded on first use rather than linked, with
// the few functions this layer calls (poppler's own and the GLib/GObject ones it needs).
//
// Most runs never read a PDF (a TeX run without PDF images, a viewer without PDF pages), and
// poppler-glib drags some forty libraries into the process (gio, poppler, NSS, openjp2, lcms...)
// whose mapping and initialisation would otherwise cost every start. The library is opened by
// its run-time name the first time a PDF is read, and stays loaded for the rest of the process;
// the GLib/GObject functions are resolved through it (they come with its dependencies).
//
// The poppler-glib headers are still used, for the types, the constants and the functions'
// signatures (each entry of the table has the exact type of the function it stands for).
//
// Threads: shared() may be called from any thread; the first call loads the library once
// (std::call_once) and every later call answers the same outcome. The table is never changed
// after loading. Serialising the calls into poppler itself is the callers' business
// (popplerMutex).
#pragma once

#include <memory>
#include <utility>

#include <poppler.h>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

struct PopplerLibrary {
  // The run-time name of the library shared() loads.
  static constexpr char const* fileName = "libpoppler-glib.so.8";

  decltype(&::g_bytes_new) bytesNew = nullptr;
  decltype(&::g_bytes_new_with_free_func) bytesNewWithFreeFunc = nullptr;
  decltype(&::g_bytes_unref) bytesUnref = nullptr;
  decltype(&::g_error_free) errorFree = nullptr;
  decltype(&::g_object_unref) objectUnref = nullptr;
  decltype(&::poppler_document_new_from_bytes) documentNewFromBytes = nullptr;
  decltype(&::poppler_document_get_n_pages) documentGetNPages = nullptr;
  decltype(&::poppler_document_get_page) documentGetPage = nullptr;
  decltype(&::poppler_page_get_crop_box) pageGetCropBox = nullptr;
  decltype(&::poppler_page_get_size) pageGetSize = nullptr;
  decltype(&::poppler_page_render_for_printing_with_options) pageRenderForPrintingWithOptions = nullptr;

  // The process's poppler-glib, loaded on the first call. Either the table (never null then) or
  // the error that loading gave: "PopplerLibrary: cannot load libpoppler-glib.so.8" (with the
  // loader's reason as cause) or "PopplerLibrary: libpoppler-glib.so.8 lacks <function>". A
  // failure is final for the process: the library is not looked for again.
  [[nodiscard]] static std::pair<PopplerLibrary const*, std::shared_ptr<hxc::BaseError<>>> shared();

  // The process's poppler-glib for code that holds a poppler object, which exists only once
  // shared() has answered the table.
  [[nodiscard]] static PopplerLibrary const& loaded();

  // Opens the library of the given run-time name and resolves every function of the table from
  // it and its dependencies. On success the library stays loaded for the rest of the process; on
  // failure it is closed again. The errors are those of shared(), with the given name. shared()
  // loads through this; tests call it with other names.
  [[nodiscard]] static std::pair<std::unique_ptr<PopplerLibrary>, std::shared_ptr<hxc::BaseError<>>>
  load(char const* libraryName);
};

} // namespace hxt::coregraphics
