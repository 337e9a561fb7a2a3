// Application URLs: the newdocument table (accepted forms, refusals, the size cap), the question
// put before anything opens, the manual typesetting of a document from a link, project ids from
// links, and the forwards to the display.
#include <gtest/gtest.h>

#include "common/core/JSONObject.h"
#include "core/app/AppController.h"
#include "core/settings/AlertInstanceManager.h"
#include "tests/common/TestSupport.h"
#include "tests/core/app/AppTestDoubles.h"
#include "tests/core/settings/RecordingAlertPresenter.h"

namespace zd {
namespace {

// Drives one AppController through its link handling, with a scripted alert presenter and a
// factory of fake workspace controllers standing in for real windows. The link tests hand over a
// host and path, run the main loop until the resulting alerts are answered, then compare what was
// shown, logged and made. Where a test scripts an answer, it is queued in the presenter before the
// loop runs, because the question is put and answered there. Document text travels as two hex
// digits a byte, high half first, which urlTestHex produces.
std::string urlTestHex(std::string const& text, bool upper = false) {
  static char const lower[] = "0123456789abcdef";
  static char const capital[] = "0123456789ABCDEF";
  std::string hex;
  // The bytes are read as unsigned char because plain char may be signed: 0xC3 would then be
  // negative and byte >> 4 would index before the digit table. As it stands, 0xC3 gives 12 and 3,
  // so "c3".
  for (unsigned char const byte : text) {
    hex.push_back((upper ? capital : lower)[byte >> 4]);
    hex.push_back((upper ? capital : lower)[byte & 15]);
  }
  return hex;
}

// The order of the members matters. The temporary home is built first and destroyed last, so HOME
// points at the scratch folder for the whole life of the presenter, the factory and the
// controller.
class AppControllerURLs : public ::testing::Test {
protected:
  void SetUp() override {
    controller = std::make_shared<AppController>();
    ASSERT_EQ(controller->initWithStatePath(hxc::String(home.folder.path("state.json"))), nullptr);
    controller->setWorkspaceControllerFactory(factory.factory());
    // Keeps whatever the controller reports as opened, null included, so a test has to check the
    // pointer before using it.
    controller->setDefaultLoadCallbacks(
        [this](std::shared_ptr<AppWorkspaceController> opened, std::shared_ptr<hxc::BaseError<>>) {
          windows.push_back(opened);
        },
        {});
  }

  // Waits for an empty queue and for no alert on show, as a question being displayed still needs
  // its answer. The loop's result is dropped, so a wait that gives up shows up in the counts
  // checked afterwards.
  void serveAlerts() {
    (void)test::runMainLoopUntil([] {
      auto manager = AlertInstanceManager::globalManager();
      return manager->pendingCount() == 0 && manager->shownIdentifier() == 0;
    });
  }

  test::TemporaryHome home;
  test::InstalledPresenter presenter;
  test::FakeControllerFactory factory;
  std::vector<std::shared_ptr<AppWorkspaceController>> windows;
  std::shared_ptr<AppController> controller;
};

TEST_F(AppControllerURLs, NewDocumentTable) {
  std::string const article = "\\documentclass{article}";
  struct Case {
    std::string host;
    std::string path;
    bool accepted;
    std::string logged;
  };
  // The accepted rows allow any case in the document type, upper-case digits, doubled slashes and
  // a trailing slash, while "HEX" as the encoding is refused. A lone digit is half a byte, and ff
  // can't occur in UTF-8. The last row has 2 * cap + 2 digits, so cap + 1 bytes, one too many; its
  // bytes 0xAA are not valid UTF-8 either, yet the length is what has to be reported.
  std::vector<Case> const cases = {
      {"newdocument", "/tex/hex/" + urlTestHex(article), true, ""},
      {"newdocument", "/TEX/hex/" + urlTestHex(article, true) + "/", true, ""},
      {"newdocument", "//md//hex//" + urlTestHex("# Title"), true, ""},
      {"projects", "/tex/hex/" + urlTestHex(article), false, ""},
      {"newdocument", "/tex/hex/", false, "Did not understand/tex/hex/"},
      {"newdocument", "/tex/hex/41/42", false, "Did not understand"},
      {"newdocument", "/tex/HEX/41", false, "Did not understand encoding"},
      {"newdocument", "/tex/hex/4", false, "Bad hex"},
      {"newdocument", "/tex/hex/zz", false, "Bad hex"},
      {"newdocument", "/tex/hex/ff", false, "Data not utf 8 encoded"},
      {"newdocument", "/t.x/hex/41", false, "Bad extension"},
      {"newdocument", "/tex/hex/" + std::string(2 * AppController::kMaximumURLDocumentBytes + 2, 'a'), false,
       "Text too long"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 60));
    // A fresh capture for each row, so that a message logged by an earlier row can't satisfy this
    // one.
    hxc::test::CerrCapture log;
    // The presenter counts over the whole test, so the row's own alerts are the difference from
    // this value.
    size_t const shown = presenter.presenter->shownCount();
    EXPECT_EQ(controller->handleURL(hxc::String(c.host), hxc::String(c.path)), c.accepted);
    EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    // Nothing opens without the question; a refusal asks nothing.
    EXPECT_TRUE(factory.made.empty());
    // The second button declines, so even an accepted link must leave the factory unused after the
    // question.
    presenter.presenter->answers.push_back(AlertResponse{AlertResponse::kSecondButton, hxc::String()});
    serveAlerts();
    // A refused row asks nothing and leaves its answer in the queue, where the next row's question
    // would take it.
    presenter.presenter->answers.clear();
    EXPECT_EQ(presenter.presenter->shownCount() - shown, c.accepted ? 1u : 0u);
    EXPECT_TRUE(factory.made.empty());
  }
}

TEST_F(AppControllerURLs, AcceptedLinkOpensAnUntitledDocumentThatIsNeverTypesetOnItsOwn) {
  // New projects typeset live by default; one from a link does not.
  ASSERT_FALSE(Settings::sharedSettings()->zendriTeXSwitchedOffForNewProjects());
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the "e" of the word is one.
  std::string const text = "\\documentclass{article}\n\\begin{document}Gr\xC3\xBC\xC3\x9F" "e\\end{document}";
  ASSERT_TRUE(controller->handleURL("newdocument", hxc::String("/TeX/hex/" + urlTestHex(text))));
  presenter.presenter->answers.push_back(AlertResponse{AlertResponse::kFirstButton, hxc::String()});
  serveAlerts();
  ASSERT_EQ(presenter.presenter->shown.size(), 1u);
  auto const& question = presenter.presenter->shown[0];
  EXPECT_EQ(question.title.getStdString(), "Create a new document from a link?");
  EXPECT_NE(question.text.getStdString().find(".tex document"), std::string::npos);
  EXPECT_NE(question.text.getStdString().find("Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_NE(windows[0], nullptr);
  // The fake controller makes an untitled document when the workspace has no item, and it is never
  // given the text. Equal contents therefore show that the AppController filled the document in
  // after it was opened.
  EXPECT_EQ(windows[0]->rootDocumentCommon()->model()->contents(), hxc::String(text));
  EXPECT_EQ(windows[0]->workspace()->item(), nullptr);
  auto const params = std::dynamic_pointer_cast<hxc::JSONDictionary>(
      windows[0]->workspace()->typesetSettings()->valueForKey("params"));
  ASSERT_NE(params, nullptr);
  // The cast yields null for a value of another kind, so the check below covers a wrong type as
  // well as a missing entry.
  auto const behaviour = std::dynamic_pointer_cast<hxc::JSONNumber>(params->members["behaviour"]);
  ASSERT_NE(behaviour, nullptr);
  EXPECT_EQ(behaviour->integerValue, 0);
}

TEST_F(AppControllerURLs, ProjectIdsFromLinksAreCheckedAndSignedOutUsersAreTold) {
  for (char const* good : {"abc", "A_b-9", "p1234567890"}) {
    EXPECT_TRUE(AppController::isValidProjectPubId(good)) << good;
  }
  // Escapes are not decoded before the check: "%2e%2e" fails on its percent signs. The last entry
  // is a letter outside ASCII.
  for (char const* bad : {"", "../x", "a b", "x::y", "a/b", "%2e%2e", "\xC3\xA9"}) {
    EXPECT_FALSE(AppController::isValidProjectPubId(bad)) << bad;
  }
  // The letter itself is allowed, so the length of 65 is the reason for the refusal.
  EXPECT_FALSE(AppController::isValidProjectPubId(hxc::String(std::string(65, 'a'))));

  // Nobody is signed in here, so both calls fail, but with different messages: the id is judged
  // before the sign-in. The alerts are kept in the order of the calls.
  controller->navigateToVanethProject("../../etc");
  controller->navigateToVanethProject("p1");
  serveAlerts();
  ASSERT_EQ(presenter.presenter->shown.size(), 2u);
  EXPECT_EQ(presenter.presenter->shown[0].text.getStdString(), "The link does not name a valid project.");
  EXPECT_EQ(presenter.presenter->shown[1].text.getStdString(), "You may not be signed into Zendri Vaneth.");
  EXPECT_TRUE(factory.made.empty());

  // Signed out, no project counts as a cloud project, whatever is listed.
  auto const listed = std::make_shared<test::FakeOpeningController>(nullptr);
  // With a controller listed, the answer can't be false merely because the list is empty.
  controller->addWorkspaceController(listed);
  EXPECT_FALSE(controller->vanethProjectsCurrentlyOpen());
}

TEST_F(AppControllerURLs, ForwardsToTheDisplay) {
  auto const display = std::make_shared<test::RecordingAppDisplay>();
  // Without a display, a link of a scheme the desktop must not open is refused.
  auto const refused = controller->openLinkInBrowser("file:///etc/passwd");
  ASSERT_NE(refused, nullptr);
  controller->registerDisplay(display);
  EXPECT_EQ(controller->openLinkInBrowser("https://example.org/"), nullptr);
  // Comparing the whole list also shows that the refused link was not kept back and passed on at
  // registration.
  EXPECT_EQ(display->links, (std::vector<hxc::String>{hxc::String("https://example.org/")}));
  auto const window = std::make_shared<test::FakeOpeningController>(nullptr);
  controller->revealWorkspaceControllerDisplay(window->display);
  ASSERT_EQ(display->revealed.size(), 1u);
  // The fake's display is a token cast to the display type, so only the pointer may be compared;
  // calling a method on it would be undefined.
  EXPECT_EQ(display->revealed[0], window->display);
}

} // namespace
} // namespace zd
