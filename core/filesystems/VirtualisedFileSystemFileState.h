// zd::VirtualisedFileSystemFileStateManager and zd::VirtualisedFileSystemFileState: when the
// sessions of a virtualised file system are opened and closed. The manager holds one file state
// per path; a state queues the requests that need a session for its path and serves them one at
// a time, oldest first: it asks the controller to open a session for the request at the head of
// the queue, and takes the next request only once that session has been closed (or its open
// failed). A request that arrives while an open is in flight waits for it.
//
// A request holds its session transiently (closed by its own code once its work is done, see
// VirtualisedFileSystem::callWithSession) or for a document (closed by closeSessionAtPath, that
// is by closeItem). Reads and saves may borrow a document's open session without queueing.
//
// Threads. Requests are queued from any thread; the controller opens on a thread of its own
// choosing; every request is called on the application queue. The manager's mutex guards the
// table and every state's fields, and is never held while the controller, a session or a
// request runs: the mutex decides, the work happens after it is released. A close asked for
// while the session is borrowed waits for the last borrower, who then closes it.
//
// Ownership: one manager per virtualised file system, owned by it; the states are owned by the
// manager's table and never removed. A state's remote-change handler holds the file system
// weakly, so the file system does not own itself through its manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "core/filesystems/FileSystemErrors.h"
#include "core/filesystems/VirtualisedFileSystemController.h"

namespace zd {

class VirtualisedFileSystem;

class VirtualisedFileSystemFileState {
public:
  using Session = std::shared_ptr<VirtualisedFileSystemEditSession>;
  using Request =
      std::function<void(std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>>, Session)>;
  enum class EHold : int32_t { transient = 0, document = 1 };
  enum class ECondition : int32_t { idle = 0, opening = 1, open = 2, closing = 3 };

  VirtualisedFileSystemFileState(std::shared_ptr<VirtualisedFileSystemController> controller,
                                 hxc::String path, std::function<void()> remoteChangeHandler);

  [[nodiscard]] hxc::String const& path() const { return _path; }

private:
  friend class VirtualisedFileSystemFileStateManager;

  struct Pending {
    Request request;
    EHold hold = EHold::transient;
  };

  // Every field but the three constant ones is guarded by the manager's mutex.
  std::deque<Pending> _requests; // oldest first
  std::shared_ptr<VirtualisedFileSystemController> const _controller;
  hxc::String const _path;
  Session _session; // set while open
  std::function<void()> const _remoteChangeHandler;
  ECondition _condition = ECondition::idle;
  EHold _hold = EHold::transient; // of the request being served
  uint32_t _borrowers = 0;
  bool _closeAsked = false; // a close waits for the last borrower, or for the open's answer
  bool _serving = false;    // a thread is in the serve loop of this state
};

class VirtualisedFileSystemFileStateManager
    : public std::enable_shared_from_this<VirtualisedFileSystemFileStateManager> {
public:
  using Session = VirtualisedFileSystemFileState::Session;
  using Request = VirtualisedFileSystemFileState::Request;
  using EHold = VirtualisedFileSystemFileState::EHold;
  using SessionFunction = std::function<std::shared_ptr<hxc::BaseError<>>(Session)>;

  explicit VirtualisedFileSystemFileStateManager(
      std::shared_ptr<VirtualisedFileSystemController> controller);
  // Gives the sessions still held back to the controller.
  ~VirtualisedFileSystemFileStateManager();
  VirtualisedFileSystemFileStateManager(VirtualisedFileSystemFileStateManager const&) = delete;
  VirtualisedFileSystemFileStateManager&
  operator=(VirtualisedFileSystemFileStateManager const&) = delete;

  // Queues the request for the path (made a state on first use) and serves the queue. The empty
  // path makes no state: the request is called on the application queue with the open error
  // fileNotFound (empty message) and no session.
  void callWithFileStateAtPath(hxc::String const& path,
                               std::shared_ptr<VirtualisedFileSystem> const& fileSystem,
                               Request const& request, EHold hold = EHold::transient);
  // When the path's state holds a document's open session, calls the function with it on the
  // calling thread (no lock held) and answers its result; otherwise nothing.
  [[nodiscard]] std::optional<std::shared_ptr<hxc::BaseError<>>>
  callWithOpenSessionAtPath(hxc::String const& path, SessionFunction const& function);
  // Closes the document's session of the path (once no one borrows it) and serves the next
  // request; a path without one changes nothing.
  void closeSessionAtPath(hxc::String const& path);
  // Closes the path's session only when it is this one, whoever holds it.
  void closeSessionAtPath(hxc::String const& path, Session const& session);

  [[nodiscard]] bool hasStateForPath(hxc::String const& path);
  [[nodiscard]] size_t stateCount();
  // Whether the calling thread holds the manager's mutex (for checks that nothing foreign runs
  // under it).
  [[nodiscard]] bool lockHeldByCallingThread() const {
    return _owner.load() == std::this_thread::get_id();
  }

private:
  // A mutex that remembers its owner.
  class OwnedMutex {
  public:
    explicit OwnedMutex(std::atomic<std::thread::id>& owner) : _owner(owner) {}
    void lock() {
      _mutex.lock();
      _owner.store(std::this_thread::get_id());
    }
    void unlock() {
      _owner.store(std::thread::id());
      _mutex.unlock();
    }

  private:
    std::mutex _mutex;
    std::atomic<std::thread::id>& _owner;
  };
  using Lock = std::unique_lock<OwnedMutex>;

  // Opens sessions for waiting requests while the state is idle; one thread at a time per state.
  void _serve(std::shared_ptr<VirtualisedFileSystemFileState> const& state);
  // The open's answer for the request taken from the state.
  void _opened(std::shared_ptr<VirtualisedFileSystemFileState> const& state, Session session,
               std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> error,
               Request const& request);
  // With the lock held: closes the open session when `only` is null and a document holds it, or
  // when it is `only`; with borrowers it only asks the last of them to close. The lock is released
  // when the controller is called and not taken again.
  void _close(std::shared_ptr<VirtualisedFileSystemFileState> const& state, Lock& lock,
              Session const* only);

  std::atomic<std::thread::id> _owner;
  OwnedMutex _mutex{_owner};
  std::shared_ptr<VirtualisedFileSystemController> const _controller;
  std::map<hxc::String, std::shared_ptr<VirtualisedFileSystemFileState>>
      _fileStates; // guarded by _mutex
};

} // namespace zd
