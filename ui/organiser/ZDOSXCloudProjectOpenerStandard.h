// ZDOSXStandardCloudProjectOpener: the application's way of opening a cloud project by its
// published id: the cloud-project file system of the signed-in user makes the project's item,
// and the document opener (the shell's document controller) opens it in a project window (the
// application controller opens the project's root file). Which cloud projects are open is asked
// of the application controller's projects.
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <memory>

#include "ui/shared/ZDOSXOrganiserContext.h"

namespace zd {
class VanethFileSystem;
}

class ZDOSXStandardCloudProjectOpener final : public ZDOSXCloudProjectOpener {
public:
  ZDOSXStandardCloudProjectOpener(std::shared_ptr<zd::VanethFileSystem> fileSystem,
                                  std::shared_ptr<ZDOSXDocumentOpener> documents)
      : _fileSystem(std::move(fileSystem)), _documents(std::move(documents)) {}

  // Errors: "No document opener.", the file system's for the item, "No project <id>." (through
  // the file system's lookup).
  std::shared_ptr<hxc::BaseError<>> openProject(hxc::String const& pubId) override;
  bool isProjectOpen(hxc::String const& pubId) override;
  uint64_t numberOfOpenProjects() override;

  // The published ids of the cloud projects open in the application, one each.
  [[nodiscard]] static std::vector<hxc::String> openProjectIds(std::shared_ptr<zd::VanethFileSystem> const& fileSystem);
  // What the Organiser's context asks for an opener: one while a cloud-project file system
  // exists (someone is signed in), else null.
  [[nodiscard]] static std::function<std::shared_ptr<ZDOSXCloudProjectOpener>()>
  provider(std::shared_ptr<ZDOSXDocumentOpener> documents);

private:
  std::shared_ptr<zd::VanethFileSystem> _fileSystem;
  std::shared_ptr<ZDOSXDocumentOpener> _documents;
};
