/*
 * Keeps the fake back end in one map from full path to node, guarded by a single mutex that edit
 * sessions share with their controller. A call such as deleteEntity runs in fixed steps: _enter
 * asks the probe and hook, _record logs the attempt, _failing looks for an injected fault, and
 * then the mutex is taken for the work on the tree. Each of those helpers takes the mutex itself
 * and std::mutex is not recursive, so they must be called before it is locked. Completions and
 * event handlers run with the mutex free, because they may call back in. Worker threads sit in a
 * list with a mutex of its own, which finish() empties.
 */
#include "tests/core/filesystems/FakeVirtualisedFileSystemController.h"

#include <algorithm>

namespace zd::test {

namespace {

// "a/b/c" gives "a/b". A path without a slash, such as "a", gives the empty string, which stands
// for the root throughout this code.
std::string parentOf(std::string const& path) {
  auto const slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(std::string const& path) {
  auto const slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// An asynchronous open holds a shared pointer to the controller, so the last reference may be
// dropped on a worker thread and this destructor then runs there. finish() allows for that case.
FakeVirtualisedFileSystemController::~FakeVirtualisedFileSystemController() {
  finish();
}

// Opens the gate first, since a thread still waiting there could never be joined. The gate stays
// open afterwards, so a test that goes on must call holdOpens() again to hold further opens. The
// loop repeats because a completion running on a joined thread may itself have started another
// thread.
void FakeVirtualisedFileSystemController::finish() {
  releaseOpens();
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(_threadsMutex);
      // Taking the list out lets the joins below run without _threadsMutex. A worker that calls
      // _spawn needs that mutex, and joining it while holding the mutex would deadlock.
      threads.swap(_threads);
    }
    if (threads.empty()) {
      return;
    }
    for (auto& thread : threads) {
      // A thread that joins itself gets a std::system_error, so the worker that is running
      // finish() is detached instead.
      if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
      } else {
        thread.join();
      }
    }
  }
}

// The thread may start running before emplace_back returns, but finish() cannot see the list until
// the lock is released, so it finds the new thread complete in it.
void FakeVirtualisedFileSystemController::_spawn(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(_threadsMutex);
  _threads.emplace_back(std::move(work));
}

void FakeVirtualisedFileSystemController::addFolder(std::string const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  _makeFolders(path);
}

void FakeVirtualisedFileSystemController::addFile(std::string const& path,
                                                  std::string const& contents) {
  std::lock_guard<std::mutex> lock(_mutex);
  _makeFolders(parentOf(path));
  // Assignment replaces a node already at this path, so adding a file twice leaves the second
  // contents.
  _tree[path] = Node{false, contents};
}

// Works from the top down: "a/b/c" makes "a", then "a/b", then "a/b/c". The empty path ends the
// recursion because the root has no node. It does not lock, as its callers already hold _mutex.
void FakeVirtualisedFileSystemController::_makeFolders(std::string const& path) {
  if (path.empty()) {
    return;
  }
  _makeFolders(parentOf(path));
  // emplace leaves an existing node as it is, so asking for the same folder again changes nothing.
  _tree.emplace(path, Node{true, ""});
}

bool FakeVirtualisedFileSystemController::exists(std::string const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _tree.count(path) > 0;
}

// A folder also gives "(missing)", while an empty file gives an empty string, so the two can be
// told apart.
std::string FakeVirtualisedFileSystemController::contents(std::string const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _tree.find(path);
  return found == _tree.end() || found->second.folder ? "(missing)" : found->second.contents;
}

// The folder need not be in the tree, because listFolder looks here before it checks that the
// folder exists. An override stays in force until another one for the same path replaces it.
void FakeVirtualisedFileSystemController::overrideListing(std::string const& path,
                                                          std::vector<FolderEntry> entries) {
  std::lock_guard<std::mutex> lock(_mutex);
  _listingOverrides[path] = std::move(entries);
}

// The key is the pair of operation and path, so a failing read of "a" leaves writes to "a"
// working. The fault lasts until heal() and is not used up by a call. A move is looked up by its
// source path, and a cleanup by the empty path.
void FakeVirtualisedFileSystemController::fail(Operation operation, std::string const& path,
                                               int32_t code) {
  std::lock_guard<std::mutex> lock(_mutex);
  _failures[{operation, path}] = code;
}

void FakeVirtualisedFileSystemController::heal(Operation operation, std::string const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  _failures.erase({operation, path});
}

// Opens that have already passed the gate are still answered; the flag stops those that reach it
// later. Synchronous mode never looks at it.
void FakeVirtualisedFileSystemController::holdOpens() {
  std::lock_guard<std::mutex> lock(_mutex);
  _gateOpen = false;
}

void FakeVirtualisedFileSystemController::releaseOpens() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _gateOpen = true;
  }
  // Several opens may be waiting, so all are woken. The mutex is released first because each one
  // must take it again to leave its wait.
  _gate.notify_all();
}

// Sets code only when it returns true; otherwise the caller's value stays as it was.
bool FakeVirtualisedFileSystemController::_failing(Operation operation, std::string const& path,
                                                   int32_t& code) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _failures.find({operation, path});
  if (found == _failures.end()) {
    return false;
  }
  code = found->second;
  return true;
}

void FakeVirtualisedFileSystemController::setLockProbe(std::function<bool()> probe) {
  std::lock_guard<std::mutex> lock(_mutex);
  _lockProbe = std::move(probe);
}

void FakeVirtualisedFileSystemController::setHook(
    std::function<void(std::string const&, std::string const&)> hook) {
  std::lock_guard<std::mutex> lock(_mutex);
  _hook = std::move(hook);
}

// The probe and hook are copied under the mutex and run after it is released, so a hook may call
// the controller again. The copy also keeps a hook alive if it replaces itself through setHook
// while running.
void FakeVirtualisedFileSystemController::_enter(char const* call, std::string const& path) {
  std::function<bool()> probe;
  std::function<void(std::string const&, std::string const&)> hook;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    probe = _lockProbe;
    hook = _hook;
  }
  // A call made under a lock is counted rather than refused, so the test has to check
  // callsUnderLock() itself.
  if (probe && probe()) {
    ++_callsUnderLock;
  }
  if (hook) {
    hook(call, path);
  }
}

void FakeVirtualisedFileSystemController::_record(std::string const& entry) {
  std::lock_guard<std::mutex> lock(_mutex);
  _log.push_back(entry);
}

std::vector<std::string> FakeVirtualisedFileSystemController::log() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _log;
}

std::vector<std::string> FakeVirtualisedFileSystemController::calls(std::string const& prefix) {
  std::vector<std::string> matching;
  for (auto const& entry : log()) {
    // rfind with position 0 tests only the start of the entry, so this means "starts with". The
    // prefix "open " finds "open a" but not "opened a", while "open" finds both.
    if (entry.rfind(prefix, 0) == 0) {
      matching.push_back(entry);
    }
  }
  return matching;
}

// The controller holds a shared pointer to each open session, so a session its user dropped
// without closeFile still counts here.
int FakeVirtualisedFileSystemController::openSessions() {
  std::lock_guard<std::mutex> lock(_mutex);
  return static_cast<int>(_open.size());
}

std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
FakeVirtualisedFileSystemController::createFile(hxc::String const& path) {
  return _create(path.getStdString(), false);
}

std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
FakeVirtualisedFileSystemController::createFolder(hxc::String const& path) {
  return _create(path.getStdString(), true);
}

std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
FakeVirtualisedFileSystemController::_create(std::string const& key, bool folder) {
  _enter("create", key);
  // Logged before the checks, so refused attempts appear too. A folder gets a trailing slash:
  // "create a/" against "create a" for a file.
  _record("create " + key + (folder ? "/" : ""));
  int32_t code = 0;
  if (_failing(Operation::create, key, code)) {
    return makeFileSystemCreateError(hxc::String("refused"),
                                     static_cast<EFileSystemCreateResult>(code));
  }
  std::lock_guard<std::mutex> lock(_mutex);
  std::string const parent = parentOf(key);
  // A top-level key such as "a" has an empty parent, the root, and needs no parent node. count()
  // comes before _tree[parent] because indexing a missing key would insert a node.
  if (key.empty() || (!parent.empty() && (!_tree.count(parent) || !_tree[parent].folder))) {
    return makeFileSystemCreateError(hxc::String("no parent"),
                                     EFileSystemCreateResult::parentDoesNotExist);
  }
  // Files and folders share one map, so a folder cannot take a file's name or the reverse. When
  // the key is taken, emplace reports false and leaves the old node untouched.
  if (!_tree.emplace(key, Node{folder, ""}).second) {
    return makeFileSystemCreateError(hxc::String("exists"),
                                     EFileSystemCreateResult::itemAlreadyExists);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<EFileSystemDeleteResult>>
FakeVirtualisedFileSystemController::deleteEntity(hxc::String const& path) {
  std::string const key = path.getStdString();
  _enter("delete", key);
  _record("delete " + key);
  int32_t code = 0;
  if (_failing(Operation::remove, key, code)) {
    return makeFileSystemDeleteError(hxc::String("refused"),
                                     static_cast<EFileSystemDeleteResult>(code));
  }
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_tree.count(key)) {
    return makeFileSystemDeleteError(hxc::String("not found"),
                                     EFileSystemDeleteResult::itemNotFound);
  }
  // Deleting "a" removes "a" and "a/b" but not "ab", thanks to the added slash. The whole map is
  // walked because the subtree need not be contiguous: "a-b" sorts between "a" and "a/b".
  for (auto it = _tree.begin(); it != _tree.end();) {
    it = (it->first == key || it->first.rfind(key + "/", 0) == 0) ? _tree.erase(it) : std::next(it);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<EFileSystemMoveResult>>
FakeVirtualisedFileSystemController::moveEntity(hxc::String const& fromPath,
                                                hxc::String const& toPath) {
  std::string const from = fromPath.getStdString();
  std::string const to = toPath.getStdString();
  _enter("move", from);
  _record("move " + from + ">" + to);
  int32_t code = 0;
  if (_failing(Operation::move, from, code)) {
    return makeFileSystemMoveError(hxc::String("refused"),
                                   static_cast<EFileSystemMoveResult>(code));
  }
  // The lock is held from the checks to the final insert, so no other thread sees the tree with
  // the nodes taken out but not yet put back.
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_tree.count(from)) {
    return makeFileSystemMoveError(hxc::String("no source"), EFileSystemMoveResult::sourceNotFound);
  }
  std::string const parent = parentOf(to);
  if (!parent.empty() && (!_tree.count(parent) || !_tree[parent].folder)) {
    return makeFileSystemMoveError(hxc::String("no destination"),
                                   EFileSystemMoveResult::destinationNotFound);
  }
  if (_tree.count(to)) {
    return makeFileSystemMoveError(hxc::String("exists"),
                                   EFileSystemMoveResult::destinationAlreadyExists);
  }
  // Nodes are gathered in a second map so that the walk does not meet those it has just renamed.
  // Moving "a" to "b" turns "a/x" into "b" plus "/x"; for "a" itself the remainder is empty, which
  // gives "b".
  std::map<std::string, Node> moved;
  for (auto it = _tree.begin(); it != _tree.end();) {
    if (it->first == from || it->first.rfind(from + "/", 0) == 0) {
      moved[to + it->first.substr(from.size())] = it->second;
      it = _tree.erase(it);
    } else {
      ++it;
    }
  }
  _tree.insert(moved.begin(), moved.end());
  return nullptr;
}

void FakeVirtualisedFileSystemController::openFile(hxc::String const& path,
                                                   EventHandler const& eventHandler,
                                                   OpenCompletion const& completion) {
  std::string const key = path.getStdString();
  _enter("open", key);
  _record("open " + key);
  // In synchronous mode the completion has already run when openFile returns.
  if (_mode == Mode::synchronous) {
    _answerOpen(key, eventHandler, completion);
    return;
  }
  // Keeps the controller alive until the open is answered. shared_from_this() throws if no
  // shared_ptr owns the controller, so asynchronous tests must create it through one. The path and
  // both callbacks are captured by value because the caller's references may be gone by then.
  auto self = shared_from_this();
  _spawn([self, key, eventHandler, completion] {
    {
      std::unique_lock<std::mutex> lock(self->_mutex);
      // The predicate lets an open pass at once when the gate is already open and sends a spurious
      // wake-up back to waiting. The enclosing block ends the lock before _answerOpen, which takes
      // the mutex again.
      self->_gate.wait(lock, [&] { return self->_gateOpen; });
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    self->_answerOpen(key, eventHandler, completion);
  });
}

// Judges the file when the open is answered, not when it was asked for, so a file added while
// opens are held is found. The completion is called exactly once, with either a session or an
// error.
void FakeVirtualisedFileSystemController::_answerOpen(std::string const& path,
                                                      EventHandler const& eventHandler,
                                                      OpenCompletion const& completion) {
  int32_t code = 0;
  if (_failing(Operation::open, path, code)) {
    completion(nullptr, makeFileSystemOpenError(hxc::String("refused"),
                                                static_cast<EFileSystemOpenResult>(code)));
    return;
  }
  std::shared_ptr<FakeEditSession> session;
  std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> error;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _tree.find(path);
    bool const alreadyOpen =
        std::any_of(_open.begin(), _open.end(), [&](auto const& s) { return s->path() == path; });
    // This comes before the already-open test, so a file deleted while a session is open reports
    // fileNotFound.
    if (found == _tree.end() || found->second.folder) {
      error = makeFileSystemOpenError(hxc::String("no file"), EFileSystemOpenResult::fileNotFound);
    } else if (alreadyOpen) {
      ++_refusedAsAlreadyOpen;
      error = makeFileSystemOpenError(hxc::String("already open"),
                                      EFileSystemOpenResult::fileAlreadyOpen);
    } else {
      // The session gets a weak pointer: _open owns the session, and a strong pointer back would
      // keep both alive for ever.
      session = std::make_shared<FakeEditSession>(weak_from_this(), path, eventHandler);
      _open.push_back(session);
      ++_opens;
      // Written straight to the log because _record would try to lock _mutex a second time.
      _log.push_back("opened " + path);
    }
  }
  completion(session, error);
}

void FakeVirtualisedFileSystemController::closeFile(
    std::shared_ptr<VirtualisedFileSystemEditSession> session) {
  // The cast is unchecked, so the session must be one that this fake made, or null. A null session
  // still reaches the probe and hook, with an empty path.
  auto fake = std::static_pointer_cast<FakeEditSession>(session);
  _enter("close", fake ? fake->path() : std::string());
  if (!fake) {
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  // A second close of the same session stops here, so closes() counts a session at most once.
  if (!fake->_open) {
    return;
  }
  // Clearing the flag makes later reads and writes through this session fail. Removing it from
  // _open lets the file be opened again.
  fake->_open = false;
  _open.erase(std::remove(_open.begin(), _open.end(), fake), _open.end());
  ++_closes;
  _log.push_back("close " + fake->path());
}

std::shared_ptr<hxc::BaseError<>> FakeVirtualisedFileSystemController::cleanupAfterUnlinking() {
  _enter("cleanup", "");
  int32_t code = 0;
  // To inject this fault, a test calls fail() with an empty path. The stored code is not used,
  // since this error carries just a message.
  if (_failing(Operation::cleanup, "", code)) {
    return hxc::makeError("the account's cache is locked");
  }
  std::lock_guard<std::mutex> lock(_mutex);
  // Empties the tree alone; open sessions, the log, listing overrides and injected faults stay.
  _tree.clear();
  return nullptr;
}

VirtualisedFileSystemController::ListResult
FakeVirtualisedFileSystemController::listFolder(hxc::String const& path) {
  std::string const key = path.getStdString();
  _enter("list", key);
  _record("list " + key);
  int32_t code = 0;
  if (_failing(Operation::list, key, code)) {
    return {
        makeFileSystemListError(hxc::String("cannot list"), EFileSystemListResult::folderNotFound),
        {}};
  }
  std::lock_guard<std::mutex> lock(_mutex);
  auto override = _listingOverrides.find(key);
  // An override wins over the tree, even for a folder that does not exist, but an injected fault
  // above wins over the override.
  if (override != _listingOverrides.end()) {
    return {nullptr, override->second};
  }
  if (!key.empty() && (!_tree.count(key) || !_tree[key].folder)) {
    return {
        makeFileSystemListError(hxc::String("no folder"), EFileSystemListResult::folderNotFound),
        {}};
  }
  std::vector<FolderEntry> entries;
  for (auto const& [entryPath, node] : _tree) {
    // Keeps direct children only: "a/b" is listed for "a", while "a/b/c" has the parent "a/b" and
    // is left out. Entries come in the map's order, sorted by path, and folders have size 0
    // because their contents are empty.
    if (parentOf(entryPath) == key) {
      entries.push_back({hxc::String(nameOf(entryPath)), static_cast<int64_t>(node.contents.size()),
                         1000, node.folder ? folder : file});
    }
  }
  return {nullptr, entries};
}

void FakeVirtualisedFileSystemController::sendEvent(
    std::string const& path, VirtualisedFileSystemEditSession::EventType event) {
  // The handlers are copied under the mutex and called after it is released, so a handler may
  // close its session or read from it. In asynchronous mode an event can therefore still arrive
  // after its session was closed.
  std::vector<EventHandler> handlers;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto const& session : _open) {
      if (session->path() == path) {
        handlers.push_back(session->_eventHandler);
      }
    }
  }
  auto deliver = [handlers, event] {
    for (auto const& handler : handlers) {
      if (handler) {
        handler(event);
      }
    }
  };
  if (_mode == Mode::synchronous) {
    deliver();
  } else {
    _spawn(deliver);
  }
}

std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<EFileSystemReadResult>>>
FakeEditSession::getContents() {
  // The strong pointer keeps the controller, and with it the mutex, alive for the whole call. It
  // is declared before the lock guard, so the mutex is unlocked before the reference is dropped.
  auto controller = _controller.lock();
  if (!controller) {
    return {nullptr,
            makeFileSystemReadError(hxc::String("gone"), EFileSystemReadResult::readFailed)};
  }
  controller->_enter("read", _path);
  controller->_record("read " + _path);
  int32_t code = 0;
  if (controller->_failing(FakeVirtualisedFileSystemController::Operation::read, _path, code)) {
    return {nullptr,
            makeFileSystemReadError(hxc::String("refused"), EFileSystemReadResult::readFailed)};
  }
  std::lock_guard<std::mutex> lock(controller->_mutex);
  auto found = controller->_tree.find(_path);
  // A read fails both after closeFile and when the file has left the tree, for instance deleted
  // while the session was open.
  if (!_open || found == controller->_tree.end()) {
    return {nullptr,
            makeFileSystemReadError(hxc::String("closed"), EFileSystemReadResult::readFailed)};
  }
  auto const& text = found->second.contents;
  return {std::make_shared<hxc::Data>(text.data(), text.size()), nullptr};
}

std::shared_ptr<hxc::BaseError<EFileSystemWriteResult>>
FakeEditSession::writeContents(std::shared_ptr<hxc::Data> data) {
  auto controller = _controller.lock();
  if (!controller) {
    return makeFileSystemWriteError(hxc::String("gone"), EFileSystemWriteResult::writeFailed);
  }
  // Null data is written as empty contents and logged as "write a=".
  std::string const text =
      data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "";
  controller->_enter("write", _path);
  int32_t code = 0;
  if (controller->_failing(FakeVirtualisedFileSystemController::Operation::write, _path, code)) {
    // A refused write is logged with a suffix instead of its contents: "write a refused". A write
    // to a closed session leaves no entry.
    controller->_record("write " + _path + " refused");
    return makeFileSystemWriteError(hxc::String("refused"), EFileSystemWriteResult::writeFailed);
  }
  std::lock_guard<std::mutex> lock(controller->_mutex);
  if (!_open) {
    return makeFileSystemWriteError(hxc::String("closed"), EFileSystemWriteResult::writeFailed);
  }
  // Indexing creates the node if it is gone, so writing through a session still open after a
  // delete puts the file back.
  controller->_tree[_path] = {false, text};
  controller->_log.push_back("write " + _path + "=" + text);
  return nullptr;
}

} // namespace zd::test
