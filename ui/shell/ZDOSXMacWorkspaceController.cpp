// zd::MacWorkspaceController: the root document through the document layer.
#include "ui/shell/ZDOSXMacWorkspaceController.h"

#include "core/documents/DocumentCommon.h"
#include "core/workspace/Workspace.h"
#include "ui/shell/ZDOSXDocument.h"
#include "ui/shell/ZDOSXDocumentController.h"

namespace zd {

// Takes one of three routes: without a document controller the headless opening does the work, a
// workspace without an item gets an untitled document at once, and an item is opened by the
// controller, which answers through the callback.
void MacWorkspaceController::implementOpenFromRootDocument(OpenHandler handler) {
  auto controller = ZDOSXDocumentController::sharedDocumentController();
  if (!controller) {
    HeadlessWorkspaceController::implementOpenFromRootDocument(std::move(handler));
    return;
  }
  auto record = workspace();
  auto item = record ? record->item() : nullptr;
  if (!item) {
    _rootDocument = controller->makeUntitledDocument();
    if (!_rootDocument) {
      if (handler) {
        handler(EZDDocumentOpenCodeFailed);
      }
      return;
    }
    setRootDocument(_rootDocument->documentCommon());
    if (handler) {
      handler(EZDDocumentOpenCodeOpened);
    }
    return;
  }
  // Held weakly so that a pending open does not keep a closed workspace controller alive.
  std::weak_ptr<WorkspaceController> weak = shared_from_this();
  controller->openDocument(item, rootDocumentEncoding(),
                           [weak, handler](EZDDocumentOpenCode code, std::shared_ptr<ZDOSXDocument> document) {
                             auto self = std::static_pointer_cast<MacWorkspaceController>(weak.lock());
                             if (!self || code != EZDDocumentOpenCodeOpened || !document) {
                               if (handler) {
                                 // An open that succeeded but has no document or no workspace
                                 // controller left to receive it is reported as failed; other
                                 // codes pass through unchanged.
                                 handler(code == EZDDocumentOpenCodeOpened ? EZDDocumentOpenCodeFailed : code);
                               }
                               return;
                             }
                             self->_rootDocument = document;
                             document->noteAsRecentPath = true;
                             if (auto shared = ZDOSXDocumentController::sharedDocumentController()) {
                               // The controller is looked up again, since it may have gone between
                               // the request and this answer.
                               shared->noteNewRecentDocument(*document);
                             }
                             self->setRootDocument(document->documentCommon());
                             if (handler) {
                               handler(EZDDocumentOpenCodeOpened);
                             }
                           });
}

void MacWorkspaceController::platformHandleClose() {
  HeadlessWorkspaceController::platformHandleClose();
  // Moving the pointer out empties the member before the document closes, so a second close finds
  // nothing to do and rootPlatformDocument() already returns null.
  if (auto document = std::move(_rootDocument); document && !document->isClosed()) {
    // Written first when edited; a failed write leaves it open (and asks the user).
    document->closeDocumentCompletion({});
  }
}

} // namespace zd
