// The interfaces between an open document and live collaboration on a cloud-project file: the
// signed-in account (finding the project and file record of a path, obtaining and giving back a
// live-document session), the session itself, and the mediator of callbacks through which the
// session reaches the document. The cloud and collaboration clients implement the first two;
// tests use doubles.
//
// Threads: the session may call the mediator from any thread; the document's callbacks move
// their work to the application queue and hold the document weakly. runBlockWhileApplyingEdits
// runs its block at once when called on the application queue and later, on that queue, from
// any other thread: a block handed to it must own what it reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Range.h"
#include "common/core/String.h"

namespace zdc {
class DocumentMerger;
}

namespace zd {

// The seven callbacks of a live-document session, in order; any may be empty.
struct DocumentSyncMediator {
  std::function<void(hxc::String const&)> setEditorString;
  std::function<void(int32_t, hxc::String const&)> handleUIMessage;
  std::function<void(int32_t)> handleEvent;
  std::function<void(std::function<void()> const&)> runBlockWhileApplyingEdits;
  std::function<void()> fileRemotelyDeleted;
  std::function<void(hxc::String const&, hxc::String const&)> localFileMoved;
  std::function<void(hxc::Range const&, hxc::String const&)> replaceCharacters;
};

// A live-document session of one file.
class DocumentSyncSession {
public:
  virtual ~DocumentSyncSession() = default;

  virtual void setMerger(std::shared_ptr<zdc::DocumentMerger> const& merger) = 0;
  // The session's text replaces the editor's.
  virtual void forceSessionToOverwriteEditor() = 0;
};

// What a path resolves to among the cloud projects.
struct DocumentCloudLookup {
  bool hasProject = false;
  hxc::String projectIdentifier;
  hxc::String projectPubId;
  bool hasFile = false;
  hxc::String fileIdentifier;
  hxc::String fileName;
  hxc::String fileAccessKey;
  std::shared_ptr<hxc::BaseError<>> error;
};

// The signed-in cloud account with its project cache and sync-content manager.
class DocumentCloudAccount {
public:
  virtual ~DocumentCloudAccount() = default;

  [[nodiscard]] virtual bool signedIn() = 0;
  [[nodiscard]] virtual DocumentCloudLookup search(hxc::String const& localPath) = 0;
  [[nodiscard]] virtual std::pair<std::shared_ptr<DocumentSyncSession>, std::shared_ptr<hxc::BaseError<>>>
  obtainSyncController(hxc::String const& fileIdentifier, hxc::String const& accessKey,
                       std::shared_ptr<DocumentSyncMediator> const& mediator) = 0;
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  surrenderSyncController(std::shared_ptr<DocumentSyncSession> const& session) = 0;
};

} // namespace zd
