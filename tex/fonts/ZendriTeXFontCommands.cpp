// hxt::ZendriTeXFontTypeCommand and hxt::ZendriTeXCharacterInsetCommand: answering the two
// read-only font primitives through the typeset font manager.
#include "tex/fonts/ZendriTeXFontCommands.h"

#include "common/core/Streams.h"
#include "tex/fonts/NativeTypesetFont.h"
#include "tex/fonts/TFMTypesetFont.h"
#include "tex/output/NativeFontRepresentation.h"
#include "tex/fonts/TypesetFontManager.h"

namespace hxt {

// Answers read-only queries about a font that the document names by its TeX number. Each execute
// first locks its weak manager reference, so the manager stays alive for the whole call, then
// looks the font up and packs the answer with result. The level passed to result marks the answer
// as an integer or a dimension, and early exits use the same level as a full answer. Parameters
// arrive in the order requiredParameters lists them, and their count is checked before they are
// indexed.
uint64_t ZendriTeXFontTypeCommand::execute(std::vector<int32_t> const& parameters) {
  std::shared_ptr<TypesetFontManager> manager = _manager.lock();
  if (!manager) {
    hxc::cerr << "ZendriTeXFontTypeCommand: parent manager nil" << std::endl;
    return result(0, kLevelInteger);
  }
  // The engine always scans the one parameter; a short list is answered like a missing font.
  std::shared_ptr<TypesetFont> font = parameters.empty() ? nullptr : manager->fontWithTexIndex(parameters[0]);
  bool const isTFM = font && dynamic_cast<TFMTypesetFont*>(font.get()) != nullptr;
  return result(isTFM ? 0 : 1, kLevelInteger);
}

uint64_t ZendriTeXCharacterInsetCommand::execute(std::vector<int32_t> const& parameters) {
  std::shared_ptr<TypesetFontManager> manager = _manager.lock();
  if (!manager) {
    hxc::cerr << "ZendriTeXCharacterInsetCommand: parent manager nil" << std::endl;
    return result(0, kLevelDimension);
  }
  if (parameters.size() < 3) {
    return result(0, kLevelDimension);
  }
  std::shared_ptr<TypesetFont> font = manager->fontWithTexIndex(parameters[0]);
  if (!font) {
    return result(0, kLevelDimension);
  }
  // The code is taken whole: characters beyond the Basic Multilingual Plane keep all 32 bits.
  CharacterInsets const insets = font->insetsForCharacter(static_cast<char32_t>(static_cast<uint32_t>(parameters[2])));
  int64_t value = 0;
  // A selector outside 1 to 4 leaves value at 0, so it reads the same as an inset of zero.
  switch (parameters[1]) {
  case 1:
    value = insets.left;
    break;
  case 2:
    value = insets.top;
    break;
  case 3:
    value = insets.right;
    break;
  case 4:
    value = insets.bottom;
    break;
  default:
    break;
  }
  return result(static_cast<int32_t>(value), kLevelDimension);
}

hxc::String ZendriTeXFontLayoutCommand::commandName() {
  switch (_kind) {
  case kScript:
    return "ZendriTeXFontHasScript";
  case kLanguage:
    return "ZendriTeXFontHasLanguage";
  case kFeature:
    break;
  }
  return "ZendriTeXFontHasFeature";
}

// The enumerator's value doubles as the number of tags after the script: kScript adds 0, kLanguage
// 1 and kFeature 2, so a feature query takes four parameters. Reordering Kind would change this
// count, the length check in execute and its comparison with kLanguage.
std::vector<int32_t> ZendriTeXFontLayoutCommand::requiredParameters() {
  std::vector<int32_t> kinds{kParameterFont, kParameterInteger};
  kinds.insert(kinds.end(), static_cast<size_t>(_kind), kParameterInteger);
  return kinds;
}

uint64_t ZendriTeXFontLayoutCommand::execute(std::vector<int32_t> const& parameters) {
  std::shared_ptr<TypesetFontManager> manager = _manager.lock();
  if (!manager) {
    hxc::cerr << "ZendriTeXFontLayoutCommand: parent manager nil" << std::endl;
    return result(0, kLevelInteger);
  }
  if (parameters.size() < 2 + static_cast<size_t>(_kind)) {
    return result(0, kLevelInteger);
  }
  std::shared_ptr<TypesetFont> const typesetFont = manager->fontWithTexIndex(parameters[0]);
  // The cast yields null both for a null pointer and for a font of another type, so one test
  // covers both. typesetFont keeps the object alive while the raw pointer is in use.
  auto* const font = dynamic_cast<NativeTypesetFont*>(typesetFont.get());
  if (font == nullptr || !font->representation()) {
    return result(0, kLevelInteger);
  }
  auto const tag = [&parameters](size_t i) { return i < parameters.size() ? static_cast<uint32_t>(parameters[i]) : 0u; };
  uint32_t const language = _kind >= kLanguage ? tag(2) : 0;
  uint32_t const feature = _kind == kFeature ? tag(3) : 0;
  if (_kind == kLanguage && language == 0) {
    return result(0, kLevelInteger); // no language is not a language of the font
  }
  return result(font->representation()->hasOpenTypeLayout(tag(1), language, feature) ? 1 : 0, kLevelInteger);
}

} // namespace hxt
