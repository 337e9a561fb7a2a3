// Doubles of the editor controller, the workspace controller and the cloud account as an open
// document sees them, recording what the document asks of them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/documents/DocumentCollaboration.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentLinks.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/FileSystemItem.h"

namespace zd::test {

// Stands in for what a document talks to: the editor, the workspace, a sync session and the cloud
// account. Calls are counted or stored in public fields, and the answers a document needs come
// from fields that the test fills in beforehand. The editor double goes further and applies
// entered text to the model of its document, so the contents really change. The account hands out
// a new session double on each successful request and keeps it, so a test can count what the
// document asked of that session later.
class RecordingDocumentEditor : public DocumentEditorLink {
public:
  void enterCharactersInRange(hxc::Range const& range, hxc::String const& text) override {
    ++entered;
    // Read before the replacement below, because a test wants the state at the moment the text
    // arrives. Each call overwrites it, so it tells about the last entry, and without a document
    // it is false.
    frozenWhileEntering = document && document->zdcShouldIgnoreChange();
    if (document) {
      document->model()->replaceCharactersInRangeWithString(range, text);
    }
  }
  // Counts the step, then runs the base class's version, so whatever that does with the edits
  // still happens. Replacing it outright would lose them.
  void enterEditsAsOneUndoStep(std::vector<std::pair<hxc::Range, hxc::String>> const& edits) override {
    ++steps;
    DocumentEditorLink::enterEditsAsOneUndoStep(edits);
  }
  void userTyped() override { ++typed; }
  void setupEditorForDocumentModel() override { ++setups; }
  // Runs the block before returning, so edits made inside it are complete when the caller goes on.
  void suppressReeditsDuringBlock(std::function<void()> const& block) override {
    ++suppressed;
    block();
  }
  std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() override { return nullptr; }
  std::shared_ptr<DocumentCommon> currentDocument() override { return document; }
  hxc::String displayedText() override { return document ? document->model()->contents() : hxc::String(); }

  // Owned, so the document lives at least as long as this double holds it. While it is null,
  // entered text is counted but goes nowhere, and displayedText is empty.
  std::shared_ptr<DocumentCommon> document;
  int entered = 0;
  int steps = 0; // calls of enterEditsAsOneUndoStep
  int typed = 0;
  int setups = 0;
  int suppressed = 0;
  bool frozenWhileEntering = false;
};

class RecordingDocumentWorkspace : public DocumentWorkspaceLink {
public:
  void linkDocumentToWorkspace(std::shared_ptr<DocumentCommon> const&) override { ++linked; }
  void unlinkDocumentFromWorkspace(std::shared_ptr<DocumentCommon> const&) override { ++unlinked; }
  void notifyEditingHappenedOutsideEditor(std::shared_ptr<DocumentCommon> const&) override { ++outsideEdits; }
  std::shared_ptr<DocumentCommon> rootDocumentCommon() override { return root.lock(); }
  std::shared_ptr<DocumentCommon> documentCommon() override { return shown.lock(); }
  void fileDidChangeTypeFromLine(hxc::String const& name, int32_t type, int64_t line) override {
    changes.push_back({name.getStdString(), type, line});
  }
  void updateLivePreviewIfAppropriate() override { ++livePreviews; }
  std::shared_ptr<FileSystemItem> workspaceItem() override { return item; }
  void setWorkspaceItem(std::shared_ptr<FileSystemItem> const& newItem) override { item = newItem; }
  void invokePathChangeHandler() override { ++pathChanges; }
  // The location, the flag and the completion function are dropped; the function is not called, so
  // nothing that waits for it will run.
  void jumpToLocation(std::shared_ptr<DocumentModelLocation> const&, bool, std::function<void()> const&) override {
    ++jumps;
  }
  std::shared_ptr<DocumentModelLocation> currentLocation() override { return caret; }

  struct Change {
    std::string name;
    int32_t type;
    int64_t line;
  };
  // Weak, so this double does not keep a document alive: once the test lets go of it,
  // rootDocumentCommon returns null, as it does before one is set.
  std::weak_ptr<DocumentCommon> root;
  std::weak_ptr<DocumentCommon> shown;
  std::shared_ptr<FileSystemItem> item;
  std::shared_ptr<DocumentModelLocation> caret; // the window's caret, null for none
  std::vector<Change> changes;
  int linked = 0;
  int unlinked = 0;
  int outsideEdits = 0;
  int livePreviews = 0;
  int pathChanges = 0;
  int jumps = 0;
};

class RecordingSyncSession : public DocumentSyncSession {
public:
  void setMerger(std::shared_ptr<zdc::DocumentMerger> const&) override { ++mergers; }
  void forceSessionToOverwriteEditor() override { ++overwrites; }
  int mergers = 0;
  int overwrites = 0;
};

class ScriptedCloudAccount : public DocumentCloudAccount {
public:
  bool signedIn() override { return signedInFlag; }
  // Gives the prepared answer for paths under projectFolder. With projectFolder "/proj",
  // "/proj/a.tex" gets a copy of answer, while "/other/a.tex" gets a fresh lookup that holds
  // nothing but the error, so no part of answer shows through.
  DocumentCloudLookup search(hxc::String const& path) override {
    ++searches;
    DocumentCloudLookup found = answer;
    if (!path.hasPrefix(projectFolder)) {
      found = DocumentCloudLookup();
      found.error = hxc::makeError("not in a project");
    }
    return found;
  }
  std::pair<std::shared_ptr<DocumentSyncSession>, std::shared_ptr<hxc::BaseError<>>>
  obtainSyncController(hxc::String const&, hxc::String const&, std::shared_ptr<DocumentSyncMediator> const& given) override {
    ++obtained;
    // Kept before the failure check, so a test can look at the mediator even when failObtain is
    // set.
    mediator = given;
    if (failObtain) {
      return {nullptr, hxc::makeError("no session")};
    }
    // Replaces the session of an earlier call, so its counters start at zero again. A failed call
    // leaves the earlier session in place.
    session = std::make_shared<RecordingSyncSession>();
    return {session, nullptr};
  }
  // Leaves session and mediator set, so both can still be examined after the document has given
  // the session back.
  std::shared_ptr<hxc::BaseError<>> surrenderSyncController(std::shared_ptr<DocumentSyncSession> const&) override {
    ++surrendered;
    return nullptr;
  }

  bool signedInFlag = true;
  bool failObtain = false;
  // Until a test sets its own folder, paths outside "/nowhere" get the error answer.
  hxc::String projectFolder = "/nowhere";
  DocumentCloudLookup answer;
  std::shared_ptr<DocumentSyncMediator> mediator;
  std::shared_ptr<RecordingSyncSession> session;
  int searches = 0;
  int obtained = 0;
  int surrendered = 0;
};

} // namespace zd::test
