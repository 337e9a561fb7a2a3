// A stand-in for the desktop portals on a test's private session bus: the file chooser
// (org.freedesktop.portal.Desktop, OpenFile, answering through a request object's Response
// signal) and the document portal (org.freedesktop.portal.Documents: GetMountPoint,
// GetHostPaths, RevokePermissions, Delete). A granted folder is shown under the fake mount as
// "<mount>/<id>/<name>", a copy of the folder made when it is granted (the real portal shows the
// folder itself through its own file system). Grants live in the service, so they outlast the
// program's caches as the real portal's do.
//
// The service answers on its own connection from its own thread, since the document portal's
// client waits for its answers without turning the caller's loop. Its records are read by the
// test after the calls it waits for; they are locked.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace zdui::portal::test {

class FakePortalService : public QDBusVirtualObject {
public:
  // What the chooser answers to the next OpenFile: the folders chosen (host paths, granted and
  // copied under the mount), or a person's "Cancel".
  struct ChooserAnswer {
    bool cancel = false;
    QStringList hostPaths;
  };
  struct OpenFileCall {
    QString title;
    QVariantMap options;
  };

  FakePortalService(QString const& busAddress, QString const& mountPoint)
      : _mount(mountPoint), _connection(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-portal"))) {
    qDBusRegisterMetaType<QMap<QString, QByteArray>>();
    QDir().mkpath(_mount);
    moveToThread(&_thread);
    _thread.start();
    _connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this);
    _connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/documents"), this);
    _connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    _connection.registerService(QStringLiteral("org.freedesktop.portal.Documents"));
  }
  ~FakePortalService() override {
    _connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    _connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/documents"));
    _thread.quit();
    _thread.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  }

  [[nodiscard]] bool connected() const { return _connection.isConnected(); }

  void answerNextOpenFile(ChooserAnswer answer) {
    std::lock_guard<std::mutex> lock(_mutex);
    _answers.push_back(std::move(answer));
  }
  [[nodiscard]] std::vector<OpenFileCall> openFileCalls() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _openFileCalls;
  }
  // Every call the service received, as "Interface.Member".
  [[nodiscard]] QStringList calls() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls;
  }
  // The ids still granted, with their host paths.
  [[nodiscard]] std::map<QString, QString> grants() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _grants;
  }
  // The desktop's own withdrawal of a grant (the person revoked it outside the program).
  void withdraw(QString const& id) {
    std::lock_guard<std::mutex> lock(_mutex);
    _grants.erase(id);
  }

  QString introspect(QString const&) const override { return {}; }

  bool handleMessage(QDBusMessage const& message, QDBusConnection const& connection) override {
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.push_back(message.interface() + QStringLiteral(".") + message.member());
    if (message.interface() == QStringLiteral("org.freedesktop.portal.FileChooser") &&
        message.member() == QStringLiteral("OpenFile")) {
      return _openFile(message, connection);
    }
    if (message.interface() != QStringLiteral("org.freedesktop.portal.Documents")) {
      return false;
    }
    QList<QVariant> const arguments = message.arguments();
    if (message.member() == QStringLiteral("GetMountPoint")) {
      QByteArray mount = _mount.toUtf8();
      mount.append('\0');
      connection.send(message.createReply(QVariant(mount)));
      return true;
    }
    if (message.member() == QStringLiteral("GetHostPaths") && arguments.size() == 1) {
      QMap<QString, QByteArray> paths;
      for (QString const& id : arguments.front().toStringList()) {
        auto const found = _grants.find(id);
        if (found != _grants.end()) {
          QByteArray host = found->second.toUtf8();
          host.append('\0');
          paths.insert(id, host);
        }
      }
      connection.send(message.createReply(QVariant::fromValue(paths)));
      return true;
    }
    if ((message.member() == QStringLiteral("RevokePermissions") && arguments.size() == 3) ||
        (message.member() == QStringLiteral("Delete") && arguments.size() == 1)) {
      QString const id = arguments.front().toString();
      if (_grants.erase(id) == 0) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                 QStringLiteral("No such document: ") + id));
        return true;
      }
      connection.send(message.createReply());
      return true;
    }
    return false;
  }

private:
  bool _openFile(QDBusMessage const& message, QDBusConnection const& connection) {
    QList<QVariant> const arguments = message.arguments();
    if (arguments.size() != 3) {
      return false;
    }
    OpenFileCall call;
    call.title = arguments[1].toString();
    call.options = qdbus_cast<QVariantMap>(arguments[2]);
    _openFileCalls.push_back(call);
    QString sender = message.service();
    sender.remove(0, 1);
    sender.replace('.', '_');
    QString const handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QStringLiteral("/") +
                           call.options.value(QStringLiteral("handle_token")).toString();
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));

    ChooserAnswer answer;
    answer.cancel = true; // a chooser nobody prepared an answer for is closed
    if (!_answers.empty()) {
      answer = _answers.front();
      _answers.erase(_answers.begin());
    }
    QVariantMap results;
    QStringList uris;
    for (QString const& host : answer.hostPaths) {
      QString const id = QStringLiteral("doc%1").arg(++_documentCount);
      QString const shown = _mount + QStringLiteral("/") + id + QStringLiteral("/") + QFileInfo(host).fileName();
      std::error_code error;
      std::filesystem::create_directories(std::filesystem::path(shown.toStdString()).parent_path(), error);
      std::filesystem::copy(host.toStdString(), shown.toStdString(), std::filesystem::copy_options::recursive, error);
      _grants[id] = host;
      uris.push_back(QUrl::fromLocalFile(shown).toString());
    }
    results.insert(QStringLiteral("uris"), uris);
    QDBusMessage response =
        QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    response << static_cast<uint>(answer.cancel ? 1 : 0) << results;
    connection.send(response);
    return true;
  }

  QString const _mount;
  QDBusConnection _connection;
  QThread _thread;
  mutable std::mutex _mutex;
  std::vector<ChooserAnswer> _answers;
  std::vector<OpenFileCall> _openFileCalls;
  QStringList _calls;
  std::map<QString, QString> _grants;
  int _documentCount = 0;
};

} // namespace zdui::portal::test
