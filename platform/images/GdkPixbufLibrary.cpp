// gdk-pixbuf, loaded on first use rather than linked: the functions the platform images
// (PlatformImage.cpp) decode pictures with, each defined here under gdk-pixbuf's own name and
// passed on to the library, which is opened by its run-time name the first time one of them is
// called and stays loaded for the rest of the process.
//
// Pictures are decoded this way for the interface (a figure's preview, an icon), never by a
// typesetting; linked, gdk-pixbuf brings GIO and GObject into every process of the application
// core, whose mapping, relocation and start-up cost each one though it never calls them. A
// program that links gdk-pixbuf itself gets the same functions either way: the library opened
// here is then the one already loaded.
//
// Without the library no loader is made, nothing is decoded, and the calls on nothing answer
// nothing: a picture then has no image, as one that cannot be decoded.
//
// Threads: any thread; each function is looked up once (a function-local static).
#include <dlfcn.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

void* gdkPixbufLibraryHandle() {
  static void* const handle = ::dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function> Function gdkPixbufLibraryFunction(char const* name) {
  void* const handle = gdkPixbufLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

} // namespace

extern "C" {

GdkPixbufLoader* gdk_pixbuf_loader_new(void) {
  static auto const real = gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_loader_new)>("gdk_pixbuf_loader_new");
  return real ? real() : nullptr;
}

void gdk_pixbuf_loader_set_size(GdkPixbufLoader* loader, int width, int height) {
  static auto const real =
      gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_loader_set_size)>("gdk_pixbuf_loader_set_size");
  if (real && loader != nullptr) {
    real(loader, width, height);
  }
}

gboolean gdk_pixbuf_loader_write(GdkPixbufLoader* loader, guchar const* bytes, gsize count, GError** error) {
  static auto const real = gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_loader_write)>("gdk_pixbuf_loader_write");
  return real && loader != nullptr ? real(loader, bytes, count, error) : FALSE;
}

gboolean gdk_pixbuf_loader_close(GdkPixbufLoader* loader, GError** error) {
  static auto const real = gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_loader_close)>("gdk_pixbuf_loader_close");
  return real && loader != nullptr ? real(loader, error) : FALSE;
}

GdkPixbuf* gdk_pixbuf_loader_get_pixbuf(GdkPixbufLoader* loader) {
  static auto const real =
      gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_loader_get_pixbuf)>("gdk_pixbuf_loader_get_pixbuf");
  return real && loader != nullptr ? real(loader) : nullptr;
}

// A pixbuf exists only once the library has made it: these are looked up then.
int gdk_pixbuf_get_width(GdkPixbuf const* pixbuf) {
  static auto const real = gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_get_width)>("gdk_pixbuf_get_width");
  return real ? real(pixbuf) : 0;
}

int gdk_pixbuf_get_height(GdkPixbuf const* pixbuf) {
  static auto const real = gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_get_height)>("gdk_pixbuf_get_height");
  return real ? real(pixbuf) : 0;
}

int gdk_pixbuf_get_n_channels(GdkPixbuf const* pixbuf) {
  static auto const real =
      gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_get_n_channels)>("gdk_pixbuf_get_n_channels");
  return real ? real(pixbuf) : 0;
}

int gdk_pixbuf_get_rowstride(GdkPixbuf const* pixbuf) {
  static auto const real = gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_get_rowstride)>("gdk_pixbuf_get_rowstride");
  return real ? real(pixbuf) : 0;
}

int gdk_pixbuf_get_bits_per_sample(GdkPixbuf const* pixbuf) {
  static auto const real =
      gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_get_bits_per_sample)>("gdk_pixbuf_get_bits_per_sample");
  return real ? real(pixbuf) : 0;
}

guint8 const* gdk_pixbuf_read_pixels(GdkPixbuf const* pixbuf) {
  static auto const real = gdkPixbufLibraryFunction<decltype(&gdk_pixbuf_read_pixels)>("gdk_pixbuf_read_pixels");
  return real ? real(pixbuf) : nullptr;
}

} // extern "C"
