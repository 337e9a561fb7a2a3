// hxt::NodeContext: the abstract node drawing context. Typeset nodes draw only through it; it
// keeps the transform stack, saves and restores drawing state, looks up back-end fonts through
// its kind's table in the shared context core, and leaves the actual drawing to subclasses
// (screen and PDF, frozen text-selection record, consistency test).
//
// A context is made by its owner, initialised once with safeInit, draws one page on one thread
// and is dropped. Only the shared font table is touched by other threads (it locks itself).
//
// Invariants, after construction and after safeInit:
//   1. the transform stack is never empty; its last entry is the current transform;
//   2. the out-of-line transform is not part of the stack: no save or restore changes it;
//   3. the current context transformation is current transform x out-of-line transform;
//   4. a context made without transform tracking (one that draws nothing and only counts, such
//      as the consistency test) keeps every transform the identity: moves, pushed transforms and
//      overwrites leave them alone, while saves and restores still move along the stack.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/nodes/Transform.h"
#include "tex/output/NodeContextCore.h"
#include "tex/output/PGFPictureOutput.h"

namespace hxc {
class Data;
class Rect;
class String;
} // namespace hxc

namespace hxt {

class CharNode;
class Node;
class NodeContextFont;
class NodeContextFontSource;
class OutputFont;
class PageNode;
class PGFPicture;

// The kind of a context, which selects its font table in the core.
inline constexpr std::uint64_t kCoreGraphicsContextCacheId = 2;
inline constexpr std::uint64_t kFrozenDocumentContextCacheId = 3;
inline constexpr std::uint64_t kConsistencyTestContextCacheId = 4;

class NodeContext : public PGFPictureOutput {
public:
  NodeContext();
  ~NodeContext() override;

protected:
  struct WithoutTransformTracking {};
  // For a subclass whose queueCharacter takes characters: a save and a restore around a call
  // that only queues a character then change nothing it draws.
  void setQueuesCharacters(bool queues) { _queuesCharacters = queues; }
  // Gives back what queueSpacedCharacter remembered of the page's characters.
  void releaseCharacterMemo();
  // A colour's channels as its accessors answer them now.
  struct ColourChannels {
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
    [[nodiscard]] static ColourChannels of(hxc::Colour const& colour) {
      return {colour.red(), colour.green(), colour.blue(), colour.alpha()};
    }
  };
  // Queues one character (mapped to the font's code point) of the given typeset size for a
  // later run, when that needs no change of state and no other drawing; false when nothing was
  // done. `channels` are the colour's. Never calls back into character output. The base queues
  // nothing.
  [[nodiscard]] virtual bool queueCharacter(char32_t mapped, std::shared_ptr<NodeContextFont> const& font,
                                            hxc::Colour const& colour, ColourChannels const& channels,
                                            hxc::Size const& size);
  // A context whose transforms stay the identity (invariant 4).
  explicit NodeContext(WithoutTransformTracking);

public:

  // Takes the core's output font manager and this kind's font table (a null core leaves both
  // null: the context then draws no characters) and resets the transforms to the identity.
  // A subclass's own initialiser calls this first. Never fails.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<NodeContextCore> const& core);
  // Called once before a page's content; does nothing here.
  virtual void outputPagePreamble(PageNode const& page);
  // Called once after a page's content, for a context that defers drawing; does nothing here.
  virtual void outputPageEnd(PageNode const& page);
  // An included image: its lower-case file extension, natural size in points, the file's bytes,
  // the part of the image to show and the page of a multi-page source.
  virtual void outputImage(hxc::String const& extension, hxc::Size const& naturalSize,
                           std::shared_ptr<hxc::Data> const& data, hxc::Rect const& sourcePortion,
                           std::uint64_t pageIndex) = 0;
  // A filled rule at the current origin; does nothing here.
  virtual void outputRule(double width, double height, hxc::Colour const& colour);
  // The context kind (kCoreGraphicsContextCacheId ...).
  [[nodiscard]] virtual std::uint64_t cacheId() const = 0;
  // Called after the state stack has grown.
  virtual void implementSaveState() = 0;
  // Called after the state stack has shrunk, or been reset after an unbalanced restore.
  virtual void implementRestoreState() = 0;
  // This kind's back-end font for the output font; null when it cannot be made.
  [[nodiscard]] virtual std::shared_ptr<NodeContextFont> createBackendFontForOutputFont(
      std::shared_ptr<OutputFont> const& font) = 0;
  // Draws characters already mapped to the font's code points. The font may be null.
  virtual void implementOutputCharacters(char32_t const* characters, std::uint64_t count,
                                         std::shared_ptr<NodeContextFont> const& font,
                                         hxc::Colour const& colour, hxc::Size const& size) = 0;

  // State. saveState copies the current transform onto the stack; an unbalanced restoreState
  // reports on hxc::cerr and restarts the stack from the identity instead of emptying it.
  void saveState();
  void restoreState();
  void pushTransform(Transform const& transform);
  void popTransform();
  void translateContext(double dx, double dy) {
    if (!_tracksTransforms) {
      return;
    }
    TransformFrame& top = _transformStack.back();
    if (!top.plain) {
      translateFrameNotPlain(top, dx, dy);
      return;
    }
    // What translated gives: the translation column computed as it computes it, the other
    // elements their own values (a plain matrix's x + y·0 + z·0 is x).
    Transform const& t = top.transform;
    double const xw = t.xx() * dx + t.xy() * dy + t.xw();
    double const yw = t.yx() * dx + t.yy() * dy + t.yw();
    double const ww = t.wx() * dx + t.wy() * dy + t.ww();
    top.transform.setTranslationColumn(xw, yw, ww);
    // The linear part stays as it was; the column is finite when its products with zero are.
    top.plain = std::isfinite(xw * 0.0 + yw * 0.0 + ww * 0.0);
  }
  void concatOutOfLineTransform(Transform const& transform);
  void overwriteTransform(Transform const& transform);
  [[nodiscard]] Transform currentContextTransformation() const;

  // Output. Characters are character codes of the id's font; they are mapped to the drawing
  // font's code points before implementOutputCharacters.
  void outputCharacters(char32_t const* characters, std::uint64_t count, OutputFontId const& fontId,
                        hxc::Colour const& colour, hxc::Size const& size);
  // Whether queueSpacedCharacter may take characters here (see setQueuesCharacters).
  [[nodiscard]] bool queuesCharacters() const { return _queuesCharacters; }
  // A spaced character's node, drawn by its box inside a save of the box's own: the box's save,
  // the character's output and the box's restore come to the character queued in the frame the
  // caller's box is at (or, for a font that is not found, to the report outputCharacters makes).
  // True when it was done that way; false, with nothing done, when the context does not queue
  // characters (or not this one: the context is not inside a box of its own, or queueCharacter
  // refuses it), and the box is to be drawn as usual.
  // `holder` holds the character (the box's child), which is kept while the character is
  // remembered.
  [[nodiscard]] bool queueSpacedCharacter(CharNode const& character, std::shared_ptr<Node> const& holder);
  // The children of a box from `index` on, as many as are spaced characters (the typeset font
  // manager's growing boxes of a character node and a skip) taken by queueSpacedCharacter, each
  // followed by translateContext(the box's width, 0) but the last of the children. Returns the
  // index of the first child left (`index` itself when that child is not taken; the count when
  // all were), which the caller draws as usual. The base goes child by child through those two;
  // a context that queues characters may take them faster, to the same effect, and may take the
  // skips between them too (a skip draws nothing: translateContext of its width and height,
  // but the last of the children).
  [[nodiscard]] virtual std::size_t queueSpacedCharacters(std::vector<std::shared_ptr<Node>> const& children,
                                                          std::size_t index);
  // An inconsistent picture draws nothing; a consistent one replays inside a save/restore pair.
  void outputPicture(std::shared_ptr<PGFPicture> const& picture);
  // The kind's back-end font for the output font, made once per core and kind (null included).
  [[nodiscard]] std::shared_ptr<NodeContextFont> backendFontForOutputFont(
      std::shared_ptr<OutputFont> const& font);

  [[nodiscard]] std::shared_ptr<NodeContextFontSource> const& outputFontManager() const {
    return _outputFontManager;
  }
  [[nodiscard]] Transform const& currentTransform() const { return _transformStack.back().transform; }
  [[nodiscard]] Transform const& outOfLineTransform() const { return _outOfLineTransform; }
  // False for a context made without transform tracking (invariant 4): moving its origin
  // changes nothing, so boxes need not measure their children for it.
  [[nodiscard]] bool tracksTransforms() const { return _tracksTransforms; }
  // Entries on the state stack; 1 when every save has been restored.
  [[nodiscard]] std::size_t stateStackDepth() const { return _transformStack.size(); }

protected:
  // The last few font ids outputCharacters found and their fonts, so that characters in the
  // fonts of a paragraph (roman, italic, bold, mathematics) ask the font source and the font
  // table once each. Only found fonts are kept; the oldest entry gives way; emptied by
  // safeInit. A context draws one page, over which the source answers an id alike. The entry
  // found last is tried first: characters come in runs of one font.
  struct RememberedFont {
    std::optional<OutputFontId> id;
    std::shared_ptr<OutputFont> font;
    std::shared_ptr<NodeContextFont> backendFont;
  };
  static constexpr std::size_t kRememberedFonts = 8;
  // The character nodes queueSpacedCharacter met, by address, with their font's entry and mapped
  // code point: the spaced characters of a font are shared, so the few characters of a page are
  // looked up once each, and a concrete colour's channels are asked once. An entry holds its
  // node, whose address no other node can take then, and answers while the fonts' revision is
  // the one it was made in. Made on first use, given
  // back by releaseCharacterMemo (the context may outlive its page).
  struct CharacterMemo {
    std::shared_ptr<Node> node;
    std::uint64_t revision = 0;
    RememberedFont const* font = nullptr;
    char32_t mapped = 0;
    // A semantic colour follows the resolver: its channels are asked on every call.
    bool concrete = false;
    ColourChannels channels;
    // The subclass's own note of what it found for the character, null until it makes one, and
    // its own mark, 0 until it sets one.
    void const* note = nullptr;
    std::uint64_t mark = 0;
  };
  // The memo's entry for the spaced character held by `holder` (queueSpacedCharacter's
  // precondition met: the context queues characters and has a font source), found or made;
  // null, with the missing font reported, when the source has no such font.
  [[nodiscard]] CharacterMemo* characterMemo(CharNode const& character, std::shared_ptr<Node> const& holder) {
    if (!_characterMemo.empty()) [[likely]] {
      CharacterMemo& memo = _characterMemo[characterMemoSlot(holder.get())];
      if (memo.node.get() == holder.get() && memo.revision == _rememberedFontsRevision) {
        return &memo;
      }
    }
    return makeCharacterMemo(character, holder);
  }
  // A saved transform, and whether it is plain: every element finite, and none of the linear
  // part and bottom row (xx xy yx yy wx wy) a negative zero. Each x of those then comes out of
  // x + y·0 + z·0 bit for bit (y and z finite), so moving the origin changes the translation
  // column alone, and the product with the identity is the matrix itself when that column
  // holds no negative zero either.
  struct TransformFrame {
    Transform transform;
    bool plain = true;
  };
  // The current frame, for a subclass that moves the origin itself as translateContext does.
  // Valid until the next save or restore.
  [[nodiscard]] TransformFrame& currentFrame() { return _transformStack.back(); }
  // Whether the out-of-line transform is the identity.
  [[nodiscard]] bool outOfLineIsIdentity() const { return _outOfLineIsIdentity; }
  [[nodiscard]] static bool isNegativeZeroBits(double value) {
    return std::bit_cast<std::uint64_t>(value) == 0x8000000000000000ull;
  }
  // When the current context transformation is the current transform itself (the fast branch
  // of currentContextTransformation) with the linear part of the identity: its translation as
  // the platform takes it (dx, dy of Transform), and true. False, with nothing set, otherwise.
  [[nodiscard]] bool currentTranslationOnly(double& dx, double& dy) const {
    TransformFrame const& top = _transformStack.back();
    Transform const& t = top.transform;
    if (!top.plain || !_outOfLineIsIdentity || t.xx() != 1.0 || t.xy() != 0.0 || t.yx() != 0.0 ||
        t.yy() != 1.0 || isNegativeZeroBits(t.xw()) || isNegativeZeroBits(t.yw()) ||
        isNegativeZeroBits(t.ww())) {
      return false;
    }
    dx = t.dx();
    dy = t.dy();
    return true;
  }

private:
  // Room for a few times the distinct characters of a dense page (a few hundred), so that two
  // seldom share a slot.
  static constexpr std::size_t kCharacterMemoSize = 1024;
  [[nodiscard]] static std::size_t characterMemoSlot(Node const* node) {
    auto const address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node));
    return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> 54) % kCharacterMemoSize;
  }
  CharacterMemo* makeCharacterMemo(CharNode const& character, std::shared_ptr<Node> const& holder);
  // translateContext for a frame that is not plain.
  void translateFrameNotPlain(TransformFrame& top, double dx, double dy);
  // The entry for the id, found or made (the font source and table asked); null when the source
  // has no such font.
  RememberedFont const* rememberedFont(OutputFontId const& fontId);
  static void reportMissingFont(OutputFontId const& fontId);
  std::shared_ptr<NodeContextFontSource> _outputFontManager;
  std::shared_ptr<NodeContextCore::FontTable> _fontTable;
  // Bumped whenever an entry of _rememberedFonts is replaced or emptied.
  std::uint64_t _rememberedFontsRevision = 1;
  std::vector<CharacterMemo> _characterMemo;
  std::array<RememberedFont, kRememberedFonts> _rememberedFonts;
  std::size_t _nextRememberedFont = 0;
  std::size_t _lastRememberedFont = 0;
  Transform _outOfLineTransform;
  // Whether _outOfLineTransform is the identity (compared as doubles: zeros of either sign).
  bool _outOfLineIsIdentity = true;
  std::vector<TransformFrame> _transformStack;
  bool _tracksTransforms = true;
  bool _queuesCharacters = false;
};

} // namespace hxt
