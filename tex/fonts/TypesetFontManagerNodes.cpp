// hxt::TypesetFontManager: the shared character nodes of ship-out, and the expansion of a
// virtual font's character packet into a box of nodes.
#include "tex/fonts/TypesetFontManager.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/core/Geometry.h"
#include "common/core/Streams.h"
#include "tex/fonts/OutputFontDescription.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/VFFile.h"
#include "tex/fonts/VFManager.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"

namespace hxt {

namespace {

// A packet argument as a number; text that is not one reads as 0 (the reader writes only
// numbers, so this cannot change a real font).
double decimalArgument(std::vector<std::string> const& arguments, size_t index) {
  return index < arguments.size() ? std::strtod(arguments[index].c_str(), nullptr) : 0.0;
}

int64_t integerArgument(std::vector<std::string> const& arguments, size_t index) {
  return index < arguments.size() ? std::strtoll(arguments[index].c_str(), nullptr, 10) : 0;
}

// Equal fields, hence the same key of the font maps, at the cost of a few comparisons (the names
// of one font's identifiers share their text, which compares by address). Identifiers with an
// override colour are never taken as equal here; that only costs a look-up.
bool sameFields(TypesetFontIdentifier const& a, TypesetFontIdentifier const& b) {
  return a.size == b.size && a.variant == b.variant && !a.hasOverrideColour && !b.hasOverrideColour &&
         a.fontName == b.fontName && a.fontPath == b.fontPath;
}

} // namespace

TypesetFontManager::CharacterNodeResult TypesetFontManager::spacedNodeForCharacter(char32_t character,
                                                                                   hxc::Colour const& colour,
                                                                                   TypesetFont& font) {
  std::lock_guard lock(_mutex);
  _virtualFontsTooDeep = false;
  CharacterNodeResult result = _spacedNodeForCharacter(character, colour, font);
  if (_virtualFontsTooDeep) {
    _virtualFontsTooDeep = false;
    return {nullptr, {}, true};
  }
  return result;
}

void TypesetFontManager::prepareOutputOfFont(TypesetFont& font) {
  hxc::String name;
  std::shared_ptr<OutputFontManager> outputFontManager;
  {
    std::lock_guard lock(_mutex);
    TypesetFontIdentifier const& identifier = font.resolvedFontIdentifier();
    if (font.outputFontDescription().fontNamespace != OutputFontNamespace::TeX ||
        _vfManager->vfForFontNamed(identifier.fontName)) {
      return;
    }
    name = identifier.fontName;
    outputFontManager = _outputFontManager;
  }
  // Outside the mutex: the output font manager reads the font's file.
  outputFontManager->prepareTeXFont(name);
}

std::vector<MissingVirtualCharacter> TypesetFontManager::takeMissingVirtualCharacters() {
  std::lock_guard lock(_mutex);
  return std::exchange(_missingVirtualCharacters, {});
}

TypesetFontManager::CharacterNodeResult TypesetFontManager::_spacedNodeForCharacter(char32_t character,
                                                                                    hxc::Colour const& colour,
                                                                                    TypesetFont& font) {
  CharacterNodeInFont found = _nodeForCharacterInFont(character, colour, font);
  if (!found.node) {
    return {nullptr, std::move(found.missing), _virtualFontsTooDeep};
  }
  double const advance = font.postscriptCharacterAdvance(character);
  // Fonts of one output identifier share their characters' advances; the spaced box is made
  // afresh should one ever differ.
  if (found.cached != nullptr && found.cached->spaced && found.cached->advance == advance) {
    return {found.cached->spaced, {}};
  }
  auto spaced = GrowingHBox::makeSpacedCharacter(std::move(found.node), advance);
  if (found.cached != nullptr) {
    found.cached->spaced = spaced;
    found.cached->advance = advance;
  }
  return {std::move(spaced), {}, false};
}

uint32_t TypesetFontManager::_rgbaKey(hxc::Colour const& colour) {
  if (colour.drawFromSemantic()) {
    return colour.rgba(); // follows the resolver: asked afresh each time
  }
  double const red = colour.red();
  double const green = colour.green();
  double const blue = colour.blue();
  double const alpha = colour.alpha();
  // Compared exactly; a NaN component never matches, and only costs the key made afresh.
  if (!_memoKeyValid || red != _memoKeyRed || green != _memoKeyGreen || blue != _memoKeyBlue ||
      alpha != _memoKeyAlpha) {
    _memoKeyRgba = colour.rgba();
    _memoKeyRed = red;
    _memoKeyGreen = green;
    _memoKeyBlue = blue;
    _memoKeyAlpha = alpha;
    _memoKeyValid = true;
  }
  return _memoKeyRgba;
}

TypesetFontManager::CharacterNodeInFont TypesetFontManager::_nodeForCharacterInFont(char32_t character,
                                                                                   hxc::Colour const& colour,
                                                                                   TypesetFont& font) {
  // Every kind of font draws under its resolved identifier (the one its output description
  // gives), so a character that was drawn before costs no copy of the description.
  TypesetFontIdentifier const& identifier = font.resolvedFontIdentifier();
  CharacterKey const key(static_cast<uint32_t>(character), _rgbaKey(colour));
  if (_memoNodes == nullptr || !sameFields(_memoNodesIdentifier, identifier)) {
    _memoNodes = &_characterNodes[identifier];
    _memoNodesIdentifier = identifier;
  }
  auto& nodes = *_memoNodes;
  if (auto cached = nodes.find(key); cached != nodes.end()) {
    return {cached->second.node, &cached->second, {}};
  }
  OutputFontDescription const description = font.outputFontDescription();
  size_t const missingBefore = _missingVirtualCharacters.size();
  CharacterNodeResult result =
      _nodeForCharacter(character, identifier, colour, description.fontNamespace,
                        font.postscriptCharacterAdvance(character), font.postscriptCharacterHeight(character));
  if (!result.node || _virtualFontsTooDeep) {
    // Nothing of an expansion that went too deep is kept: the same character asked again is the
    // same error again.
    return {nullptr, nullptr, std::move(result.missing)};
  }
  if (_missingVirtualCharacters.size() > missingBefore) {
    // A packet that left characters out is not kept either: each time it is set, they are
    // reported missing again, as pdftex reports them.
    return {std::move(result.node), nullptr, {}};
  }
  // References to the entries of the tables (and to the tables in the font map) survive the
  // insertions a virtual font's expansion makes. That expansion may have cached the same key
  // already (a virtual font setting itself): the entry made first stays, and this node is
  // answered without one.
  auto [entry, added] = nodes.emplace(key, CharacterNodes{result.node, nullptr, 0.0});
  return {std::move(result.node), added ? &entry->second : nullptr, {}};
}

TypesetFontManager::CharacterNodeResult TypesetFontManager::_nodeForCharacter(
    char32_t character, TypesetFontIdentifier const& identifier, hxc::Colour const& colour,
    OutputFontNamespace fontNamespace, double width, double height) {
  if (std::shared_ptr<VFFile> virtualFont = _vfManager->vfForFontNamed(identifier.fontName)) {
    std::shared_ptr<Node> node = _nodeForVirtualCharacter(character, *virtualFont, identifier, colour);
    return {std::move(node), {}, _virtualFontsTooDeep};
  }
  auto [fontId, missing] = _outputFontManager->getIdForFont(identifier, fontNamespace);
  if (!missing.empty()) {
    return {nullptr, std::move(missing), false};
  }
  auto node = std::make_shared<CharNode>();
  (void)node->safeInit(character, fontId, colour, hxc::Size(width, height));
  return {std::move(node), {}, false};
}

std::shared_ptr<Node> TypesetFontManager::_nodeForVirtualCharacter(char32_t character, VFFile const& virtualFont,
                                                                   TypesetFontIdentifier const& identifier,
                                                                   hxc::Colour const& colour) {
  auto root = std::make_shared<HBox>();
  if (_virtualFontDepth >= kMaxVirtualFontDepth) {
    _virtualFontsTooDeep = true; // the caller's error, once the expansion has unwound
    return nullptr;
  }
  ++_virtualFontDepth;
  double const scale = pdfFromDvi(static_cast<double>(identifier.size)); // the font's size in big points
  VFFontDetails currentFont = virtualFont.fontDetails(0);
  std::vector<std::shared_ptr<HBox>> stack{root};
  size_t flatPushes = 0; // pushes past kMaxVirtualPushDepth not yet popped
  for (VFCommand const& command : virtualFont.commandsForCharacterIndex(static_cast<uint32_t>(character))) {
    std::vector<std::string> const& arguments = command.arguments;
    HBox& top = *stack.back();
    switch (command.kind) {
    case 1:
      top.addNode(std::make_shared<SkipNode>(decimalArgument(arguments, 0) * scale, 0.0));
      break;
    case 2:
      top.addNode(std::make_shared<SkipNode>(0.0, decimalArgument(arguments, 0) * scale));
      break;
    case 3:
      top.addNode(std::make_shared<SkipNode>(0.0, -decimalArgument(arguments, 0) * scale));
      break;
    case 4:
      top.addNode(std::make_shared<SkipNode>(-decimalArgument(arguments, 0) * scale, 0.0));
      break;
    case 5: {
      if (stack.size() > kMaxVirtualPushDepth) {
        ++flatPushes;
        break;
      }
      auto box = std::make_shared<HBox>();
      top.addNode(box);
      stack.push_back(std::move(box));
      break;
    }
    case 6:
      // The root is never popped: a packet with more pops than pushes keeps drawing into it.
      if (flatPushes > 0) {
        --flatPushes;
      } else if (stack.size() > 1) {
        stack.pop_back();
      }
      break;
    case 7: {
      auto const code = static_cast<char32_t>(static_cast<uint32_t>(integerArgument(arguments, 0)));
      TypesetFontIdentifier local;
      local.fontName = hxc::String(currentFont.name);
      // Scaled directly in scaled points: a round trip through big points loses the last unit
      // for about half of all sizes (10pt came back as 655359sp), which made a second font.
      local.size = std::llround(static_cast<double>(identifier.size) * currentFont.scale);
      std::shared_ptr<TypesetFont> const font = _twiceCachedFontWithIdentifier(local);
      if (!font) {
        _missingVirtualCharacters.push_back({local.fontName, local.size, code});
        break;
      }
      if (auto node = _spacedNodeForCharacter(code, colour, *font).node) {
        top.addNode(std::move(node));
      }
      if (_virtualFontsTooDeep) {
        --_virtualFontDepth;
        return nullptr;
      }
      break;
    }
    case 8: {
      double const width = decimalArgument(arguments, 0) * scale;
      double const height = decimalArgument(arguments, 1) * scale;
      top.addNode(std::make_shared<RuleNode>(width, height, colour));
      top.addNode(std::make_shared<SkipNode>(width, 0.0));
      break;
    }
    case 9:
      currentFont = virtualFont.fontDetails(static_cast<uint32_t>(integerArgument(arguments, 0)));
      break;
    default:
      break;
    }
  }
  --_virtualFontDepth;
  // A box still open at the end is already inside its parent: gathering the open boxes into a
  // new box beside the root would draw their contents twice.
  return root;
}

} // namespace hxt
