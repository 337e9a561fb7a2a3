// zdui::appkit::QtAlertPresenter: the core's alert as an Alert, run on the main thread.
#include "platform/appkit/QtAlertPresenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>

#include "common/platform/MainLoop.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/StringBridge.h"

namespace zdui::appkit {

namespace {

// When a key was last pressed anywhere in the application.
class QtAlertPresenterKeyWatch : public QObject {
public:
  std::chrono::steady_clock::time_point lastKey;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      lastKey = std::chrono::steady_clock::now();
    }
    return QObject::eventFilter(watched, event);
  }
};

QtAlertPresenterKeyWatch* qtAlertPresenterKeyWatch() {
  static QtAlertPresenterKeyWatch* watch = [] {
    auto* made = new QtAlertPresenterKeyWatch();
    if (QCoreApplication::instance() != nullptr) {
      made->setParent(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(made);
    }
    return made;
  }();
  return watch;
}

} // namespace

void QtAlertPresenter::install() {
  (void)qtAlertPresenterKeyWatch();
  zd::AlertInstance::setPresenter(std::make_shared<QtAlertPresenter>());
}

void QtAlertPresenter::waitForTypingToPause() {
  // An alert that comes up under the typing hand takes the key in flight as its window takes the
  // keyboard: it waits until the keys have paused (at most a while, for a hand that never rests).
  auto const* watch = qtAlertPresenterKeyWatch();
  auto const givenUp = std::chrono::steady_clock::now() + kLongestTypingWait;
  for (;;) {
    auto const now = std::chrono::steady_clock::now();
    auto const quietAt = watch->lastKey + kTypedKeysQuietTime;
    if (quietAt <= now || now >= givenUp) {
      return;
    }
    QEventLoop loop;
    auto const wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(quietAt, givenUp) - now);
    QTimer::singleShot(static_cast<int>(wait.count()) + 1, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void QtAlertPresenter::withdrawShownAlert() {
  _withdrawn = true;
  if (_running != nullptr && _running->window() != nullptr) {
    _running->window()->done(int(zd::AlertResponse::kWithdrawn));
  }
}

zd::AlertResponse QtAlertPresenter::runModal(zd::AlertInstance const& alert, std::vector<hxc::String> const& buttonTitles,
                                             bool hasInputField, hxc::String const& placeholder) {
  QCoreApplication* const application = QCoreApplication::instance();
  if (hxc::MainLoop::isMainThread() || application == nullptr) {
    return runOnMainThread(alert, buttonTitles, hasInputField, placeholder);
  }
  zd::AlertResponse response;
  QMetaObject::invokeMethod(application, [&] { response = runOnMainThread(alert, buttonTitles, hasInputField, placeholder); },
                            Qt::BlockingQueuedConnection);
  return response;
}

zd::AlertResponse QtAlertPresenter::runOnMainThread(zd::AlertInstance const& alert,
                                                    std::vector<hxc::String> const& buttonTitles, bool hasInputField,
                                                    hxc::String const& placeholder) {
  zd::AlertResponse response;
  if (QCoreApplication::instance() == nullptr) {
    response.code = 0; // no interface: an answer the core reports as unexpected
    return response;
  }
  _withdrawn = false;
  waitForTypingToPause();
  if (_withdrawn) {
    response.code = zd::AlertResponse::kWithdrawn;
    return response;
  }
  Alert panel;
  panel.setMessageText(zdui::appkit::toQString(alert.title));
  panel.setInformativeText(zdui::appkit::toQString(alert.text));
  for (auto const& title : buttonTitles) {
    panel.addButton(zdui::appkit::toQString(title));
  }
  if (alert.secondAction && buttonTitles.size() > 1) {
    panel.setEscapeButton(buttonTitles.size() - 1);
  }
  // The core's alerts come by themselves (a file changed elsewhere, a sensed need), mostly
  // while the user types: the keys of the typing never answer them.
  panel.setTypedKeysQuietTime(kTypedKeysQuietTime);
  QLineEdit* field = nullptr;
  if (hasInputField) {
    field = new QLineEdit();
    field->setFixedSize(200, 24);
    field->setPlaceholderText(zdui::appkit::toQString(placeholder));
    panel.setAccessoryView(field);
  }
  if (_willRun) {
    _willRun(panel);
  }
  _running = &panel;
  response.code = panel.runModal();
  _running = nullptr;
  if (_withdrawn) {
    response.code = zd::AlertResponse::kWithdrawn;
  }
  if (field != nullptr) {
    response.text = hxc::String(field->text().toStdString());
  }
  return response;
}

} // namespace zdui::appkit
