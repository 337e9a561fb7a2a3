// zdc::DocumentSyncController: the editor-side controller of one live document. It owns the
// document's session (from the session pool), turns the user's changes into commits, applies
// what the server sends through the document's mediator blocks, hands conflicts to a document
// merger, and moves the document's storage when a file made offline gets its firm id.
//
// Threads: the session works on the application queue (or the queue given to init), where it
// calls the delegate operations; the editor calls replaceCharacters and the rest there too.
// init blocks its caller until the pool answers (at most kSessionWaitSeconds); it must not run
// on the session's queue. No lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "collab/ClientSession.h"
#include "collab/ClientSessionPool.h"
#include "common/core/Range.h"

namespace zdc {

enum EClientSessionDiffResult : int32_t { kDiffResultEqual = 1, kDiffResultInsert = 2, kDiffResultDelete = 3 };

class DocumentMerger {
public:
  struct Merge {
    hxc::String ours;
    hxc::String theirs;
    bool cancellable = false;
    std::function<void(bool accepted, hxc::String const& text)> completion;
  };
  virtual ~DocumentMerger() = default;
  virtual void presentMerge(std::shared_ptr<Merge> const& merge) = 0;
};

class DocumentSyncController : public ClientSessionDelegate,
                               public std::enable_shared_from_this<DocumentSyncController> {
public:
  static constexpr double kSessionWaitSeconds = 30.0;

  struct Mediator {
    std::function<void(hxc::String const&)> setEditorStringBlock;
    std::function<void(EUIMessageType, hxc::String const&)> uiMessageBlock;
    std::function<void(EClientSessionEvent)> sessionEventBlock;
    std::function<void(std::function<void()> const&)> runBlock;
    std::function<std::shared_ptr<hxc::BaseError<>>()> fileDeletedBlock;
    std::function<std::shared_ptr<hxc::BaseError<>>(hxc::String const&, hxc::String const&)> filePathChangedBlock;
    std::function<void(hxc::Range, hxc::String const&)> replaceCharactersBlock;
  };

  // queue: where the session works; null means the application queue.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<ClientSessionPool> const& pool,
                                                      std::shared_ptr<ClientSessionCredentials> const& credentials,
                                                      std::shared_ptr<Mediator> const& mediator,
                                                      std::shared_ptr<hxc::Queue> const& queue = nullptr);
  [[nodiscard]] std::shared_ptr<DocumentStorage::Metadata> metadata() const;
  // A document made offline got its firm id: its storage moves to the firm location and the
  // session reconnects under it. The work runs on the session's queue, through the mediator's
  // runBlock, and holds its own copies of what it reads; the completion (which may be empty) gets
  // its error there, once the work has run. Without a mediator or its runBlock the completion is
  // called at once with the error.
  using CredentialsCompletion = std::function<void(std::shared_ptr<hxc::BaseError<>> const&)>;
  void liveCredentialsDidBecomeAvailable(std::shared_ptr<ClientSessionCredentials> const& credentials,
                                         CredentialsCompletion completion);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> localFileAtOldPathGainedNewRemotePath(hxc::String const& oldPath,
                                                                                        hxc::String const& newPath);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> fileRemotelyDeleted();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> surrenderSession();
  void setMerger(std::shared_ptr<DocumentMerger> const& merger);
  void manualSync();
  [[nodiscard]] EClientSessionCommitResult replaceCharacters(hxc::String const& replaced, int64_t index,
                                                             hxc::String const& replacement, uint32_t documentHash);
  void forceSessionToOverwriteEditor();
  void panicSession(hxc::String const& text);
  [[nodiscard]] EClientSessionCommitResult forceLocalDocument(hxc::String const& text);
  static void computeDiff(hxc::String const& text1, hxc::String const& text2,
                          std::function<void(EClientSessionDiffResult, hxc::String const&)> const& callback);
  // The commits that turn one text into another, smallest first by the diff engine.
  [[nodiscard]] static std::vector<Commit> commitsTurning(hxc::String const& from, hxc::String const& to);

  void applyCommits(std::vector<Commit>& commits) override;
  void doMerge() override;
  void handleUIMessage(EUIMessageType type, hxc::String text) override;
  void setEditorString(hxc::String const& text) override;
  void handleEvent(EClientSessionEvent event) override;

  [[nodiscard]] ClientSession* session() const { return _session.get(); }
  [[nodiscard]] std::shared_ptr<Mediator> const& mediator() const { return _mediator; }
  // The queue the session works on.
  [[nodiscard]] std::shared_ptr<hxc::Queue> const& queue() const { return _queue; }

private:
  // The work of liveCredentialsDidBecomeAvailable, on the session's queue.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _moveToFirmLocation(ClientSessionCredentials const& credentials);

  std::shared_ptr<ClientSessionPool> _pool;
  std::unique_ptr<ClientSession> _session;
  std::shared_ptr<Mediator> _mediator;
  std::shared_ptr<DocumentMerger> _merger;
  std::shared_ptr<hxc::Queue> _queue;
};

} // namespace zdc
