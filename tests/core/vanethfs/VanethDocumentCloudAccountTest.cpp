// A document of a cloud project's file, made with the application's cloud account, against the
// loopback web service and the collaboration server's stand-in: it joins the file's live session
// (the session's text replaces the stale local copy), takes an edit another client makes, and
// follows a rename made on the service once the project list is fetched again.
#include <gtest/gtest.h>

#include <future>

#include "collab/ClientSessionPool.h"
#include "collab/DocumentStore.h"
#include "collab/SyncContentManager.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/vanethfs/VanethDocumentCloudAccount.h"
#include "tests/core/vanethfs/VanethTestSupport.h"
#include "tests/web/ProjectCacheTestSupport.h"

namespace zd::test {
namespace {

class VanethDocumentCloudAccountTest : public VanethFixture {};

TEST_F(VanethDocumentCloudAccountTest, ADocumentJoinsItsSessionTakesRemoteEditsAndFollowsARename) {
  cache()->setSyncContentHandler(account->store);
  auto const root = project()->rootFile();
  ASSERT_NE(root, nullptr);
  collab->setDocumentText(root->id, hxc::String("Shared text.\n"));
  hxc::String const folder = cache()->localPathForProject(projectPubId);
  std::string const local = folder.stringByAppendingPathComponent(hxc::String("main.tex")).getStdString();
  writeFile(local, "stale local copy\n");

  auto const cloud = std::make_shared<VanethDocumentCloudAccount>(account);
  EXPECT_TRUE(cloud->search(hxc::String(scratch.path("elsewhere.tex"))).hasProject == false);
  auto [document, error] = FileDocumentBackend::open(hxc::String(local), nullptr, cloud);
  ASSERT_EQ(error, nullptr);
  ASSERT_TRUE(document->isVanethDocument());
  ASSERT_TRUE(runMainLoopUntil([&] { return document->model()->contents() == hxc::String("Shared text.\n"); },
                               std::chrono::seconds(20)))
      << document->model()->contents().getStdString();

  // Another client (another installation) appends a line: the document takes it.
  auto documents = std::make_shared<zdc::DocumentStore>();
  ASSERT_EQ(documents->init(hxc::String(scratch.path("other-sync")), zdc::DocumentStore::kFlat), nullptr);
  auto pool = std::make_shared<zdc::ClientSessionPool>();
  ASSERT_EQ(pool->init(documents), nullptr);
  auto other = std::make_shared<zdw::SyncContentManager>();
  ASSERT_EQ(other->init(documents->root(), 10, connectivity, pool), nullptr);
  other->setServerPort(collab->port());
  other->setSessionQueue(hxc::QueueManager::createQueue());
  std::atomic<bool> written{false};
  other->writeSyncString(root->id, root->access_key, hxc::String("Shared text.\nA line from elsewhere.\n"),
                         [&](std::shared_ptr<hxc::BaseError<zdw::SyncContentManager::EWriteResult>> writeError) {
                           EXPECT_EQ(writeError, nullptr);
                           written = true;
                         });
  ASSERT_TRUE(runMainLoopUntil([&] { return written.load(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(runMainLoopUntil(
      [&] { return document->model()->contents() == hxc::String("Shared text.\nA line from elsewhere.\n"); },
      std::chrono::seconds(20)))
      << document->model()->contents().getStdString();

  // Renamed on the service: the next list moves the open document to the new name.
  ASSERT_TRUE(web->projectStore()
                  .apply("MOVE", "files",
                         {{"pub_id", root->pub_id.getStdString()},
                          {"new_parent_folder_pub_id", project()->contents->pub_id.getStdString()},
                          {"new_name", "paper.tex"}})
                  .ok);
  ASSERT_TRUE(zdw::test::fetchProjectList(*cache()));
  hxc::String const moved = folder.stringByAppendingPathComponent(hxc::String("paper.tex"));
  EXPECT_TRUE(runMainLoopUntil([&] { return document->filePath() == moved; }, std::chrono::seconds(10)))
      << document->filePath().getStdString();

  document->surrenderVanethSyncController();
  EXPECT_FALSE(document->isVanethDocument());
}

// Regression (a use of freed memory, found by ASan): the confirmation of a file made offline,
// which the project cache hands over on its work queue, gave the open document's mediator a
// block over the confirming call's own locals and its caller's temporary credentials; the
// document ran it later on the application queue, when both were gone. The move now runs on the
// session's queue with its own copies, and the controller is known under the firm id once it
// has moved.
TEST_F(VanethDocumentCloudAccountTest, AnOpenDocumentMovesToTheFirmIdTheServiceConfirms) {
  // As in the application, the document's session works on the application queue.
  account->store->setSessionQueue(nullptr);
  auto const root = project()->rootFile();
  ASSERT_NE(root, nullptr);
  collab->setDocumentText(root->id, hxc::String("Made before the confirmation.\n"));
  hxc::String const folder = cache()->localPathForProject(projectPubId);
  std::string const local = folder.stringByAppendingPathComponent(hxc::String("main.tex")).getStdString();
  writeFile(local, "Made before the confirmation.\n");
  auto const cloud = std::make_shared<VanethDocumentCloudAccount>(account);
  auto [document, error] = FileDocumentBackend::open(hxc::String(local), nullptr, cloud);
  ASSERT_EQ(error, nullptr);
  auto const session = std::dynamic_pointer_cast<VanethDocumentSyncSession>(document->vanethSyncController());
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(runMainLoopUntil([&] { return session->controller()->metadata() != nullptr; }, std::chrono::seconds(20)));
  int64_t const offlineId = root->id;
  int64_t const firmId = offlineId + 500;
  collab->createDocument(firmId);

  // Handed over as the project cache does it: on its work queue, which goes on to other work.
  auto const workQueue = hxc::QueueManager::createQueue();
  auto handed = std::make_shared<std::promise<std::shared_ptr<hxc::BaseError<>>>>();
  auto answer = handed->get_future();
  auto const store = account->store;
  hxc::String const pubId = projectPubId;
  workQueue->dispatch([store, pubId, offlineId, firmId, handed] {
    handed->set_value(
        store->offlineFileDidGainFirmId(pubId, offlineId, firmId, hxc::String("firm-key"), hxc::String("main.tex")));
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(answer.get(), nullptr);
  ASSERT_TRUE(runMainLoopUntil([&] { return session->controller()->metadata()->Id() == firmId; },
                               std::chrono::seconds(20)));
  EXPECT_EQ(session->controller()->metadata()->accessKey(), hxc::String("firm-key"));
  EXPECT_TRUE(account->store->hasController(firmId));
  EXPECT_FALSE(account->store->hasController(offlineId));
  EXPECT_TRUE(document->isVanethDocument());

  document->surrenderVanethSyncController();
  EXPECT_FALSE(account->store->hasController(firmId));
}

} // namespace
} // namespace zd::test
