// zdui::portal::FileChooserPortal: OpenFile and its answer.
#include "platform/portal/FileChooserPortal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

#include "platform/portal/PortalNames.h"
#include "platform/portal/PortalResponseReceiver.h"

namespace zdui::portal {

namespace {

// Gives each request in the process its own token, "zendri1" first, so that requests open at the
// same time do not share a path.
std::atomic<unsigned> fileChooserTokenCount{0};

// One request: listens for the answer, gives it once, then goes.
class FileChooserRequest {
public:
  // The receiver's callback holds a bare this. That works because the request owns the receiver
  // and deletes it in its destructor, which also drops the connections made to it.
  FileChooserRequest(QDBusConnection bus, std::function<void(FileChooserPortal::Answer)> done)
      : _bus(std::move(bus)), _done(std::move(done)),
        _receiver(new PortalResponseReceiver([this](uint code, QVariantMap const& results) { _answered(code, results); })) {}

  ~FileChooserRequest() { delete _receiver; }

  void ask(FileChooserPortal::Request const& request) {
    QString const token = QStringLiteral("zendri%1").arg(++fileChooserTokenCount);
    // Must come before the call is sent, and with the same token as handle_token below, since the
    // path is built from it.
    _listen(FileChooserPortal::expectedRequestPath(_bus, token));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), request.multiple);
    options.insert(QStringLiteral("directory"), request.directory);
    if (!request.acceptLabel.isEmpty()) {
      options.insert(QStringLiteral("accept_label"), request.acceptLabel);
    }
    if (!request.currentFolder.isEmpty()) {
      // A byte string closed by a NUL, as the portal reads paths.
      QByteArray folder = request.currentFolder.toUtf8();
      folder.append('\0');
      options.insert(QStringLiteral("current_folder"), folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kDesktopService, kDesktopPath, kFileChooserInterface,
                                                       QStringLiteral("OpenFile"));
    call.setArguments({request.parentWindow, request.title, options});
    // The receiver is both the watcher's parent and the context of the connection, so a request
    // that finishes early takes the pending callback with it.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), _receiver);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, _receiver, [this, watcher] {
      watcher->deleteLater();
      QDBusPendingReply<QDBusObjectPath> const reply = *watcher;
      // A failed call creates no request object and so no Response will follow; the request has to
      // end here.
      if (reply.isError()) {
        _finish({FileChooserPortal::Answer::Outcome::failed, {},
                 reply.error().name() + QStringLiteral(": ") + reply.error().message()});
        return;
      }
      // An older portal makes its own path: listen there instead.
      QString const handle = reply.value().path();
      if (!handle.isEmpty() && handle != _path) {
        _listen(handle);
      }
    });
  }

private:
  void _listen(QString const& path) {
    // Only one path is listened to at a time, so the old subscription goes before _path is
    // overwritten.
    if (!_path.isEmpty()) {
      _bus.disconnect(kDesktopService, _path, kRequestInterface, QStringLiteral("Response"), _receiver,
                      SLOT(response(uint, QVariantMap)));
    }
    _path = path;
    _bus.connect(kDesktopService, _path, kRequestInterface, QStringLiteral("Response"), _receiver,
                 SLOT(response(uint, QVariantMap)));
  }

  void _answered(uint code, QVariantMap const& results) {
    FileChooserPortal::Answer answer;
    if (code == kResponseSuccess) {
      answer.outcome = FileChooserPortal::Answer::Outcome::chosen;
      for (QString const& uri : results.value(QStringLiteral("uris")).toStringList()) {
        QUrl const url(uri);
        if (url.isLocalFile()) {
          answer.paths.push_back(url.toLocalFile());
        }
      }
    } else if (code == kResponseCancelled) {
      answer.outcome = FileChooserPortal::Answer::Outcome::cancelled;
    } else {
      // The outcome is left at its default, failed.
      answer.problem = QStringLiteral("The file chooser ended without an answer (%1).").arg(code);
    }
    _finish(std::move(answer));
  }

  // Gives the answer once, then deletes the request on the next turn of the loop (it may be in the
  // middle of one of its own handlers).
  void _finish(FileChooserPortal::Answer answer) {
    // Both an error reply and a Response lead here; the first one wins and done cannot run twice.
    if (_finished) {
      return;
    }
    _finished = true;
    _bus.disconnect(kDesktopService, _path, kRequestInterface, QStringLiteral("Response"), _receiver,
                    SLOT(response(uint, QVariantMap)));
    // The handler is moved into a local because it may run a nested event loop, such as a dialog,
    // in which the deletion queued below takes place. Nothing after that point may touch a member.
    auto done = std::move(_done);
    QTimer::singleShot(0, [this] { delete this; });
    if (done) {
      done(std::move(answer));
    }
  }

  QDBusConnection _bus;
  std::function<void(FileChooserPortal::Answer)> _done;
  PortalResponseReceiver* _receiver; // owned
  QString _path;
  bool _finished = false;
};

} // namespace

QString FileChooserPortal::expectedRequestPath(QDBusConnection const& bus, QString const& token) {
  // Follows the portal's naming rule: the unique name ":1.42" with token "zendri3" ends the path
  // in "1_42/zendri3". A mismatch would leave the request listening where no signal comes.
  QString sender = bus.baseService();
  if (sender.startsWith(':')) {
    sender.remove(0, 1);
  }
  sender.replace('.', '_');
  return QString::fromLatin1(kRequestPathPrefix) + sender + QStringLiteral("/") + token;
}

void FileChooserPortal::openFile(QDBusConnection bus, Request const& request, std::function<void(Answer)> done) {
  if (!bus.isConnected()) {
    // Posted to the loop instead of called directly, so done does not run before openFile has
    // returned.
    QTimer::singleShot(0, [done = std::move(done)] {
      if (done) {
        done({Answer::Outcome::failed, {}, QStringLiteral("No session bus to reach the file chooser on.")});
      }
    });
    return;
  }
  // No one else keeps this pointer: the request deletes itself after _finish, so it lives until
  // the portal answers or the call fails.
  auto* pending = new FileChooserRequest(std::move(bus), std::move(done));
  pending->ask(request);
}

} // namespace zdui::portal
