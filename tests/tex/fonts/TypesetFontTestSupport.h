// Stand-ins and a private font tree for the tests of the typeset fonts and their manager: a
// native font back end whose fonts the test lists (recording every request), a provider whose
// content updates the test fires, and a manager over a tree of small TFM and VF files.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "common/core/Observable.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/fonts/FontTree.h"
#include "tests/tex/fonts/TFMTestBuilder.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/TexUnits.h"
#include "tex/output/NativeFontManagerPlatformBackend.h"
#include "tex/output/NativeFontRepresentation.h"

namespace hxt::test {

// A native font whose glyphs the test chooses (widths in big points); counts its glyph queries.
class FakeRepresentation : public NativeFontRepresentation {
public:
  struct Glyph {
    double width = 0, height = 0, depth = 0;
    NativeSideInsets insets;
  };

  FakeRepresentation(hxc::String name, double size) : _name(std::move(name)), _size(size) {
    glyphs[U' '] = {3.0, 0, 0, {}};
    glyphs[U'A'] = {7.0, 6.5, 0.0, {0.5, 6.5, 0.25, -0.0}};
    // Outside the Basic Multilingual Plane; its low 16 bits (U+D400) name no glyph here.
    glyphs[0x1D400] = {8.0, 6.8, 0.1, {0.75, 6.8, 0.5, 0.1}};
  }

  std::optional<TexCharacterMetrics> createTexMetricsForCharacter(char32_t c) override {
    std::lock_guard lock(_mutex);
    ++queries[c];
    auto const found = glyphs.find(c);
    if (found == glyphs.end()) {
      return std::nullopt;
    }
    TexCharacterMetrics metrics;
    metrics.exists = true;
    metrics.width = int64_t(pdfToDvi(found->second.width));
    metrics.height = int64_t(pdfToDvi(found->second.height));
    metrics.depth = int64_t(pdfToDvi(found->second.depth));
    return metrics;
  }
  std::optional<TexWordMetrics> createTexMetricsForWord(std::vector<char32_t> const& word) override {
    TexWordMetrics metrics;
    for (char32_t c : word) {
      auto const found = glyphs.find(c);
      if (found == glyphs.end()) {
        return std::nullopt;
      }
      metrics.width += int64_t(pdfToDvi(found->second.width));
    }
    return word.empty() ? std::nullopt : std::optional(metrics);
  }
  double pointSize() override { return _size; }
  bool hasGlyph(char32_t c) override {
    std::lock_guard lock(_mutex);
    return glyphs.count(c) != 0;
  }
  NativeSideInsets sideInsets(char32_t c) override {
    auto const found = glyphs.find(c);
    return found == glyphs.end() ? NativeSideInsets() : found->second.insets;
  }
  double slantPerPoint() override { return slant; }
  double xHeight() override { return 4.3; }
  hxc::String fontName() override { return _name; }
  uint32_t firstChar() override { return 0; }
  uint32_t lastChar() override { return 65536; }
  // The layout of a Latin font: the default language system and Romanian, with ligatures.
  bool hasOpenTypeLayout(uint32_t script, uint32_t language, uint32_t feature) override {
    return script == 0x6C61746E && (language == 0 || language == 0x524F4D20) &&
           (feature == 0 || feature == 0x6C696761);
  }

  int queryCount(char32_t c) {
    std::lock_guard lock(_mutex);
    return queries[c];
  }

  std::map<char32_t, Glyph> glyphs;
  std::map<char32_t, int> queries;
  double slant = 0.0;

private:
  std::mutex _mutex;
  hxc::String _name;
  double _size;
};

// Knows the fonts named in `names` (found by name) and `paths` (found by path); records every
// identifier it is asked for.
class FakeBackend : public NativeFontManagerPlatformBackend {
public:
  std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<SearchPaths>) override { return nullptr; }
  std::shared_ptr<NativeFontRepresentation> getFontWithId(BackendFontIdentifier const& identifier) override {
    std::lock_guard lock(_mutex);
    requests.push_back(identifier);
    bool const known = identifier.fontPath.length() > 0 ? paths.count(identifier.fontPath.getStdString()) != 0
                                                         : names.count(identifier.fontName.getStdString()) != 0;
    if (!known) {
      return nullptr;
    }
    auto font = std::make_shared<FakeRepresentation>(identifier.fontName, identifier.pointSize);
    font->slant = slant;
    return font;
  }

  std::vector<BackendFontIdentifier> requestsSoFar() {
    std::lock_guard lock(_mutex);
    return requests;
  }

  std::set<std::string> names;
  std::set<std::string> paths;
  std::vector<BackendFontIdentifier> requests;
  double slant = 0.0;

private:
  std::mutex _mutex;
};

// A folder provider whose content updates the test announces.
class NotifyingProvider final : public FileSystemProxyProvider {
public:
  explicit NotifyingProvider(std::string const& folder) {
    (void)_folder->safeInit(hxc::String(folder));
  }
  ProxyReadResult readFileAtPath(hxc::String const& path) override { return _folder->readFileAtPath(path); }
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override {
    return _folder->writeFileForPath(path, truncate);
  }
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    return _folder->metadataAtPath(path);
  }
  std::shared_ptr<ProxyCallbackFileProvider> providerForId(ProxyCallbackFileRestorationId const& id) override {
    return _folder->providerForId(id);
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return updates; }
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }

  std::shared_ptr<hxc::BaseObservable<>> updates = std::make_shared<hxc::BaseObservable<>>();

private:
  std::shared_ptr<FileSystemFSProxy> _folder = std::make_shared<FileSystemFSProxy>();
};

// A tree under a private folder, served from "/" through a notifying provider, fonts in "/fonts"
// (TFM files in "/fonts/tfm", virtual fonts in "/fonts/vf"):
//  - tiny: the TFM builder's two-character font (A 5pt, B 2.5pt wide at its 10pt design size);
//  - vtiny: the same metrics, and a virtual font whose 'A' sets A then B of the native font
//    "FakeSerif" at the virtual font's size;
//  - loop: a virtual font whose 'A' sets its own 'A'.
// The back end knows "FakeSerif" and "tiny" by name.
class ManagerTree {
public:
  explicit ManagerTree(bool unicodeMode = true, std::shared_ptr<NativeFontManagerPlatformBackend> platform = nullptr) {
    root = std::filesystem::path(home.root()) / "tree";
    writeFile(root / "fonts/tfm/tiny.tfm", *TFMBuilder().data());
    writeFile(root / "fonts/tfm/vtiny.tfm", *TFMBuilder().data());
    writeFile(root / "fonts/tfm/loop.tfm", *TFMBuilder().data());
    writeFile(root / "fonts/vf/vtiny.vf", virtualFont("FakeSerif", {65, 66}));
    writeFile(root / "fonts/vf/loop.vf", virtualFont("loop", {65}));
    backend->names = {"FakeSerif", "tiny"};

    provider = std::make_shared<NotifyingProvider>(root.string());
    auto proxy = std::make_shared<FileSystemProxy>();
    EXPECT_FALSE(proxy->init({provider}));
    searchPaths = std::make_shared<SearchPaths>();
    EXPECT_FALSE(searchPaths->safeInit(proxy, nullptr, {"/fonts"}, {"/"}, {}, PathRewrites()));
    outputFonts = std::make_shared<OutputFontManager>();
    EXPECT_FALSE(outputFonts->safeInit(searchPaths, platform ? platform : backend));
    manager = makeManager(unicodeMode);
  }

  std::shared_ptr<TypesetFontManager> makeManager(bool unicodeMode) const {
    auto made = std::make_shared<TypesetFontManager>();
    EXPECT_FALSE(made->safeInit(outputFonts, searchPaths, unicodeMode));
    return made;
  }

  // A virtual font (design size 10pt) defining font 0 as `base` at scale 1 and character 'A' as
  // the DVI bytes.
  static hxc::Data virtualFont(std::string const& base, std::vector<uint8_t> const& dvi) {
    std::vector<uint8_t> bytes{247, 202, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0};
    bytes.insert(bytes.end(), {243, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0xA0, 0, 0, 0, uint8_t(base.size())});
    bytes.insert(bytes.end(), base.begin(), base.end());
    bytes.insert(bytes.end(), {uint8_t(dvi.size()), 'A', 0, 0, 0});
    bytes.insert(bytes.end(), dvi.begin(), dvi.end());
    bytes.push_back(248);
    return hxc::Data(bytes.data(), bytes.size());
  }

  static TypesetFontIdentifier identifier(char const* specification, int64_t size) {
    TypesetFontIdentifier made = parseFontIdentifier(specification);
    made.size = size;
    return made;
  }

  hxc::test::TestHomeFolder home; // first: the tree lives in its temporary folder
  std::filesystem::path root;
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  std::shared_ptr<NotifyingProvider> provider;
  std::shared_ptr<SearchPaths> searchPaths;
  std::shared_ptr<OutputFontManager> outputFonts;
  std::shared_ptr<TypesetFontManager> manager;
};

} // namespace hxt::test
