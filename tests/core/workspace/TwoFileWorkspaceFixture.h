// A fixture over a project of a root file and one file it includes, open in a workspace
// controller with a recording window and editor.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/core/editor/EditorTestDisplay.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"

namespace zd::test {

class TwoFileWorkspaceFixture : public ::testing::Test {
protected:
  // Opens the project of `root` once both its files are linked, and binds the displays.
  void openWithDisplays() {
    controller = openWorkspaceTestController(root);
    ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->allDocumentCommons().size() == 2; }));
    chapter = controller->allDocumentCommons().at(1);
    display = std::make_shared<WorkspaceTestDisplay>();
    editor = std::make_shared<EditorTestDisplay>();
    display->editor = editor;
    controller->setWorkspaceDisplay(display);
    controller->assignEditor(editor);
  }
  void TearDown() override {
    if (controller) {
      closeWorkspaceTestController(controller);
    }
  }

  ScratchFolder folder;
  std::string root;
  std::shared_ptr<WorkspaceTestController> controller;
  std::shared_ptr<DocumentCommon> chapter;
  std::shared_ptr<WorkspaceTestDisplay> display;
  std::shared_ptr<EditorTestDisplay> editor;
};

} // namespace zd::test
