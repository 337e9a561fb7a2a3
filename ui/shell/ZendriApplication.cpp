// ZendriApplication: the program's start-up, loop and end.
#include "ui/shell/ZendriApplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "common/platform/MemoryAllocator.h"
#include "common/system/AppFolders.h"
#include "common/system/BuildMode.h"
#include "core/texdist/TexDistributionIndex.h"
#include "core/typeset/EngineRunMarkers.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DesktopServices.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"
#include "ui/shared/ZDOSXSandboxPortals.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"
#include "ui/viewer/ZDOutputViewerRenderPool.h"

namespace {

int zendriTerminationPipe[2] = {-1, -1};

// The handler only writes a byte, which the main loop reads (nothing else is safe in a handler).
void zendriTerminationSignal(int) {
  char const byte = 1;
  [[maybe_unused]] ssize_t const ignored = ::write(zendriTerminationPipe[1], &byte, 1);
}

// With the launch timing on (the launch benchmarks): "first-window" once a window is on the
// screen, then either "idle" once the loop first waits after that, or, timing the first PDF
// pixels, "first-pdf-pixels" once a page of typeset output shows ink; then the orderly end.
class ZendriLaunchTiming : public QObject {
public:
  ZendriLaunchTiming(zdui::appkit::Application& application, bool toFirstPdfPixels)
      : _application(application), _toFirstPdfPixels(toFirstPdfPixels) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!_shown && event->type() == QEvent::Expose && watched->isWindowType()) {
      _shown = true;
      std::printf("first-window\n");
      std::fflush(stdout);
      if (_toFirstPdfPixels) {
        auto* poll = new QTimer(this);
        QObject::connect(poll, &QTimer::timeout, this, [this, poll] {
          if (_pageShowsInk()) {
            poll->stop();
            _report("first-pdf-pixels");
          }
        });
        poll->start(10);
        return false;
      }
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                       [this] { _report("idle"); });
    }
    return false;
  }

private:
  void _report(char const* moment) {
    if (_reported) {
      return;
    }
    _reported = true;
    std::printf("%s\n", moment);
    std::fflush(stdout);
    _application.terminate();
  }
  // Whether a page view on the screen shows anything darker than paper.
  static bool _pageShowsInk() {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* page = dynamic_cast<ZDOSXDisplayablePageView*>(widget);
      if (page == nullptr || !page->isVisible() || !page->page()) {
        continue;
      }
      QImage const image = page->grab().toImage();
      for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
          if (qGray(image.pixel(x, y)) < 128) {
            return true;
          }
        }
      }
    }
    return false;
  }

  zdui::appkit::Application& _application;
  bool _toFirstPdfPixels;
  bool _shown = false;
  bool _reported = false;
};

} // namespace

ZendriApplication::Options ZendriApplication::programOptions() {
  Options options;
  char const* timing = std::getenv("ZENDRI_LAUNCH_TIMING");
  options.launchTiming = timing != nullptr;
  options.launchTimingToFirstPdfPixels = timing != nullptr && std::string_view(timing) == "pdf";
  return options;
}

ZendriApplication::Options ZendriApplication::testOptions(QString const& folder, hxc::UserDefaults* defaults) {
  Options options;
  options.delegate.autosaveFolder = folder + "/Autosave";
  options.delegate.defaults = defaults;
  options.delegate.redirectLogs = false;
  options.delegate.backgroundTasks = false;
  options.delegate.installAlertRunner = false;
  options.singleInstance = false;
  options.terminationSignals = false;
  options.desktopLinks = false;
  options.engineRunMarkers = false;
  return options;
}

ZendriApplication::Arguments ZendriApplication::readArguments(QStringList const& arguments,
                                                              QString const& workingFolder) {
  Arguments read;
  QString const scheme = QString::fromLatin1(ZDOSXAppDelegate::kURLScheme);
  for (QString const& argument : arguments) {
    if (argument.isEmpty()) {
      continue;
    }
    QUrl const url(argument, QUrl::StrictMode);
    bool const isLink = url.isValid() && url.scheme().size() > 1 && !QFileInfo(argument).isAbsolute();
    if (isLink && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0) {
      read.links.push_back(argument);
      continue;
    }
    if (isLink && !url.isLocalFile()) {
      read.foreign.push_back(argument);
      continue;
    }
    QString const path = isLink ? url.toLocalFile() : QDir(workingFolder).absoluteFilePath(argument);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
      read.missing.push_back(argument);
      continue;
    }
    read.paths.push_back(QDir::cleanPath(path));
  }
  return read;
}

ZendriApplication::ZendriApplication(Options options) : _options(std::move(options)) {}

ZendriApplication::~ZendriApplication() {
  _removeTerminationSignals();
  if (_launchTiming) {
    qApp->removeEventFilter(_launchTiming.get());
  }
}

ZendriApplication::Launch ZendriApplication::launch(QStringList const& arguments) {
  // Before the program's threads start: the buffers of megabytes that typing into a large
  // document makes for a moment go back to the system when freed, not into the threads' arenas.
  hxc::configureAllocatorForLargeTransientBlocks();
  QApplication::setApplicationName(QStringLiteral("Zendri"));
  QApplication::setQuitOnLastWindowClosed(false);
  if (hxc::currentAppBuildMode() == hxc::kBuildModeTest) {
    // In the test build mode the fonts that ship with the application are this process's own.
    (void)zd::ui::registerApplicationFonts(zd::ui::applicationFontFolder());
  }

  // In a Flatpak sandbox the document portal keeps the grants: reached before anything reads them.
  bool const portals = ZDOSXSandboxPortals::installForProcess();
  Arguments read = readArguments(arguments, QDir::currentPath());
  if (portals) {
    // The files a person names lie outside the sandbox, out of its sight until granted: opening
    // one asks for its folder.
    for (QString const& missing : std::exchange(read.missing, {})) {
      QUrl const url(missing, QUrl::StrictMode);
      QString const path = url.isLocalFile() ? url.toLocalFile() : QDir::current().absoluteFilePath(missing);
      read.paths.push_back(QDir::cleanPath(path));
    }
  }
  for (QString const& missing : read.missing) {
    std::fprintf(stderr, "zendri: cannot open \"%s\": there is no such file or folder\n", missing.toLocal8Bit().constData());
  }
  for (QString const& foreign : read.foreign) {
    std::fprintf(stderr, "zendri: cannot open \"%s\": it is neither a file nor a %s: link\n",
                 foreign.toLocal8Bit().constData(), ZDOSXAppDelegate::kURLScheme);
  }
  if (!(read.missing.isEmpty() && read.foreign.isEmpty()) && read.paths.isEmpty() && read.links.isEmpty()) {
    return Launch::nothingToOpen;
  }
  QStringList handedOver = read.paths;
  handedOver.append(read.links);

  if (_options.singleInstance) {
    QString socketPath;
    if (auto error = zdui::appkit::SingleInstance::defaultSocketPath(QStringLiteral("zendri"), socketPath)) {
      std::fprintf(stderr, "zendri: %s; this instance does not take other launches\n", error->message.getStdString().c_str());
    } else {
      _instance = std::make_unique<zdui::appkit::SingleInstance>(socketPath, QString::fromLatin1(ZDOSXAppDelegate::kURLScheme));
      if (_instance->forwardToRunningInstance(handedOver)) {
        return Launch::handedOver;
      }
    }
  }

  if (_options.desktopLinks) {
    // Links go to the desktop's opener as one argument each, never through a shell.
    zdui::appkit::setUrlOpener([](QUrl const& url) {
      return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    });
  }

  if (_options.engineRunMarkers) {
    // Before any project opens: what an earlier launch left while the engine ran is read first.
    hxc::String const support = hxc::applicationSupportDirectory();
    if (auto error = support.length() > 0
                         ? zd::EngineRunMarkers::shared()->setFolder(support.stringByAppendingPathComponent("EngineRuns"))
                         : hxc::makeError("no application-support folder")) {
      std::fprintf(stderr, "zendri: engine runs are not marked: %s\n", error->message.getStdString().c_str());
    }
  }
  if (_options.delegate.backgroundTasks) {
    // The distribution's search paths and file map, from the cache of an earlier run when the
    // machine has not changed, made in the background while the windows come up.
    zd::TexDistributionIndex::shared()->start();
  }
  _delegate = std::make_shared<ZDOSXAppDelegate>(_options.delegate);
  _delegate->init();
  _application.setDelegate(_delegate);
  std::weak_ptr<ZDOSXAppDelegate> weak = _delegate;
  if (_instance) {
    if (auto error = _instance->listen([weak](zdui::appkit::SingleInstance::Request const& request) {
          if (auto held = weak.lock()) {
            held->handleForwardedLaunch(request);
          }
        })) {
      std::fprintf(stderr, "zendri: %s\n", error->message.getStdString().c_str());
    }
  }
  _connections = std::make_unique<QObject>();
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, _connections.get(), [weak] {
    if (auto held = weak.lock()) {
      held->lastWindowClosed();
    }
  });
  if (_options.terminationSignals) {
    _installTerminationSignals();
  }
  if (_options.launchTiming) {
    _launchTiming = std::make_unique<ZendriLaunchTiming>(_application, _options.launchTimingToFirstPdfPixels);
    qApp->installEventFilter(_launchTiming.get());
  }
  if (!_application.launch()) {
    return Launch::failed;
  }
  // After launching (the application controller and the project windows' makers exist only
  // then): what an earlier run left, then what this launch was given, or else the Organiser.
  // The loop runs the delegate's launch in its first turn, so this waits one turn more.
  zdui::appkit::SingleInstance::Request request;
  request.paths = read.paths;
  for (QString const& link : read.links) {
    request.urls.emplace_back(link);
  }
  QObject* context = _connections.get();
  QTimer::singleShot(0, context, [weak, request, context] {
    QTimer::singleShot(0, context, [weak, request] {
      if (auto held = weak.lock()) {
        held->openLaunchRequest(request);
      }
    });
  });
  return Launch::started;
}

int ZendriApplication::run() { return _application.run(); }

void ZendriApplication::finish() {
  zdosx::releaseProjectWindows();
  // The windows and controllers let go, and whatever their ends posted, while the application
  // is whole.
  zdui::appkit::deliverPostedEventsBeforeExit();
  if (_options.engineRunMarkers) {
    // A run still under way now is one the quit stopped, not a crash.
    zd::EngineRunMarkers::shared()->endInOrder();
  }
}

void ZendriApplication::_installTerminationSignals() {
  if (zendriTerminationPipe[0] >= 0 ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, zendriTerminationPipe) != 0) {
    return;
  }
  _terminationNotifier = std::make_unique<QSocketNotifier>(zendriTerminationPipe[0], QSocketNotifier::Read);
  QObject::connect(_terminationNotifier.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    [[maybe_unused]] ssize_t const ignored = ::read(zendriTerminationPipe[0], bytes, sizeof bytes);
    _application.terminate();
  });
  struct sigaction action {};
  action.sa_handler = zendriTerminationSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void ZendriApplication::_removeTerminationSignals() {
  if (!_terminationNotifier) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  _terminationNotifier.reset();
  ::close(zendriTerminationPipe[0]);
  ::close(zendriTerminationPipe[1]);
  zendriTerminationPipe[0] = zendriTerminationPipe[1] = -1;
}

int ZendriApplication::main(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  int status = 0;
  {
    ZendriApplication application(programOptions());
    switch (application.launch(QApplication::arguments().mid(1))) {
    case Launch::handedOver:
      return 0;
    case Launch::nothingToOpen:
    case Launch::failed:
      return 1;
    case Launch::started:
      break;
    }
    status = application.run();
    application.finish();
    // No page is still being drawn while the libraries it is drawn with are torn down.
    ZDOutputViewerRenderPool::stopSharedForExit();
  }
  // What the application's own end posted goes before the QApplication does.
  zdui::appkit::deliverPostedEventsBeforeExit();
  return status;
}
