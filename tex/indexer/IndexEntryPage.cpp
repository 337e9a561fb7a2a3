// Page numbers of index entries: parsing, ordering, succession and text forms.
#include "tex/indexer/IndexEntryPage.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "tex/indexer/IndexText.h"

namespace hxt {
namespace {

// The ceiling that three places share: arabic parsing refuses a number above it, roman sums stop
// at it, and follows() tests for it before adding one.
constexpr int64_t kMaximumValue = std::numeric_limits<int64_t>::max();

// Knows the lower-case letters only: a capital falls to the default and counts 1, as "i" does, so
// upper-case numerals have to be folded before they are read.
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

// A letter's position here is the rank of its kind: r 0, n 1, a 2, R 3, A 4. All five kinds are
// named, so a search for any letter that precedenceLetter returns succeeds.
constexpr char32_t kDefaultPrecedence[] = U"rnaRA";

// The letter that names a kind in a page precedence.
char32_t precedenceLetter(int32_t kind) {
  switch (kind) {
  case IndexEntryPageComponent::LowerRoman:
    return U'r';
  case IndexEntryPageComponent::UpperRoman:
    return U'R';
  case IndexEntryPageComponent::LowerAlpha:
    return U'a';
  case IndexEntryPageComponent::UpperAlpha:
    return U'A';
  default:
    return U'n';
  }
}

// The range test must come before the cast: narrowed to eight bits, U+0169 would become 0x69 and
// pass for "i".
bool isLowerRomanLetter(char32_t c) {
  return c < 128 && std::char_traits<char>::find("ivxlcdm", 7, static_cast<char>(c)) != nullptr;
}

bool isUpperRomanLetter(char32_t c) {
  return c < 128 && std::char_traits<char>::find("IVXLCDM", 7, static_cast<char>(c)) != nullptr;
}

std::string asciiOf(std::u32string_view text) {
  std::string bytes;
  (void)appendUTF8(text, bytes);
  return bytes;
}

// One field by the precedence: (component, "") or (anything, the reason it is no page).
std::pair<IndexEntryPageComponent, std::string> parseField(std::u32string_view field,
                                                           std::u32string_view rest,
                                                           std::u32string_view precedence) {
  // Stays in its default state until a branch has accepted the whole field, so each refusal
  // returns an arabic 0 with rank -1 beside its reason.
  IndexEntryPageComponent component;
  auto illegal = [&] {
    return std::pair<IndexEntryPageComponent, std::string>{
        component, "Illegal page number " + asciiOf(rest) + " or page_precedence " +
                       asciiOf(precedence) + "."};
  };
  if (field.empty()) {
    return illegal();
  }
  auto named = [precedence](char32_t letter) {
    return precedence.find(letter) != std::u32string_view::npos;
  };
  // Positions in messages count from 1 within the field, not within the whole page: "12a4" gives
  // position 3.
  auto position = [&](char const* what, std::size_t i) {
    return std::pair<IndexEntryPageComponent, std::string>{
        component, std::string(what) + ": position " + std::to_string(i + 1) + " in " +
                       asciiOf(field) + "."};
  };
  char32_t const first = field.front();
  if (first >= U'0' && first <= U'9') {
    if (!named(U'n')) {
      return illegal();
    }
    int64_t value = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
      char32_t const c = field[i];
      if (c < U'0' || c > U'9') {
        return position("Illegal Arabic digit", i);
      }
      int64_t const digit = static_cast<int64_t>(c - U'0');
      // Tested before the multiplication, since signed overflow is undefined. With
      // 922337203685477580 read so far, a next digit 7 just fits (the limit is
      // 922337203685477580), while 8 lowers the limit to ...579 and the field is refused.
      if (value > (kMaximumValue - digit) / 10) {
        // Past the 64-bit range a page could neither be compared nor followed.
        return illegal();
      }
      value = value * 10 + digit;
    }
    component.kind = IndexEntryPageComponent::Arabic;
    component.value = value;
  } else if ((first >= U'a' && first <= U'z') || (first >= U'A' && first <= U'Z')) {
    bool const lower = first >= U'a';
    char32_t const roman = lower ? U'r' : U'R';
    char32_t const alpha = lower ? U'a' : U'A';
    // The first letter alone decides between roman and letter, and roman wins when the precedence
    // names it. By the default order "c" is roman 100 and "b" a letter; "ia" is then an error at
    // position 2, not the letter i. With a precedence lacking r, "c" is a letter.
    if (named(roman) && (lower ? isLowerRomanLetter(first) : isUpperRomanLetter(first))) {
      std::u32string folded;
      for (std::size_t i = 0; i < field.size(); ++i) {
        char32_t const c = field[i];
        if (!(lower ? isLowerRomanLetter(c) : isUpperRomanLetter(c))) {
          return position("Illegal Roman number", i);
        }
        // Capitals become lower case so that one numeral reader serves both cases; the kind set
        // below keeps the difference.
        folded.push_back(lower ? c : c - U'A' + U'a');
      }
      component.kind = lower ? IndexEntryPageComponent::LowerRoman : IndexEntryPageComponent::UpperRoman;
      component.value = parseLowerRoman(std::u32string_view(folded));
    } else if (named(alpha)) {
      component.kind = lower ? IndexEntryPageComponent::LowerAlpha : IndexEntryPageComponent::UpperAlpha;
      // Only the first character counts: "abc" has the same value as "a", and parsePage keeps the
      // longer spelling in the page's text.
      component.value = static_cast<int64_t>(first);
    } else {
      return illegal();
    }
  } else {
    return illegal();
  }
  // The search cannot fail, because each branch above checked that the precedence names its kind.
  // A letter given twice ranks by its first place.
  std::size_t const rank = precedence.find(precedenceLetter(component.kind));
  component.rank = static_cast<int32_t>(rank);
  return {component, std::string()};
}

// The lower-case roman text of a value, from the fixed table of numerals.
std::string lowerRoman(int64_t value) {
  if (value >= 4000 || value < 0) {
    return "mmmm+";
  }
  // The order must stay descending with the subtractive pairs in their places, as the loop takes
  // the largest numeral that fits. For 1994: m leaves 994, cm leaves 94, xc leaves 4, iv leaves 0,
  // giving "mcmxciv".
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
  // Expects a positive amount, which holds for the letter values and for the differences taken
  // below. Comparing against the maximum less the amount avoids the overflow itself.
  auto add = [&total](int64_t amount) {
    total = total > kMaximumValue - amount ? kMaximumValue : total + amount;
  };
  for (uint64_t i = 0; i < length;) {
    int64_t const value = romanCharacterValue(text[i]);
    if (i + 1 < length) {
      int64_t const next = romanCharacterValue(text[i + 1]);
      // A smaller character before a larger one uses up both, so the pair is never counted again.
      // "xiv" adds 10, then 5 - 1, giving 14; "iic" adds 1, then 100 - 1, giving 100. Unusual
      // spellings are thus accepted, not refused.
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
  // The text is passed twice because a lone field is also the whole remainder that an error
  // message quotes.
  auto [component, problem] = parseField(text, text, kDefaultPrecedence);
  return {component, problem.empty()};
}

int32_t IndexEntryPageComponent::effectiveRank() const {
  // A rank set by parsing belongs to that run's precedence; the default order serves only
  // components built without one.
  if (rank >= 0) {
    return rank;
  }
  return static_cast<int32_t>(std::u32string_view(kDefaultPrecedence).find(precedenceLetter(kind)));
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
      // The test for a letter leaves the plus sign of "mmmm+" unchanged.
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    break;
  case LowerAlpha:
  case UpperAlpha:
    text.push_back(static_cast<char32_t>(value));
    return;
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
  return parsePage(text, U"-", kDefaultPrecedence);
}

IndexEntryPage IndexEntryPage::parsePage(std::u32string_view text, std::u32string_view compositor,
                                         std::u32string_view precedence, hxc::String* error) {
  IndexEntryPage page;
  // Clearing the components means a refused page carries none of the fields read before the bad
  // one. Its text is still empty too, as that is set only after success.
  auto fail = [&page, error](std::string const& problem) {
    page.components.clear();
    page.valid = false;
    if (error) {
      *error = hxc::String(problem);
    }
    return page;
  };
  std::size_t start = 0;
  while (true) {
    // A compositor at the end of the text leaves one more, empty field, which parseField refuses:
    // "12-" is not a page. An empty compositor must skip the search, since it would be found at
    // every start and never advance.
    std::size_t end = compositor.empty() ? std::u32string_view::npos : text.find(compositor, start);
    if (end == std::u32string_view::npos) {
      end = text.size();
    }
    // Checked before parsing, so an eleventh field is reported as one too many even when it is
    // malformed itself.
    if (page.components.size() == kMaximumFields) {
      return fail("Page number " + asciiOf(text) + " has too many fields (max. 10).");
    }
    auto [component, problem] =
        parseField(text.substr(start, end - start), text.substr(start), precedence);
    if (!problem.empty()) {
      return fail(problem);
    }
    page.components.push_back(component);
    if (end == text.size()) {
      break;
    }
    start = end + compositor.size();
  }
  page.valid = true;
  // Most pages are written as their text form would write them; only the others keep their
  // text, so that copying pages (every range holds two) costs no allocation.
  std::u32string canonical;
  page.appendTo(canonical);
  // The text form joins with "-", so a page of several fields read with another compositor differs
  // here and keeps its text: "2.1" would otherwise be written "2-1".
  if (canonical != text) {
    page.text = std::u32string(text);
  }
  return page;
}

bool IndexEntryPage::operator==(IndexEntryPage const& other) const {
  // Neither the written text nor the rank takes part: "0012" equals "12", and "iiii" equals "iv".
  return components == other.components;
}

bool IndexEntryPage::operator<(IndexEntryPage const& other) const {
  std::size_t const shared = std::min(components.size(), other.components.size());
  for (std::size_t i = 0; i < shared; ++i) {
    IndexEntryPageComponent const& a = components[i];
    IndexEntryPageComponent const& b = other.components[i];
    // Values of different kinds are never compared, only their ranks. By the default order "x"
    // comes before "2", since roman ranks 0 and arabic 1.
    if (a.kind != b.kind) {
      return a.effectiveRank() < b.effectiveRank();
    }
    if (a.value != b.value) {
      return a.value < b.value;
    }
  }
  return components.size() < other.components.size();
}

bool IndexEntryPage::follows(IndexEntryPage const& previous) const {
  std::size_t const count = components.size();
  // The test for zero also guards the back() calls below, which need at least one component on
  // both sides.
  if (count == 0 || count != previous.components.size()) {
    return false;
  }
  // The leading fields must match exactly, with no carry: "2-4" follows "2-3", but "3-1" does not
  // follow "2-9".
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (!(components[i] == previous.components[i])) {
      return false;
    }
  }
  IndexEntryPageComponent const& mine = components.back();
  IndexEntryPageComponent const& theirs = previous.components.back();
  // The maximum is ruled out before the addition, which would overflow. Letters work by character
  // code, so "b" follows "a".
  return mine.kind == theirs.kind && theirs.value < kMaximumValue && mine.value == theirs.value + 1;
}

hxc::String IndexEntryPage::stringVersion() const {
  std::u32string text;
  appendTo(text);
  return stringOf(text);
}

void IndexEntryPage::appendWritten(std::u32string& output) const {
  // An empty text means that the text form is already what the entry wrote, not that the page is
  // empty.
  if (text.empty()) {
    appendTo(output);
  } else {
    output += text;
  }
}

void IndexEntryPage::appendTo(std::u32string& text) const {
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) {
      // The joiner is fixed whatever compositor the page was read with; appendWritten gives the
      // original form.
      text.push_back(U'-');
    }
    components[i].appendTo(text);
  }
}

} // namespace hxt
