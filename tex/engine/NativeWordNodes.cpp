// hxt::HXTexCore's native word nodes: whole words of a native (OpenType/TrueType) font kept as
// one whatsit of subtype 5 with the characters and the word's measured dimensions. Runs on the
// run thread.
#include "tex/host/HXTexCore.h"

#include <ostream>
#include <vector>

#include "common/core/Streams.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontManager.h"

namespace hxt {

int32_t HXTexCore::newNativeWordNode(int32_t f, unsigned long n) {
  // Capacity and length are 16-bit fields: a larger node would be freed and copied with the
  // wrong size and corrupt the free ring, so it is refused outright.
  if (n > static_cast<unsigned long>(kMaxNativeWordLength)) {
    handleFatalError(hxc::String("newNativeWordNode: word longer than 32767 characters"));
  }
  int32_t const size = static_cast<int32_t>(n) + kNativeWordHeaderWords;
  int32_t const p = newUnlinkedWhatsit(native_word_node, size);
  nativeWordNodeStringCapacity(p) = static_cast<int16_t>(n);
  nativeWordNodeStringLength(p) = static_cast<int16_t>(n);
  nativeWordNodeFontIndex(p) = static_cast<int16_t>(f);
  return p;
}

void HXTexCore::freeNativeWordNode(int32_t p) {
  free_node(p, static_cast<int32_t>(nativeWordNodeSize(p)));
}

hxc::String HXTexCore::nativeWordAsString(int32_t p) {
  hxc::String text;
  int32_t const length = nativeWordNodeStringLength(p);
  for (int32_t i = 0; i < length; ++i) {
    text.appendCharacter(
        static_cast<char32_t>(nativeWordNodeChar(p, static_cast<unsigned long>(i))));
  }
  return text;
}

void HXTexCore::nativeWordSetMetrics(int32_t p) {
  std::vector<char32_t> word;
  int32_t const length = nativeWordNodeStringLength(p);
  word.reserve(static_cast<size_t>(length > 0 ? length : 0));
  for (int32_t i = 0; i < length; ++i) {
    word.push_back(static_cast<char32_t>(nativeWordNodeChar(p, static_cast<unsigned long>(i))));
  }
  std::shared_ptr<TypesetFont> font =
      _typesetFontManager ? _typesetFontManager->fontWithTexIndex(nativeWordNodeFontIndex(p))
                          : nullptr;
  // A node of a font that cannot measure words has no measure: it keeps zero dimensions (as a
  // font that fails to measure answers), and the fault is reported once here.
  if (!font || !font->canHandleWordMetrics()) {
    hxc::cerr << "HXTexCore::nativeWordSetMetrics: font " << nativeWordNodeFontIndex(p)
              << " cannot measure words" << std::endl;
    width(p) = 0;
    height(p) = 0;
    depth(p) = 0;
    return;
  }
  TexWordMetrics const metrics = font->metricsForWord(word);
  width(p) = static_cast<int32_t>(metrics.width);
  height(p) = static_cast<int32_t>(metrics.height);
  depth(p) = static_cast<int32_t>(metrics.depth);
}

} // namespace hxt
