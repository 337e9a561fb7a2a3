// zdui::appkit::Responder and ResponderChain: the chain of objects that decides which one performs
// a menu or toolbar command, and whether the item is enabled, which Qt does not have.
//
// The chain starts at the first responder (the focus widget, else the active window) and goes
// through its ancestor widgets up to its window; then the responders registered for that window
// (its controller, then its document); then the application's (the application, its delegate and
// the document controller). A widget takes part by deriving from Responder as well. The target of
// an action is the first responder in the chain that answers for it; an item is enabled exactly
// when there is a target and the target validates the action.
//
// Items carry their action name; a bound item sends its action down the chain when triggered and
// is validated again at that moment, so a shortcut on an item that became invalid does nothing.
// Menus are validated when they open; once closed, their items are enabled again so that their
// shortcuts can fire and be validated then.
//
// Threads: the main thread only. Ownership: the chain holds registered responders weakly and
// forgets a window's responders when the window is destroyed.
#pragma once

#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QObject;
class QWidget;

namespace zdui::appkit {

class Responder {
public:
  virtual ~Responder() = default;
  // Whether this responder performs the action at all.
  [[nodiscard]] virtual bool respondsToAction(std::string_view action) const = 0;
  // Whether the action can be performed now; asked only of a responder that answers for it.
  [[nodiscard]] virtual bool validateAction(std::string_view action) const {
    (void)action;
    return true;
  }
  // The sender is the item (a QAction, with its tag in data()) or null.
  virtual void performAction(std::string_view action, QObject* sender) = 0;
};

// A responder made of a table of actions, each with its handler and an optional validator.
class ActionTableResponder : public Responder {
public:
  using Handler = std::function<void(QObject* sender)>;
  using Validator = std::function<bool()>;

  void addAction(std::string action, Handler handler, Validator validator = {});

  [[nodiscard]] bool respondsToAction(std::string_view action) const override;
  [[nodiscard]] bool validateAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;

private:
  struct Entry {
    Handler handler;
    Validator validator;
  };
  std::map<std::string, Entry, std::less<>> _actions;
};

class ResponderChain {
public:
  static ResponderChain& shared();

  // The responders that follow a window's widgets, in order (its controller, then its
  // document). Replaces any earlier ones; forgotten when the window is destroyed.
  void setWindowResponders(QWidget* window, std::vector<std::weak_ptr<Responder>> responders);
  // The responders at the end of every chain: the application, its delegate, the document
  // controller.
  void setApplicationResponders(std::vector<std::weak_ptr<Responder>> responders);

  // The chain from the first responder; null takes the focus widget, else the active window.
  [[nodiscard]] std::vector<Responder*> chain(QWidget* firstResponder = nullptr) const;
  // The first responder in the chain that answers for the action, or null.
  [[nodiscard]] Responder* targetForAction(std::string_view action, QWidget* firstResponder = nullptr) const;
  // Whether an item with the action is enabled: a target exists and validates it.
  [[nodiscard]] bool validate(std::string_view action, QWidget* firstResponder = nullptr) const;
  // Validates the action and has its target perform it; false when nothing performed it.
  bool sendAction(std::string_view action, QObject* sender, QWidget* firstResponder = nullptr);

private:
  ResponderChain() = default;
  // The chain, with the registered responders kept alive in keep while the caller uses them.
  std::vector<Responder*> collect(QWidget* firstResponder, std::vector<std::shared_ptr<Responder>>& keep) const;
  Responder* findTarget(std::string_view action, QWidget* firstResponder,
                        std::vector<std::shared_ptr<Responder>>& keep) const;
  std::map<QWidget const*, std::vector<std::weak_ptr<Responder>>> _windowResponders;
  std::vector<std::weak_ptr<Responder>> _applicationResponders;
};

// Gives the item an action name and sends that action down the chain when it is triggered
// (from a menu, a toolbar or its shortcut). Binding again only changes the name.
void bindItemAction(QAction* item, std::string const& action);
// The item's action name; empty for an item that is not bound.
[[nodiscard]] std::string itemAction(QAction const* item);
// Enables each bound item exactly when the chain validates its action; unbound items are left.
void validateItems(QList<QAction*> const& items, QWidget* firstResponder = nullptr);
// Validates the menu's items whenever it is about to show, and enables them again when it hides.
void attachMenuValidation(QMenu* menu);
// Validates the toolbar's items now and whenever the focus moves (the first responder changes).
void attachToolbarValidation(QToolBar* toolbar);
// Binds the item to the action of its entry in the key-equivalent table and gives it the
// entry's shortcut; false (and the item unchanged) for an item the table does not name.
bool bindItemToKeyEquivalent(QAction* item, std::string_view itemName);

} // namespace zdui::appkit
