// zdui::appkit::Application: a private Qt loop for the application's run, the delegate's
// answers, and the late termination reply posted as a Qt event.
#include "platform/appkit/Application.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include "common/core/Streams.h"
#include "common/platform/MainLoop.h"
#include "platform/appkit/QtMainLoopDriver.h"

namespace zdui::appkit {

struct Application::Impl {
  Application* owner = nullptr;
  std::weak_ptr<ApplicationDelegate> delegate;
  QEventLoop* loop = nullptr; // while run is under way
  std::unique_ptr<QtMainLoopDriver> driver; // when the application installed Qt's driver
  bool launched = false;
  bool running = false;
  bool ended = false;
  bool awaitingReply = false;

  void end() {
    awaitingReply = false;
    running = false;
    ended = true;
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

Application::Application() : _impl(std::make_shared<Impl>()) { _impl->owner = this; }

Application::~Application() {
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

} // namespace zdui::appkit
