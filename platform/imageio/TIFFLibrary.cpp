// libtiff, loaded on first use rather than linked: the functions the image readers call, each
// defined here under libtiff's own name and passed on to the library, which is opened by its
// run-time name the first time one of them is called and stays loaded for the rest of the
// process.
//
// Few documents have a TIFF image, and libtiff brings seven libraries into every process that
// links it (its codecs: WebP, Zstandard, LZMA, LERC, JBIG, libdeflate), whose mapping and
// relocation each start of the command-line tools would otherwise pay. Programs that also link
// libtiff (the tests, which write TIFF files) get the same functions either way: the library
// opened here is then the one already loaded.
//
// Without the library a call fails as libtiff reports failure (no TIFF handle, no field, no
// image), and the settings of options are dropped: the image is then not read, and its reader
// says so.
//
// Threads: any thread; each function is looked up once (a function-local static).
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include <dlfcn.h>

#include <tiffio.h>

namespace {

constexpr char const kTiffLibraryName[] = "libtiff.so.6";

void* tiffLibraryHandle() {
  static void* const handle = ::dlopen(kTiffLibraryName, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function> Function tiffLibraryFunction(char const* name) {
  void* const handle = tiffLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

} // namespace

extern "C" {

TIFF* TIFFClientOpenExt(char const* name, char const* mode, thandle_t client, TIFFReadWriteProc read,
                        TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                        TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* options) {
  static auto const real = tiffLibraryFunction<decltype(&TIFFClientOpenExt)>("TIFFClientOpenExt");
  return real ? real(name, mode, client, read, write, seek, close, size, map, unmap, options) : nullptr;
}

void TIFFClose(TIFF* tiff) {
  static auto const real = tiffLibraryFunction<decltype(&TIFFClose)>("TIFFClose");
  if (real) {
    real(tiff);
  }
}

int TIFFGetField(TIFF* tiff, uint32_t tag, ...) {
  static auto const real = tiffLibraryFunction<decltype(&TIFFVGetField)>("TIFFVGetField");
  if (!real) {
    return 0;
  }
  va_list arguments;
  va_start(arguments, tag);
  int const found = real(tiff, tag, arguments);
  va_end(arguments);
  return found;
}

int TIFFGetFieldDefaulted(TIFF* tiff, uint32_t tag, ...) {
  static auto const real = tiffLibraryFunction<decltype(&TIFFVGetFieldDefaulted)>("TIFFVGetFieldDefaulted");
  if (!real) {
    return 0;
  }
  va_list arguments;
  va_start(arguments, tag);
  int const found = real(tiff, tag, arguments);
  va_end(arguments);
  return found;
}

TIFFOpenOptions* TIFFOpenOptionsAlloc(void) {
  static auto const real = tiffLibraryFunction<decltype(&TIFFOpenOptionsAlloc)>("TIFFOpenOptionsAlloc");
  return real ? real() : nullptr;
}

void TIFFOpenOptionsFree(TIFFOpenOptions* options) {
  static auto const real = tiffLibraryFunction<decltype(&TIFFOpenOptionsFree)>("TIFFOpenOptionsFree");
  if (real) {
    real(options);
  }
}

void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* options, tmsize_t most) {
  static auto const real =
      tiffLibraryFunction<decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc)>("TIFFOpenOptionsSetMaxSingleMemAlloc");
  if (real) {
    real(options, most);
  }
}

void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler, void* data) {
  static auto const real =
      tiffLibraryFunction<decltype(&TIFFOpenOptionsSetErrorHandlerExtR)>("TIFFOpenOptionsSetErrorHandlerExtR");
  if (real) {
    real(options, handler, data);
  }
}

void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler, void* data) {
  static auto const real =
      tiffLibraryFunction<decltype(&TIFFOpenOptionsSetWarningHandlerExtR)>("TIFFOpenOptionsSetWarningHandlerExtR");
  if (real) {
    real(options, handler, data);
  }
}

int TIFFRGBAImageOK(TIFF* tiff, char message[1024]) {
  static auto const real = tiffLibraryFunction<decltype(&TIFFRGBAImageOK)>("TIFFRGBAImageOK");
  if (!real) {
    std::snprintf(message, 1024, "%s cannot be loaded", kTiffLibraryName);
    return 0;
  }
  return real(tiff, message);
}

int TIFFReadRGBAImageOriented(TIFF* tiff, uint32_t width, uint32_t height, uint32_t* raster, int orientation,
                              int stopOnError) {
  static auto const real = tiffLibraryFunction<decltype(&TIFFReadRGBAImageOriented)>("TIFFReadRGBAImageOriented");
  return real ? real(tiff, width, height, raster, orientation, stopOnError) : 0;
}

} // extern "C"
