// The session pool: one session per document, waiting requests served in order when the
// session is given back, refusals with their codes, answers never on the caller's thread, and
// a document re-keyed after its id moved.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "collab/ClientSessionPool.h"
#include "tests/collab/CollabSessionHarness.h"

namespace zdc {
namespace {

// Collects the pool's answers, in the order they arrive.
class PoolAnswers {
public:
  // One slot per callback run. The tests expect either a session or an error in it; the thread id
  // is kept so they can check that the answer did not come on their own thread.
  struct Answer {
    std::string name;
    std::unique_ptr<ClientSession> session;
    std::shared_ptr<hxc::BaseError<ClientSessionPool::NewSessionRequest::EErrorCode>> error;
    std::thread::id thread;
  };
  // The name is copied into the callback, so answers can be told apart when they share a document
  // id. The callback holds a plain pointer to this collector, which must outlive the requests made
  // with it.
  ClientSessionPool::NewSessionRequest::Callback callbackNamed(std::string name) {
    return [this, name](std::unique_ptr<ClientSession> session, auto error) {
      std::lock_guard lock(_lock);
      answers.push_back({name, std::move(session), error, std::this_thread::get_id()});
      _condition.notify_all();
    };
  }
  // Counts answers since the start, taken ones included, because take() leaves its slot in place.
  // Returns false if the count is not reached within 20 seconds.
  bool waitFor(size_t count) {
    std::unique_lock lock(_lock);
    return _condition.wait_for(lock, std::chrono::seconds(20), [&] { return answers.size() >= count; });
  }
  // Moves the answer out but keeps the emptied slot, so an index stays the arrival number: after
  // take(0) the next answer is still index 1. Taking the same index twice gives a null session,
  // and an index not yet reached throws.
  Answer take(size_t index) {
    std::lock_guard lock(_lock);
    return std::move(answers.at(index));
  }
  size_t count() {
    std::lock_guard lock(_lock);
    return answers.size();
  }

private:
  std::mutex _lock;
  std::condition_variable _condition;
  std::vector<Answer> answers;
};

class ClientSessionPoolThreads : public ::testing::Test {
protected:
  void SetUp() override {
    _folder = hxc::getTemporaryFile("pool");
    _store = std::make_shared<DocumentStore>();
    ASSERT_EQ(_store->init(_folder->path(), DocumentStore::kFlat), nullptr);
    ASSERT_EQ(_pool.init(_store), nullptr);
    _connectivity = std::make_shared<hxc::ConnectivityProxy>();
    (void)_connectivity->init();
    _queue = hxc::QueueManager::createQueue();
  }

  std::shared_ptr<ClientSessionPool::NewSessionRequest> _request(int64_t id, std::string const& name,
                                                                 bool failIfExists = false) {
    auto request = std::make_shared<ClientSessionPool::NewSessionRequest>();
    request->credentials = std::make_shared<ClientSessionCredentials>();
    request->credentials->safeInit(1, 5, id, "k");
    // Ids below 1 get no storage container, so a bad id reaches the pool with nothing created for
    // it on disk.
    if (id > 0) {
      request->storageContainer = _store->createDocumentStorageContainer(id, "k").first;
    }
    request->delegate = _editor;
    request->queue = _queue;
    request->connectivityProvider = _connectivity;
    request->callback = _answers.callbackNamed(name);
    request->failIfSessionExists = failIfExists;
    return request;
  }

  // Declared first and so released last, after the pool and the store that work inside this
  // folder.
  std::shared_ptr<hxc::TemporaryFileSystemItem> _folder;
  std::shared_ptr<DocumentStore> _store;
  ClientSessionPool _pool;
  std::shared_ptr<hxc::ConnectivityProxy> _connectivity;
  std::shared_ptr<hxc::Queue> _queue;
  std::shared_ptr<test::CollabEditor> _editor = std::make_shared<test::CollabEditor>();
  PoolAnswers _answers;
};

TEST_F(ClientSessionPoolThreads, RefusesBadIdsOnAnotherThread) {
  _pool.createNewSession(_request(0, "zero"));
  _pool.createNewSession(_request(-1, "minus"));
  ASSERT_TRUE(_answers.waitFor(2));
  for (size_t i = 0; i < 2; ++i) {
    auto answer = _answers.take(i);
    EXPECT_FALSE(answer.session);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, ClientSessionPool::NewSessionRequest::kInvalidRequest);
    // The expected id is picked by the answer's name, so the check holds in whichever order the
    // two refusals arrive.
    EXPECT_EQ(answer.error->message.getStdString(),
              "Client session requested for bad document id " + std::string(answer.name == "zero" ? "0" : "-1"));
    EXPECT_NE(answer.thread, std::this_thread::get_id());
  }
  // A request without a callback is dropped without a word.
  auto silent = _request(7, "silent");
  silent->callback = nullptr;
  _pool.createNewSession(silent);
  EXPECT_FALSE(_pool.isActive(7));
}

TEST_F(ClientSessionPoolThreads, WaitingRequestsAreServedInOrderOnSurrender) {
  _pool.createNewSession(_request(7, "first"));
  ASSERT_TRUE(_answers.waitFor(1));
  auto first = _answers.take(0);
  ASSERT_TRUE(first.session);
  EXPECT_NE(first.thread, std::this_thread::get_id());

  // With failIfSessionExists set, the request is refused at once instead of joining the queue,
  // which is why the pending count below is 3 and not 4.
  _pool.createNewSession(_request(7, "exists", true));
  ASSERT_TRUE(_answers.waitFor(2));
  auto exists = _answers.take(1);
  ASSERT_TRUE(exists.error);
  EXPECT_EQ(exists.error->code, ClientSessionPool::NewSessionRequest::kSessionExists);
  EXPECT_EQ(exists.error->message.getStdString(), "Client session already exists for document 7");

  for (auto name : {"A", "B", "C"}) {
    _pool.createNewSession(_request(7, name));
  }
  EXPECT_EQ(_pool.pendingRequestCount(7), 3u);
  EXPECT_EQ(_pool.surrenderSession(std::move(first.session)), nullptr);
  // Slots 0 and 1 were used by "first" and "exists", so the waiting requests start at slot 2. For
  // served = 1 the test waits for 4 answers, takes slot 3 and expects "B".
  for (size_t served = 0; served < 3; ++served) {
    ASSERT_TRUE(_answers.waitFor(3 + served));
    auto answer = _answers.take(2 + served);
    EXPECT_EQ(answer.name, std::string(1, static_cast<char>('A' + served)));
    ASSERT_TRUE(answer.session);
    // Giving this session back is what lets the next waiting request be served; the last one
    // leaves the document inactive.
    EXPECT_EQ(_pool.surrenderSession(std::move(answer.session)), nullptr);
  }
  EXPECT_FALSE(_pool.isActive(7));
  EXPECT_EQ(_pool.pendingRequestCount(7), 0u);
}

TEST_F(ClientSessionPoolThreads, CreationFailuresAndUnknownSurrenders) {
  auto broken = _request(7, "broken");
  broken->storageContainer = nullptr;
  _pool.createNewSession(broken);
  ASSERT_TRUE(_answers.waitFor(1));
  auto answer = _answers.take(0);
  ASSERT_TRUE(answer.error);
  EXPECT_EQ(answer.error->code, ClientSessionPool::NewSessionRequest::kCreationFailed);
  // rfind with position 0 finds the prefix only at the very start. The reason that follows it is
  // left open.
  EXPECT_EQ(answer.error->message.getStdString().rfind("Failed to create a new client session: ", 0), 0u);
  EXPECT_FALSE(_pool.isActive(7));

  // The same id can be opened after a failure, so the failed attempt must leave no entry behind.
  _pool.createNewSession(_request(7, "next"));
  ASSERT_TRUE(_answers.waitFor(2));
  auto next = _answers.take(1);
  ASSERT_TRUE(next.session);

  // This session was never handed out by the pool. Its refusal must not disturb the live session
  // of document 7, which is surrendered normally afterwards.
  auto stray = std::make_unique<ClientSession>();
  auto error = _pool.surrenderSession(std::move(stray));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message.getStdString(), "No previously created session exists for this session.");
  EXPECT_TRUE(_pool.isActive(7));
  EXPECT_EQ(_pool.surrenderSession(std::move(next.session)), nullptr);
}

TEST_F(ClientSessionPoolThreads, ADocumentWhoseIdMovedIsSurrenderedUnderItsNewId) {
  _pool.createNewSession(_request(7, "moving"));
  ASSERT_TRUE(_answers.waitFor(1));
  auto answer = _answers.take(0);
  ASSERT_TRUE(answer.session);
  _pool.createNewSession(_request(7, "waiting"));
  auto metadata = answer.session->metadata();
  // The id is moved in two places: here in the session's own metadata, and then in the pool's
  // entry by moveDocument.
  ASSERT_EQ(metadata->update(8, "k", _folder->path().stringByAppendingPathComponent("8")), nullptr);
  _pool.moveDocument(7, 8);
  EXPECT_FALSE(_pool.isActive(7));
  EXPECT_TRUE(_pool.isActive(8));
  // The waiting request was made for document 7 but has to follow the entry to 8, where the next
  // surrender serves it.
  EXPECT_EQ(_pool.pendingRequestCount(8), 1u);
  EXPECT_EQ(_pool.surrenderSession(std::move(answer.session)), nullptr);
  ASSERT_TRUE(_answers.waitFor(2));
  auto waiting = _answers.take(1);
  ASSERT_TRUE(waiting.session);
  EXPECT_EQ(_pool.surrenderSession(std::move(waiting.session)), nullptr);
  EXPECT_FALSE(_pool.isActive(8));
}

TEST(ClientSessionPool, InitNeedsAStore) {
  ClientSessionPool pool;
  auto error = pool.init(nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message.getStdString(), "Cannot create a client session pool without a document store.");
}

} // namespace
} // namespace zdc
