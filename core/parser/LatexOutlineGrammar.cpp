// zd::LatexOutlineGrammar: the block rule, groups, environments, maths, sectioning commands and
// labels, with the depth cap and the memo of failed environments.
#include "core/parser/LatexOutlineGrammar.h"

#include "common/core/CharacterSet.h"
#include "common/core/UTF32StringStorage.h"

namespace zd {

namespace {

// Environments whose contents are not LaTeX: read up to their end without parsing.
bool latexOutlineIsVerbatimEnvironment(hxc::String const& name) {
  // The list spells out the starred names because beginOrEndEnvironment here leaves the star in
  // the name; a starred name missing from the list, such as "lstlisting*", is parsed as an
  // ordinary environment.
  static char const* const names[] = {"verbatim", "verbatim*", "Verbatim", "lstlisting", "minted", "comment"};
  for (char const* candidate : names) {
    if (name == hxc::String(candidate)) {
      return true;
    }
  }
  return false;
}

} // namespace

int64_t LatexOutlineGrammar::structureLevelOfCommand(hxc::String const& name) {
  static struct {
    char const* name;
    int64_t level;
  } const levels[] = {{"part", 6},       {"addpart", 6},       {"chapter", 5},   {"addchap", 5}, {"section", 4},
                      {"addsec", 4},     {"subsection", 3},    {"subsubsection", 2}, {"paragraph", 1}};
  for (auto const& entry : levels) {
    if (name == hxc::String(entry.name)) {
      return entry.level;
    }
  }
  return 0;
}

void LatexOutlineGrammar::init(hxc::String const& text, bool rWoven, bool tolerant) {
  _text = text;
  _text.hint(hxc::String::RandomAccess);
  _tolerant = tolerant;
  ParserStringTokeniser tokeniser;
  (void)tokeniser.init(_text, hxc::Range(0, _text.length()), 0,
                       rWoven ? ParserStringTokeniser::LanguageRWovenLatex : ParserStringTokeniser::LanguageLatex);
  _tokens.initFrom(tokeniser);
}

// A second call returns the stored result. The root's mode is 0, so its body stops without failing
// at a token that no rule takes; whether the parse is complete is therefore judged by the tokens
// left, not by body's result.
bool LatexOutlineGrammar::parse() {
  if (!_parsed) {
    _parsed = true;
    LatexParserContext root;
    root.tolerateStrayBraces = _tolerant;
    (void)body(root);
    _complete = _tokens.noMoreTokens();
  }
  return _complete;
}

hxc::String LatexOutlineGrammar::tokenText(ParserToken const& token) const {
  return _text.substring(token.start, token.length);
}

// itemCount must be the size of _items when the block opened. Without the cut, a label read in a
// failed attempt would be listed again when its text is read a second time.
void LatexOutlineGrammar::rejectBlockDroppingItems(size_t itemCount) {
  _tokens.rejectBlock();
  _items.resize(itemCount);
}

// Reads items until no alternative takes the next token, and succeeds even when it read nothing;
// the caller then checks what follows, such as a closing brace. It fails in two cases: at the
// depth cap, and in mode 1 without its \end.
bool LatexOutlineGrammar::body(LatexParserContext const& context) {
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    return false;
  }
  _tokens.startBlock();
  size_t const itemsAtStart = _items.size();
  bool endFound = false;
  for (;;) {
    // The end of the environment is looked for before anything else, since command() would take
    // \end as a plain command. A bracket group (mode 3) has an empty environment name, and
    // beginOrEndEnvironment refuses empty names, so nothing matches there.
    if (context.mode != 0) {
      _tokens.startBlock();
      if (endEnvironmentStarred(context.environmentName, context.starred)) {
        if (context.mode == 1) {
          _tokens.acceptBlock();
        } else {
          _tokens.rejectBlock(); // left for the environment's own block
        }
        endFound = true;
        break;
      }
      _tokens.rejectBlock();
    }
    if (context.structureLevel != 0) {
      _tokens.startBlock();
      size_t const itemCount = _items.size();
      LatexOutlineItem item;
      if (sectioningCommand(item)) {
        // Equal levels end the block too, which makes two \section commands siblings. In a
        // \subsection block (3) a \section (4) is given back, then given back again by the
        // \section block (4 >= 4), and taken by the root, whose level is 7.
        if (item.level >= context.structureLevel) {
          rejectBlockDroppingItems(itemCount); // an enclosing block meets it again
          break;
        }
        _items.push_back(item);
        LatexParserContext nested = context;
        nested.structureLevel = item.level;
        // A stray brace ends the nested block and is met again by the enclosing ones, up to the
        // root, which reads it when it is tolerant.
        nested.tolerateStrayBraces = false;
        // An environment's body must consume the \end itself, so a section inside it runs in mode
        // 2, sees the \end, gives it back and stops.
        nested.mode = context.mode == 1 ? 2 : context.mode;
        // The nested mode is never 1, so this fails at the depth cap alone; the heading is then
        // dropped and read again below as a plain command.
        if (body(nested)) {
          _tokens.acceptBlock();
          continue;
        }
      }
      rejectBlockDroppingItems(itemCount);
    }
    if (matchTokenType(ZDParserTokenTypeComment) || bodyParseBlock(context) || text(context)) {
      continue;
    }
    if (context.mode != 3 &&
        (matchTokenType(ZDParserTokenTypeOpenSquare) || matchTokenType(ZDParserTokenTypeCloseSquare))) {
      continue;
    }
    // A tolerant block passes over braces singly, so the contents of a balanced pair are read at
    // the block's own level and a \section inside is still found.
    if (context.tolerateStrayBraces) {
      if (matchTokenType(ZDParserTokenTypeOpenCurly) || matchTokenType(ZDParserTokenTypeCloseCurly)) {
        continue;
      }
      break;
    }
    if (delimitedGroup(ZDParserTokenTypeOpenCurly, ZDParserTokenTypeCloseCurly, context)) {
      continue;
    }
    break;
  }
  if (context.mode == 1 && !endFound) {
    rejectBlockDroppingItems(itemsAtStart);
    return false;
  }
  _tokens.acceptBlock();
  return true;
}

bool LatexOutlineGrammar::bodyParseBlock(LatexParserContext const& context) {
  // The order matters: command() accepts any command token, so environment() must get \begin
  // first. When environment() fails, \begin is read alone and its contents go on as plain
  // material.
  return inlineMaths(context) || environment() || command(context);
}

bool LatexOutlineGrammar::text(LatexParserContext const& context) {
  _tokens.startBlock();
  ParserToken token;
  if (_tokens.getNext(token) && (token.type == ZDParserTokenTypeText || token.type == ZDParserTokenTypeWhitespace)) {
    if (context.countWords && token.type == ZDParserTokenTypeText) {
      auto const& letters = hxc::CharacterSet::letterCharacterSet();
      for (uint32_t i = 0; i < token.length; ++i) {
        if (letters.isMember(_text.at(token.start + i))) {
          _tokens.incrementWordCountForThisBlock(1);
          break;
        }
      }
    }
    _tokens.acceptBlock();
    return true;
  }
  _tokens.rejectBlock();
  return false;
}

bool LatexOutlineGrammar::delimitedGroup(ZDParserTokenType open, ZDParserTokenType close,
                                         LatexParserContext const& context, hxc::String* contents) {
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    return false;
  }
  uint64_t const startIndex = _tokens.nextTokenIndex();
  if (_failedGroups.count({startIndex, close}) != 0) {
    return false;
  }
  _tokens.startBlock();
  size_t const itemCount = _items.size();
  if (!matchTokenType(open)) {
    rejectBlockDroppingItems(itemCount);
    return false;
  }
  uint32_t const innerStart = _tokens.currentPosition();
  LatexParserContext inner;
  // Only the word counting is handed down. Level 0 makes a \section inside a group an ordinary
  // command, and braces are strict again, so that the closing brace ends the body.
  inner.countWords = context.countWords;
  inner.structureLevel = 0;
  inner.mode = close == ZDParserTokenTypeCloseSquare ? 3 : 0;
  bool const read = body(inner);
  uint32_t const innerEnd = _tokens.currentPosition();
  if (!read || !matchTokenType(close)) {
    // The inner block's success depends only on where it starts (and on the depth, see
    // environment()), so a group that failed here fails here again.
    _failedGroups.insert({startIndex, close});
    rejectBlockDroppingItems(itemCount);
    return false;
  }
  _tokens.acceptBlock();
  if (contents) {
    *contents = _text.substring(innerStart, innerEnd - innerStart);
  }
  return true;
}

// Skips to the closing dollar without parsing, so labels inside are not listed. After a doubled
// opening a single dollar is passed over and only a pair closes. An unclosed dollar is given back,
// and as no other rule of body takes one, the body stops there.
bool LatexOutlineGrammar::inlineMaths(LatexParserContext const& /*context*/) {
  _tokens.startBlock();
  if (!matchTokenType(ZDParserTokenTypeDollar)) {
    _tokens.rejectBlock();
    return false;
  }
  bool const display = matchTokenType(ZDParserTokenTypeDollar);
  ParserToken token;
  while (_tokens.getNext(token)) {
    if (token.type == ZDParserTokenTypeDollar && (!display || matchTokenType(ZDParserTokenTypeDollar))) {
      _tokens.acceptBlock();
      return true;
    }
  }
  _tokens.rejectBlock();
  return false;
}

bool LatexOutlineGrammar::environment() {
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    return false;
  }
  uint64_t const startIndex = _tokens.nextTokenIndex();
  _tokens.startBlock();
  size_t const itemCount = _items.size();
  hxc::String name;
  bool starred = false;
  if (!beginOrEndEnvironment("begin", name, starred) || _failedEnvironments.count({startIndex, name}) != 0) {
    rejectBlockDroppingItems(itemCount);
    return false;
  }
  if (latexOutlineIsVerbatimEnvironment(name)) {
    ParserToken skipped;
    for (;;) {
      _tokens.startBlock();
      if (endEnvironmentStarred(name, starred)) {
        _tokens.acceptBlock();
        _tokens.acceptBlock();
        return true;
      }
      _tokens.rejectBlock();
      if (!_tokens.getNext(skipped)) {
        break;
      }
    }
    _failedEnvironments.insert({startIndex, name});
    rejectBlockDroppingItems(itemCount);
    return false;
  }
  // The context starts afresh, so headings inside the environment nest from level 7 again,
  // whatever section surrounds it.
  LatexParserContext inner;
  inner.mode = 1;
  inner.environmentName = name;
  inner.starred = starred;
  bool const read = body(inner);
  // Remembered also when the depth cap caused the failure: retrying at a shallower depth would
  // make every level of a deep nest try its contents twice, which is exponential in the depth.
  if (!read) {
    _failedEnvironments.insert({startIndex, name});
  }
  if (!read) {
    rejectBlockDroppingItems(itemCount);
    return false;
  }
  _tokens.acceptBlock();
  return true;
}

bool LatexOutlineGrammar::beginOrEndEnvironment(char const* which, hxc::String& name, bool& starred) {
  _tokens.startBlock();
  if (!matchCommand(which)) {
    _tokens.rejectBlock();
    return false;
  }
  eatWhitespaceAndComments();
  if (!matchTokenType(ZDParserTokenTypeOpenCurly)) {
    _tokens.rejectBlock();
    return false;
  }
  // The name is put together from successive text tokens until the closing brace; white space, a
  // comment or a command inside the braces makes the rule fail. The out parameters are written on
  // success only, and the star stays in the name.
  hxc::String read;
  ParserToken token;
  for (;;) {
    if (!_tokens.getNext(token) || (token.type != ZDParserTokenTypeText && token.type != ZDParserTokenTypeCloseCurly)) {
      _tokens.rejectBlock();
      return false;
    }
    if (token.type == ZDParserTokenTypeCloseCurly) {
      break;
    }
    read.appendString(tokenText(token));
  }
  if (read.length() == 0) {
    _tokens.rejectBlock();
    return false;
  }
  _tokens.acceptBlock();
  starred = read.at(read.length() - 1) == U'*';
  name = read;
  return true;
}

bool LatexOutlineGrammar::endEnvironmentStarred(hxc::String const& name, bool starred) {
  _tokens.startBlock();
  hxc::String found;
  bool foundStarred = false;
  if (beginOrEndEnvironment("end", found, foundStarred) && found == name && foundStarred == starred) {
    _tokens.acceptBlock();
    return true;
  }
  _tokens.rejectBlock();
  return false;
}

// The item is filled but not recorded: body decides by its level whether this block may keep it.
// An optional short title is read and thrown away; without a braced title the whole rule fails and
// the command is read as an ordinary one.
bool LatexOutlineGrammar::sectioningCommand(LatexOutlineItem& item) {
  _tokens.startBlock();
  size_t const itemCount = _items.size();
  ParserToken token;
  if (!_tokens.getNext(token) || token.type != ZDParserTokenTypeCommand) {
    rejectBlockDroppingItems(itemCount);
    return false;
  }
  hxc::String const name = _text.substring(token.start + 1, token.length - 1);
  int64_t const level = structureLevelOfCommand(name);
  if (level == 0) {
    rejectBlockDroppingItems(itemCount);
    return false;
  }
  LatexParserContext argument;
  argument.countWords = false;
  argument.structureLevel = 0;
  eatWhitespaceAndComments();
  bool const starred = matchStringToken("*");
  eatWhitespaceAndComments();
  (void)delimitedGroup(ZDParserTokenTypeOpenSquare, ZDParserTokenTypeCloseSquare, argument);
  eatWhitespaceAndComments();
  hxc::String title;
  if (!delimitedGroup(ZDParserTokenTypeOpenCurly, ZDParserTokenTypeCloseCurly, argument, &title)) {
    rejectBlockDroppingItems(itemCount);
    return false;
  }
  _tokens.acceptBlock();
  item.kind = LatexOutlineItem::Section;
  item.level = level;
  item.name = name;
  item.title = title;
  item.starred = starred;
  item.start = token.start;
  return true;
}

bool LatexOutlineGrammar::command(LatexParserContext const& /*context*/) {
  _tokens.startBlock();
  ParserToken token;
  if (!_tokens.getNext(token) || token.type != ZDParserTokenTypeCommand) {
    _tokens.rejectBlock();
    return false;
  }
  // Every other command is consumed alone; its arguments are then read by body as ordinary groups.
  // The label's argument gets a block of its own, so that a \label without one gives back the
  // white space and still counts as read.
  if (tokenText(token) == hxc::String("\\label")) {
    size_t const itemCount = _items.size();
    LatexParserContext argument;
    argument.countWords = false;
    argument.structureLevel = 0;
    _tokens.startBlock();
    eatWhitespaceAndComments();
    hxc::String label;
    if (delimitedGroup(ZDParserTokenTypeOpenCurly, ZDParserTokenTypeCloseCurly, argument, &label)) {
      _tokens.acceptBlock();
      LatexOutlineItem item;
      item.kind = LatexOutlineItem::Label;
      item.name = label;
      item.start = token.start;
      _items.push_back(item);
    } else {
      rejectBlockDroppingItems(itemCount);
    }
  }
  _tokens.acceptBlock();
  return true;
}

bool LatexOutlineGrammar::matchCommand(char const* name) {
  _tokens.startBlock();
  ParserToken token;
  hxc::String const expected = hxc::String("\\") + hxc::String(name);
  if (_tokens.getNext(token) && token.type == ZDParserTokenTypeCommand && tokenText(token) == expected) {
    _tokens.acceptBlock();
    return true;
  }
  _tokens.rejectBlock();
  return false;
}

bool LatexOutlineGrammar::matchTokenType(ZDParserTokenType type) {
  _tokens.startBlock();
  ParserToken token;
  if (_tokens.getNext(token) && token.type == type) {
    _tokens.acceptBlock();
    return true;
  }
  _tokens.rejectBlock();
  return false;
}

bool LatexOutlineGrammar::matchStringToken(char const* text) {
  _tokens.startBlock();
  ParserToken token;
  if (_tokens.getNext(token) && tokenText(token) == hxc::String(text)) {
    _tokens.acceptBlock();
    return true;
  }
  _tokens.rejectBlock();
  return false;
}

void LatexOutlineGrammar::eatWhitespaceAndComments() {
  while (matchTokenType(ZDParserTokenTypeWhitespace) || matchTokenType(ZDParserTokenTypeComment)) {
  }
}

} // namespace zd
