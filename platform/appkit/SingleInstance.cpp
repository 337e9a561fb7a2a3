// zdui::appkit::SingleInstance over QLocalServer and QLocalSocket, with the peer's user checked
// through the socket's credentials.
#include "platform/appkit/SingleInstance.h"
#include "platform/appkit/StringBridge.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace zdui::appkit {

bool peerIsSameUser(int descriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == ::getuid();
}

SingleInstance::SingleInstance(QString socketPath, QString urlScheme)
    : _socketPath(std::move(socketPath)), _urlScheme(std::move(urlScheme).toLower()) {}

SingleInstance::~SingleInstance() {
  if (_server) {
    _server->close(); // removes the socket file
  }
}

std::shared_ptr<hxc::BaseError<>> SingleInstance::defaultSocketPath(QString const& name, QString& path) {
  QString const folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) {
    return hxc::makeError("No private runtime folder: XDG_RUNTIME_DIR is not set");
  }
  struct stat info {};
  if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return hxc::makeError(zdui::appkit::toHXString("The runtime folder \"" + folder + "\" does not exist"));
  }
  if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return hxc::makeError(zdui::appkit::toHXString("The runtime folder \"" + folder + "\" is not private to this user"));
  }
  path = QDir(folder).filePath(name + ".socket");
  return nullptr;
}

bool SingleInstance::forwardToRunningInstance(QStringList const& arguments, int timeoutMilliseconds) const {
  QLocalSocket socket;
  socket.connectToServer(_socketPath);
  if (!socket.waitForConnected(timeoutMilliseconds)) {
    return false;
  }
  QByteArray message;
  for (QString const& argument : arguments) {
    QString value = argument;
    QUrl const url(argument);
    bool const isLink = url.isValid() && url.scheme().size() > 1 && !QFileInfo(argument).isAbsolute();
    if (!isLink && QFileInfo(argument).isRelative()) {
      value = QDir::current().absoluteFilePath(argument);
    }
    message += value.toUtf8();
    message += '\n';
  }
  if (message.size() > kMaximumMessageBytes) {
    return false;
  }
  if (message.isEmpty()) {
    // A launch with nothing to open still says so (one empty line): only a connection that
    // sends nothing at all, such as the check for a running instance, is not a launch.
    message = "\n";
  }
  socket.write(message);
  bool const written = socket.waitForBytesWritten(timeoutMilliseconds) || socket.bytesToWrite() == 0;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(timeoutMilliseconds);
  }
  return written;
}

std::shared_ptr<hxc::BaseError<>> SingleInstance::listen(Handler handler) {
  _handler = std::move(handler);
  // Qt puts a new socket in place of an existing one: ask first whether an instance answers
  // there. A socket nobody answers is left from an instance that ended without removing it.
  {
    QLocalSocket probe;
    probe.connectToServer(_socketPath);
    if (probe.waitForConnected(500)) {
      probe.abort();
      return hxc::makeError(zdui::appkit::toHXString("Another instance already listens on \"" + _socketPath + "\""));
    }
  }
  QLocalServer::removeServer(_socketPath);
  _server = std::make_unique<QLocalServer>();
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!_server->listen(_socketPath)) {
    QString const reason = _server->errorString();
    _server.reset();
    return hxc::makeError(zdui::appkit::toHXString("Cannot listen on \"" + _socketPath + "\": " + reason));
  }
  QObject::connect(_server.get(), &QLocalServer::newConnection, _server.get(), [this] { accept(); });
  return nullptr;
}

bool SingleInstance::isListening() const { return _server && _server->isListening(); }

void SingleInstance::accept() {
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    if (!peerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() > kMaximumMessageBytes) {
        buffer->clear();
        socket->abort(); // too long: the whole message is dropped
      }
    });
    QPointer<QLocalServer> server = _server.get();
    auto handled = std::make_shared<bool>(false);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, buffer, server, handled] {
      if (*handled) {
        return;
      }
      *handled = true;
      buffer->append(socket->readAll());
      socket->deleteLater();
      if (server && buffer->size() <= kMaximumMessageBytes && !buffer->isEmpty() && _handler) {
        // Every launch is handed on, also one with nothing left to open (the running instance
        // then shows itself as a launch with nothing to open would).
        _handler(parseMessage(*buffer));
      }
    });
    if (socket->state() != QLocalSocket::ConnectedState) {
      // Already gone: what it sent is buffered.
      emit socket->disconnected();
    }
  }
}

SingleInstance::Request SingleInstance::parseMessage(QByteArray const& message) const {
  Request request;
  if (message.size() > kMaximumMessageBytes) {
    return request;
  }
  QList<QByteArray> const lines = message.split('\n');
  qsizetype count = 0;
  for (QByteArray const& line : lines) {
    if (line.isEmpty()) {
      continue;
    }
    if (++count > kMaximumArguments) {
      break;
    }
    QString const argument = QString::fromUtf8(line);
    if (argument.contains(QChar(0)) || argument.contains(QChar::ReplacementCharacter)) {
      continue; // not clean UTF-8 text
    }
    if (QFileInfo(argument).isAbsolute()) {
      QFileInfo const info(argument);
      if (info.exists()) {
        request.paths.push_back(info.absoluteFilePath());
      }
      continue;
    }
    QUrl const url(argument, QUrl::StrictMode);
    if (url.isValid() && !_urlScheme.isEmpty() && url.scheme().toLower() == _urlScheme) {
      request.urls.push_back(url);
    }
  }
  return request;
}

} // namespace zdui::appkit
