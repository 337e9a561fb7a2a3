// hxt::CGNodeContextUnicodeFont: the drawing font of a native font or of a TeX font drawn with
// a surrogate outline font: each character sequence is shaped once (standard ligatures, as the
// engine measured it) and its glyphs are drawn in one call at their shaped positions.
//
// Ownership: shares the native font representation and the face it draws with.
// Threads: any number of contexts draw with one font at once. The mutex guards the glyph-run
// cache while a run is looked up or shaped, except the run of a single character already made,
// which is read through an atomic pointer; the draw itself runs outside it (entries are never
// removed or changed once stored, and the platform face locks itself), so contexts on several
// threads do not queue behind one another's drawing.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "tex/output/CGNodeContextFont.h"

namespace hxt {

namespace coregraphics {
class FontFace;
} // namespace coregraphics

class AppleNativeFontManager;
class AppleNativeFontRepresentation;
class FileSystemProxy;
class UnicodeOutputFont;

class CGNodeContextUnicodeFont final : public CGNodeContextFont {
public:
  struct GlyphRun {
    std::vector<std::uint16_t> glyphs;
    // Glyph origins relative to the sequence's origin, points, y upward.
    std::vector<hxc::Point> positions;
    // The union of the glyphs' ink boxes at their positions, in the same space; empty (all 0)
    // when no glyph has ink or the font cannot tell.
    hxc::Rect inkBox;
  };

  // Keeps the output font and finds its representation in the manager. Errors (plain):
  // "CGNodeContextUnicodeFont::init: Could not init NodeContextFont",
  // "CGNodeContextUnicodeFont::init: Could not init native representation" (no manager, no font
  // for the identifier, or a face the drawing layer cannot load). The proxy is not used.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(
      std::shared_ptr<UnicodeOutputFont> const& font, std::shared_ptr<FileSystemProxy> const& proxy,
      std::shared_ptr<AppleNativeFontManager> const& manager);

  void setCharacters(char32_t const* characters, std::uint64_t count, CGContextWrapper& wrapper,
                     NodeContext& context, hxc::Colour const& colour) override;

  // The cached run of the sequence, shaped on first request (a sequence that cannot be shaped
  // gets an empty run, cached too). The reference stays valid for the font's life.
  [[nodiscard]] GlyphRun const& frameForCharacters(std::vector<char32_t> const& characters);
  // The same for count characters from `characters` (not null), without copying them unless
  // the sequence is new. A single character whose run is made already takes no lock.
  [[nodiscard]] GlyphRun const& frameForCharacters(char32_t const* characters, std::size_t count) {
    if (count == 1 && characters[0] < kSingleRuns) {
      if (GlyphRun const* run = _singleRuns[characters[0]].load(std::memory_order_acquire)) {
        return *run;
      }
    }
    return _lockedFrameForCharacters(characters, count);
  }
  // The run of the single character when it is made already and below kSingleRuns; null
  // otherwise (frameForCharacters then makes it).
  [[nodiscard]] GlyphRun const* madeSingleRun(char32_t character) const {
    return character < kSingleRuns ? _singleRuns[character].load(std::memory_order_acquire) : nullptr;
  }
  // Sequences shaped so far.
  [[nodiscard]] std::size_t shapedCount() const;

  [[nodiscard]] std::shared_ptr<AppleNativeFontRepresentation> const& representation() const {
    return _representation;
  }
  // The face the runs are drawn with; null only before a successful init.
  [[nodiscard]] std::shared_ptr<coregraphics::FontFace> const& face() const { return _face; }

private:
  [[nodiscard]] GlyphRun const& _lockedFrameForCharacters(char32_t const* characters, std::size_t count);
  // The caller holds the mutex.
  [[nodiscard]] GlyphRun const& _frameForCharacters(std::span<char32_t const> characters);
  void _drawNamedGlyphs(std::vector<char32_t> const& characters, GlyphRun& run) const;
  // Sets the run's ink box from the platform font's glyph boxes.
  void _measureInk(GlyphRun& run) const;

  // Transparent, so that a sequence is looked up without making a vector of it.
  struct SequenceHash {
    using is_transparent = void;
    std::size_t operator()(std::span<char32_t const> sequence) const noexcept;
    std::size_t operator()(std::vector<char32_t> const& sequence) const noexcept {
      return (*this)(std::span<char32_t const>(sequence));
    }
  };
  struct SequenceEqual {
    using is_transparent = void;
    bool operator()(std::span<char32_t const> a, std::span<char32_t const> b) const noexcept {
      return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
  };

  mutable std::mutex _mutex;
  // Set by init before the font is shared; read-only afterwards.
  std::shared_ptr<AppleNativeFontRepresentation> _representation;
  std::shared_ptr<coregraphics::FontFace> _face;
  // Guarded by _mutex. Hashed: nothing walks it, and a lookup must cost far less than shaping.
  std::unordered_map<std::vector<char32_t>, GlyphRun, SequenceHash, SequenceEqual> _runs;
  // The runs of single characters below kSingleRuns, by character: most calls draw one
  // character of a TeX font. They point into _runs, whose entries never move or change once
  // stored; each is set once, under _mutex, after its run is complete, and read without it.
  static constexpr std::size_t kSingleRuns = 256;
  std::array<std::atomic<GlyphRun const*>, kSingleRuns> _singleRuns{};
};

} // namespace hxt
