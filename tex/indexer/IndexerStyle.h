// hxt::IndexerStyle: every text and character that shapes the index processor's input (the
// entry keyword and the special characters of raw entries) and its output (preamble,
// postamble, item prefixes, group separator and headings, page delimiters, encapsulator texts),
// with the unescaping of a style file's string values.
//
// A plain value, reset to its defaults at the start of every run and changed only by reading the
// run's style file (ZendriIndexer::ingestStyleFile).
#pragma once

#include <cstdint>

#include "common/core/String.h"

namespace hxt {

struct IndexerStyle {
  // Style-file keys in the comments; makeDefault gives every field its default.
  hxc::String preamble;            // "preamble"
  hxc::String postamble;           // "postamble"
  hxc::String encapPrefix;         // "encap_prefix"
  hxc::String encapInfix;          // "encap_infix"
  hxc::String encapSuffix;         // "encap_suffix"
  hxc::String groupSkip;           // "group_skip"
  hxc::String item0;               // "item_0"
  hxc::String item1;               // "item_1"
  hxc::String item2;               // "item_2"
  hxc::String item01;              // "item_01": first sub-entry below a parent with pages
  hxc::String item12;              // "item_12"
  hxc::String itemX1;              // "item_x1": first sub-entry below a parent without pages
  hxc::String itemX2;              // "item_x2"
  hxc::String delimR;              // "delim_r": between the two ends of a range
  hxc::String delimT;              // "delim_t": after the last page
  hxc::String delim0;              // "delim_0": between a level-0 entry's text and its first page
  hxc::String delim1;              // "delim_1"
  hxc::String delim2;              // "delim_2"
  hxc::String delimN;              // "delim_n": between two pages
  hxc::String keyword;             // "keyword": what every raw entry line begins with
  hxc::String headingPrefix;       // "heading_prefix"
  hxc::String headingSuffix;       // "heading_suffix"
  int32_t headingsFlag = 0;        // "headings_flag": 0 none, 1 upper-case, 2 lower-case headings
  char32_t quoteCharacter = U'"';  // "quote": makes the next character of an entry literal
  char32_t encapCharacter = U'|';  // (no key) starts an entry's encapsulator
  char32_t levelCharacter = U'!';  // (no key) separates an entry's levels
  char32_t actualCharacter = U'@'; // "actual": separates a sort key from its display text

  // Every field back to its default.
  void makeDefault();
  [[nodiscard]] static IndexerStyle defaultStyle();
};

// The text between the double quotes of a style-file string value, unescaped: a backslash
// before "\", "{", "}" or "%" gives that character, before n, r or t a line feed, carriage
// return or tab, before anything else both characters; a final lone backslash is dropped.
[[nodiscard]] hxc::String escapeStringOperand(hxc::String const& text);

} // namespace hxt
