// zdui::appkit::ResponderChain: widget ancestors with their own, registered and standard
// responders, then the window's and the application's registered responders; items bound to
// actions, or to their own targets, through dynamic properties.
#include "platform/appkit/Responder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

#include "platform/appkit/KeyEquivalents.h"
#include "platform/appkit/ResponderStandard.h"

namespace zdui::appkit {

namespace {

constexpr char const* kActionProperty = "zdui_action";

// The explicit targets of items, by item; an entry goes with its item.
std::map<QAction const*, std::weak_ptr<Responder>>& itemTargets() {
  // The references are weak, so binding an item never keeps its target alive. An entry whose
  // target has died still counts as an explicit target, and the item does not fall back to the
  // chain.
  static std::map<QAction const*, std::weak_ptr<Responder>> targets;
  return targets;
}

// The action property doubles as the mark that the item is connected, so this must run before the
// property is set. Binding an item a second time then changes its action without making one
// trigger perform twice.
void connectItemOnce(QAction* item) {
  if (item->property(kActionProperty).isValid()) {
    return;
  }
  QObject::connect(item, &QAction::triggered, item, [item] { (void)performItemAction(item); });
}

} // namespace

// ---- ActionTableResponder ----

void ActionTableResponder::addAction(std::string action, Handler handler, Validator validator) {
  // Adding an action again replaces its handler and its validator together.
  _actions[std::move(action)] = Entry{std::move(handler), std::move(validator)};
}

std::vector<std::string> ActionTableResponder::actions() const {
  std::vector<std::string> names;
  for (auto const& [name, entry] : _actions) {
    names.push_back(name);
  }
  return names;
}

bool ActionTableResponder::respondsToAction(std::string_view action) const { return _actions.find(action) != _actions.end(); }

bool ActionTableResponder::validateAction(std::string_view action) const {
  auto const found = _actions.find(action);
  // An action without a validator is valid whenever it is in the table; an unknown action is never
  // valid.
  return found != _actions.end() && (!found->second.validator || found->second.validator());
}

void ActionTableResponder::performAction(std::string_view action, QObject* sender) {
  auto const found = _actions.find(action);
  if (found != _actions.end() && found->second.handler) {
    found->second.handler(sender);
  }
}

// ---- ResponderChain ----

ResponderChain::ResponderChain() {
  // Makers are asked in this order and the first responder made wins, so a maker added later only
  // gets the widgets that these two decline.
  _factories.push_back(makeStandardTextResponder);
  _factories.push_back(makeStandardWindowResponder);
}

ResponderChain& ResponderChain::shared() {
  static ResponderChain chain;
  return chain;
}

void ResponderChain::setWindowResponders(QWidget* window, std::vector<std::weak_ptr<Responder>> responders) {
  if (window == nullptr) {
    return;
  }
  // The entry stays until the window is destroyed, even with an empty list, so the cleanup is
  // connected on the first registration alone.
  bool const known = _windowResponders.count(window) != 0;
  _windowResponders[window] = std::move(responders);
  if (!known) {
    QObject::connect(window, &QObject::destroyed, [this, window] { _windowResponders.erase(window); });
  }
}

void ResponderChain::setApplicationResponders(std::vector<std::weak_ptr<Responder>> responders) {
  _applicationResponders = std::move(responders);
}

void ResponderChain::setViewResponder(QWidget* view, std::shared_ptr<Responder> responder) {
  if (view == nullptr) {
    return;
  }
  // An empty responder removes the registration, and the view then answers only through its own
  // class and its standard responder.
  if (!responder) {
    _viewResponders.erase(view);
    return;
  }
  bool const known = _viewResponders.count(view) != 0;
  _viewResponders[view] = std::move(responder);
  // The standard responder was chosen without knowing of this one.
  _standardResponders.erase(view);
  if (!known) {
    QObject::connect(view, &QObject::destroyed, [this, view] { _viewResponders.erase(view); });
  }
}

void ResponderChain::addResponderFactory(ResponderFactory factory) {
  if (factory) {
    _factories.push_back(std::move(factory));
    // Widgets already asked may be of the new maker's kind.
    _standardResponders.clear();
  }
}

// Answers from the cache, or asks the makers and remembers the outcome. Although const, it fills
// the cache, which is why building a chain for a widget also connects to that widget.
std::shared_ptr<Responder> ResponderChain::standardResponder(QWidget* widget) const {
  auto const found = _standardResponders.find(widget);
  if (found != _standardResponders.end()) {
    return found->second;
  }
  std::shared_ptr<Responder> made;
  for (auto const& factory : _factories) {
    if ((made = factory(widget))) {
      break;
    }
  }
  // A null result is stored too, so a widget that no maker wants is not offered to them again
  // until its entry is dropped.
  _standardResponders[widget] = made;
  // The entry (and what it holds) goes with the widget. The chain lives as long as the process.
  auto* self = const_cast<ResponderChain*>(this);
  QObject::connect(widget, &QObject::destroyed, [self, widget] { self->_standardResponders.erase(widget); });
  return made;
}

// Appends up to three responders for one widget, nearest first: the widget itself, the one
// registered for it, then the standard one. A registered responder can so take an action before
// the standard handling sees it. The shared ones also go into keep, so that the raw pointers in
// result stay good while the caller holds it.
void ResponderChain::collectView(QWidget* widget, std::vector<Responder*>& result,
                                 std::vector<std::shared_ptr<Responder>>& keep) const {
  if (auto* responder = dynamic_cast<Responder*>(widget)) {
    result.push_back(responder);
  }
  if (auto const found = _viewResponders.find(widget); found != _viewResponders.end()) {
    result.push_back(found->second.get());
    keep.push_back(found->second);
  }
  if (auto standard = standardResponder(widget)) {
    result.push_back(standard.get());
    keep.push_back(std::move(standard));
  }
}

// Standard responders do not count here, and asking does not create one.
bool ResponderChain::hasOwnResponder(QWidget const* view) const {
  return view != nullptr && (dynamic_cast<Responder const*>(view) != nullptr || _viewResponders.count(view) != 0);
}

std::vector<Responder*> ResponderChain::respondersOfView(QWidget* view) const {
  std::vector<Responder*> result;
  std::vector<std::shared_ptr<Responder>> keep;
  if (view != nullptr) {
    collectView(view, result, keep);
  }
  return result;
}

// The strong references end with this call, so the pointers returned own nothing and are good only
// while their owners keep the responders alive. Code that performs an action uses collect with a
// keep of its own.
std::vector<Responder*> ResponderChain::chain(QWidget* firstResponder) const {
  std::vector<std::shared_ptr<Responder>> keep;
  return collect(firstResponder, keep);
}

// Builds the whole search order. Without a first responder it starts at the focused widget, or
// else at the active window; with neither, only the application's responders are left.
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
    collectView(widget, result, keep);
    // The climb ends at the first window, so a dialog does not pass actions on to the window that
    // is its parent.
    if (widget->isWindow()) {
      window = widget;
      break;
    }
  }
  if (window != nullptr) {
    auto const found = _windowResponders.find(window);
    if (found != _windowResponders.end()) {
      // Responders that have died are skipped, and their places in the list do no harm.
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

// The first responder that knows the action is the target, whether or not it would validate it
// now. The caller must hold keep for as long as it uses the result.
Responder* ResponderChain::findTarget(std::string_view action, QWidget* firstResponder,
                                      std::vector<std::shared_ptr<Responder>>& keep) const {
  // An item with no action bound yields an empty name, which must not reach any responder.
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
  return validateItem(action, nullptr, firstResponder);
}

// Only the target is asked. If it refuses, the action is invalid even when a responder further
// along would accept it, which keeps an item's enabled state in step with what sendAction does.
bool ResponderChain::validateItem(std::string_view action, QObject const* item, QWidget* firstResponder) const {
  std::vector<std::shared_ptr<Responder>> keep;
  Responder const* const target = findTarget(action, firstResponder, keep);
  return target != nullptr && target->validateItem(action, item);
}

bool ResponderChain::sendAction(std::string_view action, QObject* sender, QWidget* firstResponder) {
  std::vector<std::shared_ptr<Responder>> keep; // the target stays alive while it performs
  Responder* const target = findTarget(action, firstResponder, keep);
  // Validation is repeated at the moment of sending, since the state may have changed since an
  // item was last enabled, and a caller may send an action without any item.
  if (target == nullptr || !target->validateItem(action, sender)) {
    return false;
  }
  target->performAction(action, sender);
  return true;
}

// ---- Items ----

void bindItemAction(QAction* item, std::string const& action) {
  if (item == nullptr) {
    return;
  }
  connectItemOnce(item);
  item->setProperty(kActionProperty, QString::fromStdString(action));
}

void bindItemTarget(QAction* item, std::string const& action, std::weak_ptr<Responder> target) {
  if (item == nullptr) {
    return;
  }
  bindItemAction(item, action);
  // The cleanup is connected once per item; a later call only swaps the target. The item's address
  // serves merely as a key when the entry is erased.
  bool const known = itemTargets().count(item) != 0;
  itemTargets()[item] = std::move(target);
  if (!known) {
    QObject::connect(item, &QObject::destroyed, [item] { itemTargets().erase(item); });
  }
}

// With an explicit target the chain is not consulted at all: a target that has died, does not know
// the action or refuses it makes this answer false. Without one, the shared chain finds the target
// from the current focus.
bool performItemAction(QAction* item) {
  std::string const action = itemAction(item);
  if (action.empty()) {
    return false;
  }
  auto const found = itemTargets().find(item);
  if (found == itemTargets().end()) {
    return ResponderChain::shared().sendAction(action, item);
  }
  // The target stays alive while it performs.
  auto target = found->second.lock();
  if (!target || !target->respondsToAction(action) || !target->validateItem(action, item)) {
    return false;
  }
  target->performAction(action, item);
  return true;
}

std::string itemAction(QAction const* item) {
  if (item == nullptr) {
    return {};
  }
  return item->property(kActionProperty).toString().toStdString();
}

std::shared_ptr<Responder> itemTarget(QAction const* item) {
  auto const found = itemTargets().find(item);
  return found == itemTargets().end() ? nullptr : found->second.lock();
}

// The pointer returned owns nothing, as the strong reference to an explicit target is released on
// return.
Responder* targetForItem(QAction const* item, QWidget* firstResponder) {
  std::string const action = itemAction(item);
  if (action.empty()) {
    return nullptr;
  }
  // Presence of the entry decides, not whether the target is alive, because itemTarget answers
  // null both for a dead target and for none.
  if (itemTargets().count(item) != 0) {
    auto target = itemTarget(item);
    return target && target->respondsToAction(action) ? target.get() : nullptr;
  }
  return ResponderChain::shared().targetForAction(action, firstResponder);
}

// Follows the same path as performItemAction, so an item is enabled exactly when triggering it
// from the same first responder would perform.
bool validateItem(QAction const* item, QWidget* firstResponder) {
  std::string const action = itemAction(item);
  if (action.empty()) {
    return false;
  }
  if (itemTargets().count(item) != 0) {
    auto target = itemTarget(item);
    return target && target->respondsToAction(action) && target->validateItem(action, item);
  }
  return ResponderChain::shared().validateItem(action, item, firstResponder);
}

void validateItems(QList<QAction*> const& items, QWidget* firstResponder) {
  for (QAction* item : items) {
    // Items without an action, such as separators and submenus, keep the enabled state that others
    // gave them.
    if (!itemAction(item).empty()) {
      item->setEnabled(validateItem(item, firstResponder));
    }
  }
}

void attachMenuValidation(QMenu* menu) {
  if (menu == nullptr) {
    return;
  }
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateItems(menu->actions()); });
  // Qt ignores the shortcut of a disabled action. Items are therefore enabled again as the menu
  // closes, so that a shortcut is not blocked by the state found at the last opening; performing
  // validates anew anyway.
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
  // The first pass sets the state at once, since the next focus change may be long in coming.
  validateItems(toolbar->actions());
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application != nullptr) {
    // The toolbar is the connection's context, so the connection ends with it. When focus leaves
    // the application, now is null and the chain falls back to its own starting point.
    QObject::connect(application, &QApplication::focusChanged, toolbar, [toolbar](QWidget*, QWidget* now) {
      validateItems(toolbar->actions(), now);
    });
  }
}

bool bindItemToKeyEquivalent(QAction* item, std::string_view itemName) {
  auto const entry = keyEquivalentForItem(itemName);
  // On an unknown name or a null item nothing is changed, so the item keeps any action and
  // shortcut it had.
  if (item == nullptr || !entry) {
    return false;
  }
  bindItemAction(item, std::string(entry->action));
  item->setShortcut(shortcutForKeyEquivalent(*entry));
  return true;
}

} // namespace zdui::appkit
