// zdui::portal::DocumentPortal: the document portal (org.freedesktop.portal.Documents) as the
// process's document store: where granted documents appear (its mount point, asked once when it
// is reached), the host path of documents (GetHostPaths) and the withdrawal of a grant
// (RevokePermissions for this application, else Delete).
//
// Threads: any thread. Each call waits for the portal's answer (up to kReplyTimeoutMilliseconds)
// without turning any event loop, so that it can be made under the callers' locks; the portal
// runs in another process.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

#include "platform/sandbox/DocumentStore.h"

namespace zdui::portal {

class DocumentPortal final : public zd::sandbox::DocumentStore {
public:
  static constexpr int kReplyTimeoutMilliseconds = 5000;

  // The portal on the bus, for the application of that identifier (Flatpak's, may be empty);
  // null when it does not give its mount point.
  [[nodiscard]] static std::shared_ptr<DocumentPortal> connect(QDBusConnection bus, QString applicationId);

  DocumentPortal(QDBusConnection bus, QString applicationId, hxc::String mountPoint);

  [[nodiscard]] hxc::String mountPoint() override { return _mountPoint; }
  [[nodiscard]] std::pair<std::map<hxc::String, hxc::String>, Error>
  hostPaths(std::vector<hxc::String> const& ids) override;
  [[nodiscard]] Error revoke(hxc::String const& id) override;

private:
  QDBusConnection _bus;
  QString const _applicationId;
  hxc::String const _mountPoint;
};

} // namespace zdui::portal
