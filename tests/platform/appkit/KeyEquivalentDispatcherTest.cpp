// The menus' keys and Qt's text widgets: a key that a menu item has reaches that item alone
// (through the chain, to the focused field's standard editing or to another responder), also when
// the field would take it for itself and when the item is hidden; a symbol typed with Shift
// finds its item; plain typing and a modal dialog's keys stay the widgets'. And the standard
// responders: what text fields, text views and windows answer and when they are enabled, and
// items with their own target, which the chain never reaches.
#include "platform/appkit/KeyEquivalentDispatcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/Responder.h"
#include "platform/appkit/Window.h"

namespace {

using zdui::appkit::ActionTableResponder;
using zdui::appkit::ResponderChain;

class KeyEquivalentsInWindow : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    field = new QLineEdit(window.get());
    text = new QPlainTextEdit(window.get());
    layout->addWidget(field);
    layout->addWidget(text);
    QMenu* edit = menus.addMenu("Edit");
    undo = add(edit, "Undo", "undo:", "Ctrl+Z");
    selectAll = add(edit, "Select All", "selectAll:", "Ctrl+A");
    comment = add(edit, "Comment", "toggleBlockComment:", "Ctrl+/");
    clean = add(edit, "Remove Intermediate Files", "cleanIntermediateFiles:", "Ctrl+K");
    QMenu* view = menus.addMenu("View");
    zoomIn = add(view, "Zoom In", "performPDFZoomIn:", "Ctrl++");
    zoomInAlt = add(view, "Zoom In", "performPDFZoomIn:", "Ctrl+=");
    zoomInAlt->setVisible(false);
    dispatcher = new zdui::appkit::KeyEquivalentDispatcher(&menus);
    controller->addAction("performPDFZoomIn:", [this](QObject*) { ++zooms; });
    controller->addAction("cleanIntermediateFiles:", [this](QObject*) { ++cleans; });
    controller->addAction("toggleBlockComment:", [this](QObject*) { ++comments; }, [this] { return commentValid; });
    ResponderChain::shared().setWindowResponders(window.get(), {controller});
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  QAction* add(QMenu* menu, char const* title, char const* action, char const* keys) {
    QAction* item = menu->addAction(title);
    zdui::appkit::bindItemAction(item, action);
    item->setShortcut(QKeySequence::fromString(keys, QKeySequence::PortableText));
    item->setShortcutContext(Qt::ApplicationShortcut);
    return item;
  }

  void focus(QWidget* widget) {
    widget->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), widget);
  }

  QMenuBar menus;
  zdui::appkit::KeyEquivalentDispatcher* dispatcher = nullptr;
  std::unique_ptr<QWidget> window;
  QLineEdit* field = nullptr;
  QPlainTextEdit* text = nullptr;
  QAction* undo = nullptr;
  QAction* selectAll = nullptr;
  QAction* comment = nullptr;
  QAction* clean = nullptr;
  QAction* zoomIn = nullptr;
  QAction* zoomInAlt = nullptr;
  std::shared_ptr<ActionTableResponder> controller = std::make_shared<ActionTableResponder>();
  int zooms = 0;
  int comments = 0;
  int cleans = 0;
  bool commentValid = true;
};

// A regression test: a text field answered Ctrl+Z and Ctrl+A by itself before the menu's items
// with the same keys were asked, so the menu's commands never ran from the keyboard there.
TEST_F(KeyEquivalentsInWindow, AKeyOfTheMenusReachesItsItemAloneAndTheFieldsOwnEditingThroughTheChain) {
  focus(field);
  QTest::keyClicks(field, "abc");
  ASSERT_EQ(field->text(), "abc");
  EXPECT_EQ(dispatcher->itemForKey(QKeyCombination(Qt::ControlModifier, Qt::Key_Z)), undo);
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "") << "undone once, by the field's standard responder";
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "");
  // Ctrl+K deletes to the end of the line in a field of its own accord: here it is the menu's.
  QTest::keyClicks(field, "xyz");
  field->setCursorPosition(1);
  QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(cleans, 1);
  EXPECT_EQ(field->text(), "xyz") << "the field did not take the key as well";
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), "xyz");

  // A key whose command is not valid now does nothing: the field does not take it instead.
  commentValid = false;
  QTest::keyClick(field, Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(comments, 0);
  EXPECT_EQ(field->text(), "xyz");
  commentValid = true;
  QTest::keyClick(field, Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(comments, 1);

  // Zoom In: the item's key, the same typed with Shift, and the hidden item's key.
  QTest::keyClick(field, Qt::Key_Plus, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(zooms, 3);
  EXPECT_EQ(field->text(), "xyz") << "plain typing went nowhere else";
  QTest::keyClicks(field, "!");
  EXPECT_EQ(field->text(), "!") << "and plain typing stays the field's (replacing the selection)";
}

TEST_F(KeyEquivalentsInWindow, AModalDialogKeepsItsKeys) {
  QDialog dialog(window.get());
  auto* inside = new QLineEdit(&dialog);
  dialog.setModal(true);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  inside->setFocus();
  QTest::keyClicks(inside, "kept");
  QTest::keyClick(inside, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(inside->selectedText(), "kept") << "Qt's own Select All of the dialog's field";
  QTest::keyClick(inside, Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(comments, 0) << "the menu's command is not reached behind a modal dialog";
  dialog.hide();
}

TEST_F(KeyEquivalentsInWindow, TextWidgetsAnswerTheEditingActionsWhenTheyCanAct) {
  auto& chain = ResponderChain::shared();
  focus(text);
  EXPECT_FALSE(chain.validate("undo:"));
  EXPECT_FALSE(chain.validate("copy:")) << "nothing selected";
  EXPECT_FALSE(chain.validate("selectAll:")) << "nothing to select";
  QTest::keyClicks(text, "some text");
  EXPECT_TRUE(chain.validate("undo:"));
  EXPECT_FALSE(chain.validate("redo:"));
  EXPECT_TRUE(chain.sendAction("selectAll:", nullptr));
  EXPECT_TRUE(chain.validate("copy:"));
  EXPECT_TRUE(chain.sendAction("cut:", nullptr));
  EXPECT_EQ(text->toPlainText(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "some text");
  EXPECT_TRUE(chain.sendAction("paste:", nullptr));
  EXPECT_EQ(text->toPlainText(), "some text");
  EXPECT_TRUE(chain.sendAction("selectAll:", nullptr));
  EXPECT_TRUE(chain.sendAction("delete:", nullptr));
  EXPECT_EQ(text->toPlainText(), "");
  text->setReadOnly(true);
  EXPECT_FALSE(chain.validate("paste:")) << "a read-only view takes no paste";
  text->setReadOnly(false);

  // A password field copies nothing.
  focus(field);
  field->setEchoMode(QLineEdit::Password);
  QTest::keyClicks(field, "secret");
  field->selectAll();
  EXPECT_FALSE(chain.validate("copy:"));
  EXPECT_FALSE(chain.validate("cut:"));

  // A text view that answers on its own terms gets no standard editing.
  auto own = std::make_shared<ActionTableResponder>();
  own->addAction("copy:", [](QObject*) {});
  ResponderChain::shared().setViewResponder(text, own);
  focus(text);
  EXPECT_FALSE(chain.validate("selectAll:")) << "only what its own responder answers";
  EXPECT_EQ(chain.targetForAction("copy:"), own.get());
}

TEST(StandardWindowResponder, WindowsAnswerWhatTheirMaskOrKindAllows) {
  auto& chain = ResponderChain::shared();
  zdui::appkit::Window full(hxc::Rect(0, 0, 300, 200), zdui::appkit::kWindowStyleMaskTitled | zdui::appkit::kWindowStyleMaskClosable |
                                                          zdui::appkit::kWindowStyleMaskMiniaturizable | zdui::appkit::kWindowStyleMaskResizable);
  zdui::appkit::Window panel(hxc::Rect(0, 0, 300, 200), zdui::appkit::kWindowStyleMaskTitled | zdui::appkit::kWindowStyleMaskClosable);
  QDialog dialog;
  struct Case {
    QWidget* window;
    bool close, minimise, zoom, fullScreen;
  };
  full.setFullScreenAllowed(true);
  for (Case const c : {Case{&full, true, true, true, true}, Case{&panel, true, false, false, false},
                       Case{&dialog, true, false, false, false}}) {
    EXPECT_EQ(chain.validate("performClose:", c.window), c.close);
    EXPECT_EQ(chain.validate("performMiniaturize:", c.window), c.minimise);
    EXPECT_EQ(chain.validate("performZoom:", c.window), c.zoom);
    EXPECT_EQ(chain.validate("toggleFullScreen:", c.window), c.fullScreen);
  }
  full.show();
  ASSERT_TRUE(ResponderChain::shared().sendAction("toggleFullScreen:", nullptr, &full));
  EXPECT_TRUE(full.isFullScreen());
  EXPECT_TRUE(full.styleMask() & zdui::appkit::kWindowStyleMaskFullScreen);
  EXPECT_FALSE(chain.validate("performZoom:", &full)) << "no zoom in full screen";
  ASSERT_TRUE(ResponderChain::shared().sendAction("toggleFullScreen:", nullptr, &full));
  EXPECT_FALSE(full.isFullScreen());
  EXPECT_FALSE(full.styleMask() & zdui::appkit::kWindowStyleMaskFullScreen);
}

TEST(ItemTargets, AnItemWithItsOwnTargetGoesThereOnlyAndIsValidatedThere) {
  QWidget window;
  auto chainResponder = std::make_shared<ActionTableResponder>();
  int chainCalls = 0;
  chainResponder->addAction("showOrganiser:", [&](QObject*) { ++chainCalls; });
  ResponderChain::shared().setWindowResponders(&window, {chainResponder});
  auto target = std::make_shared<ActionTableResponder>();
  int targetCalls = 0;
  bool valid = true;
  target->addAction("showOrganiser:", [&](QObject*) { ++targetCalls; }, [&] { return valid; });
  QMenu menu;
  QAction* item = menu.addAction("Open Organiser");
  zdui::appkit::bindItemTarget(item, "showOrganiser:", target);
  EXPECT_EQ(zdui::appkit::itemTarget(item), target);
  EXPECT_EQ(zdui::appkit::targetForItem(item, &window), target.get());
  item->trigger();
  EXPECT_EQ(targetCalls, 1);
  EXPECT_EQ(chainCalls, 0) << "the chain's responder of the same action is not asked";
  valid = false;
  zdui::appkit::validateItems(menu.actions(), &window);
  EXPECT_FALSE(item->isEnabled());
  target.reset();
  EXPECT_EQ(zdui::appkit::targetForItem(item, &window), nullptr) << "a target that is gone answers nothing";
  EXPECT_FALSE(zdui::appkit::performItemAction(item));
}

} // namespace
