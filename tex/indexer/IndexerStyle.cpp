// The index style's defaults and the unescaping of style-file string values.
#include "tex/indexer/IndexerStyle.h"

namespace hxt {

// Resets a style to the values a run starts from, which execute does before reading a style file
// so that no earlier run's settings linger, and unescapes style values in one pass.
void IndexerStyle::makeDefault() {
  preamble = "\\begin{theindex}\n";
  postamble = "\n\n\\end{theindex}\n";
  setpagePrefix = "\n  \\setcounter{page}{";
  setpageSuffix = "}\n";
  encapPrefix = "\\";
  encapInfix = "{";
  encapSuffix = "}";
  groupSkip = "\n\n  \\indexspace\n";
  item0 = "\n  \\item ";
  item1 = "\n    \\subitem ";
  item2 = "\n      \\subsubitem ";
  // These four take the values of item1 and item2, so they must come after them.
  item01 = item1;
  item12 = item2;
  itemX1 = item1;
  itemX2 = item2;
  delimR = "--";
  delimT = "";
  delim0 = ", ";
  delim1 = ", ";
  delim2 = ", ";
  delimN = ", ";
  // While the three suffixes are empty, _appendRange writes both ends of a range, as in 3--5.
  suffix2p = "";
  suffix3p = "";
  suffixMp = "";
  keyword = "\\indexentry";
  headingPrefix = "";
  headingSuffix = "";
  symheadPositive = "Symbols";
  symheadNegative = "symbols";
  numheadPositive = "Numbers";
  numheadNegative = "numbers";
  pageCompositor = "-";
  pagePrecedence = "rnaRA";
  headingsFlag = 0;
  lineMax = 72;
  // With the two tabs below, a wrapped line starts counting at 16 - 1 + 2 = 17 towards lineMax.
  indentLength = 16;
  indentSpace = "\t\t";
  quoteCharacter = U'"';
  escapeCharacter = U'\\';
  encapCharacter = U'|';
  levelCharacter = U'!';
  actualCharacter = U'@';
  argumentOpen = U'{';
  argumentClose = U'}';
  rangeOpen = U'(';
  rangeClose = U')';
}

IndexerStyle IndexerStyle::defaultStyle() {
  IndexerStyle style;
  style.makeDefault();
  return style;
}

hxc::String escapeStringOperand(hxc::String const& text) {
  hxc::String result("");
  bool escapePending = false;
  uint64_t const length = text.length();
  for (uint64_t i = 0; i < length; ++i) {
    char32_t const c = text.at(i);
    if (escapePending) {
      // Cleared first, so an escaped backslash starts no new escape: two backslashes and n give
      // one backslash and n.
      escapePending = false;
      result.appendCharacter(c == U'n' ? U'\n' : c == U't' ? U'\t' : c);
    } else if (c == U'\\') {
      escapePending = true;
    } else {
      result.appendCharacter(c);
    }
  }
  return result;
}

} // namespace hxt
