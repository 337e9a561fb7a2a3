// zdui::portal::DocumentPortal: the document portal over Qt's D-Bus module.
#include "platform/portal/DocumentPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>

#include "platform/portal/PortalNames.h"

namespace zdui::portal {

namespace {

using HostPathMap = QMap<QString, QByteArray>;

// The class's calls to the portal all go through here. QDBus::Block waits without running an event
// loop, and a timeout comes back as an error message, so callers check the reply's type before
// they use its arguments.
QDBusMessage documentPortalCall(QDBusConnection const& bus, char const* method, QList<QVariant> const& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kDocumentsService, kDocumentsPath, kDocumentsInterface, method);
  call.setArguments(arguments);
  return bus.call(call, QDBus::Block, DocumentPortal::kReplyTimeoutMilliseconds);
}

// The portal sends paths as byte strings, often with a closing NUL.
hxc::String documentPortalPath(QByteArray bytes) {
  // Only closing NULs are dropped: "/a/b" followed by one or two NULs becomes "/a/b". Left in
  // place, they would become part of the string and break comparisons and joined paths.
  while (!bytes.isEmpty() && bytes.back() == '\0') {
    bytes.chop(1);
  }
  return hxc::String(bytes.toStdString());
}

hxc::String documentPortalMessage(QDBusMessage const& reply) {
  return hxc::String((reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
}

} // namespace

std::shared_ptr<DocumentPortal> DocumentPortal::connect(QDBusConnection bus, QString applicationId) {
  if (!bus.isConnected()) {
    return nullptr;
  }
  // This first call also serves as the test that a portal answers at all; an error or an empty
  // reply means no store is made.
  QDBusMessage const reply = documentPortalCall(bus, "GetMountPoint", {});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return nullptr;
  }
  hxc::String const mount = documentPortalPath(reply.arguments().front().toByteArray());
  // An empty or relative mount point is refused, so a store made here has an absolute one.
  if (mount.length() == 0 || !mount.hasPrefix(hxc::String("/"))) {
    return nullptr;
  }
  return std::make_shared<DocumentPortal>(std::move(bus), std::move(applicationId), mount);
}

// Makes no call itself: connect has already asked for the mount point, which stays fixed for the
// object's life.
DocumentPortal::DocumentPortal(QDBusConnection bus, QString applicationId, hxc::String mountPoint)
    : _bus(std::move(bus)), _applicationId(std::move(applicationId)), _mountPoint(std::move(mountPoint)) {}

std::pair<std::map<hxc::String, hxc::String>, DocumentPortal::Error>
DocumentPortal::hostPaths(std::vector<hxc::String> const& ids) {
  std::map<hxc::String, hxc::String> paths;
  QStringList asked;
  for (auto const& id : ids) {
    asked.push_back(QString::fromStdString(id.getStdString()));
  }
  // The ids travel together as one string list argument, so a single round trip serves them all.
  QDBusMessage const reply = documentPortalCall(_bus, "GetHostPaths", {asked});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return {paths, hxc::makeError(hxc::String("The document portal gave no host paths: ") + documentPortalMessage(reply))};
  }
  // a{say}: read through the argument stream, which keeps the byte strings as they are.
  QDBusArgument const argument = reply.arguments().front().value<QDBusArgument>();
  HostPathMap map;
  argument >> map;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    // The result holds just the entries the portal returned. An id it left out is missing from the
    // map and raises no error, so callers must look each one up.
    paths[hxc::String(it.key().toStdString())] = documentPortalPath(it.value());
  }
  return {paths, nullptr};
}

DocumentPortal::Error DocumentPortal::revoke(hxc::String const& id) {
  QString const document = QString::fromStdString(id.getStdString());
  hxc::String revokeProblem;
  // Revoking needs an application to name. With an empty identifier this step is skipped and the
  // document is deleted straight away.
  if (!_applicationId.isEmpty()) {
    QStringList const everything{QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("grant-permissions"),
                                 QStringLiteral("delete")};
    QDBusMessage const reply = documentPortalCall(_bus, "RevokePermissions", {document, _applicationId, everything});
    if (reply.type() == QDBusMessage::ReplyMessage) {
      return nullptr;
    }
    // Kept rather than returned, because Delete may still succeed; it is reported only if that
    // fails too.
    revokeProblem = documentPortalMessage(reply);
  }
  // Without the right to hand permissions on (or an identifier to name), the document itself goes.
  QDBusMessage const reply = documentPortalCall(_bus, "Delete", {document});
  if (reply.type() == QDBusMessage::ReplyMessage) {
    return nullptr;
  }
  hxc::String message = hxc::String("The document portal kept the document '") + id + hxc::String("': ");
  if (revokeProblem.length() > 0) {
    // When both calls fail, the message gives the revoke error, then "; ", then the delete error.
    // After a skipped revoke it has the delete error alone.
    message = message + revokeProblem + hxc::String("; ");
  }
  return hxc::makeError(message + documentPortalMessage(reply));
}

} // namespace zdui::portal
