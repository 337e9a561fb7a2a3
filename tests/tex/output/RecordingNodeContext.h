// Test doubles of the drawing side: a node context that records each call as a line of text
// (with the transform in force), and an output-font source over fake fonts.
//
// The output font class belongs to the output-font layer; these tests never look inside one.
// A fake font is a TestFont whose address is handed out as an opaque OutputFont pointer and
// converted back only by TestFontSource, never dereferenced as an OutputFont.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/output/NodeContext.h"
#include "tex/output/NodeContextFont.h"
#include "tex/output/NodeContextFontSource.h"

namespace hxt::test {

// A drawable font: characters map through the table, others to themselves.
struct TestFont {
  std::map<char32_t, char32_t> table;
};

inline std::shared_ptr<OutputFont> opaqueFont(std::shared_ptr<TestFont> const& font) {
  return std::shared_ptr<OutputFont>(font, reinterpret_cast<OutputFont*>(font.get()));
}

inline TestFont const& testFont(OutputFont const& font) {
  return *reinterpret_cast<TestFont const*>(&font);
}

inline OutputFontId texFontId(char const* name) {
  return OutputFontId(OutputFontNamespace::TeX, BackendFontIdentifier(hxc::String(name), hxc::String(), 10.0, 0));
}

// Fonts by name; an unknown name finds no font.
class TestFontSource : public NodeContextFontSource {
public:
  std::shared_ptr<OutputFont> addFont(char const* name, std::map<char32_t, char32_t> table = {}) {
    auto font = std::make_shared<TestFont>();
    font->table = std::move(table);
    std::shared_ptr<OutputFont> handle = opaqueFont(font);
    std::lock_guard<std::mutex> lock(_mutex);
    _fonts[name] = handle;
    return handle;
  }

  std::shared_ptr<OutputFont> fontWithId(OutputFontId const& fontId) override {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _fonts.find(fontId.fontId.fontName.getStdString());
    return found == _fonts.end() ? nullptr : found->second;
  }

  char32_t unicodePointForCharacter(OutputFont const& font, char32_t character) const override {
    auto const& table = testFont(font).table;
    auto found = table.find(character);
    return found == table.end() ? character : found->second;
  }

private:
  std::mutex _mutex;
  std::map<std::string, std::shared_ptr<OutputFont>> _fonts;
};

// Records every call as one line; drawing calls carry the origin of the current context
// transformation, "@(x,y)".
class RecordingNodeContext : public NodeContext {
public:
  explicit RecordingNodeContext(std::uint64_t kind = 99) : _kind(kind) {}

  std::vector<std::string> lines;
  // Back-end fonts made by this context (all contexts of one kind share them through the core).
  std::atomic<int> fontsMade{0};
  bool failFontCreation = false;

  void beginPicture() override { lines.push_back("beginPicture"); }
  void endPicture() override { lines.push_back("endPicture"); }
  void savePictureState() override { lines.push_back("savePictureState"); }
  void restorePictureState() override { lines.push_back("restorePictureState"); }
  void pictureTransform(Transform const&) override { lines.push_back("pictureTransform"); }
  void pictureSetLineJoin(PGFLineJoin) override {}
  void pictureSetLineCap(PGFLineCap) override {}
  void pictureSetLineWidth(double) override {}
  void pictureSetMitreLimit(double) override {}
  void pictureFillStrokeClip(PGFPath const&, bool, bool, bool, bool, hxc::Colour const&,
                             hxc::Colour const&) override {}
  void pictureSetLineDash(std::vector<double> const&, double) override {}
  void pictureDrawEmbeddedNode(std::shared_ptr<Node> const&) override {}
  void pictureBlendMode(PGFBlendMode) override {}
  void pictureSetAlpha(double) override {}
  void pictureBeginTransparency(bool, bool) override {}
  void pictureEndTransparency() override {}
  void pictureGradient(std::vector<PGFColourStop> const&, hxc::Size const&, GradientType) override {}
  void pictureRadialGradient(std::vector<PGFColourStop> const&, hxc::Point const&, double,
                             hxc::Point const&, double) override {}

  void outputPagePreamble(PageNode const&) override { lines.push_back("preamble"); }
  void outputImage(hxc::String const& extension, hxc::Size const&, std::shared_ptr<hxc::Data> const&,
                   hxc::Rect const&, std::uint64_t) override {
    lines.push_back("image " + extension.getStdString() + at());
  }
  void outputRule(double width, double height, hxc::Colour const&) override {
    std::ostringstream line;
    line << "rule " << width << "x" << height << at();
    lines.push_back(line.str());
  }
  std::uint64_t cacheId() const override { return _kind; }
  void implementSaveState() override { lines.push_back("save"); }
  void implementRestoreState() override { lines.push_back("restore"); }
  std::shared_ptr<NodeContextFont> createBackendFontForOutputFont(
      std::shared_ptr<OutputFont> const& font) override {
    ++fontsMade;
    if (failFontCreation) {
      return nullptr;
    }
    auto backend = std::make_shared<NodeContextFont>();
    return backend->initWithOutputFont(font) ? backend : nullptr;
  }
  void implementOutputCharacters(char32_t const* characters, std::uint64_t count,
                                 std::shared_ptr<NodeContextFont> const& font, hxc::Colour const&,
                                 hxc::Size const&) override {
    std::ostringstream line;
    line << "chars";
    for (std::uint64_t index = 0; index < count; ++index) {
      line << " " << static_cast<std::uint32_t>(characters[index]);
    }
    line << (font ? "" : " nofont") << at();
    lines.push_back(line.str());
    lastFont = font;
  }

  std::shared_ptr<NodeContextFont> lastFont;

private:
  std::string at() const {
    Vector2D origin = currentContextTransformation().transformVector(Vector2D{0.0, 0.0});
    std::ostringstream text;
    text << " @(" << origin.x << "," << origin.y << ")";
    return text.str();
  }

  std::uint64_t _kind;
};

} // namespace hxt::test
