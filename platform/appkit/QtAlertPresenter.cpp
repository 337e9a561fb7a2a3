// zdui::appkit::QtAlertPresenter: the core's alert as an Alert, run on the main thread.
#include "platform/appkit/QtAlertPresenter.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>

#include "common/platform/MainLoop.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/StringBridge.h"

namespace zdui::appkit {

void QtAlertPresenter::install() { zd::AlertInstance::setPresenter(std::make_shared<QtAlertPresenter>()); }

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
  response.code = panel.runModal();
  if (field != nullptr) {
    response.text = hxc::String(field->text().toStdString());
  }
  return response;
}

} // namespace zdui::appkit
