// zdc::ClientSessionPool hands out live-collaboration sessions, at most one per document: a
// request is served at once, parked until the document's session is given back, or refused.
// Answers always come on another thread than the caller's: sessions on a new detached thread,
// refusals and failures on a fresh background queue. The pool also carries the document store.
//
// Threads: every operation may be called from any thread; the pool's mutex is held for the
// whole of createNewSession, surrenderSession and moveDocument (session creation and
// destruction included). No holder of a storage metadata mutex may call in.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "collab/ClientSession.h"
#include "collab/DocumentStore.h"

namespace zdc {

class ClientSessionPool : public std::enable_shared_from_this<ClientSessionPool> {
public:
  struct NewSessionRequest {
    enum EErrorCode : int32_t { kInvalidRequest = 0, kCreationFailed = 1, kSessionExists = 2 };
    using Callback =
        std::function<void(std::unique_ptr<ClientSession>, std::shared_ptr<hxc::BaseError<EErrorCode>>)>;

    std::shared_ptr<ClientSessionCredentials> credentials;
    std::shared_ptr<DocumentStorageContainer> storageContainer;
    std::shared_ptr<ClientSessionDelegate> delegate;
    std::shared_ptr<hxc::Queue> queue;
    std::shared_ptr<hxc::ConnectivityProvider> connectivityProvider;
    Callback callback;
    bool failIfSessionExists = false;
  };

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<DocumentStore> const& store);
  [[nodiscard]] static std::shared_ptr<ClientSessionPool> defaultPool();
  // The store given at init; for the default pool, the default store of the moment (each
  // sign-in sets up its account's own), so that a later account's documents never land in the
  // folder of one signed in before it.
  [[nodiscard]] std::shared_ptr<DocumentStore> documentStore() const;

  void createNewSession(std::shared_ptr<NewSessionRequest> const& request);
  // Asks for a session and waits for the answer at most the given seconds (the request's own
  // callback is replaced). An answer that comes after the wait was given up gives its session
  // straight back. timedOut tells the caller that nothing came in time.
  struct Answer {
    std::unique_ptr<ClientSession> session;
    std::shared_ptr<hxc::BaseError<NewSessionRequest::EErrorCode>> error;
    bool timedOut = false;
  };
  [[nodiscard]] Answer createNewSessionAndWait(std::shared_ptr<NewSessionRequest> const& request, double seconds);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> surrenderSession(std::unique_ptr<ClientSession> session);
  // A document got a new id (a file made offline got its firm id): its session and the
  // requests waiting for it are kept under the new id from now on.
  void moveDocument(int64_t oldId, int64_t newId);

  [[nodiscard]] bool isActive(int64_t id);
  [[nodiscard]] size_t pendingRequestCount(int64_t id);

private:
  void _createNewSession(std::shared_ptr<NewSessionRequest> const& given);
  std::shared_ptr<hxc::BaseError<>> _surrenderSession(std::unique_ptr<ClientSession> session);
  static void _answerWithError(std::shared_ptr<NewSessionRequest> const& request,
                               NewSessionRequest::EErrorCode code, hxc::String const& message);

  std::shared_ptr<DocumentStore> _store;
  bool _followsDefaultStore = false; // set once, by defaultPool, before the pool is handed out
  std::vector<int64_t> _activeDocumentIds;
  // The id each handed-out session is kept under (re-keyed by moveDocument), so that a session
  // is given back under the id the pool knows whatever its metadata says by then.
  std::map<ClientSessionImpl const*, int64_t> _sessionIds;
  std::map<int64_t, std::list<std::shared_ptr<NewSessionRequest>>> _pendingRequests;
  std::mutex _lock;
};

} // namespace zdc
