/*
 * Passes the Organiser's requests on to the document controller, taking a strong reference afresh
 * for each call that needs one. The open panel needs none, since its request goes through the
 * responder chain instead.
 */
#include "ui/shell/ZDOSXDocumentControllerOpener.h"

#include "platform/appkit/Responder.h"
#include "ui/document/ZDOSXDocumentController.h"

ZDOSXDocumentControllerOpener::ZDOSXDocumentControllerOpener(std::weak_ptr<ZDOSXDocumentController> controller)
    : _controller(std::move(controller)) {}

void ZDOSXDocumentControllerOpener::openItem(std::shared_ptr<zd::FileSystemItem> const& item) {
  auto controller = _controller.lock();
  // A null item is ignored without any report, as is a controller that has gone.
  if (controller && item) controller->performFullOpenWithUIForItem(item, nullptr, {});
}

void ZDOSXDocumentControllerOpener::openDocumentWithPanel() {
  // The same panel and the same open as the Open command of the menu.
  (void)zdui::appkit::ResponderChain::shared().sendAction("openDocument:", nullptr);
}

void ZDOSXDocumentControllerOpener::createUntitledDocumentFromTemplate(std::shared_ptr<zd::Template> const& documentTemplate,
                                                                      std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) {
  auto controller = _controller.lock();
  if (!controller) {
    // The completion is answered here before the function returns, so callers must allow for an
    // immediate reply.
    if (completion) completion(hxc::makeError(hxc::String("The application is ending")));
    return;
  }
  controller->createUntitledDocumentFromTemplate(documentTemplate, [completion](auto, auto, auto error) {
    if (completion) completion(error);
  });
}
