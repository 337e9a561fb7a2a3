// A live resize of the project window's three panes: each frame gives the window a new width
// (a drag of its edge, 20 points a frame, to and fro between 1000 and 1600), keeps the outline's
// width and the editor-to-output proportion as the window controller does, and paints the
// whole window. The window stands over a real workspace controller on a scratch project.
// Per-frame figures report the median and the 95th percentile.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/MainLoop.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/workspace/HeadlessWorkspaceController.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/QtMainLoopDriver.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"

namespace {

// Times single steps of a window resize, from setting the new content size to the end of the
// repaint. The rig's constructor writes a scratch document, opens it through a headless workspace
// controller and puts the window over that controller; its destructor takes them down in reverse.
// The benchmark reads the pane layout once, puts it back on every frame and keeps its own list of
// times for the counters. Both waits on the main loop fall between installing the driver and
// uninstalling it.
struct PwBenchRig {
  PwBenchRig() {
    using namespace std::chrono_literals;
    driverInstalled = driver.install();
    // The process id in the name keeps two runs at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("zdui-pw-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string text = "\\documentclass{article}\n\\begin{document}\n";
    for (int section = 1; section <= 200; ++section) {
      text += "\\section{Part " + std::to_string(section) + "}\nSome prose with $x^2$ and a \\emph{word}.\n\n";
    }
    text += "\\end{document}\n";
    std::string const root = (folder / "main.tex").string();
    std::ofstream(root) << text;
    auto [item, error] = zd::FileSystemManager::globalManager()->localFileSystem()->makeItemFromPath(hxc::String(root));
    auto workspace = std::make_shared<zd::Workspace>();
    workspace->safeInit(item);
    controller = std::make_shared<zd::HeadlessWorkspaceController>();
    (void)controller->safeInit(workspace, nullptr);
    // Opening may still be under way when this returns, so the wait below runs the main loop until
    // the state is open, for 20 seconds at most.
    controller->initiateOpenFromRootDocumentFullLoadHandler([](zd::EZDDocumentOpenCode) {}, [] {});
    (void)hxc::MainLoop::shared().runUntil(
        [this] { return controller->state() == zd::kZDWorkspaceControllerStateOpen; }, 20s);
    window = std::make_unique<ZDOSXProjectWindow>(controller);
    window->setContentSize(hxc::Size(1000, 700));
    window->show();
    QApplication::processEvents();
    window->setOutlineVisible(true);
    window->setOutlineWidth(200);
    window->setCurrentMainViewLayout(1);
    QApplication::processEvents();
  }
  ~PwBenchRig() {
    using namespace std::chrono_literals;
    // The window goes first, while the controller it was built over is still open; the folder goes
    // only after the wait for the close.
    window.reset();
    bool closed = false;
    controller->closeWorkspaceWithCompletion([&closed] { closed = true; });
    (void)hxc::MainLoop::shared().runUntil([&closed] { return closed; }, 20s);
    std::filesystem::remove_all(folder);
    if (driverInstalled) driver.uninstall();
  }
  zdui::appkit::QtMainLoopDriver driver;
  // Keeps the result of install(), so that the destructor uninstalls only a driver this rig put in
  // place.
  bool driverInstalled = false;
  std::filesystem::path folder;
  std::shared_ptr<zd::HeadlessWorkspaceController> controller;
  std::unique_ptr<ZDOSXProjectWindow> window;
};

void BM_ProjectWindowLiveResizeThreePanes(benchmark::State& state) {
  PwBenchRig rig;
  // Taken once before the loop: each frame restores this same state, so small shifts can't add up
  // from frame to frame.
  ZDOSXProjectWindowPaneLayoutState const kept = rig.window->precisePaneLayoutState();
  std::vector<double> ms;
  double width = 1000;
  double step = 20;
  for (auto _ : state) {
    width += step;
    // The first frame is 1020 wide; frame 30 reaches 1600 and turns the step to -20, frame 60 is
    // back at 1000 and turns it again. The 300 iterations make five round trips.
    if (width >= 1600 || width <= 1000) step = -step;
    auto const start = std::chrono::steady_clock::now();
    rig.window->setContentSize(hxc::Size(width, 700));
    QApplication::processEvents(); // the resize reaches the window
    rig.window->setPrecisePaneLayoutState(kept);
    rig.window->repaint();
    auto const end = std::chrono::steady_clock::now();
    double const elapsed = std::chrono::duration<double, std::milli>(end - start).count();
    ms.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000.0);
  }
  if (!ms.empty()) {
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    // With 300 samples this is index 285 of the sorted times, and the median is index 150.
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  }
  state.counters["outline"] = rig.window->outlineWidth();
  state.counters["kept_outline"] = kept.outlineWidth;
  state.counters["split"] = rig.window->contentSplitView()->bounds().size.width;
}

} // namespace

BENCHMARK(BM_ProjectWindowLiveResizeThreePanes)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
