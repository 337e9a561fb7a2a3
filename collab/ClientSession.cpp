#include "collab/ClientSession.h"

#include "collab/ClientSessionImpl.h"
#include "common/system/Queue.h"

namespace zdc {

ClientSession::~ClientSession() {
  // A session nobody holds must not go on reconnecting on its own: it is let go of on its queue.
  if (_impl) {
    _impl->releaseOnQueue();
  }
}

std::shared_ptr<hxc::BaseError<>> ClientSession::init(
    std::shared_ptr<ClientSessionCredentials> const& credentials,
    std::shared_ptr<DocumentStorageContainer> const& storageContainer,
    std::shared_ptr<ClientSessionDelegate> const& delegate, std::shared_ptr<hxc::Queue> const& queue,
    std::shared_ptr<ConnectorProvider> const& connectorProvider,
    std::shared_ptr<hxc::ConnectivityProvider> const& connectivityProvider) {
  auto impl = std::make_shared<ClientSessionImpl>();
  if (auto error = impl->init(credentials, storageContainer, delegate, queue, connectorProvider, connectivityProvider)) {
    return error;
  }
  _impl = impl;
  return nullptr;
}

std::shared_ptr<DocumentStorageContainer> ClientSession::storageContainer() const {
  return _impl ? _impl->storageContainer() : nullptr;
}

std::shared_ptr<DocumentStorage::Metadata> ClientSession::metadata() const {
  auto container = storageContainer();
  return container ? container->metadata() : nullptr;
}

void ClientSession::setConnected(bool connected) {
  if (_impl) {
    _impl->setConnectionWanted(connected);
  }
}

void ClientSession::reconnect() {
  if (_impl) {
    _impl->reconnect();
  }
}

EClientSessionCommitResult ClientSession::commit(Commit const& commit) {
  return _impl ? _impl->commit(commit) : EClientSessionCommitResult::HashMismatch;
}

void ClientSession::syncQueue() {
  if (_impl) {
    _impl->syncQueue();
  }
}

void ClientSession::forceSessionToOverwriteEditor() {
  if (_impl) {
    _impl->forceSessionToOverwriteEditor();
  }
}

EClientSessionCommitResult ClientSession::resolveConflictWith(std::vector<Commit> const& commits) {
  return _impl ? _impl->resolveConflictWith(commits) : EClientSessionCommitResult::HashMismatch;
}

hxc::String ClientSession::currentFirmString() {
  return _impl ? _impl->currentFirmString() : hxc::String();
}

hxc::String ClientSession::currentProvisionalString() {
  return _impl ? _impl->currentProvisionalString() : hxc::String();
}

bool ClientSession::conflicted() const {
  return _impl && _impl->conflicted();
}

bool ClientSession::otherUsersConnected() const {
  return _impl && _impl->otherUsersConnected();
}

} // namespace zdc
