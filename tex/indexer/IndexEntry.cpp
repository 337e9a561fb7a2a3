// Index entry components and the split of a raw entry's title into levels.
#include "tex/indexer/IndexEntry.h"

#include "tex/indexer/IndexText.h"
#include "tex/indexer/IndexerStyle.h"

namespace hxt {

IndexEntryComponent::IndexEntryComponent(hxc::String sortKey, hxc::String displayText)
    : _sortKey(std::move(sortKey)), _displayText(std::move(displayText)),
      _sortKeyBytes(_sortKey.getStdString()), _displayTextBytes(_displayText.getStdString()) {}

IndexEntryComponent::IndexEntryComponent(std::u32string_view sortKey,
                                         std::u32string_view displayText)
    : _sortKey(stringOf(sortKey)), _displayText(stringOf(displayText)) {
  // Split titles hold only decoded text, so every code point has its UTF-8 form.
  (void)appendUTF8(sortKey, _sortKeyBytes);
  (void)appendUTF8(displayText, _displayTextBytes);
}

IndexTitleSplit splitEscaped(hxc::String const& title, IndexerStyle const& style) {
  return splitEscaped(std::u32string_view(codepointsOf(title)), style);
}

IndexTitleSplit splitEscaped(std::u32string_view title, IndexerStyle const& style) {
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

  for (char32_t const c : title) {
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
    split.components.emplace_back(std::u32string_view(part.key), std::u32string_view(part.display));
  }
  split.encapsulator = stringOf(encapsulator);
  return split;
}

} // namespace hxt
