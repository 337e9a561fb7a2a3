// Importing an open local project into a new cloud project, against a stand-in of the open
// project and of the application: the request made of the copy (folders, sync files, assets,
// the root's typeset output; hidden items and the root file left out), a real import through
// the loopback web service and the collaboration stand-in read back through the file system,
// an unsaved document, refusals, separate folders for imports started together, and a web
// service that never drains ending the import instead of blocking the window for ever.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "core/vanethfs/VanethAppUtils.h"
#include "tests/core/vanethfs/VanethTestSupport.h"
#include "web/Project.h"

namespace zd::test {
namespace {

// Runs imports against two recording fakes, one for the open project and one for the application,
// and compares what they recorded with what the services received. A test sets up workspace and
// host, calls startImport, and waits in finished before it reads the outcome. With host->capture
// set, the request stops at the host and the test plays the web client by calling the request's
// completion itself. Without it, the request goes on to VanethImportHost's own code and the
// loopback services, and the result is read back through the fixture's controller. The last test
// also typesets the local and the imported copy and compares the two PDFs.
class FakeImportWorkspace : public VanethImportWorkspace {
public:
  std::shared_ptr<FileSystemItem> rootItem() const override { return item; }
  hxc::String rootDocumentFilePath() const override { return rootPath; }
  hxc::String rootDocumentText() const override { return text; }
  std::vector<hxc::String> documentFilePaths() const override { return documents; }
  // Completes on the calling thread before returning, so the import goes straight on. The count
  // tells a declined import, which must leave it at 0, from a started one, which makes it 1.
  void saveAllUnsaved(std::function<void()> completion) override {
    ++saves;
    completion();
  }
  // The flag is set before the completion runs, so whatever the completion triggers already finds
  // the workspace closed. It has to stay false for an unsaved document and for an import that
  // fails after the web client's answer.
  void closeWorkspace(std::function<void()> completion) override {
    closed = true;
    completion();
  }
  void showBlockingMessage(hxc::String const& message) override {
    std::lock_guard<std::mutex> lock(mutex);
    shown.push_back(message.getStdString());
  }
  // Counted rather than flagged: the tests expect exactly 1 after a success and after a failure,
  // so a message left up (0) and one taken down twice (2) both show.
  void hideBlockingMessage() override { ++hidden; }

  // Null stands for a document that was never saved; the import then takes its content from text
  // instead of from files.
  std::shared_ptr<FileSystemItem> item;
  hxc::String rootPath;
  hxc::String text;
  // Absolute paths. The import goes by this list and not by what lies in the folder: leaving the
  // root out of it is enough to make the import fail.
  std::vector<hxc::String> documents;
  std::atomic<int> saves{0};
  std::atomic<bool> closed{false};
  std::atomic<int> hidden{0};
  std::mutex mutex;
  std::vector<std::string> shown;
};

// Plays the application. Alerts and questions go into one list in the order they come, a question
// marked by a leading "? " and followed by its button titles, so a comparison with the whole list
// also proves that nothing else was shown.
class FakeImportHost : public VanethImportHost {
public:
  void alert(hxc::String const& title, hxc::String const& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    alerts.push_back(title.getStdString() + " / " + text.getStdString());
  }
  void confirm(hxc::String const&, hxc::String const& text, hxc::String const& yesTitle, hxc::String const& noTitle,
               std::function<void()> yes) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      alerts.push_back("? " + text.getStdString() + " [" + yesTitle.getStdString() + "|" + noTitle.getStdString() + "]");
    }
    // Outside the lock on purpose: yes may lead back into alert or importProject on this same
    // thread, and both take the mutex, which is not recursive, so calling it under the lock would
    // deadlock.
    if (accept) {
      yes();
    }
  }
  void navigateToVanethProject(hxc::String const& pubId) override {
    std::lock_guard<std::mutex> lock(mutex);
    opened.push_back(pubId.getStdString());
  }
  // Runs the block at once on the calling thread, so no window loop is needed and the block's
  // effects are there when the call returns.
  void dispatchToWindow(std::function<void()> block) override { block(); }
  void importProject(std::shared_ptr<VanethAccount> const& account, zdw::Project::ImportRequest request) override {
    // Keeps the request with its completion not yet called, which leaves the import pending until
    // the test calls it. The notification wakes a test that is already waiting in captured().
    if (capture) {
      std::lock_guard<std::mutex> lock(mutex);
      captured = std::make_shared<zdw::Project::ImportRequest>(std::move(request));
      capturedCondition.notify_all();
      return;
    }
    VanethImportHost::importProject(account, std::move(request));
  }

  bool accept = true;
  bool capture = false;
  std::mutex mutex;
  std::condition_variable capturedCondition;
  std::shared_ptr<zdw::Project::ImportRequest> captured;
  std::vector<std::string> alerts;
  std::vector<std::string> opened;
};

// Shared between the test and the import's completion through a shared_ptr, so a completion that
// comes after a failed assertion has ended the test still writes to live memory. An empty error
// means success once done is true; before that it means nothing.
struct ImportOutcome {
  std::mutex mutex;
  bool done = false;
  std::string pubId;
  std::string error;
};

class VanethImport : public VanethFixture {
protected:
  // A local project: main.tex, chapters/intro.tex, refs.bib, figures/plot.png, main.pdf and a
  // hidden file, every one a document of the project.
  void makeLocalProject(bool withBinaries) {
    local = scratch.path("local");
    writeFile(local + "/main.tex", "\\documentclass{article}\n\\begin{document}\n\\input{chapters/intro}\n"
                                   "\\cite{knuth} \xC3\xA9t\xC3\xA9\n\\bibliographystyle{plain}\\bibliography{refs}\n"
                                   "\\end{document}\n");
    // The emoji takes four bytes in UTF-8 but two units in UTF-16, so a length counted in the
    // wrong unit on the way to the service and back would show up as changed text.
    writeFile(local + "/chapters/intro.tex", "Intro \xF0\x9F\x98\x80 text.\n");
    writeFile(local + "/refs.bib", "@book{knuth, author={Donald Knuth}, title={The \\TeX book}, year={1984}}\n");
    // Listed among the documents below like the others, so its absence from the import comes from
    // its name and not from a missing entry.
    writeFile(local + "/.hidden.tex", "secret\n");
    // A new workspace for each call, so saves, hidden and closed start again from zero when a test
    // calls this twice. The host is kept, which is why such tests clear its alerts in between.
    workspace = std::make_shared<FakeImportWorkspace>();
    workspace->item = makeFileSystemItem(hxc::String(local + "/main.tex"), FileSystem::kIdentifierLocal);
    workspace->rootPath = hxc::String(local + "/main.tex");
    for (char const* name : {"main.tex", "chapters/intro.tex", "refs.bib", ".hidden.tex"}) {
      workspace->documents.push_back(hxc::String(local + "/" + name));
    }
    if (withBinaries) {
      // The eight bytes are the PNG signature, but what follows is plain text. That is enough for
      // an upload and a hash, not for typesetting, so the PDF test brings a real picture.
      writeFile(local + "/figures/plot.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
      writeFile(local + "/main.pdf", "%PDF-1.5");
      workspace->documents.push_back(hxc::String(local + "/figures/plot.png"));
      workspace->documents.push_back(hxc::String(local + "/main.pdf"));
    }
    workspace->documents.push_back(hxc::String(scratch.path("elsewhere.tex"))); // outside: left out
  }

  // The workspace and the host's switches must be set before the call, since the import may reach
  // the host before it returns. syncWaitSeconds limits how long the import waits for the new
  // project's changes to reach the web service.
  std::shared_ptr<ImportOutcome> startImport(double syncWaitSeconds = 20) {
    auto outcome = std::make_shared<ImportOutcome>();
    VanethAppUtils::importWorkspaceToVaneth(workspace, host, fileSystem, account,
                                            [outcome](hxc::String pubId, std::shared_ptr<hxc::BaseError<>> error) {
                                              std::lock_guard<std::mutex> lock(outcome->mutex);
                                              // done is set first, but the lock is held until
                                              // error is written, so a reader that sees done under
                                              // the lock also finds pubId and error complete.
                                              outcome->done = true;
                                              outcome->pubId = pubId.getStdString();
                                              outcome->error = error ? error->message.getStdString() : "";
                                            },
                                            syncWaitSeconds);
    return outcome;
  }

  bool finished(std::shared_ptr<ImportOutcome> const& outcome) {
    return vanethWaitUntil([&] {
      std::lock_guard<std::mutex> lock(outcome->mutex);
      return outcome->done;
    });
  }

  // A captured request holds its completion, which holds the import and with it this host.
  void TearDown() override {
    {
      // Breaks the ring host, request, completion, import, host; reference counting alone would
      // never free it.
      std::lock_guard<std::mutex> lock(host->mutex);
      host->captured.reset();
    }
    VanethFixture::TearDown();
  }

  // Gives null when no request came within kVanethPatience, so callers assert on it. A request
  // that arrived before the wait is found at once. Nothing clears the field between imports, so a
  // second capture in the same test would first return the earlier request.
  std::shared_ptr<zdw::Project::ImportRequest> captured() {
    std::unique_lock<std::mutex> lock(host->mutex);
    host->capturedCondition.wait_for(lock, kVanethPatience, [&] { return host->captured != nullptr; });
    return host->captured;
  }

  std::string local;
  std::shared_ptr<FakeImportWorkspace> workspace;
  std::shared_ptr<FakeImportHost> host = std::make_shared<FakeImportHost>();
};

TEST_F(VanethImport, TheRequestNamesEveryTopLevelItemByKind) {
  makeLocalProject(true);
  host->capture = true;
  auto outcome = startImport();
  auto request = captured();
  ASSERT_TRUE(request);
  EXPECT_EQ(workspace->saves.load(), 1);
  EXPECT_EQ(workspace->shown, std::vector<std::string>{"Importing files..."});
  EXPECT_EQ(request->rootFileName.getStdString(), "main.tex");
  // The request points into the temporary copy and not at the local file, so the content is
  // compared and the copy's folder is worked out from this path further down.
  EXPECT_EQ(readFile(request->rootFilePath.getStdString()), readFile(local + "/main.tex"));
  // Named after the project's folder, not a made-up name.
  EXPECT_EQ(request->title.getStdString(), std::filesystem::path(local).filename().string());
  std::map<std::string, int> kinds;
  for (auto const& entry : request->entries) {
    kinds[entry->destinationPath().getStdString()] = entry->type();
    EXPECT_TRUE(hxc::itemExistsAtPath(entry->sourcePath())) << entry->sourcePath().getStdString();
  }
  // main.tex is missing because it travels as the root file, and .hidden.tex because it is hidden.
  // chapters/intro.tex appears just through its folder, and main.pdf counts as typeset output
  // because it carries the root's name, main.tex giving main.pdf.
  std::map<std::string, int> const expected{{"chapters", zdw::Project::PathImport::kFolder},
                                            {"figures", zdw::Project::PathImport::kFolder},
                                            {"refs.bib", zdw::Project::PathImport::kSyncFile},
                                            {"main.pdf", zdw::Project::PathImport::kTypesetOutput}};
  EXPECT_EQ(kinds, expected);
  hxc::String const folder = request->rootFilePath.stringByDeletingLastPathComponent();
  EXPECT_TRUE(folder.lastPathComponent().hasPrefix(hxc::String("import-")));
  // The folder entry names just figures, so the file inside it has to be looked up in the copy.
  EXPECT_TRUE(hxc::fileExistsAtPath(folder.stringByAppendingPathComponent(hxc::String("figures/plot.png"))));
  EXPECT_FALSE(hxc::itemExistsAtPath(folder.stringByAppendingPathComponent(hxc::String("elsewhere.tex"))));

  // The web client reports the (existing) project: the local window closes, the cloud one opens.
  request->completion(projectPubId, nullptr);
  ASSERT_TRUE(finished(outcome));
  EXPECT_EQ(outcome->error, "");
  EXPECT_EQ(outcome->pubId, projectPubId.getStdString());
  EXPECT_TRUE(workspace->closed.load());
  EXPECT_EQ(host->opened, std::vector<std::string>{projectPubId.getStdString()});
  EXPECT_EQ(workspace->hidden.load(), 1);
  EXPECT_FALSE(hxc::itemExistsAtPath(folder)); // the copy is gone after success
}

TEST_F(VanethImport, ImportsTextProjectsThatOpenThroughTheFileSystem) {
  makeLocalProject(false);
  // SetUp leaves this handler unset. The tests that run a real import set it before they start, so
  // that the text of sync files can go to the collaboration server, and clear it again at the end.
  cache()->setSyncContentHandler(account->store);
  auto outcome = startImport();
  ASSERT_TRUE(finished(outcome));
  ASSERT_EQ(outcome->error, "");
  hxc::String const P(outcome->pubId);
  EXPECT_EQ(host->opened, std::vector<std::string>{outcome->pubId});
  EXPECT_EQ(workspace->hidden.load(), 1);
  EXPECT_EQ(listing(P), "chapters/ main.tex refs.bib");
  EXPECT_EQ(listing(P + "/chapters"), "intro.tex");

  for (char const* name : {"main.tex", "chapters/intro.tex", "refs.bib"}) {
    auto [session, error] = open(P + "/" + name);
    ASSERT_TRUE(session) << name << ": " << (error ? error->message.getStdString() : "");
    auto [data, readError] = session->getContents();
    EXPECT_EQ(readError, nullptr);
    // Compared byte for byte, which covers the accented letters of main.tex and the emoji of the
    // chapter.
    EXPECT_EQ(vanethText(data), readFile(local + "/" + name)) << name;
    controller->closeFile(session);
  }
  auto const served = web->projectStore().projects();
  // The fixture's own project and the imported one; 3 would mean that the import created a project
  // twice.
  EXPECT_EQ(served.size(), 2u);
  cache()->setSyncContentHandler(nullptr);
}

// The import's pictures go up through the project cache's asset manager (the one the file
// system's edit sessions use), and their records carry the uploaded bytes' hash; when the asset
// service cannot be reached the import ends with the upload's failure.
TEST_F(VanethImport, PicturesGoUpThroughTheProjectCachesAssetManager) {
  // A null manager is refused with an error and must leave the earlier one in place, which the
  // next line checks.
  EXPECT_EQ(cache()->setAssetManager(nullptr)->message.getStdString(), "Asset manager is nil.");
  EXPECT_EQ(account->assetManager(), account->assets);
  makeLocalProject(true);
  std::string const picture = readFile(local + "/figures/plot.png");
  cache()->setSyncContentHandler(account->store);
  auto outcome = startImport();
  ASSERT_TRUE(finished(outcome));
  ASSERT_EQ(outcome->error, "");
  hxc::String const P(outcome->pubId);
  // 1 and not 2: main.pdf is in the project's listing below, but as typeset output it does not go
  // to the asset service.
  EXPECT_EQ(assetService.storedCount(), 1u);
  std::shared_ptr<zdw::Project> served;
  for (auto const& candidate : web->projectStore().projects()) {
    served = candidate->pub_id == P ? candidate : served;
  }
  ASSERT_TRUE(served);
  auto const record = served->fileAtPath(hxc::String("figures/plot.png")).first;
  ASSERT_TRUE(record);
  // An asset is recorded as the SHA-512 of its bytes in hexadecimal, so equality here proves that
  // the record belongs to this picture's content and not merely to its name.
  EXPECT_EQ(record->asset.getStdString(), zdw::test::sha512Hex(picture));
  EXPECT_EQ(listing(P), "figures/ chapters/ main.tex refs.bib main.pdf");
  auto [session, error] = open(P + "/figures/plot.png");
  ASSERT_TRUE(session) << (error ? error->message.getStdString() : "");
  EXPECT_EQ(vanethText(session->getContents().first), picture);
  controller->closeFile(session);

  zdw::test::ServiceKnobs unreachable;
  unreachable.dropConnections = true;
  assetService.setKnobs(unreachable);
  makeLocalProject(true);
  writeFile(local + "/figures/plot.png", picture + "more pixels"); // not uploaded before
  host->alerts.clear();
  auto failed = startImport();
  ASSERT_TRUE(finished(failed));
  // The error names figures, not figures/plot.png, because the folder is the entry of the request
  // that failed.
  EXPECT_EQ(failed->error, "Failed to import item figures");
  // Both counts still stand at the first import's 1: the failed one stored no asset and opened no
  // project.
  EXPECT_EQ(assetService.storedCount(), 1u);
  EXPECT_TRUE(host->opened.size() == 1u);
  cache()->setSyncContentHandler(nullptr);
}

// With item left null and both rootPath and documents empty, the text is all the import has to go
// on. It must write that text to a file of its own, as the web client takes a path for the root.
TEST_F(VanethImport, AnUnsavedDocumentBecomesRootTex) {
  workspace = std::make_shared<FakeImportWorkspace>();
  workspace->text = hxc::String("Unsaved \xE2\x88\x80 text\n");
  host->capture = true;
  auto outcome = startImport();
  auto request = captured();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->rootFileName.getStdString(), "root.tex");
  // No folder to name it after: a dated name.
  EXPECT_TRUE(request->title.hasPrefix(hxc::String("New Project (Imported on "))) << request->title.getStdString();
  EXPECT_EQ(readFile(request->rootFilePath.getStdString()), "Unsaved \xE2\x88\x80 text\n");
  EXPECT_TRUE(request->entries.empty());
  request->completion(projectPubId, nullptr);
  ASSERT_TRUE(finished(outcome));
  EXPECT_FALSE(workspace->closed.load()); // the unsaved window stays open
  EXPECT_EQ(host->opened, std::vector<std::string>{projectPubId.getStdString()});
}

TEST_F(VanethImport, RefusalsAndFailuresReachTheUser) {
  // Already a cloud project.
  workspace = std::make_shared<FakeImportWorkspace>();
  // The item carries the cloud file system's identifier instead of kIdentifierLocal, and its path
  // starts with the project's id, which the alert then quotes.
  workspace->item = makeFileSystemItem(projectPubId + "/main.tex", fileSystem->identifier());
  VanethAppUtils::attemptToIimportWorkspaceToVaneth(workspace, host, fileSystem, account, nullptr);
  ASSERT_EQ(host->alerts.size(), 1u);
  EXPECT_EQ(host->alerts[0], "Cannot import an exsiting Zendri Vaneth project / The project appears to be under "
                             "Zendri Vaneth as " + projectPubId.getStdString());

  // Declined: nothing happens. Without an account: the user is asked to sign in.
  makeLocalProject(false);
  host->alerts.clear();
  // Stays false for the rest of the test. That does no harm, since importWorkspaceToVaneth, used
  // from here on, asks no question: the exact alert lists below contain none.
  host->accept = false;
  VanethAppUtils::attemptToIimportWorkspaceToVaneth(workspace, host, fileSystem, account, nullptr);
  ASSERT_EQ(host->alerts.size(), 1u);
  EXPECT_EQ(host->alerts[0], "? Import this project, including all subfiles to Zendri Vaneth? [Import|Cancel]");
  EXPECT_EQ(workspace->saves.load(), 0);
  host->alerts.clear();
  auto outcome = std::make_shared<ImportOutcome>();
  // The outcome is read right after the call without a wait, so this refusal has to complete
  // before importWorkspaceToVaneth returns.
  VanethAppUtils::importWorkspaceToVaneth(workspace, host, fileSystem, nullptr, [outcome](auto, auto error) {
    outcome->error = error ? error->message.getStdString() : "";
  });
  EXPECT_EQ(host->alerts, std::vector<std::string>{"Sign in required / Please sign in to Zendri Vaneth via the "
                                                   "Organiser window."});
  EXPECT_EQ(outcome->error, "Not signed in to Zendri Vaneth.");

  // No root file among the documents.
  host->alerts.clear();
  // The workspace's item and rootPath still name main.tex; it is just no longer among the
  // documents.
  workspace->documents = {hxc::String(local + "/refs.bib")};
  auto noRoot = startImport();
  ASSERT_TRUE(finished(noRoot));
  EXPECT_EQ(noRoot->error, "Root file not found in the project.");
  EXPECT_EQ(host->alerts, std::vector<std::string>{"Import failed / Root file not found in the project."});
  // The declined import and the one without an account used this workspace too, so a total of 1
  // shows that just the import that really started took a message down.
  EXPECT_EQ(workspace->hidden.load(), 1);

  // The web client's failure.
  makeLocalProject(false);
  host->alerts.clear();
  host->capture = true;
  auto failed = startImport();
  auto request = captured();
  ASSERT_TRUE(request);
  request->completion(hxc::String(), hxc::makeError(hxc::String("refused"), zdw::kImportOtherFailure));
  ASSERT_TRUE(finished(failed));
  // The client's own text, "refused", does not reach the user. The number in brackets tells this
  // failure from changes that did not arrive in time, which give (2).
  EXPECT_EQ(host->alerts,
            std::vector<std::string>{"Failed to import project / Project could not be imported due to an internal "
                                     "error (1)."});
  EXPECT_EQ(workspace->hidden.load(), 1);
  EXPECT_TRUE(host->opened.empty());
}

TEST_F(VanethImport, AServiceThatNeverDrainsEndsTheImport) {
  makeLocalProject(false);
  host->capture = true;
  goOffline();
  // Has to follow goOffline, or the change could reach the service at once. Creating the file
  // still succeeds offline, because the change is just queued, and that queued change is what the
  // import then waits for in vain.
  ASSERT_EQ(controller->createFile(projectPubId + "/pending.tex"), nullptr); // stays queued
  auto outcome = startImport(0.3);
  auto request = captured();
  ASSERT_TRUE(request);
  // The web client reports success, so the failure below can come just from the wait for the
  // queue, which startImport cut to 0.3 seconds.
  request->completion(projectPubId, nullptr);
  ASSERT_TRUE(finished(outcome));
  EXPECT_EQ(outcome->error, "The imported project's changes did not reach the web service in time.");
  EXPECT_EQ(host->alerts, std::vector<std::string>{"Failed to import project / Project could not be imported due "
                                                   "to an internal error (2)."});
  EXPECT_EQ(workspace->hidden.load(), 1);
  // The local window must stay open, so the user keeps the project that did not get across.
  EXPECT_FALSE(workspace->closed.load());
  // Lets the queued file go out, so that the wait for idleness in TearDown can end early.
  goOnline();
}

TEST(VanethImportFolders, ImportsInOneSecondGetFoldersOfTheirOwn) {
  // A set drops duplicates: five folders made in quick succession give a size of 5 just when no
  // two share a name.
  std::set<std::string> folders;
  for (int i = 0; i < 5; ++i) {
    auto [folder, error] = VanethAppUtils::makeImportFolder();
    ASSERT_EQ(error, nullptr);
    EXPECT_TRUE(hxc::folderExistsAtPath(folder));
    EXPECT_EQ(folder.stringByDeletingLastPathComponent().lastPathComponent().getStdString(),
              "zendri-vaneth-temporary-imports");
    folders.insert(folder.getStdString());
  }
  EXPECT_EQ(folders.size(), 5u);
  // This test has no fixture and so no scratch folder that would take these away; it removes them
  // itself.
  for (auto const& folder : folders) {
    std::filesystem::remove_all(folder);
  }
}

} // namespace
} // namespace zd::test

namespace zd::test {
namespace {

// The hxt-tex tool beside the test program.
std::string vanethToolPath() {
  // /proc/self/exe is Linux's link to the running program. canonical resolves it, so the tool is
  // found whatever the working directory is.
  return (std::filesystem::canonical("/proc/self/exe").parent_path() / "hxt-tex").string();
}

// Typesets folder/main.tex with our engine into folder/out; the PDF's bytes, empty on failure.
std::string vanethTypeset(std::string const& folder) {
  // One date for every run, so that two runs of the same project give the same bytes (the
  // document information can sit inside a compressed object stream).
  std::string const command = "cd '" + folder + "' && SOURCE_DATE_EPOCH=1700000000 '" + vanethToolPath() +
                              "' --fmt latex.dgst --output-dir out main.tex > out.log 2>&1 </dev/null";
  // Standard input comes from /dev/null, so a TeX error that asks for input meets the end of the
  // file instead of hanging the test. The output goes to out.log beside main.tex, which the caller
  // prints when the result is empty.
  std::filesystem::create_directories(folder + "/out");
  if (std::system(command.c_str()) != 0) {
    return std::string();
  }
  return readFile(folder + "/out/main.pdf");
}

// The PDF without what differs from run to run: the creation and change dates and the
// document's ID.
std::string vanethWithoutRunStamps(std::string pdf) {
  // The key is kept through $1 and just the date in the brackets goes. The search sees plain
  // bytes, so a date inside a compressed stream is not found; that is why the fixed date in
  // vanethTypeset is needed as well.
  pdf = std::regex_replace(pdf, std::regex("/(CreationDate|ModDate) \\(D:[0-9Z+'-]*\\)"), "/$1 ()");
  return std::regex_replace(pdf, std::regex("/ID \\[<[0-9a-fA-F]*><[0-9a-fA-F]*>\\]"), "/ID []");
}

// Every file of the project, read through the file system into the folder.
void vanethCopyOut(VanethFileSystem& fileSystem, hxc::String const& path, std::string const& folder) {
  // Returns void because gtest's ASSERT macros need it. A failed ASSERT leaves just the current
  // call, so after a failure in a subfolder the callers above carry on with their next item.
  auto [items, error] = fileSystem.contentsOfDirectory(makeFileSystemItem(path, fileSystem.identifier()));
  ASSERT_EQ(error, nullptr);
  for (auto const& item : items) {
    std::string const target = folder + "/" + item->path.lastPathComponent().getStdString();
    if (fileSystem.itemExistsAtPathAndIsDirectory(item->path).second) {
      std::filesystem::create_directories(target);
      vanethCopyOut(fileSystem, item->path, target);
      continue;
    }
    std::shared_ptr<hxc::Data> data;
    bool done = false;
    fileSystem.readData(item->path, [&](auto read, auto readError) {
      EXPECT_EQ(readError, nullptr) << item->path.getStdString();
      data = read;
      done = true;
    });
    // Runs the main loop while waiting, unlike vanethWaitUntil, which just sleeps, so a reply
    // posted to that loop can arrive. data and done are locals captured by reference, so the reply
    // has to come before this scope ends.
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }, std::chrono::milliseconds(20000)));
    writeFile(target, vanethText(data));
  }
}

// A project with a subfolder, a .bib and a picture, imported, opened through the file system and
// typeset by our engine, gives the PDF of the local copy.
TEST_F(VanethImport, TheImportedProjectTypesetsToTheLocalCopysPDF) {
  // A small picture of the installed TeX distribution (the alertmessage package's).
  std::string const picture = readFile("/usr/share/texlive/texmf-dist/tex/latex/alertmessage/img/alertmessage-error.png");
  if (picture.empty() || !std::filesystem::exists(vanethToolPath())) {
    GTEST_SKIP() << "needs the distribution's picture and the hxt-tex tool";
  }
  // false leaves out the fake picture, which has no image data, and the fake main.pdf.
  makeLocalProject(false);
  // Replaces the shorter main.tex with one that draws on the chapter, the bibliography and the
  // picture, so a file lost or changed by the import should show in the PDF.
  writeFile(local + "/main.tex",
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n\\section{Caf\xC3\xA9}\n"
            "\\input{chapters/intro}\nSee \\cite{knuth}.\n\n\\includegraphics{figures/plot.png}\n"
            "\\bibliographystyle{plain}\\bibliography{refs}\n\\end{document}\n");
  writeFile(local + "/chapters/intro.tex", "Some introductory text for the chapter, long enough to fill a line.\n");
  writeFile(local + "/figures/plot.png", picture);
  workspace->documents.push_back(hxc::String(local + "/figures/plot.png"));
  cache()->setSyncContentHandler(account->store);
  auto outcome = startImport();
  ASSERT_TRUE(finished(outcome));
  ASSERT_EQ(outcome->error, "");
  hxc::String const P(outcome->pubId);
  EXPECT_EQ(assetService.storedCount(), 1u); // the picture went up with the import
  // Nothing may still be on its way to the service when the project is copied out below.
  ASSERT_TRUE(drained());

  std::string const fromCloud = scratch.path("from-cloud");
  std::filesystem::create_directories(fromCloud);
  vanethCopyOut(*fileSystem, P, fromCloud);
  EXPECT_EQ(readFile(fromCloud + "/figures/plot.png"), picture);
  EXPECT_EQ(readFile(fromCloud + "/refs.bib"), readFile(local + "/refs.bib"));

  std::string const localPDF = vanethTypeset(local);
  std::string const cloudPDF = vanethTypeset(fromCloud);
  ASSERT_FALSE(localPDF.empty()) << readFile(local + "/out.log");
  ASSERT_FALSE(cloudPDF.empty()) << readFile(fromCloud + "/out.log");
  // Without this check, two PDFs that both lack the picture would still be equal and the test
  // would pass.
  EXPECT_NE(localPDF.find("/Image"), std::string::npos); // the picture is in it
  EXPECT_EQ(localPDF.size(), cloudPDF.size());
  // EXPECT_TRUE on the comparison reports just a false, where EXPECT_EQ would print the bytes of
  // both PDFs.
  EXPECT_TRUE(vanethWithoutRunStamps(localPDF) == vanethWithoutRunStamps(cloudPDF));
  cache()->setSyncContentHandler(nullptr);
}

} // namespace
} // namespace zd::test
