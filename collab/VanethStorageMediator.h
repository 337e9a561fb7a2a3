// zdw::VanethStorageMediator: a short-lived session delegate through which the sync-content
// manager reads or replaces the text of one sync file without an editor. It makes the
// document's storage container, gets a session (its own for a fetch, the pool's for a write),
// connects it, reports when the session holds the server's document (Ready), when the exchange
// is over (Finished) or when it could not be had (Failed), and disconnects again.
//
// Ready needs the server's head: a refused handshake or a connection that ends before the
// first head is a failure, not a document. Offline, a fetch of a document with a stored history
// reports it as Stale (the stored text, possibly behind the server) and then Finished.
//
// Threads: the session and every report run on the mediator's own serial queue. start keeps
// the mediator alive (a reference to itself) until its last report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "collab/ClientSession.h"
#include "collab/ClientSessionPool.h"

namespace hxc {
class Queue;
class ConnectivityProvider;
} // namespace hxc

namespace zdw {

enum class EDocumentManipulationStatus : int32_t { Failed = 0, Ready = 1, Finished = 2, Stale = 3 };

class VanethStorageMediator : public zdc::ClientSessionDelegate,
                              public std::enable_shared_from_this<VanethStorageMediator> {
public:
  enum Mode : int32_t { Fetch = 0, Write = 1 };
  using Completion = std::function<void(EDocumentManipulationStatus, zdc::ClientSession*)>;

  static constexpr double kSessionWaitSeconds = 30.0;

  // pool: where a write's session comes from; null means the default pool.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(Mode mode,
                                                      std::shared_ptr<zdc::ClientSessionCredentials> const& credentials,
                                                      bool failIfSessionExists, Completion const& completion,
                                                      std::shared_ptr<hxc::ConnectivityProvider> const& connectivity,
                                                      std::shared_ptr<zdc::ClientSessionPool> const& pool = nullptr);
  void start();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> surrenderSession();

  void applyCommits(std::vector<zdc::Commit>&) override {}
  void doMerge() override;
  void handleUIMessage(zdc::EUIMessageType type, hxc::String text) override;
  void setEditorString(hxc::String const&) override {}
  void handleEvent(zdc::EClientSessionEvent event) override;

  [[nodiscard]] std::shared_ptr<hxc::Queue> const& queue() const { return _queue; }
  [[nodiscard]] bool hasSession() const { return static_cast<bool>(_session); }

private:
  void _reportReady();
  void _reportFailed();
  void _reportFinished();
  void _report(EDocumentManipulationStatus status, zdc::ClientSession* session);

  Mode _mode = Fetch;
  std::unique_ptr<zdc::ClientSession> _session;
  std::shared_ptr<zdc::ClientSessionPool> _pool;
  std::shared_ptr<hxc::Queue> _queue;
  bool _failureReported = false;
  bool _readyReported = false;
  bool _finishedReported = false;
  bool _firstHeadReceived = false;
  Completion _completion;
  std::shared_ptr<VanethStorageMediator> _selfReference;
};

} // namespace zdw
