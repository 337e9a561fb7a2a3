// Tests of hxt::FontMapFile and hxt::parseEncodingVector: map lines in the forms the
// distribution's pdftex.map uses, and encoding vectors, one of them checked against the
// distribution's lm-ec.enc read line by line.
#include "tex/fonts/FontMapFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tex/fonts/FontPeerSupport.h"

namespace {

TEST(FontMapFile, ReadsFontAndEncodingFilesOfEachLine) {
  hxt::FontMapFile map;
  map.parse("% a comment\n"
            "cmr10 CMR10 <cmr10.pfb\n"
            "ec-lmr10 LMRoman10-Regular \" enclmec ReEncodeFont \" <lm-ec.enc <lmr10.pfb\n"
            "ptmr8r Times-Roman \"TeXBase1Encoding ReEncodeFont\" <8r.enc\n"
            "spaced Spaced < spaced.pfb <<only.enc\n"
            "subset Subset <[sub.enc <<sub.pfa\n"
            "  \n"
            "#hash\n;semi\n*star\n"
            "cmr10 CMR10 <later.pfb\n");
  struct Case {
    char const* texName;
    char const* fontFile;
    char const* encodingFile;
  } const cases[] = {
      {"cmr10", "later.pfb", ""}, // a later line replaces an earlier one
      {"ec-lmr10", "lmr10.pfb", "lm-ec.enc"},
      {"ptmr8r", "", "8r.enc"},
      {"spaced", "spaced.pfb", "only.enc"},
      {"subset", "sub.pfa", "sub.enc"},
  };
  for (Case const& c : cases) {
    std::optional<hxt::FontMapFile::Entry> const entry = map.entryForFont(c.texName);
    ASSERT_TRUE(entry.has_value()) << c.texName;
    EXPECT_EQ(entry->fontFile, c.fontFile) << c.texName;
    EXPECT_EQ(entry->encodingFile, c.encodingFile) << c.texName;
  }
  EXPECT_EQ(map.size(), 5u);
  EXPECT_FALSE(map.entryForFont("cmbx10").has_value());
}

// The map keeps what it parsed: the texts given were temporaries, and a later text's line
// replaces an earlier text's.
TEST(FontMapFile, KeepsTheLinesOfEveryTextParsed) {
  hxt::FontMapFile map;
  map.parse(std::string("cmr10 CMR10 <first.pfb\ncmmi10 CMMI10 <cmmi10.pfb\n"));
  map.parse(std::string("cmr10 CMR10 <8r.enc <second.pfb"));
  EXPECT_EQ(map.size(), 2u);
  std::optional<hxt::FontMapFile::Entry> const cmr = map.entryForFont("cmr10");
  ASSERT_TRUE(cmr.has_value());
  EXPECT_EQ(cmr->fontFile, "second.pfb");
  EXPECT_EQ(cmr->encodingFile, "8r.enc");
  std::optional<hxt::FontMapFile::Entry> const cmmi = map.entryForFont("cmmi10");
  ASSERT_TRUE(cmmi.has_value());
  EXPECT_EQ(cmmi->fontFile, "cmmi10.pfb");
}

// One map per text for the whole process while anyone holds it: the same bytes, from wherever
// they were read, give the same map; other bytes (a project's own map) their own, with their
// own lines; a text nobody holds any more is parsed again.
TEST(FontMapFile, SharedForTextIsOneMapPerTextWhileHeld) {
  std::string const distribution = "cmr10 CMR10 <cmr10.pfb\ncmmi10 CMMI10 <cmmi10.pfb\n";
  std::string const project = "cmr10 CMR10 <mine.pfb\n";
  auto const first = hxt::FontMapFile::sharedForText(distribution);
  auto const again = hxt::FontMapFile::sharedForText(std::string(distribution)); // another copy of the bytes
  auto const own = hxt::FontMapFile::sharedForText(project);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, own);
  struct Case {
    std::shared_ptr<hxt::FontMapFile const> map;
    char const* fontFile;
    std::size_t size;
  } const cases[] = {{first, "cmr10.pfb", 2}, {own, "mine.pfb", 1}};
  for (Case const& c : cases) {
    std::optional<hxt::FontMapFile::Entry> const cmr = c.map->entryForFont("cmr10");
    ASSERT_TRUE(cmr.has_value()) << c.fontFile;
    EXPECT_EQ(cmr->fontFile, c.fontFile);
    EXPECT_EQ(c.map->size(), c.size) << c.fontFile;
  }
  std::weak_ptr<hxt::FontMapFile const> gone = hxt::FontMapFile::sharedForText("lone LONE <lone.pfb\n");
  EXPECT_TRUE(gone.expired()) << "the process's table does not keep a map alive";
  auto const lone = hxt::FontMapFile::sharedForText("lone LONE <lone.pfb\n");
  ASSERT_TRUE(lone->entryForFont("lone").has_value());
  EXPECT_EQ(lone->entryForFont("lone")->fontFile, "lone.pfb");
}

// Engines on several threads asking for the same text at once get one map, parsed once.
TEST(FontMapFileThreads, ThreadsAskingForOneTextAtOnceShareOneMap) {
  std::string text;
  for (int k = 0; k < 2000; ++k) {
    text += "font" + std::to_string(k) + " FONT <font" + std::to_string(k) + ".pfb\n";
  }
  std::vector<std::shared_ptr<hxt::FontMapFile const>> maps(8);
  std::vector<std::thread> threads;
  for (auto& map : maps) {
    threads.emplace_back([&text, &map] { map = hxt::FontMapFile::sharedForText(text); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (auto const& map : maps) {
    EXPECT_EQ(map, maps.front());
  }
  EXPECT_EQ(maps.front()->size(), 2000u);
  EXPECT_EQ(maps.front()->entryForFont("font1999")->fontFile, "font1999.pfb");
}

TEST(FontMapFile, EncodingVectorGivesUpTo256Names) {
  struct Case {
    char const* name;
    std::string text;
    bool parsed;
    std::vector<std::pair<int, char const*>> names;
  } const cases[] = {
      {"name glued to the bracket, comments", "%c [\n/Enc[ %x /y\n/a /.notdef\n/b]def", true, {{0, "a"}, {1, ""}, {2, "b"}, {3, ""}}},
      {"names glued together", "/E [/a/b/c] def", true, {{0, "a"}, {1, "b"}, {2, "c"}}},
      {"no vector", "/E /a /b def", false, {}},
      {"unclosed vector", "/E [ /a /b", false, {}},
      {"more than 256 names", "/E [" + [] { std::string s; for (int i = 0; i < 300; ++i) s += " /g" + std::to_string(i); return s; }() + "]",
       true, {{0, "g0"}, {255, "g255"}}},
  };
  for (Case const& c : cases) {
    auto const [names, parsed] = hxt::parseEncodingVector(c.text);
    EXPECT_EQ(parsed, c.parsed) << c.name;
    for (auto const& [code, name] : c.names) {
      EXPECT_EQ(names[code], name) << c.name << ", code " << code;
    }
  }
}

TEST(FontMapFile, DistributionEncodingFileReadsLineByLine) {
  std::string const path = hxt::test::kpsewhich("lm-ec.enc");
  if (path.empty()) {
    GTEST_SKIP() << "kpsewhich does not find lm-ec.enc";
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  auto const [names, parsed] = hxt::parseEncodingVector(text.str());
  ASSERT_TRUE(parsed);
  // The file has one name per line after the vector's own name.
  std::istringstream lines(text.str());
  std::string line;
  int code = -1;
  while (std::getline(lines, line) && code < 256) {
    if (!line.empty() && line[0] == '/') {
      if (code >= 0) {
        std::string const name = line.substr(1, line.find_first_of(" \t]") - 1);
        EXPECT_EQ(names[code], name == ".notdef" ? "" : name) << "code " << code;
      }
      ++code;
    }
  }
  EXPECT_EQ(code, 256);
}

} // namespace
