// zd::ui::openLinkWithDesktop and openFileWithDesktop over the desktop services, with the failure
// put to the user.
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

#include "core/settings/AlertInstanceManager.h"
#include "platform/appkit/DesktopServices.h"

namespace zd::ui {

namespace {

// Sends links and files to a replaceable opener, or to the desktop services while none is set.
// Either way a null error means success, and zdReported turns any other result into an alert and
// false. The opener is one unguarded static, so setting and opening must stay on one thread.
DesktopOpener& zdOpener() {
  static DesktopOpener opener;
  return opener;
}

bool zdReported(std::shared_ptr<hxc::BaseError<>> const& error, char const* title) {
  if (!error) {
    return true;
  }
  zd::UserAlert::alertWithTitleText(hxc::String(title), error->message);
  return false;
}

} // namespace

void setDesktopOpener(DesktopOpener opener) { zdOpener() = std::move(opener); }

bool openLinkWithDesktop(QUrl const& url) {
  auto const error = zdOpener() ? zdOpener()(url) : zdui::appkit::openLink(url);
  // The scheme only picks the alert's title; the opening itself is the same for mail and web
  // links.
  bool const mail = url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
  return zdReported(error, mail ? "Could not write the e-mail with a mail program." : "Could not open the link in a web browser.");
}

bool openFileWithDesktop(QString const& path) {
  // A replacement opener takes URLs, so the path is wrapped as a file URL for it.
  auto const error = zdOpener() ? zdOpener()(QUrl::fromLocalFile(path)) : zdui::appkit::openFile(path);
  return zdReported(error, "Could not open the file with a program of the desktop.");
}

} // namespace zd::ui
