// zd::MacWorkspaceController: the application's workspace controller. It opens its root document
// through the document controller as a platform document (so that saving, autosaving and closing
// go through the document layer); the rest is the headless controller's until the project window
// takes its place.
#pragma once

#include <memory>

#include "core/workspace/HeadlessWorkspaceController.h"

class ZDOSXDocument;

namespace zd {

class MacWorkspaceController : public HeadlessWorkspaceController {
public:
  void implementOpenFromRootDocument(OpenHandler handler) override;
  [[nodiscard]] std::shared_ptr<ZDOSXDocument> rootPlatformDocument() const { return _rootDocument; }
  void platformHandleClose() override;

private:
  std::shared_ptr<ZDOSXDocument> _rootDocument;
};

} // namespace zd
