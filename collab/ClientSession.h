// zdc::ClientSessionCredentials, zdc::ClientSessionDelegate and zdc::ClientSession: what a live
// session is opened with, the interface through which it reports, and the handle that owns it.
// Every operation of the handle but init must be called on the session's queue.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "collab/Commit.h"
#include "collab/DocumentStore.h"
#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {
class Queue;
class ConnectivityProvider;
} // namespace hxc

namespace zdc {

class ClientSessionImpl;
class ConnectorProvider;

enum class EClientSessionEvent : int32_t {
  Connected = 1,
  Disconnected = 2,
  FirstHeadReceived = 3,
  CaughtUp = 4,
  AllCommitsConfirmed = 5,
  HandshakeRefused = 6,
  ConnectionUnavailable = 7,
};

// Results of handing commits to a session. StorageFailed: the history could not be rewritten
// on disk; nothing changed and the session stays as it was.
enum class EClientSessionCommitResult : int32_t { Accepted = 1, HashMismatch = 2, StorageFailed = 3 };

// The code of a server's user-interface message, passed on as it came.
using EUIMessageType = uint8_t;

class ClientSessionCredentials {
public:
  void safeInit(int32_t port, uint32_t clientIdentifier, int64_t documentId, hxc::String const& accessKey) {
    this->port = port;
    this->clientIdentifier = clientIdentifier;
    this->documentId = documentId;
    this->accessKey = accessKey;
  }
  int32_t port = 0;
  uint32_t clientIdentifier = 0;
  int64_t documentId = 0;
  hxc::String accessKey;
};

class ClientSessionDelegate {
public:
  virtual ~ClientSessionDelegate() = default;
  virtual void applyCommits(std::vector<Commit>& commits) = 0;
  virtual void doMerge() = 0;
  virtual void handleUIMessage(EUIMessageType type, hxc::String text) = 0;
  virtual void setEditorString(hxc::String const& text) = 0;
  virtual void handleEvent(EClientSessionEvent event) = 0;
};

class ClientSession {
public:
  ClientSession() = default;
  ~ClientSession();
  ClientSession(ClientSession const&) = delete;
  ClientSession& operator=(ClientSession const&) = delete;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(
      std::shared_ptr<ClientSessionCredentials> const& credentials,
      std::shared_ptr<DocumentStorageContainer> const& storageContainer,
      std::shared_ptr<ClientSessionDelegate> const& delegate, std::shared_ptr<hxc::Queue> const& queue,
      std::shared_ptr<ConnectorProvider> const& connectorProvider,
      std::shared_ptr<hxc::ConnectivityProvider> const& connectivityProvider);

  [[nodiscard]] std::shared_ptr<DocumentStorageContainer> storageContainer() const;
  [[nodiscard]] std::shared_ptr<DocumentStorage::Metadata> metadata() const;
  void setConnected(bool connected);
  void reconnect();
  [[nodiscard]] EClientSessionCommitResult commit(Commit const& commit);
  void syncQueue();
  void forceSessionToOverwriteEditor();
  [[nodiscard]] EClientSessionCommitResult resolveConflictWith(std::vector<Commit> const& commits);
  [[nodiscard]] hxc::String currentFirmString();
  [[nodiscard]] hxc::String currentProvisionalString();
  [[nodiscard]] bool conflicted() const;
  [[nodiscard]] bool otherUsersConnected() const;
  // The implementation, for code that needs more than the handle offers (tests among them).
  [[nodiscard]] std::shared_ptr<ClientSessionImpl> const& implementation() const { return _impl; }

private:
  std::shared_ptr<ClientSessionImpl> _impl;
};

} // namespace zdc
