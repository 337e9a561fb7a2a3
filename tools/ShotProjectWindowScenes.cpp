// The project window's scene of zendri-shot.
#include "tools/ShotSceneEnvironment.h"
#include "tools/ShotProjectWindowScenes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <sys/stat.h>

#include "common/platform/MainLoop.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/workspace/HeadlessWorkspaceController.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/QtMainLoopDriver.h"
#include "platform/appkit/XvfbServer.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"

namespace zdshot {

namespace {

bool projectWindowShotWrite(QString const& path, char const* text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) >= 0;
}

bool projectWindowShotSave(QWidget* window, std::string const& output) {
  window->raise();
  window->activateWindow();
  (void)QTest::qWaitForWindowExposed(window, 5000);
  QTest::qWait(400);
  // The widgets drawn afresh: a grab of the server's screen may still hold the window's size
  // from before its last style change.
  QPixmap const picture = window->grab();
  if (!picture.save(QString::fromStdString(output), "PNG")) {
    std::cerr << "zendri-shot: cannot write " << output << "\n";
    return false;
  }
  std::cout << output << " (" << picture.width() << " x " << picture.height() << " pixels, "
            << QGuiApplication::platformName().toStdString() << ")\n";
  return true;
}

// Opens the project, shows its window with the panes set, saves the picture, closes the project.
bool projectWindowShotRun(QString const& folder, std::string const& output, double width, double height) {
  using namespace std::chrono_literals;
  auto& loop = hxc::MainLoop::shared();
  QString const root = QDir(folder).filePath("main.tex");
  if (!projectWindowShotWrite(root, "\\documentclass{article}\n\\begin{document}\n\\section{Introduction}\n"
                                    "The panes of the project window.\n\\input{chapter}\n\\section{Results}\n"
                                    "Some results.\n\\end{document}\n") ||
      !projectWindowShotWrite(QDir(folder).filePath("chapter.tex"), "\\subsection{A chapter}\nText of the chapter.\n")) {
    std::cerr << "zendri-shot: cannot write the scratch project\n";
    return false;
  }
  auto [item, error] =
      zd::FileSystemManager::globalManager()->localFileSystem()->makeItemFromPath(hxc::String(root.toStdString()));
  if (!item) {
    std::cerr << "zendri-shot: cannot make the project's item\n";
    return false;
  }
  auto workspace = std::make_shared<zd::Workspace>();
  workspace->safeInit(item);
  auto controller = std::make_shared<zd::HeadlessWorkspaceController>();
  if (controller->safeInit(workspace, nullptr) != nullptr) {
    std::cerr << "zendri-shot: cannot open the project\n";
    return false;
  }
  controller->initiateOpenFromRootDocumentFullLoadHandler([](zd::EZDDocumentOpenCode) {}, [] {});
  (void)loop.runUntil([&] { return controller->state() == zd::kZDWorkspaceControllerStateOpen; }, 20s);
  bool saved = false;
  {
    ZDOSXProjectWindow window(controller);
    window.setContentSize(hxc::Size(width, height));
    window.restoreWindowStateFromWorkspace(workspace);
    window.setContentSize(hxc::Size(width, height));
    controller->duplicateTab(nullptr);
    (void)loop.runUntil([&] { return controller->tabs().size() == 2; }, 5s);
    window.retileBaseTessellation();
    window.setOutlineVisible(true);
    window.setOutlineWidth(220);
    window.setCurrentMainViewLayout(1);
    window.show();
    saved = projectWindowShotSave(&window, output);
  }
  auto closed = std::make_shared<std::atomic<bool>>(false);
  controller->closeWorkspaceWithCompletion([closed] { *closed = true; });
  (void)loop.runUntil([&] { return closed->load(); }, 20s);
  return saved;
}

} // namespace

bool isProjectWindowShotScene(std::string const& scene) { return scene == "project-window-panes"; }

int runProjectWindowShotScene(std::string const& scene, std::string const& output, double width, double height,
                              bool offscreen, int argc, char** argv) {
  (void)scene;
  QTemporaryDir home;
  if (!prepareShotHome(home)) return 1;
  QDir(home.path()).mkpath("project");
  zdui::appkit::XvfbServer xvfb;
  if (!prepareShotDisplay(xvfb, offscreen, 1280, 800)) {
    return 1;
  }
  bool saved = false;
  {
    QApplication qtApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    zdui::appkit::QtMainLoopDriver driver;
    if (driver.install()) {
      saved = projectWindowShotRun(home.filePath("project"), output, width, height);
      driver.uninstall();
    }
  }
  xvfb.stop();
  return saved ? 0 : 1;
}

} // namespace zdshot
