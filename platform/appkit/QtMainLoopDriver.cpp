// zdui::appkit::QtMainLoopDriver: socket notifiers for the main loop's descriptors, and one
// bounded pass of Qt's event dispatcher for its waits.
#include "platform/appkit/QtMainLoopDriver.h"

#include <poll.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <map>
#include <vector>

#include "common/core/Streams.h"

namespace zdui::appkit {

namespace {

// Without a wake-up descriptor the main queue is looked at this often.
constexpr int kFallbackMilliseconds = 10;

} // namespace

struct QtMainLoopDriver::Impl {
  hxc::MainLoop& loop = hxc::MainLoop::shared();
  bool installed = false;
  // Parent of every notifier and timer, so uninstalling drops them all at once.
  std::unique_ptr<QObject> context;
  uint64_t generation = 0; // the loop's source generation that the notifiers match
  std::map<hxc::MainLoop::SourceId, std::vector<QPointer<QSocketNotifier>>> notifiers;

  void onWake() {
    syncSources();
    loop.performWakeUp();
  }

  void syncSources() {
    uint64_t const now = loop.sourceGeneration();
    if (now == generation) {
      return;
    }
    generation = now;
    std::map<hxc::MainLoop::SourceId, std::vector<QPointer<QSocketNotifier>>> next;
    for (auto const& entry : loop.sources()) {
      auto found = notifiers.find(entry.id);
      if (found != notifiers.end()) {
        next.emplace(entry.id, std::move(found->second));
        notifiers.erase(found);
      } else {
        next.emplace(entry.id, makeNotifiers(entry));
      }
    }
    for (auto& [id, gone] : notifiers) {
      dropNotifiers(gone);
    }
    notifiers = std::move(next);
  }

  std::vector<QPointer<QSocketNotifier>> makeNotifiers(hxc::MainLoop::SourceEntry const& entry) {
    std::vector<QSocketNotifier::Type> types;
    if (entry.events & (POLLIN | POLLRDNORM)) {
      types.push_back(QSocketNotifier::Read);
    }
    if (entry.events & (POLLOUT | POLLWRNORM)) {
      types.push_back(QSocketNotifier::Write);
    }
    if (entry.events & POLLPRI) {
      types.push_back(QSocketNotifier::Exception);
    }
    if (types.empty()) {
      types.push_back(QSocketNotifier::Read); // hang-ups and errors still reach the handler
    }
    std::vector<QPointer<QSocketNotifier>> made;
    for (auto type : types) {
      auto* notifier = new QSocketNotifier(entry.fd, type, context.get());
      hxc::MainLoop::SourceId const id = entry.id;
      QObject::connect(notifier, &QSocketNotifier::activated, context.get(), [this, id] { onSource(id); });
      made.emplace_back(notifier);
    }
    return made;
  }

  static void dropNotifiers(std::vector<QPointer<QSocketNotifier>>& list) {
    for (auto& notifier : list) {
      if (notifier) {
        notifier->setEnabled(false);
        notifier->deleteLater(); // it may be the one whose signal is being emitted
      }
    }
    list.clear();
  }

  void setEnabled(hxc::MainLoop::SourceId id, bool enabled) {
    auto found = notifiers.find(id);
    if (found == notifiers.end()) {
      return;
    }
    for (auto& notifier : found->second) {
      if (notifier) {
        notifier->setEnabled(enabled);
      }
    }
  }

  void onSource(hxc::MainLoop::SourceId id) {
    syncSources(); // a removal not yet seen must not reach a closed descriptor
    if (notifiers.find(id) == notifiers.end()) {
      return;
    }
    setEnabled(id, false);
    (void)loop.performSource(id);
    syncSources();
    setEnabled(id, true); // nothing when the handler removed its source
  }

  void install() {
    context = std::make_unique<QObject>();
    generation = 0;
    loop.setDriver(nullptr); // no waits go through a half-made driver
    if (loop.wakeDescriptor() >= 0) {
      auto* wake = new QSocketNotifier(loop.wakeDescriptor(), QSocketNotifier::Read, context.get());
      QObject::connect(wake, &QSocketNotifier::activated, context.get(), [this] { onWake(); });
    } else {
      auto* timer = new QTimer(context.get());
      QObject::connect(timer, &QTimer::timeout, context.get(), [this] { onWake(); });
      timer->start(kFallbackMilliseconds);
    }
    generation = loop.sourceGeneration() + 1; // forces the first sync
    syncSources();
    installed = true;
  }

  void uninstall() {
    if (!installed) {
      return;
    }
    loop.setDriver(nullptr);
    notifiers.clear();
    context.reset(); // deletes the notifiers and the timer
    installed = false;
  }
};

QtMainLoopDriver::QtMainLoopDriver() : _impl(std::make_unique<Impl>()) {}

QtMainLoopDriver::~QtMainLoopDriver() { uninstall(); }

bool QtMainLoopDriver::install() {
  if (!hxc::MainLoop::isMainThread() || QCoreApplication::instance() == nullptr) {
    hxc::cerr << "QtMainLoopDriver::install: needs the main thread and a QCoreApplication\n";
    return false;
  }
  if (_impl->installed) {
    return true;
  }
  _impl->install();
  _impl->loop.setDriver(this);
  return true;
}

void QtMainLoopDriver::uninstall() {
  if (hxc::MainLoop::shared().driver() == this || _impl->installed) {
    _impl->uninstall();
  }
}

bool QtMainLoopDriver::isInstalled() const { return _impl->installed; }

void QtMainLoopDriver::processEvents(int timeoutMilliseconds) {
  QAbstractEventDispatcher* const dispatcher = QThread::currentThread()->eventDispatcher();
  if (dispatcher == nullptr) {
    return;
  }
  if (timeoutMilliseconds == 0) {
    dispatcher->processEvents(QEventLoop::AllEvents);
    return;
  }
  // A timer of this pass alone (waits nest) ends the wait at the timeout; its event needs no
  // receiver beyond the context object.
  int timerId = 0;
  if (timeoutMilliseconds > 0) {
    timerId = _impl->context->startTimer(timeoutMilliseconds, Qt::PreciseTimer);
  }
  dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (timerId != 0 && _impl->context) {
    _impl->context->killTimer(timerId);
  }
}

} // namespace zdui::appkit
