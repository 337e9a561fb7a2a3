// The workspace controller's typesetting configuration (the interim and speciality
// configurations, visible differences, pulling the sensed configuration across, the local build
// script), the per-project consent to shell escape, the PDF beside the root, and saving and
// exporting the project.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/system/AppFolders.h"
#include "core/settings/AlertInstance.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetConsentStore.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/TypesetSettings.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"

namespace zd::test {
namespace {

// Answers every alert with one button and keeps what it was shown.
class ConfigurationTestPresenter : public AlertPresenter {
public:
  explicit ConfigurationTestPresenter(int64_t answer) : _answer(answer) {}
  AlertResponse runModal(AlertInstance const& alert, std::vector<hxc::String> const& buttons, bool,
                         hxc::String const&) override {
    texts.push_back(alert.text.getStdString());
    buttonCounts.push_back(buttons.size());
    for (hxc::String const& button : buttons) {
      buttonTitles.push_back(button.getStdString());
    }
    AlertResponse response;
    response.code = _answer;
    return response;
  }
  std::vector<std::string> texts;
  std::vector<size_t> buttonCounts;
  std::vector<std::string> buttonTitles;

private:
  int64_t _answer;
};

class WorkspaceConfiguration : public ::testing::Test {
protected:
  void TearDown() override {
    AlertInstance::setPresenter(nullptr);
    GLM()->setStringTable([](hxc::String const&) { return std::optional<hxc::String>(); });
  }

  std::shared_ptr<WorkspaceTestController> openOpen(std::string const& name, std::string const& text,
                                                    std::function<void(WorkspaceTestController&)> const& prepare = {}) {
    root = folder.path(name);
    writeFile(root, text);
    auto controller = openWorkspaceTestController<WorkspaceTestController>(root, nullptr, nullptr, prepare);
    EXPECT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
    runMainLoopFor(std::chrono::milliseconds(20)); // the pull-across step
    return controller;
  }

  ScratchFolder folder;
  std::string root;
};

TEST_F(WorkspaceConfiguration, InterimSpecialityAndSensedConfigurations) {
  // Before the root's first parse: LaTeX over pdfTeX (an installed distribution is usable here).
  root = folder.path("main.tex");
  writeFile(root, "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n");
  auto controller = openWorkspaceTestController(root);
  auto interim = controller->currentTypesetConfiguration();
  EXPECT_EQ(interim->params()->typesetEngine(), TypesetEnginePdf);
  EXPECT_EQ(interim->params()->format(), TypesetFormatLatex);
  EXPECT_EQ(interim->params()->hiddenDirectory(), Settings::sharedSettings()->hideIntermediateTypesetFiles());
  EXPECT_NE(controller->currentTypesetConfiguration(), interim); // made afresh each time
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  runMainLoopFor(std::chrono::milliseconds(20));
  // Once parsed, the sensed configuration is pulled across into the project's settings.
  auto sensed = controller->currentTypesetConfiguration();
  EXPECT_FALSE(controller->visibleDifferenceFrom(sensed));
  EXPECT_EQ(controller->typesetSettings()->params()->typesetEngine(), sensed->params()->typesetEngine());

  // Behaviour, location and the xindy choices are no visible difference; runs in another order are.
  auto copy = std::make_shared<TypesetConfig>();
  ASSERT_EQ(copy->init(controller->typesetSettings()->params(), false, false), nullptr);
  copy->params()->groupChanges([&] {
    copy->params()->setBehaviour(TypesetBehaviourAutomatic);
    copy->params()->setLocation(TypesetLocationCloud);
  });
  EXPECT_FALSE(controller->visibleDifferenceFrom(copy));
  auto const a = BibliographyRun::namedMultibibRun("a");
  auto const b = BibliographyRun::namedMultibibRun("b");
  controller->typesetSettings()->params()->setBibliographyRuns({a, b});
  copy->params()->setBibliographyRuns({b, a});
  EXPECT_TRUE(controller->visibleDifferenceFrom(copy));
  copy->params()->setBibliographyRuns({a, b});
  copy->params()->setBuildScript("");
  EXPECT_FALSE(controller->visibleDifferenceFrom(copy));

  // A local build script is a file beside the root with the build-script extension, holding
  // something to run: an empty one (as the Typeset menu makes it) is none (regression: it took
  // the project off our engine).
  EXPECT_FALSE(controller->localBuildScriptExists());
  for (auto const& [text, exists] : {std::pair{"", false}, std::pair{" \n\t\n", false}, std::pair{"#!/bin/sh\n", true}}) {
    writeFile(folder.path("main.zdbuild"), text);
    EXPECT_EQ(controller->localBuildScriptExists(), exists) << '"' << text << '"';
  }
  // The PDF beside the root, on the same file system.
  auto pdf = controller->associatedPDFItem();
  ASSERT_TRUE(pdf);
  EXPECT_EQ(workspaceTestDiskPath(pdf), hxc::String(folder.path("main.pdf")));
  EXPECT_EQ(controller->associatedPDFPathIfExists(), hxc::String());
  closeWorkspaceTestController(controller);

  // A Markdown root sensed has the speciality configuration, the same object every time.
  auto markdown = openOpen("notes.md", "# Notes\n\nSome text.\n");
  auto speciality = markdown->currentTypesetConfiguration();
  EXPECT_EQ(markdown->currentTypesetConfiguration(), speciality);
  EXPECT_EQ(speciality->params()->typesetEngine(), TypesetEngineXe);
  EXPECT_EQ(speciality->params()->format(), TypesetFormatLatex);
  EXPECT_FALSE(markdown->livePreviewMode());
  // A route chosen by hand stays the user's: our engine (in Unicode mode), or the distribution's
  // XeLaTeX for any of its engines. Guards our engine never being reached from a Markdown root.
  for (auto const& [chosen, expected] : {std::pair{TypesetEngineZendriTeX, TypesetEngineZendriTeXUnicode},
                                        std::pair{TypesetEnginePdf, TypesetEngineXe}}) {
    auto settings = markdown->typesetSettings();
    settings->groupChanges([&, chosen = chosen] {
      settings->setAutosenseRequirementsOn(false);
      settings->params()->setTypesetEngine(chosen);
    });
    EXPECT_EQ(markdown->currentTypesetConfiguration()->params()->typesetEngine(), expected);
    EXPECT_EQ(markdown->currentTypesetConfiguration()->params()->format(), TypesetFormatLatex);
  }
  closeWorkspaceTestController(markdown);
}

TEST_F(WorkspaceConfiguration, ShellEscapeIsAskedPerProjectNamingTheDocumentAndKeptLocally) {
  std::string const text = "\\documentclass{article}\n\\usepackage{minted}\n\\begin{document}\nCode.\n\\end{document}\n";
  std::filesystem::create_directories(folder.path("consent"));
  auto store = std::make_shared<TypesetConsentStore>();
  ASSERT_EQ(store->init(hxc::String(folder.path("consent/TypesetConsent.json"))), nullptr);

  // Forbidden: asked once, never given.
  auto forbid = std::make_shared<ConfigurationTestPresenter>(AlertResponse::kSecondButton);
  AlertInstance::setPresenter(forbid);
  auto controller = openOpen("main.tex", text, [&](WorkspaceTestController& made) { made.setConsentStore(store); });
  ASSERT_TRUE(runMainLoopUntil([&] { return !forbid->texts.empty(); }));
  EXPECT_NE(forbid->texts[0].find("'main.tex'"), std::string::npos) << forbid->texts[0];
  EXPECT_NE(forbid->texts[0].find("Shell Escape"), std::string::npos);
  EXPECT_FALSE(controller->currentTypesetConfiguration()->params()->shellEscape());
  controller->settingsChanged();
  controller->settingsChanged();
  runMainLoopFor(std::chrono::milliseconds(30));
  EXPECT_EQ(forbid->texts.size(), 1u); // asked once for the project
  closeWorkspaceTestController(controller);

  // Allowed: the consent is kept in the local store, and shell escape is then sensed.
  auto allow = std::make_shared<ConfigurationTestPresenter>(AlertResponse::kFirstButton);
  AlertInstance::setPresenter(allow);
  controller = openOpen("main.tex", text, [&](WorkspaceTestController& made) { made.setConsentStore(store); });
  ASSERT_TRUE(runMainLoopUntil([&] { return !allow->texts.empty(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentTypesetConfiguration()->params()->shellEscape(); }));
  EXPECT_TRUE(store->hasShellEscapeConsent(hxc::String(folder.root()), false));
  EXPECT_TRUE(std::filesystem::exists(folder.path("consent/TypesetConsent.json")));
  closeWorkspaceTestController(controller);

  // Opened from a link: the kept consent does not count and nothing can grant it.
  auto linked = std::make_shared<ConfigurationTestPresenter>(AlertResponse::kFirstButton);
  AlertInstance::setPresenter(linked);
  controller = openOpen("main.tex", text, [&](WorkspaceTestController& made) {
    made.setConsentStore(store);
    made.setOpenedFromCloudOrURL(true);
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return !linked->texts.empty(); }));
  EXPECT_NE(linked->texts[0].find("opened from the cloud or from a link"), std::string::npos) << linked->texts[0];
  EXPECT_EQ(linked->buttonCounts[0], 1u);
  runMainLoopFor(std::chrono::milliseconds(30));
  EXPECT_FALSE(controller->currentTypesetConfiguration()->params()->shellEscape());
  closeWorkspaceTestController(controller);
}

// Shell escape ticked by hand in the configuration is asked about as a sensed one is, and the
// answer takes effect: before, nothing asked and it never ran.
TEST_F(WorkspaceConfiguration, ShellEscapeTickedByHandIsAskedAboutAndRunsOnceAllowed) {
  std::string const text = "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n";
  std::filesystem::create_directories(folder.path("consent"));
  auto store = std::make_shared<TypesetConsentStore>();
  ASSERT_EQ(store->init(hxc::String(folder.path("consent/TypesetConsent.json"))), nullptr);
  auto allow = std::make_shared<ConfigurationTestPresenter>(AlertResponse::kFirstButton);
  AlertInstance::setPresenter(allow);
  // The question and its buttons are the catalogue's words in the user's language.
  GLM()->setStringTable([](hxc::String const& key) -> std::optional<hxc::String> {
    if (key == hxc::String("ZD:allow")) return hxc::String("Erlauben");
    if (key == hxc::String("ZD:forbid")) return hxc::String("Verbieten");
    if (key == hxc::String("ZD:projectCodeConsentQuestion")) return hxc::String("Darf '%@' %@ verwenden?");
    if (key == hxc::String("ZD:shellEscapeAskedFor")) return hxc::String("Shell-Escape");
    return std::nullopt;
  });
  auto controller = openOpen("main.tex", text, [&](WorkspaceTestController& made) { made.setConsentStore(store); });
  runMainLoopFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(allow->texts.empty()) << "nothing asks for shell escape yet";
  auto settings = controller->typesetSettings();
  settings->groupChanges([&] {
    settings->setAutosenseRequirementsOn(false);
    settings->params()->setTypesetEngine(TypesetEnginePdf);
    settings->params()->setShellEscape(true);
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return !allow->texts.empty(); }));
  EXPECT_EQ(allow->texts[0], "Darf 'main.tex' Shell-Escape verwenden?");
  GLM()->setStringTable([](hxc::String const&) { return std::optional<hxc::String>(); });
  EXPECT_NE(std::find(allow->buttonTitles.begin(), allow->buttonTitles.end(), "Erlauben"), allow->buttonTitles.end());
  EXPECT_NE(std::find(allow->buttonTitles.begin(), allow->buttonTitles.end(), "Verbieten"), allow->buttonTitles.end());
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentTypesetConfiguration()->params()->shellEscape(); }));
  EXPECT_TRUE(store->hasShellEscapeConsent(hxc::String(folder.root()), false));
  closeWorkspaceTestController(controller);
}

// Regression: each open project kept its own copy of the consent file, so the project that
// saved last wrote the other's answer away, and it was asked again at the next start.
TEST_F(WorkspaceConfiguration, AnswersGivenInTwoOpenProjectsAreBothKept) {
  std::string const text = "\\documentclass{article}\n\\usepackage{minted}\n\\begin{document}\nCode.\n\\end{document}\n";
  auto allow = std::make_shared<ConfigurationTestPresenter>(AlertResponse::kFirstButton);
  AlertInstance::setPresenter(allow);
  std::vector<std::shared_ptr<WorkspaceTestController>> controllers;
  std::vector<std::string> projects;
  for (char const* name : {"first", "second"}) {
    std::filesystem::create_directories(folder.path(name));
    projects.push_back(folder.path(name));
    writeFile(folder.path(std::string(name) + "/main.tex"), text);
    // Both open, each with the consent file as it is now, before either question is answered.
    controllers.push_back(openWorkspaceTestController<WorkspaceTestController>(folder.path(std::string(name) + "/main.tex")));
  }
  ASSERT_TRUE(runMainLoopUntil([&] {
    return controllers[0]->currentTypesetConfiguration()->params()->shellEscape() &&
           controllers[1]->currentTypesetConfiguration()->params()->shellEscape();
  }));
  EXPECT_EQ(allow->texts.size(), 2u);
  for (auto const& controller : controllers) {
    closeWorkspaceTestController(controller);
  }
  controllers.clear();

  TypesetConsentStore reread;
  ASSERT_EQ(reread.init(hxc::applicationSupportDirectory().stringByAppendingPathComponent("TypesetConsent.json")), nullptr);
  for (std::string const& project : projects) {
    EXPECT_TRUE(reread.hasShellEscapeConsent(hxc::String(project), false)) << project;
  }
}

TEST_F(WorkspaceConfiguration, SavingAndExportingTheProject) {
  root = folder.path("proj/main.tex");
  writeFile(root, "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n");
  writeFile(folder.path("proj/parts/one.tex"), "One.\n");
  writeFile(folder.path("proj2/two.tex"), "Two.\n");
  auto controller = openWorkspaceTestController(root);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  // An edit is saved by a save-all, whose completion comes on the application queue.
  auto model = controller->rootDocumentModel();
  controller->rootDocumentCommon()->internalReplaceCharactersInRangeWithString(
      hxc::Range(0, static_cast<uint64_t>(model->contentsLength())),
      "\\documentclass{article}\n\\begin{document}\nSaved.\n\\end{document}\n");
  // The change as the editor records it: the document now has unsaved changes.
  controller->rootDocumentCommon()->backend()->stackUndo(std::make_shared<DocumentCommonUndo>());
  bool saved = false;
  std::shared_ptr<hxc::BaseError<>> saveError;
  controller->saveAllUnsavedCompletion([&](std::shared_ptr<hxc::BaseError<>> error) {
    saveError = error;
    saved = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return saved; }));
  EXPECT_EQ(saveError, nullptr);
  EXPECT_NE(readFile(root).find("Saved."), std::string::npos);

  // Export: the subfolder kept, a file of a search folder outside the project copied flat, the
  // PDF beside.
  writeFile(folder.path("proj/main.pdf"), "%PDF-1.4\n");
  Settings::sharedSettings()->setTexinputsPath(hxc::String(folder.path("proj2")));
  controller->rootDocumentCommon()->internalReplaceCharactersInRangeWithString(
      hxc::Range(0, static_cast<uint64_t>(model->contentsLength())),
      "\\documentclass{article}\n\\begin{document}\n\\input{parts/one}\n\\input{two}\n\\end{document}\n");
  model->forceReparse();
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->allDocumentCommons().size() == 3; }));
  bool done = false;
  bool ok = false;
  hxc::String exportedRoot;
  controller->exportProjectToFolderCompletion(hxc::String(folder.path("export")), [&](bool success, hxc::String path) {
    ok = success;
    exportedRoot = path;
    done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(exportedRoot, hxc::String(folder.path("export/main.tex")));
  EXPECT_EQ(readFile(folder.path("export/parts/one.tex")), "One.\n");
  EXPECT_EQ(readFile(folder.path("export/two.tex")), "Two.\n");
  EXPECT_TRUE(std::filesystem::exists(folder.path("export/main.pdf")));
  EXPECT_EQ(readFile(folder.path("export/main.tex")), readFile(root));
  // Exporting again over the same folder overwrites nothing: the root's copy fails.
  done = false;
  controller->exportProjectToFolderCompletion(hxc::String(folder.path("export")), [&](bool success, hxc::String) {
    ok = success;
    done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
  EXPECT_FALSE(ok);
  Settings::sharedSettings()->setTexinputsPath(hxc::String());
  closeWorkspaceTestController(controller);
}

} // namespace
} // namespace zd::test
