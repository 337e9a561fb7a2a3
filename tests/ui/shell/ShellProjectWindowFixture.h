// A project window as the program's own start-up makes it (ZendriApplicationFixture): the bundled
// example project copied into a scratch folder (a case may change its files first), opened as the
// desktop hands files over, set to typeset by hand with our own engine, shown offscreen at 1200
// by 800 with the application's menu bar; and a user's ways into it: focus on a view, a menu item
// chosen (its menu opens, which validates it, then it is clicked) and keys pressed in the focused
// view.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/settings/Settings.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Responder.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

class ShellProjectWindowFixture : public ZendriApplicationFixture {
protected:
  // Changes the copied project before it opens (the folder holds main.tex and its chapter).
  virtual void prepareProject(QString const& projectFolder) { (void)projectFolder; }
  // A text the editor shows once the root has loaded.
  [[nodiscard]] virtual QString loadedText() const { return QStringLiteral("\\section{Conclusion}"); }

  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    main = copyExampleProject();
    prepareProject(QFileInfo(main).path());
    // A new project typesets by hand from its opening: nothing starts by itself.
    zd::Settings::sharedSettings()->setZendriTeXSwitchedOffForNewProjects(true);
    zd::Settings::sharedSettings()->setAlwaysAutoTypeset(false);
    launch();
    ASSERT_TRUE(app);
    delegate = app->delegate();
    application = &app->application();
    menus = delegate->mainMenuManager();
    ASSERT_NE(menus, nullptr);
    ZDOSXProjectWindowController* opened = openProject(main);
    ASSERT_NE(opened, nullptr);
    controller = opened->shared_from_this();
    workspace = controller->workspaceController();
    // Typeset by hand, with our engine, unless a case asks otherwise: nothing runs by itself.
    typesetByHandWithOurEngine();
    window = controller->zdWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
    text = window->editor()->textView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains(loadedText()); }, 10000));
  }

  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    zd::Settings::sharedSettings()->setZendriTeXSwitchedOffForNewProjects(false);
  }

  // Our engine typesets the project by hand, the way the cases expect.
  void typesetByHandWithOurEngine() {
    auto settings = workspace->typesetSettings();
    settings->groupChanges([&] {
      settings->setAutosenseRequirementsOn(false);
      auto params = settings->params();
      params->setBehaviour(zd::TypesetBehaviourManual);
      params->setLocation(zd::TypesetLocationLocal);
      params->setFormat(zd::TypesetFormatLatex);
      params->setTypesetEngine(zd::TypesetEngineZendriTeX);
    });
  }

  // Chooses Typeset in the Typeset menu and waits until the run has ended and the viewer shows
  // the PDF; false when it did not come.
  bool typesetThroughTheMenu() {
    if (!choose("typesetTypesetItem")) return false;
    auto* views = window->pdfViews();
    return QTest::qWaitFor(
        [&] {
          auto typesetter = workspace->typesetController();
          return typesetter && !typesetter->typesetInProgress() && views->primaryPDFView()->displayingDocument();
        },
        120000);
  }

  // Gives the view the keyboard focus in the active window.
  void focusOn(QWidget* view) {
    QApplication::setActiveWindow(view->window());
    view->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QWidget* const focused = QApplication::focusWidget();
    ASSERT_EQ(focused, view) << typeid(*view).name() << " wanted (visible " << view->isVisible()
                             << "), focus in " << (focused ? typeid(*focused).name() : "nothing");
  }

  // The menus that hold the item, outermost first.
  [[nodiscard]] static std::vector<QMenu*> menusOf(QAction* item) {
    std::vector<QMenu*> chain;
    for (QObject* associated : item->associatedObjects()) {
      if (auto* menu = qobject_cast<QMenu*>(associated)) {
        chain = menusOf(menu->menuAction());
        chain.push_back(menu);
        break;
      }
    }
    return chain;
  }

  // Chooses the item as a person does: its menus open (which validates their items), the item
  // is clicked when enabled, the menus close. False when the item was disabled.
  bool choose(QAction* item) {
    EXPECT_NE(item, nullptr);
    if (item == nullptr) return false;
    auto const chain = menusOf(item);
    for (QMenu* menu : chain) emit menu->aboutToShow();
    bool const enabled = item->isEnabled();
    if (enabled) item->trigger();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) emit (*it)->aboutToHide();
    QApplication::processEvents();
    return enabled;
  }
  bool choose(char const* name) { return choose(menus->item(name)); }

  // Keys pressed in the focused view.
  static void press(QKeySequence const& keys) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyCombination const combination = keys[0];
    QTest::keyClick(focus, combination.key(), combination.keyboardModifiers());
    QApplication::processEvents();
  }

  QString main;
  std::shared_ptr<ZDOSXAppDelegate> delegate;
  zdui::appkit::Application* application = nullptr;
  ZDOSXMainMenuManager* menus = nullptr;
  std::shared_ptr<ZDOSXProjectWindowController> controller;
  std::shared_ptr<zd::WorkspaceController> workspace;
  ZDOSXProjectWindow* window = nullptr;
  zd::ZDOSXTextView* text = nullptr;
};
