// Tests of hxt::BoxCreator's snapshot: the stored field order byte for byte, resuming a run from
// a snapshot gives the pages a run without one gives, open boxes are refused, and damaged or
// truncated snapshots fail cleanly without changing the box creator.
#include "tex/nodes/BoxCreator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/tex/nodes/BoxCreatorTestSupport.h"
#include "tests/tex/nodes/NodeFormLayout.h"
#include "tex/nodes/NodeDocumentPartial.h"

namespace {

using hxt::test::bytesOfNode;
using hxt::test::FormField;
using hxt::test::FormLayout;
using hxt::test::primitive;
using hxt::test::restore;
using hxt::test::ShipOut;
using hxt::test::snapshotOf;
using Mode = hxt::BoxCreator::ESerialisationMode;

std::string const kRead = "BoxCreator::restoreFrom: ";
std::string const kWrite = "BoxCreator::serialiseTo: ";

std::vector<uint8_t> rectBytes(hxc::Rect const& rect) {
  std::vector<uint8_t> bytes;
  for (double value : {rect.size.width, rect.size.height, rect.origin.x, rect.origin.y}) {
    auto const more = hxt::test::littleEndian(value);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

std::vector<uint8_t> colourStackBytes(hxt::ColourStack const& stack) {
  hxc::test::LimitedWriter writer;
  EXPECT_FALSE(stack.serialiseTo(writer));
  return writer.bytes;
}

struct SnapshotFields {
  hxc::Rect implicitMediaBox = hxc::Rect::a4MediaBox();
  std::optional<hxc::Rect> explicitMediaBox;
  hxt::ColourStack colours;
  std::vector<uint64_t> boxStackSizes{0};
  uint64_t pageBase = 0;
  std::vector<std::pair<std::string, uint32_t>> fileIds;
};

// The stored form of a snapshot without pages, field by field with each field's messages.
FormLayout snapshotLayout(SnapshotFields const& fields) {
  FormLayout layout{{rectBytes(fields.implicitMediaBox), kRead + "unable to read implicit mediabox",
                     kWrite + "unable to write implicit mediabox"}};
  layout = layout + primitive<uint8_t>(fields.explicitMediaBox ? 1 : 0, kRead + "unable to read explicit mediabox flag",
                                       kWrite + "unable to write explicit media box flag");
  if (fields.explicitMediaBox) {
    layout.push_back({rectBytes(*fields.explicitMediaBox), kRead + "unable to read explicit mediabox",
                      kWrite + "unable to write explicit media box"});
  }
  layout.push_back({colourStackBytes(fields.colours), kRead + "unable to read colour stack",
                    kWrite + "unable to write colour stack"});
  layout = layout + primitive<uint64_t>(fields.boxStackSizes.size(), kRead + "unable to read box stack stack size",
                                        kWrite + "unable to write box stack stack size");
  for (uint64_t size : fields.boxStackSizes) {
    layout = layout + primitive<uint64_t>(size, kRead + "unable to read box stack size",
                                          kWrite + "unable to write box stack size");
  }
  layout = layout +
           primitive<uint64_t>(fields.pageBase, kRead + "unable to read current page base",
                               kWrite + "unable to write current page base") +
           primitive<uint64_t>(0, kRead + "unable to read page box stack size", kWrite + "unable to write page stack size") +
           primitive<uint64_t>(fields.fileIds.size(), kRead + "unable to read file id table size",
                               kWrite + "unable to write file id table size");
  for (auto const& [path, id] : fields.fileIds) {
    layout = layout +
             primitive<uint64_t>(path.size(), kRead + "unable to read file id name", kWrite + "unable to write file id name") +
             FormLayout{{std::vector<uint8_t>(path.begin(), path.end()), kRead + "unable to read file id name",
                         kWrite + "unable to write file id name"}} +
             primitive<uint32_t>(id, kRead + "unable to read file id number", kWrite + "unable to write file id number");
  }
  return layout;
}

// Between pages after three pages: the partial form keeps no page and counts all three into the
// page base. Every truncation fails in its own field, every refused write names its field.
TEST(BoxCreatorSnapshot, PartialFormBetweenPagesMatchesTheStoredLayout) {
  hxt::BoxCreator creator;
  creator.init([](hxc::String const&) {});
  for (int page = 0; page < 3; ++page) {
    creator.startPage();
    creator.addRule(1, 1);
    creator.endPage();
  }
  creator.updateExplicitMediaBox(hxc::Rect(1, 2, 300, 400));
  creator.pushColour(hxc::Colour(1, 0, 0));
  creator.setBackground(hxc::Colour(0, 0, 1));
  EXPECT_EQ(creator.fileIdForPath("/b.tex"), 1u);
  EXPECT_EQ(creator.fileIdForPath("/a.tex"), 2u);

  SnapshotFields fields;
  fields.explicitMediaBox = hxc::Rect(1, 2, 300, 400);
  fields.colours.pushColour(hxc::Colour(0, 0, 0, 1));
  fields.colours.pushColour(hxc::Colour(1, 0, 0));
  fields.colours.setBackground(hxc::Colour(0, 0, 1));
  fields.pageBase = 3;
  fields.fileIds = {{"/a.tex", 2}, {"/b.tex", 1}}; // ascending path order
  FormLayout const layout = snapshotLayout(fields);
  std::vector<uint8_t> const bytes = snapshotOf(creator, Mode::Partial);
  ASSERT_EQ(bytes, hxt::test::bytesOf(layout));

  for (size_t length = 0; length < bytes.size(); ++length) {
    hxc::test::LimitedWriter writer(length);
    auto const writeError = creator.serialiseTo(writer, Mode::Partial);
    ASSERT_TRUE(writeError) << length;
    EXPECT_EQ(writeError->message.getStdString().rfind(hxt::test::fieldAtOffset(layout, length).writeError, 0), 0u)
        << length << ": " << writeError->message;

    hxt::BoxCreator fresh;
    fresh.init([](hxc::String const&) {});
    auto const readError = restore(fresh, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
    ASSERT_TRUE(readError) << length;
    EXPECT_EQ(readError->message.getStdString().rfind(hxt::test::fieldAtOffset(layout, length).readError, 0), 0u)
        << length << ": " << readError->message;
  }

  // Restored, the next page is the first of the page stack and follows the three dropped ones.
  hxt::BoxCreator resumed;
  resumed.init([](hxc::String const&) {});
  resumed.resetForRun(5);
  ASSERT_FALSE(restore(resumed, bytes));
  resumed.startPage();
  resumed.endPage();
  auto const partial = resumed.collectedPartial(true);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->firstPageIndex(), 3u);
  EXPECT_EQ(partial->revision(), 5u);
  EXPECT_EQ(hxt::test::describe(*partial->pages().at(0)), "Page(300x400 #0000ffff)[]");
  EXPECT_EQ(resumed.currentColour(), hxc::Colour(1, 0, 0));
  EXPECT_EQ(resumed.fileIdForPath("/c.tex"), 3u);
}

// A run resumed from a snapshot taken between its pages ends with the same pages, file table and
// page numbering as the run that never stopped; a full snapshot restores every page.
TEST(BoxCreatorSnapshot, ResumingFromASnapshotGivesTheSameResult) {
  ShipOut straight;
  straight.firstPage();
  straight.betweenPages();
  std::vector<uint8_t> const partialSnapshot = snapshotOf(*straight.creator, Mode::Partial);
  std::vector<uint8_t> const fullSnapshot = snapshotOf(*straight.creator, Mode::Full);
  straight.secondPage();
  auto const expected = straight.creator->collectedPartial(true);
  ASSERT_TRUE(expected);

  ShipOut resumed;
  resumed.creator->resetForRun(7);
  ASSERT_FALSE(restore(*resumed.creator, partialSnapshot));
  EXPECT_TRUE(resumed.creator->pageStack().empty());
  resumed.secondPage();
  auto const actual = resumed.creator->collectedPartial(true);
  ASSERT_TRUE(actual);
  EXPECT_EQ(actual->firstPageIndex(), 1u);
  ASSERT_EQ(actual->pages().size(), 1u);
  EXPECT_EQ(bytesOfNode(*actual->pages()[0]), bytesOfNode(*expected->pages()[1]));
  EXPECT_EQ(actual->fileNames(), expected->fileNames());
  EXPECT_EQ(actual->revision(), expected->revision());
  EXPECT_TRUE(resumed.log.empty());
  // The run that resumed can be snapshotted again to the same bytes as the one that did not.
  EXPECT_EQ(snapshotOf(*resumed.creator, Mode::Partial), snapshotOf(*straight.creator, Mode::Partial));

  ShipOut full;
  ASSERT_FALSE(restore(*full.creator, fullSnapshot));
  full.secondPage();
  auto const fullResult = full.creator->collectedPartial(true);
  ASSERT_TRUE(fullResult);
  EXPECT_EQ(fullResult->firstPageIndex(), 0u);
  ASSERT_EQ(fullResult->pages().size(), 2u);
  for (size_t index = 0; index < 2; ++index) {
    EXPECT_EQ(bytesOfNode(*fullResult->pages()[index]), bytesOfNode(*expected->pages()[index])) << index;
  }
}

// Regression: a snapshot with an open page wrote the page twice (in the box stack and in the
// page stack) and each open box apart from its parent; restored, they became separate copies
// and everything shipped afterwards went into a copy the partial never saw.
TEST(BoxCreatorSnapshot, OpenBoxesAreRefusedInBothDirections) {
  struct Case {
    char const* name;
    std::function<void(hxt::BoxCreator&)> open;
  };
  std::vector<Case> const cases = {
      {"open page", [](auto& c) { c.startPage(); }},
      {"open box in a page",
       [](auto& c) {
         c.startPage();
         c.beginVBox();
       }},
      {"open internal box", [](auto& c) { (void)c.beginInternalHbox(); }},
  };
  for (auto const& testCase : cases) {
    for (Mode mode : {Mode::Partial, Mode::Full}) {
      hxt::BoxCreator creator;
      creator.init([](hxc::String const&) {});
      testCase.open(creator);
      hxc::test::LimitedWriter writer;
      auto const error = creator.serialiseTo(writer, mode);
      ASSERT_TRUE(error) << testCase.name;
      EXPECT_EQ(error->message, kWrite + "cannot write a snapshot while boxes are open") << testCase.name;
      EXPECT_TRUE(writer.bytes.empty()) << testCase.name;
    }
  }

  SnapshotFields fields;
  fields.colours.pushColour(hxc::Colour(0, 0, 0, 1));
  fields.boxStackSizes = {0, 1};
  std::vector<uint8_t> const bytes = hxt::test::bytesOf(snapshotLayout(fields));
  hxt::BoxCreator creator;
  creator.init([](hxc::String const&) {});
  auto const error = restore(creator, bytes);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, kRead + "snapshot holds open boxes");
}

TEST(BoxCreatorSnapshot, InconsistentValuesAreRefused) {
  struct Case {
    char const* name;
    std::function<void(SnapshotFields&)> damage;
    std::string error;
  };
  std::vector<Case> const cases = {
      {"duplicate file id", [](auto& f) { f.fileIds = {{"/a", 1}, {"/b", 1}}; }, "file id table is not numbered 1 to n"},
      {"file id gap", [](auto& f) { f.fileIds = {{"/a", 1}, {"/b", 3}}; }, "file id table is not numbered 1 to n"},
      {"file id zero", [](auto& f) { f.fileIds = {{"/a", 0}}; }, "file id table is not numbered 1 to n"},
      {"duplicate path", [](auto& f) { f.fileIds = {{"/a", 1}, {"/a", 2}}; }, "file id table is not numbered 1 to n"},
      {"page base beyond any document",
       [](auto& f) { f.pageBase = hxt::NodeDocumentPartial::kMaxFirstPageIndex + 1; }, "current page base out of range"},
  };
  for (auto const& testCase : cases) {
    SnapshotFields fields;
    testCase.damage(fields);
    hxt::BoxCreator creator;
    creator.init([](hxc::String const&) {});
    auto const error = restore(creator, hxt::test::bytesOf(snapshotLayout(fields)));
    ASSERT_TRUE(error) << testCase.name;
    EXPECT_EQ(error->message, kRead + testCase.error) << testCase.name;
  }
}

// Restoring is all or nothing: a snapshot cut anywhere (pages and file ids included) fails, and
// the box creator keeps the state it had, so the engine can fall back to a run from the start.
TEST(BoxCreatorSnapshot, TruncatedSnapshotsFailAndChangeNothing) {
  ShipOut source;
  source.firstPage();
  source.betweenPages();
  source.secondPage();
  std::vector<uint8_t> const bytes = snapshotOf(*source.creator, Mode::Full);

  ShipOut target;
  target.firstPage();
  std::vector<uint8_t> const before = snapshotOf(*target.creator, Mode::Full);
  for (size_t length = 0; length < bytes.size(); ++length) {
    auto const error = restore(*target.creator, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
    ASSERT_TRUE(error) << length;
    EXPECT_EQ(error->message.getStdString().rfind(kRead, 0), 0u) << length << ": " << error->message;
    ASSERT_EQ(snapshotOf(*target.creator, Mode::Full), before) << length;
  }
  ASSERT_FALSE(restore(*target.creator, bytes));
  EXPECT_EQ(snapshotOf(*target.creator, Mode::Full), bytes);
}

// A damaged count must fail when the input ends, not allocate for the count.
TEST(BoxCreatorSnapshot, HugeCountsFailWithoutAllocating) {
  SnapshotFields fields;
  fields.colours.pushColour(hxc::Colour(0, 0, 0, 1));
  std::vector<uint8_t> bytes = hxt::test::bytesOf(snapshotLayout(fields));
  // The file id count is the last field of a snapshot without file ids.
  auto const huge = hxt::test::littleEndian(~uint64_t(0));
  std::copy(huge.begin(), huge.end(), bytes.end() - 8);
  hxt::BoxCreator creator;
  creator.init([](hxc::String const&) {});
  auto const error = restore(creator, bytes);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message.getStdString().rfind(kRead + "unable to read file id name", 0), 0u) << error->message;
}

} // namespace
