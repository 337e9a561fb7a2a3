// The live-collaboration link of zd::DocumentCommon: resolving the document's path to a cloud
// project and file, obtaining a live-document session with a mediator of callbacks, applying
// remote edits, and giving the session back.
#include "common/core/Streams.h"
#include "common/platform/MainLoop.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/settings/AlertInstanceManager.h"

namespace zd {

void DocumentCommon::updateProjectFromDocumentURL() {
  auto forget = [this] {
    _vanethLinked = false;
    _vanethLink = DocumentCloudLookup();
  };
  if (!_accountManager || !_accountManager->signedIn() || _closed) {
    forget();
    return;
  }
  DocumentCloudLookup found = _accountManager->search(filePath());
  if (found.error || !found.hasProject) {
    forget();
    return;
  }
  if (!found.hasFile) {
    // A recoverable state: the document stays unlinked and keeps its text.
    hxc::cerr << "No project found for a path in Vaneth projects directory: " << found.projectPubId << '\n';
    forget();
    return;
  }
  if (_vanethLinked && _vanethLink.projectIdentifier == found.projectIdentifier &&
      _vanethLink.fileIdentifier == found.fileIdentifier) {
    return;
  }
  _vanethLink = found;
  _vanethLinked = true;
  if (!_vanethSyncController) {
    auto [session, error] =
        _accountManager->obtainSyncController(found.fileIdentifier, found.fileAccessKey, _makeSyncMediator());
    if (error || !session) {
      if (error) {
        hxc::cerr << "Failed to create a document sync controller for document '" << found.fileName << "' (1): "
                  << error << '\n';
      } else {
        hxc::cerr << "Failed to create a document sync controller for document '" << found.fileName << "' (2).\n";
      }
      forget();
      return;
    }
    _vanethSyncController = session;
  }
  reassociateVanethClientWithEditor();
}

void DocumentCommon::reassociateVanethClientWithEditor() {
  if (!_vanethSyncController) {
    return;
  }
  if (auto editor = _editorController.lock()) {
    _vanethSyncController->setMerger(editor->vanethDocumentMerger());
  }
  _vanethSyncController->forceSessionToOverwriteEditor();
}

std::shared_ptr<DocumentSyncMediator> DocumentCommon::_makeSyncMediator() {
  auto mediator = std::make_shared<DocumentSyncMediator>();
  std::weak_ptr<DocumentCommon> weakSelf = weak_from_this();
  // Every callback does its work on the application queue, where the text and the freeze count
  // live (moving it there when called from elsewhere), and does nothing once the document is gone.
  auto onApplicationQueue = [weakSelf](std::function<void(std::shared_ptr<DocumentCommon> const&)> work) {
    hxc::QueueManager::applicationQueue()->dispatch([weakSelf, work = std::move(work)] {
      if (auto document = weakSelf.lock()) {
        work(document);
      }
    });
  };
  mediator->setEditorString = [onApplicationQueue](hxc::String const& text) {
    onApplicationQueue([text](std::shared_ptr<DocumentCommon> const& document) {
      document->_applyRemoteReplacement(hxc::Range(0, static_cast<uint64_t>(document->_model->contentsLength())), text,
                                        true);
    });
  };
  mediator->handleUIMessage = [](int32_t type, hxc::String const& text) {
    hxc::QueueManager::applicationQueue()->dispatch([type, text] {
      UserAlert::alertWithTitleText(hxc::String("Zendri Vaneth Alert (Code ") + hxc::String(type) + hxc::String(")"),
                                    text);
    });
  };
  // The window shows that the file is offline from the moment the session loses the service
  // (the connection ended, or an attempt to make one failed) until it is connected again.
  mediator->handleEvent = [onApplicationQueue](int32_t event) {
    constexpr int32_t kConnected = 1, kDisconnected = 2, kConnectionUnavailable = 7;
    if (event != kConnected && event != kDisconnected && event != kConnectionUnavailable) {
      return;
    }
    onApplicationQueue([event](std::shared_ptr<DocumentCommon> const& document) {
      document->_liveOffline->setValue(event != kConnected && document->_vanethSyncController != nullptr);
    });
  };
  // On the application queue the block runs at once, inside the editor's re-edit suppression,
  // and its caller may rely on that; from any other thread it is copied and run there later, so
  // such a caller's block must own what it reads (never a capture by reference).
  mediator->runBlockWhileApplyingEdits = [weakSelf, onApplicationQueue](std::function<void()> const& block) {
    if (!block) {
      return;
    }
    auto run = [block](std::shared_ptr<DocumentCommon> const& document) {
      if (auto editor = document->_editorController.lock()) {
        editor->suppressReeditsDuringBlock(block);
      } else {
        block();
      }
    };
    if (hxc::MainLoop::isMainThread()) {
      if (auto document = weakSelf.lock()) {
        run(document);
      }
      return;
    }
    onApplicationQueue(run);
  };
  mediator->fileRemotelyDeleted = [onApplicationQueue] {
    onApplicationQueue([](std::shared_ptr<DocumentCommon> const& document) {
      for (auto const& controller : document->associatedWorkspaceControllers()) {
        if (controller->documentCommon() != document) {
          continue;
        }
        if (auto root = controller->rootDocumentCommon()) {
          controller->jumpToLocation(root->locationForFile(), false, {});
        }
      }
      document->surrenderVanethSyncController();
    });
  };
  mediator->localFileMoved = [onApplicationQueue](hxc::String const& oldPath, hxc::String const& newPath) {
    onApplicationQueue([oldPath, newPath](std::shared_ptr<DocumentCommon> const& document) {
      (void)document->moveDocumentFromPathDestinationPath(oldPath, newPath);
    });
  };
  mediator->replaceCharacters = [onApplicationQueue](hxc::Range const& range, hxc::String const& text) {
    onApplicationQueue([range, text](std::shared_ptr<DocumentCommon> const& document) {
      document->_applyRemoteReplacement(range, text, false);
    });
  };
  return mediator;
}

void DocumentCommon::_applyRemoteReplacement(hxc::Range const& range, hxc::String const& text, bool wholeText) {
  int64_t const length = _model->contentsLength();
  if (!wholeText && (range.location < 0 || range.rangeEnd() < range.location || range.rangeEnd() > length)) {
    hxc::cerr << "Refused a remote edit outside the text of '" << filePath().lastPathComponent() << "': location "
              << range.location << ", length " << range.length << ", text length " << length << '\n';
    return;
  }
  // The text the edit enters: for the whole text (the session's own, at its start and after an
  // outage), what differs between the two, found from both ends.
  hxc::Range entered(range.location, text.length());
  if (wholeText) {
    hxc::String const before = _model->contents();
    uint64_t const oldLength = before.length();
    uint64_t const newLength = text.length();
    uint64_t head = 0;
    while (head < oldLength && head < newLength && before.at(head) == text.at(head)) {
      ++head;
    }
    uint64_t tail = 0;
    while (tail < oldLength - head && tail < newLength - head &&
           before.at(oldLength - 1 - tail) == text.at(newLength - 1 - tail)) {
      ++tail;
    }
    entered = hxc::Range(static_cast<int64_t>(head), newLength - head - tail);
  }
  if (auto editor = _editorController.lock()) {
    ++_vanethFreezeCount;
    editor->enterCharactersInRange(range, text);
    --_vanethFreezeCount;
  } else {
    internalReplaceCharactersInRangeWithString(range, text);
    // No editor shows the text, so none asks for its parse after the edit: the model is told
    // here, and the files that include it (the root's outline) hear of the new results.
    _model->updateHighlight();
  }
  _noteCollaboratorText(entered);
  remoteZDCChange();
}

void DocumentCommon::_noteCollaboratorText(hxc::Range const& entered) {
  if (entered.length == 0 || entered.rangeEnd() > _model->contentsLength()) {
    return;
  }
  // Typed on after a collaborator's text of before, it has grown that range already.
  for (auto const& each : _collaboratorText) {
    if (each->range().contains(entered)) {
      return;
    }
  }
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(_model, entered);
  _collaboratorText.push_back(std::move(location));
  if (_collaboratorText.size() > kCollaboratorTextRanges) {
    _collaboratorText.erase(_collaboratorText.begin());
  }
}

bool DocumentCommon::rangeCameFromCollaborator(hxc::Range const& range) const {
  if (range.location < 0) {
    return false;
  }
  for (auto const& each : _collaboratorText) {
    hxc::Range const theirs = each->range();
    if (theirs.location >= 0 && theirs.location <= range.location && range.rangeEnd() <= theirs.rangeEnd()) {
      return true;
    }
  }
  return false;
}

void DocumentCommon::noteLocalEdit(hxc::Range const& entered) {
  if (_collaboratorText.empty() || entered.location < 0) {
    return;
  }
  std::erase_if(_collaboratorText, [&entered](auto const& each) {
    hxc::Range const theirs = each->range();
    return theirs.location <= entered.rangeEnd() && entered.location <= theirs.rangeEnd();
  });
}

void DocumentCommon::remoteZDCChange() {
  for (auto const& controller : std::vector<std::shared_ptr<DocumentWorkspaceLink>>(_workspaceControllers)) {
    hxc::QueueManager::applicationQueue()->dispatch([controller] { controller->updateLivePreviewIfAppropriate(); });
  }
}

void DocumentCommon::executeWhilstFreezingVanethChanges(std::function<void()> const& block) {
  ++_vanethFreezeCount;
  if (block) {
    block();
  }
  --_vanethFreezeCount;
}

void DocumentCommon::surrenderVanethSyncController() {
  if (!_vanethSyncController) {
    return;
  }
  if (_accountManager) {
    if (auto error = _accountManager->surrenderSyncController(_vanethSyncController)) {
      hxc::cerr << "Error surrendering session when closing the document: " << error << '\n';
    }
  }
  _vanethSyncController.reset();
  _liveOffline->setValue(false);
}

} // namespace zd
