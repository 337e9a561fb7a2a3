// The live-collaboration link of a document through doubles of the cloud account and session:
// linking by path, recoverable failures, remote edits checked against the text, and giving the
// session back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/platform/MainLoop.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/FileDocumentBackend.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/documents/DocumentTestDoubles.h"
#include "tests/core/settings/RecordingAlertPresenter.h"

namespace zd {
namespace {

// Each test builds its own fixture, so counts such as obtained and surrendered start fresh. The
// answer set here describes a linkable file; a test that wants a failure changes one field before
// it calls open, because linking is already tried while the document opens.
struct LiveDocumentFixture {
  LiveDocumentFixture() {
    account = std::make_shared<test::ScriptedCloudAccount>();
    // Only paths below this folder count as cloud paths: "Vaneth/p1/main.tex" can link,
    // "elsewhere/a.tex" can't.
    account->projectFolder = hxc::String(folder.path("Vaneth"));
    account->answer.hasProject = true;
    account->answer.projectIdentifier = "p1";
    account->answer.projectPubId = "pub-1";
    account->answer.hasFile = true;
    account->answer.fileIdentifier = "f1";
    account->answer.fileName = "main.tex";
    account->answer.fileAccessKey = "key";
  }

  // Writes the file first, then opens it through the backend with the scripted account. The error
  // must be null even in the tests where linking fails, since a failed link is not a failed open.
  std::shared_ptr<DocumentCommon> open(std::string const& relative, std::string const& text) {
    std::string const path = folder.path(relative);
    test::writeFile(path, text);
    auto [document, error] = FileDocumentBackend::open(path, nullptr, account);
    EXPECT_EQ(error, nullptr);
    return document;
  }

  test::ScratchFolder folder;
  std::shared_ptr<test::ScriptedCloudAccount> account;
};

TEST(DocumentLiveTest, LinksOnlyInsideACloudProject) {
  LiveDocumentFixture fixture;
  auto outside = fixture.open("elsewhere/a.tex", "a");
  EXPECT_FALSE(outside->isVanethDocument());
  EXPECT_EQ(fixture.account->obtained, 0);

  // The move alone has to make the link: the new path lies in the project folder, so one session
  // is obtained and overwritten once, with no explicit update call.
  outside->moveDocumentToPath(hxc::String(fixture.folder.path("Vaneth/p1/main.tex")));
  EXPECT_TRUE(outside->isVanethDocument());
  EXPECT_EQ(fixture.account->obtained, 1);
  EXPECT_EQ(fixture.account->session->overwrites, 1);

  // The same project and file again: nothing new.
  outside->updateProjectFromDocumentURL();
  EXPECT_EQ(fixture.account->obtained, 1);
  EXPECT_EQ(fixture.account->session->overwrites, 1);

  // Closing gives the session back exactly once. The path still lies inside the project
  // afterwards, so the update that follows shows that a closed document does not link again.
  outside->documentDidClose();
  EXPECT_FALSE(outside->isVanethDocument());
  EXPECT_EQ(fixture.account->surrendered, 1);
  outside->updateProjectFromDocumentURL();
  EXPECT_FALSE(outside->isVanethDocument());
}

TEST(DocumentLiveTest, RecoverableFailuresLeaveTheDocumentUnlinked) {
  LiveDocumentFixture fixture;
  // The project is still found and only the file is not, which is why the logged message can name
  // the project's pub-1.
  fixture.account->answer.hasFile = false;
  testing::internal::CaptureStderr();
  auto noFile = fixture.open("Vaneth/p1/lost.tex", "text");
  std::string const logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("No project found for a path in Vaneth projects directory: pub-1"), std::string::npos);
  EXPECT_FALSE(noFile->isVanethDocument());
  // A document without a link keeps its text and stays usable as a plain local file.
  EXPECT_EQ(noFile->model()->contents(), "text");

  fixture.account->answer.hasFile = true;
  fixture.account->failObtain = true;
  testing::internal::CaptureStderr();
  auto noSession = fixture.open("Vaneth/p1/main.tex", "text");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to create a document sync controller for document 'main.tex' (1)"),
            std::string::npos);
  EXPECT_FALSE(noSession->isVanethDocument());

  // Signed out: no search at all.
  fixture.account->signedInFlag = false;
  // The count is taken after both opens, so a search made by the next update would be the only
  // thing to change it.
  int const searches = fixture.account->searches;
  noSession->updateProjectFromDocumentURL();
  EXPECT_EQ(fixture.account->searches, searches);
}

TEST(DocumentLiveTest, RemoteEditsAreCheckedAppliedFrozenAndAnnounced) {
  LiveDocumentFixture fixture;
  auto document = fixture.open("Vaneth/p1/main.tex", "hello world");
  ASSERT_TRUE(document->isVanethDocument());
  auto mediator = fixture.account->mediator;
  ASSERT_NE(mediator, nullptr);
  auto editor = std::make_shared<test::RecordingDocumentEditor>();
  editor->document = document;
  document->setEditorController(editor);
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  auto second = std::make_shared<test::RecordingDocumentWorkspace>();
  // Two workspaces are attached because a remote edit must reach each of them, not just the first;
  // the wait below needs one preview from both.
  document->addWorkspaceController(workspace);
  document->addWorkspaceController(second);

  mediator->replaceCharacters(hxc::Range(0, 5), "howdy");
  EXPECT_EQ(document->model()->contents(), "hello world"); // applied on the application queue
  ASSERT_TRUE(test::runMainLoopUntil([&] { return workspace->livePreviews == 1 && second->livePreviews == 1; }));
  EXPECT_EQ(document->model()->contents(), "howdy world");
  EXPECT_TRUE(editor->frozenWhileEntering);
  // The freeze covers only the edit itself. If it stayed on, the user's later changes would be
  // ignored too.
  EXPECT_FALSE(document->zdcShouldIgnoreChange());

  // Outside the text: refused and logged, nothing changes.
  testing::internal::CaptureStderr();
  // The text has 11 characters. A range at 8 with length 10 would end at 18, past the end, and the
  // next one starts before 0.
  mediator->replaceCharacters(hxc::Range(8, 10), "x");
  mediator->replaceCharacters(hxc::Range(-1, 1), "x");
  // A refused edit gives no event to wait for, so the loop runs for a fixed time while stderr is
  // still captured.
  test::runMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Refused a remote edit"), std::string::npos);
  EXPECT_EQ(document->model()->contents(), "howdy world");

  mediator->setEditorString("all new");
  ASSERT_TRUE(test::runMainLoopUntil([&] { return document->model()->contents() == "all new"; }));

  // On the application queue a block runs at once, inside the editor's suppression: its caller
  // may rely on having it done when the call returns.
  bool ran = false;
  mediator->runBlockWhileApplyingEdits([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(editor->suppressed, 1);
  // From another thread it is copied and runs later on the application queue.
  auto ranOn = std::make_shared<std::atomic<bool>>(false);
  // Both flags are shared pointers captured by value, so the copied block keeps them alive after
  // the thread's own lambda is gone.
  auto onMain = std::make_shared<std::atomic<bool>>(false);
  std::thread other([&mediator, ranOn, onMain] {
    mediator->runBlockWhileApplyingEdits([ranOn, onMain] {
      // Stored before ranOn, so once the wait sees ranOn true, this result is already there to
      // read.
      onMain->store(hxc::MainLoop::isMainThread());
      ranOn->store(true);
    });
  });
  // After the join the call has returned, yet the main loop has not run since, so the block must
  // still be waiting.
  other.join();
  EXPECT_FALSE(ranOn->load());
  ASSERT_TRUE(test::runMainLoopUntil([&ranOn] { return ranOn->load(); }));
  EXPECT_TRUE(onMain->load());
  EXPECT_EQ(editor->suppressed, 2);
}

TEST(DocumentLiveTest, CallbacksDoNothingOnceTheDocumentIsGone) {
  LiveDocumentFixture fixture;
  auto document = fixture.open("Vaneth/p1/main.tex", "text");
  auto mediator = fixture.account->mediator;
  ASSERT_NE(mediator, nullptr);
  // Holding the model separately leaves a text to check after the document is destroyed. An edit
  // that still got through would turn "text" into "Text".
  auto model = document->model();
  std::weak_ptr<DocumentCommon> weak = document;
  document.reset();
  // Expiry proves that neither the account, its session nor the mediator keeps the document alive.
  ASSERT_TRUE(weak.expired());
  mediator->replaceCharacters(hxc::Range(0, 1), "T");
  mediator->localFileMoved("a", "b");
  mediator->fileRemotelyDeleted();
  test::runMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(model->contents(), "text");
}

TEST(DocumentLiveTest, MessagesAndRemoteDeletion) {
  LiveDocumentFixture fixture;
  test::InstalledPresenter presenter;
  auto root = fixture.open("Vaneth/p1/root.tex", "root");
  auto document = fixture.open("Vaneth/p1/main.tex", "text");
  // Taken after the second open, so it is the mediator of main.tex. Read between the two opens, it
  // would be root.tex's and the deletion below would hit the wrong document.
  auto mediator = fixture.account->mediator;
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  workspace->root = root;
  workspace->shown = document;
  document->addWorkspaceController(workspace);

  mediator->handleUIMessage(3, "Conflict");
  ASSERT_TRUE(test::runMainLoopUntil([&] { return presenter.presenter->shownCount() == 1; }));
  EXPECT_EQ(presenter.presenter->shown[0].title, "Zendri Vaneth Alert (Code 3)");
  EXPECT_EQ(presenter.presenter->shown[0].text, "Conflict");

  // Two documents are linked here, so a rise of exactly one shows that the root's session is kept.
  int const surrendered = fixture.account->surrendered;
  mediator->fileRemotelyDeleted();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return workspace->jumps == 1; }));
  EXPECT_FALSE(document->isVanethDocument());
  EXPECT_EQ(fixture.account->surrendered, surrendered + 1);
}

} // namespace
} // namespace zd
