// zdui::appkit::Application: a private Qt loop for the application's run, the delegate's
// answers, and the late termination reply posted as a Qt event.
#include "platform/appkit/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "common/core/Streams.h"
#include "common/platform/MainLoop.h"
#include "platform/appkit/ApplicationLauncherEntry.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/PrintInfo.h"
#include "platform/appkit/QtMainLoopDriver.h"
#include "platform/appkit/Responder.h"

namespace zdui::appkit {

namespace {

// The windows a user sees and can bring forward: not menus, tool tips or the desktop. (A
// minimised window still counts as on screen: it is one click away.)
bool applicationIsOrdinaryWindow(QWidget const* widget) {
  if (!widget->isWindow() || !widget->isVisible()) return false;
  Qt::WindowType const type = widget->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

bool applicationHasVisibleWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (applicationIsOrdinaryWindow(widget)) return true;
  }
  return false;
}

// Watches the windows while the application runs: when one hides (a window hides as it closes)
// and none is left on screen, the delegate hears it at once, while what closed it is still known.
class ApplicationWindowWatcher final : public QObject {
public:
  explicit ApplicationWindowWatcher(std::function<void()> lastClosed)
      : _lastClosed(std::move(lastClosed)), _hadWindow(applicationHasVisibleWindow()) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    QEvent::Type const type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType() ||
        !static_cast<QWidget*>(watched)->isWindow()) {
      return false;
    }
    if (type == QEvent::Show) {
      _hadWindow = _hadWindow || applicationIsOrdinaryWindow(static_cast<QWidget*>(watched));
    } else if (_hadWindow && !applicationHasVisibleWindow()) {
      _hadWindow = false;
      _lastClosed();
    }
    return false;
  }

private:
  std::function<void()> _lastClosed;
  bool _hadWindow;
};

} // namespace

struct Application::Impl {
  Application* owner = nullptr;
  std::weak_ptr<ApplicationDelegate> delegate;
  QEventLoop* loop = nullptr; // while run is under way
  std::unique_ptr<QtMainLoopDriver> driver; // when the application installed Qt's driver
  bool launched = false;
  bool running = false;
  bool ended = false;
  bool awaitingReply = false;
  std::shared_ptr<ActionTableResponder> responder;
  std::unique_ptr<QObject> watcher; // the window watcher, while the application runs

  void stopWatching() {
    if (watcher && QCoreApplication::instance() != nullptr) {
      QCoreApplication::instance()->removeEventFilter(watcher.get());
    }
    watcher.reset();
  }

  void end() {
    awaitingReply = false;
    running = false;
    ended = true;
    stopWatching();
    if (auto d = delegate.lock()) {
      d->applicationWillTerminate(*owner);
    }
    if (loop != nullptr) {
      loop->exit(0);
    }
  }

  void onReply(bool shouldTerminate) {
    if (!awaitingReply) {
      return;
    }
    awaitingReply = false;
    if (shouldTerminate) {
      end();
    }
  }
};

Application::Application() : _impl(std::make_shared<Impl>()) {
  _impl->owner = this;
  auto responder = std::make_shared<ActionTableResponder>();
  std::weak_ptr<Impl> weak = _impl;
  responder->addAction("terminate:", [weak](QObject*) {
    if (auto impl = weak.lock()) impl->owner->terminate();
  });
  responder->addAction("arrangeInFront:", [weak](QObject*) {
    if (auto impl = weak.lock()) impl->owner->arrangeInFront();
  });
  responder->addAction("runPageLayout:", [](QObject*) { (void)PrintInfo::runPageLayout(QApplication::activeWindow()); });
  responder->addAction("orderFrontCharacterPalette:", [](QObject*) {
    if (auto error = openCharacterPalette()) {
      hxc::cerr << "Application: " << error->message << "\n";
    }
  }, [] { return !characterPaletteProgram().isEmpty(); });
  _impl->responder = std::move(responder);
}

Application::~Application() {
  _impl->stopWatching();
  if (_impl->driver) {
    _impl->driver->uninstall();
  }
}

void Application::setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { _impl->delegate = std::move(delegate); }

bool Application::launch() {
  if (!hxc::MainLoop::isMainThread() || QCoreApplication::instance() == nullptr || _impl->launched) {
    hxc::cerr << "Application::launch: needs the main thread and a QApplication, and launches once\n";
    return false;
  }
  // The loop may already be Qt's (the test main installs the driver for its whole run).
  if (hxc::MainLoop::shared().driver() == nullptr) {
    auto driver = std::make_unique<QtMainLoopDriver>();
    if (!driver->install()) {
      return false;
    }
    _impl->driver = std::move(driver);
  }
  _impl->launched = true;
  _impl->running = true;
  std::weak_ptr<Impl> weak = _impl;
  // Qt tells of the last window closed only from its own application loop: the application
  // watches its windows itself.
  _impl->watcher = std::make_unique<ApplicationWindowWatcher>([weak] {
    if (auto impl = weak.lock()) {
      if (auto d = impl->delegate.lock(); d && impl->running && !impl->awaitingReply) {
        d->applicationLastWindowClosed(*impl->owner);
      }
    }
  });
  QCoreApplication::instance()->installEventFilter(_impl->watcher.get());
  QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
    if (auto impl = weak.lock(); impl && impl->running) {
      if (auto d = impl->delegate.lock()) {
        d->applicationDidFinishLaunching(*impl->owner);
      }
    }
  });
  return true;
}

int Application::run() {
  if (_impl->loop != nullptr || (!_impl->launched && !launch())) {
    hxc::cerr << "Application::run: needs the main thread and a QApplication, and runs once at a time\n";
    return 1;
  }
  if (_impl->ended) {
    return 0;
  }
  QEventLoop loop;
  _impl->loop = &loop;
  int const code = loop.exec();
  _impl->loop = nullptr;
  _impl->awaitingReply = false;
  return code;
}

void Application::terminate() {
  if (!_impl->running || _impl->awaitingReply) {
    return;
  }
  TerminateReply reply = TerminateReply::now;
  if (auto d = _impl->delegate.lock()) {
    reply = d->applicationShouldTerminate(*this);
  }
  switch (reply) {
  case TerminateReply::now:
    _impl->end();
    break;
  case TerminateReply::cancel:
    break;
  case TerminateReply::later:
    _impl->awaitingReply = true;
    break;
  }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
  QCoreApplication* const application = QCoreApplication::instance();
  if (application == nullptr) {
    return;
  }
  std::weak_ptr<Impl> weak = _impl;
  QMetaObject::invokeMethod(application, [weak, shouldTerminate] {
    if (auto impl = weak.lock()) {
      impl->onReply(shouldTerminate);
    }
  }, Qt::QueuedConnection);
}

bool Application::isRunning() const { return _impl->running; }

bool Application::hasEnded() const { return _impl->ended; }

bool Application::isAwaitingTerminateReply() const { return _impl->awaitingReply; }

std::shared_ptr<Responder> Application::responder() const { return _impl->responder; }

void Application::arrangeInFront() {
  QWidget* const active = QApplication::activeWindow();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget != active && applicationIsOrdinaryWindow(widget) && !widget->isMinimized()) {
      widget->raise();
    }
  }
  if (active != nullptr) {
    active->raise();
    active->activateWindow();
  }
}

std::shared_ptr<hxc::BaseError<>> Application::setBadgeLabel(QString const& label) {
  return LauncherEntry::session().setBadgeLabel(label);
}

void deliverPostedEventsBeforeExit() {
  QCoreApplication* const application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() != application->thread()) {
    return;
  }
  // What one round delivers may post more (a controller's end closing its window, which posts
  // its own deletion): a few rounds settle a chain of releases; a program that posts for ever is
  // not waited for.
  for (int round = 0; round < 16; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

} // namespace zdui::appkit
