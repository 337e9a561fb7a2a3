// Page numbers of index entries: parsing, ordering, succession and text forms.
#include "tex/indexer/IndexEntryPage.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "tex/indexer/IndexText.h"

namespace hxt {
namespace {

constexpr int64_t kMaximumValue = std::numeric_limits<int64_t>::max();

int64_t romanCharacterValue(char32_t c) {
  switch (c) {
  case U'c':
    return 100;
  case U'd':
    return 500;
  case U'l':
    return 50;
  case U'm':
    return 1000;
  case U'v':
    return 5;
  case U'x':
    return 10;
  default:
    return 1;
  }
}

bool allCharactersIn(std::u32string_view text, char const* allowed) {
  for (char32_t const c : text) {
    if (c > 127 || std::char_traits<char>::find(allowed, std::char_traits<char>::length(allowed),
                                                static_cast<char>(c)) == nullptr) {
      return false;
    }
  }
  return true;
}

// Order of kinds in a page comparison: lower-case roman, upper-case roman, arabic.
int kindRank(int32_t kind) {
  switch (kind) {
  case IndexEntryPageComponent::LowerRoman:
    return 0;
  case IndexEntryPageComponent::UpperRoman:
    return 1;
  default:
    return 2;
  }
}

// The lower-case roman text of a value, from the fixed table of numerals.
std::string lowerRoman(int64_t value) {
  if (value >= 4000 || value < 0) {
    return "mmmm+";
  }
  static constexpr std::array<std::pair<int64_t, char const*>, 13> kNumerals{{{1000, "m"},
                                                                              {900, "cm"},
                                                                              {500, "d"},
                                                                              {400, "cd"},
                                                                              {100, "c"},
                                                                              {90, "xc"},
                                                                              {50, "l"},
                                                                              {40, "xl"},
                                                                              {10, "x"},
                                                                              {9, "ix"},
                                                                              {5, "v"},
                                                                              {4, "iv"},
                                                                              {1, "i"}}};
  std::string text;
  for (auto const& [numeralValue, numeral] : kNumerals) {
    while (value >= numeralValue) {
      text += numeral;
      value -= numeralValue;
    }
  }
  return text;
}

} // namespace

int64_t parseLowerRoman(hxc::String const& text) {
  return parseLowerRoman(std::u32string_view(codepointsOf(text)));
}

int64_t parseLowerRoman(std::u32string_view text) {
  uint64_t const length = text.size();
  int64_t total = 0;
  auto add = [&total](int64_t amount) {
    total = total > kMaximumValue - amount ? kMaximumValue : total + amount;
  };
  for (uint64_t i = 0; i < length;) {
    int64_t const value = romanCharacterValue(text[i]);
    if (i + 1 < length) {
      int64_t const next = romanCharacterValue(text[i + 1]);
      if (next > value) {
        add(next - value);
        i += 2;
        continue;
      }
    }
    add(value);
    i += 1;
  }
  return total;
}

std::pair<IndexEntryPageComponent, bool>
IndexEntryPageComponent::parseCpt(hxc::String const& text) {
  return parseCpt(std::u32string_view(codepointsOf(text)));
}

std::pair<IndexEntryPageComponent, bool>
IndexEntryPageComponent::parseCpt(std::u32string_view text) {
  IndexEntryPageComponent component;
  if (text.empty()) {
    return {component, false};
  }
  if (allCharactersIn(text, "ivxlcdm")) {
    component.kind = LowerRoman;
    component.value = parseLowerRoman(text);
    return {component, true};
  }
  if (allCharactersIn(text, "IVXLCDM")) {
    component.kind = UpperRoman;
    std::u32string lower(text);
    for (char32_t& c : lower) {
      c = c - U'A' + U'a';
    }
    component.value = parseLowerRoman(std::u32string_view(lower));
    return {component, true};
  }
  if (!allCharactersIn(text, "0123456789")) {
    return {component, false};
  }
  // A number past the 64-bit range is not a page: it could neither be compared nor followed.
  int64_t value = 0;
  for (char32_t const c : text) {
    int64_t const digit = static_cast<int64_t>(c - U'0');
    if (value > (kMaximumValue - digit) / 10) {
      return {component, false};
    }
    value = value * 10 + digit;
  }
  component.kind = Arabic;
  component.value = value;
  return {component, true};
}

hxc::String IndexEntryPageComponent::stringVersion() const {
  std::u32string text;
  appendTo(text);
  return stringOf(text);
}

void IndexEntryPageComponent::appendTo(std::u32string& text) const {
  std::string ascii;
  switch (kind) {
  case LowerRoman:
    ascii = lowerRoman(value);
    break;
  case UpperRoman:
    ascii = lowerRoman(value);
    std::transform(ascii.begin(), ascii.end(), ascii.begin(), [](char c) {
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    break;
  default:
    ascii = std::to_string(value);
    break;
  }
  text.append(ascii.begin(), ascii.end());
}

IndexEntryPage IndexEntryPage::parsePage(hxc::String const& text) {
  return parsePage(std::u32string_view(codepointsOf(text)));
}

IndexEntryPage IndexEntryPage::parsePage(std::u32string_view text) {
  // The pieces between the "-" characters; empty pieces are dropped.
  IndexEntryPage page;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(U'-', start);
    if (end == std::u32string_view::npos) {
      end = text.size();
    }
    if (end > start) {
      auto const [component, valid] =
          IndexEntryPageComponent::parseCpt(text.substr(start, end - start));
      if (!valid) {
        page.components.clear();
        page.valid = false;
        return page;
      }
      page.components.push_back(component);
    }
    start = end + 1;
  }
  page.valid = true;
  return page;
}

bool IndexEntryPage::operator==(IndexEntryPage const& other) const {
  return components == other.components;
}

bool IndexEntryPage::operator<(IndexEntryPage const& other) const {
  std::size_t const shared = std::min(components.size(), other.components.size());
  for (std::size_t i = 0; i < shared; ++i) {
    IndexEntryPageComponent const& a = components[i];
    IndexEntryPageComponent const& b = other.components[i];
    if (a.kind != b.kind) {
      return kindRank(a.kind) < kindRank(b.kind);
    }
    if (a.value != b.value) {
      return a.value < b.value;
    }
  }
  return components.size() < other.components.size();
}

bool IndexEntryPage::follows(IndexEntryPage const& previous) const {
  if (components.empty() || components.size() != previous.components.size()) {
    return false;
  }
  IndexEntryPageComponent const& mine = components.back();
  IndexEntryPageComponent const& theirs = previous.components.back();
  return mine.kind == theirs.kind && theirs.value < kMaximumValue && mine.value == theirs.value + 1;
}

hxc::String IndexEntryPage::stringVersion() const {
  std::u32string text;
  appendTo(text);
  return stringOf(text);
}

void IndexEntryPage::appendTo(std::u32string& text) const {
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) {
      text.push_back(U'-');
    }
    components[i].appendTo(text);
  }
}

} // namespace hxt
