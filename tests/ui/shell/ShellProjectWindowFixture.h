// A project window as the application's own start-up makes it: the bundled example project
// copied into a scratch folder (a case may change its files first), opened through the
// delegate's document controller into its project window, set to typeset by hand with our own
// engine, shown offscreen at 1200 by 800 with the application's menu bar; and a user's ways into it: focus on a view, a menu item chosen
// (its menu opens, which validates it, then it is clicked) and keys pressed in the focused view.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <typeinfo>
#include <memory>
#include <vector>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Responder.h"
#include "tests/ui/shell/ShellTestDelegate.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXDocument.h"
#include "ui/shell/ZDOSXDocumentController.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

class ShellProjectWindowFixture : public ::testing::Test {
protected:
  // Changes the copied project before it opens (the folder holds main.tex and its chapter).
  virtual void prepareProject(QString const& projectFolder) { (void)projectFolder; }
  // A text the editor shows once the root has loaded.
  [[nodiscard]] virtual QString loadedText() const { return QStringLiteral("\\section{Conclusion}"); }

  void SetUp() override {
    std::filesystem::path const here = std::filesystem::absolute(__FILE__).parent_path();
    auto const source = std::filesystem::weakly_canonical(here / ".." / ".." / ".." / "examples" / "project");
    ASSERT_TRUE(std::filesystem::exists(source / "main.tex")) << source;
    ASSERT_TRUE(folder.isValid());
    std::filesystem::copy(source, std::filesystem::path(folder.path().toStdString()) / "project",
                          std::filesystem::copy_options::recursive);
    prepareProject(folder.filePath("project"));
    main = folder.filePath("project/main.tex");
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String(folder.filePath("defaults.json").toStdString()));
    ZDOSXDocument::setSaveFailureQuestion([](QString const& name, QString const& problem) {
      ADD_FAILURE() << "saving " << name.toStdString() << " failed: " << problem.toStdString();
      return true;
    });
    delegate = std::make_shared<ZDOSXAppDelegate>(shellTestDelegateOptions(folder, defaults.get()));
    delegate->init();
    application = std::make_unique<zdui::appkit::Application>();
    delegate->applicationDidFinishLaunching(*application);
    menus = delegate->mainMenuManager();
    ASSERT_NE(menus, nullptr);

    // A new project typesets by hand from its opening: nothing starts by itself.
    zd::Settings::sharedSettings()->setZendriTeXSwitchedOffForNewProjects(true);
    zd::Settings::sharedSettings()->setAlwaysAutoTypeset(false);
    ZDOSXProjectWindowController::setWindowCreatedObserver(
        [this](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
    delegate->documentController()->openDocumentWithContentsOfPath(main, {});
    bool const opened = QTest::qWaitFor([&] { return controller != nullptr; }, 20000);
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    ASSERT_TRUE(opened);
    workspace = controller->workspaceController();
    // Typeset by hand, with our engine, unless a case asks otherwise: nothing runs by itself.
    typesetByHandWithOurEngine();
    window = controller->zdWindow();
    window->resize(1200, 800);
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
    text = window->editor()->textView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains(loadedText()); }, 10000));
  }

  void TearDown() override {
    if (controller && controller->workspaceController()) {
      controller->performClose();
      EXPECT_TRUE(QTest::qWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000));
    }
    if (delegate && delegate->documentController()) {
      bool const closed = QTest::qWaitFor([&] { return delegate->documentController()->documents().empty(); }, 20000);
      EXPECT_TRUE(closed);
      for (auto const& left : delegate->documentController()->documents()) {
        ADD_FAILURE() << "still open: " << left->filePath().toStdString();
      }
      if (closed) {
        ZDOSXDocument::setSaveFailureQuestion({});
      }
    }
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    zd::AppController::thisApplication()->registerDisplay(nullptr);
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
    ASSERT_EQ(QApplication::focusWidget(), view)
        << typeid(*view).name() << " wanted (visible " << view->isVisible() << "), focus in "
        << (QApplication::focusWidget() ? typeid(*QApplication::focusWidget()).name() : "nothing");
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

  // Chooses the named item as a person does: its menus open (which validates their items), the
  // item is clicked when enabled, the menus close. False when the item was disabled.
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

  QTemporaryDir folder;
  QString main;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;
  std::unique_ptr<zdui::appkit::Application> application;
  ZDOSXMainMenuManager* menus = nullptr;
  std::shared_ptr<ZDOSXProjectWindowController> controller;
  std::shared_ptr<zd::WorkspaceController> workspace;
  ZDOSXProjectWindow* window = nullptr;
  zd::ZDOSXTextView* text = nullptr;
};
