// zdui::appkit::SingleInstance: one running instance per user. A second launch hands its files
// and URLs to the running instance over a local socket and exits; the running instance passes
// what it receives to its handler.
//
// The socket lives in the user's private runtime folder (XDG_RUNTIME_DIR, which must belong to
// the user and be closed to others) and is open to its owner only; a connection from another
// user is dropped. What arrives is untrusted: a message is at most 64 KiB of at most 256
// arguments, one per line; an argument is passed on only as an absolute path of an existing
// file or folder, or as a URL of the application's scheme (for its URL handler); anything else
// is dropped. A launch with nothing (left) to open is handed on as an empty request; a
// connection that sends nothing at all (a check for a running instance) is not a launch.
//
// Threads: the main thread (the server answers through Qt's loop). Ownership: the listening
// instance removes its socket when destroyed.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"

class QLocalServer;

namespace zdui::appkit {

// Whether the peer of the connected local socket runs as this process's user.
[[nodiscard]] bool peerIsSameUser(int descriptor);

class SingleInstance {
public:
  static constexpr qsizetype kMaximumMessageBytes = 64 * 1024;
  static constexpr qsizetype kMaximumArguments = 256;

  struct Request {
    QStringList paths;
    std::vector<QUrl> urls;
  };
  using Handler = std::function<void(Request const&)>;

  // The socket at the path; the URL scheme is the application's.
  SingleInstance(QString socketPath, QString urlScheme);
  ~SingleInstance();
  SingleInstance(SingleInstance const&) = delete;
  SingleInstance& operator=(SingleInstance const&) = delete;

  // The socket path in the user's runtime folder, or an error when that folder is missing,
  // not the user's or open to others.
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>> defaultSocketPath(QString const& name, QString& path);

  // Hands the arguments (relative paths made absolute against the current folder) to a running
  // instance; true when one took them, and the caller then exits.
  [[nodiscard]] bool forwardToRunningInstance(QStringList const& arguments, int timeoutMilliseconds = 2000) const;
  // Becomes the running instance: listens, replacing a stale socket that nobody answers.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> listen(Handler handler);
  [[nodiscard]] bool isListening() const;

  // What the running instance acts on from the lines of a message (exposed for tests).
  [[nodiscard]] Request parseMessage(QByteArray const& message) const;

private:
  void accept();
  QString _socketPath;
  QString _urlScheme;
  Handler _handler;
  std::unique_ptr<QLocalServer> _server;
};

} // namespace zdui::appkit
