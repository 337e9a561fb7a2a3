// UTF-16 to code-point translation for the text system, with characters outside the Basic
// Multilingual Plane.
#include "core/settings/UTF16TranslationCache.h"

#include <gtest/gtest.h>

#include <string>

namespace zd {
namespace {

class UTF16TranslationCacheTest : public ::testing::Test {
protected:
  void load(std::u16string const& text) { cache.initialiseStorage(text.data(), text.size()); }
  bool edit(int64_t start, uint64_t length, std::u16string const& replacement) {
    return cache.replaceCharactersInRange(hxc::Range(start, length), replacement.data(), replacement.size());
  }
  void expectMaps(std::vector<int64_t> const& to32, std::vector<int64_t> const& to16) {
    for (size_t i = 0; i < to32.size(); ++i) {
      EXPECT_EQ(cache.utf32IndexFromutf16Index(static_cast<int64_t>(i)), to32[i]) << "utf16 " << i;
    }
    for (size_t j = 0; j < to16.size(); ++j) {
      EXPECT_EQ(cache.utf16IndexFromutf32Index(static_cast<int64_t>(j)), to16[j]) << "utf32 " << j;
    }
  }

  UTF16TranslationCache cache;
};

TEST_F(UTF16TranslationCacheTest, PlaneZeroTextTranslatesToItself) {
  load(u"plain \\LaTeX");
  EXPECT_FALSE(cache.inSurrogateMode());
  expectMaps({0, 1, 2, 3}, {0, 1, 2});
  EXPECT_EQ(cache.utf32RangeFromUtf16Range(hxc::Range(5, 7)), hxc::Range(5, 7));
  EXPECT_TRUE(edit(3, 2, u"é"));
  EXPECT_EQ(cache.validEntries(), 0u);
  // An astral character: the cache cannot follow and asks to be initialised again.
  EXPECT_FALSE(edit(0, 0, u"\U0001D11E"));
  load(u"\U0001D11Eplain");
  EXPECT_TRUE(cache.inSurrogateMode());
}

TEST_F(UTF16TranslationCacheTest, AstralCharactersShiftTheIndices) {
  load(u"x\U0001F600y");
  expectMaps({0, 1, 1, 2, 3}, {0, 1, 3, 4});
  EXPECT_EQ(cache.utf32RangeFromUtf16Range(hxc::Range(1, 2)), hxc::Range(1, 1));
  EXPECT_EQ(cache.utf16RangeFromUtf32Range(hxc::Range(0, 3)), hxc::Range(0, 4));

  load(u"\U0001F600y");
  expectMaps({0, 0, 1, 2}, {0, 2, 3});
}

TEST_F(UTF16TranslationCacheTest, EditsKeepTheTableInStep) {
  load(u"a\U0001F600bc");
  EXPECT_EQ(cache.utf32IndexFromutf16Index(5), 4);
  EXPECT_TRUE(edit(4, 1, u"\U0001F601\U0001F602")); // "c" becomes two astral characters
  expectMaps({0, 1, 1, 2, 3, 3, 4, 4, 5}, {0, 1, 3, 4, 6, 8});
  // Deleting every astral character keeps surrogate mode; the answers stay right.
  EXPECT_TRUE(edit(4, 4, u""));
  EXPECT_TRUE(edit(1, 2, u""));
  EXPECT_TRUE(cache.inSurrogateMode());
  expectMaps({0, 1, 2}, {0, 1, 2});
}

TEST_F(UTF16TranslationCacheTest, EditFarFromTheEndKeepsTheEntriesBeforeIt) {
  std::u16string text = u"\U0001F600";
  text += std::u16string(100, u'a');
  load(text);
  EXPECT_EQ(cache.utf32IndexFromutf16Index(101), 100);
  EXPECT_TRUE(edit(90, 1, u"b"));
  EXPECT_EQ(cache.validEntries(), 90u);
  EXPECT_EQ(cache.utf32IndexFromutf16Index(50), 49);
  EXPECT_EQ(cache.validEntries(), 90u);
}

// Regression: an astral character inserted just where the computed table ended got its second
// unit counted as a character of its own.
TEST_F(UTF16TranslationCacheTest, AstralCharacterInsertedWhereTheTableEnds) {
  load(u"\U0001F600ab");
  EXPECT_EQ(cache.utf32IndexFromutf16Index(2), 1);
  EXPECT_EQ(cache.validEntries(), 3u);
  EXPECT_TRUE(edit(2, 0, u"\U0001F601"));
  expectMaps({0, 0, 1, 1, 2, 3, 4}, {0, 2, 4, 5, 6});
}

} // namespace
} // namespace zd
