// The Organiser's scenes of zendri-shot: "organiser" (quick start and recent documents),
// "organiser-signed-out" (the account tab's sign-in form), "organiser-signed-in" (the account's
// details and the cloud projects, against a loopback web service) and "organiser-create-sheet"
// (the create-project sheet over it); "organiser-files" the File Accessibility tab with the
// sandbox switch forced on and three granted locations; "organiser-update" with a software
// update pending (its Install button under the version). Everything lives in a scratch folder.
#pragma once

#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <string>

class QWidget;
class ZDOSXOrganiserManager;
namespace zd {
class LocalSharedFileSystemCache;
}
namespace zdui::appkit {
class Window;
}

class GalleryOrganiser {
public:
  explicit GalleryOrganiser(std::string const& scene);
  ~GalleryOrganiser();
  [[nodiscard]] static bool isScene(std::string const& scene);
  [[nodiscard]] zdui::appkit::Window* window() const;
  // What stands on the window (the create sheet), or null; made once the window shows.
  [[nodiscard]] QWidget* showOverlay();

private:
  struct Web;
  std::string _scene;
  QTemporaryDir _folder;
  std::unique_ptr<Web> _web;
  std::unique_ptr<ZDOSXOrganiserManager> _manager;
  std::shared_ptr<zd::LocalSharedFileSystemCache> _grants;
  QPointer<QWidget> _overlay;
};
