// A live-collaboration client for the tests: a document store in a temporary folder, a
// session on its own serial queue over the TLS provider, and an "editor" (the delegate) whose
// text follows what the session tells it. Everything the editor holds is touched on the
// session queue only; onQueue runs a function there and waits for it (bounded).
#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collab/ClientSession.h"
#include "collab/ClientSessionImpl.h"
#include "collab/SecureTransportConnector.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "common/system/TemporaryFiles.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc::test {

inline std::string collabReadTextFile(std::string const& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CollabEditor : public ClientSessionDelegate {
public:
  void applyCommits(std::vector<Commit>& commits) override {
    for (auto const& commit : commits) {
      commit.applyToString(text);
    }
    applyCalls += 1;
  }
  void doMerge() override {
    std::lock_guard lock(_lock);
    merges += 1;
    _condition.notify_all();
  }
  void handleUIMessage(EUIMessageType type, hxc::String text) override {
    std::lock_guard lock(_lock);
    uiMessages.emplace_back(type, text.getStdString());
    _condition.notify_all();
  }
  void setEditorString(hxc::String const& value) override { text = value; }
  void handleEvent(EClientSessionEvent event) override {
    std::lock_guard lock(_lock);
    events.push_back(event);
    _condition.notify_all();
  }

  // Waits (bounded) until the event has been raised at least count times.
  bool waitForEvent(EClientSessionEvent event, size_t count = 1, double seconds = 20) {
    std::unique_lock lock(_lock);
    return _condition.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      return static_cast<size_t>(std::count(events.begin(), events.end(), event)) >= count;
    });
  }
  bool waitForUIMessage(std::string const& text, double seconds = 20) {
    std::unique_lock lock(_lock);
    return _condition.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      return std::any_of(uiMessages.begin(), uiMessages.end(), [&](auto const& m) { return m.second == text; });
    });
  }
  size_t eventCount(EClientSessionEvent event) {
    std::lock_guard lock(_lock);
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
  }
  std::vector<EClientSessionEvent> eventsSoFar() {
    std::lock_guard lock(_lock);
    return events;
  }

  // Session queue only.
  hxc::String text;
  int applyCalls = 0;

private:
  std::mutex _lock;
  std::condition_variable _condition;
  std::vector<EClientSessionEvent> events;
  std::vector<std::pair<EUIMessageType, std::string>> uiMessages;
  int merges = 0;
};

class CollabClient {
public:
  CollabClient(hxc::String const& storageRoot, int port, uint32_t clientId, int64_t documentId,
               std::string const& pinnedPEM, std::shared_ptr<ConnectorProvider> provider = nullptr) {
    store = std::make_shared<DocumentStore>();
    if (store->init(storageRoot, DocumentStore::kFlat)) {
      return;
    }
    auto [made, error] = store->createDocumentStorageContainer(documentId, "key-" + std::to_string(documentId));
    container = made;
    queue = hxc::QueueManager::createQueue();
    connectivity = std::make_shared<hxc::ConnectivityProxy>();
    (void)connectivity->init();
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    editor = std::make_shared<CollabEditor>();
    auto credentials = std::make_shared<ClientSessionCredentials>();
    credentials->safeInit(port, clientId, documentId, "key");
    session = std::make_unique<ClientSession>();
    ready = container && !session->init(credentials, container, editor, queue,
                                        provider ? provider : std::make_shared<SecureTransportConnectorProvider>(pinnedPEM),
                                        connectivity);
    if (ready) {
      onQueue([this] {
        session->implementation()->setServerHost("127.0.0.1");
        editor->text = session->currentProvisionalString();
      });
    }
  }
  ~CollabClient() {
    if (ready) {
      onQueue([this] { session->setConnected(false); });
    }
  }

  // Runs fn on the session queue and waits for it (at most 20 s).
  bool onQueue(std::function<void()> const& fn) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    queue->dispatch([fn, done] {
      fn();
      done->set_value();
    });
    return future.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }

  // One local edit, as an editor makes it: the commit with the hash of the text after it.
  EClientSessionCommitResult edit(int64_t index, int64_t length, hxc::String const& replacement, bool sync = true) {
    EClientSessionCommitResult result = EClientSessionCommitResult::HashMismatch;
    onQueue([&] {
      hxc::String after = editor->text;
      Commit commit = collabMakeCommit(
          index, editor->text.substring(static_cast<unsigned long>(index), static_cast<unsigned long>(length)),
          replacement);
      commit.applyToString(after);
      commit.provisionalRevision.docHash = documentHash(after);
      result = session->commit(commit);
      if (result == EClientSessionCommitResult::Accepted) {
        editor->text = after;
        if (sync) {
          session->syncQueue();
        }
      }
    });
    return result;
  }

  // A random insertion, deletion or replacement (astral characters among the letters).
  void randomEdit(std::mt19937& random) {
    onQueue([&] {
      hxc::String const& text = editor->text;
      int64_t const length = static_cast<int64_t>(text.length());
      std::uniform_int_distribution<int64_t> at(0, length);
      int64_t const index = at(random);
      std::uniform_int_distribution<int64_t> span(0, std::min<int64_t>(6, length - index));
      int64_t const removed = std::uniform_int_distribution<int>(0, 2)(random) == 0 ? 0 : span(random);
      hxc::String const inserted = collabStringFromCodepoints(collabRandomText(random, 4));
      hxc::String after = text;
      Commit commit = collabMakeCommit(
          index, text.substring(static_cast<unsigned long>(index), static_cast<unsigned long>(removed)), inserted);
      commit.applyToString(after);
      commit.provisionalRevision.docHash = documentHash(after);
      if (session->commit(commit) == EClientSessionCommitResult::Accepted) {
        editor->text = after;
        session->syncQueue();
      } else {
        mismatches += 1;
      }
    });
  }

  struct Snapshot {
    hxc::String text;
    hxc::String provisional;
    CommitNumber firmHead;
    uint64_t provisionalCount = 0;
    bool connected = false;
  };
  Snapshot snapshot() {
    Snapshot shot;
    onQueue([&] {
      auto const& impl = session->implementation();
      // Copied through bytes: a String copy shares its storage, which the queue may go on
      // changing while the copy is read on another thread.
      shot.text = hxc::String(editor->text.getStdString());
      shot.provisional = hxc::String(session->currentProvisionalString().getStdString());
      shot.firmHead = impl->firmQueue()->head();
      shot.provisionalCount = impl->provisionalQueue()->size();
      shot.connected = impl->connected();
    });
    return shot;
  }

  bool ready = false;
  int mismatches = 0;
  std::shared_ptr<DocumentStore> store;
  std::shared_ptr<DocumentStorageContainer> container;
  std::shared_ptr<hxc::Queue> queue;
  std::shared_ptr<hxc::ConnectivityProxy> connectivity;
  std::shared_ptr<CollabEditor> editor;
  std::unique_ptr<ClientSession> session;
};

} // namespace zdc::test

namespace zdc::test {

// The TLS provider, aimed at 127.0.0.1 whatever host the session asks for.
class CollabLoopbackProvider : public ConnectorProvider {
public:
  explicit CollabLoopbackProvider(std::string pinned) : _inner(std::move(pinned)) {}
  std::shared_ptr<Connector> getConnector(hxc::String const&, int port) override {
    return _inner.getConnector("127.0.0.1", port);
  }

private:
  SecureTransportConnectorProvider _inner;
};

} // namespace zdc::test
