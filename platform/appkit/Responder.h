// zdui::appkit::Responder and ResponderChain: the chain of objects that decides which one performs
// a menu or toolbar command, and whether the item is enabled, which Qt does not have.
//
// The chain starts at the first responder (the focus widget, else the active window) and goes
// through its ancestor widgets up to and including its window. Each widget on the way may bring
// up to three responders, in this order: the widget itself when it derives from Responder; the
// responder registered for it (setViewResponder: a view owned elsewhere takes part without
// deriving from Responder); the standard responder the chain makes for widgets of a kind it
// knows (text fields and text views answer the editing actions, windows the window actions).
// After the window come the responders registered for that window (its controller, then its
// document), then the application's (the application, its delegate and the document
// controller). The target of an action is the first responder in the chain that answers for it;
// an item is enabled exactly when there is a target and the target validates the action.
//
// Items carry their action name; a bound item sends its action down the chain when triggered and
// is validated again at that moment, so a shortcut on an item that became invalid does nothing.
// An item may instead name its target (bindItemTarget): it goes to that object only, which is
// never part of the chain. Menus are validated when they open; once closed, their items are
// enabled again so that their shortcuts can fire and be validated then.
//
// Threads: the main thread only. Ownership: the chain holds registered window and application
// responders weakly, view responders strongly until their view is destroyed, and forgets a
// window's responders when the window is destroyed.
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
  // The same for one item (a QAction with its tag in data(), or null); by default the action's
  // validation. A responder whose answer depends on the item's tag overrides this.
  [[nodiscard]] virtual bool validateItem(std::string_view action, QObject const* item) const {
    (void)item;
    return validateAction(action);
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
  // The actions the table holds, in name order.
  [[nodiscard]] std::vector<std::string> actions() const;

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

  // Makes the standard responder of a widget of a kind it knows, or null.
  using ResponderFactory = std::function<std::shared_ptr<Responder>(QWidget* widget)>;

  // The responders that follow a window's widgets, in order (its controller, then its
  // document). Replaces any earlier ones; forgotten when the window is destroyed.
  void setWindowResponders(QWidget* window, std::vector<std::weak_ptr<Responder>> responders);
  // The responders at the end of every chain: the application, its delegate, the document
  // controller.
  void setApplicationResponders(std::vector<std::weak_ptr<Responder>> responders);
  // A responder for a view that does not derive from Responder, after the view itself in the
  // chain; kept until the view is destroyed (null removes it).
  void setViewResponder(QWidget* view, std::shared_ptr<Responder> responder);
  // A maker of standard responders, asked (after the ones before it) for every widget of the
  // chain that has none yet; what it makes is kept until the widget is destroyed. The chain
  // starts with the makers for text fields, text views and windows.
  void addResponderFactory(ResponderFactory factory);

  // The chain from the first responder; null takes the focus widget, else the active window.
  [[nodiscard]] std::vector<Responder*> chain(QWidget* firstResponder = nullptr) const;
  // The responders a widget brings into the chain, in order (itself, registered, standard).
  [[nodiscard]] std::vector<Responder*> respondersOfView(QWidget* view) const;
  // Whether a widget takes part on its own terms: it derives from Responder or has a registered
  // responder (a text view that edits through its own storage then gets no standard editing).
  [[nodiscard]] bool hasOwnResponder(QWidget const* view) const;
  // The first responder in the chain that answers for the action, or null.
  [[nodiscard]] Responder* targetForAction(std::string_view action, QWidget* firstResponder = nullptr) const;
  // Whether an item with the action is enabled: a target exists and validates it.
  [[nodiscard]] bool validate(std::string_view action, QWidget* firstResponder = nullptr) const;
  [[nodiscard]] bool validateItem(std::string_view action, QObject const* item, QWidget* firstResponder = nullptr) const;
  // Validates the action and has its target perform it; false when nothing performed it.
  bool sendAction(std::string_view action, QObject* sender, QWidget* firstResponder = nullptr);

private:
  ResponderChain();
  // The chain, with the responders kept alive in keep while the caller uses them.
  std::vector<Responder*> collect(QWidget* firstResponder, std::vector<std::shared_ptr<Responder>>& keep) const;
  void collectView(QWidget* widget, std::vector<Responder*>& result, std::vector<std::shared_ptr<Responder>>& keep) const;
  std::shared_ptr<Responder> standardResponder(QWidget* widget) const;
  Responder* findTarget(std::string_view action, QWidget* firstResponder,
                        std::vector<std::shared_ptr<Responder>>& keep) const;
  std::map<QWidget const*, std::vector<std::weak_ptr<Responder>>> _windowResponders;
  std::vector<std::weak_ptr<Responder>> _applicationResponders;
  std::map<QWidget const*, std::shared_ptr<Responder>> _viewResponders;
  std::vector<ResponderFactory> _factories;
  // Made once per widget (null for a widget no factory knows); forgotten with the widget.
  mutable std::map<QWidget const*, std::shared_ptr<Responder>> _standardResponders;
};

// Gives the item an action name and sends that action down the chain when it is triggered
// (from a menu, a toolbar or its shortcut). Binding again only changes the name.
void bindItemAction(QAction* item, std::string const& action);
// Gives the item an action and its own target: triggered, it goes to that target only, when the
// target answers and validates it; the item is validated by the target alone.
void bindItemTarget(QAction* item, std::string const& action, std::weak_ptr<Responder> target);
// Performs a bound item's action as its trigger would (to its own target, else down the chain,
// validated first), also for an item that is not shown and so cannot be triggered; false when
// nothing performed it.
bool performItemAction(QAction* item);
// The item's action name; empty for an item that is not bound.
[[nodiscard]] std::string itemAction(QAction const* item);
// The item's own target (null for an item that goes down the chain, or whose target is gone).
[[nodiscard]] std::shared_ptr<Responder> itemTarget(QAction const* item);
// What would perform the item now: its own target, else the chain's target; null when none
// answers (validation aside).
[[nodiscard]] Responder* targetForItem(QAction const* item, QWidget* firstResponder = nullptr);
// Whether the item would perform now (its target answers and validates it).
[[nodiscard]] bool validateItem(QAction const* item, QWidget* firstResponder = nullptr);
// Enables each bound item exactly when its target validates its action; unbound items are left.
void validateItems(QList<QAction*> const& items, QWidget* firstResponder = nullptr);
// Validates the menu's items whenever it is about to show, and enables them again when it hides.
void attachMenuValidation(QMenu* menu);
// Validates the toolbar's items now and whenever the focus moves (the first responder changes).
void attachToolbarValidation(QToolBar* toolbar);
// Binds the item to the action of its entry in the key-equivalent table and gives it the
// entry's shortcut; false (and the item unchanged) for an item the table does not name.
bool bindItemToKeyEquivalent(QAction* item, std::string_view itemName);

// The tags the Find items carry with "performFindPanelAction:" (the platform's find-panel and
// text-finder action values).
enum FindPanelActionTag : int {
  kFindPanelActionShowFindPanel = 1,
  kFindPanelActionNext = 2,
  kFindPanelActionPrevious = 3,
  kFindPanelActionReplaceAll = 4,
  kFindPanelActionReplace = 5,
  kFindPanelActionReplaceAndFind = 6,
  kFindPanelActionSetFindString = 7,
  kFindPanelActionShowReplacePanel = 12,
};

} // namespace zdui::appkit
