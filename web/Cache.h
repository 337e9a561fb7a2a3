// zdw::Cache: the base of the account's JSON caches (the account cache and the project cache):
// one JSON file bound through a serialiser, the cache mutex, the API client, the notification
// client the cache follows, and the persisted first-in-first-out queue of changes (mutations)
// that the web service has not confirmed yet, stored under "mutations".
//
// Sending: only the head of the queue is sent, one request at a time, when something may let it
// through (a mutation added, connectivity regained, an earlier answer handled, a back-off timer).
// Nothing is sent while the connectivity provider reports offline. Each answer is absorbed under
// the mutex and the file is written before observers hear of it.
//
// Outcomes for the head:
//   confirmed (status "ok" with the echo, resolution succeeds): removed, offline identifiers in
//     later mutations rewritten, the answer's data absorbed;
//   refused (an error reply of the service): a permanent error. The head is removed, and with
//     it, when it is a create, every later mutation that depends on the object it would have
//     made; all of them are parked in the dead-letter list with the reason, nothing is lost
//     silently;
//   transport failure, HTTP error, "ok" without data or without the echo, a failed resolution:
//     the head stays, its failure count (persisted with it) grows and it is sent again after a
//     back-off (1 s doubling to 5 min, with jitter); after repeated failures it is parked in the
//     dead-letter list (persisted under "dead_letters"). Parked changes are kept until the user
//     decides: signing out or deleting a project names how many changes have not reached the
//     service and offers to save them to a folder before dropping them (the project manager's
//     export); requeueDeadLetters sends them again, which no window offers yet.
// A mutation carries a client mutation id sent with its request, so resending after a lost
// answer or a crash cannot apply a change twice. The id is on the disk before any byte of the
// change is sent: a change read without one (the id is optional in the stored form) is given one
// at reading, and nothing is sent until a whole write has stored it; a journal's change without
// one is never taken for a change already queued.
//
// Queueing: _addMutation appends the mutation and persists it before it returns; when that fails
// the mutation is taken out again and the error returned: failure means nothing happened.
//
// Persistence: the file (the index) is written whole and atomically, and carries a generation
// number ("journal_generation") that grows with every write. A queued mutation alone is not worth
// a whole write: it is appended, flushed to disk, as one line to a journal beside the index
// (<index>.journal), whose first line names the generation it continues. Reading the index
// replays a journal of the same generation, up to its first incomplete or unreadable line (a
// crash while appending leaves at most that one, never acknowledged); a journal of an older
// generation is left over from a crash right after a whole write and is ignored. A cache whose
// answers are journalled too (_journalsAnswers) appends, for each answer of the service while
// changes still wait, one line with what it changed: the head resolved (with the echo), parked
// or failed once more, and the objects absorbed; reading replays additions and answers in their
// order, and each step is skipped when the index already holds it. Every whole write (any other
// change, the first addition after start-up, a journal grown past the index's size, the queue
// drained, a start that replayed a journal, or after a journal write failed) folds the journal
// into the index and removes it.
//
// Threads: operations from any thread. Operations whose names begin with "_" expect the cache
// mutex to be held. Observers, blocks waiting for the queue to drain, and requests handed to the
// API client always run or go out with the mutex released. Answers arrive on the HTTP client's
// threads; back-off timers fire on a process-wide timer queue. Always owned by shared pointers
// (the connectivity observation, timers and request completions hold weak references).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "common/core/Serialiser.h"
#include "common/core/String.h"

namespace hxc {
class Queue;
}

namespace zdw {

class APIClient;
class APIRequest;
class APIResponse;
class APIResponseData;
class Mutation;
class MutationQueue;
class NotificationClient;

class Cache : public hxc::JSONSerialisable, public std::enable_shared_from_this<Cache> {
public:
  using MutationObservable =
      hxc::BaseObservable<std::shared_ptr<hxc::BaseError<>>, std::shared_ptr<Mutation>>;

  // A mutation taken out of the queue for good, with the reason; kept (and persisted) so that
  // the user sees what was not applied and keeps the texts it carried.
  struct DeadLetter {
    std::shared_ptr<Mutation> mutation;
    hxc::String reason;
  };

  struct RetryPolicy {
    double initialDelay = 1.0;   // seconds, after the first failure
    double maximumDelay = 300.0; // seconds
    int64_t failuresBeforeParking = 10;
  };

  Cache();
  virtual ~Cache();
  Cache(Cache const&) = delete;
  Cache& operator=(Cache const&) = delete;

  // Binds the cache to its file (read at once when present) and follows the client's
  // connectivity. Errors: "Webapp client is nil.", "Connectivity provider is nil.", "Failed to
  // create a serialiser for the cache (behaviour: '<behaviour>') " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& path,
                                                       hxc::Serialiser::Behaviour behaviour,
                                                       std::shared_ptr<APIClient> apiClient);

  // {"mutations": [...], "dead_letters": [{"mutation": ..., "reason": ...}, ...],
  //  "journal_generation": n}.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Reads the required array "mutations" (its lookup error unchanged, or "Mutations data could
  // not be read: " + cause) and the optional "dead_letters" and "journal_generation", then
  // replays the journal of that generation when the cache is bound to a file.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  virtual void notificationClientUpdated() {}
  // Whether the answers of the service go to the journal too (by default every answer writes
  // the index whole). A cache that says yes reads its own records before the base's, because
  // replaying an answer absorbs its objects into them.
  [[nodiscard]] virtual bool _journalsAnswers() const { return false; }
  // For each mutation read back from the journal's additions (later resolved ones included).
  virtual void _didReplayAddedMutation(std::shared_ptr<Mutation> const&) {}
  virtual void _mutationDidAddOrResolve() {}
  // After a mutation was queued and saved; by default _mutationDidAddOrResolve.
  virtual void _mutationDidAdd(std::shared_ptr<Mutation> const&) { _mutationDidAddOrResolve(); }
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  _absorbResponseData(std::shared_ptr<APIResponseData> const& data) = 0;
  [[nodiscard]] virtual hxc::String identifier() const { return hxc::String("Cache"); }
  // Sends the head at once (a back-off in progress is cut short).
  virtual void connectivityStatusChanged();
  // Fires newMutationObservable, then sends the head if it may go.
  virtual void mutationAdded(std::shared_ptr<Mutation> const& mutation);
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  _didMarkMutationResolved(std::shared_ptr<Mutation> const& mutation);
  // Sends the fetch whose stale answer was dropped once more; called without the mutex.
  virtual void _fetchAgainAfterStaleAnswer() {}

  [[nodiscard]] std::shared_ptr<NotificationClient> notificationClient();
  // Stores the client (null allowed) and calls notificationClientUpdated.
  void notificationClient(std::shared_ptr<NotificationClient> client);
  [[nodiscard]] double syncDelayAfterReceivingNotification() const { return _syncDelay; }

  // Appends and saves: "You're not currently logged in." without an API client or credentials;
  // "Failed to serialise index after adding mutation: " + cause, the mutation taken out again.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  _addMutation(std::shared_ptr<Mutation> const& mutation);
  void submitRequestForNextMutation();
  void submitNonMutatingRequest(std::shared_ptr<APIRequest> const& request);
  // An answer to a queued change (mutation set), or to a fetch (mutation null) sent when
  // changesAnsweredWhenSent answers to changes had been absorbed: a fetch overtaken by a later
  // change's answer is dropped and fetched again (_fetchAgainAfterStaleAnswer), since the service
  // may have read it before that change was made.
  void processRequestResponse(std::shared_ptr<APIResponse> const& response,
                              std::shared_ptr<Mutation> const& mutation,
                              uint64_t changesAnsweredWhenSent = 0);
  // "Response is nil without an error code.", "Response failed: " + text, "No data object.".
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>>
  checkResponseForErrors(std::shared_ptr<APIResponse> const& response);

  // The number of queued mutations, and copies of them, head first.
  [[nodiscard]] size_t unsyncedMutations();
  [[nodiscard]] size_t mutationCount() { return unsyncedMutations(); }
  [[nodiscard]] std::vector<std::shared_ptr<Mutation>> _allMutations() const;
  [[nodiscard]] std::vector<std::shared_ptr<Mutation>> allMutations();
  // Copies of the parked mutations with their reasons, oldest first.
  [[nodiscard]] std::vector<DeadLetter> deadLetters();
  // Puts every parked mutation back at the tail of the queue (failure counts reset), saves and
  // sends. "Failed to save the cache after requeueing: " + cause (nothing requeued).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> requeueDeadLetters();
  // Drops every waiting and parked change and saves; only after the user chose to (and the
  // changes were exported). "Failed to save the cache after discarding changes: " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> discardUnsyncedWork();

  // Writes the file now, whole, and removes the journal: "Serialiser is nil. Cannot save the
  // cache to disk." without one, "The cache has been erased." after erase, or the write's error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _serialise();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialise();
  // The journal's path beside the index (empty before init).
  [[nodiscard]] hxc::String journalPath();
  // A journal at least this long is folded into the index even when the index is shorter.
  static constexpr uint64_t kJournalMinimumFoldSize = 256 * 1024;
  // Drops the notification client, then, under the mutex, the API client, and deletes the file
  // and its journal ("Failed to delete the cache: " + path); nothing is written afterwards, so an
  // answer still on its way cannot bring the file (or its folder) back. Observers hear (null,
  // null).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> erase();
  // Absorbs the data of a reply under the mutex, then saves.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  absorbResponseData(std::shared_ptr<APIResponseData> const& data);
  // Runs the block at once when no change is queued, else once the queue has drained.
  void runBlockWhenMutationsSynced(std::function<void()> block);

  void setRetryPolicy(RetryPolicy const& policy);
  [[nodiscard]] std::shared_ptr<APIClient> apiClient();
  [[nodiscard]] hxc::String path();
  // Whether a request of the queue is with the service now.
  [[nodiscard]] bool requestInFlight();
  // How many answers of the service (to any request) have been handled so far.
  [[nodiscard]] uint64_t handledAnswerCount() const { return _handledAnswers.load(); }

  std::shared_ptr<MutationObservable> observable;
  std::shared_ptr<MutationObservable> newMutationObservable;

protected:
  // The serial queue on which the cache's delayed and handed-over work runs (process-wide).
  [[nodiscard]] static std::shared_ptr<hxc::Queue> workQueue();

  std::mutex _cacheMutex; // guards the members below and the subclasses' records
  std::shared_ptr<MutationQueue> _mutationQueue;
  std::vector<DeadLetter> _deadLetters;
  std::shared_ptr<hxc::Serialiser> _serialiser;
  std::shared_ptr<APIClient> _apiClient;
  std::shared_ptr<NotificationClient> _notificationClient;
  std::vector<std::function<void()>> _blocksWaitingForSync;
  bool _requestInFlight = false;
  RetryPolicy _retryPolicy;
  std::chrono::steady_clock::time_point _notBefore{}; // no send before this (back-off)
  uint64_t _retryGeneration = 0;                      // invalidates older back-off timers
  double _syncDelay = 0;
  std::atomic<uint64_t> _handledAnswers{0};
  uint64_t _changesAnswered = 0; // answers to queued changes absorbed so far
  // The journal: its path, the generation of the last whole write, the bytes appended since, the
  // size of that write, and whether appending may go on (a whole write in this process succeeded
  // and no append failed since).
  hxc::String _journalPath;
  int64_t _journalGeneration = 0;
  uint64_t _journalBytes = 0;
  uint64_t _indexBytes = 0;
  bool _journalReady = false;
  bool _erased = false; // after erase, nothing is written again (a late answer included)
  size_t _journalReplayed = 0; // mutations the last read took from the journal
  bool _unstoredClientIds = false; // client ids given at reading and not yet written
  std::shared_ptr<hxc::Deferred> _connectivityObserverToken; // last: ends first

private:
  void _submitRequest(std::shared_ptr<APIRequest> const& request,
                      std::shared_ptr<Mutation> const& mutation);
  // The head and its request when it may be sent now; a back-off timer is armed when it must wait.
  [[nodiscard]] std::pair<std::shared_ptr<Mutation>, std::shared_ptr<APIRequest>>
  _getNextMutationAndItsRequest();
  // A failed attempt of the head: back off, or park it after too many.
  void _headFailed(std::shared_ptr<Mutation> const& mutation, hxc::String const& reason);
  // The head and, for a create, its dependants, out of the queue into the dead-letter list.
  void _parkWithDependants(std::shared_ptr<Mutation> const& mutation, hxc::String const& reason);
  void _armRetryTimer(double seconds);
  // Persists a just-queued mutation: one flushed journal line, or a whole write when the journal
  // may not be used or has grown long enough to fold. "Failed to append to the cache's journal: "
  // + cause (the journal is then cut back and left until the next whole write).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  _persistAddedMutation(std::shared_ptr<Mutation> const& mutation);
  // Persists what an answer of the service changed (the record's "resolve" with "echo", "park"
  // with "reason", "failed" with "attempts", "objects"): one flushed journal line, or a whole
  // write (see _persistAnswer's comment in the source). Failures are logged: the answer has been
  // taken in already.
  void _persistAnswer(std::shared_ptr<hxc::JSONDictionary> const& answer, int64_t generationBefore);
  // One flushed line (and the journal's head line first when it starts). "Failed to append to
  // the cache's journal: " + cause; the journal is then cut back and left until the next whole
  // write.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  _appendJournalRecord(std::shared_ptr<hxc::JSONObject> const& record);
  // Replays the journal's complete records of the current generation: queued mutations and the
  // answers taken in after them.
  void _replayJournal();
  // Applies one journalled answer; false when it cannot apply to the queue as read (what follows
  // is then dropped).
  [[nodiscard]] bool _replayAnswer(std::shared_ptr<hxc::JSONObject> const& answer);
  // Gives a change read without a client id a new one, to be stored before it is sent.
  void _giveClientIdIfMissing(std::shared_ptr<Mutation> const& mutation);
  [[nodiscard]] bool _isOnline();
};

} // namespace zdw
