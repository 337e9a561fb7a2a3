// The bundle stream, the bundles folder and the bundle manager, driven directly and against the
// loopback bundle server through the download manager.
#include "core/libraries/BundleManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Issue.h"
#include "common/system/BlobDB.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/DownloadManager.h"
#include "common/system/FSBlobDB.h"
#include "core/libraries/BundleListChoices.h"
#include "core/libraries/LocalBundleBlobDB.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/libraries/LoopbackBundleServer.h"
#include "tex/files/BlobbedPackfile.h"

namespace zd {
namespace {

using test::bundleRecord;
using test::LoopbackBundleServer;
using Status = BundleManagerState::Status;

std::shared_ptr<hxc::Reader> readerOver(std::string const& bytes) {
  auto reader = std::make_shared<hxc::DataReader>();
  reader->initWithData(std::make_shared<hxc::Data>(bytes.data(), bytes.size()));
  return reader;
}

std::string text(std::shared_ptr<hxc::Data> const& data) {
  return std::string(reinterpret_cast<char const*>(data->ptr()), data->size());
}

bool waitFor(std::function<bool()> const& condition) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(BundleStream, SplitsRecordsAndStopsAtTheFirstFault) {
  struct Case {
    char const* name;
    std::string stream;
    std::vector<std::string> blobs;
    bool wellFormed;
  };
  std::string const abc = bundleRecord("abc");
  Case const cases[] = {
      {"empty", "", {}, true},
      {"one record", abc, {"abc"}, true},
      {"empty record and another", bundleRecord("") + bundleRecord("xy\nz"), {"", "xy\nz"}, true},
      {"fewer than ten trailing bytes are ignored", abc + "00000", {"abc"}, true},
      {"tenth byte not a line feed", abc + "000000003xabc\n", {"abc"}, false},
      {"a sign is no length", abc + "-00000003\nabc\n", {"abc"}, false},
      // Fault: a length padded with blanks instead of zeros was taken for a bad header, so a
      // server that pads so had every answer refused.
      {"blank-padded length", "        3\nabc\n", {"abc"}, true},
      {"length padded on the right", "3        \nabc\n" + bundleRecord("d"), {"abc", "d"}, true},
      {"plus sign and blanks", "    +0003\nabc\n", {"abc"}, true},
      {"only blanks are no length", abc + "         \nabc\n", {"abc"}, false},
      {"a blank between digits", abc + "0000 0003\nabc\n", {"abc"}, false},
      {"a plus sign after the digits", abc + "00000003+\nabc\n", {"abc"}, false},
      {"final line feed missing", abc + "000000002\nxy", {"abc", "xy"}, false},
      {"record closed by another byte", "000000002\nxyz", {"xy"}, false},
      {"promises more than remains", abc + "000000009\nabc\n", {"abc"}, false},
      {"promises far more than the stream holds", "999999999\nabc\n", {}, false},
  };
  for (Case const& c : cases) {
    bool wellFormed = !c.wellFormed;
    auto const blobs = BundleManager::splitIntoBlobs(readerOver(c.stream), &wellFormed);
    std::vector<std::string> texts;
    for (auto const& blob : blobs) {
      texts.push_back(text(blob));
    }
    EXPECT_EQ(texts, c.blobs) << c.name;
    EXPECT_EQ(wellFormed, c.wellFormed) << c.name;
  }
}

TEST(BundleStream, RequestNamesTheFirstHundredHashesInOrder) {
  std::set<std::string> hashes;
  for (int i = 0; i < 150; ++i) {
    char digits[48];
    std::snprintf(digits, sizeof digits, "%040X", 149 - i);
    hashes.insert(digits);
  }
  std::string const url = BundleManager::requestURL("http://127.0.0.1:9", hashes).getStdString();
  std::string const prefix = "http://127.0.0.1:9/blob/";
  ASSERT_EQ(url.rfind(prefix, 0), 0U) << url;
  std::string const names = url.substr(prefix.size());
  ASSERT_EQ(names.size(), 100U * 40);
  EXPECT_EQ(names.substr(0, 40), std::string(40, '0'));
  EXPECT_EQ(names.substr(99 * 40), *std::next(hashes.begin(), 99));
}

TEST(BundleStream, OnlyHexadecimalNamesCountAsIndexFiles) {
  test::ScratchFolder folder;
  std::string const upper(40, 'A');
  std::string const lower = "0123456789abcdef0123456789abcdef01234567";
  for (std::string const& name : {std::string("readme.txt"), std::string(39, 'G') + "A", upper, lower,
                                 std::string(41, 'A')}) {
    test::writeFile(folder.path(name), "x");
  }
  std::filesystem::create_directories(folder.path("Blobs"));
  std::set<std::string> found;
  for (auto const& path : BundleManager::installedIndexPaths(folder.root())) {
    found.insert(path.lastPathComponent().getStdString());
  }
  EXPECT_EQ(found, (std::set<std::string>{upper, lower}));
}

// Regression: the test build mode's placeholder server (no host) was asked for bundles, and every
// run printed the failed download on the error stream.
TEST(BundleStream, AServerWithoutAHostIsNoServer) {
  struct Case {
    char const* url;
    char const* expected;
  } const cases[] = {
      {"http://:5000/", ""},
      {"https://", ""},
      {"", ""},
      {"bundles.zendri.example", ""},
      {"https://bundles.zendri.example", "https://bundles.zendri.example"},
      {"http://127.0.0.1:5000/", "http://127.0.0.1:5000/"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(BundleManager::reachableServerURL(hxc::String(c.url)).getStdString(), c.expected) << c.url;
  }
}

TEST(BundleStream, StateTextAndComparison) {
  BundleManagerState const state(Status::DownloadingFiles, 100, 250);
  EXPECT_EQ(state.progressText().getStdString(), "100 / 250");
  EXPECT_DOUBLE_EQ(state.progress(), 0.4);
  EXPECT_TRUE(state != BundleManagerState(Status::DownloadingFiles, 101, 250));
  EXPECT_TRUE(state != BundleManagerState(Status::FetchingIndices, 100, 250));
  EXPECT_FALSE(state != BundleManagerState(Status::DownloadingFiles, 100, 250));
}

// A manager over a packfile of its own in a scratch bundles folder, fed from the loopback
// bundle server's bundles.
class BundleManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    server = std::make_unique<LoopbackBundleServer>(std::map<std::string, std::map<std::string, std::string>>{
        {"base", {{"tex/latex/base/basefile.sty", "% base\n"}}},
        {"alpha", {{"tex/latex/alpha/alpha.sty", "% alpha one\n"}, {"tex/latex/alpha/alpha2.sty", "% alpha two\n"}}},
        {"beta", {{"tex/latex/beta/beta.sty", "% beta\n"}}},
    });
    ASSERT_TRUE(server->started());
    std::string const listText = server->bundleListText();
    hxc::DataReader reader;
    reader.initWithData(std::make_shared<hxc::Data>(listText.data(), listText.size()));
    ASSERT_TRUE(list.initWithReader(reader));
    choices = std::make_shared<BundleListChoices>(list);
    blobs = std::make_shared<hxc::FSBlobDB>();
    ASSERT_EQ(blobs->init(folder.path("Bundles/Blobs")), nullptr);
    packfile = std::make_shared<hxt::BlobbedPackfile>();
    ASSERT_EQ(packfile->init(blobs, nullptr, nullptr, "/hxtpackfile/"), nullptr);
  }

  void makeManager(std::shared_ptr<hxc::DownloadManager> downloads = nullptr) {
    manager = std::make_shared<BundleManager>();
    ASSERT_EQ(manager->init(packfile, list, choices, std::move(downloads), folder.path("Bundles"), server->baseURL()),
              nullptr);
    token = manager->bundleManagerChangeObservable()->addObserverBlock([this] {
      std::lock_guard<std::mutex> lock(statesMutex);
      states.push_back(manager->currentState().status());
    });
  }

  // Asks for downloads and answers them with the server's stream, spoiled by the fault.
  std::vector<hxc::Download> askAndAnswer(std::string const& tail = "", bool dropFinalLineFeed = false) {
    auto downloads = manager->getDownloads();
    for (auto const& download : downloads) {
      std::string const url = download.url().getStdString();
      std::string body = server->streamFor(url.substr(url.rfind('/') + 1)) + tail;
      if (dropFinalLineFeed) {
        body.pop_back();
      }
      manager->handleCompletedDownload(download, std::make_shared<hxc::Data>(body.data(), body.size()));
    }
    return downloads;
  }

  bool resolves(std::string const& packedPath) {
    return packfile->readFileAtPath(hxc::String("/hxtpackfile/" + packedPath)).file != nullptr;
  }

  std::vector<std::string> issueTitles() {
    std::vector<std::shared_ptr<hxc::Issue>> issues;
    manager->calculateIssues(issues);
    std::vector<std::string> titles;
    for (auto const& issue : issues) {
      titles.push_back(issue->title().getStdString());
    }
    return titles;
  }

  void selectAndInstall(std::string const& identifier) {
    choices->selectBundle(list.bundleById(hxc::String(identifier)));
    askAndAnswer(); // the index
    askAndAnswer(); // its blobs
    ASSERT_TRUE(manager->getDownloads().empty());
  }

  std::string indexPath(std::string const& identifier) {
    return folder.path("Bundles/" + server->bundle(identifier).indexHash);
  }

  test::ScratchFolder folder;
  std::unique_ptr<LoopbackBundleServer> server;
  BundleList list;
  std::shared_ptr<BundleListChoices> choices;
  std::shared_ptr<hxc::FSBlobDB> blobs;
  std::shared_ptr<hxt::BlobbedPackfile> packfile;
  std::shared_ptr<BundleManager> manager;
  std::shared_ptr<hxc::Deferred> token;
  std::mutex statesMutex;
  std::vector<Status> states;
};

TEST_F(BundleManagerTest, SelectingABundleFetchesItsIndexThenItsFiles) {
  makeManager();
  // The base bundle's index always counts as installed: nothing to fetch.
  EXPECT_TRUE(manager->getDownloads().empty());
  EXPECT_EQ(manager->currentState().status(), Status::UpToDate);

  choices->selectBundle(list.bundleById("alpha"));
  auto downloads = askAndAnswer();
  ASSERT_EQ(downloads.size(), 1U);
  EXPECT_EQ(downloads[0].url().getStdString(), server->baseURL() + "/blob/" + server->bundle("alpha").indexHash);
  EXPECT_TRUE(std::filesystem::exists(indexPath("alpha")));
  EXPECT_FALSE(resolves(server->bundle("alpha").packedPaths[0]));

  downloads = askAndAnswer();
  ASSERT_EQ(downloads.size(), 1U);
  EXPECT_EQ(manager->currentState(), BundleManagerState(Status::DownloadingFiles, 0, 2));
  for (auto const& path : server->bundle("alpha").packedPaths) {
    EXPECT_TRUE(resolves(path)) << path;
  }
  EXPECT_TRUE(manager->getDownloads().empty());
  EXPECT_EQ(manager->currentState().status(), Status::UpToDate);
  EXPECT_EQ(states, (std::vector<Status>{Status::FetchingIndices, Status::DownloadingFiles, Status::UpToDate}));

  // A new manager over the same folder uses the installed index at once.
  auto packfile2 = std::make_shared<hxt::BlobbedPackfile>();
  ASSERT_EQ(packfile2->init(blobs, nullptr, nullptr, "/hxtpackfile/"), nullptr);
  auto manager2 = std::make_shared<BundleManager>();
  ASSERT_EQ(manager2->init(packfile2, list, choices, nullptr, folder.path("Bundles"), server->baseURL()), nullptr);
  EXPECT_EQ(packfile2->containedIndexHashes(), (std::set<std::string>{server->bundle("alpha").indexHash}));
}

// Guards against asking a bundle server the deployment never set: without one, the bundles come
// from a bundle server's folder on this machine, filed as a download would file them, and a
// folder that lacks a chosen bundle's blob shows as a failed download.
TEST_F(BundleManagerTest, ALocalBundleFolderFillsTheTreeWithoutAServer) {
  manager = std::make_shared<BundleManager>();
  ASSERT_EQ(manager->init(packfile, list, choices, nullptr, folder.path("Bundles"), hxc::String()), nullptr);
  std::string const local = folder.path("bundle-server");
  std::filesystem::create_directories(local);
  std::filesystem::copy(server->blobFolder(), local + "/Blobs", std::filesystem::copy_options::recursive);
  std::filesystem::remove(local + "/Blobs/" + server->bundle("beta").indexHash);
  EXPECT_NE(manager->useLocalBundleFolder(hxc::String(folder.path("nowhere"))), nullptr);
  ASSERT_EQ(manager->useLocalBundleFolder(hxc::String(local)), nullptr);
  choices->selectBundle(list.bundleById("alpha"));
  manager->fetchLocallyNow();
  EXPECT_TRUE(std::filesystem::exists(indexPath("alpha")));
  for (auto const& path : server->bundle("alpha").packedPaths) {
    EXPECT_TRUE(resolves(path)) << path;
  }
  EXPECT_EQ(manager->currentState().status(), Status::UpToDate);
  EXPECT_TRUE(issueTitles().empty());
  choices->selectBundle(list.bundleById("beta"));
  manager->fetchLocallyNow();
  EXPECT_FALSE(std::filesystem::exists(indexPath("beta")));
  EXPECT_EQ(issueTitles(), std::vector<std::string>{"Download Failed"});
  EXPECT_TRUE(server->requests().empty());
}

// The application's packed tree reads the bundle folder's blobs in place: choosing a bundle
// files its index alone, and the user's store never takes (nor removes) the folder's blobs.
TEST_F(BundleManagerTest, TheBundleFolderIsReadInPlace) {
  auto folderStore = std::make_shared<hxc::FSBlobDB>();
  ASSERT_EQ(folderStore->init(server->blobFolder()), nullptr);
  auto layered = std::make_shared<LocalBundleBlobDB>(blobs, folderStore);
  packfile = std::make_shared<hxt::BlobbedPackfile>();
  ASSERT_EQ(packfile->init(layered, nullptr, nullptr, "/hxtpackfile/"), nullptr);
  manager = std::make_shared<BundleManager>();
  ASSERT_EQ(manager->init(packfile, list, choices, nullptr, folder.path("Bundles"), hxc::String()), nullptr);
  std::string const local = folder.path("bundle-server");
  std::filesystem::create_directories(local);
  std::filesystem::create_symlink(server->blobFolder(), local + "/Blobs");
  ASSERT_EQ(manager->useLocalBundleFolder(hxc::String(local)), nullptr);
  auto const before = blobs->allHashes();
  choices->selectBundle(list.bundleById("alpha"));
  manager->fetchLocallyNow();
  EXPECT_TRUE(std::filesystem::exists(indexPath("alpha")));
  for (auto const& path : server->bundle("alpha").packedPaths) {
    EXPECT_TRUE(resolves(path)) << path;
  }
  EXPECT_EQ(blobs->allHashes(), before); // the index went to the bundles folder, no blob was copied
  auto const folderHashes = folderStore->allHashes();
  layered->removeBlobs(folderHashes);
  EXPECT_EQ(folderStore->allHashes(), folderHashes);
}

// The filing and the packed tree read the folder beside the programs through one store, made
// again once nobody holds it; a folder without blobs gives the store's error.
TEST(BundleFolderBlobs, OneStorePerFolderWhileHeld) {
  test::ScratchFolder folder;
  std::filesystem::create_directories(folder.path("server/Blobs"));
  test::writeFile(folder.path("server/Blobs/" + std::string(40, 'A')), "x");
  auto [first, firstError] = BundleManager::sharedFolderBlobs(hxc::String(folder.path("server")));
  ASSERT_NE(first, nullptr) << firstError;
  auto [second, secondError] = BundleManager::sharedFolderBlobs(hxc::String(folder.path("server")));
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->allHashes().count(std::string(40, 'A')), 1u);
  std::weak_ptr<hxc::FSBlobDB> const held = first;
  first.reset();
  second.reset();
  EXPECT_TRUE(held.expired());
  test::writeFile(folder.path("server/Blobs/" + std::string(40, 'B')), "y");
  auto [again, againError] = BundleManager::sharedFolderBlobs(hxc::String(folder.path("server")));
  ASSERT_NE(again, nullptr) << againError;
  EXPECT_EQ(again->allHashes().count(std::string(40, 'B')), 1u);
  test::writeFile(folder.path("file"), "x");
  auto [none, noneError] = BundleManager::sharedFolderBlobs(hxc::String(folder.path("file")));
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(noneError, nullptr);
}

// An answer with a fault keeps the records before it: they are filed, so that the next request
// asks only for what is still missing, and the answer counts as a failed download. A blob that
// nobody asked for is filed under its own hash like any other.
TEST_F(BundleManagerTest, AFaultyAnswerFilesTheRecordsBeforeItsFault) {
  makeManager();
  struct Case {
    char const* name;
    std::string tail;
    bool dropFinalLineFeed;
    bool counted; // the answer counts as a failure
  };
  std::string const stray = "nobody asked for this";
  std::string const strayHash = hxc::BlobDB::hashBlob(std::make_shared<hxc::Data>(stray.data(), stray.size()));
  Case const cases[] = {
      {"bad header", "00000x003\nabc\n", false, true},
      {"truncated", "000000100\nshort\n", false, true},
      {"final line feed missing", "", true, true},
      {"unrequested blob", bundleRecord(stray), false, false},
  };
  choices->selectBundle(list.bundleById("beta"));
  for (Case const& c : cases) {
    // Each answer reaches a manager over empty stores.
    manager.reset();
    std::filesystem::remove_all(folder.path("Bundles"));
    blobs = std::make_shared<hxc::FSBlobDB>();
    ASSERT_EQ(blobs->init(folder.path("Bundles/Blobs")), nullptr);
    packfile = std::make_shared<hxt::BlobbedPackfile>();
    ASSERT_EQ(packfile->init(blobs, nullptr, nullptr, "/hxtpackfile/"), nullptr);
    makeManager();
    askAndAnswer(c.tail, c.dropFinalLineFeed);
    EXPECT_TRUE(std::filesystem::exists(indexPath("beta"))) << c.name;
    EXPECT_EQ(issueTitles(), c.counted ? std::vector<std::string>{"Download Failed"} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(blobs->getBlob(strayHash) != nullptr, !c.counted) << c.name;
  }
  // Content blobs: a stream whose last record lost its line feed still delivers its files.
  askAndAnswer("", true);
  EXPECT_TRUE(resolves(server->bundle("beta").packedPaths[0]));
  EXPECT_TRUE(manager->getDownloads().empty()) << "nothing is asked for again";
}

TEST_F(BundleManagerTest, IssuesFollowFailuresPausesAndSuccess) {
  makeManager();
  choices->selectBundle(list.bundleById("alpha"));
  auto downloads = manager->getDownloads();
  ASSERT_EQ(downloads.size(), 1U);
  manager->registerDownloadFailure(downloads[0], 1000);
  EXPECT_EQ(issueTitles(), std::vector<std::string>{"Download Failed"});
  manager->notifyNotDownloading();
  EXPECT_EQ(issueTitles(), std::vector<std::string>{"Downloads Paused"});
  EXPECT_EQ(manager->currentState(), BundleManagerState(Status::FetchingIndices, 0, 1));
  askAndAnswer(); // asking again ends the pause; the answer ends the failure
  EXPECT_TRUE(issueTitles().empty());
  // With nothing left to fetch, a pause is not kept.
  askAndAnswer();
  manager->notifyNotDownloading();
  EXPECT_TRUE(issueTitles().empty());
  EXPECT_EQ(manager->currentState().status(), Status::UpToDate);
}

// The download manager's threads, the manager's queue, the collection thread and the test
// thread at once.
class BundleManagerThreads : public BundleManagerTest {};

TEST_F(BundleManagerThreads, DeselectingDeletesTheIndexAndCollectsItsBlobs) {
  makeManager();
  selectAndInstall("alpha");
  selectAndInstall("beta");
  auto const betaHashes = blobs->allHashes();
  // A blob that no index names, filed from an answer, goes with the next collection too.
  std::string const stray = bundleRecord("nobody asked for this");
  manager->handleCompletedDownload(hxc::Download(hxc::String(server->baseURL() + "/blob/0")),
                                   std::make_shared<hxc::Data>(stray.data(), stray.size()));
  ASSERT_EQ(blobs->allHashes().size(), betaHashes.size() + 1);
  choices->deselectBundle(list.bundleById("alpha"));
  manager->garbageCollectNow();
  EXPECT_FALSE(std::filesystem::exists(indexPath("alpha")));
  EXPECT_TRUE(std::filesystem::exists(indexPath("beta")));
  EXPECT_FALSE(resolves(server->bundle("alpha").packedPaths[0]));
  EXPECT_TRUE(resolves(server->bundle("beta").packedPaths[0]));
  // The alpha blobs go in the background; beta's stay.
  EXPECT_TRUE(waitFor([&] { return blobs->allHashes().size() == betaHashes.size() - 2; }));
  EXPECT_TRUE(resolves(server->bundle("beta").packedPaths[0]));
}

TEST_F(BundleManagerThreads, DownloadsThroughTheDownloadManagerFromTheLoopbackServer) {
  auto provider = std::make_shared<hxc::ConnectivityProxy>();
  ASSERT_EQ(provider->init(), nullptr);
  provider->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  auto downloads = std::make_shared<hxc::DownloadManager>();
  ASSERT_EQ(downloads->init(provider), nullptr);
  downloads->set3GPolicy(hxc::DownloadManager3GPolicyAllow);
  makeManager(downloads);

  server->fault = LoopbackBundleServer::Fault::Status500;
  choices->selectBundle(list.bundleById("alpha"));
  EXPECT_TRUE(waitFor([&] { return issueTitles() == std::vector<std::string>{"Download Failed"}; }));
  EXPECT_FALSE(std::filesystem::exists(indexPath("alpha")));

  server->fault = LoopbackBundleServer::Fault::None;
  downloads->connectivityDidChange(); // a fresh start for the failed request
  EXPECT_TRUE(waitFor([&] {
    return manager->currentState().status() == Status::UpToDate && resolves(server->bundle("alpha").packedPaths[1]);
  }));
  EXPECT_TRUE(issueTitles().empty());
  {
    std::lock_guard<std::mutex> lock(statesMutex);
    EXPECT_NE(std::find(states.begin(), states.end(), Status::FetchingIndices), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), Status::DownloadingFiles), states.end());
  }
  downloads->removeClient(manager);
}

} // namespace
} // namespace zd
