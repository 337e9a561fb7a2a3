// The folder-access slideshows with the sandbox switch forced on: each request answered once (0
// declined by its button or by Escape; after the grant-seeking panel 1, or 0 when the panel was
// cancelled), requests asked in turn one at a time, silencing for the two purposes that allow it
// (and only those), and the explanation's article.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "common/platform/UserDefaults.h"
#include "platform/appkit/StringBridge.h"
#include "tests/ui/organiser/OrganiserTestSupport.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {

class OrganiserFolderAccessSlideshowTest : public ::testing::Test {
protected:
  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String(folder.filePath("defaults.json").toStdString()));
    ZDOSXSSBUtils::Environment environment;
    environment.sandboxed = [] { return true; };
    environment.defaults = defaults.get();
    environment.openPanel = [this](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
      panels.push_back(request.startFolder);
      done(panelAccepts, {});
    };
    ZDOSXSSBUtils::setEnvironment(environment);
  }
  void TearDown() override { ZDOSXSSBUtils::setEnvironment({}); }
  std::function<void(zd::SSBSolicitationUserChoice)> record(char const* name) {
    return [this, name](zd::SSBSolicitationUserChoice choice) { answers.push_back(std::string(name) + "=" + std::to_string(choice)); };
  }

  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  bool panelAccepts = true;
  std::vector<QString> panels;
  std::vector<std::string> answers;
};

TEST_F(OrganiserFolderAccessSlideshowTest, EachRequestIsAnsweredOnceAndRequestsAreAskedInTurn) {
  ZDOSXSSBSlideshowHost host(nullptr);
  // Three at once (as for dropped paths): one shows, two wait.
  host.showSSBSolicitationSlideshowWithSuggestedPath("/data/one", zd::kSSBSolicitationPurposeDraggedPath, record("one"));
  host.showSSBSolicitationSlideshowWithSuggestedPath("/data/two", zd::kSSBSolicitationPurposeDraggedPath, record("two"));
  host.showSSBSolicitationSlideshowWithSuggestedPath("/data/three", zd::kSSBSolicitationPurposeDraggedPath, record("three"));
  ASSERT_NE(host.solicitationSlideshow(), nullptr);
  EXPECT_EQ(host.solicitationSlideshow()->suggestedPath(), QStringLiteral("/data/one"));
  EXPECT_EQ(host.waitingRequests(), 2U);
  EXPECT_EQ(host.solicitationSlideshow()->container()->ignoreCheckbox(), nullptr) << "a dragged path cannot be silenced";
  EXPECT_TRUE(host.solicitationSlideshow()->container()->textLabel()->text().startsWith(QStringLiteral("The dragged file or folder")));

  // Grant: the panel for the path, and 1 once, after it.
  host.solicitationSlideshow()->container()->grantButton()->click();
  ASSERT_EQ(panels, std::vector<QString>{QStringLiteral("/data/one")});
  EXPECT_EQ(answers, std::vector<std::string>{"one=1"});
  ASSERT_TRUE(zdorgtest::pumpUntil([&] { return host.solicitationSlideshow() != nullptr; }));

  // Escape declines.
  EXPECT_EQ(host.solicitationSlideshow()->suggestedPath(), QStringLiteral("/data/two"));
  QTest::keyClick(host.solicitationSlideshow()->window(), Qt::Key_Escape);
  EXPECT_EQ(answers, (std::vector<std::string>{"one=1", "two=0"}));
  ASSERT_TRUE(zdorgtest::pumpUntil([&] { return host.solicitationSlideshow() != nullptr; }));

  // The panel cancelled: 0, once.
  panelAccepts = false;
  host.solicitationSlideshow()->container()->grantButton()->click();
  EXPECT_EQ(answers, (std::vector<std::string>{"one=1", "two=0", "three=0"}));
  zdorgtest::pumpEvents();
  EXPECT_EQ(host.solicitationSlideshow(), nullptr);
  EXPECT_EQ(host.waitingRequests(), 0U);
  EXPECT_EQ(answers.size(), 3U);
}

TEST_F(OrganiserFolderAccessSlideshowTest, DecliningWithTheBoxTickedSilencesOnlyThePurposesThatAllowIt) {
  using Container = ZDOSXSSBSolicitationSlideshowContainer;
  EXPECT_EQ(Container::ignoreKeyForPurpose(zd::kSSBSolicitationPurposeTypesetPDFWrite),
            QStringLiteral("IgnoreFurtherDialoguesOnSSBSolicitationForPurpose-TypesetPDFWrite"));
  ZDOSXSSBSlideshowHost host(nullptr);
  host.showSSBSolicitationSlideshowWithSuggestedPath("/data/out.pdf", zd::kSSBSolicitationPurposeTypesetPDFWrite, record("pdf"));
  ASSERT_NE(host.solicitationSlideshow(), nullptr);
  auto* container = host.solicitationSlideshow()->container();
  ASSERT_NE(container->ignoreCheckbox(), nullptr);
  EXPECT_EQ(container->ignoreCheckbox()->text(), QStringLiteral("Do not show this dialogue again about typeset PDFs."));
  container->ignoreCheckbox()->setChecked(true);
  container->declineButton()->click();
  EXPECT_EQ(answers, std::vector<std::string>{"pdf=0"});
  EXPECT_TRUE(defaults->boolForKey(hxc::String("IgnoreFurtherDialoguesOnSSBSolicitationForPurpose-TypesetPDFWrite")));
  zdorgtest::pumpEvents();

  // Silenced: not shown, never answered; the next request goes on.
  host.showSSBSolicitationSlideshowWithSuggestedPath("/data/out.pdf", zd::kSSBSolicitationPurposeTypesetPDFWrite, record("again"));
  EXPECT_EQ(host.solicitationSlideshow(), nullptr);
  // A true value under the key of a purpose that cannot be silenced changes nothing; another kind
  // of value under a key that can counts as false.
  defaults->setBool(zdui::appkit::toHXString(Container::ignoreKeyForPurpose(zd::kSSBSolicitationPurposeViewParentFolder)), true);
  defaults->setString(zdui::appkit::toHXString(Container::ignoreKeyForPurpose(zd::kSSBSolicitationPurposeSubfileInclusion)), hxc::String("yes"));
  EXPECT_FALSE(Container::shouldIgnoreAttemptsToShowForPurpose(zd::kSSBSolicitationPurposeViewParentFolder));
  EXPECT_FALSE(Container::shouldIgnoreAttemptsToShowForPurpose(zd::kSSBSolicitationPurposeSubfileInclusion));
  host.showSSBSolicitationSlideshowWithSuggestedPath("/data", zd::kSSBSolicitationPurposeViewParentFolder, record("parent"));
  ASSERT_NE(host.solicitationSlideshow(), nullptr);
  host.solicitationSlideshow()->container()->declineButton()->click();
  EXPECT_EQ(answers, (std::vector<std::string>{"pdf=0", "parent=0"}));
}

TEST_F(OrganiserFolderAccessSlideshowTest, TheExplanationOpensItsArticleAndStaysUntilCancelled) {
  ZDOSXSSBSlideshowHost host(nullptr);
  std::vector<QString> opened;
  host.openURL = [&](QString const& url) { opened.push_back(url); };
  host.showSSBGeneralInfoSlideshow();
  ASSERT_NE(host.generalInfoSlideshow(), nullptr);
  EXPECT_EQ(host.generalInfoSlideshow()->container()->slideCount(), 5U);
  host.generalInfoSlideshow()->container()->learnMoreButtonPressed();
  EXPECT_EQ(opened, std::vector<QString>{ZDOSXSSBGeneralInfoSlideshowContainer::sandboxingArticleAddress()});
  EXPECT_NE(host.generalInfoSlideshow(), nullptr);
  EXPECT_TRUE(host.generalInfoSlideshow()->window()->isVisible());
  host.generalInfoSlideshow()->container()->cancelButtonPressed();
  EXPECT_EQ(host.generalInfoSlideshow(), nullptr);
}

} // namespace
