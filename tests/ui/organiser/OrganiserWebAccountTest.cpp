// The Organiser's account tab and cloud-projects tab against the loopback web service: sign in
// and out as the service records them, the quick-start's cloud button, the project list with its
// sort orders, filter, quota, create and delete, and opening cloud projects.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "common/platform/SecretStore.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/organiser/OrganiserTestSupport.h"
#include "ui/kit/labels/ZDOSXInputField.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/organiser/ZDOSXOrganiserAccountPane.h"
#include "ui/organiser/ZDOSXOrganiserPanes.h"
#include "ui/organiser/ZDOSXOrganiserQuickStartPane.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/organiser/ZDOSXVanethProjectsView.h"
#include "ui/organiser/ZDOSXVanethQuotaView.h"
#include "ui/organiser/ZDOSXVanethUtils.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"

namespace {

using zdorgtest::OrganiserFixture;
using zdorgtest::pumpEvents;
using zdorgtest::pumpUntil;
using zdorgtest::WebAccountFixture;

std::shared_ptr<zdw::Project> organiserUnknownProject() {
  auto project = std::make_shared<zdw::Project>();
  project->pub_id = hxc::String("p-unknown");
  project->title = hxc::String("Unknown");
  return project;
}

class OrganiserWebAccountTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(web.service.started());
    manager = web.makeManager();
    ASSERT_NE(manager, nullptr);
    fixture.context.accountManager = manager;
  }
  void typeInto(ZDOSXInputField* field, QString const& text) { field->setText(text); }
  size_t projectCount() {
    auto projects = manager->projectManagerSnapshot();
    return projects ? projects->projects().size() : 0;
  }

  OrganiserFixture fixture;
  WebAccountFixture web;
  std::shared_ptr<zdw::AccountManager> manager;
};

TEST_F(OrganiserWebAccountTest, SignInAndOutThroughTheAccountPane) {
  ZDOSXOrganiserAccountPane pane(fixture.context);
  ZDOSXOrganiserQuickStartPane quickStart(fixture.context);
  ZDOSXOrganiserRightPane right(fixture.context);
  EXPECT_EQ(pane.statusText(), QStringLiteral("You are not currently signed into Zendri Vaneth."));
  EXPECT_FALSE(pane.signInPane()->isHidden());
  EXPECT_TRUE(pane.detailsPane()->isHidden());

  // Empty fields send nothing.
  typeInto(pane.usernameInputField(), QString::fromStdString(web.service.account().username));
  pane.signInDataEntered();
  typeInto(pane.passwordInputField(), QString());
  QTest::mouseClick(pane.signInButton(), Qt::LeftButton);
  pumpEvents();
  EXPECT_TRUE(web.signinRequests().empty());

  // Offline: the account manager's message in an alert, and nothing sent.
  web.connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  typeInto(pane.passwordInputField(), QString::fromStdString(web.service.account().password));
  pane.signInDataEntered();
  ASSERT_EQ(fixture.alerts.size(), 1u);
  EXPECT_EQ(fixture.alerts[0].title, "Failed to sign in...");
  EXPECT_NE(fixture.alerts[0].text.find("offline"), std::string::npos) << fixture.alerts[0].text;
  EXPECT_TRUE(web.signinRequests().empty());
  web.connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);

  // A wrong password: an alert with the service's message; the form keeps what was typed.
  typeInto(pane.passwordInputField(), QStringLiteral("wrong"));
  pane.signInDataEntered();
  ASSERT_TRUE(pumpUntil([&] { return fixture.alerts.size() == 2; }));
  EXPECT_EQ(fixture.alerts[1].title, "Failed to sign in...");
  EXPECT_EQ(pane.usernameInputField()->text().toStdString(), web.service.account().username);

  // An identifier with "@" goes as the e-mail; success shows the details and empties the form.
  typeInto(pane.usernameInputField(), QString::fromStdString(web.service.account().email));
  typeInto(pane.passwordInputField(), QString::fromStdString(web.service.account().password));
  pane.signInDataEntered();
  ASSERT_TRUE(pumpUntil([&] { return pane.statusText() == QStringLiteral("You are currently signed into Zendri Vaneth."); }));
  auto const requests = web.signinRequests();
  ASSERT_EQ(requests.size(), 2u);
  auto const query = zdw::test::queryOf(requests.back());
  EXPECT_EQ(query.count("email") ? query.at("email") : std::string(), web.service.account().email);
  EXPECT_TRUE(!query.count("username") || query.at("username").empty());
  EXPECT_TRUE(pane.signInPane()->isHidden());
  EXPECT_FALSE(pane.detailsPane()->isHidden());
  EXPECT_TRUE(pane.keyringNoticeText().isEmpty()) << pane.keyringNoticeText().toStdString(); // a store kept it
  EXPECT_EQ(pane.usernameField()->value().toStdString(), web.service.account().username);
  EXPECT_EQ(pane.emailField()->value().toStdString(), web.service.account().email);
  EXPECT_FALSE(pane.planField()->value().isEmpty());
  EXPECT_TRUE(pane.usernameInputField()->text().isEmpty());
  EXPECT_TRUE(pane.passwordInputField()->text().isEmpty());
  // The other panes follow the account.
  ASSERT_TRUE(pumpUntil([&] { return quickStart.createVanethProjectButtonShown() && right.tabView()->tabs().size() == 2; }));
  EXPECT_EQ(right.tabView()->tabs().back()->title(), QStringLiteral("Vaneth Projects"));

  // Signing out is refused while a cloud project is open.
  fixture.cloudOpener->openInWindows.insert("p1");
  QTest::mouseClick(pane.signOutButton(), Qt::LeftButton);
  ASSERT_EQ(fixture.alerts.size(), 3u);
  EXPECT_EQ(fixture.alerts[2].title, "Cannot sign out!");
  EXPECT_TRUE(manager->signedIn());
  fixture.cloudOpener->openInWindows.clear();
  // The core's own answer refuses as well (a cloud project open in a window the opener did not
  // open).
  fixture.coreHasCloudProjectsOpen = true;
  pane.signOut();
  ASSERT_EQ(fixture.alerts.size(), 4u);
  EXPECT_EQ(fixture.alerts[3].title, "Cannot sign out!");
  EXPECT_TRUE(manager->signedIn());
  fixture.coreHasCloudProjectsOpen = false;
  right.tabView()->setCurrentTabIndex(1);
  pane.signOut();
  ASSERT_TRUE(pumpUntil([&] { return pane.statusText() == QStringLiteral("You are not currently signed into Zendri Vaneth."); }));
  EXPECT_FALSE(manager->signedIn());
  bool sawSignout = false;
  for (auto const& request : web.service.requests()) sawSignout = sawSignout || zdw::test::pathOf(request).find("signout") != std::string::npos;
  EXPECT_TRUE(sawSignout);
  ASSERT_TRUE(pumpUntil([&] { return !quickStart.createVanethProjectButtonShown() && right.tabView()->tabs().size() == 1; }));
  EXPECT_EQ(right.tabView()->currentTabIndex(), 0) << "the projects tab went: Recent Documents shows";
  EXPECT_EQ(fixture.alerts.size(), 4u);
}

// A deployment without a web service: the pane says Zendri Vaneth is not configured and offers
// no sign-in, and the service's pages are not offered either (the tests set no web site).
TEST(OrganiserAccountPane, WithoutAWebServiceItSaysNotConfiguredAndOffersNoSignIn) {
  zdorgtest::OrganiserFixture fixture;
  fixture.context.accountManager = nullptr;
  fixture.context.webServiceConfigured = false;
  ZDOSXOrganiserAccountPane pane(fixture.context);
  EXPECT_EQ(pane.statusText(), QStringLiteral("Zendri Vaneth is not configured for this installation."));
  EXPECT_FALSE(pane.signInButton()->isEnabled());
  EXPECT_FALSE(pane.usernameInputField()->enabled());
  EXPECT_FALSE(pane.learnMoreButton()->isVisibleTo(&pane));
  pane.learnMoreAboutAccountButtonPressed();
  EXPECT_TRUE(fixture.urls.empty());
}

TEST_F(OrganiserWebAccountTest, CloudProjectsSortFilterCreateAndDelete) {
  auto& store = web.service.projectStore();
  std::string const zebra = store.addProject("Zebra");
  std::string const apple = store.addProject("Apple");
  std::string const mango = store.addProject("Mango");
  ASSERT_TRUE(web.signInDirectly(manager));
  ASSERT_TRUE(pumpUntil([&] { return projectCount() == 3; }));
  fixture.cloudOpener->known = {zebra, apple, mango};

  ZDOSXVanethProjectsView view(hxc::Rect(0, 0, 400, 400), fixture.context);
  view.show();
  ASSERT_TRUE(pumpUntil([&] { return view.rowTitles().size() == 3; }));
  EXPECT_TRUE(view.placeholderView()->isHidden());
  EXPECT_EQ(view.quotaView()->privateProjectsUsed(), 3);
  EXPECT_EQ(view.quotaView()->quotaLabel()->text(), QStringLiteral("3/%1").arg(view.quotaView()->privateProjectsAllowed()));

  // The four orders, each keeping the selected project selected.
  EXPECT_EQ(view.rowTitles(), (QStringList{"Mango", "Apple", "Zebra"})) << "newest first";
  view.selectProject(view.cachedProjects()[1], false);
  ASSERT_EQ(view.currentlySelectedProject()->title.getStdString(), "Apple");
  struct SortCase {
    int32_t criterion;
    QStringList titles;
  };
  for (auto const& [criterion, titles] : std::vector<SortCase>{{1, {"Zebra", "Apple", "Mango"}},
                                                               {2, {"Apple", "Mango", "Zebra"}},
                                                               {3, {"Zebra", "Mango", "Apple"}},
                                                               {0, {"Mango", "Apple", "Zebra"}}}) {
    view.utilityBar()->setProjectSortCriterion(criterion);
    view.projectSortCriterionChanged();
    EXPECT_EQ(view.rowTitles(), titles) << criterion;
    ASSERT_NE(view.currentlySelectedProject(), nullptr);
    EXPECT_EQ(view.currentlySelectedProject()->title.getStdString(), "Apple") << criterion;
  }
  view.table()->applyFilterText(QStringLiteral("ZEB"));
  EXPECT_EQ(view.table()->shownChildren(nullptr).size(), 1u);
  view.table()->applyFilterText(QString());

  // Create: a blank title sends nothing; a good one lists and selects the new project.
  int64_t const before = web.service.mutationRequestCount();
  view.attemptToCreateNewProject();
  auto* sheet = dynamic_cast<ZDOSXCreateVanethProjectSheet*>(zdui::appkit::Sheet::attachedSheet(view.window()));
  ASSERT_NE(sheet, nullptr);
  sheet->createButton()->click();
  ASSERT_EQ(fixture.alerts.size(), 1u);
  EXPECT_EQ(fixture.alerts[0].title, "Cannot create a project with blank title");
  pumpEvents();
  EXPECT_EQ(web.service.mutationRequestCount(), before);

  view.attemptToCreateNewProject();
  sheet = dynamic_cast<ZDOSXCreateVanethProjectSheet*>(zdui::appkit::Sheet::attachedSheet(view.window()));
  ASSERT_NE(sheet, nullptr);
  sheet->titleField()->setText(QStringLiteral("Thesis"));
  // A description over two lines: Return in it starts the second line (regression: it was a
  // one-line field, and Return there created the project with the first line alone).
  QTest::keyClicks(sheet->descriptionField(), QStringLiteral("Chapters"));
  QTest::keyClick(sheet->descriptionField(), Qt::Key_Return);
  QTest::keyClicks(sheet->descriptionField(), QStringLiteral("and appendices"));
  EXPECT_EQ(zdui::appkit::Sheet::attachedSheet(view.window()), sheet);
  sheet->createButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return view.rowTitles().contains(QStringLiteral("Thesis")) && view.currentlySelectedProject() &&
                                     view.currentlySelectedProject()->title.getStdString() == "Thesis"; }));
  EXPECT_EQ(view.currentlySelectedProject()->description.getStdString(), "Chapters\nand appendices");
  EXPECT_EQ(fixture.alerts.size(), 1u);

  // Delete: refused while open, nothing on cancel, sent on confirmation.
  auto const mangoProject = view.cachedProjects().back()->title.getStdString() == "Mango" ? view.cachedProjects().back() : nullptr;
  std::shared_ptr<zdw::Project> target;
  for (auto const& project : view.cachedProjects())
    if (project->title.getStdString() == "Zebra") target = project;
  ASSERT_NE(target, nullptr);
  fixture.cloudOpener->openInWindows.insert(zebra);
  view.attemptToDeleteProject(target);
  ASSERT_EQ(fixture.alerts.size(), 2u);
  EXPECT_EQ(fixture.alerts[1].title, "Cannot delete the project");
  EXPECT_TRUE(fixture.questions.empty());
  fixture.cloudOpener->openInWindows.clear();
  fixture.answer = 1;
  view.attemptToDeleteProject(target);
  ASSERT_EQ(fixture.questions.size(), 1u);
  EXPECT_EQ(fixture.questions[0].title, "Confirm delete");
  pumpEvents();
  EXPECT_TRUE(view.rowTitles().contains(QStringLiteral("Zebra")));
  fixture.answer = 0;
  view.attemptToDeleteProject(target);
  ASSERT_TRUE(pumpUntil([&] { return !view.rowTitles().contains(QStringLiteral("Zebra")); }));
  EXPECT_EQ(fixture.alerts.size(), 2u);

  // A delete the project manager refuses is shown.
  view.attemptToDeleteProject(organiserUnknownProject());
  ASSERT_EQ(fixture.alerts.size(), 3u);
  EXPECT_EQ(fixture.alerts[2].title, "Failed to delete the project");
  EXPECT_EQ(fixture.alerts[2].text, "Cannot delete a project not found in the cache.");

  // Opening: a known id opens and closes the Organiser; an unknown one alerts and stays.
  EXPECT_TRUE(ZDOSXVanethUtils::openProject(fixture.context, hxc::String(apple)));
  EXPECT_EQ(fixture.cloudOpener->opened, std::vector<std::string>{apple});
  EXPECT_EQ(fixture.closes, 1);
  EXPECT_FALSE(ZDOSXVanethUtils::openProject(fixture.context, hxc::String("p-none")));
  EXPECT_EQ(fixture.alerts.back().title, "Project not found on disk");
  // Signed out meanwhile: no cloud-project file system; an alert instead of a stop.
  fixture.cloudOpenerAvailable = false;
  EXPECT_FALSE(ZDOSXVanethUtils::openProject(fixture.context, hxc::String(apple)));
  EXPECT_EQ(fixture.alerts.back().title, "Cannot open the project");
  EXPECT_EQ(fixture.closes, 1);
  (void)mangoProject;
}

// The delete question names the unsent changes of the project asked about, and only of it.
TEST_F(OrganiserWebAccountTest, DeletingAProjectWithUnsentChangesNamesItsCount) {
  std::string const paper = web.service.projectStore().addProject("Paper");
  std::string const notes = web.service.projectStore().addProject("Notes");
  ASSERT_TRUE(web.signInDirectly(manager));
  ASSERT_TRUE(pumpUntil([&] { return projectCount() == 2; }));
  ZDOSXVanethProjectsView view(hxc::Rect(0, 0, 400, 400), fixture.context);
  view.show();
  ASSERT_TRUE(pumpUntil([&] { return view.rowTitles().size() == 2; }));
  // Nothing is sent: the changes wait in the queue.
  web.connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  web.service.setOffline(true);
  auto const projects = manager->projectManagerSnapshot();
  ASSERT_NE(projects, nullptr);
  ASSERT_EQ(projects->createFolderAtPath(hxc::String(paper), hxc::String("figures")), nullptr);
  ASSERT_EQ(projects->createFolderAtPath(hxc::String(paper), hxc::String("tables")), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return projects->hasUnsyncedWork(); }));

  fixture.answer = 1; // Cancel
  for (auto const& project : view.cachedProjects()) view.attemptToDeleteProject(project);
  ASSERT_EQ(fixture.questions.size(), 2u);
  for (auto const& question : fixture.questions) {
    bool const isPaper = question.text.find("2 change(s) to it have not reached Zendri Vaneth yet") != std::string::npos;
    EXPECT_NE(isPaper, question.text.find("change(s)") == std::string::npos) << question.text;
  }
  EXPECT_EQ(std::count_if(fixture.questions.begin(), fixture.questions.end(),
                          [](auto const& question) { return question.text.find("2 change(s)") != std::string::npos; }),
            1);
  EXPECT_EQ(projectCount(), 2u);
  EXPECT_TRUE(fixture.alerts.empty());
  (void)notes;
}

TEST_F(OrganiserWebAccountTest, SigningOutWithUnsentChangesAsksAndKeepsThem) {
  std::string const paper = web.service.projectStore().addProject("Paper");
  ASSERT_TRUE(web.signInDirectly(manager));
  ASSERT_TRUE(pumpUntil([&] { return projectCount() == 1; }));
  ZDOSXOrganiserAccountPane pane(fixture.context);
  // A change made while the service cannot be reached waits to be sent.
  web.service.setOffline(true);
  auto const projects = manager->projectManagerSnapshot();
  ASSERT_NE(projects, nullptr);
  (void)projects->createFolderAtPath(hxc::String(paper), hxc::String("figures"));
  ASSERT_TRUE(pumpUntil([&] { return projects->hasUnsyncedWork(); }));

  fixture.answer = 0; // Cancel
  pane.signOut();
  ASSERT_EQ(fixture.questions.size(), 1u);
  EXPECT_NE(fixture.questions[0].text.find("1 change has not reached"), std::string::npos) << fixture.questions[0].text;
  EXPECT_TRUE(manager->signedIn());

  fixture.answer = 1; // keep them in a folder and sign out
  pane.signOut();
  ASSERT_TRUE(pumpUntil([&] { return !manager->signedIn(); }));
  QDir const home = QDir::home();
  QStringList const kept = home.entryList({QStringLiteral("Zendri Unsent Changes *")}, QDir::Dirs);
  ASSERT_FALSE(kept.isEmpty());
  EXPECT_TRUE(QFile::exists(home.filePath(kept.back() + QStringLiteral("/unsynced-changes.json"))));
  for (QString const& name : kept) QDir(home.filePath(name)).removeRecursively();
  EXPECT_TRUE(fixture.alerts.empty()) << fixture.alerts.front().text;
}

// A desktop without a secret service: no store can be reached.
class OrganiserUnreachableSecretStore : public hxc::SecretStore {
public:
  int32_t saveSecret(hxc::String const&, hxc::String const&, hxc::String const&) override { return kStatusUnavailable; }
  std::pair<hxc::String, int32_t> retrieveSecret(hxc::String const&, hxc::String const&) override {
    return {hxc::String(), kStatusUnavailable};
  }
  int32_t forgetSecret(hxc::String const&, hxc::String const&) override { return kStatusUnavailable; }
};

// Fault guarded: without a keyring the sign-in was forgotten at quit and nothing said so.
TEST_F(OrganiserWebAccountTest, ASignInNoKeyringKeepsSaysSoUnderTheDetails) {
  auto forgetful = web.makeManager(std::make_shared<OrganiserUnreachableSecretStore>());
  ASSERT_NE(forgetful, nullptr);
  OrganiserFixture other;
  other.context.accountManager = forgetful;
  ZDOSXOrganiserAccountPane pane(other.context);
  ASSERT_TRUE(web.signInDirectly(forgetful));
  ASSERT_TRUE(pumpUntil([&] { return !pane.detailsPane()->isHidden(); }));
  EXPECT_TRUE(forgetful->signedIn());
  QString const notice = pane.keyringNoticeText();
  EXPECT_TRUE(notice.contains("cannot remember this sign-in") && notice.contains("keyring") &&
              notice.contains("sign in again"))
      << notice.toStdString();
  EXPECT_TRUE(other.alerts.empty()); // said in the pane, not in an alert
}

// Fault guarded: an edit whose commit the service had not confirmed, with no change to files
// waiting, was counted as "0 change(s)".
TEST_F(OrganiserWebAccountTest, SigningOutCountsTheUnsentEditsOfDocuments) {
  ASSERT_TRUE(web.signInDirectly(manager));
  ZDOSXOrganiserAccountPane pane(fixture.context);
  auto const projects = manager->projectManagerSnapshot();
  ASSERT_NE(projects, nullptr);
  // One stored commit of a document, not confirmed by the service.
  QDir const sync(QString::fromStdString(projects->projectCache()->syncDirectory().getStdString()));
  ASSERT_TRUE(sync.mkpath(QStringLiteral("42/unsynced")));
  QFile commit(sync.filePath(QStringLiteral("42/unsynced/commit-1.json")));
  ASSERT_TRUE(commit.open(QIODevice::WriteOnly));
  commit.write("{}");
  commit.close();
  ASSERT_TRUE(projects->hasUnsyncedWork());

  fixture.answer = 0; // Cancel
  pane.signOut();
  ASSERT_EQ(fixture.questions.size(), 1u);
  EXPECT_NE(fixture.questions[0].text.find("1 change has not reached Zendri Vaneth yet."), std::string::npos)
      << fixture.questions[0].text;
  EXPECT_TRUE(manager->signedIn());
}

TEST_F(OrganiserWebAccountTest, CancellingTheSheetReportsCancelledAndEscapeCancels) {
  ZDOSXView parent(hxc::Rect(0, 0, 300, 300));
  parent.show();
  std::vector<std::tuple<bool, std::string, bool>> reports;
  auto completion = [&](bool cancelled, hxc::String const& pubId, std::shared_ptr<hxc::BaseError<>> error) {
    reports.emplace_back(cancelled, pubId.getStdString(), error != nullptr);
  };
  auto sheet = ZDOSXVanethUtils::attemptToCreateNewProject(&parent, fixture.context, nullptr, completion);
  ASSERT_TRUE(sheet);
  sheet->cancelButton()->click();
  sheet = ZDOSXVanethUtils::attemptToCreateNewProject(&parent, fixture.context, nullptr, completion);
  ASSERT_TRUE(sheet);
  QTest::keyClick(sheet.data(), Qt::Key_Escape);
  // Signed out: confirming alerts and reports the joined error.
  sheet = ZDOSXVanethUtils::attemptToCreateNewProject(&parent, fixture.context, nullptr, completion);
  sheet->titleField()->setText(QStringLiteral("T"));
  sheet->createButton()->click();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], std::make_tuple(true, std::string(), false));
  EXPECT_EQ(reports[1], std::make_tuple(true, std::string(), false));
  EXPECT_EQ(reports[2], std::make_tuple(false, std::string(), true));
  EXPECT_EQ(fixture.alerts.back().title, "Failed to create the project");
  EXPECT_EQ(ZDOSXVanethUtils::rootFileNameForTemplate(OrganiserFixture::makeTemplate("N", "md")).getStdString(), "root.md");
  EXPECT_EQ(ZDOSXVanethUtils::rootFileNameForTemplate(nullptr).getStdString(), "root.tex");
}

// Signed out, creating and deleting a project say why in their alerts and leave the full line in
// the error log (the log had half of the create line, and the delete alert had other words and
// nothing in the log).
TEST_F(OrganiserWebAccountTest, SignedOutCreateAndDeleteSayWhyInTheAlertAndTheErrorLog) {
  std::string const logLine = "request cannot be processed when the user is not logged in. Serious error as we should not be "
                              "displaying the project pane unless signed in. Inspect user's account & project indices.\n";
  ZDOSXView parent(hxc::Rect(0, 0, 300, 300));
  parent.show();
  ZDOSXVanethProjectsView view(hxc::Rect(0, 0, 400, 400), fixture.context);
  struct Case {
    char const* what;
    std::function<void()> attempt;
  };
  for (Case const& c : {Case{"create",
                             [&] {
                               auto sheet = ZDOSXVanethUtils::attemptToCreateNewProject(&parent, fixture.context, nullptr, nullptr);
                               ASSERT_TRUE(sheet);
                               sheet->titleField()->setText(QStringLiteral("T"));
                               sheet->createButton()->click();
                             }},
                        Case{"delete", [&] {
                               fixture.answer = 0;
                               view.attemptToDeleteProject(organiserUnknownProject());
                             }}}) {
    SCOPED_TRACE(c.what);
    std::string const word = std::string(c.what) == "create" ? "create" : "delete";
    size_t const alerts = fixture.alerts.size();
    hxc::test::CerrCapture capture;
    c.attempt();
    ASSERT_EQ(fixture.alerts.size(), alerts + 1);
    EXPECT_EQ(fixture.alerts.back().title, "Failed to " + word + " the project");
    EXPECT_EQ(fixture.alerts.back().text, "Project " + word + " request cannot be processed. You appear not be signed in.");
    EXPECT_NE(capture.text().find("Project " + word + " " + logLine), std::string::npos) << capture.text();
  }
  EXPECT_EQ(web.service.mutationRequestCount(), 0);
}

} // namespace

namespace {

// The quota view over the loopback service's plan ("Free": 3 private projects, 2 collaborators):
// the statistics row, the use over the limit and the bar, the limit reached, a project created
// counted once the cache has the answer, and sign-out showing "0/0" with the row kept.
TEST_F(OrganiserWebAccountTest, QuotaViewShowsThePlanTheUseAndKeepsTheRowAfterSignOut) {
  {
    ZDOSXVanethQuotaView signedOut(hxc::Rect(0, 0, 400, ZDOSXVanethQuotaView::requiredHeight), fixture.context);
    EXPECT_EQ(signedOut.quotaLabel()->text(), QStringLiteral("0/0"));
    EXPECT_FALSE(signedOut.observesProjectCache()) << "made while nobody is signed in: the cache is never followed";
    EXPECT_EQ(signedOut.statusText(), QStringLiteral("You are currently not logged into Zendri Vaneth."));
  }
  EXPECT_DOUBLE_EQ(ZDOSXVanethQuotaView::requiredHeight, 54);
  auto& store = web.service.projectStore();
  (void)store.addProject("One");
  (void)store.addProject("Two");
  ASSERT_TRUE(web.signInDirectly(manager));
  ASSERT_TRUE(pumpUntil([&] { return projectCount() == 2; }));

  ZDOSXVanethQuotaView view(hxc::Rect(0, 0, 400, ZDOSXVanethQuotaView::requiredHeight), fixture.context);
  view.show();
  EXPECT_TRUE(view.observesProjectCache());
  auto const labels = view.statsView()->labels();
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Free Plan"));
  EXPECT_EQ(labels[1]->text(), QStringLiteral("3 Private Projects"));
  EXPECT_EQ(labels[2]->text(), QStringLiteral("2 Unique Collaborators"));
  EXPECT_EQ(view.quotaLabel()->text(), QStringLiteral("2/3"));
  EXPECT_EQ(view.quotaProgressIndicator()->maximum(), 3);
  EXPECT_EQ(view.quotaProgressIndicator()->value(), 2);
  EXPECT_FALSE(view.limitReached());
  EXPECT_DOUBLE_EQ(view.quotaLabelTileSize().width,
                   std::ceil(zd::ui::AppAppearance::defaultAppearance().normalFont()->widthOfText(QStringLiteral("2/3"))) + 1 + 16);

  // The manage button leads to the deployment's web site, which the tests' deployment does not
  // set: it is disabled and opens nothing.
  EXPECT_FALSE(view.statsView()->manageButton()->isEnabled());
  view.statsView()->settingsButtonPressed();
  EXPECT_TRUE(fixture.urls.empty());
  EXPECT_EQ(view.quotaLabel()->text(), QStringLiteral("2/3"));

  // A third private project fills the bar once the cache has the service's answer.
  auto const projects = manager->projectManagerSnapshot();
  ASSERT_NE(projects, nullptr);
  projects->createProject(hxc::String("Three"), hxc::String(), false, hxc::String("root.tex"), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return view.quotaLabel()->text() == QStringLiteral("3/3"); }));
  EXPECT_TRUE(view.limitReached());
  EXPECT_EQ(view.quotaProgressIndicator()->value(), 3);
  EXPECT_EQ(view.statusText(), QStringLiteral("You have reached the limit of 3 for private projects for your Zendri Vaneth plan."));

  // Narrowed: the lines and the counts go before the plan's name and the button.
  view.statsView()->setFrame(hxc::Rect(0, 0, 20 + labels[0]->frame().size.width + 5, 22));
  auto const& tiles = view.statsView()->tiles();
  EXPECT_FALSE(tiles[0]->shouldHide()) << "the manage button";
  EXPECT_FALSE(tiles[2]->shouldHide()) << "the plan";
  for (size_t hidden : {1U, 3U, 4U, 5U}) EXPECT_TRUE(tiles[hidden]->shouldHide()) << "the lines and the private projects, tile " << hidden;
  EXPECT_LE(labels[2]->frame().size.width, 5.5) << "the collaborators take only what is left";

  // Signed out: "0/0"; the row keeps the plan it showed.
  bool done = false;
  ASSERT_EQ(manager->signout([&](std::shared_ptr<hxc::BaseError<>>) { done = true; }), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return done && view.quotaLabel()->text() == QStringLiteral("0/0"); }));
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Free Plan"));
}

} // namespace
