// ZDOSXDocumentControllerOpener: the document controller's side of the Organiser's opener: an item
// opens with the full interface (its window brought forward, or a workspace made for it), the
// open panel is the application's own Open command, and a template makes an untitled project.
// The controller is held weakly: once it is gone nothing opens and a creation reports that the
// application is ending.
//
// Threads: the main thread.
#pragma once

#include <memory>

#include "ui/shared/ZDOSXOrganiserContext.h"

class ZDOSXDocumentController;

class ZDOSXDocumentControllerOpener : public ZDOSXDocumentOpener {
public:
  explicit ZDOSXDocumentControllerOpener(std::weak_ptr<ZDOSXDocumentController> controller);
  void openItem(std::shared_ptr<zd::FileSystemItem> const& item) override;
  void openDocumentWithPanel() override;
  void createUntitledDocumentFromTemplate(std::shared_ptr<zd::Template> const& documentTemplate,
                                          std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) override;

private:
  std::weak_ptr<ZDOSXDocumentController> _controller;
};
