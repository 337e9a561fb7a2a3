// zd::VanethDocumentCloudAccount: cloud lookups and live-document controllers for documents.
#include "core/vanethfs/VanethDocumentCloudAccount.h"

#include <charconv>
#include <mutex>
#include <string>

#include "collab/DocumentSyncController.h"
#include "collab/SyncContentManager.h"
#include "core/vanethfs/VanethAccount.h"
#include "web/Folder.h"
#include "web/Project.h"
#include "web/ProjectManager.h"

namespace zd {

namespace {

// A static inside a function is made on first use, and C++ guards that initialisation between
// threads, so the account can be set or read even while other static objects are still being
// constructed.
std::mutex& vanethDocumentAccountMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the one slot of the process; hold the mutex above for as long as that
// reference is used.
std::shared_ptr<DocumentCloudAccount>& vanethDocumentProcessAccount() {
  static std::shared_ptr<DocumentCloudAccount> account;
  return account;
}

// The mediator the live-document controller calls, over the document's callbacks.
std::shared_ptr<zdc::DocumentSyncController::Mediator>
vanethControllerMediator(std::shared_ptr<DocumentSyncMediator> const& document) {
  auto mediator = std::make_shared<zdc::DocumentSyncController::Mediator>();
  if (!document) {
    return mediator;
  }
  // Passed on directly, so an unset callback stays unset. The ones wrapped in a lambda below are
  // tested first, because a wrapper around an empty callback would look set to the controller and
  // fail when called.
  mediator->setEditorStringBlock = document->setEditorString;
  if (document->handleUIMessage) {
    // Copying the callback means the wrapper does not depend on the lifetime of the document's
    // mediator; a callback replaced there later is not picked up.
    auto handle = document->handleUIMessage;
    mediator->uiMessageBlock = [handle](zdc::EUIMessageType type, hxc::String const& text) {
      handle(static_cast<int32_t>(type), text);
    };
  }
  if (document->handleEvent) {
    auto handle = document->handleEvent;
    mediator->sessionEventBlock = [handle](zdc::EClientSessionEvent event) { handle(static_cast<int32_t>(event)); };
  }
  mediator->runBlock = document->runBlockWhileApplyingEdits;
  if (document->fileRemotelyDeleted) {
    auto deleted = document->fileRemotelyDeleted;
    // The controller expects an error or null, and the document's callback reports nothing back,
    // so the answer is null each time.
    mediator->fileDeletedBlock = [deleted]() -> std::shared_ptr<hxc::BaseError<>> {
      deleted();
      return nullptr;
    };
  }
  if (document->localFileMoved) {
    auto moved = document->localFileMoved;
    mediator->filePathChangedBlock = [moved](hxc::String const& from,
                                             hxc::String const& to) -> std::shared_ptr<hxc::BaseError<>> {
      moved(from, to);
      return nullptr;
    };
  }
  if (document->replaceCharacters) {
    auto replace = document->replaceCharacters;
    mediator->replaceCharactersBlock = [replace](hxc::Range range, hxc::String const& text) { replace(range, text); };
  }
  return mediator;
}

} // namespace

// ---- VanethDocumentSyncSession ----

void VanethDocumentSyncSession::setMerger(std::shared_ptr<zdc::DocumentMerger> const& merger) {
  _controller->setMerger(merger);
}

void VanethDocumentSyncSession::forceSessionToOverwriteEditor() { _controller->forceSessionToOverwriteEditor(); }

int32_t VanethDocumentSyncSession::replaceCharacters(hxc::String const& replaced, int64_t location,
                                                     hxc::String const& text, uint32_t hash) {
  return static_cast<int32_t>(_controller->replaceCharacters(replaced, location, text, hash));
}

void VanethDocumentSyncSession::panicSession(hxc::String const& text) { _controller->panicSession(text); }

void VanethDocumentSyncSession::manualSync() { _controller->manualSync(); }

// ---- VanethDocumentCloudAccount ----

bool VanethDocumentCloudAccount::signedIn() { return _account && _account->signedIn(); }

// Not signed in leaves the result at its defaults with no error. A failed search carries its
// error, and a path in no project comes back without one.
DocumentCloudLookup VanethDocumentCloudAccount::search(hxc::String const& localPath) {
  DocumentCloudLookup found;
  auto const projects = _account ? _account->projectManager() : nullptr;
  if (!projects) {
    return found;
  }
  auto const [project, folder, file, error] = projects->search(localPath);
  (void)folder;
  if (error || !project) {
    found.error = error;
    return found;
  }
  found.hasProject = true;
  found.projectIdentifier = hxc::String(std::to_string(project->id));
  found.projectPubId = project->pub_id;
  // A project without a file is a valid answer: the path belongs to the project, but no file
  // record was found for it.
  if (file) {
    found.hasFile = true;
    // Written in decimal, the form obtainSyncController parses back: file id 42 becomes "42" here
    // and 42 again there.
    found.fileIdentifier = hxc::String(std::to_string(file->id));
    found.fileName = file->name;
    found.fileAccessKey = file->access_key;
  }
  return found;
}

std::pair<std::shared_ptr<DocumentSyncSession>, std::shared_ptr<hxc::BaseError<>>>
VanethDocumentCloudAccount::obtainSyncController(hxc::String const& fileIdentifier, hxc::String const& accessKey,
                                                 std::shared_ptr<DocumentSyncMediator> const& mediator) {
  // signedIn also covers a null account, so the account is dereferenced only when there is one.
  auto const store = signedIn() ? _account->syncContentManager() : nullptr;
  if (!store) {
    return {nullptr, hxc::makeError("Not signed into Zendri Vaneth.")};
  }
  std::string const digits = fileIdentifier.getStdString();
  int64_t id = 0;
  auto const [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The whole string has to be a number that fits 64 bits. "42" passes; "42x" stops before the
  // end, "" and " 42" do not parse, and a number that is too large gives a range error.
  if (failure != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return {nullptr, hxc::makeError("Not a cloud file identifier: " + fileIdentifier + ".")};
  }
  auto [controller, error] = store->obtainSyncController(id, accessKey, vanethControllerMediator(mediator));
  // A null controller without an error is turned into one, so the caller gets either a session or
  // an error.
  if (error || !controller) {
    return {nullptr, error ? error : hxc::makeError("No live-document controller for file " + fileIdentifier + ".")};
  }
  return {std::make_shared<VanethDocumentSyncSession>(controller), nullptr};
}

std::shared_ptr<hxc::BaseError<>>
VanethDocumentCloudAccount::surrenderSyncController(std::shared_ptr<DocumentSyncSession> const& session) {
  // A null session, or one made by another kind of account, fails the cast and is refused, since
  // only this session type can give its controller back.
  auto const live = std::dynamic_pointer_cast<VanethDocumentSyncSession>(session);
  if (!live) {
    return hxc::makeError("Not a live-document session of this account.");
  }
  auto const store = _account ? _account->syncContentManager() : nullptr;
  if (!store) {
    // Signed out meanwhile: the sign-out gave every controller back already.
    return nullptr;
  }
  return store->surrenderSyncController(live->controller());
}

void VanethDocumentCloudAccount::setProcessAccount(std::shared_ptr<DocumentCloudAccount> account) {
  // The replaced account may lose its last reference while the lock is held, so its destructor
  // must not call setProcessAccount or processAccount. Passing null clears the slot.
  std::lock_guard lock(vanethDocumentAccountMutex());
  vanethDocumentProcessAccount() = std::move(account);
}

std::shared_ptr<DocumentCloudAccount> VanethDocumentCloudAccount::processAccount() {
  // The pointer is copied under the lock, so the caller's account stays alive even if another
  // thread replaces it right after.
  std::lock_guard lock(vanethDocumentAccountMutex());
  return vanethDocumentProcessAccount();
}

} // namespace zd
