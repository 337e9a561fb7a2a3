// The index style's defaults and the unescaping of style-file string values.
#include "tex/indexer/IndexerStyle.h"

namespace hxt {

void IndexerStyle::makeDefault() {
  preamble = "\\begin{theindex}\n";
  postamble = "\n\n\\end{theindex}\n";
  encapPrefix = "\\";
  encapInfix = "{";
  encapSuffix = "}";
  groupSkip = "\n\n  \\indexspace\n";
  item0 = "\n  \\item ";
  item1 = "\n    \\subitem ";
  item2 = "\n      \\subsubitem ";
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
  keyword = "\\indexentry";
  headingPrefix = "";
  headingSuffix = "";
  headingsFlag = 0;
  quoteCharacter = U'"';
  encapCharacter = U'|';
  levelCharacter = U'!';
  actualCharacter = U'@';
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
      escapePending = false;
      switch (c) {
      case U'\\':
      case U'{':
      case U'}':
      case U'%':
        result.appendCharacter(c);
        break;
      case U'n':
        result.appendCharacter(U'\n');
        break;
      case U'r':
        result.appendCharacter(U'\r');
        break;
      case U't':
        result.appendCharacter(U'\t');
        break;
      default:
        result.appendCharacter(U'\\');
        result.appendCharacter(c);
        break;
      }
    } else if (c == U'\\') {
      escapePending = true;
    } else {
      result.appendCharacter(c);
    }
  }
  return result;
}

} // namespace hxt
