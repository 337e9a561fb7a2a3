// hxt::NodeContext: the transform stack, state saves and restores, and character output through
// the kind's back-end font table, shared by every node drawing context.
#include "tex/output/NodeContext.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/core/Streams.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/VBox.h"
#include "tex/output/NodeContextFont.h"
#include "tex/output/NodeContextFontSource.h"

namespace hxt {

namespace {

// Equal fields, hence equal ids, at the cost of a few comparisons: the names of the character
// nodes of one font share their text, which compares by address. Ids whose point sizes are both
// NaN compare unequal here, though equal as ids; that only costs another look-up.
bool sameFontId(OutputFontId const& a, OutputFontId const& b) {
  // Shared text is equal text: asked inline before the comparison of the characters.
  auto const sameText = [](hxc::String const& x, hxc::String const& y) {
    return x.getStorage() == y.getStorage() || x == y;
  };
  return a.fontNamespace == b.fontNamespace && a.fontId.variant == b.fontId.variant &&
         a.fontId.pointSize == b.fontId.pointSize && sameText(a.fontId.fontName, b.fontId.fontName) &&
         sameText(a.fontId.fontPath, b.fontId.fontPath);
}

bool isNegativeZero(double value) { return std::bit_cast<std::uint64_t>(value) == 0x8000000000000000ull; }

// Finite and not a negative zero: x + y·0 + z·0 then gives x back bit for bit for any finite y
// and z, whatever the signs of the zeros.
bool isPlainElement(double value) { return std::isfinite(value) && !isNegativeZero(value); }

// See TransformFrame::plain.
bool isPlainTransform(Transform const& t) {
  return isPlainElement(t.xx()) && isPlainElement(t.xy()) && isPlainElement(t.yx()) && isPlainElement(t.yy()) &&
         isPlainElement(t.wx()) && isPlainElement(t.wy()) && std::isfinite(t.xw()) && std::isfinite(t.yw()) &&
         std::isfinite(t.ww());
}

} // namespace

NodeContext::NodeContext() : _transformStack(1, TransformFrame()) {}

NodeContext::NodeContext(WithoutTransformTracking) : _transformStack(1, TransformFrame()), _tracksTransforms(false) {}

NodeContext::~NodeContext() = default;

std::shared_ptr<hxc::BaseError<>> NodeContext::safeInit(std::shared_ptr<NodeContextCore> const& core) {
  _outputFontManager.reset();
  _fontTable.reset();
  _rememberedFonts = {};
  ++_rememberedFontsRevision;
  releaseCharacterMemo();
  _nextRememberedFont = 0;
  _lastRememberedFont = 0;
  if (core) {
    _outputFontManager = core->outputFontManager();
    _fontTable = core->fontTableForCacheId(cacheId());
  }
  // Reset rather than append, so that a second initialisation cannot leave a stray frame.
  _transformStack.assign(1, TransformFrame());
  _outOfLineTransform = Transform();
  _outOfLineIsIdentity = true;
  return nullptr;
}

void NodeContext::outputPagePreamble(PageNode const&) {}

void NodeContext::outputPageEnd(PageNode const&) {}

void NodeContext::outputRule(double, double, hxc::Colour const&) {}

void NodeContext::saveState() {
  // Copy first: push_back of a reference into the vector itself is unsafe on reallocation.
  TransformFrame const current = _transformStack.back();
  _transformStack.push_back(current);
  implementSaveState();
}

void NodeContext::restoreState() {
  if (_transformStack.size() >= 2) {
    _transformStack.pop_back();
  } else {
    hxc::cerr << "State stack not large enough, ignoring request to pop last frame\n";
    _transformStack.assign(1, TransformFrame());
  }
  implementRestoreState();
}

void NodeContext::pushTransform(Transform const& transform) {
  saveState();
  if (!_tracksTransforms) {
    return;
  }
  TransformFrame& top = _transformStack.back();
  top.transform = top.transform * transform;
  top.plain = isPlainTransform(top.transform);
}

void NodeContext::popTransform() {
  restoreState();
}

void NodeContext::translateFrameNotPlain(TransformFrame& top, double dx, double dy) {
  top.transform = top.transform.translated(dx, dy);
  top.plain = isPlainTransform(top.transform);
}

void NodeContext::concatOutOfLineTransform(Transform const& transform) {
  if (!_tracksTransforms) {
    return;
  }
  _outOfLineTransform = _outOfLineTransform * transform;
  _outOfLineIsIdentity = _outOfLineTransform == Transform();
}

void NodeContext::overwriteTransform(Transform const& transform) {
  if (!_tracksTransforms) {
    return;
  }
  _transformStack.back() = TransformFrame{transform, isPlainTransform(transform)};
}

Transform NodeContext::currentContextTransformation() const {
  TransformFrame const& top = _transformStack.back();
  // A plain matrix whose translation column holds no negative zero, times the identity, is
  // the matrix, bit for bit.
  Transform const& t = top.transform;
  if (top.plain && _outOfLineIsIdentity && !isNegativeZero(t.xw()) && !isNegativeZero(t.yw()) &&
      !isNegativeZero(t.ww())) {
    return top.transform;
  }
  return top.transform * _outOfLineTransform;
}

NodeContext::RememberedFont const* NodeContext::rememberedFont(OutputFontId const& fontId) {
  if (RememberedFont const& last = _rememberedFonts[_lastRememberedFont]; last.id && sameFontId(*last.id, fontId)) {
    return &last;
  }
  for (std::size_t index = 0; index < kRememberedFonts; ++index) {
    RememberedFont const& entry = _rememberedFonts[index];
    if (index != _lastRememberedFont && entry.id && sameFontId(*entry.id, fontId)) {
      _lastRememberedFont = index;
      return &entry;
    }
  }
  std::shared_ptr<OutputFont> font = _outputFontManager->fontWithId(fontId);
  if (!font) {
    return nullptr;
  }
  RememberedFont& entry = _rememberedFonts[_nextRememberedFont];
  ++_rememberedFontsRevision;
  _lastRememberedFont = _nextRememberedFont;
  _nextRememberedFont = (_nextRememberedFont + 1) % kRememberedFonts;
  entry.backendFont = backendFontForOutputFont(font);
  entry.font = std::move(font);
  entry.id = fontId;
  return &entry;
}

void NodeContext::reportMissingFont(OutputFontId const& fontId) {
  hxc::cerr << "NodeContext::outputCharacter: failed to find the font with id: " << fontId << '\n';
}

bool NodeContext::queueCharacter(char32_t, std::shared_ptr<NodeContextFont> const&, hxc::Colour const&,
                                 ColourChannels const&, hxc::Size const&) {
  return false;
}

NodeContext::CharacterMemo* NodeContext::makeCharacterMemo(CharNode const& character,
                                                          std::shared_ptr<Node> const& holder) {
  if (_characterMemo.empty()) {
    _characterMemo.resize(kCharacterMemoSize);
  }
  CharacterMemo& memo = _characterMemo[characterMemoSlot(holder.get())];
  if (memo.node.get() == holder.get() && memo.revision == _rememberedFontsRevision) {
    return &memo;
  }
  RememberedFont const* const remembered = rememberedFont(character.fontId());
  if (remembered == nullptr) {
    reportMissingFont(character.fontId());
    return nullptr;
  }
  hxc::Colour const& colour = character.colour();
  bool const concrete = !colour.drawFromSemantic();
  memo = CharacterMemo{holder,
                       _rememberedFontsRevision,
                       remembered,
                       _outputFontManager->unicodePointForCharacter(*remembered->font, character.character()),
                       concrete,
                       concrete ? ColourChannels::of(colour) : ColourChannels()};
  return &memo;
}

bool NodeContext::queueSpacedCharacter(CharNode const& character, std::shared_ptr<Node> const& holder) {
  // Outside a box of the caller's own, the box's restore would come back to the outermost state,
  // which a context may take as the end of a run.
  if (!_queuesCharacters || !_outputFontManager || _transformStack.size() < 2) {
    return false;
  }
  CharacterMemo const* const memo = characterMemo(character, holder);
  if (memo == nullptr) {
    // All the box's drawing would do (the font reported missing): the save and restore around
    // it change nothing here.
    return true;
  }
  // The entry is referred to, not held: queueCharacter never comes back here to change the table.
  return queueCharacter(memo->mapped, memo->font->backendFont, character.colour(),
                        memo->concrete ? memo->channels : ColourChannels::of(character.colour()),
                        character.typesetFacingSize());
}

std::size_t NodeContext::queueSpacedCharacters(std::vector<std::shared_ptr<Node>> const& children,
                                               std::size_t index) {
  std::size_t const count = children.size();
  for (; index < count; ++index) {
    Node const& node = *children[index];
    if (node.serialisationId() != NodeSerialisationId::GrowingHBox) {
      return index;
    }
    double advance = 0.0;
    std::shared_ptr<Node> const* const character = static_cast<GrowingHBox const&>(node).spacedCharacter(advance);
    if (character == nullptr || !queueSpacedCharacter(static_cast<CharNode const&>(**character), *character)) {
      return index;
    }
    if (index + 1 < count) {
      translateContext(advance, 0.0); // a box's height is 0
    }
  }
  return index;
}

void NodeContext::releaseCharacterMemo() { std::vector<CharacterMemo>().swap(_characterMemo); }

void NodeContext::outputCharacters(char32_t const* characters, std::uint64_t count,
                                   OutputFontId const& fontId, hxc::Colour const& colour,
                                   hxc::Size const& size) {
  if (!_outputFontManager) {
    return;
  }
  RememberedFont const* const remembered = rememberedFont(fontId);
  if (remembered == nullptr) {
    reportMissingFont(fontId);
    return;
  }
  // Held here, not referred to in the table, which a nested call may change.
  std::shared_ptr<OutputFont> const fontHeld = remembered->font;
  std::shared_ptr<NodeContextFont> const backendFont = remembered->backendFont;
  OutputFont const& font = *fontHeld;
  if (characters == nullptr || count == 0) {
    implementOutputCharacters(nullptr, 0, backendFont, colour, size);
    return;
  }
  // One character (the usual case: a character node) needs no list.
  if (count == 1) {
    char32_t const mapped = _outputFontManager->unicodePointForCharacter(font, characters[0]);
    implementOutputCharacters(&mapped, 1, backendFont, colour, size);
    return;
  }
  std::vector<char32_t> mapped;
  mapped.reserve(count);
  for (std::uint64_t index = 0; index < count; ++index) {
    mapped.push_back(_outputFontManager->unicodePointForCharacter(font, characters[index]));
  }
  implementOutputCharacters(mapped.data(), mapped.size(), backendFont, colour, size);
}

std::shared_ptr<NodeContextFont> NodeContext::backendFontForOutputFont(
    std::shared_ptr<OutputFont> const& font) {
  if (!_fontTable) {
    return nullptr;
  }
  return _fontTable->fontForOutputFont(font, [this](std::shared_ptr<OutputFont> const& missing) {
    return createBackendFontForOutputFont(missing);
  });
}

} // namespace hxt
