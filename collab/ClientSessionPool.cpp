/*
 * Tracks which document ids have a live session and queues the requests for ids that are taken.
 * createNewSession checks a request, then builds the session through _createNewSession, parks the
 * request under its id or answers with an error. surrenderSession frees the id and starts the
 * request that has waited longest for it. The id list and both maps are guarded by _lock, which
 * _createNewSession and _surrenderSession expect their caller to hold. Callbacks run on other
 * threads, so one that calls back into the pool waits for the lock instead of deadlocking the
 * thread that holds it.
 */
#include "collab/ClientSessionPool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <typeinfo>

#include "collab/ClientSessionImpl.h"
#include "collab/Connector.h"
#include "common/core/Streams.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/QueueManager.h"

namespace zdc {

std::shared_ptr<hxc::BaseError<>> ClientSessionPool::init(std::shared_ptr<DocumentStore> const& store) {
  if (!store) {
    return hxc::makeError("Cannot create a client session pool without a document store.");
  }
  std::lock_guard lock(_lock);
  _store = store;
  _activeDocumentIds.clear();
  _pendingRequests.clear();
  return nullptr;
}

std::shared_ptr<ClientSessionPool> ClientSessionPool::defaultPool() {
  // A function-local static is built once even when several threads arrive together. The pool has
  // to live in a shared_ptr, because createNewSessionAndWait relies on weak_from_this.
  static std::shared_ptr<ClientSessionPool> const pool = [] {
    auto made = std::make_shared<ClientSessionPool>();
    if (auto error = made->init(DocumentStore::defaultStore())) {
      hxc::cerr << "Failed to create instance of " << typeid(ClientSessionPool).name() << ": " << error->message
                << std::endl;
      hxc::panic(error);
    }
    made->_followsDefaultStore = true;
    return made;
  }();
  return pool;
}

std::shared_ptr<DocumentStore> ClientSessionPool::documentStore() const {
  if (_followsDefaultStore) {
    if (auto current = DocumentStore::defaultStore()) {
      return current;
    }
  }
  return _store;
}

// Needs no lock of its own. The callback is copied out of the request and run later, so the caller
// may still hold the pool's mutex here.
void ClientSessionPool::_answerWithError(std::shared_ptr<NewSessionRequest> const& request,
                                         NewSessionRequest::EErrorCode code, hxc::String const& message) {
  auto callback = request->callback;
  auto error = hxc::makeError(message, code);
  hxc::runBlockInBackground([callback, error] { callback(nullptr, error); });
}

void ClientSessionPool::createNewSession(std::shared_ptr<NewSessionRequest> const& request) {
  std::lock_guard lock(_lock);
  // With no callback there is nobody to answer, so such a request is dropped silently.
  if (!request || !request->callback) {
    return;
  }
  // Missing credentials count as id 0 and are refused together with negative ids;
  // _createNewSession can therefore dereference the credentials unchecked.
  int64_t const id = request->credentials ? request->credentials->documentId : 0;
  if (id < 1) {
    _answerWithError(request, NewSessionRequest::kInvalidRequest,
                     hxc::String("Client session requested for bad document id " + std::to_string(id)));
    return;
  }
  bool const active = std::find(_activeDocumentIds.begin(), _activeDocumentIds.end(), id) != _activeDocumentIds.end();
  if (!active) {
    _createNewSession(request);
  } else if (!request->failIfSessionExists) {
    _pendingRequests[id].push_back(request);
  } else {
    _answerWithError(request, NewSessionRequest::kSessionExists,
                     hxc::String("Client session already exists for document " + std::to_string(id)));
  }
}

ClientSessionPool::Answer ClientSessionPool::createNewSessionAndWait(std::shared_ptr<NewSessionRequest> const& request,
                                                                   double seconds) {
  // Shared by the waiting caller and the callback, whichever finishes last. It lives on the heap
  // because a late answer can arrive after the caller's stack frame is gone. Its mutex makes
  // answered and abandoned exclude each other.
  struct Rendezvous {
    std::mutex lock;
    std::condition_variable condition;
    bool answered = false;
    bool abandoned = false;
    Answer answer;
  };
  auto rendezvous = std::make_shared<Rendezvous>();
  // A weak pointer, so that a request still parked in the pool doesn't keep that same pool alive
  // through its callback.
  std::weak_ptr<ClientSessionPool> weakPool = weak_from_this();
  request->callback = [rendezvous, weakPool](std::unique_ptr<ClientSession> session,
                                             std::shared_ptr<hxc::BaseError<NewSessionRequest::EErrorCode>> error) {
    std::unique_lock lock(rendezvous->lock);
    if (rendezvous->abandoned) {
      // Released first, so that the rendezvous mutex is not held while surrenderSession waits for
      // the pool's mutex and destroys the session.
      lock.unlock();
      if (session) {
        if (auto pool = weakPool.lock()) {
          (void)pool->surrenderSession(std::move(session));
        }
      }
      return;
    }
    rendezvous->answer.session = std::move(session);
    rendezvous->answer.error = error;
    rendezvous->answered = true;
    rendezvous->condition.notify_all();
  };
  createNewSession(request);
  std::unique_lock lock(rendezvous->lock);
  // The predicate guards against spurious wake-ups and against an answer that came before the wait
  // began. With 0 seconds it is still tested, so an answer already there is returned.
  if (!rendezvous->condition.wait_for(lock, std::chrono::duration<double>(seconds),
                                      [&] { return rendezvous->answered; })) {
    // The request is not withdrawn from the waiting list. When its turn comes a session is still
    // created, and the callback hands it back, which lets the next request in line proceed.
    rendezvous->abandoned = true;
    Answer none;
    none.timedOut = true;
    return none;
  }
  return std::move(rendezvous->answer);
}

// Expects _lock to be held and the id not to be active: it doesn't check for an existing session,
// it just adds the id. Both callers make sure of that first.
void ClientSessionPool::_createNewSession(std::shared_ptr<NewSessionRequest> const& given) {
  // A copy: the given pointer may live in the waiting list this function edits.
  std::shared_ptr<NewSessionRequest> const request = given;
  if (!request || !request->callback) {
    return;
  }
  if (!request->queue) {
    request->queue = hxc::QueueManager::applicationQueue();
  }
  if (!request->connectivityProvider) {
    request->connectivityProvider = hxc::ConnectivityProvider::globalConnectivity();
  }
  int64_t const id = request->credentials->documentId;
  auto session = std::make_unique<ClientSession>();
  auto error = session->init(request->credentials, request->storageContainer, request->delegate, request->queue,
                             ConnectorProvider::createProvider(), request->connectivityProvider);
  // Answered either way: a waiting request leaves its list whatever the outcome, so that its
  // one-shot callback is never called twice.
  auto pending = _pendingRequests.find(id);
  if (pending != _pendingRequests.end()) {
    pending->second.remove(request);
    if (pending->second.empty()) {
      _pendingRequests.erase(pending);
    }
  }
  if (error) {
    // The id has not been marked active at this point, so a later request for the same document
    // gets a fresh attempt.
    _answerWithError(request, NewSessionRequest::kCreationFailed,
                     hxc::String("Failed to create a new client session: ") + error->message);
    return;
  }
  _activeDocumentIds.push_back(id);
  // Keyed by the implementation's address, which must be read before the handle is moved into the
  // holder below.
  _sessionIds[session->implementation().get()] = id;
  auto callback = request->callback;
  // The handle moves on to the callback; the shared holder only carries it across.
  auto holder = std::make_shared<std::unique_ptr<ClientSession>>(std::move(session));
  std::thread([callback, holder] { callback(std::move(*holder), nullptr); }).detach();
}

std::shared_ptr<hxc::BaseError<>> ClientSessionPool::surrenderSession(std::unique_ptr<ClientSession> session) {
  std::lock_guard lock(_lock);
  return _surrenderSession(std::move(session));
}

std::shared_ptr<hxc::BaseError<>> ClientSessionPool::_surrenderSession(std::unique_ptr<ClientSession> session) {
  int64_t id = 0;
  if (session) {
    auto known = _sessionIds.find(session->implementation().get());
    if (known != _sessionIds.end()) {
      id = known->second;
      // Dropped before the session is destroyed, since a later session could be allocated at the
      // same address and would find the stale id.
      _sessionIds.erase(known);
    } else if (auto metadata = session->metadata()) {
      id = metadata->Id();
    }
  }
  // Destroyed before a successor is created, so two sessions for one document don't overlap. This
  // happens even when an error is returned below. A null session arrives here with id 0 and gets
  // that error.
  session.reset();
  auto active = std::find(_activeDocumentIds.begin(), _activeDocumentIds.end(), id);
  if (id == 0 || active == _activeDocumentIds.end()) {
    return hxc::makeError("No previously created session exists for this session.");
  }
  _activeDocumentIds.erase(active);
  auto pending = _pendingRequests.find(id);
  if (pending != _pendingRequests.end()) {
    if (pending->second.empty()) {
      _pendingRequests.erase(pending);
    } else {
      // With id 7 active and requests A and B waiting, 7 is removed above, A is created and puts 7
      // back, and B stays parked until A's session is surrendered.
      _createNewSession(pending->second.front());
    }
  }
  return nullptr;
}

void ClientSessionPool::moveDocument(int64_t oldId, int64_t newId) {
  std::lock_guard lock(_lock);
  // More than a shortcut: with equal ids the loop below would append to the very list it walks and
  // never reach its end.
  if (oldId == newId) {
    return;
  }
  auto active = std::find(_activeDocumentIds.begin(), _activeDocumentIds.end(), oldId);
  if (active != _activeDocumentIds.end()) {
    *active = newId;
  }
  for (auto& [session, id] : _sessionIds) {
    if (id == oldId) {
      id = newId;
    }
  }
  auto pending = _pendingRequests.find(oldId);
  if (pending != _pendingRequests.end()) {
    auto& list = _pendingRequests[newId];
    for (auto& request : pending->second) {
      if (request->credentials) {
        // _createNewSession takes the id from the credentials, so they must follow the move.
        // Moving 7 to 42 without this would later register the session under 7 and miss the list
        // kept under 42.
        request->credentials->documentId = newId;
      }
      list.push_back(request);
    }
    _pendingRequests.erase(oldId);
  }
}

// True from the moment the session is registered, which can be before its callback has run, until
// it is surrendered.
bool ClientSessionPool::isActive(int64_t id) {
  std::lock_guard lock(_lock);
  return std::find(_activeDocumentIds.begin(), _activeDocumentIds.end(), id) != _activeDocumentIds.end();
}

size_t ClientSessionPool::pendingRequestCount(int64_t id) {
  std::lock_guard lock(_lock);
  auto pending = _pendingRequests.find(id);
  return pending == _pendingRequests.end() ? 0 : pending->second.size();
}

} // namespace zdc
