// From opening the bundled example project to the first pixels of its typeset PDF: the project
// opens through the document controller into its project window (the application's own open
// road, the delegate started as the program starts it), is typeset with our own engine, and the
// time stops once the viewer's first page shows ink. Each iteration opens a fresh copy of the
// project and closes it afterwards (outside the timing); the first iteration also loads the
// engine's format.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/platform/MainLoop.h"
#include "common/platform/UserDefaults.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

bool pwLaunchWaitFor(std::function<bool()> const& condition, int milliseconds) {
  return hxc::MainLoop::shared().runUntil(condition, std::chrono::milliseconds(milliseconds));
}

std::filesystem::path pwLaunchExampleProject() {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(__FILE__).parent_path() / ".." / ".." /
                                           "examples" / "project");
}

// Whether the first page view shows anything darker than paper.
bool pwLaunchFirstPageInked(ZDOSXPDFViewManager* views) {
  auto* primary = views ? views->primaryPDFView() : nullptr;
  if (!primary || !primary->displayingDocument() || primary->displayView()->pageViews().empty()) {
    return false;
  }
  QImage const image = primary->displayView()->pageViews().begin()->second->grab().toImage();
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) {
      if (qGray(image.pixel(x, y)) < 128) {
        return true;
      }
    }
  }
  return false;
}

void BM_ProjectWindowLaunchToFirstPdfPixels(benchmark::State& state) {
  QTemporaryDir home;
  hxc::UserDefaults defaults(hxc::String(home.filePath("defaults.json").toStdString()));
  ZDOSXAppDelegate::Options options;
  options.autosaveFolder = home.filePath("Autosave");
  options.defaults = &defaults;
  options.redirectLogs = false;
  options.backgroundTasks = false;
  options.installAlertRunner = false;
  options.showOrganiser = false;
  auto delegate = std::make_shared<ZDOSXAppDelegate>(options);
  delegate->init();
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  int copy = 0;
  for (auto _ : state) {
    auto const folder = std::filesystem::path(home.path().toStdString()) / ("project-" + std::to_string(++copy));
    std::filesystem::copy(pwLaunchExampleProject(), folder, std::filesystem::copy_options::recursive);
    std::shared_ptr<ZDOSXProjectWindowController> controller;
    ZDOSXProjectWindowController::setWindowCreatedObserver(
        [&](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
    QElapsedTimer clock;
    clock.start();
    delegate->documentController()->openDocumentWithContentsOfPath(QString::fromStdString((folder / "main.tex").string()), {});
    if (!pwLaunchWaitFor([&] { return controller != nullptr; }, 60000)) {
      state.SkipWithError("the project window did not open");
      break;
    }
    auto workspace = controller->workspaceController();
    auto settings = workspace->typesetSettings();
    settings->groupChanges([&] {
      settings->setAutosenseRequirementsOn(false);
      auto params = settings->params();
      params->setBehaviour(zd::TypesetBehaviourManual);
      params->setFormat(zd::TypesetFormatLatex);
      params->setTypesetEngine(zd::TypesetEngineZendriTeX);
    });
    controller->typesetMenuItemSelected();
    if (!pwLaunchWaitFor([&] { return pwLaunchFirstPageInked(controller->zdWindow()->pdfViews()); }, 300000)) {
      state.SkipWithError("no PDF pixels");
      break;
    }
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    controller->performClose();
    (void)pwLaunchWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000);
  }
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  ZDOSXDocumentController::setSharedDocumentController(nullptr);
}

} // namespace

BENCHMARK(BM_ProjectWindowLaunchToFirstPdfPixels)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
