// hxc::LibsecretSecretStore: the secret store over the freedesktop Secret Service (libsecret),
// one item per service and key in the default collection (the user's login keyring), the
// secret held as its UTF-8 bytes.
//
// Holds no state of its own; libsecret keeps one connection to the session bus per process.
// Every operation is a blocking D-Bus round trip and may run on any thread at once (never on a
// thread that must stay responsive: a Secret Service that hangs costs the D-Bus time-out).
// Losing the session bus never ends the process (GLib's default for the shared bus connection
// would): the operations then answer kStatusUnavailable.
#pragma once

#include "common/platform/SecretStore.h"

namespace hxc {

class LibsecretSecretStore : public SecretStore {
public:
  // The schema name recorded with every item (attribute "xdg:schema"); the attributes are
  // "service" and "account".
  static constexpr char const* kSchemaName = "hxc.GenericPassword";

  LibsecretSecretStore() = default;

  [[nodiscard]] int32_t saveSecret(String const& service, String const& key, String const& secret) override;
  [[nodiscard]] std::pair<String, int32_t> retrieveSecret(String const& service, String const& key) override;
  [[nodiscard]] int32_t forgetSecret(String const& service, String const& key) override;
};

} // namespace hxc
