// The workspace controller's lifecycle: the states of opening, loading and closing (a close
// while loading, two closes, a close after the end), a close whose signals do not all come, a
// close that stops the project's typesetting, the title following a moved root file, failed
// opens, and binding the window's display and editor.
#include <gtest/gtest.h>

#include <atomic>

#include "core/commands/ProjectMetadata.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "tests/core/editor/NullEditorDisplay.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"

namespace zd::test {
namespace {

class WorkspaceLifecycle : public ::testing::Test {
protected:
  void SetUp() override {
    root = folder.path("main.tex");
    writeFile(root, "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
  }
  ScratchFolder folder;
  std::string root;
};

// A root document whose close never answers (a backend stuck in its save).
class LifecycleStuckBackend : public FileDocumentBackend {
public:
  void closeDocumentCompletion(std::function<void(bool)> completion) override { held = std::move(completion); }
  std::function<void(bool)> held;
};

class LifecycleStuckController : public HeadlessWorkspaceController {
public:
  void implementOpenFromRootDocument(OpenHandler handler) override {
    auto backend = std::make_shared<LifecycleStuckBackend>();
    backend->safeInit(workspace()->item()->path, nullptr);
    auto document = std::make_shared<DocumentCommon>();
    document->safeInit(backend, nullptr, false);
    backend->setDocument(document);
    ASSERT_EQ(backend->load(), nullptr);
    document->moveDocumentToPath(workspace()->item()->path);
    setRootDocument(document);
    handler(EZDDocumentOpenCodeOpened);
  }
};

TEST_F(WorkspaceLifecycle, OpensLoadsAndClosesThroughTheStateTable) {
  EZDDocumentOpenCode code = EZDDocumentOpenCodeFailed;
  bool loaded = false;
  auto controller = openWorkspaceTestController(root, &code, &loaded);
  EXPECT_EQ(code, EZDDocumentOpenCodeOpened);
  EXPECT_EQ(controller->state(), kZDWorkspaceControllerStateLoading);
  EXPECT_FALSE(loaded);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(controller->rootDocumentModel()->firstParseComplete());
  EXPECT_EQ(controller->loadCount(), 0u);

  // While open a block runs at once.
  bool ran = false;
  controller->callBlockWhenWorkspaceOpen([&ran] { ran = true; });
  EXPECT_TRUE(ran);

  // Two closes: both completions, once each, in the order asked, after the state is closed.
  auto order = std::make_shared<std::vector<int>>();
  auto mutex = std::make_shared<std::mutex>();
  auto record = [order, mutex, controller](int which) {
    return [order, mutex, controller, which] {
      EXPECT_EQ(controller->state(), kZDWorkspaceControllerStateClosed);
      {
        std::lock_guard lock(*mutex);
        order->push_back(which);
      }
      hxc::QueueManager::applicationQueue()->dispatch([] {});
    };
  };
  controller->closeWorkspaceWithCompletion(record(1));
  EXPECT_EQ(controller->state(), kZDWorkspaceControllerStateClosing);
  controller->closeWorkspaceWithCompletion(record(2));
  ASSERT_TRUE(runMainLoopUntil([&] {
    std::lock_guard lock(*mutex);
    return order->size() == 2;
  }));
  EXPECT_EQ(*order, (std::vector<int>{1, 2}));
  EXPECT_EQ(controller->platformCloses(), 1);
  EXPECT_FALSE(controller->rootDocumentCommon());

  // After the end: a close completes at once on this thread, and so does an open block.
  bool late = false;
  controller->closeWorkspaceWithCompletion([&late] { late = true; });
  EXPECT_TRUE(late);
  bool block = false;
  controller->callBlockWhenWorkspaceOpen([&block] { block = true; });
  EXPECT_TRUE(block);
  // A stray first-parse-clear changes nothing.
  controller->parseQueueClearedFirstTime();
  EXPECT_EQ(controller->state(), kZDWorkspaceControllerStateClosed);
}

TEST_F(WorkspaceLifecycle, ACloseDuringLoadingWaitsForTheLoadThenCloses) {
  bool loaded = false;
  auto controller = openWorkspaceTestController(root, nullptr, &loaded);
  ASSERT_EQ(controller->state(), kZDWorkspaceControllerStateLoading);
  auto closed = std::make_shared<std::atomic<bool>>(false);
  controller->closeWorkspaceWithCompletion(workspaceTestCloseFlag(closed));
  EXPECT_EQ(controller->state(), kZDWorkspaceControllerStateCloseRequestedWhileLoading);
  controller->closeWorkspaceWithCompletion(nullptr); // an empty completion is skipped
  EXPECT_FALSE(closed->load());
  ASSERT_TRUE(runMainLoopUntil([&] { return closed->load(); }));
  EXPECT_TRUE(loaded); // the open blocks still ran
  EXPECT_EQ(controller->state(), kZDWorkspaceControllerStateClosed);
  EXPECT_EQ(controller->platformCloses(), 1);
}

TEST_F(WorkspaceLifecycle, ACloseWhoseSignalsDoNotComeEndsAfterItsTimeOut) {
  auto controller = openWorkspaceTestController<LifecycleStuckController>(
      root, nullptr, nullptr, [](LifecycleStuckController& made) { made.setCloseTimeout(std::chrono::milliseconds(200)); });
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  auto closed = std::make_shared<std::atomic<bool>>(false);
  controller->closeWorkspaceWithCompletion(workspaceTestCloseFlag(closed));
  ASSERT_TRUE(runMainLoopUntil([&] { return closed->load(); }));
  EXPECT_EQ(controller->state(), kZDWorkspaceControllerStateClosed);
}

// Guards a project's typesetting outliving its close: a run that would never end (an endless
// macro loop) is cancelled by the close, which completes only once the engine has stopped.
TEST_F(WorkspaceLifecycle, ClosingStopsTheProjectsTypesettingBeforeItCompletes) {
  writeFile(root, "\\def\\loop{\\loop}\\loop\n");
  auto controller = openWorkspaceTestController(root);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  auto settings = controller->typesetSettings();
  settings->groupChanges([&] {
    settings->setAutosenseRequirementsOn(false);
    settings->params()->setBehaviour(TypesetBehaviourManual);
    settings->params()->setFormat(TypesetFormatPlainTex);
    settings->params()->setTypesetEngine(TypesetEngineZendriTeX);
  });
  auto typesetter = controller->typesetController();
  typesetter->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
  ASSERT_TRUE(runMainLoopUntil([&] { return typesetter->jobInChannel(kFullTypeset) != nullptr; }));
  auto const job = typesetter->jobInChannel(kFullTypeset);
  runMainLoopFor(std::chrono::milliseconds(300)); // the engine is in its loop
  auto closed = std::make_shared<std::atomic<bool>>(false);
  controller->closeWorkspaceWithCompletion([closed, typesetter, job] {
    // By the time the project is closed, its run has ended and left its channel.
    EXPECT_EQ(typesetter->jobInChannel(kFullTypeset), nullptr);
    EXPECT_NE(job->status(), TypesetJobStatusStarted);
    *closed = true;
    hxc::QueueManager::applicationQueue()->dispatch([] {});
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return closed->load(); }, std::chrono::milliseconds(30000)));
}

// The project's title follows its root file when the file is moved or renamed.
TEST_F(WorkspaceLifecycle, MovingTheRootFileRetitlesTheProject) {
  auto controller = openWorkspaceTestController(root);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  auto const title = controller->metadata()->projectTitle();
  ASSERT_EQ(title->value(), hxc::String("main.tex"));
  int fired = 0;
  auto token = title->observable()->addObserverBlock([&fired] { ++fired; });
  controller->rootDocumentCommon()->moveDocumentToPath(hxc::String(folder.path("thesis.tex")));
  EXPECT_EQ(title->value(), hxc::String("thesis.tex"));
  EXPECT_EQ(fired, 1);
  controller->rootDocumentCommon()->moveDocumentToPath(hxc::String(folder.path("thesis.tex")));
  EXPECT_EQ(fired, 1) << "a move to the same path changes no title";
  closeWorkspaceTestController(controller);
}

TEST_F(WorkspaceLifecycle, FailedOpensReportTheirCodeAndNeverLoad) {
  // A missing root file.
  EZDDocumentOpenCode code = EZDDocumentOpenCodeOpened;
  auto missing = openWorkspaceTestController(folder.path("missing.tex"), &code);
  EXPECT_EQ(code, EZDDocumentOpenCodeFailed);
  EXPECT_FALSE(missing->rootDocumentCommon());
  // The base controller opens nothing.
  auto base = std::make_shared<WorkspaceController>();
  ASSERT_EQ(base->safeInit(workspaceTestRecord(root), nullptr), nullptr);
  code = EZDDocumentOpenCodeOpened;
  base->initiateOpenFromRootDocumentFullLoadHandler([&code](EZDDocumentOpenCode result) { code = result; }, nullptr);
  EXPECT_EQ(code, EZDDocumentOpenCodeFailed);
  runMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(base->state(), kZDWorkspaceControllerStateLoading);
  // A controller without a record does not start (and does not end the process).
  auto bare = std::make_shared<WorkspaceController>();
  EXPECT_NE(bare->safeInit(nullptr, nullptr), nullptr);
}

TEST_F(WorkspaceLifecycle, BindingTheDisplayAndTheEditor) {
  writeFile(folder.path("main.pdf"), "%PDF-1.4 left by an earlier run\n");
  auto controller = openWorkspaceTestController(root);
  auto display = std::make_shared<WorkspaceTestDisplay>();
  display->editor = std::make_shared<NullEditorDisplay>();
  controller->setWorkspaceDisplay(display);
  // The viewer gets the PDF beside the root, the hubs are set, the visible document told.
  ASSERT_EQ(display->output->shown.size(), 1u);
  EXPECT_EQ(display->output->hub.get(), static_cast<SyncTexHubProtocol*>(controller.get()));
  ASSERT_FALSE(display->visible.empty());
  EXPECT_EQ(display->visible.back(), controller->rootDocumentCommon());
  EXPECT_EQ(display->loadCompletes, 0);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  ASSERT_TRUE(runMainLoopUntil([&] { return display->loadCompletes == 1; }));
  // Binding the same display again pushes nothing.
  controller->setWorkspaceDisplay(display);
  EXPECT_EQ(display->output->shown.size(), 1u);

  // The editor: made on assignment, shows the current document, updates the title.
  int const titles = display->titleUpdates;
  controller->assignEditor(display->editor);
  ASSERT_TRUE(controller->editorController());
  EXPECT_EQ(controller->editorController()->currentDocument(), controller->rootDocumentCommon());
  EXPECT_EQ(display->titleUpdates, titles + 1);
  auto first = controller->editorController();
  controller->assignEditor(display->editor);
  EXPECT_NE(controller->editorController(), first);
  // Binding a second display once open still announces the load, asynchronously.
  auto second = std::make_shared<WorkspaceTestDisplay>();
  controller->setWorkspaceDisplay(second);
  EXPECT_EQ(second->loadCompletes, 0);
  ASSERT_TRUE(runMainLoopUntil([&] { return second->loadCompletes == 1; }));
  closeWorkspaceTestController(controller);
  EXPECT_EQ(second->prepareToCloseCalls, 1);
}

} // namespace
} // namespace zd::test
