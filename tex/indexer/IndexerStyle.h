// hxt::IndexerStyle: every text and character that shapes the index processor's input (the
// entry keyword and the special characters of raw entries) and its output (preamble,
// postamble, item prefixes, group separator and headings, page delimiters, encapsulator texts),
// with the unescaping of a style file's string values.
//
// A plain value, reset to its defaults at the start of every run and changed only by reading the
// run's style file (ZendriIndexer::ingestStyleFile, with readIndexStyle).
#pragma once

#include <cstdint>

#include "common/core/String.h"

namespace hxt {

struct IndexerStyle {
  // Style-file keys in the comments; makeDefault gives every field its default.
  hxc::String preamble;            // "preamble"
  hxc::String postamble;           // "postamble"
  hxc::String setpagePrefix;       // "setpage_prefix": kept, no run sets a starting page
  hxc::String setpageSuffix;       // "setpage_suffix"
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
  hxc::String suffix2p;            // "suffix_2p": when set, two consecutive pages are the first
                                   // page and this text
  hxc::String suffix3p;            // "suffix_3p": the same for a range of three pages
  hxc::String suffixMp;            // "suffix_mp": the same for a range of three pages or more
  hxc::String keyword;             // "keyword": what every raw entry begins with
  hxc::String headingPrefix;       // "heading_prefix"
  hxc::String headingSuffix;       // "heading_suffix"
  hxc::String symheadPositive;     // "symhead_positive": the symbols' heading, upper-case headings
  hxc::String symheadNegative;     // "symhead_negative"
  hxc::String numheadPositive;     // "numhead_positive": the numbers' heading
  hxc::String numheadNegative;     // "numhead_negative"
  hxc::String pageCompositor;      // "page_compositor": between the fields of a page number
  hxc::String pagePrecedence;      // "page_precedence": the order of the kinds of page fields,
                                   // r, n, a, R, A; a kind not named is no page
  int32_t headingsFlag = 0;        // "headings_flag": 0 none, 1 upper-case, 2 lower-case headings
  int64_t lineMax = 72;            // "line_max": a page that would reach it starts a new line
  int64_t indentLength = 16;       // "indent_length": what indent_space counts for
  hxc::String indentSpace;         // "indent_space": begins a wrapped line
  char32_t quoteCharacter = U'"';  // "quote": makes the next character of an entry literal
  char32_t escapeCharacter = U'\\'; // "escape": keeps the next quote or brace literal
  char32_t encapCharacter = U'|';  // "encap": starts an entry's encapsulator
  char32_t levelCharacter = U'!';  // "level": separates an entry's levels
  char32_t actualCharacter = U'@'; // "actual": separates a sort key from its display text
  char32_t argumentOpen = U'{';    // "arg_open": opens an entry's two arguments
  char32_t argumentClose = U'}';   // "arg_close"
  char32_t rangeOpen = U'(';       // "range_open": after the encapsulator, opens a page range
  char32_t rangeClose = U')';      // "range_close"

  // Every field back to its default.
  void makeDefault();
  [[nodiscard]] static IndexerStyle defaultStyle();
};

// The text between the double quotes of a style-file string value, unescaped as makeindex
// reads it: a backslash before n or t gives a line feed or a tab, before any other character
// that character alone; a final lone backslash is dropped.
[[nodiscard]] hxc::String escapeStringOperand(hxc::String const& text);

} // namespace hxt
