// zendri: the application. One instance runs per user: a second launch hands its files and
// application URLs to the running one over a local socket in the user's runtime folder and ends.
// The arguments are files to open and URLs of the application's scheme; nothing else is read.
// With nothing to open the Organiser shows. Closing the last project window shows it again, and
// closing the Organiser when it is the last window asks the application to end, in its orderly
// way (documents saved and awaited, projects and queues stopped, both bounded in time): a
// process without a window could only be reached by launching it again.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/appkit/Application.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/SingleInstance.h"
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/viewer/ZDOutputViewerRenderPool.h"

namespace zdosx {

namespace {
int zendriTerminationPipe[2] = {-1, -1};

// SIGTERM and SIGINT (the session ending, a terminal's Ctrl+C) ask for the orderly end, so that
// edited documents are saved first: the handler only writes a byte that the main loop reads.
// With ZENDRI_LAUNCH_TIMING set (the launch benchmark), the program writes "first-window" once
// a window is on the screen and "idle" once the loop first waits after that, then ends.
class ZendriLaunchTiming : public QObject {
public:
  explicit ZendriLaunchTiming(zdui::appkit::Application& application) : _application(application) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!_shown && event->type() == QEvent::Expose && watched->isWindowType()) {
      _shown = true;
      std::printf("first-window\n");
      std::fflush(stdout);
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (!_idle) {
          _idle = true;
          std::printf("idle\n");
          std::fflush(stdout);
          _application.terminate();
        }
      });
    }
    return false;
  }

private:
  zdui::appkit::Application& _application;
  bool _shown = false;
  bool _idle = false;
};

void zendriTerminationSignal(int) {
  char const byte = 1;
  [[maybe_unused]] ssize_t const ignored = ::write(zendriTerminationPipe[1], &byte, 1);
}
} // namespace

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
  QObject::connect(&qtApplication, &QGuiApplication::lastWindowClosed, [weak] {
    if (auto held = weak.lock()) {
      held->lastWindowClosed();
    }
  });
  std::unique_ptr<QSocketNotifier> terminationNotifier;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, zendriTerminationPipe) == 0) {
    terminationNotifier = std::make_unique<QSocketNotifier>(zendriTerminationPipe[0], QSocketNotifier::Read);
    QObject::connect(terminationNotifier.get(), &QSocketNotifier::activated, [&application] {
      char bytes[16];
      [[maybe_unused]] ssize_t const ignored = ::read(zendriTerminationPipe[0], bytes, sizeof bytes);
      application.terminate();
    });
    struct sigaction action {};
    action.sa_handler = zendriTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
  }
  std::unique_ptr<ZendriLaunchTiming> timing;
  if (std::getenv("ZENDRI_LAUNCH_TIMING") != nullptr) {
    timing = std::make_unique<ZendriLaunchTiming>(application);
    qtApplication.installEventFilter(timing.get());
  }
  // After launching (the application controller and the project windows' makers exist only
  // then): what an earlier run left unsaved, then what this launch was given, or else the
  // Organiser. The loop runs the delegate's launch in its first turn, so this waits one turn more.
  auto const request = instance.parseMessage(arguments.join('\n').toUtf8());
  QTimer::singleShot(0, [weak, request] {
    QTimer::singleShot(0, [weak, request] {
      if (auto held = weak.lock()) {
        held->openLaunchRequest(request);
      }
    });
  });
  int const status = application.run();
  zdosx::releaseProjectWindows();
  // No page is still being drawn while the libraries it is drawn with are torn down.
  ZDOutputViewerRenderPool::stopSharedForExit();
  return status;
}

} // namespace zdosx

int main(int argc, char** argv) { return zdosx::ZendriMain(argc, argv); }
