// The Typesetting pane's tabs: the general typesetting controls, the TeX distribution chosen over
// stub tools in a scratch folder (the choice stored where the distribution manager reads it, the
// widgets updated on the main thread after the manager's worker selects), the shared search
// folders' order, duplicates and ":" rule, and the bundle list, choices and progress.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <thread>

#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/system/FSBlobDB.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/filesystems/LocalSharedLocationServices.h"
#include "core/libraries/BundleListChoices.h"
#include "core/libraries/BundleManager.h"
#include "core/settings/Action.h"
#include "core/texdist/SystemTask.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "platform/appkit/StringBridge.h"
#include "tests/core/libraries/LoopbackBundleServer.h"
#include "tests/ui/preferences/PreferencesTestSupport.h"
#include "tests/ui/resources/CatalogueTranslations.h"
#include "tex/files/BlobbedPackfile.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/preferences/ZDOSXNoZendriTeXSlideshow.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/preferences/ZDOSXPreferencesBundleManagerTab.h"
#include "ui/preferences/ZDOSXPreferencesTypesettingPane.h"
#include "ui/preferences/ZDOSXPreferencesTypesettingTabs.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {

// Writes a stub that does nothing and succeeds; the owner's execute permission is what lets it be
// run as a tool. A failed ASSERT here leaves this helper alone, and the calling code goes on.
void typesettingTestTool(QString const& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\nexit 0\n");
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Distributions in the scratch folder: "full" with several tools, "slim" with pdflatex alone,
// "empty" with none (not a distribution).
struct TypesettingDistributions {
  // The folders have to be on disk before safeInit looks at them. The manager is created over the
  // same user defaults the tabs get through the context, so a folder stored by a tab is the one
  // the manager reads. Build this before any tab or window, since it also puts the manager into
  // the context.
  explicit TypesettingDistributions(PreferencesTestStores& stores, bool withCandidates = true) : stores(stores) {
    QDir root(stores.folder.path());
    for (char const* tool : {"pdflatex", "latex", "bibtex", "biber", "makeindex"}) typesettingTestTool(root.filePath(QStringLiteral("full/") + tool));
    typesettingTestTool(root.filePath("slim/pdflatex"));
    root.mkpath("empty");
    typesettingTestTool(root.filePath("which-none"));
    QFile which(root.filePath("which-none"));
    // The helper above made the file executable; rewriting its content keeps that permission. The
    // new script fails on each call, so a search by "which" finds nothing and a TeX installation
    // on the machine cannot get into the test.
    if (which.open(QIODevice::WriteOnly | QIODevice::Truncate)) which.write("#!/bin/sh\nexit 1\n");
    which.close();
    zd::TexliveDistributionManager::Locations locations;
    locations.whichPath = hxc::String(root.filePath("which-none").toStdString());
    // The order counts: "full" comes first, so it is active at the start and is the fallback when
    // a choice is rejected. Without candidates both folders still exist on disk, but the manager
    // is not told of them.
    if (withCandidates) locations.fixedFolders = {path("full"), path("slim")};
    else locations.fixedFolders = {};
    // Left empty so that no TeX Live installed on the machine is looked for either.
    locations.texliveRoots = {};
    locations.architecture = hxc::String("x86_64");
    manager = zd::TexliveDistributionManager::create(*stores.defaults, locations);
    manager->safeInit();
    stores.context.distributionManager = manager;
  }
  [[nodiscard]] hxc::String path(char const* name) const { return hxc::String(QDir(stores.folder.path()).filePath(name).toStdString()); }
  [[nodiscard]] QString qpath(char const* name) const { return QDir(stores.folder.path()).filePath(name); }
  // Held by reference, so the stores must be declared before this object in a test and live longer
  // than it.
  PreferencesTestStores& stores;
  std::shared_ptr<zd::TexliveDistributionManager> manager;
};

// Waits (through the event loop, at most 20 s) until the tab has shown the end of a selection.
bool typesettingWaitForSelection(ZDOSXPreferencesExternalTypesetterTabView& view) {
  // The end of a selection reaches the tab through the event loop, so calling this straight after
  // a choice misses nothing: no event has been handled in between. It returns false when the time
  // runs out.
  bool shown = false;
  view.selectionShown = [&shown] { shown = true; };
  bool const ended = QTest::qWaitFor([&shown] { return shown; }, 20000);
  // The callback refers to a local variable of this function. Left in place, a selection that ends
  // later would write to it after the function has returned.
  view.selectionShown = nullptr;
  return ended;
}

} // namespace

TEST(PreferencesDistributionThreads, TheChoiceLandsInTheManagersDefaultsAndTheWidgetsFollowOnTheMainThread) {
  PreferencesTestStores stores;
  TypesettingDistributions distributions(stores);
  ZDOSXPreferencesExternalTypesetterTab tab(1, stores.context, "External Typesetter", 550);
  auto* view = tab.tabView();
  ASSERT_EQ(view->distributionListPopup()->comboBox()->count(), 2);
  EXPECT_EQ(view->activeDistributionLabel()->text(), distributions.qpath("full"));
  auto const& statuses = view->toolMatrix()->statusViews();
  std::map<QString, bool> present;
  for (auto* status : statuses) present[status->title()] = status->isValid();
  // These five are the stubs that the constructor put into "full". One tool without a stub is
  // enough for allToolsPresent() to be false.
  EXPECT_TRUE(present["pdflatex"] && present["latex"] && present["bibtex"] && present["biber"] && present["makeindex"]);
  EXPECT_FALSE(present["xelatex"] || present["lualatex"] || present["dvips"]) << "missing tools are shown as missing";
  EXPECT_FALSE(view->toolMatrix()->allToolsPresent());
  EXPECT_TRUE(view->healthCheckIconView()->image().isNull());

  // A pop-up choice: stored under "texbin" of the manager's own store, selected off the main thread.
  view->distributionListPopup()->chooseIndex(1);
  // This and the two checks after it run before any event is handled: the tab marks itself as
  // updating and stores the folder within the call, while the selection itself ends later on the
  // manager's worker.
  EXPECT_TRUE(view->isUpdating());
  EXPECT_TRUE(view->activeDistributionLabel()->text().startsWith("Updating"));
  EXPECT_EQ(stores.defaults->stringForKey(zd::TexliveDistributionManager::texBaseDirectoryUserDefaultsKey()), distributions.path("slim"));
  ASSERT_TRUE(typesettingWaitForSelection(*view));
  EXPECT_FALSE(view->isUpdating());
  EXPECT_EQ(distributions.manager->activeDistribution()->baseDirectory(), distributions.path("slim"));
  EXPECT_EQ(view->activeDistributionLabel()->text(), distributions.qpath("slim"));
  EXPECT_EQ(view->distributionListPopup()->selectedIndex(), 1);
  EXPECT_TRUE(stores.alerts.empty());

  // Choosing the active folder again stores nothing and starts nothing.
  view->updateTexBaseDirectory(distributions.qpath("slim") + "  ");
  // The path was given with two trailing spaces, so it counts as the active folder only once it
  // has been trimmed.
  EXPECT_FALSE(view->isUpdating());
  // Blank text is treated as no choice at all, not as a request to clear the stored folder.
  view->updateTexBaseDirectory("   ");
  EXPECT_FALSE(view->isUpdating());

  // A folder without pdflatex is rejected by the manager: said so, and the fallback shown.
  view->updateTexBaseDirectory(distributions.qpath("empty"));
  ASSERT_TRUE(typesettingWaitForSelection(*view));
  // An ASSERT on the count, because the next line reads the first alert.
  ASSERT_EQ(stores.alerts.size(), 1U);
  EXPECT_NE(stores.alerts[0].text.getStdString().find("no pdflatex"), std::string::npos);
  // The fallback is "full", the first candidate, and not "slim", which was active until this
  // choice was made.
  EXPECT_EQ(view->activeDistributionLabel()->text(), distributions.qpath("full"));

  // Biber's cache is deleted at once: no question, no message.
  view->deleteBiberCacheButtonPressed();
  // Still the one alert from the rejected folder; a question or message about the cache would make
  // it two.
  EXPECT_EQ(stores.alerts.size(), 1U);
}

// Regression: the button that points to TeX Live and its description were English literals
// whatever the user's language; they are the catalogue's texts.
TEST(PreferencesDistributionThreads, TheTeXLiveButtonAndItsDescriptionComeFromTheCatalogue) {
  PreferencesTestStores stores;
  TypesettingDistributions distributions(stores);
  auto german = std::make_unique<CatalogueTranslations>(std::map<hxc::String, hxc::String>{
      {"ZD:downloadMactex", "TeX Live herunterladen"},
      {"ZD:downloadMactexDetail", "Wenn noch keine LaTeX-Distribution installiert ist, empfehlen wir TeX Live."}});
  ZDOSXPreferencesExternalTypesetterTab tab(1, stores.context, "External Typesetter", 550);
  // Given up as soon as the tab exists. The checks below read texts that the widgets took while
  // they were being built.
  german.reset();
  auto* view = tab.tabView();
  EXPECT_EQ(view->downloadTexLiveButton()->button()->text(), QStringLiteral("TeX Live herunterladen"));
  bool described = false;
  for (auto* item : view->findChildren<ZDOSXPreferenceItemView*>()) {
    // The description belongs to the row around the button and not to the button, so the row is
    // found by the control it holds. A row may have no description label, hence the null test
    // before its text is read.
    described = described || (item->control() == view->downloadTexLiveButton() && item->descriptionLabel() &&
                              item->descriptionLabel()->text() ==
                                  QStringLiteral("Wenn noch keine LaTeX-Distribution installiert ist, empfehlen wir TeX Live."));
  }
  EXPECT_TRUE(described);
}

TEST(PreferencesDistributionThreads, AFolderChosenWhileNoneIsActiveIsStoredAndSelected) {
  PreferencesTestStores stores;
  TypesettingDistributions distributions(stores, false);
  ZDOSXPreferencesExternalTypesetterTab tab(1, stores.context, "External Typesetter", 550);
  auto* view = tab.tabView();
  // The "full" folder is on disk, but the manager was given no folders to look in, so nothing is
  // active and the pop-up has nothing to offer.
  ASSERT_EQ(distributions.manager->activeDistribution(), nullptr);
  EXPECT_EQ(view->activeDistributionLabel()->text(), "None");
  EXPECT_FALSE(view->distributionListPopup()->comboBox()->isEnabled());
  // Typed into the custom-folder alert.
  view->setCustomDistributionButtonPressed();
  ASSERT_EQ(stores.alerts.size(), 1U);
  ASSERT_TRUE(stores.alerts[0].inputAction);
  // Running the alert's action with a path plays the user typing it and confirming. The stores
  // collect alerts instead of showing them, so no window has to be answered.
  stores.alerts[0].inputAction->action()(hxc::String(distributions.qpath("full").toStdString()));
  ASSERT_TRUE(typesettingWaitForSelection(*view));
  ASSERT_NE(distributions.manager->activeDistribution(), nullptr);
  EXPECT_EQ(distributions.manager->activeDistribution()->baseDirectory(), distributions.path("full"));
  EXPECT_EQ(view->activeDistributionLabel()->text(), distributions.qpath("full"));
  EXPECT_EQ(view->distributionListPopup()->comboBox()->count(), 1) << "the active folder outside the candidates is listed";
}

// A tool that hangs on the manager's worker (here a stub that waits for a release file, at most
// 10 s) holds the selection up: the tab stops waiting after its time-out, says so once, shows the
// distribution in use and stays usable; the late end is not shown as that choice's.
TEST(PreferencesDistributionThreads, AHangingToolMakesTheTabStopWaitingAfterItsTimeOut) {
  PreferencesTestStores stores;
  TypesettingDistributions distributions(stores);
  QString const release = stores.folder.filePath("release");
  QString const hanging = stores.folder.filePath("hanging-tool");
  {
    QFile file(hanging);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script's first argument is the file it waits for. It looks 200 times with a pause of
    // 0.05 s, about 10 s in all, so a test that fails before releasing it does not leave a process
    // running for ever.
    file.write("#!/bin/sh\ni=0\nwhile [ ! -e \"$1\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\nexit 0\n");
    // Closed before it is run: Linux refuses to execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  ZDOSXPreferencesExternalTypesetterTab tab(1, stores.context, "External Typesetter", 550);
  auto* view = tab.tabView();
  // Far shorter than the roughly 10 s the tool can hold out, so the tab gives up while the tool is
  // still running, as checked below.
  view->setSelectionTimeout(std::chrono::milliseconds(200));
  ASSERT_EQ(view->activeDistributionLabel()->text(), distributions.qpath("full"));

  // The worker runs the hanging tool; the choice queues behind it.
  auto toolStarted = std::make_shared<std::atomic<bool>>(false);
  // Both flags are written on the worker and read here, hence atomic. They are shared and captured
  // by value, so the worker can still set them if a failed ASSERT ends this test early.
  auto toolEnded = std::make_shared<std::atomic<bool>>(false);
  distributions.manager->userTexDefaultsWasChanged([hanging, release, toolStarted, toolEnded] {
    zd::SystemTask task;
    task.safeInit();
    task.executablePath = hxc::String(hanging.toStdString());
    task.arguments = {hxc::String(release.toStdString())};
    // Set before execute(), which does not return until the tool has ended.
    toolStarted->store(true);
    (void)task.execute();
    toolEnded->store(true);
  });
  // The tool must already occupy the worker when the choice is made. Otherwise "slim" could be
  // selected first, and the tab would have nothing to wait for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return toolStarted->load(); }, 10000));
  view->distributionListPopup()->chooseIndex(1);
  ASSERT_TRUE(view->isUpdating());
  // selectionShown is also called when the tab gives up, so the same wait serves here although no
  // selection has ended.
  ASSERT_TRUE(typesettingWaitForSelection(*view));
  EXPECT_FALSE(toolEnded->load()) << "the tab gave up while the tool still ran";
  EXPECT_FALSE(view->isUpdating());
  ASSERT_EQ(stores.alerts.size(), 1U);
  EXPECT_EQ(stores.alerts[0].title.getStdString(), "The TeX distribution is still being checked");
  // The stored choice is already "slim", but the manager has not got to it yet, so the label names
  // what is really in use.
  EXPECT_EQ(view->activeDistributionLabel()->text(), distributions.qpath("full")) << "the distribution in use";

  // Released: the manager selects the stored choice late; the widgets follow, no second alert.
  (void)QFile(release).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toolEnded->load(); }, 15000));
  // A wait of its own, because the tool's end comes before the manager's selection, and the label
  // changes only once that result has come back through the event loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->activeDistributionLabel()->text() == distributions.qpath("slim"); }, 10000));
  // Handles what is still queued, so a second alert on its way would be counted by the next check.
  QCoreApplication::processEvents();
  EXPECT_EQ(stores.alerts.size(), 1U);
  EXPECT_FALSE(view->isUpdating());
}

TEST(PreferencesSharedLocations, FoldersKeepTheirOrderDropLaterDuplicatesAndSplitAtColons) {
  // What the user types, with folders separated by ";", "," or ":", and what must then be stored,
  // with ":" between the folders. Both sides are checked for each of the three lists.
  struct Case {
    char const* typed;
    char const* stored;
  } const cases[] = {
      {"/srv/tex/b; /srv/tex/a", "/srv/tex/b:/srv/tex/a"},
      {"/srv/tex/a; /srv/tex/b; /srv/tex/a", "/srv/tex/a:/srv/tex/b"},
      {"/srv/tex/a/, /srv/tex/a", "/srv/tex/a"},
      {"/srv/tex/a:/srv/tex/b", "/srv/tex/a:/srv/tex/b"},
      {"/srv/tex/x:y; /srv/tex/c", "/srv/tex/x:y:/srv/tex/c"},
      {" ; ", ""},
  };
  for (int32_t type = 0; type < 3; ++type) {
    // The trailing slash is dropped before duplicates are compared, so "/srv/tex/a/, /srv/tex/a"
    // leaves one folder. A colon inside a typed folder is a separator too: "/srv/tex/x:y" becomes
    // two entries, and the field then shows "/srv/tex/x; y; /srv/tex/c". Separators and spaces
    // alone store an empty list.
    for (auto const& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + " in list " + std::to_string(type));
      PreferencesTestStores stores;
      ZDOSXPreferencesSharedLocationsTab tab(4, stores.context, "Shared Files", 550);
      auto* field = tab.tabView()->field(type);
      field->lineEdit()->setText(QString::fromUtf8(c.typed));
      // setText does not send this signal, which a line edit sends when the user leaves it or
      // presses Return. It is sent by hand because the tab stores the list in answer to it.
      emit field->lineEdit()->editingFinished();
      // Read through a new store over the saved file, so a value that was changed in memory but
      // not written would fail.
      auto const reread = stores.reread();
      hxc::String const stored = type == 0 ? reread->texinputsPath() : type == 1 ? reread->bibinputsPath() : reread->bstinputsPath();
      EXPECT_EQ(stored.getStdString(), c.stored);
      EXPECT_TRUE(stores.alerts.empty()) << "a typed list is split, never refused";
      EXPECT_EQ(field->text().toStdString(), QString::fromUtf8(c.stored).replace(':', "; ").toStdString());
    }
  }
  // The Add button appends a chosen folder once, and refuses one whose name holds ":".
  PreferencesTestStores stores;
  // Set before the tab is made, so the first check on the field is about loading and the later
  // ones are about following a change.
  stores.settings->setBibinputsPath("/srv/bib");
  ZDOSXPreferencesSharedLocationsTab tab(4, stores.context, "Shared Files", 550);
  EXPECT_EQ(tab.tabView()->field(1)->text(), "/srv/bib");
  stores.openPath = "/home/ada/bib";
  QTest::mouseClick(tab.tabView()->addButton(1)->button(), Qt::LeftButton);
  // The same folder a second time. The panel opens again, but the folder is already in the list
  // and nothing is added.
  QTest::mouseClick(tab.tabView()->addButton(1)->button(), Qt::LeftButton);
  EXPECT_EQ(stores.settings->bibinputsPath(), "/srv/bib:/home/ada/bib");
  EXPECT_EQ(tab.tabView()->field(1)->text(), "/srv/bib; /home/ada/bib") << "the field follows the settings";
  stores.openPath = "/home/ada/a:b";
  QTest::mouseClick(tab.tabView()->addButton(1)->button(), Qt::LeftButton);
  // ":" separates the stored folders, so "/home/ada/a:b" would be read back as "/home/ada/a" and
  // "b". It is refused with an alert and the list stays as it was.
  EXPECT_EQ(stores.settings->bibinputsPath(), "/srv/bib:/home/ada/bib");
  EXPECT_EQ(stores.alerts.size(), 1U);
  // Its tooltip, and the prompt of the panel it opens.
  EXPECT_EQ(tab.tabView()->addButton(1)->button()->toolTip(), "Open a folder on your hard disk");
  // Three prompts for three clicks: the duplicate and the refused folder are turned down after the
  // panel has answered, not before it opens.
  EXPECT_EQ(stores.openPrompts, std::vector<QString>(3, QStringLiteral("Add Location...")));
}

// The panel of the Add buttons is a free-standing one whose default button reads "Add
// Location..." (it was a modal panel with the platform's "Choose").
TEST(PreferencesSharedLocations, TheStandardOpenPanelTakesThePromptAndLeavesThePreferencesUsable) {
  // Starts with a text that no answer gives. The empty string at the end therefore proves that the
  // completion ran on cancelling, which an empty start value could not show.
  QString chosen = QStringLiteral("unset");
  ZDOSXPreferencesContext::standard().beginOpenPanel(true, QStringLiteral("Add Location..."),
                                                     [&chosen](QString const& folder) { chosen = folder; });
  // beginOpenPanel hands back no pointer to its panel, so the panel is looked up among the
  // application's windows. It can be found at this point because the call returns while the panel
  // is still open.
  QFileDialog* panel = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) panel = dialog;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Add Location..."));
  EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
  EXPECT_EQ(panel->windowModality(), Qt::NonModal);
  // Besides testing the cancelled case, this ends the panel while the variable its completion
  // writes to still exists.
  panel->reject();
  EXPECT_EQ(chosen, QString()) << "a cancelled panel chooses nothing";
}

// In a sandbox (the switch forced on, over a private grant list): each folder of a committed list
// is asked about in turn, and only the folders then granted are stored; an added folder is
// granted at once.
TEST(PreferencesSharedLocations, InASandboxOnlyTheFoldersGrantedOneByOneAreStored) {
  PreferencesTestStores stores;
  stores.context.sandboxed = true;
  QDir root(stores.folder.path());
  ASSERT_TRUE(root.mkpath("packages") && root.mkpath("styles") && root.mkpath("added"));
  auto cache = std::make_shared<zd::LocalSharedFileSystemCache>();
  // The grants are kept in a file of the scratch folder, so the test neither sees nor changes
  // those of the user running it. init returns an error object, and null means success.
  ASSERT_EQ(cache->init(hxc::String(root.filePath("grants.json").toStdString())), nullptr);
  zd::FileSystemManager::Services services;
  services.sharedLocations = std::make_shared<zd::LocalSharedLocationServices>(cache);
  services.sandboxEnabled = [] { return true; };
  auto manager = std::make_shared<zd::FileSystemManager>();
  ASSERT_EQ(manager->init(services), nullptr);
  std::vector<QString> panels;
  ZDOSXSSBUtils::Environment environment;
  environment.sandboxed = [] { return true; };
  environment.manager = manager;
  // Answers within the call, so by the time the click on the grant button returns, the folder has
  // been granted. The start folder is recorded to show which requests opened a panel.
  environment.openPanel = [&](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
    panels.push_back(request.startFolder);
    done(true, {request.startFolder}); // the user grants the suggested folder
  };
  // Set for ZDOSXSSBUtils as a whole and not for one tab, so it has to be in place before the tab
  // is built. The tab lives in an inner block and is gone before the environment is reset at the
  // end.
  ZDOSXSSBUtils::setEnvironment(environment);
  {
    ZDOSXPreferencesSharedLocationsTab tab(4, stores.context, "Shared Files", 550);
    auto* view = tab.tabView();
    auto* field = view->field(0);
    field->lineEdit()->setText(root.filePath("packages") + "; " + root.filePath("styles"));
    emit field->lineEdit()->editingFinished();
    auto& host = view->ssbHost();
    ASSERT_NE(host.solicitationSlideshow(), nullptr);
    EXPECT_EQ(host.solicitationSlideshow()->suggestedPath(), root.filePath("packages"));
    EXPECT_EQ(stores.settings->texinputsPath().getStdString(), "") << "nothing stored before every folder was answered";
    host.solicitationSlideshow()->container()->grantButton()->click();
    // The request for the second folder may need events to run before it appears, so it is waited
    // for; the path check that follows makes sure it is the new request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.solicitationSlideshow() != nullptr; }, 5000));
    EXPECT_EQ(host.solicitationSlideshow()->suggestedPath(), root.filePath("styles"));
    host.solicitationSlideshow()->container()->declineButton()->click();
    // "packages" was granted and "styles" declined, so the committed list of two is stored as one
    // folder. The write follows the last answer, and declining opened no panel.
    EXPECT_EQ(stores.reread()->texinputsPath().getStdString(), root.filePath("packages").toStdString()) << "only the granted folder";
    EXPECT_EQ(panels, std::vector<QString>{root.filePath("packages")});
    EXPECT_EQ(field->text(), root.filePath("packages"));

    // Added through the Add button: granted at once, no request.
    stores.openPath = root.filePath("added");
    QTest::mouseClick(view->addButton(2)->button(), Qt::LeftButton);
    EXPECT_EQ(stores.settings->bstinputsPath().getStdString(), root.filePath("added").toStdString());
    EXPECT_TRUE(ZDOSXSSBUtils::doesPathHaveSSB(zdui::appkit::toHXString(root.filePath("added"))));
    // Gives a request that might have been queued the chance to appear, so that the null check
    // after it means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.solicitationSlideshow(), nullptr);
  }
  // The openPanel callback refers to the local list of panels, so the environment is reset before
  // that list goes out of scope.
  ZDOSXSSBUtils::setEnvironment({});
}

TEST(PreferencesTypesettingGeneral, ControlsWriteTheirSettingsAndTheLiveTypesetterIsSwitchedOffOnlyAfterTheExplanation) {
  PreferencesTestStores stores;
  ZDOSXPreferencesTypesettingGeneralPrefsTab tab(3, stores.context, "General Preferences", 500);
  auto* view = tab.tabView();
  view->show();
  // The sub-tabs, their tooltips and their header.
  QStringList titles;
  QStringList tips;
  for (auto* sub : view->tabView()->tabs()) {
    titles << sub->title();
    tips << sub->headerThumbnail()->toolTip();
  }
  EXPECT_EQ(titles, (QStringList{"Behaviours", "Typeset Issues", "New Projects"}));
  EXPECT_EQ(tips, (QStringList{"Various typesetting-related behaviours", "Settings related to typeset issues",
                               "Typesetting settings applied to new projects"}));
  EXPECT_EQ(view->tabView()->headerButtonHeight(), 24);
  EXPECT_EQ(view->tabView()->minimumHeaderButtonWidth(), 16);
  EXPECT_EQ(view->tabView()->interHeaderButtonSpacing(), 6);
  // The fixed descriptions stand as the product words them, typing slips included.
  QStringList descriptions;
  for (QWidget* child : view->findChildren<QWidget*>()) {
    if (auto* row = dynamic_cast<ZDOSXPreferenceItemView*>(child); row && row->descriptionLabel()) {
      descriptions << row->descriptionLabel()->text();
    }
  }
  for (char const* text :
       {"Should the outline view swap to the error pane when a typeet finishes with errors.  This only applies to "
        "errors, not warnings.",
        "When this option is selected, Zendri will use the live typesetter ZendriTeX for all new projects. It is "
        "strongly recommended that this option is left on."}) {
    EXPECT_TRUE(descriptions.contains(QString::fromUtf8(text))) << text;
  }
  struct Case {
    char const* name;
    int subTab;
    std::function<void()> act;
    // Widens each result to one integer type, so switches and enumerated choices can share a table
    // and a single comparison.
    std::function<int64_t(zd::Settings const&)> read;
    // For a checkbox this is the opposite of its starting state, as one click turns it over: 0 for
    // those that are on in a new store and 1 for auto-typeset, which starts off. For a pop-up it
    // is the stored value of the chosen entry, which for index ordering and issue level is looked
    // up in the list of choices.
    int64_t expected;
  } const cases[] = {
      {"post-typeset pane", 0, [view] { view->postTypesetPaneBehaviourPopup()->chooseIndex(2); },
       [](auto const& s) { return static_cast<int64_t>(s.postTypesetPaneBehaviour()); }, 2},
      {"index ordering: letter", 0, [view] { view->indexOrderingPopup()->chooseIndex(1); },
       [](auto const& s) { return static_cast<int64_t>(s.indexOrdering()); }, static_cast<int64_t>(zd::IndexOrderingChoices()[1])},
      {"shell escape: forbidden", 0, [view] { view->shellEscapePopup()->chooseIndex(2); },
       [](auto const& s) { return static_cast<int64_t>(s.shellEscapeAutoSenseSecurityPolicy()); }, 2},
      {"animate", 0, [view] { QTest::mouseClick(view->animateCheckbox()->button(), Qt::LeftButton, {}, QPoint(6, 8)); },
       [](auto const& s) { return static_cast<int64_t>(s.animateTypesetControlsWhileAutoTypesetting()); }, 0},
      {"notifications", 0, [view] { QTest::mouseClick(view->notificationCheckbox()->button(), Qt::LeftButton, {}, QPoint(6, 8)); },
       [](auto const& s) { return static_cast<int64_t>(s.osxPostOSNotificationWhenTypesetCompletes()); }, 0},
      {"error pane", 1, [view] { QTest::mouseClick(view->errorPaneCheckbox()->button(), Qt::LeftButton, {}, QPoint(6, 8)); },
       [](auto const& s) { return static_cast<int64_t>(s.showAnyErrorsPostTypeset()); }, 0},
      {"issue level: split hairs", 1, [view] { view->issueLevelPopup()->chooseIndex(2); },
       [](auto const& s) { return static_cast<int64_t>(s.typesetIssueLevel()); }, static_cast<int64_t>(zd::TypesetIssueLevelChoices()[2])},
      {"auto-typeset", 2, [view] { QTest::mouseClick(view->autoTypesetCheckbox()->button(), Qt::LeftButton, {}, QPoint(6, 8)); },
       [](auto const& s) { return static_cast<int64_t>(s.alwaysAutoTypeset()); }, 1},
      {"hide intermediate files", 2, [view] { QTest::mouseClick(view->hideIntermediateFilesCheckbox()->button(), Qt::LeftButton, {}, QPoint(6, 8)); },
       [](auto const& s) { return static_cast<int64_t>(s.hideIntermediateTypesetFiles()); }, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // The control's own sub-tab is brought to the front first, so that the control is showing when
    // it is clicked.
    view->tabView()->setCurrentTabIndex(c.subTab);
    c.act();
    EXPECT_EQ(c.read(*stores.reread()), c.expected);
  }
  // Unticking the live typesetter shows the explanation; the setting changes only when the user decides.
  view->tabView()->setCurrentTabIndex(2);
  auto* live = view->liveTypesetterCheckbox();
  // The explanation belongs to switching off, so the box must be ticked before the click;
  // otherwise the click would tick it and the rest of the test would check something else.
  ASSERT_TRUE(live->state());
  // QTest clicks the centre of a widget unless it is given a point. In a wide checkbox the centre
  // can fall beside the box and its label, so a point near the left edge is used.
  QTest::mouseClick(live->button(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_FALSE(live->state());
  // For as long as the explanation is open, the box and the setting disagree on purpose: the box
  // already looks unticked, while the stored value waits for the decision.
  EXPECT_FALSE(stores.settings->zendriTeXSwitchedOffForNewProjects());
  auto* slideshow = view->noZendriTeXSlideshow();
  ASSERT_NE(slideshow, nullptr);
  // A sheet of the window that shows the tab: that window waits for the answer (it was a window
  // of its own, and the preferences stayed open to clicks behind it).
  EXPECT_EQ(slideshow->window()->windowModality(), Qt::WindowModal);
  // The native window handle is null until the window has been created, and the next line goes
  // through it to find the parent.
  ASSERT_NE(slideshow->window()->windowHandle(), nullptr);
  EXPECT_EQ(slideshow->window()->windowHandle()->transientParent(), view->window()->windowHandle());
  EXPECT_EQ(slideshow->window()->slideContainer()->slideCount(), 4U);
  {
    // The second and third slides as the product words them, whole.
    auto* container = slideshow->container();
    container->animateToSlideAtIndex(1);
    EXPECT_EQ(container->titleLabel()->text(), "What if my LaTeX code is incompatible with ZendriTeX?");
    EXPECT_TRUE(container->contentTextView()->toPlainText().endsWith(
        "as much support for LaTeX packages is available to all users when the Sandboxing is fully enforced by Flatpak."));
    container->animateToSlideAtIndex(2);
    QString const third = container->contentTextView()->toPlainText();
    EXPECT_TRUE(third.contains("This switch should happen automatically as you write your LaTeX code."));
    EXPECT_TRUE(third.endsWith("This will allow you to keep using ZendriTeX for all other documents that are supported by it."));
    container->animateToSlideAtIndex(0);
    EXPECT_TRUE(container->contentTextView()->toPlainText().startsWith("As Sandboxing is slowly but surely being enforced"));
  }
  // Moves to the slide that holds the decision, since the checks above left the slideshow on its
  // first slide.
  slideshow->window()->showLastSlide();
  ASSERT_TRUE(slideshow->container()->cancelButton()->isDefault()) << "Return leaves ZendriTeX as default";
  QTest::mouseClick(slideshow->container()->cancelButton(), Qt::LeftButton);
  // The view gives up the slideshow within the click, so the pointer held above must not be used
  // from here on. The box ticks itself again to match the unchanged setting.
  EXPECT_EQ(view->noZendriTeXSlideshow(), nullptr);
  EXPECT_TRUE(live->state());
  EXPECT_FALSE(stores.reread()->zendriTeXSwitchedOffForNewProjects());
  // Closed by its window: the same.
  QTest::mouseClick(live->button(), Qt::LeftButton, {}, QPoint(6, 8));
  // Each unticking makes a new slideshow, so it is fetched from the view every time.
  ASSERT_NE(view->noZendriTeXSlideshow(), nullptr);
  view->noZendriTeXSlideshow()->window()->close();
  EXPECT_TRUE(live->state());
  EXPECT_FALSE(stores.settings->zendriTeXSwitchedOffForNewProjects());
  // Switched off on the last slide.
  QTest::mouseClick(live->button(), Qt::LeftButton, {}, QPoint(6, 8));
  ASSERT_NE(view->noZendriTeXSlideshow(), nullptr);
  QTest::mouseClick(view->noZendriTeXSlideshow()->container()->switchOffButton(), Qt::LeftButton);
  EXPECT_TRUE(stores.reread()->zendriTeXSwitchedOffForNewProjects());
  EXPECT_FALSE(live->state());
  // Lets the closed slideshow finish its pending events before the box is clicked again.
  QCoreApplication::processEvents();
  QTest::mouseClick(live->button(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_FALSE(stores.settings->zendriTeXSwitchedOffForNewProjects()) << "switching it on needs no confirmation";
  EXPECT_TRUE(stores.alerts.empty());
}

namespace {

// Builds a bundle list in the text form the reader takes: a 40-character line for the whole list,
// then seven lines for each bundle, namely id, name, description, another 40-character line, "0"
// or "1" for optional, a number, and the dependencies. A bundle without dependencies still needs
// its last line, left empty, or the next record would be read one line off.
zd::BundleList typesettingBundleList() {
  std::string const hash(40, 'a');
  auto record = [](std::string const& id, std::string const& name, char const* optional, std::string const& dependencies) {
    return id + "\n" + name + "\nAbout " + name + "\n" + std::string(40, 'b') + "\n" + optional + "\n2048\n" + dependencies + "\n";
  };
  // Just "base" is not optional, and just "maths" needs another bundle, "fonts". The test's ticks
  // and orders follow from these two facts.
  std::string const text = hash + "\n" + record("base", "Base", "0", "") + record("fonts", "Fonts", "1", "") +
                           record("maths", "Maths", "1", "fonts") + record("music", "Music", "1", "");
  auto data = std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(text.data()), text.size());
  hxc::DataReader reader;
  reader.initWithData(data);
  zd::BundleList list;
  // An EXPECT, because ASSERT can be used only in functions that return nothing; on a failure the
  // list is still returned and the caller's checks fail too.
  EXPECT_TRUE(list.initWithReader(reader));
  return list;
}

} // namespace

TEST(PreferencesBundles, ATickSavesTheChoiceDependenciesShowAndProgressIsShown) {
  PreferencesTestStores stores;
  // The settings and the test hold the same object, so a tick made in a row can be checked here
  // without going through the tab.
  auto choices = std::make_shared<zd::BundleListChoices>(typesettingBundleList());
  stores.settings->internalSetBundleChoices(choices);
  ZDOSXPreferencesBundleManagerTab tab(2, stores.context);
  auto* document = tab.tabView()->bundlesView()->documentView();
  // Asks the document for its order on each call, so it can be used again after every change. Each
  // id is followed by a space, hence the space at the end of the expected texts.
  auto order = [document] {
    std::string joined;
    for (auto const& id : document->orderedBundleIds()) joined += id.getStdString() + " ";
    return joined;
  };
  EXPECT_EQ(order(), "base fonts maths music ");
  auto* base = document->rowForIdentifier(hxc::String("base"));
  EXPECT_TRUE(base->checkBox()->checked());
  EXPECT_FALSE(base->checkBox()->enabled()) << "a bundle that is not optional is ticked and disabled";
  // Compares as far as the opening bracket and leaves out the detail that follows it.
  EXPECT_EQ(base->titleLabel()->text().left(6), "Base (");

  auto* maths = document->rowForIdentifier(hxc::String("maths"));
  auto* fonts = document->rowForIdentifier(hxc::String("fonts"));
  auto* music = document->rowForIdentifier(hxc::String("music"));
  // Taken before the first tick. Choosing "maths" brings in "fonts", so base, fonts and maths are
  // chosen and music alone is not; that is the order already shown, so music must stay where it
  // is.
  double const musicTopBefore = music->frame().origin.y;
  tab.tabView()->window()->show();
  // The click goes near the left edge, where the box is, and at half the button's height, which is
  // measured because it can differ from row to row.
  QTest::mouseClick(maths->checkBox()->button(), Qt::LeftButton, {}, QPoint(6, maths->checkBox()->button()->height() / 2));
  EXPECT_TRUE(maths->checkBox()->checked());
  EXPECT_TRUE(choices->bundleIsSelected(maths->bundle()));
  EXPECT_TRUE(fonts->checkBox()->checked()) << "the dependency shows as chosen";
  // The saved choice holds "maths" alone. "fonts" is shown as ticked because "maths" needs it and
  // is not stored as a choice of its own; storing it would keep it after "maths" is dropped.
  EXPECT_EQ(stores.reread()->bundleChoices()->chosenBundleIds(), (std::set<hxc::String>{hxc::String("maths")})) << "saved";
  EXPECT_EQ(order(), "base fonts maths music ");
  EXPECT_DOUBLE_EQ(music->frame().origin.y, musicTopBefore);
  // Unticking the needed bundle keeps it ticked; choosing music moves it up among the chosen.
  QTest::mouseClick(fonts->checkBox()->button(), Qt::LeftButton, {}, QPoint(6, fonts->checkBox()->button()->height() / 2));
  EXPECT_TRUE(fonts->checkBox()->checked());
  QTest::mouseClick(maths->checkBox()->button(), Qt::LeftButton, {}, QPoint(6, maths->checkBox()->button()->height() / 2));
  EXPECT_EQ(order(), "base fonts maths music ");
  // "fonts" loses its tick together with "maths", as nothing needs it any longer and the click on
  // it above did not turn it into a choice of its own.
  EXPECT_FALSE(fonts->checkBox()->checked());
  QTest::mouseClick(music->checkBox()->button(), Qt::LeftButton, {}, QPoint(6, music->checkBox()->button()->height() / 2));
  // The chosen bundles base and music now come first, and the two that are not chosen follow.
  EXPECT_EQ(order(), "base music fonts maths ");
  // In these frames y grows upwards, so the row that stands higher has the larger value.
  EXPECT_GT(music->frame().origin.y, fonts->frame().origin.y) << "rows are placed from the top in that order";

  auto* status = tab.tabView()->statusView();
  status->updateForState(zd::BundleManagerState(zd::BundleManagerState::Status::DownloadingFiles, 3, 10));
  EXPECT_EQ(status->statusLabel()->text(), "Downloading files (3 / 10)");
  // Three of ten files done gives 300, the fraction times 1000.
  EXPECT_EQ(status->progressIndicator()->value(), 300);
  EXPECT_TRUE(status->progressIndicator()->isVisibleTo(tab.tabView()));
  status->updateForState(zd::BundleManagerState(zd::BundleManagerState::Status::FetchingIndices, 1, 4));
  EXPECT_EQ(status->statusLabel()->text(), "Fetching indices (1 / 4)");
  // A state made without arguments means up to date, so no counts are shown and the bar has
  // nothing to measure.
  status->updateForState(zd::BundleManagerState());
  EXPECT_EQ(status->statusLabel()->text(), "Bundle Manager up to date");
  EXPECT_FALSE(status->progressIndicator()->isVisibleTo(tab.tabView())) << "up to date hides the bar";

  // The download policy.
  tab.tabView()->downloadPolicyButton()->chooseIndex(2);
  EXPECT_EQ(stores.reread()->zendritexDownloadPolicy(), zd::PolicyStateForbidden);
}

TEST(PreferencesWindow, OpensOnTheDistributionAndBundleTabs) {
  PreferencesTestStores stores;
  // Has to come before the window, which takes its distribution manager from the context as it is
  // built.
  TypesettingDistributions distributions(stores);
  ZDOSXPreferences preferences(stores.context);
  preferences.openTexDistributionPane();
  EXPECT_EQ(preferences.lastPreferencesPaneIdentifier(), "ZDOSXPreferencesTypesettingPane");
  EXPECT_EQ(preferences.typesettingPane()->tabView()->currentTabIndex(), 2);
  // The title is checked along with the index, so a tab inserted in front of this one cannot make
  // the window open on the wrong tab unnoticed.
  EXPECT_EQ(preferences.typesettingPane()->tabView()->tabs().at(2)->title(), "External Typesetter");
  preferences.openBundleManagerPane();
  EXPECT_EQ(preferences.typesettingPane()->tabView()->currentTabIndex(), 1);
  // Moves on to the next pane, not to the next tab inside the Typesetting pane.
  preferences.goToNextTab();
  EXPECT_EQ(preferences.lastPreferencesPaneIdentifier(), "ZDOSXPreferencesGeneralPane") << "next from the last pane wraps";
}

TEST(PreferencesBundlesThreads, AgainstTheLoopbackBundleServerProgressShowsAndUpToDateHidesIt) {
#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer by a macro and Clang through __has_feature. The inner test below
// stands on a line of its own because a compiler without __has_feature could not parse it as part
// of the same condition.
#define ZD_PREFS_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZD_PREFS_TEST_UNDER_TSAN 1
#endif
#endif
#if defined(ZD_PREFS_TEST_UNDER_TSAN)
  // The tab's painting runs on Qt's pooled threads, which hand their work over through Qt's own
  // futex-based locks: ThreadSanitizer cannot see them and reports Qt's hand-overs as races. The
  // case runs in the plain and AddressSanitizer builds.
  GTEST_SKIP() << "Qt's thread pool synchronises where ThreadSanitizer cannot see";
#endif
  // "alpha" has two files, which gives the total in "Downloading files (0 / 2)" later. "beta" is
  // offered but never ticked, so any download for it would upset the counts.
  zd::test::LoopbackBundleServer server(std::map<std::string, std::map<std::string, std::string>>{
      {"base", {{"tex/latex/base/basefile.sty", "% base\n"}}},
      {"alpha", {{"tex/latex/alpha/alpha.sty", "% alpha one\n"}, {"tex/latex/alpha/alpha2.sty", "% alpha two\n"}}},
      {"beta", {{"tex/latex/beta/beta.sty", "% beta\n"}}},
  });
  ASSERT_TRUE(server.started());
  PreferencesTestStores stores;
  std::string const listText = server.bundleListText();
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(listText.data(), listText.size()));
  zd::BundleList list;
  ASSERT_TRUE(list.initWithReader(reader));
  // One object is shared by the settings and the bundle manager, so a tick in the tab changes what
  // the manager asks for next.
  auto choices = std::make_shared<zd::BundleListChoices>(list);
  stores.settings->internalSetBundleChoices(choices);
  QString const bundles = stores.folder.filePath("Bundles");
  auto blobs = std::make_shared<hxc::FSBlobDB>();
  ASSERT_EQ(blobs->init(hxc::String(QDir(bundles).filePath("Blobs").toStdString())), nullptr);
  auto packfile = std::make_shared<hxt::BlobbedPackfile>();
  // These init calls return an error object or null, so comparing with nullptr checks for success.
  // The blob store must be ready before the packfile that is built on it, and the packfile before
  // the manager.
  ASSERT_EQ(packfile->init(blobs, nullptr, nullptr, "/hxtpackfile/"), nullptr);
  auto manager = std::make_shared<zd::BundleManager>();
  ASSERT_EQ(manager->init(packfile, list, choices, nullptr, hxc::String(bundles.toStdString()), hxc::String(server.baseURL())), nullptr);
  // Set before the tab is built, as the tab takes the manager from this context.
  stores.context.bundleManager = manager;
  ZDOSXPreferencesBundleManagerTab tab(2, stores.context);
  tab.tabView()->show();
  auto* status = tab.tabView()->statusView();
  auto* row = tab.tabView()->bundlesView()->documentView()->rowForIdentifier(hxc::String("alpha"));
  ASSERT_NE(row, nullptr);
  // The download manager's part, played on a worker thread: ask, fetch from the server, hand in.
  auto onWorker = [](std::function<void()> work) {
    std::thread worker(std::move(work));
    // Joined at once, so the work is complete when onWorker returns and the list of pending
    // downloads is never used by two threads together. The status shown by the tab still changes
    // later, on the main thread, and has to be waited for.
    worker.join();
  };
  std::vector<hxc::Download> pending;
  // Replaces the pending list with what the manager wants now. Handing in a download does not
  // fetch the next ones, so the test asks again after each round.
  auto ask = [&] { onWorker([&] { pending = manager->getDownloads(); }); };
  auto handIn = [&] {
    onWorker([&] {
      for (auto const& download : pending) {
        std::string const url = download.url().getStdString();
        // The part of the address after its last "/" is the name under which the server looks up
        // the content.
        std::string const body = server.streamFor(url.substr(url.rfind('/') + 1));
        manager->handleCompletedDownload(download, std::make_shared<hxc::Data>(body.data(), body.size()));
      }
    });
  };
  auto shows = [status](QString const& text) {
    // Runs the event loop until the label has this exact text, so a change reported from the
    // worker can arrive. After 5 s it gives up and returns false.
    return QTest::qWaitFor([status, text] { return status->statusLabel()->text() == text; }, 5000);
  };
  ask();
  EXPECT_TRUE(pending.empty()) << "the base bundle counts as installed";
  EXPECT_TRUE(shows("Bundle Manager up to date"));
  QTest::mouseClick(row->checkBox()->button(), Qt::LeftButton, {}, QPoint(6, row->checkBox()->button()->height() / 2));
  EXPECT_EQ(stores.reread()->bundleChoices()->chosenBundleIds(), (std::set<hxc::String>{hxc::String("alpha")})) << "a tick saves the choice";
  ask(); // alpha's index
  // One download, the index, although "alpha" has two files: the manager learns the files from the
  // index, so they can be asked for only in a later round.
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_TRUE(shows("Fetching indices (0 / 1)")) << status->statusLabel()->text().toStdString();
  // The server cannot be reached: the user is told, not left with the same progress for ever.
  onWorker([&] { manager->notifyFailedDownload(pending.front()); });
  EXPECT_TRUE(shows(QString::fromUtf8("Fetching indices (0 / 1) \u2014 Download Failed: Unable to download, will retry")))
      << status->statusLabel()->text().toStdString();
  EXPECT_FALSE(status->progressIndicator()->isVisibleTo(tab.tabView()));
  // After the failure the manager offers the index again, which is the retry the message promised.
  // This time it is handed in.
  ask();
  handIn();
  ask(); // its files
  EXPECT_TRUE(shows("Downloading files (0 / 2)")) << status->statusLabel()->text().toStdString();
  EXPECT_TRUE(status->progressIndicator()->isVisibleTo(tab.tabView()));
  EXPECT_EQ(status->progressIndicator()->value(), 0);
  handIn();
  ask();
  // Both files have been handed in and no other bundle is chosen, so there is nothing left to ask
  // for and the status goes back to up to date.
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(shows("Bundle Manager up to date")) << status->statusLabel()->text().toStdString();
  EXPECT_FALSE(status->progressIndicator()->isVisibleTo(tab.tabView()));
}

TEST(PreferencesTypesettingPane, InASandboxTheNoticeAndTheCloudTabStandInForTheDistribution) {
  PreferencesTestStores stores;
  // Set before the pane is built, because the pane decides at construction which tabs to make.
  stores.context.sandboxed = true;
  ZDOSXPreferencesTypesettingPane pane(5, stores.context);
  QStringList titles;
  for (auto* tab : pane.tabView()->tabs()) titles.append(tab->title());
  EXPECT_EQ(titles.join(","), "General Preferences,ZendriTeX Typesetter,External Typesetter,Cloud Typesetter,Shared Files");
  // The tab keeps its title and place, but it is an object of another type. Code that wants the
  // real distribution tab has to cast and test for null, as done here.
  EXPECT_EQ(dynamic_cast<ZDOSXPreferencesExternalTypesetterTab*>(pane.externalTypesetterTab()), nullptr);
  // The notice reads as the product words it, with Flatpak and TeX Live for the Mac's words.
  auto* notice = dynamic_cast<ZDOSXPreferencesExternalTypesetterPlaceholderTab*>(pane.externalTypesetterTab());
  ASSERT_NE(notice, nullptr);
  QStringList messages;
  for (QWidget* child : notice->tabView()->findChildren<QWidget*>()) {
    if (auto* placeholder = dynamic_cast<ZDOSXPlaceholderView*>(child)) {
      for (auto const& message : placeholder->messages()) messages.append(message->title());
    }
  }
  // Joining the messages checks their texts, their number and their order in one comparison.
  EXPECT_EQ(messages.join("|"),
            "External typesetters not available in sandboxed version|"
            "External typesetters such as TeX Live are not compatible with the Flatpak sandbox.  All Flathub "
            "applications are required to use the Flatpak sandbox.  Since version 1.8.12 the Flathub version of Zendri "
            "has been sandboxed, and as such TeX Live is no longer available within Zendri.|"
            "Zendri comes with the integrated ZendriTeX typesetter, which is a live alternative to TeX Live. However, "
            "any customers who do wish to continue typesetting with TeXLive may do so using our free Cloud Typesetters.");
  ASSERT_NE(pane.cloudTab(), nullptr);
  // Null and not merely hidden, so code that uses this pop-up must test it first.
  EXPECT_EQ(pane.generalTab()->tabView()->shellEscapePopup(), nullptr) << "no shell escape in a sandbox";
  pane.cloudTab()->tabView()->cloudTypesetPolicyButton()->chooseIndex(1);
  EXPECT_EQ(stores.reread()->cloudTypesetServerUsagePolicy(), zd::PolicyStateAllowed);
  pane.openTexDistributionTab();
  // Asking for the distribution still works in a sandbox and leads to index 2, where the notice
  // now stands.
  EXPECT_EQ(pane.tabView()->currentTabIndex(), 2);
}

TEST(PreferencesBundles, OpeningOnABundleScrollsItsRowToTheTopAndFlashesIt) {
  PreferencesTestStores stores;
  std::string text(40, 'a');
  text += "\n";
  // Forty bundles make the list taller than its view, so reaching one of them needs real
  // scrolling. Each record has the seven lines the reader expects, the last one empty because
  // nothing is needed.
  for (int i = 0; i < 40; ++i) {
    text += "b" + std::to_string(i) + "\nBundle " + std::to_string(i) + "\nAbout\n" + std::string(40, 'b') + "\n1\n100\n\n";
  }
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(text.data(), text.size()));
  zd::BundleList list;
  ASSERT_TRUE(list.initWithReader(reader));
  stores.settings->internalSetBundleChoices(std::make_shared<zd::BundleListChoices>(list));
  ZDOSXPreferences preferences(stores.context);
  auto const bundle = list.bundleById(hxc::String("b30"));
  ASSERT_NE(bundle, nullptr);
  preferences.openBundleManagerPaneOnBundle(bundle);
  EXPECT_EQ(preferences.typesettingPane()->tabView()->currentTabIndex(), 1);
  // The pane hands its tab out under a general type; the cast gives access to the bundle view and
  // to scrollToBundle.
  auto* tab = dynamic_cast<ZDOSXPreferencesBundleManagerTab*>(preferences.typesettingPane()->bundleManagerTab());
  ASSERT_NE(tab, nullptr);
  auto* document = tab->tabView()->bundlesView()->documentView();
  auto* row = document->rowForIdentifier(hxc::String("b30"));
  int const rowTop = row->geometry().top();
  // The scroll position can equal the row's top only if enough content follows the row. For one
  // close to the end the bar would stop at its maximum before the row reached the top.
  EXPECT_EQ(tab->tabView()->bundlesView()->scrollArea()->verticalScrollBar()->value(), rowTop) << "the row's top at the top of the view";
  EXPECT_GT(rowTop, 0);
  // A row normally has no background colour, which is why null is what marks the start and the end
  // of the flash. Both changes are driven by the event loop and are waited for.
  ASSERT_TRUE(QTest::qWaitFor([row] { return row->backgroundColour() != nullptr; }, 2000)) << "it flashes";
  ASSERT_TRUE(QTest::qWaitFor([row] { return row->backgroundColour() == nullptr; }, 3000)) << "and ends without a background";
  // A bundle without a row changes nothing.
  tab->scrollToBundle(nullptr, true);
  EXPECT_EQ(tab->tabView()->bundlesView()->scrollArea()->verticalScrollBar()->value(), rowTop);
}

// A long list makes its rows as they come into view; a row made late shows the choices of the
// moment, and rows already made follow a change.
TEST(PreferencesBundles, ALongListMakesOnlyTheRowsInViewAndLateRowsShowTheChoices) {
  PreferencesTestStores stores;
  std::string text(40, 'a');
  text += "\n";
  for (int i = 0; i < 400; ++i) {
    // Just the last bundle has a dependency, on the one before it, so that choosing c399 has to
    // bring a second far-off row along.
    std::string const needs = i == 399 ? "c398" : "";
    text += "c" + std::to_string(i) + "\nBundle " + std::to_string(i) + "\nAbout\n" + std::string(40, 'b') + "\n1\n100\n" + needs + "\n";
  }
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(text.data(), text.size()));
  zd::BundleList list;
  ASSERT_TRUE(list.initWithReader(reader));
  auto choices = std::make_shared<zd::BundleListChoices>(list);
  stores.settings->internalSetBundleChoices(choices);
  ZDOSXPreferencesBundleManagerTab tab(2, stores.context);
  auto* document = tab.tabView()->bundlesView()->documentView();
  // Counted before anything is scrolled or chosen, as the base for the growth checked at the end.
  size_t const made = document->madeRowCount();
  EXPECT_GT(made, 0U);
  EXPECT_LT(made, 60U) << "only the rows in view (and a few around them)";
  ASSERT_NE(document->rowForIdentifier(hxc::String("c0")), nullptr);
  EXPECT_EQ(document->rowForIdentifier(hxc::String("nothing")), nullptr);

  // Chosen while its row is not made: the row moves up among the chosen, with its dependency.
  choices->selectBundle(list.bundleById(hxc::String("c399")));
  auto const order = document->orderedBundleIds();
  ASSERT_GE(order.size(), 2U);
  // Every bundle here is optional and none was chosen before, so the chosen group consists of
  // these two alone. They move from the end of the list to its top, with the needed bundle in
  // front.
  EXPECT_EQ(order[0].getStdString(), "c398");
  EXPECT_EQ(order[1].getStdString(), "c399");
  auto* chosen = document->rowForIdentifier(hxc::String("c399"));
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(chosen->checkBox()->checked());
  EXPECT_TRUE(document->rowForIdentifier(hxc::String("c398"))->checkBox()->checked());
  choices->deselectBundle(list.bundleById(hxc::String("c399")));
  // The choice was changed through the shared choices object and not by a click. The row fetched
  // earlier is still the one in use and is brought up to date in place.
  EXPECT_FALSE(chosen->checkBox()->checked()) << "a made row follows the change";

  // Scrolled to the end, the last rows are made.
  auto* bar = tab.tabView()->bundlesView()->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum());
  EXPECT_GT(document->madeRowCount(), made);
  // Jumping to the end makes the rows found there and not the hundreds passed over; making all of
  // them would give 400.
  EXPECT_LT(document->madeRowCount(), 150U);
}
