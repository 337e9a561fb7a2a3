// Index entry components and the split of a raw entry's title into levels.
#include "tex/indexer/IndexEntry.h"

#include "tex/indexer/IndexerStyle.h"

namespace hxt {
namespace {

hxc::String stringFromCodepoints(std::u32string const& codepoints) {
  hxc::String text;
  if (!codepoints.empty()) {
    text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  }
  return text;
}

} // namespace

IndexEntryComponent::IndexEntryComponent(hxc::String sortKey, hxc::String displayText)
    : _sortKey(std::move(sortKey)), _displayText(std::move(displayText)),
      _sortKeyBytes(_sortKey.getStdString()), _displayTextBytes(_displayText.getStdString()) {}

IndexTitleSplit splitEscaped(hxc::String const& title, IndexerStyle const& style) {
  // The levels as code points while they grow; turned into components at the end.
  struct Part {
    std::u32string key;
    std::u32string display;
  };
  std::vector<Part> parts(1);
  std::u32string encapsulator;
  bool inDisplay = false;
  bool quotePending = false;
  bool quoteActive = true;
  bool inEncapsulator = false;

  auto const storage = title.getU32Storage();
  char32_t const* codepoints = storage ? storage->data() : nullptr;
  uint64_t const length = title.length();
  for (uint64_t i = 0; i < length; ++i) {
    char32_t const c = codepoints[i];
    std::u32string& current = inDisplay ? parts.back().display : parts.back().key;
    if (inEncapsulator) {
      encapsulator.push_back(c);
    } else if (quotePending) {
      current.push_back(c);
      quotePending = false;
    } else if (c == style.quoteCharacter && quoteActive) {
      quotePending = true;
    } else if (!inDisplay && c == style.actualCharacter) {
      inDisplay = true;
      quoteActive = true;
    } else if (c == style.levelCharacter) {
      parts.emplace_back();
      inDisplay = false;
      quoteActive = true;
    } else if (c == style.encapCharacter) {
      inEncapsulator = true;
      quoteActive = true;
    } else if (c == U'\\') {
      current.push_back(c);
      quoteActive = !quoteActive;
    } else {
      current.push_back(c);
      quoteActive = true;
    }
  }

  IndexTitleSplit split;
  split.components.reserve(parts.size());
  for (Part const& part : parts) {
    split.components.emplace_back(stringFromCodepoints(part.key), stringFromCodepoints(part.display));
  }
  split.encapsulator = stringFromCodepoints(encapsulator);
  return split;
}

} // namespace hxt
