/*
 * Stopping points asked for by file name are matched against the progress of a run. A reset takes
 * the points, registering a file ties line points to its numeric id through the last path
 * component, and each check then reports a position that may hit a point, pass it or leave it. A
 * hit waits until it is serviced, while a passed line point may get a replacement at an earlier
 * line. The tests follow that order of reset, register, check and service, because a check can
 * only hit points that are already bound. The name table can also be saved and restored, which
 * binds points without registering files again.
 */
#include "tex/host/StoppingPointManager.h"

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"

namespace hxt {
namespace {

using P = StoppingPoint;

class StoppingPointManagerTest : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs on a manager that
  // failed to initialise.
  void SetUp() override { ASSERT_EQ(manager.safeInit(), nullptr); }

  // The point hit by the last checks, or none.
  std::optional<P> serviced() {
    // The manager is asked first, so a point is fetched only when a hit is waiting. Once the point
    // has been returned, nothing is pending until another check hits.
    if (!manager.shouldServiceStopPoint()) {
      return std::nullopt;
    }
    return manager.getNextStoppingPoint();
  }

  StoppingPointManager manager;
};

TEST_F(StoppingPointManagerTest, LinePointFiresOnlyAtItsLineInTheFileOfItsName) {
  P const point{5, "/elsewhere/chapter.tex", P::kLine, P::kSnapshot};
  manager.resetForStopPoints({point});
  EXPECT_TRUE(manager.internalStopPoints().empty()); // nothing bound before a file registers
  manager.registerFileId("/p/main.tex", 1);
  manager.registerFileId("/p/chapter.tex", 2); // bound by last path component alone

  manager.checkStopPoint(1, 5, P::kLine); // right line, wrong file
  manager.checkStopPoint(2, 5, P::kPage); // right line, page check
  EXPECT_FALSE(manager.shouldServiceStopPoint());
  manager.checkStopPoint(2, 5, P::kLine);
  EXPECT_EQ(serviced(), point);
  EXPECT_FALSE(manager.shouldServiceStopPoint());
  EXPECT_TRUE(manager.noStoppingPoints());
  EXPECT_TRUE(manager.internalStopPoints().empty());
}

TEST_F(StoppingPointManagerTest, SameNameInTwoFoldersBindsToTheFileRegisteredLast) {
  manager.resetForStopPoints({{3, "intro.tex", P::kLine, P::kEnd}});
  manager.registerFileId("/a/intro.tex", 2);
  manager.registerFileId("/b/intro.tex", 3);
  // The table holds one id for each name, so the second registration replaces id 2 by 3 and moves
  // the binding instead of adding an entry.
  ASSERT_EQ(manager.internalStopPoints().size(), 1u);
  EXPECT_EQ(manager.internalStopPoints()[0].fileId, 3u);
  manager.checkStopPoint(2, 3, P::kLine);
  EXPECT_FALSE(manager.shouldServiceStopPoint());
  manager.checkStopPoint(3, 3, P::kLine);
  EXPECT_TRUE(manager.shouldServiceStopPoint());
}

TEST_F(StoppingPointManagerTest, PassedLinePointGetsTheLastCheckedLineOfItsFileAsReplacement) {
  P const point{5, "main.tex", P::kLine, P::kSnapshotAndEnd};
  manager.resetForStopPoints({point});
  manager.registerFileId("/p/main.tex", 1);
  manager.checkStopPoint(1, 3, P::kLine);
  manager.checkStopPoint(1, 8, P::kLine); // jumped over line 5
  EXPECT_FALSE(manager.shouldServiceStopPoint());
  ASSERT_EQ(manager.alternativeStopPoints().size(), 1u);
  auto const& [passed, replacement] = *manager.alternativeStopPoints().begin();
  EXPECT_EQ(passed, point);
  EXPECT_EQ(replacement.line, 3u);
  EXPECT_EQ(replacement.path, point.path);
  EXPECT_EQ(replacement.type, P::kLine);
  EXPECT_EQ(replacement.action, P::kSnapshotAndEnd);

  // The point stays asked for: it is bound again when the next file registers and is passed
  // again, the replacement following the last line checked.
  EXPECT_FALSE(manager.noStoppingPoints());
  EXPECT_TRUE(manager.internalStopPoints().empty());
  // Registering any file binds the points still asked for again, even if the new file has another
  // name.
  manager.registerFileId("/p/other.tex", 2);
  manager.checkStopPoint(1, 9, P::kLine);
  manager.checkStopPoint(1, 12, P::kLine); // passed (still beyond line 5) at the first check
  // The check at 9 passes the point with 8 as the line before it. That unbinds it, so the check at
  // 12 finds nothing to pass and the replacement stays at 8 rather than moving to 9.
  EXPECT_EQ(manager.alternativeStopPoints().at(point).line, 8u);
}

TEST_F(StoppingPointManagerTest, PassedWithoutReplacementWhenTheLastCheckWasInAnotherFile) {
  P const point{5, "main.tex", P::kLine, P::kSnapshot};
  struct Case {
    char const* what;
    std::vector<std::pair<uint32_t, uint64_t>> checks;
  } const cases[] = {
      {"first check of the run beyond the line", {{1, 8}}},
      {"previous check in another file", {{1, 3}, {2, 40}, {1, 8}}},
  };
  for (auto const& c : cases) {
    manager.resetForStopPoints({point});
    manager.registerFileId("/p/main.tex", 1);
    manager.registerFileId("/p/sub.tex", 2);
    for (auto const& [fileId, line] : c.checks) {
      manager.checkStopPoint(fileId, line, P::kLine);
    }
    EXPECT_TRUE(manager.alternativeStopPoints().empty()) << c.what;
    EXPECT_TRUE(manager.internalStopPoints().empty()) << c.what;
    EXPECT_FALSE(manager.shouldServiceStopPoint()) << c.what;
  }
}

TEST_F(StoppingPointManagerTest, OneCheckHittingTwoPointsServicesOnlyTheSmallerOne) {
  P const end{7, "main.tex", P::kLine, P::kEnd};
  P const snapshot{7, "main.tex", P::kLine, P::kSnapshot};
  // The two points differ only in their action, so the action decides which is smaller. They are
  // given in the opposite order to show that the order of the list does not matter.
  manager.resetForStopPoints({snapshot, end});
  manager.registerFileId("/p/main.tex", 1);
  manager.checkStopPoint(1, 7, P::kLine);
  EXPECT_EQ(serviced(), end);
  EXPECT_TRUE(manager.noStoppingPoints()); // both are gone, the snapshot is never taken
  EXPECT_TRUE(manager.internalStopPoints().empty());
}

TEST_F(StoppingPointManagerTest, PagePointFiresInAnyFileAndLeavesTheLastLinePositionAlone) {
  P const page{0, "ignored", P::kPage, P::kEnd};
  P const line{5, "main.tex", P::kLine, P::kSnapshot};
  manager.resetForStopPoints({page, line});
  manager.registerFileId("/p/main.tex", 1);
  manager.checkStopPoint(1, 3, P::kLine);
  // Id 9 was never registered: a page point is matched by its page number alone, and its path
  // plays no part.
  manager.checkStopPoint(9, 0, P::kPage); // the first page, shipped while file 9 was read
  EXPECT_EQ(serviced(), page);
  manager.checkStopPoint(1, 8, P::kLine); // the page check did not count as line position
  EXPECT_EQ(manager.alternativeStopPoints().at(line).line, 3u);
}

TEST_F(StoppingPointManagerTest, PointsOfUnknownTypeNeverFireNorLeave) {
  // The value 2 stands for a type that is neither a line nor a page. Such a point is never bound,
  // so even a check with the same type value misses it, and it stays among the points asked for.
  P const odd{2, "main.tex", static_cast<P::Type>(2), P::kEnd};
  manager.resetForStopPoints({odd});
  manager.registerFileId("/p/main.tex", 1);
  EXPECT_TRUE(manager.internalStopPoints().empty());
  for (auto type : {P::kLine, P::kPage, static_cast<P::Type>(2)}) {
    manager.checkStopPoint(1, 2, type);
  }
  EXPECT_FALSE(manager.shouldServiceStopPoint());
  EXPECT_FALSE(manager.noStoppingPoints());
}

// Regression: file ids start again at 1 in every fresh run, so a name kept from an earlier run
// bound a point to an id that now belonged to another file, and the point fired (taking a
// snapshot or ending the run) in the wrong file.
TEST_F(StoppingPointManagerTest, FreshRunDoesNotBindPointsToFileIdsOfEarlierRuns) {
  // A first run without points serves only to leave names in the table, with chapter.tex at id 2.
  manager.resetForStopPoints({});
  manager.registerFileId("/p/main.tex", 1);
  manager.registerFileId("/p/chapter.tex", 2);

  manager.resetForStopPoints({{4, "chapter.tex", P::kLine, P::kSnapshot}});
  EXPECT_TRUE(manager.fileIds().empty());
  manager.registerFileId("/p/main.tex", 1);
  manager.registerFileId("/p/other.tex", 2); // this run's id 2
  manager.checkStopPoint(2, 4, P::kLine);
  EXPECT_FALSE(manager.shouldServiceStopPoint());
  manager.registerFileId("/p/chapter.tex", 3);
  manager.checkStopPoint(3, 4, P::kLine);
  EXPECT_TRUE(manager.shouldServiceStopPoint());
}

TEST_F(StoppingPointManagerTest, FileIdTableRoundTripsAndBindsPointsAtOnce) {
  hxc::test::LimitedWriter emptyForm;
  ASSERT_EQ(manager.serialiseTo(emptyForm), nullptr);
  EXPECT_EQ(emptyForm.bytes, std::vector<uint8_t>(8, 0));

  manager.registerFileId("/p/main.tex", 1);
  // The four bytes of this id all differ, so the saved form reveals their order. The name's length
  // is counted in bytes, 6, since é takes two in UTF-8.
  manager.registerFileId("/p/é.tex", 0x01020304);
  hxc::test::LimitedWriter form;
  ASSERT_EQ(manager.serialiseTo(form), nullptr);
  // The form is a 64-bit count, then for each entry a 64-bit length, the name's bytes and a 32-bit
  // id, all little-endian. Entries need not follow the order of registration: é.tex was registered
  // second and comes first.
  std::vector<uint8_t> const expected{2, 0, 0, 0, 0, 0, 0, 0,                           // two entries
                                      6, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0xA9, '.', 't', 'e', 'x', // é.tex
                                      4, 3, 2, 1,                                        // its id
                                      8, 0, 0, 0, 0, 0, 0, 0, 'm', 'a', 'i', 'n', '.', 't', 'e', 'x',
                                      1, 0, 0, 0};
  EXPECT_EQ(form.bytes, expected);

  StoppingPointManager restored;
  ASSERT_EQ(restored.safeInit(), nullptr);
  restored.resetForStopPoints({{1, "main.tex", P::kLine, P::kEnd}, {2, "x", P::kPage, P::kEnd}});
  restored.registerFileId("/old/stale.tex", 7); // replaced, not merged
  hxc::BytesReader reader;
  (void)reader.safeInit(form.bytes.data(), form.bytes.size());
  ASSERT_EQ(restored.restoreFrom(reader), nullptr);
  EXPECT_EQ(restored.fileIds(), manager.fileIds());
  // Restoring binds both points at once, the line point through the restored id of main.tex and
  // the page point without needing a file.
  ASSERT_EQ(restored.internalStopPoints().size(), 2u);
  EXPECT_EQ(restored.internalStopPoints()[0].fileId, 1u);
  EXPECT_EQ(restored.internalStopPoints()[1].type, P::kPage);

  // An empty table leaves only the page entries pending.
  hxc::BytesReader emptyReader;
  (void)emptyReader.safeInit(emptyForm.bytes.data(), emptyForm.bytes.size());
  ASSERT_EQ(restored.restoreFrom(emptyReader), nullptr);
  ASSERT_EQ(restored.internalStopPoints().size(), 1u);
  EXPECT_EQ(restored.internalStopPoints()[0].type, P::kPage);
}

TEST_F(StoppingPointManagerTest, FailuresNameTheFieldAndKeepTheEntriesRead) {
  manager.registerFileId("/a.tex", 1);
  manager.registerFileId("/bb.tex", 2);
  hxc::test::LimitedWriter full;
  ASSERT_EQ(manager.serialiseTo(full), nullptr); // 8 + (8+5+4) + (8+6+4) = 43 bytes

  struct WriteCase {
    size_t capacity;
    char const* message;
  } const writes[] = {
      {0, "StoppingPointManager::serialiseTo: unable to write file id table size"},
      {8, "StoppingPointManager::serialiseTo: unable to write file id name: Data::serialiseTo: unable to write length"},
      {20, "StoppingPointManager::serialiseTo: unable to write file id name: Data::serialiseTo: unable to write data"},
      {24, "StoppingPointManager::serialiseTo: unable to write file id number"},
  };
  for (auto const& c : writes) {
    hxc::test::LimitedWriter writer(c.capacity);
    auto error = manager.serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.capacity;
    EXPECT_EQ(error->message, c.message);
  }

  struct ReadCase {
    size_t length;
    char const* message;
    // An entry counts only once both its name and its id have been read. At 42 bytes the first
    // entry is whole and the second lacks the last byte of its id, so one is kept.
    size_t entriesKept;
  } const reads[] = {
      {7, "StoppingPointManager::restoreFrom: unable to read file id table size", 0},
      {15, "StoppingPointManager::restoreFrom: unable to read file id name: Data::initWithReader: unable to read length", 0},
      {18, "StoppingPointManager::restoreFrom: unable to read file id name: Data::initWithReader: unable to read data", 0},
      {22, "StoppingPointManager::restoreFrom: unable to read file id number", 0},
      {42, "StoppingPointManager::restoreFrom: unable to read file id number", 1},
  };
  for (auto const& c : reads) {
    StoppingPointManager restored;
    ASSERT_EQ(restored.safeInit(), nullptr);
    // A successful restore would bind this page point even from an empty table, so an empty list
    // after the failure shows that binding was not reached.
    restored.resetForStopPoints({{0, "x", P::kPage, P::kEnd}});
    hxc::BytesReader reader;
    (void)reader.safeInit(full.bytes.data(), c.length);
    auto error = restored.restoreFrom(reader);
    ASSERT_NE(error, nullptr) << c.length;
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(restored.fileIds().size(), c.entriesKept) << c.length;
    EXPECT_TRUE(restored.internalStopPoints().empty()) << c.length; // not rebound after a failure
  }
}

} // namespace
} // namespace hxt
