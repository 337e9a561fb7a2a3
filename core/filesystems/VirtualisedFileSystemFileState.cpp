/*
 * Runs each path's queue of session requests as a small state machine: idle, opening, open,
 * closing, idle again. callWithFileStateAtPath appends a request and _serve starts the open; the
 * controller's answer comes back through a completion into _opened, which stores the session or
 * returns the state to idle. _close ends an open session and calls _serve for the next request.
 * Conditions change under the manager's mutex, which is released around controller calls, so it is
 * the condition that keeps other threads from starting a second open meanwhile.
 */
#include "core/filesystems/VirtualisedFileSystemFileState.h"

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/filesystems/VirtualisedFileSystem.h"

namespace zd {

namespace {

// Requests and remote-change handlers both go through here, so they reach the application queue
// whichever thread the controller answers on.
void onApplicationQueue(std::function<void()> block) {
  hxc::QueueManager::applicationQueue()->dispatch(std::move(block));
}

} // namespace

VirtualisedFileSystemFileState::VirtualisedFileSystemFileState(
    std::shared_ptr<VirtualisedFileSystemController> controller, hxc::String path,
    std::function<void()> remoteChangeHandler)
    : _controller(std::move(controller)), _path(std::move(path)),
      _remoteChangeHandler(std::move(remoteChangeHandler)) {}

VirtualisedFileSystemFileStateManager::VirtualisedFileSystemFileStateManager(
    std::shared_ptr<VirtualisedFileSystemController> controller)
    : _controller(std::move(controller)) {}

VirtualisedFileSystemFileStateManager::~VirtualisedFileSystemFileStateManager() {
  // No other thread can reach a manager that is being destroyed: no lock is needed.
  for (auto const& [path, state] : _fileStates) {
    // A state whose open is still in flight has no session yet; its answer will find the manager
    // gone and give the session back itself.
    if (state->_session && _controller) {
      _controller->closeFile(state->_session);
    }
  }
}

void VirtualisedFileSystemFileStateManager::callWithFileStateAtPath(
    hxc::String const& path, std::shared_ptr<VirtualisedFileSystem> const& fileSystem,
    Request const& request, EHold hold) {
  if (path.length() == 0) {
    onApplicationQueue([request] {
      if (request) {
        request(makeFileSystemOpenError(hxc::String(""), EFileSystemOpenResult::fileNotFound),
                nullptr);
      }
    });
    return;
  }
  std::shared_ptr<VirtualisedFileSystemFileState> state;
  {
    Lock lock(_mutex);
    auto found = _fileStates.find(path);
    // The state keeps the handler built for the file system of the first call; the fileSystem
    // argument of later calls for the same path is not used.
    if (found == _fileStates.end()) {
      std::weak_ptr<VirtualisedFileSystem> weakFileSystem = fileSystem;
      auto handler = [weakFileSystem, path] {
        if (auto strong = weakFileSystem.lock()) {
          strong->notifyRemoteChangeForPath(path);
        }
      };
      found = _fileStates
                  .emplace(path, std::make_shared<VirtualisedFileSystemFileState>(_controller, path,
                                                                                  handler))
                  .first;
    }
    state = found->second;
    state->_requests.push_back({request, hold});
  }
  // Called after the lock's scope has ended: _serve takes the same mutex, which is not recursive.
  _serve(state);
}

void VirtualisedFileSystemFileStateManager::_serve(
    std::shared_ptr<VirtualisedFileSystemFileState> const& state) {
  Lock lock(_mutex);
  // A thread already in the loop below takes whatever became ready, also what a completion
  // inside its openFile left behind, so sessions are opened in a loop rather than by recursion.
  if (state->_serving) {
    return;
  }
  state->_serving = true;
  // One round starts one open. If the answer comes later, the condition is still opening and the
  // loop ends; _opened or _close resumes the queue. If openFile fails before it returns, the
  // condition is idle again and the loop goes on: with no controller and three queued requests,
  // three rounds run and each request gets its own error.
  while (state->_condition == VirtualisedFileSystemFileState::ECondition::idle &&
         !state->_requests.empty()) {
    auto pending = std::move(state->_requests.front());
    state->_requests.pop_front();
    state->_condition = VirtualisedFileSystemFileState::ECondition::opening;
    // Recorded before the open is answered, because _close needs to know during opening whether a
    // document is waiting for this session.
    state->_hold = pending.hold;
    lock.unlock();

    auto handlerCopy = state->_remoteChangeHandler;
    auto eventHandler = [handlerCopy](VirtualisedFileSystemEditSession::EventType event) {
      if (event == VirtualisedFileSystemEditSession::remoteChange && handlerCopy) {
        onApplicationQueue(handlerCopy);
      }
    };
    // An open in flight does not keep the manager alive, but it does hold the state and the
    // controller, so a late session can still be closed. The manager must be owned by a
    // shared_ptr: otherwise this pointer is empty and every answer takes the branch for a vanished
    // file system.
    std::weak_ptr<VirtualisedFileSystemFileStateManager> weakManager = weak_from_this();
    // Shared by all copies of the completion, and exchanged atomically, so that of two answers
    // arriving at once just one gets through.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto controller = state->_controller;
    Request request = std::move(pending.request);
    auto completion = [weakManager, state, answered, controller,
                       request](Session session,
                                std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> error) {
      if (answered->exchange(true)) {
        // A second answer to one open: its session has no taker.
        if (session) {
          controller->closeFile(session);
        }
        return;
      }
      auto manager = weakManager.lock();
      if (!manager) {
        if (session) {
          controller->closeFile(session);
        }
        onApplicationQueue([request] {
          if (request) {
            request(makeFileSystemOpenError(hxc::String("The file system is gone."),
                                            EFileSystemOpenResult::sessionFailed),
                    nullptr);
          }
        });
        return;
      }
      manager->_opened(state, std::move(session), std::move(error), request);
    };
    if (controller) {
      controller->openFile(state->path(), eventHandler, completion);
    } else {
      completion(nullptr, makeFileSystemOpenError(hxc::String("No controller."),
                                                  EFileSystemOpenResult::sessionFailed));
    }
    lock.lock();
  }
  // Cleared under the same lock as the last look at the queue. A request added concurrently is
  // thus either seen by the loop or finds _serving false in its own _serve call; none is left
  // waiting unnoticed.
  state->_serving = false;
}

void VirtualisedFileSystemFileStateManager::_opened(
    std::shared_ptr<VirtualisedFileSystemFileState> const& state, Session session,
    std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> error, Request const& request) {
  // After this check and the next, exactly one of error and session is set, and the rest of the
  // method relies on it.
  if (!error && !session) {
    error = makeFileSystemOpenError(hxc::String("The controller answered without a session."),
                                    EFileSystemOpenResult::sessionFailed);
  }
  if (error && session) {
    // An answer with both: the error decides, and the session is given back.
    _controller->closeFile(session);
    session = nullptr;
  }
  {
    using ECondition = VirtualisedFileSystemFileState::ECondition;
    Lock lock(_mutex);
    if (!error && state->_closeAsked) {
      // The document was closed while its session was being opened: the session goes back at
      // once, and the request learns that nothing was opened.
      state->_closeAsked = false;
      // Closing rather than idle while the lock is released, so that a concurrent _serve cannot
      // open the path again before this session is given back. The error set below then leads to
      // idle.
      state->_condition = ECondition::closing;
      lock.unlock();
      _controller->closeFile(session);
      session = nullptr;
      error = makeFileSystemOpenError(hxc::String("The file was closed before it opened."),
                                      EFileSystemOpenResult::sessionFailed);
      lock.lock();
    }
    if (error) {
      state->_condition = ECondition::idle;
    } else {
      state->_session = session;
      state->_condition = ECondition::open;
    }
  }
  // Dispatched after the state is settled: a request that closes its session straight away finds
  // the condition open and the session stored.
  onApplicationQueue([request, error, session] {
    if (request) {
      request(error, session);
    }
  });
  if (error) {
    // The failed open freed the path: the next request may start.
    _serve(state);
  }
}

std::optional<std::shared_ptr<hxc::BaseError<>>>
VirtualisedFileSystemFileStateManager::callWithOpenSessionAtPath(hxc::String const& path,
                                                                 SessionFunction const& function) {
  std::shared_ptr<VirtualisedFileSystemFileState> state;
  Session session;
  {
    Lock lock(_mutex);
    auto found = _fileStates.find(path);
    if (found == _fileStates.end()) {
      return std::nullopt;
    }
    state = found->second;
    // Once a close is asked for, no new borrower gets in, so the count can only fall and the close
    // is reached.
    if (state->_condition != VirtualisedFileSystemFileState::ECondition::open ||
        state->_hold != EHold::document || state->_closeAsked) {
      return std::nullopt;
    }
    ++state->_borrowers;
    session = state->_session;
  }
  // A null function still answers an engaged optional holding a null error, which differs from
  // nullopt, the answer for no session to borrow.
  std::shared_ptr<hxc::BaseError<>> answer = function ? function(session) : nullptr;
  Lock lock(_mutex);
  // With two borrowers and a close asked for, the first to return takes the count from 2 to 1 and
  // leaves; the second takes it to 0 and closes. The flag is cleared first, since left standing it
  // would turn away borrowers of the next session.
  if (--state->_borrowers == 0 && state->_closeAsked) {
    state->_closeAsked = false;
    _close(state, lock, nullptr);
  }
  return answer;
}

void VirtualisedFileSystemFileStateManager::closeSessionAtPath(hxc::String const& path) {
  Lock lock(_mutex);
  auto found = _fileStates.find(path);
  if (found != _fileStates.end()) {
    auto state = found->second;
    _close(state, lock, nullptr);
  }
}

void VirtualisedFileSystemFileStateManager::closeSessionAtPath(hxc::String const& path,
                                                               Session const& session) {
  if (!session) {
    return;
  }
  Lock lock(_mutex);
  auto found = _fileStates.find(path);
  if (found != _fileStates.end()) {
    auto state = found->second;
    _close(state, lock, &session);
  }
}

void VirtualisedFileSystemFileStateManager::_close(
    std::shared_ptr<VirtualisedFileSystemFileState> const& state, Lock& lock, Session const* only) {
  using ECondition = VirtualisedFileSystemFileState::ECondition;
  // Applies to a close by path alone; a transient open in flight is left to its own request.
  if (!only && state->_condition == ECondition::opening && state->_hold == EHold::document) {
    // Closed before it opened: the open's answer closes it.
    state->_closeAsked = true;
    return;
  }
  if (state->_condition != ECondition::open) {
    return;
  }
  // Comparing sessions makes a repeated or late close harmless to a successor: if the path has
  // since been opened anew, the old session no longer matches. Without a session given, transient
  // ones are spared.
  if (only ? state->_session != *only : state->_hold != EHold::document) {
    return;
  }
  if (state->_borrowers > 0) {
    state->_closeAsked = true;
    return;
  }
  Session session = std::move(state->_session);
  state->_session = nullptr;
  // Closing, not idle: no new open may start before the controller has closed this session.
  state->_condition = ECondition::closing;
  lock.unlock();
  if (_controller) {
    _controller->closeFile(session);
  }
  lock.lock();
  state->_condition = ECondition::idle;
  // Released before _serve, which locks for itself; the caller's Lock therefore comes back
  // unlocked.
  lock.unlock();
  _serve(state);
}

// States outlive their sessions, so this stays true for a path after its session has closed or
// failed to open.
bool VirtualisedFileSystemFileStateManager::hasStateForPath(hxc::String const& path) {
  Lock lock(_mutex);
  return _fileStates.count(path) > 0;
}

size_t VirtualisedFileSystemFileStateManager::stateCount() {
  Lock lock(_mutex);
  return _fileStates.size();
}

} // namespace zd
