// Tests of file names: splitting into area, name and extension (quotes, last dot, folders),
// scanning a name from the input, packing a name in 8-bit mode (UTF-8 with the Latin-1
// fallback) and in Unicode mode, and the name string of an opened file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/tex/engine/FilesTestSupport.h"

namespace {

using hxt::test::FilesCore;

struct Split {
  std::string area;
  std::string name;
  std::string ext;
};

// Feeds text to more_name until it refuses; returns the split and how many codes were taken.
Split splitName(FilesCore& t, std::u32string const& text, size_t* taken) {
  t.core->begin_name();
  size_t k = 0;
  while (k < text.size() && t.core->more_name(static_cast<int32_t>(text[k]))) {
    ++k;
  }
  *taken = k;
  t.core->end_name();
  return {t.string(t.st().cur_area), t.string(t.st().cur_name), t.string(t.st().cur_ext)};
}

TEST(FileNames, MoreNameSplitsAreaNameAndExtension) {
  struct Case {
    std::u32string text;
    Split expected;
    size_t taken; // codes more_name accepted before refusing (the whole text when none)
  };
  std::vector<Case> const cases = {
      {U"archive.tar.gz", {"", "archive.tar", ".gz"}, 14}, // the last dot starts the extension
      {U"dir.x/file", {"dir.x/", "file", ""}, 10},         // a dot in a folder is no extension
      {U"./sub/x.tex", {"./sub/", "x", ".tex"}, 11},
      {U"a\"b c\"d", {"", "ab cd", ""}, 7},                // quotes dropped, blank kept
      {U"my file", {"", "my", ""}, 2},                     // a blank outside quotes ends it
      {U".tex", {"", "", ".tex"}, 4},
  };
  for (bool unicode : {false, true}) {
    FilesCore t(unicode);
    for (Case const& c : cases) {
      size_t taken = 0;
      Split const got = splitName(t, c.text, &taken);
      std::string const label = (unicode ? "unicode " : "8-bit ") + c.expected.name;
      EXPECT_EQ(got.area, c.expected.area) << label;
      EXPECT_EQ(got.name, c.expected.name) << label;
      EXPECT_EQ(got.ext, c.expected.ext) << label;
      EXPECT_EQ(taken, c.taken) << label;
    }
  }
}

TEST(FileNames, ScanFileNameStopsAtBlankOrNonCharacterToken) {
  struct Case {
    bool unicode;
    std::string input;
    std::string name;
    std::string ext;
    int32_t nextChar; // the character of the token read after the name; -1: \relax
  };
  std::vector<Case> const cases = {
      // The blank ending the name is consumed; the rest stays in the input.
      {false, "  my file\\relax", "my", "", 'f'},
      // Quotes hold the blank; \relax is put back.
      {false, "\"my file\".tex\\relax", "my file", ".tex", -1},
      // Unicode mode: codes above 255 belong to the name.
      {true, "caf\xC3\xA9.tex x", "caf\xC3\xA9", ".tex", 'x'},
  };
  for (Case const& c : cases) {
    FilesCore t(c.unicode);
    t.pushInputText(c.input);
    t.core->scanFileName();
    EXPECT_EQ(t.string(t.st().cur_name), c.name) << c.input;
    EXPECT_EQ(t.string(t.st().cur_ext), c.ext) << c.input;
    EXPECT_FALSE(t.st().name_in_progress);
    t.core->get_token();
    if (c.nextChar < 0) {
      EXPECT_EQ(t.st().cur_cmd, hxt::relax) << c.input;
    } else {
      EXPECT_EQ(t.st().cur_chr, c.nextChar) << c.input;
    }
  }
}

TEST(FileNames, PackFileNameDecodesUtf8BytesAndFallsBackToLatin1) {
  struct Case {
    std::vector<uint32_t> bytes;
    std::u32string expected;
    bool fallback;
  };
  std::vector<Case> const cases = {
      {{'c', 'a', 'f', 0xC3, 0xA9}, U"caf\u00E9", false},
      // Bytes ending inside a sequence: every byte becomes the code point of its value.
      {{'a', 0xC3}, U"a\u00C3", true},
      // A Latin-1 name: the byte after a lead byte is no continuation byte.
      {{'c', 'a', 'f', 0xE9, '.', 't', 'e', 'x'}, U"caf\u00E9.tex", true},
  };
  for (Case const& c : cases) {
    FilesCore t(false);
    for (uint32_t b : c.bytes) {
      t.core->str_room(1);
      t.core->append_char(b);
    }
    int32_t const n = t.core->make_string();
    int32_t const empty = t.core->builtin(hxt::HXTexCore::BuiltinString{hxt::kStrEmpty});
    hxc::test::CerrCapture errors;
    t.core->pack_file_name(n, empty, empty);
    hxc::String expected;
    for (char32_t u : c.expected) {
      expected.appendCharacter(u);
    }
    EXPECT_EQ(t.core->_nameOfFile, expected);
    EXPECT_EQ(t.core->_nameOfFileIsLatin1Bytes, c.fallback);
    bool const reported =
        errors.text().find("pack_file_name() was not able to interpret file name as utf8, "
                           "failing over to latin 1\n") != std::string::npos;
    EXPECT_EQ(reported, c.fallback);
  }
}

TEST(FileNames, PackFileNameTakesUnicodeCodesAndAreaNameExtensionInOrder) {
  FilesCore t(true);
  t.pushInputText("dir/\xC3\xA9t\xC3\xA9.tex ");
  t.core->scanFileName();
  t.core->pack_cur_name();
  EXPECT_EQ(t.core->_nameOfFile, hxc::String("dir/\xC3\xA9t\xC3\xA9.tex"));
}

TEST(FileNames, MakeNameStringIgnoresLeadingDotSlash) {
  for (bool unicode : {false, true}) {
    FilesCore t(unicode);
    t.core->_fullNameOfFile = hxc::String("./sub/x.tex");
    int32_t const dotted = t.core->make_name_string();
    t.core->_fullNameOfFile = hxc::String("sub/x.tex");
    int32_t const plain = t.core->make_name_string();
    EXPECT_EQ(t.string(dotted), "sub/x.tex");
    EXPECT_TRUE(t.core->str_eq_str(dotted, plain));
  }
}

TEST(FileNames, PackJobNameUsesJobNameAndGivenExtension) {
  FilesCore t;
  t.core->_fullNameOfFile = hxc::String("\"my paper\"");
  t.st().job_name = t.core->make_name_string();
  t.core->pack_job_name(hxt::HXTexCore::BuiltinString{hxt::kStrLogExtension});
  EXPECT_EQ(t.core->_nameOfFile, hxc::String("\"my paper\".log"));
  EXPECT_EQ(t.string(t.st().cur_area), "");
}

} // namespace
