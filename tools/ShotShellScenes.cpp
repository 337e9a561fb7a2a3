// The application shell's scenes of zendri-shot.
#include "tools/ShotSceneEnvironment.h"
#include "tools/ShotShellScenes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

#include "common/platform/UserDefaults.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/XvfbServer.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/shell/ZDOSXAboutPanel.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXAppGuide.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace zdshot {

namespace {

// Starts the application inside a scratch home, brings one named scene on screen and writes it as
// a PNG. runShellShotScene prepares the environment, launches the delegate and picks a branch by
// name; most branches yield a window that shellShotSave captures, while the menus scene composes
// and writes its own sheet. The two project scenes write a small project to disk and learn of its
// windows through the window-created observer, which has to be set before the document opens and
// cleared before the locals it refers to are gone.
bool shellShotSave(QWidget* window, std::string const& output) {
  // Callers hand the window over unchecked: a missing organiser, guide or build script window
  // arrives here as null and turns into a failed save.
  if (window == nullptr) {
    std::cerr << "zendri-shot: the scene shows no window\n";
    return false;
  }
  window->raise();
  window->activateWindow();
  (void)QTest::qWaitForWindowExposed(window, 5000);
  QTest::qWait(400); // the window manager-less server draws on the next turns of the loop
  QPixmap picture;
  // Only on xcb is the picture read back from the screen. On another platform, or when that grab
  // comes back null, the widget paints itself into the pixmap further down.
  if (QScreen* screen = window->screen(); screen && QGuiApplication::platformName() == "xcb") {
    picture = screen->grabWindow(window->winId());
  }
  if (picture.isNull()) {
    picture = window->grab();
  }
  if (!picture.save(QString::fromStdString(output), "PNG")) {
    std::cerr << "zendri-shot: cannot write " << output << "\n";
    return false;
  }
  std::cout << output << " (" << picture.width() << " x " << picture.height() << " pixels, "
            << QGuiApplication::platformName().toStdString() << ")\n";
  return true;
}

// The menu bar's menus side by side as they open over a project window with the caret in its
// editor: each validated as it is about to show, so that a disabled item is one nothing answers
// there.
bool shellShotMenus(ZDOSXAppDelegate& delegate, QString const& folder, std::string const& output) {
  QDir().mkpath(folder);
  QFile file(folder + "/main.tex");
  if (!file.open(QIODevice::WriteOnly)) {
    std::cerr << "zendri-shot: cannot write the scene's project\n";
    return false;
  }
  file.write("\\documentclass{article}\n\\begin{document}\n\\section{Menus}\nEvery item answered.\n\\end{document}\n");
  // Closing flushes QFile's buffer, so the document controller finds the whole text on the disk
  // when it opens the path.
  file.close();
  std::shared_ptr<ZDOSXProjectWindowController> controller;
  // The observer keeps a shared reference, so the controller can still be asked about its
  // workspace after the window has been closed at the end.
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&controller](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
  delegate.documentController()->openDocumentWithContentsOfPath(folder + "/main.tex", {});
  bool const opened = QTest::qWaitFor([&] { return controller != nullptr; }, 20000);
  // Cleared before the early return as well, because the lambda refers to a local of this
  // function.
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  if (!opened) {
    std::cerr << "zendri-shot: the scene's project did not open\n";
    return false;
  }
  auto* window = controller->zdWindow();
  window->show();
  QApplication::setActiveWindow(window);
  (void)QTest::qWaitForWindowActive(window, 5000);
  window->editor()->textView()->setFocus();
  QTest::qWait(300);
  std::vector<QPixmap> pictures;
  int width = 0;
  int height = 0;
  for (QAction* top : delegate.mainMenuManager()->rootMenu()->actions()) {
    QMenu* menu = top->menu();
    if (menu == nullptr) continue;
    // The menus are never popped up, so the signal is sent by hand to run whatever is connected to
    // it before the menu is measured and painted.
    emit menu->aboutToShow();
    menu->ensurePolished();
    menu->adjustSize();
    QPixmap picture = menu->grab();
    emit menu->aboutToHide();
    width += picture.width() + 8;
    height = std::max(height, picture.height());
    pictures.push_back(picture);
  }
  // Each menu added its width plus 8, so one more 8 closes the right edge. Menus of 200 x 300 and
  // 150 x 260 give width 366 and height 300, hence a sheet of 374 x 316 with the menus drawn at x
  // = 8 and x = 216.
  QPixmap sheet(width + 8, height + 16);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  int x = 8;
  for (auto const& picture : pictures) {
    painter.drawPixmap(x, 8, picture);
    x += picture.width() + 8;
  }
  // Ended explicitly, since the painter would otherwise still be active on the sheet while it is
  // saved.
  painter.end();
  // The close finishes over later turns of the event loop, so the wait watches for the workspace
  // controller to go. Its result is ignored: a slow close does not cost the picture.
  controller->performClose();
  (void)QTest::qWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000);
  if (!sheet.save(QString::fromStdString(output), "PNG")) {
    std::cerr << "zendri-shot: cannot write " << output << "\n";
    return false;
  }
  std::cout << output << " (" << sheet.width() << " x " << sheet.height() << " pixels)\n";
  return true;
}

// The window of a project's local build script, opened from the Typeset menu over the
// project's window: the script is edited there, never typeset, so neither its typeset bar nor
// its PDF pane shows a typesetting state.
QWidget* shellShotBuildScript(ZDOSXAppDelegate& delegate, QString const& folder) {
  QDir().mkpath(folder);
  QFile source(folder + "/main.tex");
  QFile script(folder + "/main.zdbuild");
  if (!source.open(QIODevice::WriteOnly) || !script.open(QIODevice::WriteOnly)) {
    std::cerr << "zendri-shot: cannot write the scene's project\n";
    return nullptr;
  }
  source.write("\\documentclass{article}\n\\begin{document}\nBuilt by its script.\n\\end{document}\n");
  script.write("#!/bin/sh\npdflatex main\nbibtex main\npdflatex main\n");
  source.close();
  script.close();
  // In order of creation: the front is the project's window, and the back is the script's once a
  // second one has been made.
  std::vector<std::shared_ptr<ZDOSXProjectWindowController>> windows;
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&windows](ZDOSXProjectWindowController& made) { windows.push_back(made.shared_from_this()); });
  delegate.documentController()->openDocumentWithContentsOfPath(folder + "/main.tex", {});
  bool opened = QTest::qWaitFor([&] { return !windows.empty() && windows.front()->workspaceController(); }, 20000);
  if (opened) {
    auto* project = windows.front()->zdWindow();
    project->show();
    QApplication::setActiveWindow(project);
    (void)QTest::qWaitForWindowActive(project, 5000);
    project->editor()->textView()->setFocus();
    QAction* item = delegate.mainMenuManager()->item("createOpenLocalBuildScriptTypesetItem");
    if (item != nullptr) {
      item->trigger();
    }
    // A missing menu item fails at once instead of waiting 20 seconds. The size test matters
    // because with a single window back() is still the project's, which is already visible and
    // would end the wait too early.
    opened = item != nullptr && QTest::qWaitFor(
                                    [&] {
                                      return windows.size() > 1 && windows.back()->workspaceController() &&
                                             windows.back()->zdWindow()->isVisible();
                                    },
                                    20000);
  }
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  if (!opened) {
    std::cerr << "zendri-shot: the build script's window did not open\n";
    return nullptr;
  }
  auto* window = windows.back()->zdWindow();
  window->resize(1100, 640);
  QTest::qWait(500);
  return window;
}

} // namespace

bool isShellShotScene(std::string const& scene) {
  // rfind(prefix, 0) == 0 tests for a prefix, so whatever follows "shell-guide" or "help-" is
  // accepted here; an unknown page or article is reported only when the scene runs.
  return scene == "shell-first-window" || scene.rfind("shell-guide", 0) == 0 || scene == "shell-about" || scene == "shell-help" ||
         scene == "shell-menus" || scene == "shell-build-script" || scene.rfind("help-", 0) == 0;
}

// Expects a name that isShellShotScene accepted, since the last branch takes whatever is left for
// a help article. Answers 0 only when the picture was written.
int runShellShotScene(std::string const& scene, std::string const& output, bool offscreen, int argc, char** argv) {
  // A scratch home: the application's stores, logs and autosaves stay out of the user's.
  QTemporaryDir home;
  if (!prepareShotHome(home)) {
    return 1;
  }
  // Declared outside the block below, so that the private server outlives the Qt application
  // connected to it.
  zdui::appkit::XvfbServer xvfb;
  if (!prepareShotDisplay(xvfb, offscreen, 1280, 800)) {
    return 1;
  }
  bool saved = false;
  {
    QApplication qtApplication(argc, argv);
    // Whatever the scene's windows and controllers leave posted goes before the application does.
    zdui::appkit::PostedEventsDeliveryAtExit const deliveryAtExit;
    QApplication::setStyle(QStringLiteral("Fusion"));
    hxc::UserDefaults defaults(hxc::String(home.filePath("defaults.json").toStdString()));
    // The guide has been seen, except in its own scene: the first window is the Organiser.
    bool const guide = scene.rfind("shell-guide", 0) == 0;
    defaults.setBool(ZDOSXAppDelegate::kAppGuideShownKey, !guide);
    ZDOSXAppDelegate::Options options;
    // Only the address is handed over; the defaults are declared before the delegate and so are
    // destroyed after it.
    options.defaults = &defaults;
    options.autosaveFolder = home.filePath("autosave");
    options.redirectLogs = false;
    options.backgroundTasks = false;
    options.showOrganiser = scene == "shell-first-window";
    auto delegate = std::make_shared<ZDOSXAppDelegate>(options);
    delegate->init();
    zdui::appkit::Application application;
    // Called directly instead of through application.run(), so control stays here and the event
    // loop turns only inside the waits of the scene code.
    delegate->applicationDidFinishLaunching(application);
    QWidget* window = nullptr;
    if (scene == "shell-first-window") {
      auto* organiser = delegate->organiserManager() ? delegate->organiserManager()->organiser() : nullptr;
      window = organiser ? static_cast<QWidget*>(organiser->window()) : nullptr;
    } else if (guide) {
      window = delegate->appGuide() ? static_cast<QWidget*>(delegate->appGuide()->slideshow().window()) : nullptr;
      // "shell-guide-<page>": the guide at that page ("shell-guide-search" for "search.html").
      if (window != nullptr && scene != "shell-guide") {
        auto* container = delegate->appGuide()->container();
        // "shell-guide-" is 12 characters long. The bare "shell-guide" has 11 and must stay
        // excluded above, because substr(12) would throw on it.
        qsizetype const page = ZDOSXAppGuideContainer::pages().indexOf(QString::fromStdString(scene.substr(12)) + ".html");
        if (page < 0) {
          std::cerr << "zendri-shot: the guide has no page \"" << scene.substr(12) << ".html\"\n";
          QApplication::closeAllWindows();
          xvfb.stop();
          return 1;
        }
        container->setCurrentPageIndex(page);
        // The slideshow's footer follows the page shown.
        delegate->appGuide()->slideshow().window()->updateButtonStates();
      }
    } else if (scene == "shell-menus") {
      saved = shellShotMenus(*delegate, home.filePath("menus"), output);
      QApplication::closeAllWindows();
    } else if (scene == "shell-build-script") {
      window = shellShotBuildScript(*delegate, home.filePath("script"));
    } else if (scene == "shell-about") {
      delegate->mainMenuManager()->showAboutPanel();
      window = delegate->mainMenuManager()->aboutPanel()->window();
    } else {
      // "shell-help" is the Help menu's article; "help-<identifier>" any other article.
      auto& help = ZDOSXHelpCentre::defaulHelpCentre();
      // Dropping the 5 characters of "help-" leaves the identifier: "help-osx-quick-start" gives
      // "osx-quick-start", the same article as "shell-help".
      std::string const identifier = scene == "shell-help" ? std::string("osx-quick-start") : scene.substr(5);
      help.showHelpAtArticle(QString::fromStdString(identifier));
      // Whether the article exists is learnt by reading back which one the help centre now shows.
      if (help.currentArticleIdentifier() != QString::fromStdString(identifier)) {
        std::cerr << "zendri-shot: no help article \"" << identifier << "\"\n";
        QApplication::closeAllWindows();
        xvfb.stop();
        return 1;
      }
      window = &help;
    }
    // The menus scene has already written its sheet and left window null; going through
    // shellShotSave would turn its success into a failure.
    if (scene != "shell-menus") {
      saved = shellShotSave(window, output);
      QApplication::closeAllWindows();
    }
  }
  xvfb.stop();
  return saved ? 0 : 1;
}

} // namespace zdshot
