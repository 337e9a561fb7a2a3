// The project window's panes scene of zendri-shot.
#include "tools/ShotProjectWindowScenes.h"
#include "tools/ShotSceneEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <memory>

#include "common/platform/UserDefaults.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/XvfbServer.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"

namespace zdshot {

namespace {

// Replaces what the file held. The text ends at its first zero byte, and a file that cannot be
// opened answers false without a write.
bool projectWindowShotWrite(QString const& path, char const* text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) >= 0;
}

// The application's delegate: once launching has finished it opens the scratch project as the
// program opens any file (the document controller, the window controller and its window), sets
// the panes, waits for the first parse and saves the picture.
//
// The scene used to build a bare window over a workspace controller of its own: nothing told that
// window the project had loaded, so its outline said "Analysing document..." for ever, its
// typeset bar showed settings never read ("› E › I"), and closing waited out its 20 s bound.
class PanesShotDelegate final : public ZDOSXAppDelegate {
public:
  PanesShotDelegate(Options options, QString root, std::string output, double width, double height)
      : ZDOSXAppDelegate(options), _root(std::move(root)), _output(std::move(output)), _width(width),
        _height(height) {}

  // The base class goes first, because runScene() asks for the document controller and opens a
  // project, which need a launched application.
  void applicationDidFinishLaunching(zdui::appkit::Application& application) override {
    ZDOSXAppDelegate::applicationDidFinishLaunching(application);
    _application = &application;
    // Runs the scene from the event loop, once the launch has returned. The scene waits in nested
    // event loops for up to a minute, which would otherwise hold up the end of the launch.
    QTimer::singleShot(0, qApp, [this] {
      // The result is stored before terminate(), since it is read through saved() when the
      // application is over.
      _saved = runScene();
      _application->terminate();
    });
  }
  [[nodiscard]] bool saved() const { return _saved; }

private:
  // Opens the project, arranges the window and saves the picture, running the event loop between
  // the steps until each has taken effect. A false answer means that no picture was written.
  bool runScene() {
    std::shared_ptr<ZDOSXProjectWindowController> controller;
    // Set before the project is opened, so the window's creation cannot be missed. The shared
    // pointer keeps the controller alive while the scene works with its window.
    ZDOSXProjectWindowController::setWindowCreatedObserver(
        [&controller](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
    auto documents = documentController();
    if (!documents) {
      std::cerr << "zendri-shot: no document controller\n";
      return false;
    }
    bool answered = false;
    documents->openDocumentWithContentsOfPath(_root, [&answered](auto, auto, auto error) {
      answered = true;
      if (error) std::cerr << "zendri-shot: the project did not open: " << error->message.getStdString() << "\n";
    });
    // Ends as soon as a window is made or the open is answered, so a project that fails to open
    // does not use up the 60 seconds. An answer without a window counts as a failure.
    bool const opened = QTest::qWaitFor([&] { return controller != nullptr || answered; }, 60000) && controller;
    // The observer refers to a local variable of this function, so it is taken away once the wait
    // is over; a window made later would write to a variable that is gone.
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    if (!opened) {
      std::cerr << "zendri-shot: no project window opened\n";
      return false;
    }
    auto workspace = controller->workspaceController();
    auto* window = controller->zdWindow();
    if (!workspace || !window) return false;
    window->setWindowFrame(hxc::Rect(40, 40, _width, _height));
    // The scene shows two tabs, and the project opens with one. Running into the 5 seconds is no
    // failure: the picture is then taken with the tabs there are.
    workspace->duplicateTab(nullptr);
    (void)QTest::qWaitFor([&] { return workspace->tabs().size() == 2; }, 5000);
    window->setOutlineVisible(true);
    window->setOutlineWidth(220);
    window->setCurrentMainViewLayout(hxc::kProjectDisplayPaneLayoutSideBySide);
    auto* sidebar = window->sidebar();
    // A missing sidebar, contents view or structure view all end as a null pointer here and are
    // reported like a parse that did not end.
    auto* structure = sidebar && sidebar->contentsView() ? sidebar->contentsView()->structureView() : nullptr;
    // The outline is filled by the first parse, so a picture taken earlier would show it without
    // the project's sections.
    if (!structure || !QTest::qWaitFor([&] { return structure->firstParseCompleted(); }, 30000)) {
      std::cerr << "zendri-shot: the project's first parse did not end\n";
      return false;
    }
    return save(window);
  }

  // Answers false when the file cannot be written. Exposure is waited for but not required, and
  // the further 400 ms let late painting finish.
  bool save(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window, 5000);
    QTest::qWait(400);
    QPixmap const picture = window->grab();
    if (!picture.save(QString::fromStdString(_output), "PNG")) {
      std::cerr << "zendri-shot: cannot write " << _output << "\n";
      return false;
    }
    std::cout << _output << " (" << picture.width() << " x " << picture.height() << " pixels, "
              << QGuiApplication::platformName().toStdString() << ")\n";
    return true;
  }

  QString _root;
  std::string _output;
  double _width;
  double _height;
  // Set when launching has finished, before the scene that uses it is posted.
  zdui::appkit::Application* _application = nullptr;
  // Stays false until runScene() answers, so an application that ends early counts as a failed
  // scene.
  bool _saved = false;
};

} // namespace

bool isProjectWindowShotScene(std::string const& scene) { return scene == "project-window-panes"; }

// The order matters: the scratch home comes before the display and the application, and the
// display is stopped after the application has ended. The home is declared first, so its directory
// is removed last.
int runProjectWindowShotScene(std::string const& scene, std::string const& output, double width, double height,
                              bool offscreen, int argc, char** argv) {
  (void)scene;
  QTemporaryDir home;
  if (!prepareShotHome(home)) return 1;
  QDir const project(home.filePath("project"));
  // The first step that fails ends the chain. main.tex takes in chapter.tex by name, so the two
  // must lie side by side; the chapter's subsection then falls between the root's two sections.
  if (!QDir().mkpath(project.path()) ||
      !projectWindowShotWrite(project.filePath("main.tex"),
                              "\\documentclass{article}\n\\begin{document}\n\\section{Introduction}\n"
                              "The panes of the project window.\n\\input{chapter}\n\\section{Results}\n"
                              "Some results.\n\\end{document}\n") ||
      !projectWindowShotWrite(project.filePath("chapter.tex"), "\\subsection{A chapter}\nText of the chapter.\n")) {
    std::cerr << "zendri-shot: cannot write the scratch project\n";
    return 1;
  }
  zdui::appkit::XvfbServer xvfb;
  if (!prepareShotDisplay(xvfb, offscreen, 1280, 800)) {
    return 1;
  }
  // The delegate is made from the options handed in, which belong to the scratch home. The lambda
  // refers to locals of this function, which outlive the call.
  bool const saved = runShotApplication(argc, argv, home, [&](ZDOSXAppDelegate::Options const& appOptions) {
    return std::make_shared<PanesShotDelegate>(appOptions, project.filePath("main.tex"), output, width, height);
  });
  xvfb.stop();
  return saved ? 0 : 1;
}

} // namespace zdshot
