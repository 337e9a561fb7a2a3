// zdui::appkit::ResponderChain: widget ancestors, then the window's and the application's
// registered responders; items bound to actions through a dynamic property.
#include "platform/appkit/Responder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

#include "platform/appkit/KeyEquivalents.h"

namespace zdui::appkit {

namespace {

constexpr char const* kActionProperty = "zdui_action";

} // namespace

void ActionTableResponder::addAction(std::string action, Handler handler, Validator validator) {
  _actions[std::move(action)] = Entry{std::move(handler), std::move(validator)};
}

bool ActionTableResponder::respondsToAction(std::string_view action) const { return _actions.find(action) != _actions.end(); }

bool ActionTableResponder::validateAction(std::string_view action) const {
  auto const found = _actions.find(action);
  return found != _actions.end() && (!found->second.validator || found->second.validator());
}

void ActionTableResponder::performAction(std::string_view action, QObject* sender) {
  auto const found = _actions.find(action);
  if (found != _actions.end() && found->second.handler) {
    found->second.handler(sender);
  }
}

ResponderChain& ResponderChain::shared() {
  static ResponderChain chain;
  return chain;
}

void ResponderChain::setWindowResponders(QWidget* window, std::vector<std::weak_ptr<Responder>> responders) {
  if (window == nullptr) {
    return;
  }
  bool const known = _windowResponders.count(window) != 0;
  _windowResponders[window] = std::move(responders);
  if (!known) {
    QObject::connect(window, &QObject::destroyed, [this, window] { _windowResponders.erase(window); });
  }
}

void ResponderChain::setApplicationResponders(std::vector<std::weak_ptr<Responder>> responders) {
  _applicationResponders = std::move(responders);
}

std::vector<Responder*> ResponderChain::chain(QWidget* firstResponder) const {
  std::vector<std::shared_ptr<Responder>> keep;
  return collect(firstResponder, keep);
}

std::vector<Responder*> ResponderChain::collect(QWidget* firstResponder,
                                                std::vector<std::shared_ptr<Responder>>& keep) const {
  QWidget* first = firstResponder;
  if (first == nullptr) {
    first = QApplication::focusWidget();
  }
  if (first == nullptr) {
    first = QApplication::activeWindow();
  }
  std::vector<Responder*> result;
  QWidget* window = nullptr;
  for (QWidget* widget = first; widget != nullptr; widget = widget->parentWidget()) {
    if (auto* responder = dynamic_cast<Responder*>(widget)) {
      result.push_back(responder);
    }
    if (widget->isWindow()) {
      window = widget;
      break;
    }
  }
  if (window != nullptr) {
    auto const found = _windowResponders.find(window);
    if (found != _windowResponders.end()) {
      for (auto const& weak : found->second) {
        if (auto strong = weak.lock()) {
          result.push_back(strong.get());
          keep.push_back(std::move(strong));
        }
      }
    }
  }
  for (auto const& weak : _applicationResponders) {
    if (auto strong = weak.lock()) {
      result.push_back(strong.get());
      keep.push_back(std::move(strong));
    }
  }
  return result;
}

Responder* ResponderChain::targetForAction(std::string_view action, QWidget* firstResponder) const {
  std::vector<std::shared_ptr<Responder>> keep;
  return findTarget(action, firstResponder, keep);
}

Responder* ResponderChain::findTarget(std::string_view action, QWidget* firstResponder,
                                      std::vector<std::shared_ptr<Responder>>& keep) const {
  if (action.empty()) {
    return nullptr;
  }
  for (Responder* responder : collect(firstResponder, keep)) {
    if (responder->respondsToAction(action)) {
      return responder;
    }
  }
  return nullptr;
}

bool ResponderChain::validate(std::string_view action, QWidget* firstResponder) const {
  std::vector<std::shared_ptr<Responder>> keep;
  Responder const* const target = findTarget(action, firstResponder, keep);
  return target != nullptr && target->validateAction(action);
}

bool ResponderChain::sendAction(std::string_view action, QObject* sender, QWidget* firstResponder) {
  std::vector<std::shared_ptr<Responder>> keep; // the target stays alive while it performs
  Responder* const target = findTarget(action, firstResponder, keep);
  if (target == nullptr || !target->validateAction(action)) {
    return false;
  }
  target->performAction(action, sender);
  return true;
}

void bindItemAction(QAction* item, std::string const& action) {
  if (item == nullptr) {
    return;
  }
  bool const bound = item->property(kActionProperty).isValid();
  item->setProperty(kActionProperty, QString::fromStdString(action));
  if (!bound) {
    QObject::connect(item, &QAction::triggered, item, [item] {
      ResponderChain::shared().sendAction(itemAction(item), item);
    });
  }
}

std::string itemAction(QAction const* item) {
  if (item == nullptr) {
    return {};
  }
  return item->property(kActionProperty).toString().toStdString();
}

void validateItems(QList<QAction*> const& items, QWidget* firstResponder) {
  for (QAction* item : items) {
    std::string const action = itemAction(item);
    if (!action.empty()) {
      item->setEnabled(ResponderChain::shared().validate(action, firstResponder));
    }
  }
}

void attachMenuValidation(QMenu* menu) {
  if (menu == nullptr) {
    return;
  }
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateItems(menu->actions()); });
  QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
    for (QAction* item : menu->actions()) {
      if (!itemAction(item).empty()) {
        item->setEnabled(true);
      }
    }
  });
}

void attachToolbarValidation(QToolBar* toolbar) {
  if (toolbar == nullptr) {
    return;
  }
  validateItems(toolbar->actions());
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application != nullptr) {
    QObject::connect(application, &QApplication::focusChanged, toolbar, [toolbar](QWidget*, QWidget* now) {
      validateItems(toolbar->actions(), now);
    });
  }
}

bool bindItemToKeyEquivalent(QAction* item, std::string_view itemName) {
  auto const entry = keyEquivalentForItem(itemName);
  if (item == nullptr || !entry) {
    return false;
  }
  bindItemAction(item, std::string(entry->action));
  item->setShortcut(shortcutForKeyEquivalent(*entry));
  return true;
}

} // namespace zdui::appkit
