// hxc::LibsecretSecretStore: the Secret Service backend of the secret store, and the platform
// store of this system.
#include "common/platform/LibsecretSecretStore.h"

#include <libsecret/secret.h>

#include <string>

#include "common/core/Streams.h"

namespace hxc {

namespace {

SecretSchema makeSchema() {
  SecretSchema schema{};
  schema.name = LibsecretSecretStore::kSchemaName;
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

SecretSchema const* itemSchema() {
  static SecretSchema const schema = makeSchema();
  return &schema;
}

// libsecret takes C strings: a U+0000 would cut a name short and address another item.
bool holdsNul(std::string const& text) { return text.find('\0') != std::string::npos; }

// GLib ends the process (SIGTERM) when the shared session-bus connection closes, unless told
// otherwise; libsecret uses that very connection. A keychain that went away must cost the
// secrets, not the process, so every operation first makes sure of the setting.
void keepProcessWhenBusCloses() {
  GError* error = nullptr;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
  }
  g_clear_error(&error); // no bus: the operation itself reports it
}

int32_t statusOf(GError const* error) {
  if (error->domain == SECRET_ERROR) {
    switch (error->code) {
    case SECRET_ERROR_IS_LOCKED:
      return SecretStore::kStatusAuthorisationFailed;
    case SECRET_ERROR_NO_SUCH_OBJECT:
      return SecretStore::kStatusItemNotFound;
    default:
      return SecretStore::kStatusInternalError;
    }
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return SecretStore::kStatusAuthorisationFailed; // an unlock prompt was dismissed
  }
  if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
    return SecretStore::kStatusUnavailable;
  }
  return SecretStore::kStatusInternalError;
}

// Logs the failure (never the secret: GLib's message names the bus or the item at most) and
// answers its status; frees the error.
int32_t failure(char const* operation, GError* error) {
  int32_t const status = statusOf(error);
  cerr << "LibsecretSecretStore::" << operation << ": " << error->message << " (" << status << ")" << '\n';
  g_error_free(error);
  return status;
}

} // namespace

int32_t LibsecretSecretStore::saveSecret(String const& service, String const& key, String const& secret) {
  std::string const serviceText = service.getStdString();
  std::string const keyText = key.getStdString();
  std::string const secretText = secret.getStdString();
  if (holdsNul(serviceText) || holdsNul(keyText) || holdsNul(secretText)) {
    return kStatusParameterError;
  }
  keepProcessWhenBusCloses();
  std::string const label = serviceText + " (" + keyText + ")";
  SecretValue* value = secret_value_new(secretText.data(), static_cast<gssize>(secretText.size()), "text/plain");
  GError* error = nullptr;
  gboolean const stored =
      secret_password_store_binary_sync(itemSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
                                        "service", serviceText.c_str(), "account", keyText.c_str(),
                                        static_cast<char const*>(nullptr));
  secret_value_unref(value);
  if (error != nullptr) {
    return failure("saveSecret", error);
  }
  return stored ? kStatusSuccess : kStatusInternalError;
}

std::pair<String, int32_t> LibsecretSecretStore::retrieveSecret(String const& service, String const& key) {
  std::string const serviceText = service.getStdString();
  std::string const keyText = key.getStdString();
  if (holdsNul(serviceText) || holdsNul(keyText)) {
    return {String(), kStatusParameterError};
  }
  keepProcessWhenBusCloses();
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(itemSchema(), nullptr, &error, "service",
                                                          serviceText.c_str(), "account", keyText.c_str(),
                                                          static_cast<char const*>(nullptr));
  if (error != nullptr) {
    return {String(), failure("retrieveSecret", error)};
  }
  if (value == nullptr) {
    return {String(), kStatusItemNotFound};
  }
  gsize length = 0;
  gchar const* bytes = secret_value_get(value, &length);
  // Checked here, because the String constructor would log bytes it cannot decode: those of a
  // secret. Another program may have stored anything under the same attributes.
  bool const valid = g_utf8_validate_len(bytes, length, nullptr);
  String result = valid ? String(bytes, static_cast<uint64_t>(length)) : String();
  secret_value_unref(value);
  if (!valid) {
    cerr << "LibsecretSecretStore::retrieveSecret: the stored secret is not UTF-8 text" << '\n';
    return {String(), kStatusInternalError};
  }
  return {result, kStatusSuccess};
}

int32_t LibsecretSecretStore::forgetSecret(String const& service, String const& key) {
  std::string const serviceText = service.getStdString();
  std::string const keyText = key.getStdString();
  if (holdsNul(serviceText) || holdsNul(keyText)) {
    return kStatusParameterError;
  }
  keepProcessWhenBusCloses();
  GError* error = nullptr;
  gboolean const removed = secret_password_clear_sync(itemSchema(), nullptr, &error, "service", serviceText.c_str(),
                                                      "account", keyText.c_str(), static_cast<char const*>(nullptr));
  if (error != nullptr) {
    return failure("forgetSecret", error);
  }
  return removed ? kStatusSuccess : kStatusItemNotFound;
}

std::shared_ptr<SecretStore> platformSecretStore() {
  static std::shared_ptr<SecretStore> const store = std::make_shared<LibsecretSecretStore>();
  return store;
}

} // namespace hxc
