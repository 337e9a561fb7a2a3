// Tests of zdui::appkit::ResponderChain: which responder answers each action from a first
// responder, item validation exactly when a target validates, and items that send their action
// to the right responder from a menu or a shortcut.
#include "platform/appkit/Responder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace {

using zdui::appkit::ActionTableResponder;
using zdui::appkit::ResponderChain;

// Shared log of the tests: a handler made by answer() appends its responder's name and the action,
// as in "editor complete:", so one comparison checks who performed, how often and in what order.
// It outlives a single test, so SetUp empties it.
std::vector<std::string> performed;

// A widget that takes part in the chain.
class ResponderWidget : public QWidget, public ActionTableResponder {
public:
  // A plain QWidget takes no focus by Tab or click; StrongFocus lets these widgets take it both
  // ways, like an editor in a real window.
  explicit ResponderWidget(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
};

// Registers an action that logs itself. The flag is kept as a pointer and read at validation time,
// so a test can flip it after registering and the next validation sees the new value; it must
// outlive the responder's use. A null flag passes an empty Validator, and such an action counts as
// valid.
void answer(ActionTableResponder& responder, std::string const& name, std::string const& action, bool const* valid = nullptr) {
  responder.addAction(
      action, [name, action](QObject*) { performed.push_back(name + " " + action); },
      valid != nullptr ? ActionTableResponder::Validator([valid] { return *valid; }) : ActionTableResponder::Validator());
}

class ResponderChainTest : public ::testing::Test {
protected:
  void SetUp() override {
    performed.clear();
    window = std::make_unique<ResponderWidget>();
    // The window owns the pane, the pane the editor and the editor the plain widget through Qt's
    // parent links, so the raw pointers stay valid until the window is destroyed.
    pane = new ResponderWidget(window.get());
    editor = new ResponderWidget(pane);
    plain = new QWidget(editor); // a widget that answers nothing
    // Two actions are registered twice on purpose: toggleBlockComment: on the editor and its
    // ancestor, and jumpTo: on the window's controller and the application's delegate. They show
    // which of two candidates is asked first.
    answer(*editor, "editor", "toggleBlockComment:");
    answer(*editor, "editor", "complete:");
    answer(*pane, "pane", "toggleBlockComment:");
    answer(*pane, "pane", "blockIndent:", &paneCanIndent);
    answer(*window, "window", "performPDFZoomIn:");
    answer(*controller, "controller", "createTab:");
    answer(*controller, "controller", "jumpTo:", &controllerCanJump);
    answer(*document, "document", "duplicateDocument:");
    answer(*delegate, "delegate", "showAppGuide:");
    answer(*delegate, "delegate", "jumpTo:");
    answer(*delegate, "delegate", "closeCurrentTab:");
    answer(*documentController, "documentController", "newDocument:");
    // List order is search order: behind the widgets come the controller and the document, then
    // the application's three responders.
    ResponderChain::shared().setWindowResponders(window.get(), {controller, document});
    ResponderChain::shared().setApplicationResponders({application, delegate, documentController});
  }
  // The application's list sits in the shared chain and not in the fixture, so it is emptied here;
  // otherwise the next test would start with this one's list.
  void TearDown() override { ResponderChain::shared().setApplicationResponders({}); }

  // Read through pointers by the validators of blockIndent: and jumpTo:. Declared before the
  // window and the responders, they are destroyed after them.
  bool paneCanIndent = true;
  bool controllerCanJump = false;
  std::unique_ptr<ResponderWidget> window;
  ResponderWidget* pane = nullptr;
  ResponderWidget* editor = nullptr;
  QWidget* plain = nullptr;
  // The test holds these shared pointers itself, so that resetting one can show the chain does not
  // keep a responder alive.
  std::shared_ptr<ActionTableResponder> controller = std::make_shared<ActionTableResponder>();
  std::shared_ptr<ActionTableResponder> document = std::make_shared<ActionTableResponder>();
  // Gets no action in SetUp: it only adds a link, which the chain sizes count.
  std::shared_ptr<ActionTableResponder> application = std::make_shared<ActionTableResponder>();
  std::shared_ptr<ActionTableResponder> delegate = std::make_shared<ActionTableResponder>();
  std::shared_ptr<ActionTableResponder> documentController = std::make_shared<ActionTableResponder>();
};

TEST_F(ResponderChainTest, TheFirstResponderThatAnswersPerformsWhenItValidates) {
  struct Case {
    char const* action;
    bool enabled;
    char const* performer; // empty when nothing performs
  };
  paneCanIndent = false;
  Case const cases[] = {
      {"toggleBlockComment:", true, "editor"}, // the deepest widget wins over its ancestor
      {"complete:", true, "editor"},
      {"blockIndent:", false, ""},             // the pane answers but refuses
      {"performPDFZoomIn:", true, "window"},
      {"createTab:", true, "controller"},
      {"jumpTo:", false, ""},                  // the controller refuses; the delegate behind it is not asked
      {"duplicateDocument:", true, "document"},
      {"showAppGuide:", true, "delegate"},
      {"newDocument:", true, "documentController"},
      {"undefinedAction:", false, ""},
      {"", false, ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.action);
    performed.clear();
    // The search starts from the plain widget, which is no responder, so the editor above it is
    // the first one asked. validate and sendAction must agree for the same action, since an
    // enabled item has to do something and a disabled one nothing.
    EXPECT_EQ(ResponderChain::shared().validate(c.action, plain), c.enabled);
    EXPECT_EQ(ResponderChain::shared().sendAction(c.action, nullptr, plain), c.enabled);
    // Stays empty for a refused or unanswered action, so a handler that ran further down the chain
    // would fail the comparison.
    std::vector<std::string> expected;
    if (c.enabled) {
      expected.push_back(std::string(c.performer) + " " + c.action);
    }
    EXPECT_EQ(performed, expected);
  }
  // The same action that was refused above now goes to the controller, so its validator is asked
  // anew and the earlier refusal is not remembered.
  controllerCanJump = true;
  EXPECT_TRUE(ResponderChain::shared().sendAction("jumpTo:", nullptr, plain));
  EXPECT_EQ(performed.back(), "controller jumpTo:");
}

TEST_F(ResponderChainTest, AnotherWindowReachesOnlyTheApplicationsResponders) {
  QWidget other;
  EXPECT_FALSE(ResponderChain::shared().validate("createTab:", &other));
  // The refusing controller belongs to the fixture's window only, so from here the search gets as
  // far as the delegate.
  EXPECT_TRUE(ResponderChain::shared().sendAction("jumpTo:", nullptr, &other));
  EXPECT_EQ(performed, std::vector<std::string>{"delegate jumpTo:"});
  // The window's own chain stops at its window: the other window's widgets are never asked. Each
  // window brings its standard window responder after its own.
  EXPECT_EQ(ResponderChain::shared().chain(&other).size(), 4u);
  // Nine are the editor, pane and window, the controller and document, the standard window
  // responder and the application's three. The other window has only the last four, as a plain
  // QWidget is no responder itself.
  EXPECT_EQ(ResponderChain::shared().chain(plain).size(), 9u);
}

TEST_F(ResponderChainTest, ReleasedRespondersLeaveTheChain) {
  controller.reset();
  EXPECT_FALSE(ResponderChain::shared().validate("createTab:", plain));
  delegate.reset();
  EXPECT_FALSE(ResponderChain::shared().sendAction("showAppGuide:", nullptr, plain));
  // Nine less the released controller and delegate.
  EXPECT_EQ(ResponderChain::shared().chain(plain).size(), 7u);
}

TEST_F(ResponderChainTest, MenuItemsAreValidatedWhenTheMenuOpensAndSendTheirAction) {
  window->show();
  // The items are given no first responder, so their target comes from the focus. Focus needs an
  // active window and handled events, and the assertion stops the test here if the platform did
  // not grant it.
  QApplication::setActiveWindow(window.get());
  editor->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), editor);

  QMenu menu;
  // Attached while the menu is still empty: the items added below are found when the menu opens.
  zdui::appkit::attachMenuValidation(&menu);
  QAction* comment = menu.addAction("Comment");
  QAction* indent = menu.addAction("Indent");
  QAction* unknown = menu.addAction("Unknown");
  QAction* unbound = menu.addAction("Unbound");
  zdui::appkit::bindItemAction(comment, "toggleBlockComment:");
  zdui::appkit::bindItemAction(indent, "blockIndent:");
  zdui::appkit::bindItemAction(unknown, "undefinedAction:");
  // Disabled beforehand, so that validation touching an item without an action would show as an
  // enabled one.
  unbound->setEnabled(false);
  EXPECT_EQ(zdui::appkit::itemAction(indent), "blockIndent:");
  EXPECT_EQ(zdui::appkit::itemAction(unbound), "");

  paneCanIndent = false;
  // Emitting the signal runs the validation without a popup on the screen.
  emit menu.aboutToShow();
  EXPECT_TRUE(comment->isEnabled());
  EXPECT_FALSE(indent->isEnabled());
  EXPECT_FALSE(unknown->isEnabled());
  EXPECT_FALSE(unbound->isEnabled()); // left as it was

  // Once the menu closes the items can answer their shortcuts again, validated when they fire.
  emit menu.aboutToHide();
  // Qt fires neither the shortcut nor trigger() of a disabled action, so the item must be enabled
  // again although the pane still refuses. The trigger below then performs nothing, because the
  // action is validated once more when sent.
  EXPECT_TRUE(indent->isEnabled());
  indent->trigger();
  EXPECT_TRUE(performed.empty());
  paneCanIndent = true;
  indent->trigger();
  comment->trigger();
  EXPECT_EQ(performed, (std::vector<std::string>{"pane blockIndent:", "editor toggleBlockComment:"}));

  // Focus in the pane: the comment goes to the pane now.
  pane->setFocus();
  QApplication::processEvents();
  performed.clear();
  comment->trigger();
  EXPECT_EQ(performed, std::vector<std::string>{"pane toggleBlockComment:"});
  window->hide();
}

TEST_F(ResponderChainTest, ToolbarItemsFollowTheFocusAndItemsTakeTheirKeyEquivalents) {
  window->show();
  QApplication::setActiveWindow(window.get());
  QToolBar toolbar;
  QAction* complete = toolbar.addAction("Complete");
  zdui::appkit::bindItemAction(complete, "complete:");
  // No opening signal is emitted for the toolbar in this test: moving the focus alone has to
  // update its items.
  zdui::appkit::attachToolbarValidation(&toolbar);
  editor->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(complete->isEnabled()); // the editor answers
  pane->setFocus();
  QApplication::processEvents();
  // The search runs from the focused widget outwards to its ancestors, so the editor inside the
  // pane is not reached.
  EXPECT_FALSE(complete->isEnabled()); // the pane and everything behind it do not

  QAction indent("Indent");
  // One call gives the item both its action and its shortcut, looked up by the identifier. An
  // unknown identifier returns false and leaves the item without an action.
  ASSERT_TRUE(zdui::appkit::bindItemToKeyEquivalent(&indent, "blockIndentMenuItem"));
  EXPECT_EQ(zdui::appkit::itemAction(&indent), "blockIndent:");
  EXPECT_EQ(indent.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  QAction other("Other");
  EXPECT_FALSE(zdui::appkit::bindItemToKeyEquivalent(&other, "noSuchItem"));
  EXPECT_EQ(zdui::appkit::itemAction(&other), "");
  window->hide();
}

} // namespace
