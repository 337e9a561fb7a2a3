// hxt::IndexEntryPage: a page number of an index entry (one to ten fields joined by the style's
// page compositor, each arabic, roman or a letter, in lower or upper case), with its parsing,
// ordering by the style's page precedence, the test whether one page follows another, and its
// text forms.
//
// Plain values. A page keeps the text it was written with, and the index writes it back as it
// stands ("0012" stays "0012"), as makeindex does; pages equal in value are one page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/String.h"

namespace hxt {

struct IndexEntryPageComponent {
  enum Kind : int32_t { Arabic = 0, LowerRoman = 1, UpperRoman = 2, LowerAlpha = 3, UpperAlpha = 4 };

  int32_t kind = Arabic;
  int64_t value = 0; // a letter's value is its character code
  // The kind's place in the run's page precedence; -1 for the default order ("rnaRA": lower-case
  // roman, arabic, lower-case letters, upper-case roman, upper-case letters).
  int32_t rank = -1;

  // (component, valid) with the default precedence. Digits only are arabic; letters all from
  // "ivxlcdm" lower-case roman, all from "IVXLCDM" upper-case roman; a field that begins with
  // another letter is that letter (what follows it does not count). Anything else, an empty
  // text, a roman field with other letters, or an arabic number too large for a signed 64-bit
  // value is not valid.
  [[nodiscard]] static std::pair<IndexEntryPageComponent, bool> parseCpt(hxc::String const& text);
  [[nodiscard]] static std::pair<IndexEntryPageComponent, bool> parseCpt(std::u32string_view text);
  // Arabic in decimal; roman greedily from the largest numeral, "mmmm+" from 4000 on and for
  // negative values, empty for 0; upper-case roman in capitals; a letter as itself.
  [[nodiscard]] hxc::String stringVersion() const;
  // Appends the text form.
  void appendTo(std::u32string& text) const;
  [[nodiscard]] int32_t effectiveRank() const;

  [[nodiscard]] bool operator==(IndexEntryPageComponent const& other) const {
    return kind == other.kind && value == other.value;
  }
};

struct IndexEntryPage {
  std::vector<IndexEntryPageComponent> components;
  bool valid = false;
  // As the entry wrote it, when that differs from the text form ("0012", "2.1"); else empty.
  std::u32string text;

  static constexpr std::size_t kMaximumFields = 10;

  // With the default compositor "-" and precedence.
  [[nodiscard]] static IndexEntryPage parsePage(hxc::String const& text);
  [[nodiscard]] static IndexEntryPage parsePage(std::u32string_view text);
  // Splits at every compositor (an empty one does not split) and parses each field by the
  // precedence, whose letters r, n, a, R and A name the kinds a field may be and their order. A
  // page that is not valid has its reason, in makeindex's words, in `error` when it is given.
  [[nodiscard]] static IndexEntryPage parsePage(std::u32string_view text,
                                                std::u32string_view compositor,
                                                std::u32string_view precedence,
                                                hxc::String* error = nullptr);

  [[nodiscard]] bool operator==(IndexEntryPage const& other) const;
  // At the first differing field: by the kinds' precedence, then by value; a proper prefix
  // first.
  [[nodiscard]] bool operator<(IndexEntryPage const& other) const;
  // Whether this page is the one after `previous`: the same number of fields (at least one),
  // the fields before the last equal, last fields of the same kind and this one's value one
  // more.
  [[nodiscard]] bool follows(IndexEntryPage const& previous) const;
  // The components' text forms joined by "-".
  [[nodiscard]] hxc::String stringVersion() const;
  void appendTo(std::u32string& text) const;
  // The page as the entry wrote it.
  void appendWritten(std::u32string& output) const;

  [[nodiscard]] bool hasComponents() const { return !components.empty(); }
  [[nodiscard]] IndexEntryPageComponent const& last() const { return components.back(); }
};

// The value of a roman numeral read left to right: c 100, d 500, l 50, m 1000, v 5, x 10, any
// other character 1; a character followed by a larger one counts as the difference of the two.
// Saturates at the largest 64-bit value instead of overflowing.
[[nodiscard]] int64_t parseLowerRoman(hxc::String const& text);
[[nodiscard]] int64_t parseLowerRoman(std::u32string_view text);

} // namespace hxt
