// zendri-open: opens a project through the application core, typesets it and reports, as the
// application would for a user who opens the file and presses Typeset.
//
//   zendri-open [--texlive | --builtin] [--timeout <seconds>] <root file>
//
// The project opens in a headless workspace controller registered with the application
// controller (its saved record is found or made, its root document is opened and parsed), is
// typeset on the route the application takes (the sensed configuration: our engine, in Unicode
// mode where the document needs it, or the installed TeX distribution for a document our
// engine cannot serve, with Biber where biblatex asks for it), or forced to our engine
// (--builtin, whose issues then name what it cannot serve) or to the installed distribution
// (--texlive), and closes; its workspace record is saved on the way. Printed on standard
// output: "Route: <route>", "PDF: <path>" for the PDF beside the root (not one an earlier run
// left where this run wrote none), "Engine passes: <n>" for the TeX engine passes the run made,
// then one line per issue of the typeset log, "<file>:<line>: <kind>: <text>" (the line is left
// out when the log names none).
//
// The application's settings come from where the application keeps them, the settings file in
// the application-support folder (".zendri.settings.json"; "zendri.settings.json" in the
// development and test build modes): {"hide_intermediate_typeset_files": false} there shows the
// intermediate files beside the root. The user-defaults store ("user-defaults.json") holds
// other things (the chosen distribution, "texbin"): a setting written there is not read.
//
// The core's diagnostic lines (hxc::cerr: an alert no one is there to see, a step's own trace) go
// to the application's error log, "zendri-error-log.txt" in the application-support folder, as
// the application's do; the standard error has this program's own messages, and what the opening
// chose where the application would have asked (the encoding of a root not in the chosen one).
//
// Exit codes: 0 typeset without errors, 1 typeset with errors (or no PDF), 2 usage error or a
// project that could not be opened or typeset at all.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "tools/TypesetRouteChoice.h"
#include "common/core/JSONFiles.h"
#include "common/platform/MainLoop.h"
#include "common/platform/MemoryAllocator.h"
#include "common/system/AppFolders.h"
#include "common/system/Log.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/AppController.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/typeset/ParseTypesetTraits.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetResult.h"
#include "core/typeset/TypesetRoute.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/HeadlessWorkspaceController.h"
#include "core/workspace/Workspace.h"

namespace {

// The window of a run without one: it keeps what the controller shows.
class ZendriOpenDisplay : public zd::WorkspaceControllerDisplay {
public:
  hxc::Range visiblePages() override { return hxc::Range(0, 0); }
  std::shared_ptr<zd::WorkspaceOutputViewDisplay> outputDisplay() override { return nullptr; }
  std::shared_ptr<zd::EditorDisplayProtocol> editorDisplay() override { return nullptr; }
  void updateTitle() override {}
  void scrollToSelectedRange() override {}
  void refreshForwardBackDisplay() override {}
  void workspaceControllerSettingsUpdated() override {}
  void focusEditor() override {}
  void prepareForLocationJump() override {}
  void didJumpToLocation() override {}
  void displayTypesetLog(std::shared_ptr<zd::TypesetLog> const& log, hxc::String const&) override {
    if (log) {
      lastLog = log;
      ++logs;
    }
  }
  void displayJobConfiguration(std::shared_ptr<zd::TypesetConfig> const&, bool, bool) override {}
  bool pdfExternallyDisplayed() override { return false; }
  bool capableOfSplitScreen() override { return false; }
  void tabStatesUpdated() override {}
  void prepareToClose() override {}
  void warnNoTexLive() override { noTexLive = true; }
  void setDisplayedTypesettingState(zd::WorkspaceDisplayTypesetState const&, std::function<void()> const& shown) override {
    if (shown) {
      shown();
    }
  }
  void didCompleteTypesetJob(std::shared_ptr<zd::TypesetJob> const&) override {}
  bool projectOutlineVisible() override { return false; }
  void setProjectOutlineVisible(bool) override {}
  void ensureTypesetLogVisible() override {}
  void ensureIssuesVisible() override {}
  void setVisibleDocument(std::shared_ptr<zd::DocumentCommon> const&) override {}
  hxc::EProjectDisplayPaneLayout displayPaneLayout() override { return hxc::kProjectDisplayPaneLayoutSideBySide; }
  void setDisplayPaneLayout(hxc::EProjectDisplayPaneLayout) override {}
  void setFocussedElement(zd::EZDFocussedElement, bool) override {}
  void notifySwitchingOutOfLiveTypesetMode() override {}
  void showBlockingMessage(hxc::String const&, hxc::String const&) override {}
  void hideBlockingMessage() override {}
  void notifyLoadComplete() override {}
  void suggestSolicitationOfSSBOnPath(hxc::String const&, zd::SSBSolicitationPurpose,
                                      std::function<void(zd::SSBSolicitationUserChoice)> const&) override {}

  std::shared_ptr<zd::TypesetLog> lastLog;
  int logs = 0;
  bool noTexLive = false;
};

// The TeX engine passes that ran, by the outcomes the log keeps (each step that ran).
int zendriOpenEnginePasses(zd::TypesetLog const& log) {
  int passes = 0;
  for (auto const& outcome : log.outcomes()) {
    if (!outcome) {
      continue;
    }
    switch (outcome->tool()) {
    case zd::TexToolLatex:
    case zd::TexToolPdflatex:
    case zd::TexToolXelatex:
    case zd::TexToolPlatex:
    case zd::TexToolLualatex:
    case zd::TexToolTexexec:
    case zd::TexToolZendriTeX: ++passes; break;
    default: break;
    }
  }
  return passes;
}

int zendriOpenUsage() {
  std::cerr << "usage: zendri-open [--texlive | --builtin] [--timeout <seconds>] <root file>" << std::endl;
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  // As the application does, before any thread starts: a block of a megabyte and more freed by a
  // run goes back to the system rather than staying in the thread's arena.
  hxc::configureAllocatorForLargeTransientBlocks();
  // Unlike the application's, this program's threads take turns: the engine's thread typesets
  // while the main one waits, and an arena of each thread kept resident what the other had free.
  hxc::useOneArenaForAllThreads();
  bool texlive = false;
  bool builtin = false;
  double timeoutSeconds = 600;
  std::string rootArgument;
  for (int i = 1; i < argc; ++i) {
    std::string const argument = argv[i];
    if (argument == "--texlive") {
      texlive = true;
    } else if (argument == "--builtin") {
      builtin = true;
    } else if (argument == "--timeout" && i + 1 < argc) {
      timeoutSeconds = std::atof(argv[++i]);
    } else if (!argument.empty() && argument[0] == '-') {
      return zendriOpenUsage();
    } else if (rootArgument.empty()) {
      rootArgument = argument;
    } else {
      return zendriOpenUsage();
    }
  }
  if (rootArgument.empty()) {
    return zendriOpenUsage();
  }
  std::error_code ignored;
  std::filesystem::path const rootPath = std::filesystem::weakly_canonical(std::filesystem::absolute(rootArgument), ignored);
  if (!std::filesystem::is_regular_file(rootPath)) {
    std::cerr << "zendri-open: no file at " << rootArgument << std::endl;
    return 2;
  }
  // As the application starts: its diagnostics to its error log, not to the user's terminal.
  hxc::redirectLogOutputToFiles(hxc::String(), hxc::applicationErrorLogPath());
  auto const timeout = std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000));
  auto& loop = hxc::MainLoop::shared();

  // The application core, as the application starts it.
  auto app = zd::AppController::thisApplication();
  if (!app) {
    std::cerr << "zendri-open: the application controller could not start" << std::endl;
    return 2;
  }
  // No one is there to answer the opening's questions: a root that is not in the chosen
  // encoding opens in the one its inputenc names, else in ISO Latin 1, as the alerts' default
  // buttons would.
  app->setOpensUnattended(true);
  // What it chose instead of asking is for the user, as the question would have been.
  app->setUnattendedNoticeHandler(
      [](hxc::String const& text) { std::cerr << "zendri-open: " << text.getStdString() << std::endl; });
  if (texlive && !zd::TexliveDistributionManager::defaultManager()->activeDistribution()) {
    std::cerr << "zendri-open: no TeX distribution found (install TeX Live or set its folder)" << std::endl;
    return 2;
  }
  auto fileSystem = zd::FileSystemManager::globalManager()->localFileSystem();
  auto [item, itemError] = fileSystem->makeItemFromPath(hxc::String(rootPath.string()));
  if (itemError || !item) {
    std::cerr << "zendri-open: " << (itemError ? itemError->message.getStdString() : "no item") << std::endl;
    return 2;
  }
  // Opened as the application opens a file: the application controller finds or makes the
  // project's record, records the recent item and makes the workspace controller through the
  // platform's factory, here the headless one.
  auto display = std::make_shared<ZendriOpenDisplay>();
  app->setWorkspaceControllerFactory([display](std::shared_ptr<zd::Workspace> const& workspace,
                                               std::shared_ptr<zd::AppController> const& application)
                                         -> std::shared_ptr<zd::AppWorkspaceController> {
    auto made = std::make_shared<zd::HeadlessWorkspaceController>();
    if (auto error = made->safeInit(workspace, application)) {
      std::cerr << "zendri-open: " << error->message << std::endl;
      return nullptr;
    }
    made->setWorkspaceDisplay(display);
    return made;
  });
  std::shared_ptr<zd::HeadlessWorkspaceController> controller;
  std::shared_ptr<hxc::BaseError<>> openError;
  bool answered = false;
  bool loaded = false;
  app->createControllerForRootItem(
      item, nullptr,
      [&](std::shared_ptr<zd::AppWorkspaceController> opened, std::shared_ptr<hxc::BaseError<>> error) {
        controller = std::dynamic_pointer_cast<zd::HeadlessWorkspaceController>(opened);
        openError = error;
        answered = true;
      },
      [&loaded](std::shared_ptr<zd::AppWorkspaceController>, std::shared_ptr<hxc::BaseError<>>) { loaded = true; });
  (void)loop.runUntil([&] { return answered; }, timeout);
  if (!controller) {
    std::cerr << "zendri-open: the project could not be opened"
              << (openError ? ": " + openError->message.getStdString() : std::string()) << std::endl;
    return 2;
  }
  if (!loop.runUntil([&] { return loaded; }, timeout)) {
    std::cerr << "zendri-open: the project did not finish loading" << std::endl;
    return 2;
  }
  auto workspace = controller->workspace();

  // The route: with no option, the one the application takes for a user who opens the file,
  // its sensed configuration once the root's first parse has been read (a document our engine
  // cannot serve has then left live typesetting for the installed distribution); --builtin and
  // --texlive force ours or the distribution's. The route chosen by hand keeps the bibliography
  // and index runs of the root's first parse.
  std::shared_ptr<zd::ParseTypesetTraits> sensedRuns;
  if (!loop.runUntil([&] { return (sensedRuns = zdtools::sensedRunsOfRoot(controller->rootDocumentCommon())) != nullptr; },
                     timeout)) {
    std::cerr << "zendri-open: the root file was not parsed in time; no bibliography or index runs" << std::endl;
  }
  auto settings = controller->typesetSettings();
  zd::overrideTypesetRoute(*settings,
                           texlive   ? zd::TypesetRouteOverride::InstalledDistribution
                           : builtin ? zd::TypesetRouteOverride::BuiltInEngine
                                     : zd::TypesetRouteOverride::Sensed,
                           sensedRuns);
  if (!loop.runUntil([&] { return controller->typesetRouteSettled(); }, timeout)) {
    std::cerr << "zendri-open: the typesetting configuration was not sensed in time" << std::endl;
  }
  // The settings' changes reach the configuration on a later turn of the loop: read it now.
  controller->updateTypesetConfiguration();
  if (auto configuration = controller->currentTypesetConfiguration()) {
    auto const route = zd::TypesetRoute::ofConfiguration(*configuration);
    std::cout << "Route: " << route.description() << std::endl;
    if (!builtin && !configuration->needAnotherEngine().empty() &&
        route.kind != zd::TypesetRouteKind::BuiltInEngine) {
      std::string names;
      for (hxc::String const& name : configuration->needAnotherEngine()) {
        names += (names.empty() ? "" : ", ") + name.getStdString();
      }
      std::cerr << "zendri-open: " << names << " needs another engine than Zendri's own" << std::endl;
    }
  }

  std::atomic<bool> finished{false};
  std::shared_ptr<zd::TypesetJob> finishedJob;
  int const logsBefore = display->logs;
  controller->typesetController()->initiateTypesetCompletion(
      zd::TypesetBehaviourManual, [&finished, &finishedJob](std::shared_ptr<zd::TypesetJob> const& job) {
        finishedJob = job;
        finished = true;
      });
  // A run that cannot start answers with a log and no completion.
  bool const ended = loop.runUntil(
      [&] {
        return finished.load() || display->noTexLive ||
               (display->logs > logsBefore && !controller->typesetController()->typesetInProgress());
      },
      timeout);
  controller->typesetController()->waitForResultHandling();
  (void)loop.runUntil([] { return false; }, std::chrono::milliseconds(50));
  int status = 0;
  if (!ended) {
    std::cerr << "zendri-open: typesetting did not end within " << timeoutSeconds << " s" << std::endl;
    status = 2;
  }
  if (display->noTexLive) {
    std::cerr << "zendri-open: no TeX distribution found" << std::endl;
    status = 2;
  }
  // The PDF beside the root, unless the run's result says it is an earlier run's.
  bool const earlierRunsPdf =
      finishedJob && finishedJob->result() && finishedJob->result()->output()->leftFromAnEarlierRun();
  hxc::String const pdf = earlierRunsPdf ? hxc::String() : controller->associatedPDFPathIfExists();
  if (pdf.length() > 0) {
    std::cout << "PDF: " << pdf << std::endl;
  } else if (status == 0) {
    status = 1;
  }
  // The log as the window lists it: the run's issues with those the project itself gives (an
  // include that is refused, a folder without access).
  std::shared_ptr<zd::TypesetLog> const shown = display->lastLog ? display->lastLog : controller->lastTypesetLog();
  if (auto log = shown ? shown->copy() : nullptr) {
    // Warnings too, as latexmk's summary gives them (an undefined reference or citation, a list
    // that was not made), whatever detail the window's list is set to; TeX's box alerts are not.
    log->setTypesetIssueLevel(std::max(log->typesetIssueLevel(), zd::TypesetIssueLevelWarnings));
    std::cout << "Engine passes: " << zendriOpenEnginePasses(*log) << std::endl;
    for (auto const& issue : log->allIssues()) {
      std::cout << issue->file();
      if (issue->texLineNumber() >= 0) {
        std::cout << ":" << issue->texLineNumber();
      }
      std::cout << ": " << zdtools::typesetIssueKindName(issue->type()) << ": " << issue->text() << std::endl;
      if (issue->type() == hxt::kError && status == 0) {
        status = 1;
      }
    }
  }

  // Close the project; the record is written on the JSON writer's queue before we leave.
  std::atomic<bool> closed{false};
  controller->closeWorkspaceWithCompletion([&closed] {
    closed = true;
    hxc::QueueManager::applicationQueue()->dispatch([] {});
  });
  (void)loop.runUntil([&] { return closed.load(); }, std::chrono::seconds(60));
  workspace->workspaceDidChange();
  std::atomic<bool> written{false};
  hxc::jsonWriterQueue()->dispatch([&written] {
    written = true;
    hxc::QueueManager::applicationQueue()->dispatch([] {});
  });
  (void)loop.runUntil([&] { return written.load(); }, std::chrono::seconds(30));
  return status;
}
