// zd::MacWorkspaceController as the project's side of an import into a cloud project: the root
// item and document, the files of every document of the project, saving, closing the project
// (its window goes with it) and the window's blocking message.
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceControllerDisplay.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"

namespace zd {

// The workspace controller's lookups take no const, but change nothing.
std::shared_ptr<FileSystemItem> MacWorkspaceController::rootItem() const {
  auto const record = workspace();
  return record ? record->item() : nullptr;
}

hxc::String MacWorkspaceController::rootDocumentFilePath() const {
  auto const root = const_cast<MacWorkspaceController*>(this)->rootDocumentCommon();
  return root ? root->filePath() : hxc::String();
}

hxc::String MacWorkspaceController::rootDocumentText() const {
  auto const root = const_cast<MacWorkspaceController*>(this)->rootDocumentCommon();
  return root && root->model() ? root->model()->contents() : hxc::String();
}

std::vector<hxc::String> MacWorkspaceController::documentFilePaths() const {
  std::vector<hxc::String> paths;
  for (auto const& document : const_cast<MacWorkspaceController*>(this)->allDocumentCommons()) {
    if (document && document->filePath().length() > 0) {
      paths.push_back(document->filePath());
    }
  }
  return paths;
}

void MacWorkspaceController::saveAllUnsaved(std::function<void()> completion) {
  // The documents of the included files open as the first parse finds them: an import asked for
  // straight after the window opened (or on a busy machine) waits for them, or it would copy the
  // root alone and the new cloud project would lack the chapters.
  std::weak_ptr<MacWorkspaceController> const weak =
      std::static_pointer_cast<MacWorkspaceController>(shared_from_this());
  callBlockWhenWorkspaceOpen([weak, completion] {
    auto const self = weak.lock();
    if (!self) {
      return;
    }
    // A document that could not be saved has been named to the user by the document layer; the
    // import goes on with what is on disk.
    self->saveAllUnsavedCompletion([completion](std::shared_ptr<hxc::BaseError<>>) {
      if (completion) {
        completion();
      }
    });
  });
}

void MacWorkspaceController::closeWorkspace(std::function<void()> completion) {
  closeWorkspaceWithCompletion(std::move(completion));
}

void MacWorkspaceController::showBlockingMessage(hxc::String const& text) {
  if (auto display = workspaceDisplay()) {
    display->showBlockingMessage(hxc::String("Zendri Vaneth"), text);
  }
}

void MacWorkspaceController::hideBlockingMessage() {
  if (auto display = workspaceDisplay()) {
    display->hideBlockingMessage();
  }
}

} // namespace zd
