// zendri: the application. One instance runs per user: a second launch hands its files and
// application URLs to the running one over a local socket in the user's runtime folder and ends.
// The arguments are files to open and URLs of the application's scheme; nothing else is read.
// Closing the last window asks the application to end, in its orderly way (documents saved and
// awaited, projects and queues stopped, both bounded in time).
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "platform/appkit/Application.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/SingleInstance.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace zdosx {

int ZendriMain(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zendri"));
  QApplication::setQuitOnLastWindowClosed(false);
  QStringList const arguments = QApplication::arguments().mid(1);

  QString socketPath;
  auto const socketError = zdui::appkit::SingleInstance::defaultSocketPath(QStringLiteral("zendri"), socketPath);
  zdui::appkit::SingleInstance instance(socketPath, QString::fromLatin1(ZDOSXAppDelegate::kURLScheme));
  if (!socketError && instance.forwardToRunningInstance(arguments)) {
    return 0;
  }

  // Links go to the desktop's opener as one argument each, never through a shell.
  zdui::appkit::setUrlOpener([](QUrl const& url) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
  });

  auto delegate = std::make_shared<ZDOSXAppDelegate>(ZDOSXAppDelegate::Options{});
  delegate->init();
  zdui::appkit::Application application;
  application.setDelegate(delegate);
  std::weak_ptr<ZDOSXAppDelegate> weak = delegate;
  if (!socketError) {
    (void)instance.listen([weak](zdui::appkit::SingleInstance::Request const& request) {
      if (auto held = weak.lock()) {
        held->handleForwardedLaunch(request);
      }
    });
  }
  QObject::connect(&qtApplication, &QGuiApplication::lastWindowClosed, [&application] { application.terminate(); });
  // After launching: what an earlier run left unsaved, then what this launch was given.
  auto const request = instance.parseMessage(arguments.join('\n').toUtf8());
  QTimer::singleShot(0, [weak, request] {
    if (auto held = weak.lock()) {
      held->reopenAutosavedDocuments();
      if (!request.paths.isEmpty() || !request.urls.empty()) {
        held->handleForwardedLaunch(request);
      }
    }
  });
  return application.run();
}

} // namespace zdosx

int main(int argc, char** argv) { return zdosx::ZendriMain(argc, argv); }
