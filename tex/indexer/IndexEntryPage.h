// hxt::IndexEntryPage: a page number of an index entry (one or more components joined by "-",
// each arabic, lower-case roman or upper-case roman), with its parsing, ordering, the test
// whether one page follows another, and its text form.
//
// Plain values. A page text made only of "-" parses to a valid page without components; every
// operation that needs a last component answers as if there were no successor for such a page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/String.h"

namespace hxt {

struct IndexEntryPageComponent {
  enum Kind : int32_t { Arabic = 0, LowerRoman = 1, UpperRoman = 2 };

  int32_t kind = Arabic;
  int64_t value = 0;

  // (component, valid). Letters all from "ivxlcdm" are lower-case roman, all from "IVXLCDM"
  // upper-case roman, digits arabic; anything else, an empty text, or an arabic number too large
  // for a signed 64-bit value is not valid.
  [[nodiscard]] static std::pair<IndexEntryPageComponent, bool> parseCpt(hxc::String const& text);
  [[nodiscard]] static std::pair<IndexEntryPageComponent, bool> parseCpt(std::u32string_view text);
  // Arabic in decimal; roman greedily from the largest numeral, "mmmm+" from 4000 on and for
  // negative values, empty for 0; upper-case roman in capitals.
  [[nodiscard]] hxc::String stringVersion() const;
  // Appends the text form.
  void appendTo(std::u32string& text) const;

  [[nodiscard]] bool operator==(IndexEntryPageComponent const& other) const {
    return kind == other.kind && value == other.value;
  }
};

struct IndexEntryPage {
  std::vector<IndexEntryPageComponent> components;
  bool valid = false;

  // Splits at every "-" (empty pieces dropped) and parses each piece; the first invalid piece
  // makes the page invalid.
  [[nodiscard]] static IndexEntryPage parsePage(hxc::String const& text);
  [[nodiscard]] static IndexEntryPage parsePage(std::u32string_view text);

  [[nodiscard]] bool operator==(IndexEntryPage const& other) const;
  // At the first differing position: lower-case roman before upper-case roman before arabic,
  // then by value; a proper prefix first.
  [[nodiscard]] bool operator<(IndexEntryPage const& other) const;
  // Whether this page is the one after `previous`: the same number of components (at least
  // one), last components of the same kind and this one's value one more. The components before
  // the last are not compared.
  [[nodiscard]] bool follows(IndexEntryPage const& previous) const;
  // The components' text forms joined by "-".
  [[nodiscard]] hxc::String stringVersion() const;
  void appendTo(std::u32string& text) const;

  [[nodiscard]] bool hasComponents() const { return !components.empty(); }
  [[nodiscard]] IndexEntryPageComponent const& last() const { return components.back(); }
};

// The value of a roman numeral read left to right: c 100, d 500, l 50, m 1000, v 5, x 10, any
// other character 1; a character followed by a larger one counts as the difference of the two.
// Saturates at the largest 64-bit value instead of overflowing.
[[nodiscard]] int64_t parseLowerRoman(hxc::String const& text);
[[nodiscard]] int64_t parseLowerRoman(std::u32string_view text);

} // namespace hxt
