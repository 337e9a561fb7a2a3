// zd::ui::revealInFileManager over the desktop services, with the failure put to the user.
#include "ui/kit/utilities/ZDRevealInFileManager.h"

#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "platform/appkit/DesktopServices.h"

namespace zd::ui {

namespace {

// Asks a replaceable function, or the desktop services while it is empty, to show a file, and
// reports a non-null error in an alert. The function lives in one unguarded static, shared by the
// setter and revealInFileManager.
std::function<std::shared_ptr<hxc::BaseError<>>(QString const&)>& zdRevealer() {
  static std::function<std::shared_ptr<hxc::BaseError<>>(QString const&)> revealer;
  return revealer;
}

} // namespace

void setFileManagerRevealer(std::function<std::shared_ptr<hxc::BaseError<>>(QString const& path)> revealer) {
  zdRevealer() = std::move(revealer);
}

bool revealInFileManager(QString const& path) {
  auto const error = zdRevealer() ? zdRevealer()(path) : zdui::appkit::revealFile(path);
  if (!error) {
    return true;
  }
  char const* const english = "Could not show the file in the file manager.";
  auto* strings = zd::LocalisationManager::global();
  // The strings manager may be null, in which case the English title is used directly, so the
  // failure is still reported.
  hxc::String const title = strings ? strings->getLocalisedStringForKey("failedToRevealFileInFinder", english) : hxc::String(english);
  zd::UserAlert::alertWithTitleText(title, error->message);
  return false;
}

} // namespace zd::ui
