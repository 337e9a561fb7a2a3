// zd::VanethDocumentCloudAccount: the signed-in cloud account as an open document sees it
// (DocumentCloudAccount): a document's local path is looked up among the cloud projects through
// the project manager, and a file of a cloud project gets its live-document controller from the
// account's sync-content manager, wrapped as the editor's session (VanethDocumentSyncSession),
// so that typed edits go to the live session and the session's edits reach the document.
//
// The process keeps one (processAccount), installed by the application at start-up over the same
// VanethAccount as the cloud-project file system; documents made before that, and command-line
// tools, have none.
//
// Threads: any; the account is read afresh at every call (an account signed out meanwhile finds
// nothing).
#pragma once

#include <memory>

#include "core/documents/DocumentCollaboration.h"
#include "core/editor/EditorDisplayProtocol.h"

namespace zdc {
class DocumentSyncController;
}

namespace zd {

class VanethAccount;

// One live-document controller as the document and its editor drive it.
class VanethDocumentSyncSession final : public EditorSyncSession {
public:
  explicit VanethDocumentSyncSession(std::shared_ptr<zdc::DocumentSyncController> controller)
      : _controller(std::move(controller)) {}

  [[nodiscard]] std::shared_ptr<zdc::DocumentSyncController> const& controller() const { return _controller; }

  void setMerger(std::shared_ptr<zdc::DocumentMerger> const& merger) override;
  void forceSessionToOverwriteEditor() override;
  int32_t replaceCharacters(hxc::String const& replaced, int64_t location, hxc::String const& text,
                            uint32_t hash) override;
  void panicSession(hxc::String const& text) override;
  void manualSync() override;

private:
  std::shared_ptr<zdc::DocumentSyncController> _controller;
};

class VanethDocumentCloudAccount final : public DocumentCloudAccount {
public:
  explicit VanethDocumentCloudAccount(std::shared_ptr<VanethAccount> account) : _account(std::move(account)) {}

  bool signedIn() override;
  // The project and file the path names: a path in the cloud projects' local mirror, as the
  // project manager translates it. Nothing found (no project) for any other path.
  DocumentCloudLookup search(hxc::String const& localPath) override;
  // The file's controller from the sync-content manager (the identifier is the file's number).
  // Errors: "Not signed into Zendri Vaneth.", "Not a cloud file identifier: <id>.", the
  // manager's.
  std::pair<std::shared_ptr<DocumentSyncSession>, std::shared_ptr<hxc::BaseError<>>>
  obtainSyncController(hxc::String const& fileIdentifier, hxc::String const& accessKey,
                       std::shared_ptr<DocumentSyncMediator> const& mediator) override;
  std::shared_ptr<hxc::BaseError<>> surrenderSyncController(std::shared_ptr<DocumentSyncSession> const& session) override;

  // The account every document the application opens is made with (null: none).
  static void setProcessAccount(std::shared_ptr<DocumentCloudAccount> account);
  [[nodiscard]] static std::shared_ptr<DocumentCloudAccount> processAccount();

private:
  std::shared_ptr<VanethAccount> _account;
};

} // namespace zd
