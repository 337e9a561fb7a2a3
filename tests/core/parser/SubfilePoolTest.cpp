// The shared parser subfile (owners, the exact cycle check, load completion) and the application
// subfile pool (one subfile per file, root documents refused, failed and undecodable loads,
// read-only kinds, releases), each on a pool of its own over files on the local disk.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "../CoreTestSupport.h"
#include "../WholeDiskTestFileSystem.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/SubfileCache.h"
#include "core/parser/SubfilePool.h"

namespace zd {
namespace {

char const* const kSubfilePoolFileSystem = "subfile-pool-test";

std::shared_ptr<ParserSubfile> subfilePoolTestSubfile(char const* name) {
  auto subfile = std::make_shared<ParserSubfile>();
  subfile->safeInit(makeFileSystemItem(hxc::String(name), hxc::String("none")), EZDDocumentIncludeFileTypeTex, nullptr);
  return subfile;
}

// A model standing for the document that was included through the subfile (as a parser copy
// remembers it), and an include scope in it for another subfile.
struct SubfilePoolTestIncluder {
  std::shared_ptr<DocumentModel> model;
  std::vector<std::shared_ptr<ParserSubfileScope>> scopes;

  explicit SubfilePoolTestIncluder(std::shared_ptr<ParserSubfile> const& own) {
    model = std::make_shared<DocumentModelLatex>();
    model->markAsParserCopy(hxc::String("x.tex"), own);
    model->safeInit();
  }
  void include(std::shared_ptr<ParserSubfile> const& subfile) {
    auto location = std::make_shared<DocumentModelLocation>();
    location->safeInit(model);
    auto scope = std::make_shared<ParserSubfileScope>();
    scope->safeInit(location, subfile);
    scopes.push_back(scope);
  }
};

TEST(ParserSubfile, OwnersAndTheExactCycleCheck) {
  auto const a = subfilePoolTestSubfile("a");
  auto const b = subfilePoolTestSubfile("b");
  auto const c = subfilePoolTestSubfile("c");
  // a includes b, b includes a: a cycle; c stands apart.
  SubfilePoolTestIncluder inA(a);
  SubfilePoolTestIncluder inB(b);
  inA.include(b);
  inA.include(b); // the second scope in the same model: one parent
  inB.include(a);
  EXPECT_EQ(b->directSubfileParents(), std::vector<std::shared_ptr<ParserSubfile>>{a});
  EXPECT_TRUE(b->containsSubfileInHierarchy(a));
  EXPECT_TRUE(a->containsSubfileInHierarchy(b));
  EXPECT_TRUE(a->containsSubfileInHierarchy(a)); // a file that includes itself
  EXPECT_FALSE(a->containsSubfileInHierarchy(c)); // the cycle ends the walk, not a visit count
  EXPECT_FALSE(c->containsSubfileInHierarchy(a));

  // A chain far deeper than any visit cut-off is walked to its top, exactly.
  std::vector<std::shared_ptr<ParserSubfile>> chain{subfilePoolTestSubfile("top")};
  std::vector<std::unique_ptr<SubfilePoolTestIncluder>> includers;
  for (int index = 0; index < 1500; ++index) {
    includers.push_back(std::make_unique<SubfilePoolTestIncluder>(chain.back()));
    chain.push_back(subfilePoolTestSubfile("link"));
    includers.back()->include(chain.back());
  }
  EXPECT_TRUE(chain.back()->containsSubfileInHierarchy(chain.front()));
  EXPECT_FALSE(chain.back()->containsSubfileInHierarchy(c));

  // Owners: one entry per scope; a gone scope counts until the next change of the list.
  EXPECT_TRUE(a->subfileReferenced());
  inB.scopes.clear();
  EXPECT_FALSE(a->subfileReferenced()); // its destructor removed it
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(inA.model);
  auto scope = std::make_shared<ParserScope>();
  scope->safeInit(location);
  c->addOwner(scope);
  c->addOwner(scope);
  EXPECT_EQ(c->allOwners().size(), 1U);
  scope.reset();
  EXPECT_TRUE(c->subfileReferenced());
  EXPECT_TRUE(c->allOwners().empty());
  c->removeOwner(reinterpret_cast<ParserScope const*>(&location)); // not listed: only the dead go
  EXPECT_FALSE(c->subfileReferenced());
}

TEST(ParserSubfile, ALaterLoadReplacesTheDocumentAndItsObservation) {
  auto const subfile = subfilePoolTestSubfile("s");
  int changes = 0;
  auto const token = subfile->subfileChangedObservable()->addObserverBlock([&changes] { ++changes; });
  auto const first = FileDocumentBackend::makeUntitled(hxc::String("tex"));
  auto const second = FileDocumentBackend::makeUntitled(hxc::String("tex"));
  subfile->loadCompleteWithResultingDocument(first);
  EXPECT_EQ(changes, 1);
  first->documentParseDataChangedObservable()->notify();
  EXPECT_EQ(changes, 2);
  subfile->loadCompleteWithResultingDocument(second);
  EXPECT_EQ(changes, 3);
  first->documentParseDataChangedObservable()->notify();
  EXPECT_EQ(changes, 3);
  second->documentParseDataChangedObservable()->notify();
  EXPECT_EQ(changes, 4);
  subfile->loadCompleteWithResultingDocument(nullptr); // a failed load: empty, and still announced
  EXPECT_EQ(changes, 5);
  EXPECT_FALSE(subfile->childModel());
}

class SubfilePoolTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { test::registerWholeDiskTestFileSystem(kSubfilePoolFileSystem, "Pool"); }
  static void TearDownTestSuite() { test::retireWholeDiskTestFileSystem(kSubfilePoolFileSystem); }
  void SetUp() override {
    pool = std::make_shared<SubfilePool>();
  }
  std::shared_ptr<FileSystemItem> item(std::string const& name, std::string const& text) {
    test::writeFile(scratch.path(name), text);
    return makeFileSystemItem(hxc::String(scratch.path(name).substr(1)), hxc::String(kSubfilePoolFileSystem));
  }
  struct Outcome {
    bool called = false;
    EZDDocumentOpenCode code = EZDDocumentOpenCodeFailed;
    std::shared_ptr<ParserSubfile> subfile;
  };
  SubfilePool::LoadHandler recordInto(std::shared_ptr<Outcome> const& outcome) {
    return [outcome](EZDDocumentOpenCode code, std::shared_ptr<ParserSubfile> const& subfile) {
      outcome->called = true;
      outcome->code = code;
      outcome->subfile = subfile;
    };
  }

  test::ScratchFolder scratch;
  std::shared_ptr<SubfilePool> pool;
};

TEST_F(SubfilePoolTest, RequestsShareOneSubfileAndTheLastReleaseClosesIt) {
  auto const file = item("chapter.tex", "\\section{Chapter}\n");
  auto const first = std::make_shared<Outcome>();
  auto const second = std::make_shared<Outcome>();
  auto const subfile = pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      file, EZDDocumentIncludeFileTypeTex, nullptr, recordInto(first), nullptr);
  ASSERT_TRUE(subfile);
  // Another project, another type: the same subfile, unchanged.
  auto const again = pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      makeFileSystemItem(file->path, file->fileSystemIdentifier), EZDDocumentIncludeFileTypeImage, file,
      recordInto(second), nullptr);
  EXPECT_EQ(again, subfile);
  EXPECT_EQ(subfile->includeFileType(), EZDDocumentIncludeFileTypeTex);
  EXPECT_EQ(pool->userCountForSubfile(subfile), 2);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return first->called && second->called; }));
  EXPECT_EQ(first->code, EZDDocumentOpenCodeOpened);
  EXPECT_EQ(first->subfile, subfile);
  EXPECT_EQ(second->code, EZDDocumentOpenCodeOpened);
  auto const document = subfile->childDocument();
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->viewable());
  EXPECT_EQ(std::dynamic_pointer_cast<ParserSubfile>(document->parserSubfile()), subfile);

  bool released = false;
  pool->releaseFileCompletion(subfile, [&released] { released = true; });
  EXPECT_TRUE(released); // others still hold it: at once
  EXPECT_FALSE(document->closed());
  released = false;
  pool->releaseFileCompletion(subfile, [&released] { released = true; });
  ASSERT_TRUE(test::runMainLoopUntil([&] { return released; }));
  EXPECT_TRUE(document->closed());
  EXPECT_EQ(pool->userCountForSubfile(subfile), 0);
  // A release of a subfile the pool no longer holds changes nothing.
  released = false;
  pool->releaseFileCompletion(subfile, [&released] { released = true; });
  EXPECT_TRUE(released);
}

TEST_F(SubfilePoolTest, RootDocumentsFailuresEncodingsAndReadOnlyKinds) {
  // The root document of an open project is never opened as a subfile, until it is unregistered.
  auto const rootFile = item("main.tex", "root\n");
  auto [root, error] = FileDocumentBackend::open(hxc::String(scratch.path("main.tex")));
  ASSERT_EQ(error, nullptr);
  pool->registerRootDocument(root);
  pool->registerRootDocument(root);
  auto const refused = std::make_shared<Outcome>();
  EXPECT_FALSE(pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      rootFile, EZDDocumentIncludeFileTypeTex, nullptr, recordInto(refused), nullptr));
  pool->unregisterRootDocument(root);
  auto const opened = std::make_shared<Outcome>();
  auto const rootAsSubfile = pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      rootFile, EZDDocumentIncludeFileTypeTex, nullptr, recordInto(opened), nullptr);
  EXPECT_TRUE(rootAsSubfile);

  // A file that is not there fails; the subfile stays pooled and a later request joins it.
  auto const missing = makeFileSystemItem(hxc::String(scratch.path("gone.tex").substr(1)), hxc::String(kSubfilePoolFileSystem));
  auto const failed = std::make_shared<Outcome>();
  auto const failedSubfile = pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      missing, EZDDocumentIncludeFileTypeTex, nullptr, recordInto(failed), nullptr);
  // An image opens read-only through its file system; so does any file the caller forces.
  auto const image = std::make_shared<Outcome>();
  auto const imageSubfile = pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      item("figure.png", "not really a picture"), EZDDocumentIncludeFileTypeImage, nullptr, recordInto(image), nullptr);
  auto const forced = std::make_shared<Outcome>();
  auto const forcedSubfile = pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      item("texmf/pkg.sty", "\\ProvidesPackage{pkg}\n"), EZDDocumentIncludeFileTypePackage, nullptr,
      recordInto(forced), nullptr, true);
  // A file whose text cannot be decoded opens again read-only, and the handler gets that document.
  auto const undecodable = std::make_shared<Outcome>();
  std::vector<std::shared_ptr<DocumentCommon>> badEncodings;
  auto const undecodableSubfile = pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      item("broken.tex", "ok \xFF\xFE bad"), EZDDocumentIncludeFileTypeTex, nullptr, recordInto(undecodable),
      [&badEncodings](std::shared_ptr<DocumentCommon> const& document) { badEncodings.push_back(document); });
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    return opened->called && failed->called && image->called && forced->called && undecodable->called &&
           !badEncodings.empty();
  }));
  EXPECT_FALSE(refused->called);
  EXPECT_EQ(opened->code, EZDDocumentOpenCodeOpened);
  EXPECT_EQ(failed->code, EZDDocumentOpenCodeFailed);
  EXPECT_EQ(failed->subfile, nullptr);
  EXPECT_FALSE(failedSubfile->childDocument());
  EXPECT_EQ(pool->userCountForSubfile(failedSubfile), 1);
  auto const joined = std::make_shared<Outcome>();
  EXPECT_EQ(pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
                missing, EZDDocumentIncludeFileTypeTex, nullptr, recordInto(joined), nullptr),
            failedSubfile);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return joined->called; }));
  EXPECT_EQ(joined->code, EZDDocumentOpenCodeOpened);

  for (auto const& readOnly : {imageSubfile, forcedSubfile}) {
    ASSERT_TRUE(readOnly->childDocument());
    EXPECT_FALSE(readOnly->childDocument()->viewable());
  }
  EXPECT_EQ(undecodable->code, EZDDocumentOpenCodeEncodingUnreadable);
  EXPECT_EQ(undecodable->subfile, undecodableSubfile);
  ASSERT_EQ(badEncodings.size(), 1U);
  EXPECT_EQ(badEncodings.front(), undecodableSubfile->childDocument());
  EXPECT_FALSE(badEncodings.front()->viewable());
}

// Requests and releases of the same files from several threads at once (the reparse queue of
// several projects, and closing caches): one subfile per file, every handler called once, and
// every count back at zero.
class SubfilePoolThreads : public SubfilePoolTest {};

TEST_F(SubfilePoolThreads, RequestsAndReleasesFromSeveralThreads) {
  std::vector<std::shared_ptr<FileSystemItem>> files;
  for (int index = 0; index < 4; ++index) {
    files.push_back(item("file" + std::to_string(index) + ".tex", "Text.\n"));
  }
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::atomic<int> handled{0};
  std::atomic<int> released{0};
  std::vector<std::vector<std::shared_ptr<ParserSubfile>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (int round = 0; round < kRounds; ++round) {
        auto const& file = files[static_cast<size_t>((thread + round) % 4)];
        auto subfile = pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
            makeFileSystemItem(file->path, file->fileSystemIdentifier), EZDDocumentIncludeFileTypeTex, nullptr,
            [&handled](EZDDocumentOpenCode, std::shared_ptr<ParserSubfile> const&) { ++handled; }, nullptr);
        got[static_cast<size_t>(thread)].push_back(subfile);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  ASSERT_TRUE(test::runMainLoopUntil([&] { return handled.load() == kThreads * kRounds; }));
  // One subfile per file while all requests hold it.
  for (auto const& file : files) {
    std::shared_ptr<ParserSubfile> seen;
    for (auto const& list : got) {
      for (auto const& subfile : list) {
        if (subfile->resolvedSearchPathItem()->path == file->path) {
          EXPECT_TRUE(!seen || seen == subfile);
          seen = subfile;
        }
      }
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(pool->userCountForSubfile(seen), kThreads * kRounds / 4);
  }
  threads.clear();
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (auto const& subfile : got[static_cast<size_t>(thread)]) {
        pool->releaseFileCompletion(subfile, [&released] { ++released; });
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  ASSERT_TRUE(test::runMainLoopUntil([&] { return released.load() == kThreads * kRounds; }));
  for (auto const& list : got) {
    for (auto const& subfile : list) {
      EXPECT_EQ(pool->userCountForSubfile(subfile), 0);
      ASSERT_TRUE(subfile->childDocument());
      EXPECT_TRUE(subfile->childDocument()->closed());
    }
  }
}

TEST(SubfileCacheScopes, NoScopeWithoutTheIncludingModelAndItsDocument) {
  auto cache = std::make_shared<SubfileCache>();
  cache->safeInit(nullptr, std::make_shared<SubfilePool>());
  auto const subfile = subfilePoolTestSubfile("s");
  auto bare = std::make_shared<DocumentModelLatex>();
  bare->safeInit();
  auto inBare = std::make_shared<DocumentModelLocation>();
  inBare->safeInit(bare);
  EXPECT_FALSE(cache->safelyCreateScopeForLocationSubfile(inBare, subfile)); // nothing to check a cycle against
  auto const document = FileDocumentBackend::makeUntitled(hxc::String("tex"));
  auto inDocument = std::make_shared<DocumentModelLocation>();
  inDocument->safeInit(document->model());
  auto const scope = cache->safelyCreateScopeForLocationSubfile(inDocument, subfile);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->subfile(), subfile);
  EXPECT_TRUE(subfile->subfileReferenced());
  // Without a delegate nothing is looked up, and an empty name is no include.
  for (char const* name : {"s", " \n\xEF\xBF\xBC "}) {
    SubfileScopeAnswer const answer =
        cache->tryCreateSubfileScope(hxc::String(name), hxc::String(), false, inDocument, EZDDocumentIncludeFileTypeTex, nullptr);
    EXPECT_FALSE(answer.scope) << name;
    EXPECT_FALSE(answer.refused) << name << ": not found, not refused";
  }
}

} // namespace
} // namespace zd
