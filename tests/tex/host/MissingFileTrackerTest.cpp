/*
 * Drives a tracker through recording, listing, resetting, writing and restoring failed search
 * paths, and compares the results exactly. Paths go through a filter into an ordered set without
 * duplicates; the byte form is written from that set and read back into it. The failure cases cut
 * the output or input short at chosen byte offsets, so their numbers depend on the layout that the
 * binary form test spells out.
 */
#include "tex/host/MissingFileTracker.h"

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"

namespace hxt {
namespace {

// EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions returning
// void; a failed init is reported, but the tracker is still returned.
std::shared_ptr<MissingFileTracker> makeTracker() {
  auto tracker = std::make_shared<MissingFileTracker>();
  EXPECT_EQ(tracker->safeInit(), nullptr);
  return tracker;
}

std::vector<hxc::String> strings(std::initializer_list<char const*> texts) {
  return std::vector<hxc::String>(texts.begin(), texts.end());
}

TEST(MissingFileTracker, SkipsAuxiliaryAndDevicePathsAndListsEachPathOnceInOrder) {
  auto tracker = makeTracker();
  // Extensions match without regard to case and only at the end: /p/main.AUX is dropped, while
  // /p/b.aux.tex, /p/aux and /p/toc.d/file stay. The device test is a plain prefix without a
  // closing slash, so /devx and /device/x.tex go too, but the relative dev/x.tex stays.
  for (char const* path : {"/p/main.AUX", "/p/main.toc", "/p/Main.Toc", "/dev/null", "/device/x.tex",
                           "/devx", "/p/zz.sty", "/p/b.aux.tex", "/p/aux", "/p/a.tex", "/p/zz.sty",
                           "/p/toc.d/file", "dev/x.tex"}) {
    tracker->recordFailedSearchPath(path);
  }
  // Ascending in the library's string order: shorter paths first.
  EXPECT_EQ(tracker->failedSearchPaths(),
            strings({"/p/aux", "/p/a.tex", "/p/zz.sty", "dev/x.tex", "/p/b.aux.tex", "/p/toc.d/file"}));

  tracker->reset();
  EXPECT_TRUE(tracker->failedSearchPaths().empty());
  tracker->recordFailedSearchPath("/q/r.aux"); // the ignored extensions survive a reset
  tracker->recordFailedSearchPath("/q/r.bib");
  EXPECT_EQ(tracker->failedSearchPaths(), strings({"/q/r.bib"}));
}

TEST(MissingFileTracker, BinaryFormIsACountAndByteBlocksAndRestoresIntoTheSet) {
  auto tracker = makeTracker();
  hxc::test::LimitedWriter emptyForm;
  ASSERT_EQ(tracker->serialiseTo(emptyForm), nullptr);
  EXPECT_EQ(emptyForm.bytes, std::vector<uint8_t>(8, 0));

  tracker->recordFailedSearchPath("/é.tex");
  tracker->recordFailedSearchPath("/b/c.png");
  hxc::test::LimitedWriter form;
  ASSERT_EQ(tracker->serialiseTo(form), nullptr);
  // The count and each length take 8 bytes, lowest byte first. Lengths count UTF-8 bytes, not
  // characters: /é.tex has 6 characters but 7 bytes, and still precedes the 8-byte /b/c.png.
  std::vector<uint8_t> const expected{2, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, '/', 0xC3, 0xA9, '.', 't', 'e', 'x',
                                      8, 0, 0, 0, 0, 0, 0, 0, '/', 'b', '/', 'c', '.', 'p', 'n', 'g'};
  EXPECT_EQ(form.bytes, expected);

  // Restoring adds to what is there: the engine empties the tracker before it restores.
  auto restored = makeTracker();
  restored->recordFailedSearchPath("/kept.sty");
  hxc::BytesReader reader;
  (void)reader.safeInit(form.bytes.data(), form.bytes.size());
  ASSERT_EQ(restored->restoreFrom(reader), nullptr);
  // The count alone must tell the reader where to stop, with no byte left over.
  EXPECT_TRUE(reader.eof());
  EXPECT_EQ(restored->failedSearchPaths(), strings({"/é.tex", "/b/c.png", "/kept.sty"}));
}

TEST(MissingFileTracker, FailuresNameTheFieldAndTheBlockCause) {
  auto tracker = makeTracker();
  tracker->recordFailedSearchPath("/a.tex");
  tracker->recordFailedSearchPath("/bb.tex");
  hxc::test::LimitedWriter full;
  ASSERT_EQ(tracker->serialiseTo(full), nullptr);

  // Capacity 7 is one byte short of the count; 8 holds the count but no length; 17 holds the
  // count, the first length and one byte of /a.tex.
  struct WriteCase {
    size_t capacity;
    char const* message;
  } const writes[] = {
      {7, "HXTexCore::serialiseTo: Failed to serialise _failedSearchPaths.size()"},
      {8, "HXTexCore::serialiseTo: Failed to serialise _failedSearchPaths: Data::serialiseTo: unable to write length"},
      {17, "HXTexCore::serialiseTo: Failed to serialise _failedSearchPaths: Data::serialiseTo: unable to write data"},
  };
  for (auto const& c : writes) {
    hxc::test::LimitedWriter writer(c.capacity);
    auto error = tracker->serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.capacity;
    EXPECT_EQ(error->message, c.message);
  }

  // The full form has 8 + (8 + 6) + (8 + 7) = 37 bytes. Length 12 ends inside the first length, 20
  // inside the first path, and 36 one byte before the end of the second.
  struct ReadCase {
    size_t length;
    char const* message;
    // Paths enter the set as they are read and a later failure doesn't take them back, so the last
    // case keeps /a.tex.
    size_t pathsKept;
  } const reads[] = {
      {5, "HXTexCore::restoreFrom: Failed to deserialise _failedSearchPaths.size()", 0},
      {12, "HXTexCore::restoreFrom: Failed to deserialise _failedSearchPaths: Data::initWithReader: unable to read length", 0},
      {20, "HXTexCore::restoreFrom: Failed to deserialise _failedSearchPaths: Data::initWithReader: unable to read data", 0},
      {full.bytes.size() - 1, "HXTexCore::restoreFrom: Failed to deserialise _failedSearchPaths: Data::initWithReader: unable to read data", 1},
  };
  for (auto const& c : reads) {
    // A fresh tracker for each case, since restoring adds to the set and would carry paths over
    // into the next count.
    auto restored = makeTracker();
    hxc::BytesReader reader;
    (void)reader.safeInit(full.bytes.data(), c.length);
    auto error = restored->restoreFrom(reader);
    ASSERT_NE(error, nullptr) << c.length;
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(restored->failedSearchPaths().size(), c.pathsKept) << c.length;
  }
}

} // namespace
} // namespace hxt
