// libsecret, loaded on first use rather than linked: the functions the Secret Service store
// (LibsecretSecretStore.cpp) calls, each defined here under libsecret's own name and passed on to
// the library, which is opened by its run-time name the first time one of them is called and
// stays loaded for the rest of the process.
//
// Only signing in to the web service reads or writes the keychain; linked, libsecret brings GIO,
// GObject and libgcrypt into every process (a typesetting through the application core, the
// command-line tools), whose mapping, relocation and start-up cost each one though it never
// calls them. A program that links libsecret itself gets the same functions either way: the
// library opened here is then the one already loaded.
//
// The calls that take their attributes as a list of name and value pairs are passed on as the
// library does them itself: the pairs made into a table (secret_attributes_buildv), handed to
// the function that takes the table.
//
// Without the library nothing is stored or found: the calls fail with an error of GIO's domain
// ("not supported"), which the store reports as a keychain it cannot reach.
//
// Threads: any thread; each function is looked up once (a function-local static).
#include <cstdarg>

#include <dlfcn.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace {

constexpr char const* kLibsecretLibraryName = "libsecret-1.so.0";

void* libsecretLibraryHandle() {
  static void* const handle = ::dlopen(kLibsecretLibraryName, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function> Function libsecretLibraryFunction(char const* name) {
  void* const handle = libsecretLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

void setLibraryMissing(GError** error) {
  g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "%s could not be loaded", kLibsecretLibraryName);
}

// The pairs after the last named argument as a table, or null when the library is missing or
// the pairs do not fit the schema (the library has then said why on its log).
GHashTable* libsecretAttributes(SecretSchema const* schema, va_list pairs) {
  static auto const build = libsecretLibraryFunction<decltype(&secret_attributes_buildv)>("secret_attributes_buildv");
  return build ? build(schema, pairs) : nullptr;
}

} // namespace

extern "C" {

GQuark secret_error_get_quark(void) {
  static auto const real = libsecretLibraryFunction<decltype(&secret_error_get_quark)>("secret_error_get_quark");
  return real ? real() : g_quark_from_static_string("secret-error");
}

SecretValue* secret_value_new(gchar const* secret, gssize length, gchar const* contentType) {
  static auto const real = libsecretLibraryFunction<decltype(&secret_value_new)>("secret_value_new");
  return real ? real(secret, length, contentType) : nullptr;
}

gchar const* secret_value_get(SecretValue* value, gsize* length) {
  static auto const real = libsecretLibraryFunction<decltype(&secret_value_get)>("secret_value_get");
  if (!real || value == nullptr) {
    if (length != nullptr) {
      *length = 0;
    }
    return nullptr;
  }
  return real(value, length);
}

void secret_value_unref(gpointer value) {
  static auto const real = libsecretLibraryFunction<decltype(&secret_value_unref)>("secret_value_unref");
  if (real && value != nullptr) {
    real(value);
  }
}

gboolean secret_password_store_binary_sync(SecretSchema const* schema, gchar const* collection, gchar const* label,
                                           SecretValue* value, GCancellable* cancellable, GError** error, ...) {
  static auto const real =
      libsecretLibraryFunction<decltype(&secret_password_storev_binary_sync)>("secret_password_storev_binary_sync");
  if (!real) {
    setLibraryMissing(error);
    return FALSE;
  }
  va_list pairs;
  va_start(pairs, error);
  GHashTable* const attributes = libsecretAttributes(schema, pairs);
  va_end(pairs);
  if (attributes == nullptr) {
    return FALSE;
  }
  gboolean const stored = real(schema, attributes, collection, label, value, cancellable, error);
  g_hash_table_unref(attributes);
  return stored;
}

SecretValue* secret_password_lookup_binary_sync(SecretSchema const* schema, GCancellable* cancellable,
                                                GError** error, ...) {
  static auto const real =
      libsecretLibraryFunction<decltype(&secret_password_lookupv_binary_sync)>("secret_password_lookupv_binary_sync");
  if (!real) {
    setLibraryMissing(error);
    return nullptr;
  }
  va_list pairs;
  va_start(pairs, error);
  GHashTable* const attributes = libsecretAttributes(schema, pairs);
  va_end(pairs);
  if (attributes == nullptr) {
    return nullptr;
  }
  SecretValue* const value = real(schema, attributes, cancellable, error);
  g_hash_table_unref(attributes);
  return value;
}

gboolean secret_password_clear_sync(SecretSchema const* schema, GCancellable* cancellable, GError** error, ...) {
  static auto const real = libsecretLibraryFunction<decltype(&secret_password_clearv_sync)>("secret_password_clearv_sync");
  if (!real) {
    setLibraryMissing(error);
    return FALSE;
  }
  va_list pairs;
  va_start(pairs, error);
  GHashTable* const attributes = libsecretAttributes(schema, pairs);
  va_end(pairs);
  if (attributes == nullptr) {
    return FALSE;
  }
  gboolean const removed = real(schema, attributes, cancellable, error);
  g_hash_table_unref(attributes);
  return removed;
}

} // extern "C"
