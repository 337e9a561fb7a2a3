// The sessions of a virtualised file system over a fake controller that answers opens at once
// or later from a thread of its own (each test runs in both modes): requests for one path run
// one at a time in queue order, a request arriving while an open is in flight waits for it, the
// empty path is refused, an opened file lends its session to reads and holds writes back until
// it is closed, a borrowed session is closed only after its borrower, every failure frees the
// path for the next request, remote changes alert once per path, unsent local edits survive the
// next open, listed names that are not plain names are refused, and the controller is never
// called with a lock held.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/filesystems/FakeVirtualisedFileSystemController.h"
#include "tests/core/filesystems/TestVirtualisedFileSystem.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using Fake = test::FakeVirtualisedFileSystemController;
using Mode = Fake::Mode;
using Operation = Fake::Operation;
using Session = VirtualisedFileSystem::Session;
using OpenError = std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>>;

// A null error reads "(none)", which lets expectations print any outcome without checking the
// pointer first.
std::string threadsMessage(FileSystem::Error const& error) {
  return error ? error->message.getStdString() : "(none)";
}

// The size is passed explicitly, so the data holds the text's bytes without a terminating NUL.
std::shared_ptr<hxc::Data> threadsBytes(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

// Null data reads "(null)" while empty data reads "", so a read that failed cannot be mistaken for
// a read of an empty file.
std::string text(std::shared_ptr<hxc::Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "(null)";
}

// What one completion received, and whether it has been called (once).
struct Outcome {
  // Counted up last in each completion, after the plain fields are stored. A thread that sees
  // `done()` return true through this atomic therefore also sees the finished error, item and
  // data.
  std::atomic<int> calls{0};
  FileSystem::Error error;
  FileSystem::Item item;
  std::string data;

  // The returned function points at this object, so the `Outcome` must stay at its address until
  // the completion has run.
  FileSystem::ErrorCompletion onError() {
    return [this](FileSystem::Error e) {
      error = e;
      ++calls;
    };
  }
  FileSystem::ItemCompletion onItem() {
    return [this](FileSystem::Item i, FileSystem::Error e) {
      item = i;
      error = e;
      ++calls;
    };
  }
  FileSystem::DataCompletion onData() {
    return [this](std::shared_ptr<hxc::Data> d, FileSystem::Error e) {
      data = text(d);
      error = e;
      ++calls;
    };
  }
  // True from the first call on. A second call does not show here, so a test that cares about it
  // has to compare `calls` with 1.
  [[nodiscard]] bool done() const { return calls.load() > 0; }
};

// The test body runs on the main thread and has to turn the main loop for queued completions to
// arrive. `drain` settles what is still under way, and `TearDown` then checks for every test that
// no controller call was made with the file states' lock held.
class VirtualisedFileSystemThreads : public ::testing::TestWithParam<Mode> {
protected:
  void SetUp() override {
    controller = std::make_shared<Fake>(GetParam());
    fileSystem = std::make_shared<test::TestVirtualisedFileSystem>();
    ASSERT_EQ(fileSystem->init("vfs", "Virtual", scratch.path("mount").c_str(), controller),
              nullptr);
    // The mutex guards `alerts`, so an alert may arrive on another thread while the test reads the
    // list through `alertTexts`.
    fileSystem->setAlertSink([this](hxc::String const&, hxc::String const& text) {
      std::lock_guard<std::mutex> lock(alertsMutex);
      alerts.push_back(text.getStdString());
    });
    manager = fileSystem->fileStateManager();
    // The probe holds the file states weakly. The controller lives as long as the fixture, and a
    // strong pointer stored in it would keep them alive in the test that expects them to go with
    // their file system.
    std::weak_ptr<VirtualisedFileSystemFileStateManager> weakManager = manager;
    controller->setLockProbe([weakManager] {
      auto strong = weakManager.lock();
      // Once the file states are gone there is no lock to hold, so the probe answers false.
      return strong && strong->lockHeldByCallingThread();
    });
  }

  void TearDown() override {
    // Drained first, so calls made late by the fake's threads or by queued work are part of the
    // count below.
    drain();
    EXPECT_EQ(controller->callsUnderLock(), 0)
        << "the controller was called with the file states' lock held";
  }

  // Joins the fake's threads and runs everything they left on the application queue.
  void drain() {
    // Work run from the queue can open the next session and so start another thread of the fake.
    // One pass of joining and queueing may leave such follow-up work, hence several rounds.
    for (int round = 0; round < 3; ++round) {
      controller->finish();
      bool reached = false;
      // This marker is queued behind what the joined threads left there, so that work has had its
      // turn by the time the marker runs.
      hxc::QueueManager::applicationQueue()->dispatch([&reached] { reached = true; });
      ASSERT_TRUE(test::runMainLoopUntil([&] { return reached; }));
    }
  }

  // Completions sent to the application queue run while the main loop turns. Waiting in any other
  // way on the main thread would keep them from arriving.
  static bool runUntil(std::function<bool()> const& condition) {
    return test::runMainLoopUntil(condition);
  }

  std::string local(std::string const& path) {
    return test::readFile(scratch.path("mount") + "/" + path);
  }

  // Opens a file and waits for the answer, expecting success. The caller gets the item and has to
  // close it again, or the path keeps its session and later writes to it wait.
  FileSystem::Item open(char const* path) {
    Outcome opened;
    EXPECT_EQ(fileSystem->openFileAtPath(path, opened.onItem()), nullptr);
    EXPECT_TRUE(runUntil([&] { return opened.done(); }));
    EXPECT_EQ(opened.error, nullptr) << threadsMessage(opened.error);
    return opened.item;
  }

  // Returns a copy made under the lock, so the caller can go through it while further alerts come
  // in.
  std::vector<std::string> alertTexts() {
    std::lock_guard<std::mutex> lock(alertsMutex);
    return alerts;
  }

  test::ScratchFolder scratch;
  std::shared_ptr<Fake> controller;
  std::shared_ptr<test::TestVirtualisedFileSystem> fileSystem;
  std::shared_ptr<VirtualisedFileSystemFileStateManager> manager;
  std::mutex alertsMutex;
  std::vector<std::string> alerts;
};

TEST_P(VirtualisedFileSystemThreads, TheEmptyPathIsRefusedWithoutAState) {
  bool called = false;
  OpenError openError;
  Session session;
  manager->callWithFileStateAtPath("", fileSystem, [&](OpenError e, Session s) {
    called = true;
    openError = e;
    session = s;
  });
  // Holds in synchronous mode too: even a refusal known at once is delivered through the queue, so
  // callers can rely on their completion not running inside the call.
  EXPECT_FALSE(called) << "answered on the application queue, not inside the call";
  ASSERT_TRUE(runUntil([&] { return called; }));
  ASSERT_NE(openError, nullptr);
  EXPECT_EQ(openError->code, EFileSystemOpenResult::fileNotFound);
  EXPECT_EQ(openError->message.getStdString(), "");
  EXPECT_EQ(session, nullptr);

  Outcome viaSession, read;
  fileSystem->callWithSession([](Session) { return nullptr; }, "", viaSession.onError());
  // "/" loses its slash and becomes the empty path, so it meets the same refusal. The read puts
  // its own text in front of the session's error.
  fileSystem->readData("/", read.onData());
  ASSERT_TRUE(runUntil([&] { return viaSession.done() && read.done(); }));
  EXPECT_EQ(threadsMessage(viaSession.error),
            "Failed to create a local copy of cloud item for upload (Code 8).");
  EXPECT_EQ(threadsMessage(read.error),
            "VirtualisedFileSystem::readData: failed to read data after opening session: "
            "Failed to create a local copy of cloud item for upload (Code 8).");
  // A state stays once it is made, so a refused path must not get one.
  EXPECT_EQ(manager->stateCount(), 0u);
  EXPECT_EQ(controller->calls("open ").size(), 0u);
}

TEST_P(VirtualisedFileSystemThreads, RequestsForOnePathRunOneAtATimeInQueueOrder) {
  controller->addFile("p/a.tex", "0");
  // Every request is queued while the first open is still in flight.
  controller->holdOpens();
  std::vector<int> order;
  std::atomic<int> done{0};
  for (int n = 1; n <= 4; ++n) {
    fileSystem->callWithSession(
        [&, n](Session session) -> FileSystem::Error {
          order.push_back(n);
          // One open session is the request's own. Two would mean that the next request had
          // started before this one gave its session back.
          EXPECT_EQ(controller->openSessions(), 1);
          return session->writeContents(threadsBytes(std::to_string(n))) ? hxc::makeError("write")
                                                                  : nullptr;
        },
        "p/a.tex",
        [&](FileSystem::Error error) {
          EXPECT_EQ(error, nullptr) << threadsMessage(error);
          ++done;
        });
  }
  EXPECT_EQ(controller->calls("open ").size(), 1u) << "later requests wait for the open in flight";
  controller->releaseOpens();
  ASSERT_TRUE(runUntil([&] { return done.load() == 4; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  // Each of the four requests opens and closes a session of its own. Requests that wait for one
  // another do not share one.
  EXPECT_EQ(controller->opens(), 4);
  EXPECT_EQ(controller->closes(), 4);
  EXPECT_EQ(controller->refusedAsAlreadyOpen(), 0);
  // The requests write "1" to "4" in turn, so the last one queued decides the contents.
  EXPECT_EQ(controller->contents("p/a.tex"), "4");
  EXPECT_TRUE(manager->hasStateForPath("p/a.tex")) << "a state stays once made";
}

TEST_P(VirtualisedFileSystemThreads, AnOpenFileLendsItsSessionAndHoldsWritesUntilItCloses) {
  controller->addFile("p/a.tex", "remote text");
  Outcome opened;
  // Opened with a leading slash, while the item handed back and the later calls use "p/a.tex":
  // both spellings lead to the same file state.
  EXPECT_EQ(fileSystem->openFileAtPath("/p/a.tex", opened.onItem()), nullptr);
  EXPECT_FALSE(opened.done());
  ASSERT_TRUE(runUntil([&] { return opened.done(); }));
  ASSERT_EQ(opened.error, nullptr) << threadsMessage(opened.error);
  ASSERT_NE(opened.item, nullptr);
  EXPECT_EQ(opened.item->path.getStdString(), "p/a.tex");
  EXPECT_EQ(local("p/a.tex"), "remote text");

  Outcome borrowed;
  fileSystem->readData("p/a.tex", borrowed.onData());
  ASSERT_TRUE(borrowed.done()) << "a borrowed session answers on the calling thread";
  EXPECT_EQ(borrowed.data, "remote text");
  // Still the single open of the document itself: the read used that session and did not ask for
  // another.
  EXPECT_EQ(controller->opens(), 1);

  Outcome written;
  fileSystem->writeData(threadsBytes("new text"), "p/a.tex", true, written.onError());
  EXPECT_EQ(local("p/a.tex"), "new text") << "the local copy is written at once";
  EXPECT_TRUE(fileSystem->hasUnsentLocalEditsAtPath("p/a.tex"));
  // Turns the main loop for a while, so a write that wrongly went ahead would have had its chance
  // to finish before the checks below.
  test::runMainLoopFor(std::chrono::milliseconds(30));
  EXPECT_FALSE(written.done()) << "the write waits for the close";
  EXPECT_EQ(controller->contents("p/a.tex"), "remote text");

  Outcome closed;
  // Closing completes inside the call and frees the path. The write that was waiting then gets a
  // session of its own, and the mark for unsent edits goes once the controller has taken the text.
  EXPECT_EQ(fileSystem->closeItem(opened.item, closed.onError()), nullptr);
  EXPECT_TRUE(closed.done());
  EXPECT_EQ(closed.error, nullptr);
  ASSERT_TRUE(runUntil([&] { return written.done(); }));
  EXPECT_EQ(written.error, nullptr) << threadsMessage(written.error);
  EXPECT_EQ(controller->contents("p/a.tex"), "new text");
  EXPECT_FALSE(fileSystem->hasUnsentLocalEditsAtPath("p/a.tex"));

  Outcome ownSession;
  fileSystem->readData("p/a.tex", ownSession.onData());
  EXPECT_FALSE(ownSession.done()) << "without an open file the read waits for a session of its own";
  ASSERT_TRUE(runUntil([&] { return ownSession.done(); }));
  EXPECT_EQ(ownSession.data, "new text");
  // Three sessions in all: the open file's, the delayed write's and the last read's. The borrowed
  // read adds none.
  EXPECT_EQ(controller->opens(), 3);
  EXPECT_EQ(controller->closes(), 3);

  // Closing what was never opened, or twice, changes nothing.
  Outcome again;
  EXPECT_EQ(fileSystem->closeItem(makeFileSystemItem("p/never.tex", "vfs"), again.onError()),
            nullptr);
  // The item was closed above. A second close must not close anything at the controller again, nor
  // free a path that another request may hold by then.
  EXPECT_EQ(fileSystem->closeItem(opened.item, nullptr), nullptr);
  EXPECT_TRUE(again.done());
  EXPECT_FALSE(manager->hasStateForPath("p/never.tex"));
  EXPECT_EQ(controller->closes(), 3);
}

TEST_P(VirtualisedFileSystemThreads, ABorrowedSessionClosesOnlyAfterItsBorrower) {
  controller->addFile("p/a.tex", "text");
  auto item = open("p/a.tex");
  ASSERT_NE(item, nullptr);

  std::mutex mutex;
  std::condition_variable changed;
  bool reading = false;
  bool closeAsked = false;
  // The hook runs inside the controller's call. It holds the read there until the test has asked
  // for the close, so the two surely overlap, and the five-second limit keeps a failing test from
  // hanging.
  controller->setHook([&](std::string const& call, std::string const&) {
    if (call != "read") {
      return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    reading = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return closeAsked; });
  });
  Outcome read;
  // A borrowed read answers on the calling thread and this one is held up inside the hook, so it
  // needs a thread other than the test's own.
  std::thread borrower([&] { fileSystem->readData("p/a.tex", read.onData()); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Waits until the read has begun. A close sent earlier would find no borrower and close the
    // session at once.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return reading; }));
  }
  EXPECT_EQ(fileSystem->closeItem(item, nullptr), nullptr);
  EXPECT_EQ(controller->closes(), 0) << "the borrower still reads";
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex the hook waits with, so the change cannot slip in between its test of
    // the flag and its going to sleep.
    closeAsked = true;
  }
  changed.notify_all();
  // Joined before the hook is taken away and before `read` is looked at, as the borrower's thread
  // uses both.
  borrower.join();
  controller->setHook(nullptr);
  EXPECT_EQ(read.data, "text");
  EXPECT_EQ(controller->closes(), 1) << "the last borrower closed it";

  // The controller may call back into the file system from inside a call: no lock is held.
  item = open("p/a.tex");
  int closesInside = -1;
  controller->setHook([&](std::string const& call, std::string const&) {
    // Closes the file from inside its own read, the first time only. The count seen there is still
    // 1, from the first half of the test, because the read has not ended. It becomes 2 once the
    // read gives the session back.
    if (call == "read" && closesInside < 0) {
      (void)fileSystem->closeItem(item, nullptr);
      closesInside = controller->closes();
    }
  });
  Outcome reentrant;
  fileSystem->readData("p/a.tex", reentrant.onData());
  controller->setHook(nullptr);
  EXPECT_EQ(reentrant.data, "text");
  EXPECT_EQ(closesInside, 1);
  EXPECT_EQ(controller->closes(), 2);
}

TEST_P(VirtualisedFileSystemThreads, EveryFailureFreesThePathForTheNextRequest) {
  controller->addFile("p/a.tex", "text");
  struct Case {
    EFileSystemOpenResult code;
    char const* error;
  } const openFailures[] = {
      {EFileSystemOpenResult::fileNotFound,
       "Failed to create a local copy of cloud item for upload (Code 8)."},
      {EFileSystemOpenResult::fileAlreadyOpen,
       "Failed to create a local copy of cloud item for upload (Code 8)."},
      {EFileSystemOpenResult::sessionFailed, "Failed to download file (Code 14)."},
  };
  // Three requests stand behind one failing open. A failure that left the path busy would keep the
  // second and third from finishing, and the wait below would run out. Two different open results
  // share the text of Code 8, while a failed session has its own, Code 14.
  for (auto const& c : openFailures) {
    controller->fail(Operation::open, "p/a.tex", static_cast<int32_t>(c.code));
    // Holds the opens so all three requests are queued before the first failure is delivered.
    controller->holdOpens();
    Outcome first, second, opened;
    fileSystem->callWithSession([](Session) { return nullptr; }, "p/a.tex", first.onError());
    fileSystem->callWithSession([](Session) { return nullptr; }, "p/a.tex", second.onError());
    EXPECT_EQ(fileSystem->openFileAtPath("p/a.tex", opened.onItem()), nullptr);
    controller->releaseOpens();
    ASSERT_TRUE(runUntil([&] { return first.done() && second.done() && opened.done(); }));
    EXPECT_EQ(threadsMessage(first.error), c.error);
    EXPECT_EQ(threadsMessage(second.error), c.error);
    // The document's failure names the controller's reason, for the log.
    EXPECT_EQ(threadsMessage(opened.error), "Failed to open document (Code 16): refused");
    EXPECT_EQ(opened.item, nullptr);
    // Takes the prepared failure back, so the steps after the loop can open the file again.
    controller->heal(Operation::open, "p/a.tex");
  }

  // An open whose contents cannot be read gives its session back: the queued request goes on.
  controller->fail(Operation::read, "p/a.tex", 1);
  controller->holdOpens();
  Outcome unreadable, behind;
  EXPECT_EQ(fileSystem->openFileAtPath("p/a.tex", unreadable.onItem()), nullptr);
  fileSystem->callWithSession([](Session) { return nullptr; }, "p/a.tex", behind.onError());
  controller->releaseOpens();
  ASSERT_TRUE(runUntil([&] { return unreadable.done() && behind.done(); }));
  EXPECT_EQ(threadsMessage(unreadable.error), "Failed to write string or data to disk (Code 6).");
  EXPECT_EQ(unreadable.item, nullptr);
  EXPECT_EQ(behind.error, nullptr) << threadsMessage(behind.error);
  controller->heal(Operation::read, "p/a.tex");

  // A file whose local copy would lie outside the mount is not opened, and frees its path.
  controller->addFile("../outside.tex", "secret");
  Outcome outside, readBehind;
  EXPECT_EQ(fileSystem->openFileAtPath("../outside.tex", outside.onItem()), nullptr);
  // Reading needs no local copy, so it succeeds for the same path whose opening was refused. That
  // also shows the refused open gave its session back.
  fileSystem->readData("../outside.tex", readBehind.onData());
  ASSERT_TRUE(runUntil([&] { return outside.done() && readBehind.done(); }));
  EXPECT_EQ(threadsMessage(outside.error), "Failed to write string or data to disk (Code 6).");
  EXPECT_FALSE(fs::exists(scratch.path("outside.tex")));
  EXPECT_EQ(readBehind.data, "secret");

  // A local copy that cannot be written (a folder is in its place) hands over no item and frees
  // the path.
  test::writeFile(scratch.path("mount/p/blocked.tex/inside"), "x");
  controller->addFile("p/blocked.tex", "remote");
  Outcome blocked, afterBlocked;
  EXPECT_EQ(fileSystem->openFileAtPath("p/blocked.tex", blocked.onItem()), nullptr);
  fileSystem->readData("p/blocked.tex", afterBlocked.onData());
  ASSERT_TRUE(runUntil([&] { return blocked.done() && afterBlocked.done(); }));
  EXPECT_EQ(blocked.item, nullptr);
  EXPECT_EQ(threadsMessage(blocked.error).rfind("writeAtomicallyToPath(): ", 0), 0u)
      << threadsMessage(blocked.error);
  EXPECT_EQ(afterBlocked.data, "remote");

  // A file closed before its open was answered keeps no session.
  controller->holdOpens();
  Outcome closedEarly, afterEarly;
  EXPECT_EQ(fileSystem->openFileAtPath("p/a.tex", closedEarly.onItem()), nullptr);
  // The open has not handed over an item yet, so the close names the path through an item made
  // here. The open, once answered, must notice that nobody wants it any more: it reports an error
  // and closes its session.
  EXPECT_EQ(fileSystem->closeItem(makeFileSystemItem("p/a.tex", "vfs"), nullptr), nullptr);
  fileSystem->readData("p/a.tex", afterEarly.onData());
  controller->releaseOpens();
  ASSERT_TRUE(runUntil([&] { return closedEarly.done() && afterEarly.done(); }));
  EXPECT_EQ(closedEarly.item, nullptr);
  EXPECT_NE(closedEarly.error, nullptr);
  EXPECT_EQ(afterEarly.data, "text");
  EXPECT_EQ(controller->openSessions(), 0);

  // A session function that fails closes its session too.
  controller->fail(Operation::write, "p/a.tex", 1);
  Outcome failedWrite, next;
  fileSystem->writeData(threadsBytes("lost?"), "p/a.tex", true, failedWrite.onError());
  fileSystem->readData("p/a.tex", next.onData());
  ASSERT_TRUE(runUntil([&] { return failedWrite.done() && next.done(); }));
  EXPECT_EQ(threadsMessage(failedWrite.error), "Failed to write string or data to disk (Code 6).");
  EXPECT_EQ(next.data, "text");
  // Over all the failures above, every session that was opened has been closed again.
  EXPECT_EQ(controller->opens(), controller->closes());
  EXPECT_EQ(controller->openSessions(), 0);
}

TEST_P(VirtualisedFileSystemThreads, RemoteChangesAlertOncePerPath) {
  controller->addFile("p/a.tex", "a");
  controller->addFile("p/b.tex", "b");
  auto a = open("p/a.tex");
  auto b = open("/p/b.tex");
  controller->sendEvent("p/a.tex", VirtualisedFileSystemEditSession::remoteChange);
  controller->sendEvent("p/a.tex", static_cast<VirtualisedFileSystemEditSession::EventType>(7));
  // The second remote change for "p/a.tex". The file is still open and already has its alert, so
  // no new one is raised.
  controller->sendEvent("p/a.tex", VirtualisedFileSystemEditSession::remoteChange);
  controller->sendEvent("p/b.tex", VirtualisedFileSystemEditSession::remoteChange);
  // Alerts may still be waiting on the application queue, so the list is complete only after this.
  drain();
  auto texts = alertTexts();
  ASSERT_EQ(texts.size(), 2u);
  int forA = 0, forB = 0;
  for (auto const& t : texts) {
    // Counts matches by adding the comparison as 0 or 1. The two alerts may come in either order.
    forA += t.find("\"p/a.tex\"") != std::string::npos;
    forB += t.find("\"p/b.tex\"") != std::string::npos;
  }
  EXPECT_EQ(forA, 1);
  EXPECT_EQ(forB, 1);
  (void)fileSystem->closeItem(a, nullptr);
  (void)fileSystem->closeItem(b, nullptr);
  controller->sendEvent("p/a.tex", VirtualisedFileSystemEditSession::remoteChange);
  drain();
  EXPECT_EQ(alertTexts().size(), 2u) << "a closed file hears nothing";
}

TEST_P(VirtualisedFileSystemThreads, UnsentLocalEditsAreNeverOverwrittenByTheNextOpen) {
  controller->addFile("p/a.tex", "old");
  controller->fail(Operation::write, "p/a.tex", 1);
  Outcome written;
  fileSystem->writeData(threadsBytes("mine"), "p/a.tex", true, written.onError());
  ASSERT_TRUE(runUntil([&] { return written.done(); }));
  EXPECT_EQ(threadsMessage(written.error), "Failed to write string or data to disk (Code 6).");
  // The local copy is written before the upload is tried, so after a failure the new text exists
  // here and nowhere else. The mark for unsent edits is what keeps the next open from replacing
  // it.
  EXPECT_EQ(local("p/a.tex"), "mine");
  EXPECT_TRUE(fileSystem->hasUnsentLocalEditsAtPath("/p/a.tex"));

  // The upload fails again: the item is handed over with the error, the local copy kept.
  Outcome stillFailing;
  EXPECT_EQ(fileSystem->openFileAtPath("p/a.tex", stillFailing.onItem()), nullptr);
  ASSERT_TRUE(runUntil([&] { return stillFailing.done(); }));
  // The one case here where item and error come together: the user's text is on disk and usable,
  // but the controller does not have it. A caller that drops the item on any error would hide
  // those edits.
  EXPECT_NE(stillFailing.item, nullptr);
  EXPECT_EQ(threadsMessage(stillFailing.error), "Failed to upload file (Code 15).");
  EXPECT_EQ(local("p/a.tex"), "mine");
  EXPECT_EQ(controller->contents("p/a.tex"), "old");
  EXPECT_EQ(controller->opens(), controller->closes())
      << "an open that reports an error holds no session";

  // Once the controller takes writes again, the next open sends the local copy.
  controller->heal(Operation::write, "p/a.tex");
  auto item = open("p/a.tex");
  // The order matters inside the open: unsent text goes to the controller first. Fetching first
  // would put "old" over "mine".
  EXPECT_EQ(local("p/a.tex"), "mine");
  EXPECT_EQ(controller->contents("p/a.tex"), "mine");
  EXPECT_FALSE(fileSystem->hasUnsentLocalEditsAtPath("p/a.tex"));
  (void)fileSystem->closeItem(item, nullptr);

  // With nothing unsent, an open brings the controller's contents.
  controller->addFile("p/a.tex", "theirs");
  item = open("p/a.tex");
  EXPECT_EQ(local("p/a.tex"), "theirs");
  (void)fileSystem->closeItem(item, nullptr);
  EXPECT_EQ(controller->opens(), controller->closes());
}

TEST_P(VirtualisedFileSystemThreads, UnsentLocalEditsFollowAMoveAndGoWithARemoval) {
  controller->addFile("p/a.tex", "old");
  controller->addFolder("q");
  // The failure is tied to this one path. After the move the same file can be written, since
  // nothing is prepared for "q/p/a.tex" yet.
  controller->fail(Operation::write, "p/a.tex", 1);
  Outcome written;
  fileSystem->writeData(threadsBytes("mine"), "p/a.tex", true, written.onError());
  ASSERT_TRUE(runUntil([&] { return written.done(); }));
  ASSERT_TRUE(fileSystem->hasUnsentLocalEditsAtPath("p/a.tex"));

  Outcome moved;
  // The folder is moved, not the file, so marks for everything below it have to be renamed:
  // "p/a.tex" becomes "q/p/a.tex". A mark left at the old path would let the next open overwrite
  // the moved copy with the remote text.
  fileSystem->moveItem(makeFileSystemItem("p", "vfs"), fileSystem, "q/p", moved.onError());
  ASSERT_TRUE(moved.done());
  EXPECT_EQ(moved.error, nullptr) << threadsMessage(moved.error);
  EXPECT_FALSE(fileSystem->hasUnsentLocalEditsAtPath("p/a.tex"));
  EXPECT_TRUE(fileSystem->hasUnsentLocalEditsAtPath("q/p/a.tex"));
  EXPECT_EQ(local("q/p/a.tex"), "mine");

  // The next open of the moved file sends the local copy.
  auto item = open("q/p/a.tex");
  EXPECT_EQ(controller->contents("q/p/a.tex"), "mine");
  (void)fileSystem->closeItem(item, nullptr);

  // Prepared again under the new path, so the next write leaves an unsent edit there.
  controller->fail(Operation::write, "q/p/a.tex", 1);
  Outcome again;
  fileSystem->writeData(threadsBytes("newer"), "q/p/a.tex", true, again.onError());
  ASSERT_TRUE(runUntil([&] { return again.done(); }));
  ASSERT_TRUE(fileSystem->hasUnsentLocalEditsAtPath("q/p/a.tex"));
  // Removing the folder drops the marks below it together with the local copies. A mark that
  // stayed would claim unsent text for a file that no longer exists.
  EXPECT_EQ(fileSystem->removeItem(makeFileSystemItem("q/p", "vfs")), nullptr);
  EXPECT_FALSE(fileSystem->hasUnsentLocalEditsAtPath("q/p/a.tex"));
  EXPECT_FALSE(fs::exists(scratch.path("mount/q/p")));
}

TEST_P(VirtualisedFileSystemThreads, ListedNamesThatAreNotPlainAreRefused) {
  using Entry = VirtualisedFileSystemController::FolderEntry;
  auto const file = VirtualisedFileSystemController::file;
  auto const folder = VirtualisedFileSystemController::folder;
  // Builds "x", NUL, "y" piece by piece, because a literal would stop at the NUL and give the
  // plain name "x".
  hxc::String withNul("x");
  withNul.appendCharacter(U'\0');
  withNul.appendCharacter(U'y');
  // Five of the six entries are refused: an empty name, the two dot names, a name with slashes
  // that would climb out of "p", and one with a NUL. They are left out one by one, and the listing
  // still succeeds with "fine.tex".
  controller->overrideListing("p", {Entry{"", 0, 0, file}, Entry{".", 0, 0, folder},
                                    Entry{"..", 0, 0, folder}, Entry{"a/../../etc", 0, 0, file},
                                    Entry{withNul, 0, 0, file}, Entry{"fine.tex", 3, 0, file}});
  auto [items, error] = fileSystem->contentsOfDirectory(makeFileSystemItem("p", "vfs"));
  ASSERT_EQ(error, nullptr) << threadsMessage(error);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->path.getStdString(), "p/fine.tex");
  // Nor does a refused name answer an existence or metadata query.
  EXPECT_FALSE(controller->metadataAtPath(hxc::String("p/") + withNul));
  EXPECT_FALSE(fileSystem->itemExistsAtPath(hxc::String("p/") + withNul));
  // Shows that the refusals above are due to the names and not to the replaced listing as a whole.
  EXPECT_TRUE(fileSystem->itemExistsAtPath("p/fine.tex"));
  EXPECT_EQ(controller->calls("open ").size(), 0u);
}

TEST_P(VirtualisedFileSystemThreads, WritesAreCheckedBeforeAnySession) {
  controller->addFile("p/a.tex", "kept");
  Outcome exists;
  // `false` forbids overwriting. The existing file is found before anything is written, so no
  // local copy appears that could later pass for an unsent edit.
  fileSystem->writeData(threadsBytes("x"), "p/a.tex", false, exists.onError());
  ASSERT_TRUE(exists.done()) << "answered on the calling thread";
  EXPECT_EQ(threadsMessage(exists.error), "File already exists! (Code 2).");
  EXPECT_FALSE(fs::exists(scratch.path("mount/p/a.tex")));

  Outcome noParent;
  // The parent "x/y" would have to be made first, but its own parent "x" is missing too. One
  // missing level is created, not two.
  fileSystem->writeData(threadsBytes("x"), "x/y/z.tex", false, noParent.onError());
  ASSERT_TRUE(noParent.done());
  EXPECT_EQ(threadsMessage(noParent.error),
            "Failed to create parent folder: Failed to ensure folder exists as the root "
            "path does not exist (error code 1).");

  Outcome newFolder;
  // "p" exists, so the missing folder "p/new" is made before the file is written into it.
  fileSystem->writeData(threadsBytes("fresh"), "/p/new/b.tex", false, newFolder.onError());
  ASSERT_TRUE(runUntil([&] { return newFolder.done(); }));
  EXPECT_EQ(newFolder.error, nullptr) << threadsMessage(newFolder.error);
  EXPECT_EQ(controller->contents("p/new/b.tex"), "fresh");
  EXPECT_EQ(local("p/new/b.tex"), "fresh");
  // The log covers the whole test: a single open, for the last write, means that the two refused
  // writes asked for no session.
  EXPECT_EQ(controller->calls("open ").size(), 1u);
}

TEST_P(VirtualisedFileSystemThreads, SavesSynchroniseOnlyWhenAskedTo) {
  controller->addFile("p/a.tex", "old");
  Outcome skipped;
  // Manual synchronising is off by default. The call then reports success at once and leaves the
  // text unsent.
  fileSystem->synchroniseSavedDocumentAtPath("p/a.tex", threadsBytes("x"), skipped.onError());
  ASSERT_TRUE(skipped.done());
  EXPECT_EQ(skipped.error, nullptr);
  EXPECT_TRUE(controller->log().empty()) << "the controller is not asked";

  fileSystem->manualSynchronising = true;
  auto item = open("p/a.tex");
  Outcome borrowed;
  // With the file open, the save goes through the session already held and completes on the
  // calling thread. It does not wait for the close, as `writeData` does.
  fileSystem->synchroniseSavedDocumentAtPath("/p/a.tex", threadsBytes("saved"), borrowed.onError());
  ASSERT_TRUE(borrowed.done()) << "the open file's session is borrowed, leading slash or not";
  EXPECT_EQ(borrowed.error, nullptr) << threadsMessage(borrowed.error);
  EXPECT_EQ(controller->contents("p/a.tex"), "saved");
  (void)fileSystem->closeItem(item, nullptr);

  Outcome own;
  fileSystem->synchroniseSavedDocumentAtPath("p/a.tex", threadsBytes("again"), own.onError());
  ASSERT_TRUE(runUntil([&] { return own.done(); }));
  EXPECT_EQ(own.error, nullptr) << threadsMessage(own.error);
  EXPECT_EQ(controller->contents("p/a.tex"), "again");
  // One open for the document and one for the save after it was closed. The save in between
  // borrowed.
  EXPECT_EQ(controller->opens(), 2);
  EXPECT_FALSE(fileSystem->hasUnsentLocalEditsAtPath("p/a.tex"));
}

TEST_P(VirtualisedFileSystemThreads, RequestsFromManyThreadsEachCompleteOnce) {
  // Three files for four threads, so at least two threads meet on one path and their requests have
  // to queue.
  for (int n = 0; n < 3; ++n) {
    controller->addFile("p/f" + std::to_string(n), "start");
  }
  constexpr int kThreads = 4;
  constexpr int kRounds = 8;
  std::vector<std::unique_ptr<Outcome>> outcomes;
  for (int i = 0; i < kThreads * kRounds * 2; ++i) {
    // Kept behind pointers because an `Outcome` cannot be moved and its completions hold its
    // address, which a growing vector of plain objects would change.
    outcomes.push_back(std::make_unique<Outcome>());
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        std::string const path = "p/f" + std::to_string((t + r) % 3);
        // Gives each thread and round two slots of its own, one for the write and the next for the
        // read. Thread 1 in round 2 uses (1 * 8 + 2) * 2 = 20 and 21, and the last pair is 62 and
        // 63 of 64. No slot is shared, so the threads need no lock.
        int const index = (t * kRounds + r) * 2;
        fileSystem->writeData(threadsBytes("t" + std::to_string(t)), path.c_str(), true,
                              outcomes[index]->onError());
        fileSystem->readData(path.c_str(), outcomes[index + 1]->onData());
      }
    });
  }
  for (auto& thread : threads) {
    // The main loop does not turn while the test joins, so `writeData` and `readData` must return
    // without waiting for the application queue.
    thread.join();
  }
  ASSERT_TRUE(runUntil([&] {
    for (auto const& outcome : outcomes) {
      if (!outcome->done()) {
        return false;
      }
    }
    return true;
  }));
  // Lets stray work finish before counting. A completion called a second time after the wait above
  // would otherwise go unnoticed.
  drain();
  for (auto const& outcome : outcomes) {
    EXPECT_EQ(outcome->calls.load(), 1);
    EXPECT_EQ(outcome->error, nullptr) << threadsMessage(outcome->error);
  }
  EXPECT_EQ(controller->refusedAsAlreadyOpen(), 0) << "never two sessions on one file";
  // No file is held open here, so no request can borrow: 4 threads * 8 rounds * 2 requests make 64
  // sessions.
  EXPECT_EQ(controller->opens(), kThreads * kRounds * 2);
  EXPECT_EQ(controller->opens(), controller->closes());
}

TEST_P(VirtualisedFileSystemThreads, TheFileSystemIsNotKeptAliveByItsFileStates) {
  controller->addFile("p/a.tex", "a");
  auto item = open("p/a.tex");
  std::weak_ptr<VirtualisedFileSystem> weak = fileSystem;
  std::weak_ptr<VirtualisedFileSystemFileStateManager> weakManager = manager;
  // The fixture holds its own strong pointers to the file states and the file system, and both
  // must go before the weak ones can expire. `TearDown` still works afterwards, as it uses the
  // controller alone.
  manager.reset();
  fileSystem.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(weakManager.expired());
  EXPECT_EQ(controller->closes(), 1)
      << "a session still held is given back when the file states go";
  // A remote change to a session whose file system is gone alerts no one.
  controller->sendEvent("p/a.tex", VirtualisedFileSystemEditSession::remoteChange);
  drain();
  EXPECT_TRUE(alertTexts().empty());
}

// Runs each test above twice, once per mode. The last argument names the runs, so a failure report
// ends in "Synchronous" or "Asynchronous" instead of a bare index. The names have to differ from
// each other and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Modes, VirtualisedFileSystemThreads,
                         ::testing::Values(Mode::synchronous, Mode::asynchronous),
                         [](::testing::TestParamInfo<Mode> const& info) {
                           return info.param == Mode::synchronous ? "Synchronous" : "Asynchronous";
                         });

} // namespace
} // namespace zd
