// A stand-in for the back end of a virtualised file system: an in-memory tree of folders and
// files that answers openFile at once (synchronous mode) or later from a thread of its own
// (asynchronous mode), fails chosen operations on chosen paths, sends remote changes to open
// sessions, allows one open session per file, and counts opens and closes.
//
// It also checks the file system's promise never to call it with a lock held: a probe, given
// by the test, is asked at the start of every controller and session call. A hook, also given
// by the test, runs at the start of each call (without the fake's own lock), so a test may call
// back into the file system from inside the controller.
//
// Any thread may call it. finish() joins the threads it started; the destructor does so too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/filesystems/VirtualisedFileSystemController.h"

namespace zd::test {

class FakeEditSession;

class FakeVirtualisedFileSystemController final
    : public VirtualisedFileSystemController,
      public std::enable_shared_from_this<FakeVirtualisedFileSystemController> {
public:
  enum class Mode { synchronous, asynchronous };
  enum class Operation { create, remove, move, open, list, read, write, cleanup };

  explicit FakeVirtualisedFileSystemController(Mode mode) : _mode(mode) {}
  ~FakeVirtualisedFileSystemController();
  FakeVirtualisedFileSystemController(FakeVirtualisedFileSystemController const&) = delete;
  FakeVirtualisedFileSystemController&
  operator=(FakeVirtualisedFileSystemController const&) = delete;

  // ---- The tree ----
  void addFolder(std::string const& path);
  // Makes the missing folders above it.
  void addFile(std::string const& path, std::string const& contents);
  [[nodiscard]] bool exists(std::string const& path);
  // The file's contents, or "(missing)".
  [[nodiscard]] std::string contents(std::string const& path);
  // The listing of this folder is answered with these entries, in this order.
  void overrideListing(std::string const& path, std::vector<FolderEntry> entries);

  // ---- Faults ----
  // The operation on the path fails with this code (of the operation's result enumeration).
  void fail(Operation operation, std::string const& path, int32_t code);
  void heal(Operation operation, std::string const& path);
  // Asynchronous mode: opens are answered only while the gate is open (open at the start).
  void holdOpens();
  void releaseOpens();

  // ---- Remote changes ----
  // Calls the event handler of every open session of the path (from a new thread in
  // asynchronous mode).
  void sendEvent(std::string const& path, VirtualisedFileSystemEditSession::EventType event);

  // ---- Checks ----
  void setLockProbe(std::function<bool()> probe);
  void setHook(std::function<void(std::string const& call, std::string const& path)> hook);
  [[nodiscard]] int opens() const { return _opens.load(); }
  [[nodiscard]] int closes() const { return _closes.load(); }
  [[nodiscard]] int callsUnderLock() const { return _callsUnderLock.load(); }
  [[nodiscard]] int refusedAsAlreadyOpen() const { return _refusedAsAlreadyOpen.load(); }
  [[nodiscard]] int openSessions();
  // What happened, in order: "open a", "opened a", "close a", "read a", "write a=<contents>",
  // "create a", "delete a", "move a>b".
  [[nodiscard]] std::vector<std::string> log();
  [[nodiscard]] std::vector<std::string> calls(std::string const& prefix);
  // Joins every thread the fake started.
  void finish();

  // ---- VirtualisedFileSystemController ----
  hxc::String fileSystemId() override { return hxc::String("fake"); }
  std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
  createFile(hxc::String const& path) override;
  std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
  createFolder(hxc::String const& path) override;
  std::shared_ptr<hxc::BaseError<EFileSystemDeleteResult>>
  deleteEntity(hxc::String const& path) override;
  std::shared_ptr<hxc::BaseError<EFileSystemMoveResult>>
  moveEntity(hxc::String const& fromPath, hxc::String const& toPath) override;
  void openFile(hxc::String const& path, EventHandler const& eventHandler,
                OpenCompletion const& completion) override;
  void closeFile(std::shared_ptr<VirtualisedFileSystemEditSession> session) override;
  void waitUntilIdle() override {}
  std::shared_ptr<hxc::BaseError<>> cleanupAfterUnlinking() override;
  ListResult listFolder(hxc::String const& path) override;

private:
  friend class FakeEditSession;

  struct Node {
    bool folder = false;
    std::string contents;
  };

  void _enter(char const* call, std::string const& path);
  void _record(std::string const& entry);
  [[nodiscard]] bool _failing(Operation operation, std::string const& path, int32_t& code);
  // Creates a file or folder at key: the one path createFile and createFolder share.
  std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>> _create(std::string const& key, bool folder);
  void _makeFolders(std::string const& path); // with _mutex held
  void _answerOpen(std::string const& path, EventHandler const& eventHandler,
                   OpenCompletion const& completion);
  void _spawn(std::function<void()> work);

  Mode const _mode;
  std::mutex _mutex;
  std::map<std::string, Node> _tree; // guarded by _mutex; root implicit
  std::map<std::string, std::vector<FolderEntry>> _listingOverrides; // guarded by _mutex
  std::map<std::pair<Operation, std::string>, int32_t> _failures;    // guarded by _mutex
  std::vector<std::shared_ptr<FakeEditSession>> _open;               // guarded by _mutex
  std::vector<std::string> _log;                                     // guarded by _mutex
  bool _gateOpen = true;                                             // guarded by _mutex
  std::condition_variable _gate;
  std::vector<std::thread> _threads; // guarded by _threadsMutex
  std::mutex _threadsMutex;

  std::function<bool()> _lockProbe;                                  // guarded by _mutex
  std::function<void(std::string const&, std::string const&)> _hook; // guarded by _mutex
  std::atomic<int> _opens{0};
  std::atomic<int> _closes{0};
  std::atomic<int> _callsUnderLock{0};
  std::atomic<int> _refusedAsAlreadyOpen{0};
};

class FakeEditSession final : public VirtualisedFileSystemEditSession {
public:
  FakeEditSession(std::weak_ptr<FakeVirtualisedFileSystemController> controller, std::string path,
                  VirtualisedFileSystemController::EventHandler eventHandler)
      : _controller(std::move(controller)), _path(std::move(path)),
        _eventHandler(std::move(eventHandler)) {}
  ~FakeEditSession() = default;

  std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<EFileSystemReadResult>>>
  getContents() override;
  std::shared_ptr<hxc::BaseError<EFileSystemWriteResult>>
  writeContents(std::shared_ptr<hxc::Data> data) override;

  [[nodiscard]] std::string const& path() const { return _path; }

private:
  friend class FakeVirtualisedFileSystemController;

  std::weak_ptr<FakeVirtualisedFileSystemController> _controller;
  std::string const _path;
  VirtualisedFileSystemController::EventHandler const _eventHandler;
  bool _open = true; // guarded by the controller's mutex
};

} // namespace zd::test
