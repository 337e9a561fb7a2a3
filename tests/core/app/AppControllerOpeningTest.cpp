// Opening projects: the open table (a missing file, a folder, a plain file, a Latin-1 file with
// and without inputenc, a file open already, an unknown code), the chain of attempts with its
// alerts, new documents from templates and the list of live controllers.
#include <gtest/gtest.h>

#include "common/core/JSONObject.h"
#include "core/app/AppController.h"
#include "core/libraries/TemplateManager.h"
#include "core/settings/AlertInstanceManager.h"
#include "tests/common/TestSupport.h"
#include "tests/core/app/AppTestDoubles.h"
#include "tests/core/settings/RecordingAlertPresenter.h"

namespace zd {
namespace {

// Opens items through AppController with scripted controllers, a scripted alert presenter and a
// recording display, and checks what the caller, the list of live controllers and the recent items
// see. The usual path is open(), which calls createControllerForRootItem, serves alerts on the
// main loop and returns an Outcome filled by the two callbacks. Answers to alerts and scripted
// open codes must be queued before that call. Two tests call dispatchOpenRequest directly with a
// workspace record to reach cases behind the first checks. The settings are shared by the process,
// so tests restore what they change.
constexpr hxc::PlatformEncoding kOpeningTestLatin1 = 0x0201;

class AppControllerOpening : public ::testing::Test {
protected:
  // OpenTable also calls this by hand for each row. The factory, the presenter and the display are
  // members and carry over between such calls; the controller is replaced by a new one reading the
  // same state file.
  void SetUp() override {
    controller = std::make_shared<AppController>();
    ASSERT_EQ(controller->initWithStatePath(hxc::String(home.folder.path("state.json"))), nullptr);
    controller->setWorkspaceControllerFactory(factory.factory());
    controller->registerDisplay(display);
    Settings::sharedSettings()->setExtendedEncoding(hxc::kPlatformEncodingUTF8);
  }
  void TearDown() override { Settings::sharedSettings()->setExtendedEncoding(hxc::kPlatformEncodingUTF8); }

  // Opens the item and serves alerts until the partial callback has run, or returns when none is
  // due (every alert answered and nothing left to serve).
  struct Outcome {
    // Tells a callback that reported success from one that did not run: in both cases error is
    // empty, and in the second controller is null as well.
    bool called = false;
    std::shared_ptr<AppWorkspaceController> controller;
    std::string error;
    int fullLoads = 0;
  };
  // Leaves the loop either when the partial callback has run or when no alert is pending or shown.
  // The second way out is needed for a file that is open already, where no callback comes and
  // waiting for one would last until the loop's own limit. A null item with a template makes a new
  // document.
  std::shared_ptr<Outcome> open(std::shared_ptr<FileSystemItem> const& item,
                                std::shared_ptr<Template> const& documentTemplate = nullptr) {
    // Shared with both callbacks, so one that runs after this function has returned still writes
    // to a live object.
    auto outcome = std::make_shared<Outcome>();
    controller->createControllerForRootItem(
        item, documentTemplate,
        [outcome](std::shared_ptr<AppWorkspaceController> opened, std::shared_ptr<hxc::BaseError<>> error) {
          outcome->called = true;
          outcome->controller = std::move(opened);
          outcome->error = error ? error->message.getStdString() : std::string();
        },
        [outcome](std::shared_ptr<AppWorkspaceController>, std::shared_ptr<hxc::BaseError<>>) { ++outcome->fullLoads; });
    (void)test::runMainLoopUntil([&] {
      auto manager = AlertInstanceManager::globalManager();
      return outcome->called || (manager->pendingCount() == 0 && manager->shownIdentifier() == 0);
    });
    // The full-load callback can come after the partial one that ended the loop, so the queue is
    // emptied before the caller reads fullLoads.
    EXPECT_TRUE(test::drainApplicationQueue());
    return outcome;
  }

  // Joins the titles in the order shown, for example "A|B", so one string comparison checks the
  // number, the order and the wording of the alerts. No alerts give an empty string.
  std::string alertTitles() {
    std::string titles;
    for (auto const& shown : presenter.presenter->shown) {
      titles += (titles.empty() ? "" : "|") + shown.title.getStdString();
    }
    return titles;
  }

  test::TemporaryHome home;
  test::ScratchFolder files;
  test::InstalledPresenter presenter;
  test::FakeControllerFactory factory;
  std::shared_ptr<test::RecordingAppDisplay> display = std::make_shared<test::RecordingAppDisplay>();
  std::shared_ptr<AppController> controller;
};

// Each row opens one path on a new controller and compares the callback, the alerts, the
// controllers made and listed, and the head of the recent items. Rows run in order over one state
// file, so recent items of earlier rows may still be present; this is why the head is compared and
// not the length of the list.
TEST_F(AppControllerOpening, OpenTable) {
  struct Case {
    char const* name;
    char const* content; // nullptr: nothing there; "<dir>": a folder
    bool openFirst;      // the same file is opened once before
    std::vector<EZDDocumentOpenCode> codes;
    std::vector<int64_t> answers; // alert buttons pressed, in order
    std::string error;            // "" success, "-" no callback at all
    std::string alerts;
    size_t controllersMade;       // by this open
    size_t listed;                // live controllers afterwards
    bool recorded;                // at the head of the recent items afterwards
  };
  // 0xE9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence. The backslash after it is
  // no continuation byte, so the text cannot be read as UTF-8. The two strings must outlive the
  // table, which keeps pointers into them.
  std::string const latin1 = "\\documentclass{article}\n\\begin{document}Caf\xE9\\end{document}\n";
  std::string const latin1WithInputenc =
      "\\documentclass{article}\n\\usepackage[latin1]{inputenc}\n\\begin{document}Caf\xE9\\end{document}\n";
  int64_t const yes = AlertResponse::kFirstButton;
  int64_t const no = AlertResponse::kSecondButton;
  // In the Latin-1 rows the first attempt makes one controller and fails. Accepting the offer
  // makes a second, which is listed: 2 made, 1 listed. Declining stops there: 1 made, 0 listed.
  // The code in the error then depends on the source: EncodingFailure without an inputenc line,
  // Failure-2 with one. A declined or failed open is still recorded as recent, but a missing file
  // or a folder is not.
  std::vector<Case> const cases = {
      {"missing", nullptr, false, {}, {}, "File does not exist: ", "", 0, 0, false},
      {"folder", "<dir>", false, {}, {}, "Path represents a directory: ", "", 0, 0, false},
      {"plain", "\\documentclass{article}\n", false, {}, {}, "", "", 1, 1, true},
      // Not UTF-8 and nothing to sniff: straight to the fallback offer, then the last attempt.
      {"latin1-without-inputenc", latin1.c_str(), false, {}, {yes}, "", "Failed to open document", 2, 1, true},
      {"latin1-without-inputenc-declined", latin1.c_str(), false, {}, {no},
       "Failed to open document (DocumentOpenCodeEncodingFailure)", "Failed to open document", 1, 0, true},
      {"latin1-with-inputenc", latin1WithInputenc.c_str(), false, {}, {yes}, "", "Failed to open document", 2, 1, true},
      {"latin1-with-inputenc-declined", latin1WithInputenc.c_str(), false, {}, {no},
       "Failed to open document (DocumentOpenCodeFailure-2)", "Failed to open document", 1, 0, true},
      {"open-already", "\\documentclass{book}\n", true, {}, {}, "-", "", 0, 1, true},
      {"unknown-code", "\\documentclass{article}\n", false, {static_cast<EZDDocumentOpenCode>(7)}, {},
       "Failed to open document (DocumentOpenCodeFailure-1)", "Zendri", 1, 0, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the row with an empty list of live controllers, so that listed counts this row's
    // projects alone.
    SetUp();
    factory.made.clear();
    presenter.presenter->shown.clear();
    std::string const path = files.path(std::string(c.name) + ".tex");
    if (c.content && std::string(c.content) == "<dir>") {
      std::filesystem::create_directories(path);
    } else if (c.content) {
      test::writeFile(path, c.content);
    }
    auto const item = test::localItem(path);
    if (c.openFirst) {
      // This first open succeeds and stays listed, so the open under test meets a live project for
      // the same file.
      ASSERT_TRUE(open(item)->called);
    }
    // Taken after the preparing open, so its controller is not counted: for open-already it is 1,
    // and 1 - 1 gives the expected 0.
    size_t const before = factory.made.size();
    // Assigned after the preparing open, so the codes are spent on the open under test. An empty
    // list also clears what an earlier row left.
    factory.scriptedCodes = c.codes;
    for (int64_t const answer : c.answers) {
      presenter.presenter->answers.push_back(AlertResponse{answer, hxc::String()});
    }
    auto const outcome = open(item);
    if (c.error == "-") {
      EXPECT_FALSE(outcome->called);
    } else {
      ASSERT_TRUE(outcome->called);
      // Compares the beginning only, because messages such as "File does not exist: " go on with a
      // path. For a success the expected text is empty and this holds for whatever error came, so
      // the next check, on the controller, is the one that proves success.
      EXPECT_EQ(outcome->error.substr(0, c.error.size()), c.error);
      EXPECT_EQ(outcome->controller != nullptr, c.error.empty());
      EXPECT_EQ(outcome->fullLoads, c.error.empty() ? 1 : 0);
    }
    EXPECT_EQ(alertTitles(), c.alerts);
    EXPECT_EQ(factory.made.size() - before, c.controllersMade);
    EXPECT_EQ(controller->workspaceControllers().size(), c.listed);
    // The list may be empty, as in the first row, and index 0 is asked for only when it is not.
    auto const head = controller->state()->numberOfRecentItems() > 0 ? controller->state()->recentItemAtIndex(0) : nullptr;
    EXPECT_EQ(head && *head == *item, c.recorded);
    // Every controller whose attempt failed was closed; the listed ones were not.
    for (size_t index = before; index < factory.made.size(); ++index) {
      auto const& made = factory.made[index];
      // After a failure outcome->controller is null, so no controller counts as listed and each
      // one made must have been closed exactly once. After an accepted offer, the first must be
      // closed and the second left alone.
      bool const listed = outcome->controller == made;
      EXPECT_EQ(made->closeRequests, listed ? 0 : 1) << "controller " << index;
    }
    // Opening never touches the user's encoding.
    EXPECT_EQ(Settings::sharedSettings()->extendedEncoding(), hxc::kPlatformEncodingUTF8);
  }
}

TEST_F(AppControllerOpening, AcceptedEncodingOfferReopensOnlyThisDocumentInThatEncoding) {
  // The lambda runs at once and writes the file before localItem sees its path.
  auto const other = open(test::localItem([&] {
    test::writeFile(files.path("other.tex"), "x");
    return files.path("other.tex");
  }()));
  ASSERT_NE(other->controller, nullptr);
  std::string const path = files.path("latin.tex");
  test::writeFile(path, "\\usepackage[latin1]{inputenc}\n\xE9t\xE9\n");
  presenter.presenter->answers.push_back(AlertResponse{AlertResponse::kFirstButton, hxc::String()});
  // In place before the open, since the line about the encoding is logged while the offer is being
  // carried out.
  hxc::test::CerrCapture log;
  auto const outcome = open(test::localItem(path));
  ASSERT_NE(outcome->controller, nullptr);
  auto const opened = std::static_pointer_cast<test::FakeOpeningController>(outcome->controller);
  // The encoding went to the new controller itself; the checks below show that the shared setting
  // did not change.
  EXPECT_EQ(opened->encoding_, kOpeningTestLatin1);
  EXPECT_TRUE(opened->unsafe);
  ASSERT_EQ(presenter.presenter->shown.size(), 1u);
  auto const& offer = presenter.presenter->shown[0];
  EXPECT_NE(offer.text.getStdString().find("\\usepackage[latin1]{inputenc}"), std::string::npos);
  // The offer concerns this one document, so its text must not announce that other projects will
  // close.
  EXPECT_EQ(offer.text.getStdString().find("closing all workspaces"), std::string::npos);
  ASSERT_EQ(offer.buttons.size(), 2u);
  EXPECT_EQ(offer.buttons[1].getStdString(), "Cancel");
  // The other project stays open and the user's encoding stays UTF-8.
  EXPECT_EQ(std::static_pointer_cast<test::FakeOpeningController>(other->controller)->closeRequests, 0);
  EXPECT_EQ(controller->workspaceControllers().size(), 2u);
  EXPECT_EQ(Settings::sharedSettings()->extendedEncoding(), hxc::kPlatformEncodingUTF8);
  // 513 is the decimal form of 0x0201, the Latin-1 value this file uses.
  EXPECT_NE(log.text().find("opening the document with encoding 513"), std::string::npos);
}

// Guards a tool waiting its whole timeout on an encoding alert no one can answer: opened
// unattended, a Latin-1 root opens at once in the encoding its inputenc names, or else in the
// fallback, as the alerts' default buttons would, saying so on the error stream; no alert.
TEST_F(AppControllerOpening, UnattendedLatin1RootOpensAtOnceWithoutAnAlert) {
  // Set on the fixture's own controller, which is new for each test, so it needs no resetting.
  controller->setOpensUnattended(true);
  struct Case {
    char const* name;
    char const* content;
    // Part of the log line that tells which route chose the encoding. Both rows end in Latin-1, so
    // the encoding alone could not tell them apart.
    char const* said;
  } const cases[] = {
      {"named", "\\documentclass{article}\n\\usepackage[latin1]{inputenc}\nCaf\xE9\n", "{inputenc} names"},
      {"fallback", "\\documentclass{article}\nCaf\xE9\n", "opened with the fallback encoding"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const path = files.path(std::string(c.name) + ".tex");
    test::writeFile(path, c.content);
    hxc::test::CerrCapture log;
    auto const outcome = open(test::localItem(path));
    ASSERT_NE(outcome->controller, nullptr) << outcome->error;
    EXPECT_EQ(std::static_pointer_cast<test::FakeOpeningController>(outcome->controller)->encoding_,
              kOpeningTestLatin1);
    // No answers are queued in this test, and the list of shown alerts is not cleared between
    // rows, so it covers the rows so far.
    EXPECT_TRUE(presenter.presenter->shown.empty());
    EXPECT_NE(log.text().find(c.said), std::string::npos) << log.text();
  }
  EXPECT_EQ(Settings::sharedSettings()->extendedEncoding(), hxc::kPlatformEncodingUTF8);
}

TEST_F(AppControllerOpening, ProgressStagesAndControllersThatAnswerTwice) {
  std::string const path = files.path("main.tex");
  test::writeFile(path, "ok");
  auto const outcome = open(test::localItem(path));
  ASSERT_NE(outcome->controller, nullptr);
  // The stages are compared as a whole list, so one that is skipped, repeated or out of order
  // fails.
  EXPECT_EQ(display->stages, (std::vector<int32_t>{0, 1, 2}));

  // A missing local copy fails before a controller exists: stage 2 follows at once.
  display->stages.clear();
  std::string const second = files.path("second.tex");
  test::writeFile(second, "ok");
  // A controller asked to open would report success with this code. The Failure-1 expected below
  // therefore cannot have come from one.
  factory.scriptedCodes = {EZDDocumentOpenCodeOpened};
  auto const item = test::localItem(second);
  // Removed after the item was made and before the request. Through createControllerForRootItem a
  // missing file ends earlier, with "File does not exist: ", as in OpenTable, so the request is
  // dispatched directly.
  std::filesystem::remove(second);
  auto const gone = std::make_shared<std::string>();
  AppController::OpenRequest request;
  request.workspace = controller->workspaceForItem(item);
  request.partialLoadCallback = [gone](std::shared_ptr<AppWorkspaceController>, std::shared_ptr<hxc::BaseError<>> error) {
    *gone = error ? error->message.getStdString() : "none";
  };
  hxc::test::CerrCapture log;
  controller->dispatchOpenRequest(request);
  EXPECT_TRUE(test::drainApplicationQueue());
  EXPECT_EQ(*gone, "Failed to open document (DocumentOpenCodeFailure-1)");
  EXPECT_EQ(display->stages, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_NE(log.text().find("[Workspace Initialisation]"), std::string::npos);

  // A controller that answers its open twice is listed and reported once.
  auto calls = std::make_shared<int>(0);
  std::string const fourth = files.path("fourth.tex");
  test::writeFile(fourth, "ok");
  AppController::WorkspaceControllerFactory twice = [](std::shared_ptr<Workspace> const& workspace,
                                                       std::shared_ptr<AppController> const&) {
    auto made = std::make_shared<test::FakeOpeningController>(workspace);
    made->answerTwice = true;
    return made;
  };
  controller->setWorkspaceControllerFactory(twice);
  size_t const listed = controller->workspaceControllers().size();
  // The count is read straight after the call, without running the main loop: the callback has run
  // by the time the call returns. The full-load callback is left empty here.
  controller->createControllerForRootItem(test::localItem(fourth), nullptr, [calls](auto, auto) { ++*calls; }, {});
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(controller->workspaceControllers().size(), listed + 1);
}

TEST_F(AppControllerOpening, NewDocumentFromTemplate) {
  auto documentTemplate = std::make_shared<Template>();
  documentTemplate->safeInit("t", "\\documentclass{article}\n", "TEX");
  // Taken first because a new document has no path to record, so the number must be the same
  // afterwards.
  uint64_t const recent = controller->state()->numberOfRecentItems();
  auto const outcome = open(nullptr, documentTemplate);
  ASSERT_NE(outcome->controller, nullptr) << outcome->error;
  auto const root = outcome->controller->rootDocumentCommon();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->model()->contents(), hxc::String("\\documentclass{article}\n"));
  EXPECT_EQ(controller->state()->numberOfRecentItems(), recent);
  EXPECT_EQ(display->stages, (std::vector<int32_t>{0, 1, 2}));
  // With no item behind it, the project is known by its root document alone, whose text is the
  // template's.
  EXPECT_EQ(outcome->controller->workspace()->item(), nullptr);
}

TEST_F(AppControllerOpening, NewRecordsTakeTheTypesetBehaviourOfNewProjects) {
  struct Case {
    bool switchedOff;
    bool alwaysAuto;
    int64_t behaviour;
  };
  auto const settings = Settings::sharedSettings();
  // Both settings belong to the whole process, so their values are kept here and put back after
  // the loop.
  bool const wasOff = settings->zendriTeXSwitchedOffForNewProjects();
  bool const wasAuto = settings->alwaysAutoTypeset();
  int index = 0;
  // Left on gives 2. Switched off gives 1 while automatic typesetting is on, and 0 when that is
  // off too.
  for (Case const& c : {Case{false, true, 2}, Case{true, true, 1}, Case{true, false, 0}}) {
    SCOPED_TRACE(index);
    settings->setZendriTeXSwitchedOffForNewProjects(c.switchedOff);
    settings->setAlwaysAutoTypeset(c.alwaysAuto);
    // A path of its own for each row, so that a new record is made under the settings just set,
    // and not one found from an earlier row.
    std::string const path = files.path("record" + std::to_string(index++) + ".tex");
    test::writeFile(path, "x");
    auto const record = controller->workspaceForItem(test::localItem(path));
    auto const typeset = record->typesetSettings();
    auto const params = std::dynamic_pointer_cast<hxc::JSONDictionary>(typeset->valueForKey("params"));
    ASSERT_NE(params, nullptr);
    auto const behaviour = std::dynamic_pointer_cast<hxc::JSONNumber>(params->members["behaviour"]);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->integerValue, c.behaviour);
    // Stays true in the three rows: neither of the two settings has a say in it.
    auto const sensing = std::dynamic_pointer_cast<hxc::JSONBoolean>(typeset->valueForKey("autosense_requirements_on"));
    ASSERT_NE(sensing, nullptr);
    EXPECT_TRUE(sensing->value);
  }
  settings->setZendriTeXSwitchedOffForNewProjects(wasOff);
  settings->setAlwaysAutoTypeset(wasAuto);
}

TEST_F(AppControllerOpening, ListOfLiveControllersAndRequestsWithoutCallback) {
  auto const a = std::make_shared<test::FakeOpeningController>(nullptr);
  auto const b = std::make_shared<test::FakeOpeningController>(nullptr);
  controller->addWorkspaceController(a);
  controller->addWorkspaceController(b);
  controller->addWorkspaceController(a);
  controller->workspaceIsClosing(a);
  // Adding does not look for duplicates, and closing removes the first match only: a, b, a becomes
  // b, a. Closing a controller that was not added, as below, changes nothing.
  EXPECT_EQ(controller->workspaceControllers(), (std::vector<std::shared_ptr<AppWorkspaceController>>{b, a}));
  controller->workspaceIsClosing(std::make_shared<test::FakeOpeningController>(nullptr));
  EXPECT_EQ(controller->workspaceControllers().size(), 2u);

  std::string const path = files.path("quiet.tex");
  test::writeFile(path, "x");
  // The request carries no partial callback. It is refused before a controller is made and leaves
  // the recent items as they were, with a line in the log as the one trace of it.
  AppController::OpenRequest request;
  request.workspace = controller->workspaceForItem(test::localItem(path));
  hxc::test::CerrCapture log;
  uint64_t const recent = controller->state()->numberOfRecentItems();
  controller->dispatchOpenRequest(request);
  EXPECT_EQ(controller->state()->numberOfRecentItems(), recent);
  EXPECT_TRUE(factory.made.empty());
  EXPECT_NE(log.text().find("No partial load handler"), std::string::npos);

  // Revealing an item in the file manager goes to the display.
  bool revealed = false;
  // The answer is checked directly after the call, so the callback must run within it. Starting
  // from false, the flag can turn true only through the callback.
  controller->revealFolderInBrowser(test::localItem(path), [&revealed](bool done) { revealed = done; });
  EXPECT_TRUE(revealed);
  EXPECT_EQ(display->navigated.size(), 1u);
  // A null item is answered with false. The flag is still true from the call above, so the check
  // also proves that the callback ran.
  controller->revealFolderInBrowser(nullptr, [&revealed](bool done) { revealed = done; });
  EXPECT_FALSE(revealed);
}

} // namespace
} // namespace zd
