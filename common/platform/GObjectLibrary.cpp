// GObject and GIO, loaded on first use rather than linked: the few functions our own code calls
// on the objects of libsecret and gdk-pixbuf (which are loaded on first use themselves, see
// LibsecretLibrary.cpp and platform/images/GdkPixbufLibrary.cpp), each defined here under the
// library's own name and passed on to it. The library is opened by its run-time name the first
// time one of its functions is called (by then the library that made the object has loaded it)
// and stays loaded for the rest of the process.
//
// Only the keychain and the decoding of pictures use them; linked, GIO and GObject with what they
// bring (libmount, libblkid, libselinux, libffi, GModule) cost every process their mapping,
// relocation and start-up though a typesetting never calls them. GLib itself stays linked: the
// font shaper needs it anyway. A program that links either library itself gets the same
// functions either way: the library opened here is then the one already loaded.
//
// Without the library the calls do nothing: no bus (the error left unset), no handler, and the
// error domains are the quarks GIO names them by.
//
// Threads: any thread; each function is looked up once (a function-local static).
#include <dlfcn.h>

#include <gio/gio.h>
#include <glib-object.h>

namespace {

void* gobjectLibraryHandle() {
  static void* const handle = ::dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

void* gioLibraryHandle() {
  static void* const handle = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function> Function gobjectLibraryFunction(char const* name) {
  void* const handle = gobjectLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

template <typename Function> Function gioLibraryFunction(char const* name) {
  void* const handle = gioLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

} // namespace

extern "C" {

void g_object_unref(gpointer object) {
  static auto const real = gobjectLibraryFunction<decltype(&g_object_unref)>("g_object_unref");
  if (real && object != nullptr) {
    real(object);
  }
}

gulong g_signal_connect_data(gpointer instance, gchar const* signal, GCallback handler, gpointer data,
                             GClosureNotify destroy, GConnectFlags flags) {
  static auto const real = gobjectLibraryFunction<decltype(&g_signal_connect_data)>("g_signal_connect_data");
  return real ? real(instance, signal, handler, data, destroy, flags) : 0;
}

GDBusConnection* g_bus_get_sync(GBusType type, GCancellable* cancellable, GError** error) {
  static auto const real = gioLibraryFunction<decltype(&g_bus_get_sync)>("g_bus_get_sync");
  return real ? real(type, cancellable, error) : nullptr;
}

void g_dbus_connection_set_exit_on_close(GDBusConnection* connection, gboolean exitOnClose) {
  static auto const real =
      gioLibraryFunction<decltype(&g_dbus_connection_set_exit_on_close)>("g_dbus_connection_set_exit_on_close");
  if (real) {
    real(connection, exitOnClose);
  }
}

// GIO's domains are the quarks of these names; without the library no error of theirs exists,
// and the name still gives the same quark.
GQuark g_io_error_quark(void) {
  static auto const real = gioLibraryFunction<decltype(&g_io_error_quark)>("g_io_error_quark");
  return real ? real() : g_quark_from_static_string("g-io-error-quark");
}

GQuark g_dbus_error_quark(void) {
  static auto const real = gioLibraryFunction<decltype(&g_dbus_error_quark)>("g_dbus_error_quark");
  return real ? real() : g_quark_from_static_string("g-dbus-error-quark");
}

} // extern "C"
