// zd::latexTitleAsTypeset: sectioning titles as the page shows them.
#include "core/parser/LatexTitleText.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace zd {

namespace {

using TitleText = std::u32string;

// Turns the LaTeX source of a title into a line of plain text: known commands give what they show,
// silent ones vanish, and maths and unknown commands stay as written. A title without special
// characters is returned at once; otherwise its code points go to a renderer that scans index
// ranges of one buffer. Its loop hands each backslash to the command reader, which finds the
// argument ranges and renders those that show by calling back into the loop, up to a depth limit.
// Finally spaces are folded and the text is normalised.
bool titleIsLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool titleIsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

// Keys are whole command names without the backslash, and case counts: \o and \O give different
// letters. Spacing and line-breaking commands give one plain space, which the final pass folds
// with its neighbours.
std::map<std::u32string, TitleText> const& titleWordCommands() {
  static std::map<std::u32string, TitleText> const words{
      {U"TeX", U"TeX"},         {U"LaTeX", U"LaTeX"},         {U"LaTeXe", U"LaTeX2\u03B5"},
      {U"BibTeX", U"BibTeX"},   {U"XeTeX", U"XeTeX"},         {U"XeLaTeX", U"XeLaTeX"},
      {U"LuaTeX", U"LuaTeX"},   {U"LuaLaTeX", U"LuaLaTeX"},   {U"pdfTeX", U"pdfTeX"},
      {U"pdfLaTeX", U"pdfLaTeX"}, {U"ConTeXt", U"ConTeXt"},   {U"AmS", U"AMS"},
      {U"AmSTeX", U"AMS-TeX"},  {U"MF", U"METAFONT"},         {U"MP", U"METAPOST"},
      {U"ss", U"\u00DF"},       {U"ae", U"\u00E6"},           {U"AE", U"\u00C6"},
      {U"oe", U"\u0153"},       {U"OE", U"\u0152"},           {U"o", U"\u00F8"},
      {U"O", U"\u00D8"},        {U"aa", U"\u00E5"},           {U"AA", U"\u00C5"},
      {U"l", U"\u0142"},        {U"L", U"\u0141"},            {U"i", U"\u0131"},
      {U"j", U"\u0237"},        {U"ldots", U"\u2026"},        {U"dots", U"\u2026"},
      {U"textellipsis", U"\u2026"}, {U"textendash", U"\u2013"}, {U"textemdash", U"\u2014"},
      {U"S", U"\u00A7"},        {U"P", U"\u00B6"},            {U"copyright", U"\u00A9"},
      {U"textregistered", U"\u00AE"}, {U"texttrademark", U"\u2122"}, {U"pounds", U"\u00A3"},
      {U"textbackslash", U"\\"}, {U"textasciitilde", U"~"},   {U"textunderscore", U"_"},
      {U"textbar", U"|"},       {U"textless", U"<"},          {U"textgreater", U">"},
      {U"quad", U" "},          {U"qquad", U" "},             {U"enspace", U" "},
      {U"newline", U" "},       {U"linebreak", U" "},         {U"par", U" "},
  };
  return words;
}

// Commands whose one argument is shown as it is (font, emphasis and boxes).
std::set<std::u32string> const& titleShowingCommands() {
  static std::set<std::u32string> const commands{
      U"emph",   U"textbf", U"textit", U"texttt", U"textsf", U"textrm",   U"textsc",         U"textup",
      U"textsl", U"textmd", U"textnormal", U"underline", U"mbox", U"hbox", U"text",         U"textsuperscript",
      U"textsubscript", U"makebox", U"fbox"};
  return commands;
}

// Commands whose one argument puts nothing into the line of the title.
std::set<std::u32string> const& titleSilentArgumentCommands() {
  static std::set<std::u32string> const commands{U"label",   U"index",   U"footnote", U"thanks",    U"vspace",
                                                 U"phantom", U"vphantom", U"glossary", U"nocite",   U"footnotemark",
                                                 U"color",   U"pagestyle", U"thispagestyle"};
  return commands;
}

// Declarations and other commands without arguments that show nothing.
std::set<std::u32string> const& titleSilentCommands() {
  static std::set<std::u32string> const commands{
      U"protect",    U"bf",         U"it",       U"em",         U"rm",         U"sf",         U"tt",
      U"sc",         U"sl",         U"bfseries", U"itshape",    U"mdseries",   U"upshape",    U"slshape",
      U"scshape",    U"rmfamily",   U"sffamily", U"ttfamily",   U"normalfont", U"tiny",       U"scriptsize",
      U"footnotesize", U"small",    U"normalsize", U"large",    U"Large",      U"LARGE",      U"huge",
      U"Huge",       U"relax",      U"noindent", U"nobreak",    U"allowbreak", U"boldmath",   U"unboldmath",
      U"xspace",     U"strut",      U"leavevmode"};
  return commands;
}

// Answers the combining mark of an accent command, or 0 for any other name, which the caller reads
// as false. The whole name is compared, so \c matches and \cite does not.
char32_t titleAccentMark(std::u32string const& name) {
  static std::map<std::u32string, char32_t> const marks{
      {U"'", 0x0301}, {U"`", 0x0300}, {U"^", 0x0302}, {U"\"", 0x0308}, {U"~", 0x0303},
      {U"=", 0x0304}, {U".", 0x0307}, {U"c", 0x0327}, {U"v", 0x030C},  {U"H", 0x030B},
      {U"u", 0x0306}, {U"r", 0x030A}, {U"k", 0x0328}, {U"d", 0x0323},  {U"b", 0x0331}};
  auto const found = marks.find(name);
  return found == marks.end() ? 0 : found->second;
}

// Positions are indices into _in and ranges are half open. Each reading step is bounded by the end
// of the range it was given, so an unclosed group inside an argument cannot swallow the text after
// that argument.
class TitleRenderer {
public:
  explicit TitleRenderer(TitleText text) : _in(std::move(text)) {}

  // Arguments are rendered by recursion, one level per command that shows its argument; below
  // this many levels a title (only a hostile one nests so deep) is kept as written.
  static constexpr int kMaximumDepth = 100;

  // Keeps the depth count in one place around the real work. At the limit the range is copied with
  // its commands and braces, which ends the recursion.
  TitleText render(size_t begin, size_t end) {
    if (_depth >= kMaximumDepth) {
      return _in.substr(begin, end - begin);
    }
    ++_depth;
    TitleText out = renderLevel(begin, end);
    --_depth;
    return out;
  }

private:
  TitleText renderLevel(size_t begin, size_t end) {
    TitleText out;
    size_t i = begin;
    while (i < end) {
      char32_t const c = _in[i];
      switch (c) {
      case U'\\': i = command(i, end, out); break;
      // Only the braces are dropped; the contents of a bare group are read on in the same loop,
      // without recursion, so {a}b gives ab.
      case U'{':
      case U'}': ++i; break;
      case U'~': out.push_back(U' '); ++i; break;
      case U'%':
        while (i < end && _in[i] != U'\n') {
          ++i;
        }
        break;
      case U'$': {
        // Maths is left as written: only typesetting can tell what it shows.
        size_t close = i + 1;
        while (close < end && _in[close] != U'$') {
          // A backslash is stepped over together with the character after it, so \$ does not close
          // the formula. In $a\$b$ the scan visits 1, 2, 4 and 5, and all six characters are
          // copied.
          close += _in[close] == U'\\' ? 2 : 1;
        }
        // An unclosed formula, or one ending in a backslash, leaves the index past the end; the
        // minimum brings it back, and the rest of the range is copied.
        close = std::min(close + 1, end);
        out.append(_in, i, close - i);
        i = close;
        break;
      }
      case U'-':
        // Three hyphens are tested before two, or --- would come out as an en dash and a hyphen.
        if (i + 2 < end && _in[i + 1] == U'-' && _in[i + 2] == U'-') {
          out.push_back(U'\u2014');
          i += 3;
        } else if (i + 1 < end && _in[i + 1] == U'-') {
          out.push_back(U'\u2013');
          i += 2;
        } else {
          out.push_back(c);
          ++i;
        }
        break;
      case U'`':
      case U'\'': {
        // A pair of the same quote gives one double quotation mark. A lone closing quote also
        // covers the apostrophe, as in don't.
        bool const doubled = i + 1 < end && _in[i + 1] == c;
        out.push_back(c == U'`' ? (doubled ? U'\u201C' : U'\u2018') : (doubled ? U'\u201D' : U'\u2019'));
        i += doubled ? 2 : 1;
        break;
      }
      default:
        out.push_back(titleIsSpace(c) ? U' ' : c);
        ++i;
        break;
      }
    }
    return out;
  }

  // The extent of the argument at i (spaces skipped): the inside of a braced group, or one
  // token. Answers the range to render and where reading goes on.
  struct Argument {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
  };
  // For {a{b}c} at 0 the answer is begin 1, end 6, next 7: the outer braces are left out and the
  // inner ones stay for rendering. With nothing left all three equal end, which renders as empty
  // text. A plain character is an argument by itself, so \'ex accents only the e.
  Argument argument(size_t i, size_t end) const {
    while (i < end && titleIsSpace(_in[i])) {
      ++i;
    }
    if (i >= end) {
      return {end, end, end};
    }
    if (_in[i] == U'{') {
      // The scan starts on the opening brace, so the count is at least 1 when a closing brace is
      // met and the unsigned value cannot wrap.
      size_t depth = 0;
      for (size_t k = i; k < end; ++k) {
        // Steps over the escaped character, so \{ and \} do not count as group braces.
        if (_in[k] == U'\\') {
          ++k;
          continue;
        }
        if (_in[k] == U'{') {
          ++depth;
        } else if (_in[k] == U'}' && --depth == 0) {
          return {i + 1, k, k + 1};
        }
      }
      return {i + 1, end, end};
    }
    // A command used as an argument is taken by its name alone, a run of letters or one other
    // character. This lets \'\i pass \i on to be rendered.
    if (_in[i] == U'\\') {
      size_t k = i + 1;
      if (k < end && titleIsLetter(_in[k])) {
        while (k < end && titleIsLetter(_in[k])) {
          ++k;
        }
      } else {
        k = std::min(k + 1, end);
      }
      return {i, k, k};
    }
    return {i, i + 1, i + 1};
  }

  // Skips a bracketed optional argument at i, if any.
  size_t skipOptional(size_t i, size_t end) const {
    size_t k = i;
    while (k < end && titleIsSpace(_in[k])) {
      ++k;
    }
    if (k >= end || _in[k] != U'[') {
      // Returns i and not k, so that without a bracket the spaces looked over are still there for
      // the caller.
      return i;
    }
    // Stops at the first closing bracket without counting nested ones; if there is none, the rest
    // of the range is taken.
    while (k < end && _in[k] != U']') {
      ++k;
    }
    return std::min(k + 1, end);
  }

  // Base is text already rendered. A combining mark belongs after its letter, so it goes behind
  // the first character and the rest follows: ab with an acute gives a, U+0301, b.
  static void appendAccented(TitleText& out, TitleText const& base, char32_t mark) {
    if (base.empty()) {
      out.push_back(mark);
      return;
    }
    // A dotless i or j takes the accent as the letter's own dot would.
    char32_t first = base.front();
    first = first == U'\u0131' ? U'i' : (first == U'\u0237' ? U'j' : first);
    out.push_back(first);
    out.push_back(mark);
    out.append(base, 1, TitleText::npos);
  }

  // Reads the command whose backslash is at i, appends what it shows to out and returns where
  // scanning goes on. The tests run from special to general, and a name that none of them knows is
  // copied from the source. A lone backslash at the end of the range shows nothing.
  size_t command(size_t i, size_t end, TitleText& out) {
    size_t k = i + 1;
    if (k >= end) {
      return end;
    }
    std::u32string name;
    if (titleIsLetter(_in[k])) {
      while (k < end && titleIsLetter(_in[k])) {
        name.push_back(_in[k++]);
      }
      while (k < end && titleIsSpace(_in[k])) {
        ++k; // spaces after a control word are TeX's to skip
      }
    } else {
      name.push_back(_in[k++]);
    }
    // Accents come first because their names are partly symbols and partly letters; later, the
    // symbol switch would drop \' without showing its mark.
    if (char32_t const mark = titleAccentMark(name)) {
      Argument const arg = argument(k, end);
      appendAccented(out, render(arg.begin, arg.end), mark);
      return arg.next;
    }
    if (name.size() == 1 && !titleIsLetter(name[0])) {
      switch (name[0]) {
      case U'&': case U'%': case U'$': case U'#': case U'_': case U'{': case U'}':
        out.push_back(name[0]);
        break;
      case U' ': case U'\n': case U'\t': case U'\\': case U',': case U';': case U':':
        out.push_back(U' ');
        if (name[0] == U'\\') {
          // A line break may carry a star and a length, as in \\*[2pt]; both are passed over so
          // that they do not show up in the title.
          k = skipOptional(k < end && _in[k] == U'*' ? k + 1 : k, end);
        }
        break;
      default: break; // \- \/ \@ \! show nothing
      }
      return k;
    }
    if (auto const found = titleWordCommands().find(name); found != titleWordCommands().end()) {
      out.append(found->second);
      // An empty group after a logo (\TeX{}) only ends the name.
      if (k + 1 < end && _in[k] == U'{' && _in[k + 1] == U'}') {
        k += 2;
      }
      return k;
    }
    // Handled apart from the showing commands because it takes two arguments: the colour is read
    // only to find where it ends, and the second is rendered.
    if (name == U"textcolor") {
      Argument const colour = argument(skipOptional(k, end), end);
      Argument const text = argument(colour.next, end);
      out.append(render(text.begin, text.end));
      return text.next;
    }
    if (titleShowingCommands().count(name) > 0) {
      Argument const arg = argument(skipOptional(k, end), end);
      out.append(render(arg.begin, arg.end));
      return arg.next;
    }
    if (name == U"MakeUppercase" || name == U"uppercase" || name == U"MakeLowercase" || name == U"lowercase") {
      Argument const arg = argument(k, end);
      // Case is changed after rendering; done on the source, it would turn \emph into \EMPH, which
      // is then an unknown command.
      TitleText text = render(arg.begin, arg.end);
      bool const upper = name == U"MakeUppercase" || name == U"uppercase";
      for (char32_t& c : text) {
        c = upper ? hxc::String::toUpperChar(c) : hxc::String::toLowerChar(c);
      }
      out.append(text);
      return arg.next;
    }
    if (name == U"hspace") {
      out.push_back(U' ');
      return argument(k < end && _in[k] == U'*' ? k + 1 : k, end).next;
    }
    if (titleSilentArgumentCommands().count(name) > 0) {
      return argument(skipOptional(k, end), end).next;
    }
    // A declaration takes no argument, so a group after it is read on as usual: {\bf x} gives x.
    if (titleSilentCommands().count(name) > 0) {
      return k;
    }
    // Unknown: as written, with the arguments that follow it at once.
    size_t stop = k;
    // Takes groups and brackets for as long as one directly follows another. For \foo[a]{b} c,
    // stop moves from 4 to 7 to 10, and the space ends the run.
    while (stop < end && (_in[stop] == U'{' || _in[stop] == U'[')) {
      char32_t const open = _in[stop];
      char32_t const close = open == U'{' ? U'}' : U']';
      size_t depth = 0;
      size_t m = stop;
      for (; m < end; ++m) {
        if (_in[m] == open) {
          ++depth;
        } else if (_in[m] == close && --depth == 0) {
          break;
        }
      }
      // An unclosed group leaves m at end; the minimum keeps stop within the range, which also
      // ends the outer loop.
      stop = std::min(m + 1, end);
    }
    // Copies from the backslash at i, so the name and any spaces after it are kept too.
    out.append(_in, i, stop - i);
    return stop;
  }

  TitleText _in;
  int _depth = 0;
};

} // namespace

hxc::String latexTitleAsTypeset(hxc::String const& title) {
  TitleText text;
  text.reserve(title.length());
  // Stays true while no character needs rendering; the title is then returned as it came, without
  // building a renderer.
  bool plain = true;
  // One pass over the code points: indexing a UTF-8 text one character at a time would read it
  // from its start for each.
  title.iterateOverCodepoints(hxc::Range(0, title.length()), [&](uint64_t, char32_t c) {
    plain = plain && c != U'\\' && c != U'{' && c != U'}' && c != U'~' && c != U'-' && c != U'`' && c != U'\'' &&
            c != U'%' && c != U'\n' && c != U'\t';
    text.push_back(c);
    return true;
  });
  if (plain) {
    return title;
  }
  // The renderer gets its own copy, so text is still intact for the size on the next line.
  TitleRenderer renderer(text);
  TitleText const rendered = renderer.render(0, text.size());
  // Runs of spaces read as one, and none at the ends.
  hxc::String result;
  // A space is written only once another character follows it, and is not noted while the result
  // is empty. So a leading or trailing space is lost, and two between words become one.
  bool pendingSpace = false;
  for (char32_t const c : rendered) {
    if (c == U' ') {
      pendingSpace = result.length() > 0;
      continue;
    }
    if (pendingSpace) {
      result.appendCharacter(U' ');
      pendingSpace = false;
    }
    result.appendCharacter(c);
  }
  // Accented letters are still a letter and a separate mark up to here, so normalising has to wait
  // until the whole text is assembled.
  return result.platformUnicodeNormalisation();
}

} // namespace zd
