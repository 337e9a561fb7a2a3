// Helpers of the workspace controller's tests: a recording stand-in for the project window's
// display and viewer, a project folder opened through the headless controller, and a
// controller whose saves the test decides.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/display/DisplayOutput.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/typeset/TypesetLog.h"
#include "core/workspace/HeadlessWorkspaceController.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceControllerDisplay.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {

// Answers the controller's calls on the window and viewer with fixed values and keeps the
// arguments or a count of many of them in public fields, which a test reads afterwards. The
// functions below take a project through its life. openWorkspaceTestController finds or makes the
// record, builds the controller, runs the test's preparation, initialises it and starts the open.
// The test then waits for a state with waitUntilWorkspaceState, since the open handler's answer
// alone does not show that the state is reached, and ends with closeWorkspaceTestController.
class WorkspaceTestOutputView : public WorkspaceOutputViewDisplay {
public:
  std::shared_ptr<SyncTexHubProtocol> synctexController() override { return hub; }
  void setSynctexController(std::shared_ptr<SyncTexHubProtocol> const& value) override { hub = value; }
  // Reports success for each output, so the controller never meets a refusal here. The list shares
  // ownership, which keeps the outputs alive for as long as the view.
  bool showDisplayable(std::shared_ptr<DisplayOutput> const& output) override {
    shown.push_back(output);
    return true;
  }
  void syncJump(ViewerPosition const& position, bool onlyIfAutosyncing) override {
    jumps.emplace_back(position, onlyIfAutosyncing);
  }
  ViewerPosition currentInterpolatedPagePosition() override { return {}; }
  void restorePDFViewToState(std::shared_ptr<PDFViewState> const&) override {}
  std::shared_ptr<PDFViewState> currentPDFState() override { return nullptr; }
  // The handler is only stored; a test that wants a display update calls updateHandler itself.
  void setDisplayUpdateHandler(std::function<void()> const& handler) override { updateHandler = handler; }

  std::shared_ptr<SyncTexHubProtocol> hub;
  std::vector<std::shared_ptr<DisplayOutput>> shown;
  std::vector<std::pair<ViewerPosition, bool>> jumps;
  std::function<void()> updateHandler;
};

// Records what the controller tells the window; `onConfiguration` runs inside a parse update.
class WorkspaceTestDisplay : public WorkspaceControllerDisplay {
public:
  hxc::Range visiblePages() override { return hxc::Range(0, 1); }
  std::shared_ptr<WorkspaceOutputViewDisplay> outputDisplay() override { return output; }
  std::shared_ptr<EditorDisplayProtocol> editorDisplay() override { return editor; }
  void updateTitle() override { ++titleUpdates; }
  void scrollToSelectedRange() override {}
  void refreshForwardBackDisplay() override { ++arrowRefreshes; }
  void workspaceControllerSettingsUpdated() override { ++settingsUpdates; }
  void focusEditor() override {}
  void prepareForLocationJump() override {}
  void didJumpToLocation() override {}
  void displayTypesetLog(std::shared_ptr<TypesetLog> const& log, hxc::String const&) override { logs.push_back(log); }
  void displayJobConfiguration(std::shared_ptr<TypesetConfig> const&, bool, bool) override {
    // Counted before the callback, so code inside onConfiguration already sees the current update:
    // during the first one it reads 1.
    ++configurations;
    if (onConfiguration) {
      onConfiguration();
    }
  }
  bool pdfExternallyDisplayed() override { return false; }
  bool capableOfSplitScreen() override { return true; }
  void tabStatesUpdated() override {}
  void prepareToClose() override { ++prepareToCloseCalls; }
  void warnNoTexLive() override { ++noTexLiveWarnings; }
  void setDisplayedTypesettingState(WorkspaceDisplayTypesetState const& state, std::function<void()> const& shown) override {
    // The state is recorded first and the callback then runs inside this call, so whatever the
    // controller does in it finds its state already in the list.
    states.push_back(state);
    if (shown) {
      shown();
    }
  }
  void didCompleteTypesetJob(std::shared_ptr<TypesetJob> const&) override { ++completedJobs; }
  bool projectOutlineVisible() override { return false; }
  void setProjectOutlineVisible(bool) override {}
  void ensureTypesetLogVisible() override {}
  void ensureIssuesVisible() override {}
  void setVisibleDocument(std::shared_ptr<DocumentCommon> const& document) override { visible.push_back(document); }
  hxc::EProjectDisplayPaneLayout displayPaneLayout() override { return layout; }
  void setDisplayPaneLayout(hxc::EProjectDisplayPaneLayout value) override { layout = value; }
  void setFocussedElement(EZDFocussedElement element, bool) override { focussed.push_back(element); }
  void notifySwitchingOutOfLiveTypesetMode() override {}
  void showBlockingMessage(hxc::String const&, hxc::String const& message) override { messages.push_back(message); }
  void hideBlockingMessage() override {}
  void notifyLoadComplete() override { ++loadCompletes; }
  void suggestSolicitationOfSSBOnPath(hxc::String const& path, SSBSolicitationPurpose,
                                      std::function<void(SSBSolicitationUserChoice)> const& completion) override {
    // The request stays unanswered until the test calls accessCompletion with a choice. Only the
    // latest completion is kept: after two requests accessRequests holds two paths, but only the
    // second can still be answered.
    accessRequests.push_back(path);
    accessCompletion = completion;
  }

  std::shared_ptr<WorkspaceTestOutputView> output = std::make_shared<WorkspaceTestOutputView>();
  // Null until a test sets it, so by default the controller is told there is no editor.
  std::shared_ptr<EditorDisplayProtocol> editor;
  std::function<void()> onConfiguration;
  int titleUpdates = 0;
  int settingsUpdates = 0;
  int configurations = 0;
  int prepareToCloseCalls = 0;
  int noTexLiveWarnings = 0;
  int completedJobs = 0;
  int loadCompletes = 0;
  int arrowRefreshes = 0;
  hxc::EProjectDisplayPaneLayout layout = hxc::kProjectDisplayPaneLayoutEditorOnly;
  std::vector<std::shared_ptr<TypesetLog>> logs;
  std::vector<WorkspaceDisplayTypesetState> states;
  std::vector<std::shared_ptr<DocumentCommon>> visible;
  std::vector<EZDFocussedElement> focussed;
  std::vector<hxc::String> messages;
  std::vector<hxc::String> accessRequests;
  std::function<void(SSBSolicitationUserChoice)> accessCompletion;
};

// The headless controller whose save before a run the test decides: `skipSaves` leaves the
// documents unsaved (the engine must then read their text through the proxy), `saveError`
// makes the save fail.
class WorkspaceTestController : public HeadlessWorkspaceController {
public:
  void saveIfPossibleAndCall(std::function<void()> const& then) override {
    if (skipSaves) {
      // The callback is copied into the block because the parameter is a reference, which may be
      // gone by the time the queue runs it.
      hxc::QueueManager::applicationQueue()->dispatch([then] { then(); });
      return;
    }
    HeadlessWorkspaceController::saveIfPossibleAndCall(then);
  }
  // Read at each save, so a test can switch it between two runs of the same controller.
  bool skipSaves = false;
};

// The item of a local disk path, as the local file system makes it.
inline std::shared_ptr<FileSystemItem> workspaceTestItem(std::string const& path) {
  auto [item, error] = FileSystemManager::globalManager()->localFileSystem()->makeItemFromPath(hxc::String(path));
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failure is
  // recorded and the item is still handed back, so the caller goes on with whatever was made.
  EXPECT_EQ(error, nullptr);
  return item;
}

// The way back from workspaceTestItem, through the same file system, so that an item from the
// controller can be compared with a path of the test's folder.
inline hxc::String workspaceTestDiskPath(std::shared_ptr<FileSystemItem> const& item) {
  return FileSystemManager::globalManager()->localFileSystem()->localDiskPathForItem(item);
}

// A project record of the root file (a fresh record, or the cached one of an earlier open).
inline std::shared_ptr<Workspace> workspaceTestRecord(std::string const& root) {
  auto item = workspaceTestItem(root);
  // A cached record is returned as it stands, without a second safeInit, so what an earlier open
  // of the same root left in it carries over into the next one.
  if (auto cached = Workspace::cachedWorkspaceForItem(item)) {
    return cached;
  }
  auto workspace = std::make_shared<Workspace>();
  workspace->safeInit(item);
  return workspace;
}

// Makes, initialises and opens a controller; returns once the open handler has answered.
template <typename Controller = WorkspaceTestController>
std::shared_ptr<Controller> openWorkspaceTestController(std::string const& root, EZDDocumentOpenCode* code = nullptr,
                                                        bool* fullyLoaded = nullptr,
                                                        std::function<void(Controller&)> const& prepare = {}) {
  auto controller = std::make_shared<Controller>();
  // Runs before safeInit, so a consent store or the opened-from-a-link flag is in place when
  // initialisation starts.
  if (prepare) {
    prepare(*controller);
  }
  EXPECT_EQ(controller->safeInit(workspaceTestRecord(root), nullptr), nullptr);
  bool answered = false;
  // The first handler writes to a local of this function through a reference, which is sound only
  // because the open answers before this call returns.
  controller->initiateOpenFromRootDocumentFullLoadHandler(
      [&answered, code](EZDDocumentOpenCode result) {
        answered = true;
        if (code) {
          *code = result;
        }
      },
      [fullyLoaded] {
        // Nothing here waits for this second handler, so the caller's bool must outlive it. It is
        // only ever set to true and has to start as false.
        if (fullyLoaded) {
          *fullyLoaded = true;
        }
      });
  EXPECT_TRUE(answered); // the headless open answers before returning
  return controller;
}

// A completion that runs on the close's own thread: marks the flag and wakes the main loop.
inline std::function<void()> workspaceTestCloseFlag(std::shared_ptr<std::atomic<bool>> const& flag) {
  return [flag] {
    *flag = true;
    // The flag is set before this empty block is posted, so the loop it wakes finds the flag
    // already true. Without the block a sleeping loop might not look again until its next event.
    hxc::QueueManager::applicationQueue()->dispatch([] {});
  };
}

// Gives false after 20 seconds, for the caller to assert on. The comparison is for equality: a
// controller that has already moved on from the state does not satisfy it.
inline bool waitUntilWorkspaceState(std::shared_ptr<WorkspaceController> const& controller,
                                    EZDWorkspaceControllerState state) {
  return runMainLoopUntil([&] { return controller->state() == state; }, std::chrono::milliseconds(20000));
}

// Closes the controller and waits until the close is complete.
inline void closeWorkspaceTestController(std::shared_ptr<WorkspaceController> const& controller) {
  // Atomic because the completion writes it on another thread while this one polls. Shared
  // because, after a timeout, this function returns and the completion may still come.
  auto closed = std::make_shared<std::atomic<bool>>(false);
  controller->closeWorkspaceWithCompletion(workspaceTestCloseFlag(closed));
  EXPECT_TRUE(runMainLoopUntil([&] { return closed->load(); }, std::chrono::milliseconds(20000)));
}

} // namespace zd::test
