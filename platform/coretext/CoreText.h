// hxt::coretext: our stand-in for the platform text library (Core Text with its Core Graphics
// fonts), written over FreeType (faces, glyph metrics, names), HarfBuzz (shaping) and fontconfig
// (installed fonts by name). Only what the engine's native fonts need: fonts from file bytes or
// by installed name, their names, traits, slant and x-height, copies with bold/italic traits,
// glyph lookup, advances and ink boxes, and shaped lines with glyph runs.
//
// Ownership: every object is made and held through shared pointers. A GraphicsFont shares the
// font file's one parsed FreeType face (freetype::SharedFace, which holds the bytes) with every
// other reader of the file; a Font shares its GraphicsFont and that face, and owns its HarfBuzz
// font and its cache of glyph metrics; a Line shares the Font of its runs.
//
// Threads: FreeType faces and HarfBuzz fonts must never be used by two threads at once, so
//  1. every Font operation takes the Font's own mutex around each use of its caches and
//     HarfBuzz font, and the Font never calls out while holding it;
//  2. the face is used only under its FaceLock, taken after the Font's mutex and held for one
//     FreeType call or a few (glyph metrics are loaded once per Font and glyph);
//  3. faces are created and destroyed under one process-wide mutex, as FreeType asks when one
//     library object serves several threads.
// So any number of threads may measure, shape and draw with shared fonts; one Font serialises
// its own calls. Lines are immutable once made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Colour.h"
#include "common/core/Data.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"

namespace hxt::coretext {

// Symbolic trait bits, as the platform numbers them.
enum SymbolicTraits : uint32_t {
  kItalicTrait = 1u << 0,
  kBoldTrait = 1u << 1,
};

// A glyph number in its font; 0 is the font's missing-glyph glyph.
using Glyph = uint16_t;

// The platform's graphics font: the font file's bytes, readable by FreeType, at no size.
class GraphicsFont {
public:
  // Null when FreeType cannot read the bytes (or the face index) as a font. Empty or null bytes
  // are refused the same way.
  [[nodiscard]] static std::shared_ptr<GraphicsFont> createWithData(
      std::shared_ptr<hxc::Data const> bytes, uint32_t faceIndex = 0);
  // Reads the whole file, then as createWithData; null when it cannot be read.
  [[nodiscard]] static std::shared_ptr<GraphicsFont> createWithFile(std::string const& path,
                                                                    uint32_t faceIndex = 0);

  GraphicsFont(GraphicsFont const&) = delete;
  GraphicsFont& operator=(GraphicsFont const&) = delete;
  ~GraphicsFont();

  [[nodiscard]] std::shared_ptr<hxc::Data const> const& bytes() const;
  [[nodiscard]] uint32_t faceIndex() const;
  [[nodiscard]] uint32_t unitsPerEm() const;
  // The PostScript name, empty when the font has none.
  [[nodiscard]] hxc::String postScriptName() const;

  // Runs the visitor with the file's shared face (a FreeType FT_Face, passed untyped to keep
  // FreeType out of this header) while holding its lock, which every other reader of the face
  // takes too. The visitor must not keep it beyond the call; a size it sets disturbs no other
  // reader (they all load glyphs unscaled).
  void withDrawingFace(std::function<void(void* face)> const& visitor) const;

  // The backend's state; only the create functions can make one.
  struct Impl;
  explicit GraphicsFont(std::unique_ptr<Impl> impl);

private:
  friend class Font; // shares the face
  std::unique_ptr<Impl> _impl;
};

// The names a font is known by, as its name table gives them (English entries first).
struct FontNames {
  hxc::String full;
  hxc::String postScript;
  // The typographic family first when the font has one, then the legacy family.
  std::vector<hxc::String> families;
  hxc::String unique;
  // Every other entry of those name ids in the name table (other platforms and languages).
  std::vector<hxc::String> alternates;

  // Whether the text equals one of the names exactly (case included).
  [[nodiscard]] bool includes(hxc::String const& name) const;
  // The first family, or empty.
  [[nodiscard]] hxc::String family() const { return families.empty() ? hxc::String() : families[0]; }
};

// One glyph as shaping placed it, in points, y upward, relative to the line's origin.
struct PlacedGlyph {
  Glyph glyph = 0;
  hxc::Point position;
  double advance = 0.0;
};

// The platform's text font: a graphics font at a size.
class Font {
public:
  // Null without a graphics font, or for a size that is not finite.
  [[nodiscard]] static std::shared_ptr<Font> createWithGraphicsFont(
      std::shared_ptr<GraphicsFont> graphicsFont, double pointSize);
  // An installed font for the name. fontconfig's candidates are tried in order: fonts whose full
  // name, then PostScript name, equals it ignoring case and blanks (fontconfig's comparison),
  // then fontconfig's best match for it as a family; the first that carries the name exactly
  // wins, else the first that loads (for an unknown name, fontconfig's default font). So, like
  // the platform, it answers any name with some font: callers that need the named font compare
  // names themselves (FontNames::includes). Null only when nothing at all can be loaded.
  [[nodiscard]] static std::shared_ptr<Font> createWithName(hxc::String const& name,
                                                            double pointSize);

  Font(Font const&) = delete;
  Font& operator=(Font const&) = delete;
  ~Font();

  [[nodiscard]] double size() const { return _pointSize; }
  [[nodiscard]] std::shared_ptr<GraphicsFont> const& graphicsFont() const { return _graphicsFont; }
  [[nodiscard]] FontNames names() const;
  // kItalicTrait and kBoldTrait as the font's style flags say.
  [[nodiscard]] uint32_t symbolicTraits() const;
  // Degrees, negative for a font leaning right (the 'post' table's italic angle); 0 when the
  // font does not say.
  [[nodiscard]] double slantAngle() const;
  // Points: the OS/2 x-height when the font has one, else the top of the glyph of "x", else 0.
  [[nodiscard]] double xHeight() const;

  // An installed member of this font's family that has every trait bit of `traits`, at this
  // size; null when the family has none (or the font's family is not installed).
  [[nodiscard]] std::shared_ptr<Font> copyWithSymbolicTraits(uint32_t traits) const;

  // The glyph of a code point (all 32 bits are used); nullopt when the font maps it to none.
  [[nodiscard]] std::optional<Glyph> glyphForCharacter(char32_t codepoint) const;
  // The glyph of a PostScript glyph name ("summationtext"); nullopt when the font has no glyph
  // names or none of that name.
  [[nodiscard]] std::optional<Glyph> glyphForName(std::string const& name) const;
  // Points.
  [[nodiscard]] double advanceForGlyph(Glyph glyph) const;
  // The ink box in points, y upward from the baseline; an empty rectangle (all 0) for a glyph
  // without ink.
  [[nodiscard]] hxc::Rect boundingRectForGlyph(Glyph glyph) const;
  // The union of the ink boxes of the glyphs, each at its own origin (the platform's
  // bounding-rects call); all 0 when none has ink.
  [[nodiscard]] hxc::Rect boundingRectForGlyphs(std::vector<Glyph> const& glyphs) const;

  // Whether the font's OpenType layout tables (GSUB or GPOS) have the script tag, with the
  // language tag among that script's languages (0: any script's default language system), with
  // the feature tag in that language system (0: not asked). Tags are four characters packed
  // big-endian ("cyrl" is 0x6379726C). False for a font without layout tables.
  [[nodiscard]] bool hasOpenTypeLayout(uint32_t script, uint32_t language, uint32_t feature) const;

  // Shapes the code points as one run: ligatureLevel 0 turns standard ligatures off, 1 keeps the
  // standard ones, 2 adds discretionary ones. Glyphs in visual order. Lines use it.
  [[nodiscard]] std::vector<PlacedGlyph> shape(std::u32string const& text, int ligatureLevel) const;

  // The backend's state; only the create functions can make one.
  struct Impl;
  Font(std::shared_ptr<GraphicsFont> graphicsFont, double pointSize, std::unique_ptr<Impl> impl);

private:
  std::shared_ptr<GraphicsFont> _graphicsFont;
  double _pointSize;
  // Guards every use of the face and the shaper inside _impl.
  mutable std::mutex _mutex;
  std::unique_ptr<Impl> _impl;
};

// The attributes of a line's text.
struct LineAttributes {
  std::shared_ptr<Font> font;
  int ligatureLevel = 1;
  std::optional<hxc::Colour> foregroundColour;
};

// Consecutive glyphs of one font and colour.
struct GlyphRun {
  std::shared_ptr<Font> font;
  std::optional<hxc::Colour> foregroundColour;
  std::vector<Glyph> glyphs;
  // Glyph origins in points relative to the line's origin, y upward.
  std::vector<hxc::Point> positions;
};

// A shaped line of text. Characters the font lacks become its missing glyph: there is no
// fallback to other fonts.
class Line {
public:
  // Null without a font.
  [[nodiscard]] static std::shared_ptr<Line> create(std::u32string const& text,
                                                    LineAttributes const& attributes);

  [[nodiscard]] std::vector<GlyphRun> const& glyphRuns() const { return _runs; }
  // The advance of the whole line in points, after shaping, kerning and ligatures.
  [[nodiscard]] double typographicWidth() const { return _width; }

private:
  std::vector<GlyphRun> _runs;
  double _width = 0.0;
};

// The family names of every installed font, fontconfig's application fonts included (a font
// with names in several languages gives each), each name once, in alphabetical order.
[[nodiscard]] std::vector<hxc::String> installedFontFamilies();

} // namespace hxt::coretext
