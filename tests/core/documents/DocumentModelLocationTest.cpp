// Locations that follow edits: the edit table, tracking locations, the registry, moving between
// models, JSON round trips and the park.
#include <gtest/gtest.h>

#include "common/core/JSONObject.h"
#include "common/core/RangeJSON.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"

namespace zd {
namespace {

// Exercises locations, ranges registered with a text model that shift as its text is edited. Most
// tests build a model of plain filler text, attach locations to it, then edit, move or drop the
// model and read the ranges back. A model lists its locations by raw address, so the test's shared
// pointer is what keeps a location alive, and destroying it takes it off the list. Locations
// restored from JSON wait on a placeholder model held by the shared park until a real model for
// their path takes them over.
std::shared_ptr<DocumentModel> makeLocationTestModel(size_t length) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(std::string(length, 'x')));
  return model;
}

// Construction alone attaches nothing: safeInit ties the location to the model and registers it
// there. The caller has to keep the returned pointer, since the model's list does not own the
// location.
std::shared_ptr<DocumentModelLocation> makeLocationAt(std::shared_ptr<DocumentModel> const& model, hxc::Range range) {
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(model, range);
  return location;
}

// One row of the edit table: where the location starts out, the range replaced, the text put there
// and where the location must end up. Ranges are start and length, so {10, 5} covers offsets 10 to
// 14 and ends at 15.
struct LocationEditCase {
  hxc::Range location;
  hxc::Range edit;
  char const* replacement;
  hxc::Range expected;
};

// An insertion at the end of a location extends it, while one at its start pushes it along; for an
// empty location both points coincide and extending wins. A replacement running past the end keeps
// the untouched head plus the new text: {10, 5} with {12, 6} replaced by "a" keeps 2 characters
// and gains 1, giving {10, 3}.
TEST(DocumentModelLocationTest, EditTable) {
  std::vector<LocationEditCase> const cases{
      // Insertions after, at the start, inside, before and past a location.
      {{10, 5}, {15, 0}, "abc", {10, 8}},
      {{10, 5}, {10, 0}, "abc", {13, 5}},
      {{10, 5}, {12, 0}, "abc", {10, 8}},
      {{10, 5}, {4, 0}, "abc", {13, 5}},
      {{10, 5}, {20, 0}, "abc", {10, 5}},
      // An empty location takes in text typed at it; deletions around it.
      {{10, 0}, {10, 0}, "abc", {10, 3}},
      {{10, 0}, {10, 2}, "", {10, 0}},
      {{10, 0}, {8, 2}, "", {8, 0}},
      // Deletions touching or before a location, and one starting at its end.
      {{10, 5}, {8, 2}, "", {8, 5}},
      {{10, 5}, {6, 2}, "", {8, 5}},
      {{10, 5}, {15, 3}, "", {10, 5}},
      // Replacements across and over a location.
      {{10, 5}, {12, 6}, "a", {10, 3}},
      {{10, 5}, {8, 10}, "", {8, 0}},
      {{10, 5}, {8, 10}, "abc", {8, 3}},
      {{10, 5}, {11, 2}, "abcd", {10, 7}},
      // An empty location strictly inside a shortened replacement stays at the edit's start
      // instead of taking a negative length.
      {{10, 0}, {8, 10}, "abc", {8, 0}},
      {{10, 0}, {8, 4}, "", {8, 0}},
  };
  for (LocationEditCase const& c : cases) {
    // A fresh model for each row keeps earlier edits from shifting later ones; 40 characters leave
    // every edit in the table within the text.
    auto model = makeLocationTestModel(40);
    auto location = makeLocationAt(model, c.location);
    model->replaceCharactersInRangeWithString(c.edit, c.replacement);
    EXPECT_EQ(location->range(), c.expected)
        << "location (" << c.location.location << ", " << c.location.length << ") edit (" << c.edit.location << ", "
        << c.edit.length << ") by '" << c.replacement << "': got (" << location->range().location << ", "
        << location->range().length << ")";
  }
}

TEST(DocumentModelLocationTest, AstralCharactersCountAsOne) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String("\U0001F600\U0001D400 word \U0001F600"));
  // Offsets count code points: two astral characters and a space put "word" at 3, where UTF-16
  // units would put it at 5.
  auto word = makeLocationAt(model, hxc::Range(3, 4));
  EXPECT_EQ(word->modelText(), "word");
  model->replaceCharactersInRangeWithString(hxc::Range(0, 1), hxc::String("\U0001D401\U0001D402"));
  EXPECT_EQ(word->range(), hxc::Range(4, 4));
  EXPECT_EQ(word->modelText(), "word");
  // The word now covers 4 to 7, so this replaces the space right at its end. Unlike a pure
  // insertion there, a replacement that removes text does not extend the location.
  model->replaceCharactersInRangeWithString(hxc::Range(8, 1), hxc::String("\U0001F601"));
  EXPECT_EQ(word->modelText(), "word");
}

TEST(DocumentModelLocationTest, LineNumbersAndNames) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents("first\nsecond");
  EXPECT_EQ(makeLocationAt(model, hxc::Range(0, 0))->lineNumber(), 1);
  EXPECT_EQ(makeLocationAt(model, hxc::Range(6, 0))->lineNumber(), 2);
  // The model has no document and so no file name, which leaves nothing before the colon.
  EXPECT_EQ(makeLocationAt(model, hxc::Range(6, 0))->fileNameAndLine(), ": 2");
}

TEST(DocumentModelLocationTest, UnregisterWithAnotherKeyChangesNothing) {
  auto model = makeLocationTestModel(5);
  auto location = makeLocationAt(model, hxc::Range(1, 1));
  // The key must match the model's own. A mismatch returns false and leaves the registration in
  // place, so the destructor can still remove it below.
  EXPECT_FALSE(model->tryUnregisterLocationFromModelKey(location.get(), model->modelKey() + 1000));
  auto registered = model->registeredLocations();
  EXPECT_NE(std::find(registered.begin(), registered.end(), location.get()), registered.end());
  // Kept only to compare against the list after the location is destroyed; it must not be
  // dereferenced.
  DocumentModelLocation* const address = location.get();
  location.reset();
  registered = model->registeredLocations();
  EXPECT_EQ(std::find(registered.begin(), registered.end(), address), registered.end());
}

TEST(DocumentModelLocationTest, TakeoverMovesEveryLocationAndChecksRanges) {
  auto from = makeLocationTestModel(50);
  auto to = makeLocationTestModel(10);
  auto fits = makeLocationAt(from, hxc::Range(2, 3));
  // Ends at 13, past the 10 characters of the receiving model, so the takeover resets it to (0, 0)
  // instead of clipping it.
  auto tooLong = makeLocationAt(from, hxc::Range(8, 5));
  // The not-found range is a marker, not a position, and has to survive the range check unchanged.
  auto notFound = makeLocationAt(from, hxc::Range::kNotFound);
  // Both directions take the smaller key's mutex first; either way every location moves.
  to->takeLocationsFrom(from);
  EXPECT_EQ(fits->model(), to);
  EXPECT_EQ(fits->range(), hxc::Range(2, 3));
  EXPECT_EQ(tooLong->range(), hxc::Range(0, 0));
  EXPECT_EQ(notFound->range(), hxc::Range::kNotFound);
  // Every location moves, the given model's tracking location too.
  EXPECT_TRUE(from->registeredLocations().empty());
  // The three locations made here plus the tracking location of each model.
  EXPECT_EQ(to->registeredLocations().size(), 5u);
  EXPECT_EQ(from->trackingLocation()->model(), to);
  from->takeLocationsFrom(to);
  EXPECT_EQ(fits->model(), from);
}

TEST(DocumentModelLocationTest, JumpRangeProvider) {
  auto model = makeLocationTestModel(10);
  auto location = makeLocationAt(model, hxc::Range(2, 2));
  // The flag in the pair says whether the provided range counts; with false the jump falls back to
  // the location's own range.
  location->setJumpRangeProvider([] { return std::make_pair(hxc::Range(5, 1), false); });
  EXPECT_EQ(location->jumpRange(), hxc::Range(2, 2));
  location->setJumpRangeProvider([] { return std::make_pair(hxc::Range(5, 1), true); });
  EXPECT_EQ(location->jumpRange(), hxc::Range(5, 1));
  // 8 + 7 = 15 lies past the 10 characters, so the provided range becomes (0, 0), not the
  // location's own range.
  location->setJumpRangeProvider([] { return std::make_pair(hxc::Range(8, 7), true); });
  EXPECT_EQ(location->jumpRange(), hxc::Range(0, 0));
}

TEST(DocumentModelLocationTest, JSONRoundTripThroughThePark) {
  auto placeholderPath = hxc::String("/nowhere/park-test/chapter.tex");
  auto json = std::make_shared<hxc::JSONDictionary>();
  json->members["range"] = hxc::jsonRepresentation(hxc::Range(4, 3));
  json->members["model_path"] = std::make_shared<hxc::JSONString>(placeholderPath);

  auto restored = std::make_shared<DocumentModelLocation>();
  // A null result means success; a failure comes back as an error object.
  ASSERT_EQ(restored->initWithJSONRepresentation(json), nullptr);
  auto placeholder = restored->model();
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(placeholder->fakeModel());
  EXPECT_EQ(placeholder->modelPath(), placeholderPath);
  EXPECT_EQ(placeholder->contentsLength(), 0);
  EXPECT_EQ(placeholder->characterAtIndex(3), 0u);
  // The range is kept although the placeholder's text is empty. It can only be checked once a real
  // model arrives.
  EXPECT_EQ(restored->range(), hxc::Range(4, 3));

  auto tooFar = std::make_shared<DocumentModelLocation>();
  // Same path, so this location waits with the first one; its end, 39, will not fit the 20
  // characters of the real model.
  json->members["range"] = hxc::jsonRepresentation(hxc::Range(9, 30));
  ASSERT_EQ(tooFar->initWithJSONRepresentation(json), nullptr);

  int ran = 0;
  // The block is held back while the model is a placeholder and runs once during the move below;
  // after that, blocks run at once.
  restored->executeBlockWhenModelNotFake([&ran] { ++ran; });
  EXPECT_EQ(ran, 0);

  auto real = makeLocationTestModel(20);
  DocumentModelLocationPark::sharedPark()->moveLocationsForPathToModel(placeholderPath, real);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(restored->model(), real);
  EXPECT_EQ(restored->range(), hxc::Range(4, 3));
  EXPECT_EQ(tooFar->range(), hxc::Range(0, 0));
  EXPECT_FALSE(DocumentModelLocationPark::sharedPark()->holdsPath(placeholderPath));
  restored->executeBlockWhenModelNotFake([&ran] { ++ran; });
  EXPECT_EQ(ran, 2);

  // And back to JSON: the range and the real model's path (none without a document).
  auto again = restored->jsonRepresentation();
  auto const& members = static_cast<hxc::JSONDictionary&>(*again).members;
  hxc::Range range;
  ASSERT_EQ(hxc::initWithJSONRepresentation(range, members.at("range")), nullptr);
  EXPECT_EQ(range, hxc::Range(4, 3));
  EXPECT_EQ(members.size(), 2u);
}

TEST(DocumentModelLocationTest, MalformedJSONIsRefused) {
  auto number = std::make_shared<hxc::JSONNumber>(3);
  auto noRange = std::make_shared<hxc::JSONDictionary>();
  auto badRange = std::make_shared<hxc::JSONDictionary>();
  badRange->members["range"] = std::make_shared<hxc::JSONString>("x");
  auto noPath = std::make_shared<hxc::JSONDictionary>();
  noPath->members["range"] = hxc::jsonRepresentation(hxc::Range(1, 1));
  // Starts from a copy of the valid range, because the range is checked before the path and a
  // missing one would hide the path error.
  auto numberPath = std::make_shared<hxc::JSONDictionary>(noPath->members);
  numberPath->members["model_path"] = std::make_shared<hxc::JSONNumber>(1);
  struct Case {
    std::shared_ptr<hxc::JSONObject> json;
    char const* message;
  };
  for (Case const& c : {Case{number, "passed object was not a dictionary"}, Case{noRange, "dictionary did not contain a range"},
                        Case{badRange, "error when deserialising range"}, Case{noPath, "dictionary did not contain a model path"},
                        Case{numberPath, "model path was not a string"}}) {
    auto location = std::make_shared<DocumentModelLocation>();
    auto error = location->initWithJSONRepresentation(c.json);
    ASSERT_NE(error, nullptr) << c.message;
    // Only the start of the message is compared, so further detail may follow it.
    EXPECT_TRUE(error->message.hasPrefix(hxc::String("DocumentModelLocation::initWithJSONRepresentation: ") +
                                         hxc::String(c.message)))
        << error->message;
  }
}

TEST(DocumentModelLocationTest, LocationsOutliveTheirModel) {
  auto model = makeLocationTestModel(5);
  auto location = makeLocationAt(model, hxc::Range(1, 2));
  // A location does not keep its model alive: this drops the last owner, after which model() gives
  // null and the location must still be destroyed cleanly.
  model.reset();
  // The error stream is captured to keep the test output quiet; what is written there is
  // discarded, not checked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(location->model(), nullptr);
  location.reset();
  (void)testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace zd
