// The spelling dictionary: choosing the locale's dictionary or en_US, finding misspelt words in
// UTF-16 text, a dictionary in Latin-1, and no dictionary at all.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>

#include "platform/appkit/SpellChecker.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

using SpellMarks = std::vector<std::pair<int64_t, int64_t>>;

bool spellTestHasSystemDictionary() {
  return std::filesystem::exists("/usr/share/hunspell/en_US.dic") && std::filesystem::exists("/usr/share/hunspell/en_US.aff");
}

TEST(SpellChecker, FindsMisspeltWordsWithTheSystemDictionary) {
  if (!spellTestHasSystemDictionary()) {
    GTEST_SKIP() << "hunspell-en-us is not installed";
  }
  SpellChecker checker;
  // A locale without a dictionary of its own or its language falls back to en_US.
  ASSERT_EQ(checker.init("/usr/share/hunspell", "xx_YY.UTF-8@euro"), nullptr);
  EXPECT_EQ(checker.dictionaryName(), "en_US");
  struct Case {
    char const* text;
    SpellMarks marks;
  };
  Case const cases[] = {
      {"The quikc brown fox", {{4, 5}}},
      {"don't stop; the dog's bone", {}},
      {"x2 abc123 zzyzxq", {{10, 6}}},
      {"\\documentclass{article}", {{1, 13}}}, // the checker judges words; the editor skips commands
      {"\xF0\x9F\x98\x80 smilee", {{3, 6}}},  // an astral character before: indices stay in UTF-16 units
      {"", {}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(checker.misspeltWords(QString::fromUtf8(c.text)), c.marks) << c.text;
  }
}

TEST(SpellChecker, RespectsTheDictionaryEncoding) {
  test::ScratchFolder folder;
  // A dictionary in Latin-1: "café" is spelt as its one byte 0xE9.
  test::writeFile(folder.path("fr_FR.aff"), "SET ISO8859-1\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ\n");
  test::writeFile(folder.path("fr_FR.dic"), "2\ncaf\xE9\nth\xE9\n");
  SpellChecker checker;
  ASSERT_EQ(checker.init(folder.path(""), "fr_CA"), nullptr); // the language's dictionary
  EXPECT_EQ(checker.dictionaryName(), "fr_FR");
  EXPECT_FALSE(checker.isMisspelt(QString::fromUtf8("café")));
  EXPECT_FALSE(checker.isMisspelt(QString::fromUtf8("thé")));
  EXPECT_TRUE(checker.isMisspelt(QString::fromUtf8("cafè")));
  // A word Latin-1 cannot hold is not judged.
  EXPECT_FALSE(checker.isMisspelt(QString::fromUtf8("日本")));
  EXPECT_EQ(checker.misspeltWords(QString::fromUtf8("café cafè")), (SpellMarks{{5, 4}}));
}

TEST(SpellChecker, WithoutADictionaryNothingIsMisspelt) {
  test::ScratchFolder folder;
  SpellChecker checker;
  EXPECT_NE(checker.init(folder.path("none"), "en_US"), nullptr);
  EXPECT_FALSE(checker.available());
  EXPECT_FALSE(checker.isMisspelt(QStringLiteral("quikc")));
  EXPECT_TRUE(checker.misspeltWords(QStringLiteral("quikc zzyzxq")).empty());
}

} // namespace
} // namespace zd
