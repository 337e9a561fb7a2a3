// Tests of hxt::OutputFontManager and the output fonts it makes: the order of the font kinds of a
// TeX font, surrogate mapping files, the Type 1 surrogate of cmr10 (checked glyph by glyph with
// FreeType directly), GF fonts, native ids, and the cache resets on a detached thread.
#include "tex/fonts/OutputFontManager.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <condition_variable>
#include <future>
#include <thread>
#include <optional>
#include <vector>

#include "common/core/Data.h"
#include "platform/coretext/FreeTypeFaces.h"
#include "tests/tex/fonts/OutputFontTestTree.h"
#include "tex/fonts/GfFile.h"
#include "tex/fonts/NativeFontManager.h"
#include "tex/fonts/OutputFont.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/host/TexUnits.h"

namespace {

using hxt::OutputFontNamespace;
using hxt::test::OutputFontTestTree;

// Sizes are in TeX's scaled points, 65536 to the point, so the default is a ten-point font. The
// path and the variant keep their defaults unless a test sets them.
hxt::TypesetFontIdentifier outputFontManagerTexFont(char const* name, int64_t size = 10 * 65536) {
  hxt::TypesetFontIdentifier identifier;
  identifier.fontName = name;
  identifier.size = size;
  return identifier;
}

std::shared_ptr<hxt::OutputFontManager> makeManager(OutputFontTestTree const& tree,
                                                    std::shared_ptr<hxt::NativeFontManagerPlatformBackend> backend = nullptr) {
  // The manager has to live in a shared pointer before safeInit runs, which otherwise returns an
  // error. Errors come back as pointers, so a null result, false here, is success.
  auto manager = std::make_shared<hxt::OutputFontManager>();
  EXPECT_FALSE(manager->safeInit(tree.searchPaths, backend ? backend : std::make_shared<hxt::test::CountingBackend>()));
  return manager;
}

// 256 code lines after the font line: code c maps to 1000 + c.
std::string fullMapping(std::string const& fontLine) {
  std::string text = fontLine + "\n";
  for (int code = 0; code < 256; ++code) {
    text += std::to_string(1000 + code) + "\n";
  }
  return text;
}

// Collects the names in a set, so a comparison with the reported missing files does not depend on
// the order in which they were looked for.
hxt::OutputFontManager::MissingFileNames names(std::initializer_list<char const*> list) {
  hxt::OutputFontManager::MissingFileNames set;
  for (char const* name : list) {
    set.insert(hxc::String(name));
  }
  return set;
}

TEST(OutputFontManager, IdCarriesTheTypesetFontInPoints) {
  OutputFontTestTree tree;
  auto const manager = makeManager(tree);
  hxt::TypesetFontIdentifier identifier = outputFontManagerTexFont("cmr10", 12 * 65536);
  identifier.fontPath = "some/path.otf";
  identifier.variant = hxt::kFontVariantBold;
  // Name, path and variant pass through unchanged and only the size is converted, from scaled
  // points to PDF units. The namespace comes from the argument and not from the typeset
  // identifier.
  hxt::OutputFontId const id = manager->_createFontKey(identifier, OutputFontNamespace::Native);
  EXPECT_EQ(id.fontNamespace, OutputFontNamespace::Native);
  EXPECT_EQ(id.fontId.fontName, "cmr10");
  EXPECT_EQ(id.fontId.fontPath, "some/path.otf");
  EXPECT_EQ(id.fontId.variant, hxt::kFontVariantBold);
  EXPECT_DOUBLE_EQ(id.fontId.pointSize, hxt::pdfFromDvi(12.0 * 65536));
}

// Each row builds a new tree and a new manager, so neither files nor cached fonts carry over from
// the row before. getIdForFont supplies the id and the names of missing files, and fontWithId then
// has to return the matching kind of font.
TEST(OutputFontManager, TeXFontTriesMappingFileThenType1ThenGf) {
  struct Case {
    char const* name;
    bool mapping, mappedFontExists, type1, gf;
    char const* expected; // "mapped", "type1", "gf" or "none"
  } const cases[] = {
      {"all three: the mapping file wins", true, true, true, true, "mapped"},
      {"mapping file naming a missing font: Type 1", true, false, true, true, "type1"},
      {"mapping file naming a missing font, no Type 1: GF", true, false, false, true, "gf"},
      {"only GF", false, false, false, true, "gf"},
      {"mapping file naming a missing font and nothing else", true, false, false, false, "none"},
      {"nothing at all", false, false, false, false, "none"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFontTestTree tree;
    if (c.mapping) {
      tree.write("fonts/k2u/tiny.k2u", fullMapping("outline.ttf"));
    }
    // A mapped font only has to be found, not parsed, so a file with dummy text is enough to make
    // the mapping row succeed.
    if (c.mappedFontExists) {
      tree.write("fonts/ttf/outline.ttf", "not read here");
    }
    // This test writes no font map, so the Type 1 file is found by the TeX font's own name; that
    // is why cmr10's outlines are stored as tiny.pfb.
    if (c.type1 && !tree.copyFromDistribution("cmr10.pfb", "fonts/tiny.pfb")) {
      GTEST_SKIP() << "kpsewhich does not find cmr10.pfb";
    }
    if (c.gf) {
      tree.write("fonts/gf/tiny.gf", hxt::test::tinyGf());
    }
    auto const manager = makeManager(tree);
    auto const [id, missing] = manager->getIdForFont(outputFontManagerTexFont("tiny"), OutputFontNamespace::TeX);
    // The id is built from the request alone, so it is complete even in the rows where no font can
    // be loaded.
    EXPECT_EQ(id.fontNamespace, OutputFontNamespace::TeX);
    EXPECT_EQ(id.fontId.fontName, "tiny");
    std::shared_ptr<hxt::OutputFont> const font = manager->fontWithId(id);
    std::string const expected = c.expected;
    if (expected == "none") {
      EXPECT_EQ(font, nullptr);
      // Both names as they were looked for, although the mapping file itself exists.
      EXPECT_EQ(missing, names({"tiny.k2u", "tiny.gf"}));
      continue;
    }
    ASSERT_NE(font, nullptr);
    // Falling back is not reported as a failure: once one kind loads, the set is empty, even in
    // the rows where the mapping file was tried first and named a missing font.
    EXPECT_TRUE(missing.empty());
    EXPECT_FALSE(font->nativeMetricsUsed());
    // The mapping file and the Type 1 file both give this class, so the cast cannot tell them
    // apart. The path and the code table do: code 7 reads as 1007 through the mapping, while 'A'
    // reads as itself through the Type 1 encoding.
    auto const* surrogate = dynamic_cast<hxt::Type1SurrogateOutputFont const*>(font.get());
    if (expected == "mapped") {
      ASSERT_NE(surrogate, nullptr);
      EXPECT_EQ(font->fontIdentifier().fontName, "outline");
      EXPECT_EQ(font->fontIdentifier().fontPath, "/fonts/ttf/outline.ttf");
      EXPECT_EQ(font->unicodePointForCharacter(7), 1007u);
    } else if (expected == "type1") {
      ASSERT_NE(surrogate, nullptr);
      EXPECT_EQ(font->fontIdentifier().fontName, "tiny");
      EXPECT_EQ(font->fontIdentifier().fontPath, "/fonts/tiny.pfb");
      EXPECT_EQ(font->unicodePointForCharacter('A'), U'A');
    } else {
      auto const* gf = dynamic_cast<hxt::GfOutputFont const*>(font.get());
      ASSERT_NE(gf, nullptr);
      // A GF font does not take over the requested name, so its identifier differs from the one in
      // the id; only the point size is carried across.
      EXPECT_EQ(font->fontIdentifier().fontName, "unknowngffont");
      EXPECT_EQ(font->fontIdentifier().fontPath, "");
      EXPECT_DOUBLE_EQ(font->fontIdentifier().pointSize, id.fontId.pointSize);
      EXPECT_EQ(font->unicodePointForCharacter(65), 65u);
      ASSERT_NE(gf->gfFile(), nullptr);
      EXPECT_NE(gf->gfFile()->glyphForChar(65), nullptr);
    }
    EXPECT_DOUBLE_EQ(font->fontIdentifier().pointSize, id.fontId.pointSize);
    EXPECT_EQ(manager->fontWithId(id), font) << "loaded once and cached";
  }
}

TEST(OutputFontManager, FailedTeXLookupIsTriedAgain) {
  OutputFontTestTree tree;
  // The file exists but cannot be parsed, and it is still reported under the missing names. It is
  // then replaced without announcing an update, so the later success shows that a failed TeX
  // lookup is not kept in the cache.
  tree.write("fonts/gf/late.gf", "not a GF file");
  auto const manager = makeManager(tree);
  auto const [id, missing] = manager->getIdForFont(outputFontManagerTexFont("late"), OutputFontNamespace::TeX);
  EXPECT_EQ(missing, names({"late.k2u", "late.gf"}));
  tree.write("fonts/gf/late.gf", hxt::test::tinyGf());
  EXPECT_NE(manager->fontWithId(id), nullptr);
}

TEST(OutputFontManager, NativeIdAlwaysYieldsAFontAndOtherNamespacesNone) {
  OutputFontTestTree tree;
  auto const manager = makeManager(tree);
  hxt::TypesetFontIdentifier identifier = outputFontManagerTexFont("No Such Font Anywhere");
  identifier.variant = hxt::kFontVariantItalic;
  auto const [id, missing] = manager->getIdForFont(identifier, OutputFontNamespace::Native);
  EXPECT_TRUE(missing.empty());
  // No font of this name has to exist: the native output font just carries the id's identifier,
  // variant included. Code points pass through it unchanged, also those above 0xFFFF such as
  // 0x1F600.
  std::shared_ptr<hxt::OutputFont> const font = manager->fontWithId(id);
  ASSERT_NE(dynamic_cast<hxt::NativeOutputFont const*>(font.get()), nullptr);
  EXPECT_EQ(font->fontIdentifier(), id.fontId);
  EXPECT_TRUE(font->nativeMetricsUsed());
  EXPECT_EQ(manager->unicodePointForCharacter(*font, 0x1F600), 0x1F600u);
  EXPECT_EQ(manager->fontWithId(id), font);

  // With a namespace value that is neither TeX nor Native no file is searched for, so there is no
  // font but also no missing name to report.
  auto [odd, oddMissing] = manager->getIdForFont(outputFontManagerTexFont("cmr10"), static_cast<OutputFontNamespace>(7));
  EXPECT_EQ(manager->fontWithId(odd), nullptr);
  EXPECT_TRUE(oddMissing.empty());
}

TEST(OutputFontManager, SafeInitRefusesWhatItCannotWorkWith) {
  OutputFontTestTree tree;
  auto const backend = std::make_shared<hxt::test::CountingBackend>();
  // Regression: outside a shared pointer the manager cannot give its reset thread a reference;
  // this must be an error, not an exception escaping safeInit.
  hxt::OutputFontManager unshared;
  EXPECT_NE(unshared.safeInit(tree.searchPaths, backend), nullptr);
  auto const manager = std::make_shared<hxt::OutputFontManager>();
  // One manager is used for all three calls on purpose: a refused safeInit must leave it in a
  // state from which a later call with valid arguments succeeds.
  EXPECT_NE(manager->safeInit(nullptr, backend), nullptr);
  EXPECT_NE(manager->safeInit(tree.searchPaths, nullptr), nullptr);
  EXPECT_EQ(manager->safeInit(tree.searchPaths, backend), nullptr);
  EXPECT_NE(manager->nativeManager(), nullptr);
}

// Regression: the reset callback held the manager strongly while the manager owned (through the
// search paths and proxy) the observable holding the callback: neither was ever freed.
TEST(OutputFontManager, ManagerDiesWithItsLastHolder) {
  OutputFontTestTree tree;
  // The tree outlives the inner scope, so the search paths and their provider still exist when the
  // weak pointer is checked. A strong reference held from there would keep the manager alive and
  // show up here.
  std::weak_ptr<hxt::OutputFontManager> weak;
  {
    auto const manager = makeManager(tree);
    weak = manager;
  }
  EXPECT_TRUE(weak.expired());
}

// ---- The Type 1 surrogate of cmr10 ----

class OutputFontManagerCmr10 : public ::testing::Test {
protected:
  // A skip or a failed assertion in SetUp keeps the test body from running, so the tests of this
  // fixture may use the font without checking it for null.
  void SetUp() override {
    if (!tree.copyFromDistribution("cmr10.pfb", "fonts/cmr10.pfb")) {
      GTEST_SKIP() << "kpsewhich does not find cmr10.pfb";
    }
    manager = makeManager(tree);
    auto const [id, missing] = manager->getIdForFont(outputFontManagerTexFont("cmr10"), OutputFontNamespace::TeX);
    font = std::dynamic_pointer_cast<hxt::Type1SurrogateOutputFont>(manager->fontWithId(id));
    ASSERT_NE(font, nullptr);
  }

  // Members are destroyed in reverse order, so the font and the manager go before the tree whose
  // files and search paths they were made from.
  OutputFontTestTree tree;
  std::shared_ptr<hxt::OutputFontManager> manager;
  std::shared_ptr<hxt::Type1SurrogateOutputFont> font;
};

TEST_F(OutputFontManagerCmr10, CodesMapToTheirGlyphs) {
  struct Case {
    char32_t code;
    char const* glyph;
    char32_t codePoint;
  } const cases[] = {
      {'A', "A", U'A'},          {0x0B, "ff", 0xFB00},     {0x0E, "ffi", 0xFB03},
      {0x00, "Gamma", 0x0393},   {0x10, "dotlessi", 0x0131}, {0x7B, "endash", 0x2013},
      {0x20, "suppress", 0x0337}, // a TeX name the standard glyph list lacks
  };
  for (Case const& c : cases) {
    EXPECT_EQ(font->glyphNameForCharacter(c.code), c.glyph) << int(c.code);
    EXPECT_EQ(font->unicodePointForCharacter(c.code), c.codePoint) << c.glyph;
  }
  EXPECT_EQ(font->fontIdentifier().fontName, "cmr10");
  EXPECT_EQ(font->fontIdentifier().fontPath, "/fonts/cmr10.pfb");
  // The table covers codes 0 to 255, so 0x100 is the first one outside it. It gives code point 0
  // and an empty name instead of an error.
  EXPECT_EQ(font->unicodePointForCharacter(0x100), 0u);
  EXPECT_EQ(font->glyphNameForCharacter(0x100), "");
}

// Drawing a code means drawing its code point with the font's Unicode map; read here with
// FreeType directly, every code point of the table must reach the very glyph of its code.
TEST_F(OutputFontManagerCmr10, DrawingTheCodePointReachesTheEncodedGlyph) {
  // FreeType does not copy the memory it is given for a face, so these bytes have to stay alive
  // until FT_Done_Face.
  std::shared_ptr<hxc::Data> const bytes = hxt::test::readFileData((tree.root / "fonts/cmr10.pfb").string());
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, bytes->ptr(), FT_Long(bytes->size()), 0, &face), 0);
  ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
  int drawable = 0;
  for (char32_t code = 0; code < 256; ++code) {
    std::string const& glyph = font->glyphNameForCharacter(code);
    char32_t const codePoint = font->unicodePointForCharacter(code);
    // Codes without a glyph have nothing to compare. The name "suppress" is missing from the
    // standard glyph list, so the Unicode map that FreeType builds from glyph names cannot lead to
    // it.
    if (glyph.empty() || glyph == "suppress") {
      continue;
    }
    char name[64] = {};
    // A code point the map lacks gives glyph index 0, whose name is not the expected one, so a
    // wrong table entry fails the comparison instead of being passed over.
    FT_Get_Glyph_Name(face, FT_Get_Char_Index(face, codePoint), name, sizeof name);
    EXPECT_EQ(std::string(name), glyph) << "code " << int(code);
    ++drawable;
  }
  // Without a lower bound the loop could skip every code, for example if all glyph names came back
  // empty, and the test would pass without having compared anything.
  EXPECT_GT(drawable, 120);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// A T1-encoded Latin Modern font through the font map: the re-encoding the map names decides
// which glyph each code draws (the font's own encoding is Adobe's standard one).
TEST(OutputFontManager, FontMapLineReencodesItsType1Font) {
  OutputFontTestTree tree;
  if (!tree.copyFromDistribution("lmr10.pfb", "fonts/lmr10.pfb") ||
      !tree.copyFromDistribution("lm-ec.enc", "fonts/lm-ec.enc")) {
    GTEST_SKIP() << "kpsewhich does not find lmr10.pfb or lm-ec.enc";
  }
  tree.write("fonts/pdftex.map", "ec-lmr10 LMRoman10-Regular \" enclmec ReEncodeFont \" <lm-ec.enc <lmr10.pfb\n");
  auto const manager = makeManager(tree);
  auto const [id, missing] = manager->getIdForFont(outputFontManagerTexFont("ec-lmr10"), OutputFontNamespace::TeX);
  auto const font = std::dynamic_pointer_cast<hxt::Type1SurrogateOutputFont>(manager->fontWithId(id));
  ASSERT_NE(font, nullptr);
  // The identifier is named after the font file, not after the TeX font ec-lmr10 or the PostScript
  // name in the map line.
  EXPECT_EQ(font->fontIdentifier().fontName, "lmr10");
  EXPECT_EQ(font->fontIdentifier().fontPath, "/fonts/lmr10.pfb");
  // The codes are those of the encoding file: "ff" sits at 0x1B here, while cmr10's own encoding
  // has it at 0x0B. Code 0xFF is the sharp s, so codes above 127 must not be taken for Latin-1.
  struct Case {
    char32_t code;
    char const* glyph;
    char32_t codePoint;
  } const cases[] = {{0x1B, "ff", 0xFB00}, {0xC9, "Eacute", 0x00C9}, {0xFF, "germandbls", 0x00DF}, {'A', "A", U'A'}};
  for (Case const& c : cases) {
    EXPECT_EQ(font->glyphNameForCharacter(c.code), c.glyph);
    EXPECT_EQ(font->unicodePointForCharacter(c.code), c.codePoint) << c.glyph;
  }
}

// One Type 1 font file serves every size of its TeX font, and reading it ahead changes no
// answer: the fonts are those of a manager that was not asked to, whether the read-ahead's thread
// made them or the load took back a job the thread had not started, each keeps the file's bytes,
// and the file is parsed at most once whichever thread gets to it first.
TEST(OutputFontManagerThreads, Type1FontReadAheadAndAtEverySizeGivesTheSameFonts) {
  OutputFontTestTree tree;
  if (!tree.copyFromDistribution("lmr10.pfb", "fonts/lmr10.pfb") ||
      !tree.copyFromDistribution("lm-ec.enc", "fonts/lm-ec.enc")) {
    GTEST_SKIP() << "kpsewhich does not find lmr10.pfb or lm-ec.enc";
  }
  // Four map lines share one font file, three with the same re-encoding and one with the font's
  // own encoding, so a shared parse must not mix up their code tables. The last line names a file
  // that is not in the tree.
  tree.write("fonts/pdftex.map",
             "ec-lmr10 LMRoman10-Regular \" enclmec ReEncodeFont \" <lm-ec.enc <lmr10.pfb\n"
             "copy-a LMRoman10-Regular \" enclmec ReEncodeFont \" <lm-ec.enc <lmr10.pfb\n"
             "copy-b LMRoman10-Regular <lmr10.pfb\n"
             "copy-c LMRoman10-Regular \" enclmec ReEncodeFont \" <lm-ec.enc <lmr10.pfb\n"
             "absent Absent <absent.pfb\n");
  tree.write("fonts/mapped.k2u", fullMapping("lmr10.pfb"));
  auto const plain = makeManager(tree);
  auto const ahead = makeManager(tree);
  // The counter is shared by the whole process, so only its growth from here on can be judged. It
  // is read before the first read-ahead is requested.
  uint64_t const parsedBefore = hxt::coretext::freetype::SharedFace::parsedCount();
  // The list holds a repeated name, a font without a file and a mapped font, so a read-ahead that
  // is redundant or cannot give a Type 1 font is covered too.
  for (char const* name : {"ec-lmr10", "absent", "mapped", "ec-lmr10", "copy-a", "copy-b", "copy-c"}) {
    ahead->prepareTeXFont(name);
  }
  for (char const* name : {"ec-lmr10", "absent", "mapped", "copy-a", "copy-b", "copy-c"}) {
    // The read-ahead was given names without sizes, so what it prepared has to serve all three
    // sizes, each with its own point size in the identifier.
    for (int64_t const size : {int64_t(10 * 65536), int64_t(12 * 65536), int64_t(5 * 65536)}) {
      auto const [plainId, plainMissing] =
          plain->getIdForFont(outputFontManagerTexFont(name, size), OutputFontNamespace::TeX);
      auto const [aheadId, aheadMissing] =
          ahead->getIdForFont(outputFontManagerTexFont(name, size), OutputFontNamespace::TeX);
      EXPECT_EQ(aheadMissing, plainMissing) << name;
      auto const plainFont =
          std::dynamic_pointer_cast<hxt::Type1SurrogateOutputFont>(plain->fontWithId(plainId));
      auto const aheadFont =
          std::dynamic_pointer_cast<hxt::Type1SurrogateOutputFont>(ahead->fontWithId(aheadId));
      // For "absent" both managers have to give null. Comparing the two null checks catches a
      // read-ahead that turns a failure into a font, or a font into a failure.
      ASSERT_EQ(aheadFont == nullptr, plainFont == nullptr) << name;
      if (!plainFont) {
        continue;
      }
      EXPECT_EQ(aheadFont->fontIdentifier(), plainFont->fontIdentifier()) << name;
      EXPECT_DOUBLE_EQ(aheadFont->fontIdentifier().pointSize, hxt::pdfFromDvi(double(size)))
          << name;
      EXPECT_EQ(aheadFont->codeTable(), plainFont->codeTable()) << name;
      // A mapped font knows its file by name and path only, so it has no bytes to offer, although
      // the mapping names the same lmr10.pfb that the other fonts load.
      if (std::string(name) != "mapped") {
        ASSERT_TRUE(aheadFont->fontFileBytes() && plainFont->fontFileBytes()) << name;
        EXPECT_EQ(aheadFont->fontFileBytes()->size(), plainFont->fontFileBytes()->size()) << name;
      } else {
        EXPECT_EQ(aheadFont->fontFileBytes(), nullptr);
      }
      for (char32_t code = 0; code < 256; ++code) {
        EXPECT_EQ(aheadFont->glyphNameForCharacter(code), plainFont->glyphNameForCharacter(code))
            << name;
      }
    }
  }
  // The limit covers both managers together, over five loadable fonts at three sizes each. It is
  // an upper bound, so a run that needs no new parse passes as well.
  EXPECT_LE(hxt::coretext::freetype::SharedFace::parsedCount() - parsedBefore, 1u);
}

TEST(OutputFontManager, FontMapLineWithMissingEncodingFallsThroughToGf) {
  OutputFontTestTree tree;
  if (!tree.copyFromDistribution("cmr10.pfb", "fonts/tiny.pfb")) {
    GTEST_SKIP() << "kpsewhich does not find cmr10.pfb";
  }
  // Drawing tiny.pfb in its own encoding would draw the wrong glyphs for this font.
  tree.write("fonts/pdftex.map", "tiny Tiny <absent.enc <tiny.pfb\n");
  tree.write("fonts/gf/tiny.gf", hxt::test::tinyGf());
  auto const manager = makeManager(tree);
  auto const [id, missing] = manager->getIdForFont(outputFontManagerTexFont("tiny"), OutputFontNamespace::TeX);
  // The tree does hold tiny.pfb, which could be found by the font's name alone. Getting the GF
  // font shows that a map line with a missing encoding also rules out that direct route.
  EXPECT_NE(dynamic_cast<hxt::GfOutputFont const*>(manager->fontWithId(id).get()), nullptr);
}

// ---- Cache resets ----

// Counts the manager's finished resets and remembers the threads they ran on.
class ResetWatcher {
public:
  explicit ResetWatcher(hxt::OutputFontManager& manager)
      : _token(manager.cacheDidResetObservable()->addObserverBlock([this] {
          // The block runs on the resetting thread, so the count and the list change under the
          // lock. Notifying while it is held keeps a waiter from returning, and perhaps destroying
          // the watcher, while notify_all still uses the condition variable.
          std::lock_guard lock(_mutex);
          ++_count;
          _threads.push_back(std::this_thread::get_id());
          _changed.notify_all();
        })) {}
  // The count is a running total since construction, so resets that finished before this call are
  // included. There is no timeout: waiting for more resets than were announced hangs the test.
  void waitFor(int count) {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _count >= count; });
  }
  // Returns a copy made under the lock, so the caller can read it while further resets add to the
  // list.
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(_mutex);
    return _threads;
  }

private:
  std::mutex _mutex;
  std::condition_variable _changed;
  int _count = 0;
  std::vector<std::thread::id> _threads;
  // Declared last so that the observer is added only once the mutex, the condition variable and
  // the count exist, and the token is released before they are destroyed.
  std::shared_ptr<hxc::Deferred> _token;
};

TEST(OutputFontManagerThreads, ContentUpdateEmptiesBothCachesOnADetachedThread) {
  OutputFontTestTree tree;
  tree.write("fonts/gf/tiny.gf", hxt::test::tinyGf());
  auto const backend = std::make_shared<hxt::test::CountingBackend>();
  auto const manager = makeManager(tree, backend);
  // The watcher has to be in place before the update is announced; a reset that finished earlier
  // would not be counted and waitFor would block.
  ResetWatcher watcher(*manager);
  auto const [id, missing] = manager->getIdForFont(outputFontManagerTexFont("tiny"), OutputFontNamespace::TeX);
  std::shared_ptr<hxt::OutputFont> const before = manager->fontWithId(id);
  ASSERT_NE(before, nullptr);
  hxt::TypesetFontIdentifier const nativeName = outputFontManagerTexFont("Nowhere Sans");
  // Two lookups of the same unknown font reach the backend once. After the reset the third lookup
  // has to ask again, which brings the count from 1 to 2.
  EXPECT_EQ(manager->nativeManager()->fontNamed(nativeName), nullptr);
  EXPECT_EQ(manager->nativeManager()->fontNamed(nativeName), nullptr);
  EXPECT_EQ(backend->requests(), 1) << "a failure is cached until the reset";

  tree.provider->announceUpdate();
  // The reset runs on another thread, so a lookup made without this wait could still be answered
  // from the old cache.
  watcher.waitFor(1);

  EXPECT_NE(watcher.threads().at(0), std::this_thread::get_id());
  std::shared_ptr<hxt::OutputFont> const after = manager->fontWithId(id);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after->uniqueId(), before->uniqueId()) << "read again from its file";
  EXPECT_NE(dynamic_cast<hxt::GfOutputFont const*>(before.get())->gfFile(), nullptr) << "still valid for its holder";
  EXPECT_EQ(manager->nativeManager()->fontNamed(nativeName), nullptr);
  EXPECT_EQ(backend->requests(), 2);
}

// A font read ahead of files that then change is made of the new files: what the read-ahead made
// of the old ones (done before the reset, or still at work through it) is never handed out.
TEST(OutputFontManagerThreads, AFontReadAheadOfFilesThatChangeIsMadeOfTheNewFiles) {
  OutputFontTestTree tree;
  if (!tree.copyFromDistribution("cmr10.pfb", "fonts/face.pfb") ||
      !tree.copyFromDistribution("cmmi10.pfb", "fonts/new.pfb")) {
    GTEST_SKIP() << "kpsewhich does not find cmr10.pfb or cmmi10.pfb";
  }
  tree.write("fonts/pdftex.map", "face Face <face.pfb\nnew New <new.pfb\n");
  auto const manager = makeManager(tree);
  ResetWatcher watcher(*manager);
  // The optional holds its own code table, so the result outlives the manager that made the font.
  // It is empty if the lookup gives no Type 1 surrogate.
  auto const tableOf = [](hxt::OutputFontManager& from, char const* name) {
    auto const [id, missing] = from.getIdForFont(outputFontManagerTexFont(name), OutputFontNamespace::TeX);
    auto const font = std::dynamic_pointer_cast<hxt::Type1SurrogateOutputFont>(from.fontWithId(id));
    return font ? std::optional(font->codeTable()) : std::nullopt;
  };
  // Both reference tables come from temporary managers, so the manager under test has loaded
  // nothing before its read-ahead. They have to be taken before face.pfb is overwritten below.
  auto const newTable = tableOf(*makeManager(tree), "new");
  auto const oldTable = tableOf(*makeManager(tree), "face");
  ASSERT_TRUE(newTable && oldTable);
  // If the two fonts had equal tables, the final comparison could not tell old files from new
  // ones.
  ASSERT_NE(*newTable, *oldTable);

  // The order matters: the read-ahead is requested while face.pfb still holds cmr10, then the file
  // is replaced under the same name, and only then is the update announced. The map line stays the
  // same, so only the font's content can change the table.
  manager->prepareTeXFont("face");
  ASSERT_TRUE(tree.copyFromDistribution("cmmi10.pfb", "fonts/face.pfb"));
  tree.provider->announceUpdate();
  watcher.waitFor(1);
  EXPECT_EQ(tableOf(*manager, "face"), newTable);
}

// Lookups from several threads while the typeset side holds its own mutex around output and
// native lookups and resets run: the locks must always be taken typeset -> output -> native
// (ThreadSanitizer reports any inversion; a plain build would risk hanging instead).
TEST(OutputFontManagerThreads, LookupsAndResetsKeepTheLockOrder) {
  OutputFontTestTree tree;
  tree.write("fonts/gf/tiny.gf", hxt::test::tinyGf());
  bool const haveType1 = tree.copyFromDistribution("cmr10.pfb", "fonts/cmr10.pfb");
  auto const manager = makeManager(tree);
  ResetWatcher watcher(*manager);
  std::mutex typesetMutex; // stands for the typeset font manager's
  constexpr int kRounds = 40;
  constexpr int kResets = 8;

  auto typesetSide = [&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      // The lock is held across the output lookup and the native lookup, so the manager's locks
      // are taken inside it. A callback into the typeset side under one of those locks would
      // invert the order.
      std::lock_guard lock(typesetMutex);
      // The two typeset threads start on different fonts: in round 0 thread 0 asks for tiny and
      // thread 1 for cmr10, and they swap each round. Without cmr10 both use tiny.
      char const* name = (round + thread) % 2 == 0 ? "tiny" : (haveType1 ? "cmr10" : "tiny");
      auto const [id, missing] = manager->getIdForFont(outputFontManagerTexFont(name), OutputFontNamespace::TeX);
      EXPECT_NE(manager->fontWithId(id), nullptr);
      (void)manager->nativeManager()->fontNamed(outputFontManagerTexFont("Nowhere Sans", 65536 * (round % 3 + 1)));
    }
  };
  // This side never takes the typeset mutex, so it competes for the manager's locks directly. It
  // also asks for its native identifier as a TeX font, which adds failing file lookups to the mix.
  auto drawingSide = [&] {
    for (int round = 0; round < kRounds; ++round) {
      auto const [id, missing] = manager->getIdForFont(outputFontManagerTexFont("Any Native"), OutputFontNamespace::Native);
      std::shared_ptr<hxt::OutputFont> const font = manager->fontWithId(id);
      EXPECT_EQ(manager->unicodePointForCharacter(*font, 'x'), U'x');
      (void)manager->fontWithId(hxt::OutputFontId(OutputFontNamespace::TeX, id.fontId));
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(typesetSide, 0);
  threads.emplace_back(typesetSide, 1);
  threads.emplace_back(drawingSide);
  threads.emplace_back(drawingSide);
  for (int reset = 0; reset < kResets; ++reset) {
    tree.provider->announceUpdate();
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Each of the 8 announcements has to end in a finished reset of its own. Waiting for them also
  // keeps the watcher, a local object, alive until the last expected callback has been counted.
  watcher.waitFor(kResets);
}

} // namespace
