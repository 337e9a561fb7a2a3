// ZDOSXDocumentWindow's services.
#include "ui/document/ZDOSXDocumentWindow.h"

namespace {

// Built on first use, whichever code asks first. Until setServices runs, both functions in it are
// empty.
ZDOSXDocumentWindow::Services& documentWindowServices() {
  static ZDOSXDocumentWindow::Services services;
  return services;
}

} // namespace

void ZDOSXDocumentWindow::setServices(Services services) { documentWindowServices() = std::move(services); }

ZDOSXDocumentWindow::Services const& ZDOSXDocumentWindow::services() { return documentWindowServices(); }

std::shared_ptr<ZDOSXDocumentWindow> ZDOSXDocumentWindow::windowOfProject(
    std::shared_ptr<zd::DocumentWorkspaceLink> const& link) {
  // The function is tested as well as the link, since calling an empty std::function throws.
  auto const& find = documentWindowServices().windowOfProject;
  return link && find ? find(link) : nullptr;
}
