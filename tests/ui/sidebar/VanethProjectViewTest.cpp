// The cloud-project view against the loopback web service: owner and non-owner views, edits and
// collaborators that show only after the service processed them, refusals alerted, the sheets'
// Escape, removal questions and the document merger.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "tests/ui/sidebar/VanethPaneTestSupport.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethCollaborations.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethHistory.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectMetadataSection.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectView.h"
#include "ui/sidebar/ZDOSXVanethActionSheets.h"
#include "ui/sidebar/ZDOSXVanethMergeSheet.h"
#include "web/ProjectManager.h"

using zdorgtest::pumpUntil;

// These tests drive the cloud-project view against a loopback web service kept in the fixture. An
// edit or a collaborator change goes from a sheet through the project manager to the service, and
// reaches the screen and the view's project only when the reply is handled, so the tests pump
// events until it shows. The host in the fixture is shared by the views of a test: it supplies the
// account manager, collects the alerts and questions, and decides whether a question is answered
// with yes. The service's own store is read as well, to tell what it accepted from what the view
// displays.
class VanethProjectViewTest : public ::testing::Test {
protected:
  // The project is put into the service's store before the sign-in, and the manager learns of it
  // only while events are pumped. The predicate itself stores the found project in the member, so
  // the wait ends with it set. A failed assertion here keeps the test body from running with a
  // null project.
  void SetUp() override {
    pubId = web.service.projectStore().addProject("Paper");
    auto manager = web.makeManager();
    ASSERT_TRUE(manager);
    ASSERT_TRUE(web.signInDirectly(manager));
    host->manager = manager;
    ASSERT_TRUE(pumpUntil([&] {
      auto projects = manager->projectManagerSnapshot();
      project = projects ? projects->projectByPubId(hxc::String(pubId)) : nullptr;
      return project != nullptr;
    }));
  }

  // The project as another user's: the signed-in user is only a collaborator.
  std::shared_ptr<zdw::Project> othersProject() const {
    // Only the copy gets another owner, so the fixture's own project stays owned by the signed-in
    // account. The id plus one is enough, since it merely has to differ from that account's id.
    auto copy = project->copy().first;
    copy->owner = web.service.account().id + 1;
    return copy;
  }

  // The height of 600 is part of the tests' arithmetic: the column check subtracts from it, so a
  // change here has to be made there too.
  std::unique_ptr<ZDOSXProjectSidebarVanethProjectView> makeView(std::shared_ptr<zdw::Project> const& shown) {
    auto view = std::make_unique<ZDOSXProjectSidebarVanethProjectView>(hxc::Rect(0, 0, 300, 600), shown, host);
    view->show();
    return view;
  }

  static std::string shownTitle(ZDOSXProjectSidebarVanethProjectView const& view) {
    return view.metadataSection()->titleField()->text().toStdString();
  }

  // The title must match exactly, while the text need only occur somewhere in the alert. An empty
  // text accepts an alert by its title alone.
  bool hasAlert(std::string const& title, std::string const& text = std::string()) const {
    for (auto const& alert : host->alerts) {
      if (alert.title == title && (text.empty() || alert.text.find(text) != std::string::npos)) return true;
    }
    return false;
  }

  zdorgtest::WebAccountFixture web;
  // Declared after the web fixture and therefore destroyed before it, so the host gives up its
  // reference to the manager while the service still exists.
  std::shared_ptr<zdvanethtest::RecordingVanethPaneHost> host = std::make_shared<zdvanethtest::RecordingVanethPaneHost>();
  std::string pubId;
  std::shared_ptr<zdw::Project> project;
};

TEST_F(VanethProjectViewTest, OwnerAndNonOwnerSeeTheirOwnCollaboratorControls) {
  auto owners = makeView(project);
  EXPECT_TRUE(owners->isCurrentUserProjectOwner());
  EXPECT_NE(owners->collaboratorsSection()->utilityBar(), nullptr);
  EXPECT_EQ(shownTitle(*owners), "Paper");
  EXPECT_EQ(owners->metadataSectionTile()->size().height, owners->metadataSection()->requiredHeight());
  // The column: the metadata on top, 5 points, then the tabs take what is left.
  EXPECT_EQ(owners->metadataSection()->frame().size.height, owners->metadataSection()->requiredHeight());
  // A metadata section 100 points high, for example, leaves 600 - 5 - 100 = 495 points for the
  // tabs. The y axis runs upwards, which is why the section on top has the larger origin in the
  // next check.
  EXPECT_EQ(owners->tabContainerView()->frame().size.height, 600 - 5 - owners->metadataSection()->requiredHeight());
  EXPECT_GT(owners->metadataSection()->frame().origin.y, owners->tabContainerView()->frame().origin.y);
  EXPECT_NE(owners->documentMerger(), nullptr);

  auto others = makeView(othersProject());
  EXPECT_FALSE(others->isCurrentUserProjectOwner());
  EXPECT_EQ(others->collaboratorsSection()->utilityBar(), nullptr);
  EXPECT_FALSE(others->collaboratorsSection()->placeholderAddButton()->isHidden());

  // Without anybody signed in nobody owns anything, and nothing ends the process.
  host->manager = nullptr;
  auto signedOut = makeView(project);
  EXPECT_FALSE(signedOut->isCurrentUserProjectOwner());
  signedOut->refreshProject();
}

TEST_F(VanethProjectViewTest, AnEditShowsOnlyAfterTheServiceProcessedIt) {
  auto view = makeView(project);
  // The baseline for the cancelled sheet. It is compared after the events were pumped, so that a
  // request sent late by the closing sheet would be counted too.
  int64_t const requestsBefore = web.service.mutationRequestCount();

  // Escape ends the sheet as cancelled: nothing is sent.
  view->infoSectionEditButtonPressed();
  auto* sheet = dynamic_cast<ZDOSXVanethMetadataEditSheet*>(view->currentSheet());
  ASSERT_NE(sheet, nullptr);
  sheet->titleInputField()->setText(QStringLiteral("Never sent"));
  QTest::keyClick(sheet->titleInputField(), Qt::Key_Escape);
  zdorgtest::pumpEvents();
  EXPECT_EQ(view->currentSheet(), nullptr);
  EXPECT_EQ(web.service.mutationRequestCount(), requestsBefore);

  view->infoSectionEditButtonPressed();
  sheet = dynamic_cast<ZDOSXVanethMetadataEditSheet*>(view->currentSheet());
  ASSERT_NE(sheet, nullptr);
  sheet->titleInputField()->setText(QStringLiteral("A better title"));
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  // No events are pumped between the click and this check, so a changed title here could only come
  // from the view itself and not from the service.
  EXPECT_EQ(shownTitle(*view), "Paper") << "nothing changes on screen before the service answered";
  // Read before the wait, because the update that brings the new title is the one that must raise
  // the counter.
  uint64_t const updatesBefore = view->projectDataUpdates();
  ASSERT_TRUE(pumpUntil([&] { return shownTitle(*view) == "A better title"; }));
  EXPECT_GT(view->projectDataUpdates(), updatesBefore);
  EXPECT_EQ(view->project()->title.getStdString(), "A better title");
  EXPECT_EQ(web.service.projectStore().projects().front()->title.getStdString(), "A better title");
  EXPECT_EQ(view->metadataSectionTile()->size().height, view->metadataSection()->requiredHeight());
  EXPECT_TRUE(host->alerts.empty());
}

TEST_F(VanethProjectViewTest, RefusedEditsAndAddsAreShown) {
  auto view = makeView(project);

  // The service refuses the edit: the user is told and the old title stays.
  web.service.injectFault(zdw::test::LoopbackWebService::Fault::Refuse);
  view->infoSectionEditButtonPressed();
  auto* edit = dynamic_cast<ZDOSXVanethMetadataEditSheet*>(view->currentSheet());
  ASSERT_NE(edit, nullptr);
  edit->titleInputField()->setText(QStringLiteral("Refused title"));
  edit->closeSheetAsDone();
  ASSERT_TRUE(pumpUntil([&] { return hasAlert("Failed to update the project."); }));
  // The alert alone does not end the matter: the extra pumping gives a late refresh the chance to
  // put the refused title on screen before the old one is checked.
  zdorgtest::pumpEvents();
  EXPECT_EQ(shownTitle(*view), "Paper");

  // An empty handle is refused by the project manager at once.
  view->addCollaboratioButtonPressed();
  auto* add = dynamic_cast<ZDOSXVanetAddCollaboratorSheet*>(view->currentSheet());
  ASSERT_NE(add, nullptr);
  add->closeSheetAsDone();
  // Checked without pumping, because this refusal comes from the project manager during the call
  // and not from an answer of the service.
  EXPECT_TRUE(hasAlert("Failed to add collaborator.", "Username and email are blank."));

  // A collaborator's add (the placeholder's button is there for everybody) that the service
  // refuses is shown too.
  auto others = makeView(othersProject());
  // The empty handle above already left an alert with the same title. Without clearing it the wait
  // below would succeed at once, before the service had refused anything.
  host->alerts.clear();
  web.service.injectFault(zdw::test::LoopbackWebService::Fault::Refuse);
  QTest::mouseClick(others->collaboratorsSection()->placeholderAddButton(), Qt::LeftButton);
  add = dynamic_cast<ZDOSXVanetAddCollaboratorSheet*>(others->currentSheet());
  ASSERT_NE(add, nullptr);
  add->inputField()->setText(QStringLiteral("grace"));
  QTest::mouseClick(add->okButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return hasAlert("Failed to add collaborator."); }));
  EXPECT_TRUE(web.service.projectStore().projects().front()->collaborations.empty());
}

TEST_F(VanethProjectViewTest, CollaboratorsAreAddedAndRemovedThroughTheService) {
  auto view = makeView(project);
  // Grace goes first and Alan second, and the removal question further down lists them in that
  // order. Pumping at the end of each round lets the closed sheet finish before the next one is
  // opened.
  for (char const* handle : {"grace", "alan"}) {
    view->addCollaboratioButtonPressed();
    auto* add = dynamic_cast<ZDOSXVanetAddCollaboratorSheet*>(view->currentSheet());
    ASSERT_NE(add, nullptr);
    add->inputField()->setText(QString::fromUtf8(handle));
    add->closeSheetAsDone();
    zdorgtest::pumpEvents();
  }
  ASSERT_TRUE(pumpUntil([&] { return view->project()->collaborations.size() == 2; }));
  EXPECT_EQ(web.service.projectStore().projects().front()->collaborations.size(), 2U);
  EXPECT_TRUE(view->collaboratorsSection()->placeholderView()->isHidden());

  // The vector is copied and its pointers are shared, so the two collaborations stay usable after
  // the view's project has been updated. The addresses are filled in by hand because the question
  // prints them in brackets after the names.
  auto const chosen = view->project()->collaborations;
  chosen[0]->collaborator_email = hxc::String("grace@example.org");
  chosen[1]->collaborator_email = hxc::String("alan@example.org");
  int64_t const requestsBefore = web.service.mutationRequestCount();
  host->answerYes = false;
  view->deleteCollaborations(chosen);
  ASSERT_EQ(host->questions.size(), 1U);
  EXPECT_EQ(host->questions[0].title, "Remove collaborators?");
  EXPECT_EQ(host->questions[0].text,
            "Are you sure you would like to remove the following collaborator(s) from this project? Access to this "
            "project will be revoked from collaborators as a result.\n\ngrace (grace@example.org)\nalan (alan@example.org)");
  EXPECT_EQ(host->buttons[0], (std::pair<std::string, std::string>{"Delete", "Cancel"}));
  EXPECT_EQ(web.service.mutationRequestCount(), requestsBefore) << "Cancel sends nothing";

  // One removal the project manager refuses among three: one alert, the other two still go.
  host->answerYes = true;
  // The null stands between the two real ones on purpose: if the first failure ended the loop,
  // Alan would stay and the wait below would time out. The refusal of the null is alerted during
  // the call, so the alert is checked before any pumping.
  view->deleteCollaborations({chosen[0], nullptr, chosen[1]});
  ASSERT_EQ(host->alerts.size(), 1U);
  EXPECT_EQ(host->alerts[0].title, "Failed to delete collaboration.");
  EXPECT_EQ(host->alerts[0].text, "Cannot delete a nil collaboration.");
  ASSERT_TRUE(pumpUntil([&] { return view->project()->collaborations.empty(); }));
  EXPECT_TRUE(web.service.projectStore().projects().front()->collaborations.empty());
  EXPECT_FALSE(view->collaboratorsSection()->placeholderView()->isHidden());
  EXPECT_EQ(host->alerts.size(), 1U);
}

TEST_F(VanethProjectViewTest, TheMergerAnswersEachMergeOnceAndHoldsTheViewWeakly) {
  auto view = makeView(project);
  auto merger = view->documentMerger();
  ASSERT_NE(merger, nullptr);
  std::vector<std::pair<bool, std::string>> firstAnswers;
  std::vector<std::pair<bool, std::string>> secondAnswers;
  // The completion keeps a reference to the caller's vector, so that vector has to live for as
  // long as the merge can still be answered. Each answer is appended, which makes a second answer
  // to the same merge visible as a second entry.
  auto makeMerge = [](std::vector<std::pair<bool, std::string>>& answers) {
    auto merge = std::make_shared<zdc::DocumentMerger::Merge>();
    merge->ours = hxc::String("a b c");
    merge->theirs = hxc::String("a x c");
    merge->completion = [&answers](bool accepted, hxc::String const& text) { answers.emplace_back(accepted, text.getStdString()); };
    return merge;
  };
  merger->presentMerge(makeMerge(firstAnswers));
  auto* mergers = dynamic_cast<ZDOSXVanethDocumentMerger*>(merger.get());
  ASSERT_NE(mergers, nullptr);
  ASSERT_NE(mergers->currentSheet(), nullptr);
  // Escape does not end a merge that may not be cancelled.
  QTest::keyClick(mergers->currentSheet(), Qt::Key_Escape);
  EXPECT_TRUE(firstAnswers.empty());

  merger->presentMerge(makeMerge(secondAnswers));
  // Presenting the second merge ends the first one as not accepted and with an empty text. The
  // later size check shows that finishing the second does not answer the first again.
  EXPECT_EQ(firstAnswers, (std::vector<std::pair<bool, std::string>>{{false, ""}}));
  ASSERT_NE(mergers->currentSheet(), nullptr);
  // The two texts differ only in the middle word, b against x, so an answer of "a x c" proves that
  // their side was taken.
  mergers->currentSheet()->selectTheirsButtonPressed();
  mergers->currentSheet()->mergeButtonPressed();
  EXPECT_EQ(secondAnswers, (std::vector<std::pair<bool, std::string>>{{true, "a x c"}}));
  EXPECT_EQ(firstAnswers.size(), 1U);

  // The merger outlives the view without keeping it: a merge then is answered as cancelled.
  view.reset();
  std::vector<std::pair<bool, std::string>> lateAnswers;
  merger->presentMerge(makeMerge(lateAnswers));
  EXPECT_EQ(lateAnswers, (std::vector<std::pair<bool, std::string>>{{false, ""}}));
}
