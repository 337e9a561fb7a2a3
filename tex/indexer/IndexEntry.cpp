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
  constexpr std::size_t kLevels = 3;
  std::vector<Part> parts(1);
  std::u32string encapsulator;
  bool inDisplay = false;
  bool inEncapsulator = false;
  bool quotePending = false;
  bool escapePending = false;
  IndexTitleSplit split;
  auto extra = [&split](char32_t c, std::size_t index) {
    split.error = "Extra `" + stringOf(std::u32string_view(&c, 1)) + hxc::String("' at position ") +
                  hxc::String(std::to_string(index + 1)) + " of first argument.";
    return split;
  };

  for (std::size_t i = 0; i < title.size(); ++i) {
    char32_t const c = title[i];
    std::u32string& current =
        inEncapsulator ? encapsulator : (inDisplay ? parts.back().display : parts.back().key);
    bool const escaped = escapePending;
    escapePending = false;
    if (quotePending) {
      current.push_back(c);
      quotePending = false;
    } else if (c == style.quoteCharacter && !escaped) {
      quotePending = true;
    } else if (c == style.escapeCharacter && !escaped) {
      current.push_back(c);
      escapePending = true;
    } else if (c == style.levelCharacter) {
      if (inEncapsulator || parts.size() == kLevels) {
        return extra(c, i);
      }
      parts.emplace_back();
      inDisplay = false;
    } else if (c == style.actualCharacter) {
      if (inEncapsulator || inDisplay) {
        return extra(c, i);
      }
      inDisplay = true;
    } else if (c == style.encapCharacter) {
      if (inEncapsulator) {
        return extra(c, i);
      }
      inEncapsulator = true;
    } else {
      current.push_back(c);
    }
  }

  // Empty levels at the end count as none ("a!" is "a"); an empty key anywhere else leaves a
  // level without anything to sort it by.
  while (!parts.empty() && parts.back().key.empty() && parts.back().display.empty()) {
    parts.pop_back();
  }
  for (Part const& part : parts) {
    if (part.key.empty()) {
      parts.clear();
      break;
    }
  }
  if (parts.empty()) {
    split.error = "Illegal null field.";
    return split;
  }
  split.components.reserve(parts.size());
  for (Part const& part : parts) {
    split.components.emplace_back(std::u32string_view(part.key), std::u32string_view(part.display));
  }
  split.encapsulator = stringOf(encapsulator);
  return split;
}

} // namespace hxt
