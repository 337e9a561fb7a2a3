/*
 * Checks how an output font id, a namespace paired with a backend font identifier, is compared,
 * printed and serialised. The two helpers leave the path empty and the variant 0, so the ids they
 * build differ in namespace, name or size alone. The binary tests write an id into an in-memory
 * writer and read it back through a byte reader, where a null result means success. Error texts
 * are compared whole, so their wording is part of the tested behaviour.
 */
#include "tex/fonts/OutputFontId.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"

namespace hxt {
namespace {

OutputFontId texFont(char const* name, double size) {
  return OutputFontId(OutputFontNamespace::TeX, BackendFontIdentifier(name, "", size, 0));
}

OutputFontId nativeFont(char const* name, double size) {
  return OutputFontId(OutputFontNamespace::Native, BackendFontIdentifier(name, "", size, 0));
}

TEST(OutputFontId, OrdersByNamespaceThenIdentifier) {
  // A native font sorts before any TeX font, whatever the names say.
  EXPECT_LT(nativeFont("zapf", 10), texFont("aaa", 5));
  EXPECT_LT(texFont("cmr10", 10), texFont("cmr10", 12));
  EXPECT_LT(texFont("cmbx10", 12), texFont("cmti10", 10)); // names first
  EXPECT_EQ(texFont("cmr10", 10), texFont("cmr10", 10));
  EXPECT_NE(texFont("cmr10", 10), nativeFont("cmr10", 10));
}

TEST(OutputFontId, TextFormNamesOnlyTheNamespace) {
  // The font name and size never reach the text: the part after the comma stays empty even for
  // cmr10. With the value 5, which has no name to print, the comma goes too.
  struct Case {
    OutputFontId id;
    char const* text;
  } const cases[] = {
      {texFont("cmr10", 10), "OutputFontId(TeX, )"},
      {nativeFont("Helvetica", 12), "OutputFontId(Native, )"},
      {OutputFontId(static_cast<OutputFontNamespace>(5), {}), "OutputFontId()"},
  };
  for (auto const& c : cases) {
    std::ostringstream text;
    text << c.id;
    EXPECT_EQ(text.str(), c.text);
  }
}

TEST(OutputFontId, BinaryFormIsNamespaceThenIdentifier) {
  OutputFontId const id(OutputFontNamespace::TeX, BackendFontIdentifier("ab", "c", 2.0, 3));
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(id.serialiseTo(writer), nullptr);
  // These are 39 bytes: 4 for the namespace, 8 for the size as a double, 8 + 2 and 8 + 1 for the
  // length-prefixed strings, and 8 for the variant. Numbers are little-endian, so 2.0 ends in
  // 0x40.
  std::vector<uint8_t> const expected = {
      1, 0, 0, 0,                                     // namespace TeX
      0, 0, 0, 0, 0, 0, 0, 0x40,                      // point size 2.0
      2, 0, 0, 0, 0, 0, 0, 0, 'a', 'b',               // font name
      1, 0, 0, 0, 0, 0, 0, 0, 'c',                    // font path
      3, 0, 0, 0, 0, 0, 0, 0};                        // variant
  EXPECT_EQ(writer.bytes, expected);

  OutputFontId back;
  hxc::BytesReader reader;
  (void)reader.safeInit(expected.data(), expected.size());
  ASSERT_EQ(back.initWithReader(reader), nullptr);
  EXPECT_EQ(back, id);
  EXPECT_EQ(back.fontId.fontPath, "c");
}

TEST(OutputFontId, ReadsAnUnknownNamespaceUnchecked) {
  OutputFontId const id(static_cast<OutputFontNamespace>(7), BackendFontIdentifier());
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(id.serialiseTo(writer), nullptr);
  OutputFontId back;
  hxc::BytesReader reader;
  (void)reader.safeInit(writer.bytes.data(), writer.bytes.size());
  ASSERT_EQ(back.initWithReader(reader), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(back.fontNamespace), 7u);
}

TEST(OutputFontId, FailuresNameTheField) {
  OutputFontId const id = texFont("cmr10", 10);
  hxc::test::LimitedWriter full;
  ASSERT_EQ(id.serialiseTo(full), nullptr);
  struct Case {
    // A cut of 2 ends inside the four-byte namespace. A cut of 4 ends right after it, so the point
    // size is the first field to fail, and its message is appended to the outer one.
    size_t cut;
    char const* writeError;
    char const* readError;
  } const cases[] = {
      {2, "OutputFontId::serialiseTo: unable to write font namespace",
       "OutputFontId::initWithReader: unable to read font namespace"},
      {4,
       "OutputFontId::serialiseTo: unable to write the font id: "
       "BackendFontIdentifier::serialiseTo: unable to write pointSize",
       "OutputFontId::restoreFrom: unable to read the font id: "
       "BackendFontIdentifier::restoreFrom: unable to read pointSize"},
  };
  for (auto const& c : cases) {
    hxc::test::LimitedWriter limited(c.cut);
    auto writeError = id.serialiseTo(limited);
    ASSERT_NE(writeError, nullptr);
    EXPECT_EQ(writeError->message.getStdString(), c.writeError);
    OutputFontId back;
    hxc::BytesReader reader;
    (void)reader.safeInit(full.bytes.data(), c.cut);
    auto readError = back.initWithReader(reader);
    ASSERT_NE(readError, nullptr);
    EXPECT_EQ(readError->message.getStdString(), c.readError);
  }
}

} // namespace
} // namespace hxt
