// Importing local files into a new cloud project against the loopback web service: the folder
// tree and files are created, the sync files' texts are written (with the service's ids and
// access keys) only after every create is confirmed, and each kind of failure ends the import
// with its message.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/system/FileUtilities.h"
#include "tests/web/ProjectCacheTestSupport.h"
#include "web/ProjectImport.h"

namespace zdw {
namespace {

// The live-document store as the import sees it: records the texts written.
class ImportRecordingHandler : public SyncContentHandler {
public:
  // A null error means success. This callback and the two after it accept what they are told and
  // record nothing, so the list of writes holds texts from writeSyncText alone.
  std::shared_ptr<hxc::BaseError<>> handleRemoteFilePathUpdates(std::vector<RemoteFilePathUpdate> const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseError<>> handleRemotelyDeletedFiles(std::vector<int64_t> const&) override { return nullptr; }
  std::shared_ptr<hxc::BaseError<>> offlineFileDidGainFirmId(hxc::String const&, int64_t, int64_t, hxc::String const&,
                                                             hxc::String const&) override {
    return nullptr;
  }
  // A refused text returns before the push, so it leaves no trace in the recorded writes. The
  // comparison takes the whole text, and while failingText is empty it matches an empty text; the
  // fixture's source files therefore all have content.
  std::shared_ptr<hxc::BaseError<>> writeSyncText(int64_t fileId, hxc::String const& accessKey,
                                                  hxc::String const& text) override {
    std::lock_guard lock(_lock);
    if (text.getStdString() == failingText) {
      return hxc::makeError("refused");
    }
    // The three parts are joined as id|access key|text, the form the first test rebuilds from the
    // project's file records, so a wrong id, key or text shows up in one comparison.
    writes.push_back(std::to_string(fileId) + "|" + accessKey.getStdString() + "|" + text.getStdString());
    return nullptr;
  }
  // Hands out a copy made under the lock, so a test can index it without holding the lock.
  std::vector<std::string> written() {
    std::lock_guard lock(_lock);
    return writes;
  }
  std::string failingText;

private:
  std::mutex _lock;
  std::vector<std::string> writes;
};

// Gives each test its own service, client, cache and source folder. SetUp leaves the cache signed
// in, with its project list fetched and the recording handler installed, before any import runs.
class ProjectImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    static std::atomic<int> made{0};
    // The process id keeps test processes running side by side apart, and the counter keeps tests
    // within one process apart: process 4242 uses project-import-4242-0, then
    // project-import-4242-1.
    root = test::WebTestEnvironment::home() + "/project-import-" + std::to_string(getpid()) + "-" +
           std::to_string(made++);
    connectivity = test::onlineConnectivity();
    client = test::makeAPIClient(service.baseURL(), connectivity);
    ASSERT_EQ(client->updateCredentials(test::serviceCredentials(service.account())), nullptr);
    cache = test::makeProjectCache(root, client, service.account());
    // Waits for the list's answer, so an import does not start with that first request still out.
    // A failed ASSERT in SetUp also keeps the test body from running.
    ASSERT_TRUE(test::fetchProjectList(*cache));
    cache->setSyncContentHandler(handler);
    source = hxc::String(root + "-source");
    // Creates chapters on the way to chapters/sub. It has to come before the writes below, because
    // opening an ofstream creates a file but no folders.
    ASSERT_EQ(hxc::ensureFolderExists(source.stringByAppendingPathComponent("chapters/sub")), nullptr);
    write("main.tex", "\\documentclass{article}\n");
    write("refs.bib", "@book{a}\n");
    // The escapes are one four-byte UTF-8 character; the first test compares the written text byte
    // for byte, so a lossy conversion on the way would show.
    write("chapters/one.tex", "one \xF0\x9F\x98\x80\n");
    write("chapters/sub/two.tex", "two\n");
    // Lies inside the imported chapters folder, so that the first test can check that a folder
    // import leaves dot files out.
    write("chapters/.hidden", "never\n");
    write("main.pdf", "%PDF-1.4\n");
  }

  void write(std::string const& relative, std::string const& text) {
    std::ofstream(source.stringByAppendingPathComponent(hxc::String(relative)).getStdString()) << text;
  }

  // An empty destination means the same relative path as the source, so this helper cannot make an
  // entry whose destination is blank; the failure table builds that one directly.
  std::shared_ptr<PathImport> entry(std::string const& relative, PathImport::EType type,
                                    std::string destination = "") {
    return std::make_shared<PathImport>(source.stringByAppendingPathComponent(hxc::String(relative)),
                                        hxc::String(destination.empty() ? relative : destination), type);
  }

  // Runs the import and answers its report.
  std::pair<std::string, std::shared_ptr<hxc::BaseError<EImportResult>>> run(ProjectImportRequest request) {
    // The completion captures these locals by reference, so it must have run before importProject
    // returns. The count of exactly one checks that, and also that no import reports twice.
    std::pair<std::string, std::shared_ptr<hxc::BaseError<EImportResult>>> outcome;
    int calls = 0;
    request.completion = [&](hxc::String pubId, std::shared_ptr<hxc::BaseError<EImportResult>> error) {
      outcome = {pubId.getStdString(), error};
      ++calls;
    };
    cache->importProject(request);
    EXPECT_EQ(calls, 1);
    return outcome;
  }

  // Without entries this imports the root file alone. Tests add entries or change the texts before
  // handing it to run, which sets the completion.
  ProjectImportRequest request() {
    ProjectImportRequest made;
    made.title = "Imported";
    made.description = "From disk";
    made.rootFilePath = source.stringByAppendingPathComponent("main.tex");
    made.rootFileName = "main.tex";
    return made;
  }

  // Declared first so that it is destroyed last: the fixture lets go of its cache and client while
  // the service still exists.
  test::LoopbackWebService service{test::WebTestEnvironment::identity()};
  std::string root;
  hxc::String source;
  std::shared_ptr<hxc::ConnectivityProxy> connectivity;
  std::shared_ptr<APIClient> client;
  std::shared_ptr<ProjectCache> cache;
  std::shared_ptr<ImportRecordingHandler> handler = std::make_shared<ImportRecordingHandler>();
};

TEST_F(ProjectImportTest, ImportsTheTreeAndWritesTextsOnceConfirmed) {
  auto made = request();
  // The root file is not among the entries; it comes in through rootFilePath. The three entries
  // cover a single sync file, a folder to walk and a typeset output.
  made.entries = {entry("refs.bib", PathImport::kSyncFile), entry("chapters", PathImport::kFolder),
                  entry("main.pdf", PathImport::kTypesetOutput)};
  auto [pubId, error] = run(made);
  // The streamed message is evaluated only when the assertion fails, so the null error of a
  // successful import is not dereferenced.
  ASSERT_EQ(error, nullptr) << error->message;
  auto project = cache->projectByPubId(hxc::String(pubId));
  ASSERT_TRUE(project);
  EXPECT_EQ(project->title.getStdString(), "Imported");
  for (char const* path : {"refs.bib", "chapters/one.tex", "chapters/sub/two.tex", "main.pdf"}) {
    auto [file, fileError] = project->fileAtPath(hxc::String(path));
    EXPECT_TRUE(file) << path;
  }
  auto [hidden, hiddenError] = project->fileAtPath("chapters/.hidden");
  EXPECT_FALSE(hidden);
  EXPECT_EQ(project->fileAtPath("main.pdf").first->type, File::kTypeTypesetOutput);

  // The root file first, then the sync files in entry order, depth first; each under the
  // service's id with its access key.
  auto const writes = handler->written();
  // Four texts: the root file, refs.bib and the two under chapters. The typeset main.pdf is in the
  // project but gets no sync text. This must be an ASSERT, since the lambda below indexes the
  // list.
  ASSERT_EQ(writes.size(), 4u);
  auto expect = [&](size_t i, std::string const& path, std::string const& text) {
    auto file = path == "main.tex" ? project->rootFile() : project->fileAtPath(hxc::String(path)).first;
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(writes[i], std::to_string(file->id) + "|" + file->access_key.getStdString() + "|" + text) << path;
    // Ids made locally start at the floor, so an id below it shows that the service had confirmed
    // the file.
    EXPECT_LT(file->id, File::kUnsyncedIdFloor);
  };
  expect(0, "main.tex", "\\documentclass{article}\n");
  expect(1, "refs.bib", "@book{a}\n");
  expect(2, "chapters/one.tex", "one \xF0\x9F\x98\x80\n");
  expect(3, "chapters/sub/two.tex", "two\n");
}

TEST_F(ProjectImportTest, FailuresEndTheImportWithTheirMessages) {
  struct Case {
    char const* name;
    std::vector<std::shared_ptr<PathImport>> entries;
    char const* failingText;
    std::string message;
  };
  // Messages are compared whole and name the destination path, not the source; the blank
  // destination therefore leaves a trailing space. In the second case the source refs.bib exists,
  // so the absent folder "nowhere" is what fails.
  std::vector<Case> const cases = {
      {"missing source", {entry("absent.tex", PathImport::kSyncFile)}, "", "Failed to import item absent.tex"},
      {"no parent folder", {entry("refs.bib", PathImport::kSyncFile, "nowhere/refs.bib")}, "",
       "Failed to import item nowhere/refs.bib"},
      {"blank destination", {std::make_shared<PathImport>(source.stringByAppendingPathComponent("refs.bib"), "",
                                                          PathImport::kSyncFile)},
       "", "Failed to import item "},
      {"root text refused", {}, "\\documentclass{article}\n", "Failed to upload contents of the root file."},
      {"sub-file text refused", {entry("refs.bib", PathImport::kSyncFile)}, "@book{a}\n",
       "Failed to upload source subfile.refs.bib"},
  };
  for (auto const& c : cases) {
    handler->failingText = c.failingText;
    auto made = request();
    made.entries = c.entries;
    auto [pubId, error] = run(made);
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->code, kImportOtherFailure) << c.name;
    EXPECT_EQ(error->message.getStdString(), c.message) << c.name;
    // The id stays empty in the refused-text cases too, although creating the files comes before
    // writing their texts.
    EXPECT_EQ(pubId, "") << c.name;
  }
  handler->failingText.clear();

  // Blank title and description take their defaults.
  auto made = request();
  made.title = "";
  made.description = "";
  auto [pubId, error] = run(made);
  ASSERT_EQ(error, nullptr);
  auto project = cache->projectByPubId(hxc::String(pubId));
  ASSERT_TRUE(project);
  // With start position 0, rfind can match only at the beginning, so these two lines test the
  // prefix and leave the rest of the default open.
  EXPECT_EQ(project->title.getStdString().rfind("Imported Project - ", 0), 0u);
  EXPECT_EQ(project->description.getStdString().rfind("Imported on ", 0), 0u);

  // Offline, nothing is created.
  service.setOffline(true);
  // The client reads its status from this provider. The expected message is the import's own
  // prefix followed by the reason the project could not be created.
  connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  auto [offlineId, offlineError] = run(request());
  ASSERT_TRUE(offlineError);
  EXPECT_EQ(offlineError->message.getStdString(), "Failed to create project: You must be online to create new projects.");
}

} // namespace
} // namespace zdw
