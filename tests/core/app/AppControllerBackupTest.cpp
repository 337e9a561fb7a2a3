// The failed-save emergency backup under a temporary home: where it goes, what it writes (one
// file per document, untitled ones, text the user's encoding cannot hold, uneditable documents
// left out, a failed write reported), its message, the date in the calendar year, the tracker's
// entry and exit; and handing a file to the mail program through a stand-in xdg-email.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "common/system/AppFolders.h"
#include "core/app/AppController.h"
#include "core/app/SaveSafetyTracker.h"
#include "core/documents/UneditableDocumentCommonBackend.h"
#include "tests/common/TestSupport.h"
#include "tests/core/app/AppTestDoubles.h"

namespace zd {
namespace {

// Drives the emergency backup, the bad-save message and the mail launch of a real AppController
// against scratch folders, a recording display and a shell script. Documents reach a backup
// through fake workspace controllers added to the controller. The fixture builds a controller of
// its own for its tests, while the tracker's test takes the process-wide one, which is the one
// setBadState reaches. Messages come to the display by way of the main loop, so a test runs that
// loop before it reads the display under its mutex. Settings, PATH and the process controller's
// display are shared state, put back at the end.
constexpr hxc::PlatformEncoding kBackupTestLatin1 = 0x0201;

class AppControllerBackup : public ::testing::Test {
protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use the controller
  // without checking it. The encoding is set to UTF-8 because the settings object is shared by the
  // whole process.
  void SetUp() override {
    controller = std::make_shared<AppController>();
    ASSERT_EQ(controller->initWithStatePath(hxc::String(home.folder.path("state.json"))), nullptr);
    Settings::sharedSettings()->setExtendedEncoding(hxc::kPlatformEncodingUTF8);
  }
  // Undoes the switch to Latin-1 that the first test makes, also when that test leaves early on a
  // failed ASSERT.
  void TearDown() override { Settings::sharedSettings()->setExtendedEncoding(hxc::kPlatformEncodingUTF8); }

  // Writes the text to disk and opens it through the file backend, so the document has a real path
  // for the backup to mirror. It uses EXPECT, since gtest's ASSERT macros need a function
  // returning void; after a failed open the caller still gets whatever document came back.
  std::shared_ptr<DocumentCommon> openDocument(std::string const& path, std::string const& text) {
    test::writeFile(path, text);
    auto [document, error] = FileDocumentBackend::open(hxc::String(path));
    EXPECT_EQ(error, nullptr);
    return document;
  }

  // Declared ahead of the controller and so destroyed after it: members go in reverse order, and
  // the controller's state file lies in this home.
  test::TemporaryHome home;
  test::ScratchFolder files;
  std::shared_ptr<AppController> controller;
};

TEST_F(AppControllerBackup, EveryOpenDocumentIsWrittenIntoTheApplicationSupportFolder) {
  auto const shared = openDocument(files.path("shared.tex"), "shared text");
  auto const wide = openDocument(files.path("wide.tex"), "sum \xE2\x88\x91 and caf\xC3\xA9");
  auto const untitled = FileDocumentBackend::makeUntitled("tex");
  untitled->model()->setContents("not saved yet");
  // A file, then a folder of the same name: the second document's copy cannot be written.
  auto const clash = openDocument(files.path("clash"), "the file");
  // The file has to go before the next line, since a folder cannot share its name. The first
  // document stays open with its text in memory, so its copy can still be written.
  std::filesystem::remove(files.path("clash"));
  auto const inside = openDocument(files.path("clash/inner.tex"), "the inner file");
  auto const uneditable = std::make_shared<DocumentCommon>();
  uneditable->safeInit(std::make_shared<UneditableDocumentCommonBackend>(), nullptr, true);

  auto const first = std::make_shared<test::FakeOpeningController>(nullptr);
  auto const second = std::make_shared<test::FakeOpeningController>(nullptr);
  // The order matters: clash comes before inside, so the backup has a plain file named clash when
  // inner.tex needs a folder of that name. The shared document is listed by both controllers to
  // show that it is written once.
  first->documents = {shared, wide, uneditable, clash, inside};
  second->documents = {shared, untitled};
  controller->addWorkspaceController(first);
  controller->addWorkspaceController(second);

  // Set after the documents were opened as UTF-8, so it affects how the backup serialises them and
  // not how they were read.
  Settings::sharedSettings()->setExtendedEncoding(kBackupTestLatin1); // "∑" has no Latin-1 byte
  hxc::test::CerrCapture log;
  auto const backup = controller->createPanicBackup();
  ASSERT_NE(backup.folder, nullptr) << backup.failure;

  // Under the temporary home's application-support folder, never at the root of the disk.
  std::string const support = hxc::applicationSupportDirectory().getStdString();
  // rfind with position 0 can match at the start alone, so a result of 0 means that the support
  // folder begins with the temporary home's path.
  ASSERT_EQ(support.rfind(home.folder.root(), 0), 0u) << support;
  std::string const folder = backup.folderPath.getStdString();
  EXPECT_EQ(std::filesystem::path(folder).parent_path().string(), support);
  EXPECT_TRUE(std::regex_match(std::filesystem::path(folder).filename().string(),
                               std::regex(R"(Emergency-Backup_\d{4}-\d\d-\d\d__\d\d-\d\d-\d\d)")));

  // A document on disk keeps its absolute path below "Local Disk": /tmp/x/shared.tex would be
  // copied to <folder>/Local Disk/tmp/x/shared.tex. An untitled document has no path and lies
  // directly in the backup folder, named by its identifier.
  std::string const disk = folder + "/Local Disk" + files.root();
  EXPECT_EQ(test::readFile(disk + "/shared.tex"), "shared text");
  EXPECT_EQ(test::readFile(disk + "/wide.tex"), "sum \xE2\x88\x91 and caf\xC3\xA9"); // kept as UTF-8
  EXPECT_EQ(test::readFile(disk + "/clash"), "the file");
  EXPECT_FALSE(std::filesystem::exists(disk + "/clash/inner.tex"));
  std::string const untitledName = "Untitled-" + std::to_string(untitled->uniqueDocumentIdentifier());
  EXPECT_EQ(test::readFile(folder + "/" + untitledName), "not saved yet");
  // One file per document, the uneditable one left out.
  size_t count = 0;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
    count += entry.is_regular_file() ? 1 : 0;
  }
  // Shared, wide, clash and untitled make four. The second listing of shared adds nothing, the
  // uneditable document is left out and inner.tex fails, which leaves it as the one entry in
  // notWritten.
  EXPECT_EQ(count, 4u);

  EXPECT_EQ(backup.written.size(), 4u);
  ASSERT_EQ(backup.notWritten.size(), 1u);
  std::string const message = AppController::emergencyMessageForBackup(backup).text.getStdString();
  EXPECT_NE(message.find("has been written to '" + folder + "'"), std::string::npos);
  EXPECT_NE(message.find("Local Disk" + files.root() + "/wide.tex (as UTF-8)"), std::string::npos);
  EXPECT_NE(message.find(untitledName), std::string::npos);
  // The trailing colon and space belong to the expected text: the reason for the failure follows
  // them, and its wording is left open here.
  EXPECT_NE(message.find("Not written:\n  Local Disk" + files.root() + "/clash/inner.tex: "), std::string::npos);
  EXPECT_NE(log.text().find("error serialising doc at path"), std::string::npos);
  EXPECT_NE(log.text().find("Failed to write emergency backup"), std::string::npos);

  // A second backup within the same second goes to a folder of its own.
  auto const again = controller->createPanicBackup();
  ASSERT_NE(again.folder, nullptr);
  // The folder name carries the time to the second, so two backups this close together would share
  // a name if the date alone decided it.
  EXPECT_NE(again.folderPath, backup.folderPath);
}

TEST_F(AppControllerBackup, DatesUseTheCalendarYear) {
  // 30 December 2024 lies in the first week of 2025: the week year would say 2025.
  EXPECT_EQ(AppController::formattedDateForBackup(1735516800.0 + 3723.0, "UTC").getStdString(), "2024-12-30__01-02-03");
  // One second before 2024 begins in UTC, which pins the other edge: the year must not run ahead.
  EXPECT_EQ(AppController::formattedDateForBackup(1704067199.0, "UTC").getStdString(), "2023-12-31__23-59-59");
}

TEST_F(AppControllerBackup, BadSaveStateShowsTheMessageAndItsEndClosesIt) {
  auto const display = std::make_shared<test::RecordingAppDisplay>();
  controller->registerDisplay(display);
  auto const document = openDocument(files.path("one.tex"), "one");
  auto const project = std::make_shared<test::FakeOpeningController>(nullptr);
  project->documents = {document};
  controller->addWorkspaceController(project);

  // Counts towards the last check of this test: with three leaves and one enter, closedMessages
  // must end at 1, so neither this call nor the repeated one at the end may close anything.
  controller->leaveBadSaveState(); // nothing shown yet: nothing to close
  controller->enterBadSaveState();
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    std::lock_guard lock(display->mutex);
    return display->messages.size() == 1;
  }));
  EXPECT_EQ(display->messages[0].title.getStdString(), "Failed to Save!");
  EXPECT_EQ(display->buttons[0].getStdString(), "Quit Without Waiting");
  EXPECT_NE(display->messages[0].text.getStdString().find("one.tex"), std::string::npos);
  ASSERT_TRUE(display->forceQuit != nullptr);
  // The one button ends the process at once, saving nothing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(display->forceQuit(), testing::ExitedWithCode(1),
              "Panic called with error: .*Terminating app as user has chosen not to wait for the save operation to "
              "complete\\.");
  controller->leaveBadSaveState();
  controller->leaveBadSaveState();
  // Lets closes still waiting in the queue reach the display, so that a second one would be seen
  // in the count.
  ASSERT_TRUE(test::drainApplicationQueue());
  std::lock_guard lock(display->mutex);
  EXPECT_EQ(display->closedMessages, 1);
}

TEST(AppControllerBackupThreads, TheTrackerDrivesTheProcessController) {
  // The process's controller keeps the state file of the real home; its backup goes to a
  // temporary one.
  auto const controller = AppController::thisApplication();
  ASSERT_NE(controller, nullptr);
  test::TemporaryHome home;
  auto const display = std::make_shared<test::RecordingAppDisplay>();
  controller->registerDisplay(display);
  auto const tracker = SaveSafetyTracker::sharedTracker();
  // The state is set from a thread other than the main one and joined before the loop runs, so the
  // message has to cross over to the main loop to be seen.
  std::thread([tracker] { tracker->setBadState(true); }).join();
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    std::lock_guard lock(display->mutex);
    return display->messages.size() == 1;
  }));
  std::thread([tracker] { tracker->setBadState(false); }).join();
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    std::lock_guard lock(display->mutex);
    return display->closedMessages == 1;
  }));
  // The process's controller outlives this test, so the recording display is taken off it again.
  controller->registerDisplay(nullptr);
}

TEST_F(AppControllerBackup, MailGoesToXdgEmailWithTheFileAsOneArgument) {
  std::string const bin = files.path("bin");
  std::filesystem::create_directories(bin);
  std::string const record = files.path("arguments.txt");
  // The script appends each argument on a line of its own, so the record shows how the command
  // line was split. It exits with 3 once the file missing-tool exists, which lets the test switch
  // to failure later without rewriting it.
  test::writeFile(bin + "/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                                          "'; done\n[ -f '" + files.path("missing-tool") + "' ] && exit 3\nexit 0\n");
  ::chmod((bin + "/xdg-email").c_str(), 0755);
  char const* const savedPath = std::getenv("PATH");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  std::string const previous = savedPath ? savedPath : "";
  setenv("PATH", bin.c_str(), 1);

  // The name holds spaces and a semicolon. Passed through a shell unquoted, it would be cut into
  // several words or commands, and the record would not be the two lines expected below.
  std::string const attachment = files.path("my report; rm -rf ~.pdf");
  test::writeFile(attachment, "%PDF");
  EXPECT_EQ(controller->launchMailClientWithAttachment(hxc::String(attachment)), nullptr);
  EXPECT_EQ(test::readFile(record), "--attach\n" + attachment + "\n");

  auto const missing = controller->launchMailClientWithAttachment(hxc::String(files.path("nothing.pdf")));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->message.getStdString(), "Cannot email a file that does not exist.");

  test::writeFile(files.path("missing-tool"), "");
  auto const noMailer = controller->launchMailClientWithAttachment(hxc::String(attachment));
  ASSERT_NE(noMailer, nullptr);
  EXPECT_EQ(noMailer->message.getStdString(), "Cannot email the file (failed to find the default mail client).");

  // No folder of this name was created, so the search for xdg-email finds nothing. The message is
  // the same as for a tool that exits with 3.
  setenv("PATH", files.path("empty").c_str(), 1);
  auto const none = controller->launchMailClientWithAttachment(hxc::String(attachment));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->message.getStdString(), "Cannot email the file (failed to find the default mail client).");
  setenv("PATH", previous.c_str(), 1);
}

} // namespace
} // namespace zd
