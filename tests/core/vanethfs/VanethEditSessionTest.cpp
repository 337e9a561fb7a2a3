// Edit sessions of the cloud-project file system: sync files through the collaboration
// server's stand-in (UTF-8 both ways, with non-ASCII and astral text), assets through the
// loopback asset server (a changed hash updates the web record, the same bytes do not), the
// typeset output on the local disk, one open session per file (also when opens race, from one
// thread and from several), and
// reading and writing through the file system itself.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "tests/core/vanethfs/VanethTestSupport.h"
#include "web/Project.h"

namespace zd::test {
namespace {

using VanethEditSessions = VanethFixture;

TEST_F(VanethEditSessions, SyncTextTravelsAsUTF8BothWays) {
  hxc::String const P = projectPubId;
  auto const root = project()->rootFile();
  ASSERT_TRUE(root);
  // é and ï take two bytes each, while U+1F600 and U+1D11E take four. The last two lie outside the
  // basic plane, so UTF-16 needs a surrogate pair for each, and code that counts one unit per
  // character would cut or shift the text. A hex escape swallows every hex digit after it, so the
  // character following an escape here must not be one.
  std::string const initial = "\\section{Caf\xC3\xA9} na\xC3\xAFve \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E\n";
  // The text is set before the open so that the first read has a known value to be compared with.
  collab->setDocumentText(root->id, hxc::String(initial));

  auto [session, error] = open(P + "/main.tex");
  ASSERT_TRUE(session) << (error ? error->message.getStdString() : "");
  auto [data, readError] = session->getContents();
  ASSERT_EQ(readError, nullptr);
  EXPECT_EQ(vanethText(data), initial);

  // What was read, written back unchanged, and then an edit with more astral text.
  EXPECT_EQ(session->writeContents(data), nullptr);
  // Writing back what was just read must neither double the text nor alter it.
  EXPECT_EQ(collab->documentText(root->id).getStdString(), initial);
  // The edit keeps the old text as a prefix and adds three-byte characters (U+2200 and two CJK
  // ones) beside another four-byte one, so sequences of two, three and four bytes are all covered.
  std::string const edited = initial + "\xE2\x88\x80x \xF0\x9F\x8E\x89 \xE6\x97\xA5\xE6\x9C\xAC\n";
  EXPECT_EQ(session->writeContents(vanethBytes(edited)), nullptr);
  EXPECT_EQ(collab->documentText(root->id).getStdString(), edited);
  EXPECT_EQ(vanethText(session->getContents().first), edited);

  // Bytes that are not UTF-8 are refused, and the text stays.
  auto const refused = session->writeContents(vanethBytes("bad \xFF\xFE bytes"));
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so the input cannot be decoded. The
  // refusal is for the whole write: the leading "bad " must not reach the document either, which
  // the comparison with the previous edit checks.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, EFileSystemWriteResult::writeFailed);
  EXPECT_EQ(collab->documentText(root->id).getStdString(), edited);
  // Null data is an error, unlike the empty data object written next, which is a valid write that
  // clears the text.
  auto const nothing = session->writeContents(nullptr);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->message.getStdString(), "Cannot write nil data.");

  // An empty text reads as empty data.
  EXPECT_EQ(session->writeContents(std::make_shared<hxc::Data>()), nullptr);
  auto [empty, emptyError] = session->getContents();
  EXPECT_EQ(emptyError, nullptr);
  // An empty document gives a data object of size zero, not a null pointer, so a caller can tell
  // it from a failed read.
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0u);
  controller->closeFile(session);
}

// Two situations are covered: an open that comes after another has finished, and two opens that
// are under way together. In both, one session survives and the loser gets fileAlreadyOpen.
TEST_F(VanethEditSessions, OneOpenSessionPerFileEvenWhenOpensRace) {
  hxc::String const P = projectPubId;
  auto const root = project()->rootFile();
  collab->setDocumentText(root->id, hxc::String("text"));

  auto [first, firstError] = open(P + "/main.tex");
  ASSERT_TRUE(first);
  auto [second, secondError] = open(P + "/main.tex");
  EXPECT_FALSE(second);
  ASSERT_TRUE(secondError);
  EXPECT_EQ(secondError->code, EFileSystemOpenResult::fileAlreadyOpen);
  // This refusal carries no text, so a caller has to recognise it by its code.
  EXPECT_EQ(secondError->message.getStdString(), "");
  EXPECT_EQ(controller->openSessionCount(), 1u);
  controller->closeFile(nullptr); // not in the list: nothing changes
  EXPECT_EQ(controller->openSessionCount(), 1u);
  controller->closeFile(first);
  EXPECT_EQ(controller->openSessionCount(), 0u);

  // Two opens started together both pass the first check; the second to finish is refused.
  std::mutex mutex;
  // The completion callbacks may run on another thread, so they and the test touch both lists only
  // under the mutex. An open adds to exactly one of the lists.
  std::vector<std::shared_ptr<VirtualisedFileSystemEditSession>> sessions;
  std::vector<int> codes;
  // The loop does not wait for the first open before it starts the second, which is what lets them
  // overlap.
  for (int i = 0; i < 2; ++i) {
    controller->openFile(P + "/main.tex", [](VirtualisedFileSystemEditSession::EventType) {},
                         [&](auto session, auto error) {
                           std::lock_guard<std::mutex> lock(mutex);
                           if (session) {
                             sessions.push_back(session);
                           } else {
                             codes.push_back(static_cast<int>(error->code));
                           }
                         });
  }
  ASSERT_TRUE(vanethWaitUntil([&] {
    // The predicate takes the mutex itself, so the test must not hold it while waiting: std::mutex
    // is not recursive. That is why the outer lock is taken only after the wait.
    std::lock_guard<std::mutex> lock(mutex);
    return sessions.size() + codes.size() == 2;
  }));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(sessions.size(), 1u);
  // Comparing the whole list checks two things at once: there was a single refusal, and it had
  // this code.
  EXPECT_EQ(codes, std::vector<int>{static_cast<int>(EFileSystemOpenResult::fileAlreadyOpen)});
  EXPECT_EQ(controller->openSessionCount(), 1u);
  for (auto const& session : sessions) {
    controller->closeFile(session);
  }
}

// Opens of one file started together from several threads, round after round: exactly one makes
// a session, every other one is told the file is already open, and the controller holds one
// session until it is closed. (Also run under ThreadSanitizer.)
using VanethEditSessionThreads = VanethFixture;

// The alias gives this test a suite name of its own, so a test filter can pick it out for a
// separate run.
TEST_F(VanethEditSessionThreads, RacingOpensOfOneFileLeaveOneSession) {
  hxc::String const path = projectPubId + "/main.tex";
  collab->setDocumentText(project()->rootFile()->id, hxc::String("text"));
  constexpr int kOpeners = 4;
  // A race may go the harmless way in one round, so it is repeated. A round has to end with no
  // open session, or all openers of the next one would be refused.
  for (int round = 0; round < 5; ++round) {
    std::mutex mutex;
    std::vector<std::shared_ptr<VirtualisedFileSystemEditSession>> sessions;
    std::vector<int> codes;
    // The latch starts at four, and each thread counts it down by one and blocks until it reaches
    // zero, so no open begins before all four threads are running. A latch cannot be reset, hence
    // a new one for each round.
    std::latch start(kOpeners);
    std::vector<std::thread> openers;
    for (int index = 0; index < kOpeners; ++index) {
      openers.emplace_back([&] {
        start.arrive_and_wait();
        controller->openFile(path, [](VirtualisedFileSystemEditSession::EventType) {},
                             [&](auto session, auto error) {
                               std::lock_guard<std::mutex> lock(mutex);
                               if (session) {
                                 sessions.push_back(session);
                               } else {
                                 // An answer with neither session nor error is recorded as -1,
                                 // which makes the comparison below fail instead of dereferencing
                                 // null.
                                 codes.push_back(error ? static_cast<int>(error->code) : -1);
                               }
                             });
      });
    }
    // Joining shows only that the openFile calls have returned. Their answers may still be on the
    // way, so the wait on the count follows.
    for (auto& opener : openers) {
      opener.join();
    }
    ASSERT_TRUE(vanethWaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return sessions.size() + codes.size() == kOpeners;
    })) << "round " << round;
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(sessions.size(), 1u) << "round " << round;
    // With four openers and one winner, the list must hold exactly three codes, all
    // fileAlreadyOpen.
    EXPECT_EQ(codes, std::vector<int>(kOpeners - 1, static_cast<int>(EFileSystemOpenResult::fileAlreadyOpen)))
        << "round " << round;
    EXPECT_EQ(controller->openSessionCount(), 1u) << "round " << round;
    for (auto const& session : sessions) {
      controller->closeFile(session);
    }
    EXPECT_EQ(controller->openSessionCount(), 0u) << "round " << round;
  }
}

TEST_F(VanethEditSessions, OpenFailuresAndAFetchThatFails) {
  hxc::String const P = projectPubId;
  struct Case {
    hxc::String path;
    std::string message;
  };
  // These paths fail while being resolved, before any session is made, and share one code, so the
  // message tells them apart. The third is the project's id alone, which names a project but no
  // file inside it.
  Case const cases[] = {
      {hxc::String(""), "Path is blank."},
      {hxc::String("Q/a.tex"), "No project matching the root path directory of Q"},
      {P, "Vaneth file could not be found for the given path."},
      {P + "/none.tex", "No child with path 'none.tex' under project " + P.getStdString()},
  };
  for (auto const& c : cases) {
    auto [session, error] = open(c.path);
    EXPECT_FALSE(session);
    ASSERT_TRUE(error) << c.path.getStdString();
    EXPECT_EQ(error->code, EFileSystemOpenResult::fileNotFound);
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
  // Both switches are set before the open. The path still resolves to the root file, but its text
  // cannot be fetched, so the code is sessionFailed and not fileNotFound.
  collab->refuseHandshakes = true;
  collab->knownDocumentsOnly = true;
  auto [refused, refusedError] = open(P + "/main.tex");
  EXPECT_FALSE(refused);
  ASSERT_TRUE(refusedError);
  EXPECT_EQ(refusedError->code, EFileSystemOpenResult::sessionFailed);
  // A failed open must leave nothing behind in the controller, or later opens of the file would be
  // refused as already open.
  EXPECT_EQ(controller->openSessionCount(), 0u);
}

// Typeset output needs no server to be opened, read or written, so the test checks for an answer
// inside the openFile call and for the bytes in a local file.
TEST_F(VanethEditSessions, TheTypesetOutputLivesOnTheLocalDisk) {
  hxc::String const P = projectPubId;
  ASSERT_EQ(controller->createFolder(P + "/out"), nullptr);
  ASSERT_EQ(controller->createFile(P + "/main.pdf"), nullptr);
  bool completedBeforeReturn = false;
  std::shared_ptr<VirtualisedFileSystemEditSession> session;
  controller->openFile(P + "/main.pdf", [](VirtualisedFileSystemEditSession::EventType) {},
                       [&](auto made, auto error) {
                         EXPECT_EQ(error, nullptr);
                         session = made;
                         completedBeforeReturn = true;
                       });
  // Only the callback sets this flag, and nothing waits in between, so it shows that openFile
  // answered before it returned.
  ASSERT_TRUE(completedBeforeReturn);
  ASSERT_TRUE(session);
  auto [never, neverError] = session->getContents();
  EXPECT_EQ(neverError, nullptr);
  ASSERT_TRUE(never);
  // Output that was never written reads as empty data without an error, whereas an asset that was
  // never uploaded gives a read error.
  EXPECT_EQ(never->size(), 0u);

  EXPECT_EQ(session->writeContents(vanethBytes("%PDF-1.5 fake")), nullptr);
  // The file lies under the cache's local folder for the project, with the same name it has in the
  // project.
  hxc::String const local = cache()->localPathForProject(P).stringByAppendingPathComponent(hxc::String("main.pdf"));
  EXPECT_EQ(readFile(local.getStdString()), "%PDF-1.5 fake");
  EXPECT_EQ(vanethText(session->getContents().first), "%PDF-1.5 fake");
  auto const nothing = session->writeContents(nullptr);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->message.getStdString(), "Cannot write nil data.");
  EXPECT_EQ(web->projectStore().projects().size(), 1u);
  controller->closeFile(session);
}

// An asset's record holds the SHA-512 of its bytes. A write with a new hash uploads the bytes and
// queues one change to the record; a write with the hash already recorded queues none.
TEST_F(VanethEditSessions, AssetsUploadAndUpdateTheirRecordOnlyWhenTheBytesChange) {
  hxc::String const P = projectPubId;
  ASSERT_EQ(controller->createFile(P + "/figure.png"), nullptr);
  // The creation must be through before the observer below is added, and it puts the new file on
  // the service.
  ASSERT_TRUE(drained());
  // The empty asset was never uploaded: the download fails, the open still makes a session.
  auto [session, error] = open(P + "/figure.png");
  ASSERT_TRUE(session) << (error ? error->message.getStdString() : "");
  auto [missing, missingError] = session->getContents();
  EXPECT_FALSE(missing);
  ASSERT_TRUE(missingError);
  EXPECT_EQ(missingError->code, EFileSystemReadResult::readFailed);

  // The eight signature bytes and 300 filler bytes make 308. The first byte, 0x89, cannot start a
  // UTF-8 sequence, so these bytes would not survive being treated as text.
  std::string const png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x07');
  // The observer block holds its own reference to the counter, so the counter lives as long as the
  // block does.
  auto added = std::make_shared<std::atomic<int>>(0);
  auto token = cache()->newMutationObservable->addObserverBlock([added](auto, auto) { added->fetch_add(1); });
  EXPECT_EQ(session->writeContents(vanethBytes(png)), nullptr);
  EXPECT_EQ(added->load(), 1);
  EXPECT_EQ(assetService.storedCount(), 1u);
  std::string const hash = zdw::test::sha512Hex(png);
  // The local record has the new hash as soon as the write returns. The service is compared only
  // after the queue has drained.
  EXPECT_EQ(project()->fileAtPath(hxc::String("figure.png")).first->asset.getStdString(), hash);
  EXPECT_EQ(vanethText(session->getContents().first), png);
  ASSERT_TRUE(drained());
  EXPECT_EQ(web->projectStore().projects()[0]->fileAtPath(hxc::String("figure.png")).first->asset.getStdString(), hash);
  controller->closeFile(session);

  // Opened again (the record now holds the hash): the same bytes queue nothing.
  auto [again, againError] = open(P + "/figure.png");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->writeContents(vanethBytes(png)), nullptr);
  // The count is still the 1 from the first write, so the second write of the same bytes queued no
  // change.
  EXPECT_EQ(added->load(), 1);
  auto const empty = again->writeContents(std::make_shared<hxc::Data>());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->message.getStdString(), "Failed to upload Vaneth asset data: Data is empty.");
  // The refused empty write leaves the earlier hash in the record, so the file still points at the
  // uploaded picture.
  EXPECT_EQ(project()->fileAtPath(hxc::String("figure.png")).first->asset.getStdString(), hash);
  controller->closeFile(again);
}

// The file system reads and writes a cloud file as it would a local one.
TEST_F(VanethEditSessions, ReadingAndWritingThroughTheFileSystem) {
  hxc::String const P = projectPubId;
  auto const root = project()->rootFile();
  collab->setDocumentText(root->id, hxc::String("start"));
  std::string const text = "\\documentclass{article}\\begin{document}\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\\end{document}\n";
  // Success is reported as null, so the variable starts as a non-null marker. Null or any other
  // message then means that the callback has run.
  std::shared_ptr<hxc::BaseError<>> written = hxc::makeError("pending");
  fileSystem->writeData(vanethBytes(text), P + "/main.tex", true, [&](auto error) { written = error; });
  ASSERT_TRUE(runMainLoopUntil([&] { return !written || written->message.getStdString() != "pending"; },
                               std::chrono::milliseconds(20000)));
  // The streamed part is evaluated only when the check fails, and then the pointer is not null.
  EXPECT_EQ(written, nullptr) << written->message.getStdString();
  EXPECT_EQ(collab->documentText(root->id).getStdString(), text);

  std::shared_ptr<hxc::Data> read;
  // A separate flag marks the answer, because null data alone could mean either a failed read or
  // no answer yet.
  bool done = false;
  fileSystem->readData(P + "/main.tex", [&](auto data, auto error) {
    EXPECT_EQ(error, nullptr);
    read = data;
    done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, std::chrono::milliseconds(20000)));
  EXPECT_EQ(vanethText(read), text);
}

} // namespace
} // namespace zd::test
