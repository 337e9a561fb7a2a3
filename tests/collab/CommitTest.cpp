// Tests of zdc::CommitNumber, zdc::Commit and zdc::CommitSet: the document hash, the binary,
// text and JSON forms, and the small operations.
#include <gtest/gtest.h>

#include <random>

#include "collab/Commit.h"
#include "common/core/JSONObject.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc {
namespace {

using test::collabMakeCommit;
using test::CollabVectorReader;
using test::CollabVectorWriter;

TEST(CommitNumber, DocumentHashGoldenValues) {
  EXPECT_EQ(documentHash(hxc::String()), 0u);
  EXPECT_EQ(documentHash(hxc::String("")), 0u);
  // A single character hashes to its own code point, so the hash works on code points and not on
  // encoded bytes.
  EXPECT_EQ(documentHash(test::collabStringFromCodepoints(U"\U0001F600")), 0x1F600u);
  // The fixed value pins the algorithm. Doc hashes are written inside serialised commit numbers,
  // so a changed algorithm would no longer match numbers written before.
  EXPECT_EQ(documentHash(hxc::String("abc")), 0xF355C740u);
  EXPECT_NE(documentHash(hxc::String("ab")), documentHash(hxc::String("ba")));
}

TEST(CommitNumber, TextFormsAndDescriptions) {
  // The doc hash is the second constructor argument but comes last in the text forms: 4 is passed
  // before 3 and printed after it.
  CommitNumber number(12, 4, 3, true);
  EXPECT_EQ(number.stringRepresentation(), "12-3-4p");
  EXPECT_EQ(number.description(), "<<12,3,4 (p)>>");
  EXPECT_EQ(CommitNumber("12-3-4p"), number);
  EXPECT_EQ(CommitNumber("12-3-4"), CommitNumber(12, 4, 3, false));
  // What follows the third number matters only if it is the "p" of a provisional number; a stray
  // "-" is ignored.
  EXPECT_EQ(CommitNumber("12-3-4-"), CommitNumber(12, 4, 3, false));
  EXPECT_EQ(CommitNumber("-3-4"), CommitNumber(0, 4, 3, false));
  // Parsing is lenient: leading blanks are skipped and digits are read up to the first other
  // character, so " 7x" gives 7. An empty part, as in "-3-4", gives 0.
  EXPECT_EQ(CommitNumber(" 7x-1-2"), CommitNumber(7, 2, 1, false));
  // The two sizes overflow differently. The revision stops at the largest 64-bit value, while
  // 4294967297, which is 2^32 + 1, is cut to 32 bits and becomes 1.
  EXPECT_EQ(CommitNumber("99999999999999999999999-1-4294967297"),
            CommitNumber(UINT64_MAX, 1, 1, false));
  // With fewer than three parts nothing is kept, not even the revision.
  EXPECT_EQ(CommitNumber("1-2"), CommitNumber());
  EXPECT_EQ(CommitNumber().stringRepresentation(), "0-0-0");
  EXPECT_EQ(initialCommitNumber().stringRepresentation(), "1-0-0");
  EXPECT_EQ(initialCommitNumber().description(), "<<1,0,0>>");
  CommitNumber hashed(5, 7, 7, true);
  // Only the revision and the provisional flag change; both 7s survive. A number thus counts as
  // initial whatever its hash is.
  hashed.makeInitial();
  EXPECT_EQ(hashed, CommitNumber(1, 7, 7, false));
  EXPECT_TRUE(hashed.initialCommit());
}

TEST(CommitNumber, BinaryFormAndShortInput) {
  // Each byte of the three integers is different, so a swapped field or byte order would show. The
  // form is 17 bytes: 8, 4 and 4 in little-endian order, then one for the flag.
  CommitNumber number(0x0102030405060708ull, 0xA1A2A3A4u, 0xB1B2B3B4u, true);
  CollabVectorWriter writer;
  ASSERT_EQ(number.serialiseTo(writer), nullptr);
  std::vector<uint8_t> expected = {8, 7, 6, 5, 4, 3, 2, 1, 0xA4, 0xA3, 0xA2, 0xA1,
                                   0xB4, 0xB3, 0xB2, 0xB1, 1};
  EXPECT_EQ(writer.bytes, expected);

  // One byte short, so that just the flag is missing. The error names the field and then carries
  // the reader's own message.
  CollabVectorReader reader(std::vector<uint8_t>(expected.begin(), expected.end() - 1));
  CommitNumber read;
  auto error = read.deserialiseFrom(reader);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "CommitNumber::deserialiseFrom: unable to read provisional flag: "
                            "Insufficient bytes left to read");

  // Nine bytes hold the 8-byte revision and one byte of the doc hash. What was written before the
  // failure stays in the writer.
  CollabVectorWriter refusing(9);
  error = number.serialiseTo(refusing);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "CommitNumber::serialiseTo: unable to write doc hash: Unable to write to writer");
  EXPECT_EQ(refusing.bytes.size(), 9u);
}

TEST(Commit, BinaryRoundTripLengthsAndErrors) {
  Commit commit = collabMakeCommit(-3, test::collabStringFromCodepoints(U"a\U0001F600"), "xyz");
  commit.firmRevision = CommitNumber(4, 5, 6, false);
  commit.firmParentRevision = CommitNumber(3, 2, 1, false);
  commit.provisionalRevision = CommitNumber(9, 8, 7, true);
  commit.provisionalParentRevision = CommitNumber(8, 8, 8, true);
  commit.date = 1234;
  CollabVectorWriter writer;
  ASSERT_EQ(commit.serialiseTo(writer), nullptr);
  // The fixed part is 76 bytes: four numbers of 17 and an 8-byte index. Each string adds an 8-byte
  // length and 4 bytes per code point, so the astral character counts as one. An empty commit is
  // therefore 76 + 16 = 92 bytes.
  EXPECT_EQ(writer.bytes.size(), 76u + 8 + 4 * 2 + 8 + 4 * 3);
  CollabVectorReader reader(writer.bytes);
  Commit read;
  ASSERT_EQ(read.deserialiseFrom(reader), nullptr);
  EXPECT_FALSE(read != commit);
  // The binary form does not carry the date. The comparison above passes all the same because it
  // ignores dates.
  EXPECT_EQ(read.date, 0);
  EXPECT_TRUE(reader.eof());

  CollabVectorWriter empty;
  ASSERT_EQ(Commit().serialiseTo(empty), nullptr);
  EXPECT_EQ(empty.bytes.size(), 92u);

  CollabVectorWriter refusing(9);
  auto error = commit.serialiseTo(refusing);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Commit::serialiseTo: unable to serialise revision number: "
                            "CommitNumber::serialiseTo: unable to write doc hash: Unable to write to writer");

  // Every truncation fails cleanly with the field that ran out.
  for (size_t cut = 0; cut < writer.bytes.size(); ++cut) {
    CollabVectorReader truncated(std::vector<uint8_t>(writer.bytes.begin(), writer.bytes.begin() + cut));
    Commit partial;
    auto truncatedError = partial.deserialiseFrom(truncated);
    ASSERT_NE(truncatedError, nullptr) << cut;
    EXPECT_TRUE(truncatedError->message.hasPrefix("Commit::deserialiseFrom: unable to deserialise "));
  }
}

TEST(Commit, SmallOperations) {
  Commit a = collabMakeCommit(1, "bc", "XYZ");
  hxc::String text("abcd");
  a.applyToString(text);
  EXPECT_EQ(text, "aXYZd");
  // The inverse keeps the index and swaps the two strings, so it must be applied to the text the
  // commit produced.
  a.inverseCommit().applyToString(text);
  EXPECT_EQ(text, "abcd");
  // Index 99 is far outside the text, but a commit that replaces a string with itself changes
  // nothing wherever it points.
  Commit nullOne = collabMakeCommit(99, "q", "q");
  nullOne.applyToString(text);
  EXPECT_EQ(text, "abcd");
  EXPECT_TRUE(nullOne.nullCommit());

  Commit parent;
  parent.provisionalRevision = CommitNumber(3, 1, 1, true);
  parent.firmRevision = CommitNumber(4, 1, 1, false);
  Commit child;
  // The two parent fields are matched differently. A firm parent does not match the parent's
  // provisional revision, but a provisional parent may match its firm revision, as the second half
  // shows.
  child.firmParentRevision = parent.provisionalRevision;
  EXPECT_FALSE(child.isChildOf(parent));
  child.firmParentRevision = CommitNumber();
  child.provisionalParentRevision = parent.firmRevision;
  EXPECT_TRUE(child.isChildOf(parent));

  Commit dated = a;
  dated.date = 77;
  EXPECT_FALSE(dated != a);
  EXPECT_EQ(a.description(), "(pr = <<0,0,0>>, pp = <<0,0,0>>, fr = <<0,0,0>>, fp = <<0,0,0>> | 1, \"bc\" -> \"XYZ\")");
}

TEST(Commit, JSONForms) {
  Commit commit = collabMakeCommit(3, "a", test::collabStringFromCodepoints(U"\U0001F600"));
  commit.firmRevision = CommitNumber(5, 9, 7, false);
  commit.provisionalParentRevision = CommitNumber(4, 1, 2, true);
  commit.date = 42;
  Commit back;
  ASSERT_EQ(back.initWithJSONRepresentation(commit.jsonRepresentation()), nullptr);
  EXPECT_FALSE(back != commit);
  // Unlike the binary form, JSON keeps the date.
  EXPECT_EQ(back.date, 42);

  auto json = std::static_pointer_cast<hxc::JSONDictionary>(commit.jsonRepresentation());
  json->members.erase("date");
  json->members["replacement_index"] = std::make_shared<hxc::JSONNumber>(3.9);
  ASSERT_EQ(back.initWithJSONRepresentation(json), nullptr);
  // The object still held 42 from the read before, so a missing date is actively reset to 0. The
  // fractional index 3.9 is cut to 3, not rounded.
  EXPECT_EQ(back.date, 0);
  EXPECT_EQ(back.replacementIndex, 3);

  json->members["replacement_index"] = std::make_shared<hxc::JSONString>("3");
  // The 11 is a marker: a string in place of a number makes the read fail, and the old index must
  // then be untouched.
  back.replacementIndex = 11;
  auto error = back.initWithJSONRepresentation(json);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "JSON data does not contain valid date.");
  EXPECT_EQ(back.replacementIndex, 11);

  error = back.initWithJSONRepresentation(std::make_shared<hxc::JSONArray>());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "JSON data does not contain valid commit dictionary.");

  CommitSet set;
  set.commits = {commit, commit, commit};
  auto array = std::static_pointer_cast<hxc::JSONArray>(set.jsonRepresentation());
  array->elements[2] = std::make_shared<hxc::JSONNull>();
  CommitSet readSet;
  error = readSet.initWithJSONRepresentation(array);
  ASSERT_NE(error, nullptr);
  // Reading a set is not all or nothing: the two commits before the bad element are kept along
  // with the error.
  EXPECT_EQ(readSet.commits.size(), 2u);
  error = readSet.initWithJSONRepresentation(std::make_shared<hxc::JSONNull>());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "JSON data of the commit set does not contain valid array.");
  // When the input is not an array at all, the two commits left from the read before are cleared.
  EXPECT_TRUE(readSet.commits.empty());
}

// A mutation driver over the commit readers: mutated binary forms and mutated JSON texts end
// in a commit or an error, never a crash.
TEST(Commit, MutatedInputNeverCrashes) {
  Commit commit = collabMakeCommit(7, test::collabStringFromCodepoints(U"ab\U0001F600"), "xyz");
  commit.firmRevision = CommitNumber(4, 5, 6, false);
  commit.provisionalParentRevision = CommitNumber(3, 2, 1, true);
  CollabVectorWriter writer;
  ASSERT_EQ(commit.serialiseTo(writer), nullptr);
  auto [jsonText, printError] = hxc::jsonObjectToString(commit.jsonRepresentation());
  ASSERT_EQ(printError, nullptr);
  std::string const json = jsonText.getStdString();
  std::mt19937 random(101);
  for (int round = 0; round < 3000; ++round) {
    // Each round starts again from the valid forms, so the damage stays at three changes or fewer
    // and much of the structure survives to be parsed.
    std::vector<uint8_t> bytes = writer.bytes;
    std::string text = json;
    for (int m = 0; m < 3; ++m) {
      bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
      static constexpr char kCommitMutationBytes[] = "{}[]\":,0-9.ex\\";
      // The byte comes from JSON's own syntax to hit the parser's decisions more often than random
      // bytes would. Subtracting 1 leaves out the terminating zero.
      text[random() % text.size()] = kCommitMutationBytes[random() % (sizeof kCommitMutationBytes - 1)];
    }
    CollabVectorReader reader(bytes);
    Commit fromBytes;
    (void)fromBytes.deserialiseFrom(reader);
    Commit fromJSON;
    if (auto parsed = hxc::parseJSONObjectFromString(hxc::String(text))) {
      (void)fromJSON.initWithJSONRepresentation(parsed);
      // The same parsed value goes to both readers. One expects a dictionary and the other an
      // array, so each also meets values of the wrong type.
      CommitSet set;
      (void)set.initWithJSONRepresentation(parsed);
    }
  }
}

} // namespace
} // namespace zdc
