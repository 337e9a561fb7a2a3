// zd::LatexParser: the driver, the block rule, groups, environments, maths, verbatim, commands
// with their arguments and magic comments.
#include "core/parser/LatexParser.h"

#include "common/core/CharacterSet.h"
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/commands/ParserCommandTemplate.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/LatexParserConstCore.h"
#include "core/parser/Marker.h"
#include "core/parser/ParserStringTokeniser.h"
#include "core/parser/ParserStructureLevel.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/ScopeTraits.h"

namespace zd {

namespace {

// extractCleanArgumentFromComment with the comment and the keyword already lower-cased.
std::pair<hxc::String, bool> latexExtractCleanArgumentFromLoweredComment(hxc::String const& text,
                                                                        hxc::String const& lower,
                                                                        hxc::String const& lowerKeyword);

// The file a filecontents environment writes: the braced name after its optional argument, read
// from the text that follows \begin{filecontents}; empty when it is not there.
hxc::String latexParserWrittenFileName(hxc::String const& text, uint64_t at) {
  // Reads the raw text and leaves the token buffer where it is. The search ends 1024 characters
  // on, so an unclosed bracket or brace does not scan the whole document. For "[overwrite]{ a.tex
  // }" the bracket is skipped and "a.tex" returned.
  uint64_t const end = std::min<uint64_t>(text.length(), at + 1024);
  auto skipSpaces = [&] {
    while (at < end && (text[at] == U' ' || text[at] == U'\t' || text[at] == U'\n' || text[at] == U'\r')) {
      ++at;
    }
  };
  auto skipPast = [&](char32_t close) {
    while (at < end && text[at] != close) {
      ++at;
    }
    return at < end;
  };
  skipSpaces();
  if (at < end && text[at] == U'[') {
    if (!skipPast(U']')) {
      return hxc::String();
    }
    ++at;
    skipSpaces();
  }
  if (at >= end || text[at] != U'{') {
    return hxc::String();
  }
  uint64_t const open = ++at;
  if (!skipPast(U'}')) {
    return hxc::String();
  }
  return text.substring(open, at - open).stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}

// The arguments a known command takes: "*" a star, "[" an optional and "{" a mandatory argument.
// Commands not listed take none; what follows them is read as ordinary material.
char const* latexParserArgumentPattern(std::string const& name) {
  static struct {
    char const* name;
    char const* pattern;
  } const patterns[] = {
      {"label", "{"},          {"ref", "{"},           {"eqref", "{"},         {"pageref", "{"},
      {"autoref", "*{"},       {"cref", "*{"},         {"Cref", "*{"},         {"cite", "*[[{"},
      {"citep", "*[[{"},       {"citet", "*[[{"},      {"parencite", "*[[{"},  {"textcite", "*[[{"},
      {"caption", "*[{"},      {"usepackage", "[{"},   {"RequirePackage", "[{"}, {"documentclass", "[{"},
      {"documentstyle", "[{"}, {"LoadClass", "[{"},    {"bibitem", "[{"},      {"bibliography", "{"},
      {"bibliographystyle", "{"}, {"addbibresource", "[{"}, {"input", "{"},    {"include", "{"},
      {"includeonly", "{"},    {"subfile", "{"},       {"includegraphics", "*[[{"}, {"title", "[{"},
      {"author", "[{"},        {"printbibliography", "["}, {"begin", "{"},
      {"end", "{"},            {"part", "*[{"},        {"addpart", "*[{"},     {"chapter", "*[{"},
      {"addchap", "*[{"},      {"section", "*[{"},     {"addsec", "*[{"},      {"subsection", "*[{"},
      {"subsubsection", "*[{"}, {"paragraph", "*[{"},
  };
  // Built on the first call and kept, since command() asks it for each command that no template
  // has read.
  static std::unordered_map<std::string, char const*> const table = [] {
    std::unordered_map<std::string, char const*> built;
    for (auto const& entry : patterns) {
      built.emplace(entry.name, entry.pattern);
    }
    return built;
  }();
  auto const found = table.find(name);
  // The empty pattern stands for "no arguments"; command() reads the pointer up to the terminating
  // zero, so null would not do.
  return found == table.end() ? "" : found->second;
}

// The same names and levels as in LatexOutlineGrammar::structureLevelOfCommand; both lists have to
// change together if outline and parse are to agree. 0 means that the command opens no section.
int64_t latexParserStructureLevel(std::string const& name) {
  static std::unordered_map<std::string, int64_t> const levels = {
      {"part", 6},       {"addpart", 6},    {"chapter", 5},       {"addchap", 5},  {"section", 4},
      {"addsec", 4},     {"subsection", 3}, {"subsubsection", 2}, {"paragraph", 1}};
  auto const found = levels.find(name);
  return found == levels.end() ? 0 : found->second;
}

} // namespace

void LatexParser::safeInit(std::shared_ptr<DocumentModel> const& model, bool rWoven) {
  Parser::safeInit(model);
  _core = ConstCore::singleton();
  // A null model gives an empty text, which is then parsed like an empty document. _text has to be
  // the text the tokeniser reads, because the tokens hold positions in it and no characters.
  _text = model ? model->contents() : hxc::String();
  _text.hint(hxc::String::RandomAccess);
  ParserStringTokeniser tokeniser;
  hxc::Range const root = rootLocation() ? rootLocation()->range() : hxc::Range();
  (void)tokeniser.init(_text, hxc::Range(0, _text.length()), static_cast<uint32_t>(root.location),
                       rWoven ? ParserStringTokeniser::LanguageRWovenLatex : ParserStringTokeniser::LanguageLatex);
  _tokens.initFrom(tokeniser);
  _fullScopeStructure = false;
}

std::shared_ptr<ParserScope> LatexParser::parseResult() {
  ensureParsed();
  return _rootScope;
}

bool LatexParser::completeParse() {
  ensureParsed();
  return _parseComplete;
}

namespace {

// The conditionals whose branches an engine chooses by itself: the true branch of the first set
// runs on XeTeX or LuaTeX only, the false branch of the second on them only.
bool latexParserUnicodeEngineConditional(hxc::String const& name) {
  static std::set<hxc::String> const names{"ifxetex", "ifluatex", "ifxetexorluatex", "iftutex", "ifXeTeX", "ifLuaTeX"};
  return names.count(name) != 0;
}

bool latexParserPdfTeXConditional(hxc::String const& name) {
  return name == "ifPDFTeX" || name == "ifpdftex";
}

// TeX's own conditionals, which a \fi closes: counted so that an engine conditional's \else and
// \fi are told from theirs. A conditional missing here ends the branch early, which leaves the
// traits as they were without this walk.
bool latexParserPrimitiveConditional(hxc::String const& name) {
  // "ifpdf" stands here and not with the engine conditionals: it withholds neither of its
  // branches, but its \else and \fi are still counted.
  static std::set<hxc::String> const names{"if",      "ifx",     "ifnum",     "ifdim",     "ifodd",     "ifvmode",
                                           "ifhmode", "ifmmode", "ifinner",   "ifvoid",    "ifhbox",    "ifvbox",
                                           "ifeof",   "iftrue",  "iffalse",   "ifcase",    "ifcat",     "ifdefined",
                                           "ifcsname", "iffontchar", "ifincsname", "ifpdfprimitive", "ifpdf"};
  return names.count(name) != 0;
}

// A conditional, or its \else or \fi: the names the walk over the engines' branches reads.
bool latexParserConditionalWord(hxc::String const& name) {
  // Takes in any name beginning with "if", which is wider than the names the walk knows.
  // bareCommandScope gives such commands a scope of their own, without which the walk would miss a
  // \fi and count wrongly.
  return (name.length() >= 2 && name.at(0) == U'i' && name.at(1) == U'f') || name == "else" || name == "fi";
}

// One entry of the stack of conditionals open at a point of the text; \else flips which branch is
// running, \fi removes the entry.
struct LatexParserOpenConditional {
  int engine = 0;          // 0 another conditional, 1 XeTeX or LuaTeX when true, 2 pdfTeX when true
  bool elseSeen = false;
};

// Marks the commands standing in a branch that only other engines than pdfTeX take, walking
// the scopes in the order of the text.
void latexParserWithholdOtherEngineBranches(std::shared_ptr<ParserScope> const& scope,
                                            std::vector<LatexParserOpenConditional>& open) {
  if (!scope) {
    return;
  }
  if (auto* command = dynamic_cast<ParserCommand*>(scope.get())) {
    hxc::String const& name = command->command();
    // Every name looked for begins with "i", "e" or "f": the sets are asked about those only.
    char32_t const first = name.at(0);
    bool const candidate = first == U'i' || first == U'e' || first == U'f';
    if (candidate && latexParserUnicodeEngineConditional(name)) {
      open.push_back({1, false});
    } else if (candidate && latexParserPdfTeXConditional(name)) {
      open.push_back({2, false});
    } else if (candidate && latexParserPrimitiveConditional(name)) {
      open.push_back({0, false});
    } else if (candidate && name == "else" && !open.empty()) {
      open.back().elseSeen = true;
    } else if (candidate && name == "fi" && !open.empty()) {
      open.pop_back();
    } else {
      bool withheld = false;
      // One withholding conditional is enough, however deep it lies. In "\ifxetex A \else B \fi"
      // the commands of A are withheld and those of B are not; with \ifPDFTeX it is the other way
      // round.
      for (auto const& conditional : open) {
        withheld = withheld || (conditional.engine == 1 && !conditional.elseSeen) ||
                   (conditional.engine == 2 && conditional.elseSeen);
      }
      command->setTraitsWithheld(withheld);
    }
  }
  // The stack goes down by reference and comes back changed, because a conditional may open in one
  // scope and close in another.
  for (auto const& child : scope->subscopesInPlace()) {
    latexParserWithholdOtherEngineBranches(child, open);
  }
}

} // namespace

void LatexParser::actOnParseResults(std::shared_ptr<ParseResults> const& results) {
  // The marks are set before the base class acts on the results, so that it finds them in place.
  // parseResult() runs the parse first when it has not run yet.
  std::vector<LatexParserOpenConditional> open;
  latexParserWithholdOtherEngineBranches(parseResult(), open);
  Parser::actOnParseResults(results);
  results->addMissingFiles(_missingFiles);
}

void LatexParser::ensureParsed() {
  if (_parsed) {
    return;
  }
  _parsed = true;
  LatexParserContext root;
  root.tolerateStrayBraces = tolerant();
  auto const block = body(root);
  // The root scope is made even when body fails, so parseResult() has a scope to return in that
  // case too.
  _rootScope = std::make_shared<ParserScope>();
  _rootScope->safeInit(rootLocation());
  if (block) {
    _rootScope->setSubscopes(*block);
  }
  _rootScope->addSubscopes(_scopesAfterTheDocument);
  _parseComplete = _tokens.noMoreTokens();
  keepStandingMissingFiles();
}

hxc::String LatexParser::tokenText(ParserToken const& token) const { return _text.substring(token.start, token.length); }

// The name without its backslash, one char per code point. A character beyond ASCII becomes "?",
// which occurs in no name of this file's tables, so such a command cannot be mistaken for a listed
// one.
std::string LatexParser::commandName(ParserToken const& token) const {
  std::string name;
  if (token.length > 1) {
    _text.iterateOverCodepoints(hxc::Range(token.start + 1, token.length - 1), [&name](uint64_t, char32_t character) {
      name.push_back(character < 0x80 ? static_cast<char>(character) : '?');
      return true;
    });
  }
  return name;
}

bool LatexParser::tokenTextEquals(ParserToken const& token, uint32_t skip, hxc::String const& text) const {
  // Compares in place, without cutting a substring; a skip of 1 leaves out the backslash. The test
  // of skip comes first because the subtraction is unsigned and would wrap round.
  if (skip > token.length || text.length() != token.length - skip) {
    return false;
  }
  bool equal = true;
  _text.iterateOverCodepoints(hxc::Range(token.start + skip, token.length - skip), [&](uint64_t offset, char32_t c) {
    equal = c == text.at(offset);
    return equal;
  });
  return equal;
}

bool LatexParser::tokenTextEquals(ParserToken const& token, uint32_t skip, char const* ascii) const {
  if (skip > token.length || std::strlen(ascii) != token.length - skip) {
    return false;
  }
  bool equal = true;
  _text.iterateOverCodepoints(hxc::Range(token.start + skip, token.length - skip), [&](uint64_t offset, char32_t c) {
    // By way of unsigned char, since a plain char may be signed and a byte above 127 would then
    // turn into a huge code point.
    equal = c == static_cast<char32_t>(static_cast<unsigned char>(ascii[offset]));
    return equal;
  });
  return equal;
}

// The range runs from start to where the buffer stands now, so this has to be called after the
// material has been read.
std::shared_ptr<ParserScope> LatexParser::plainScope(uint32_t start,
                                                     std::vector<std::shared_ptr<ParserScope>> const& children) {
  auto scope = std::make_shared<ParserScope>();
  scope->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)));
  if (!children.empty()) {
    scope->setSubscopes(children);
  }
  return scope;
}

// Reads items until no alternative takes the next token. An empty list means that nothing was
// there to read and is a success; nullopt is kept for the depth cap and for an environment body
// (mode 1) that did not meet its \end.
std::optional<std::vector<std::shared_ptr<ParserScope>>> LatexParser::body(LatexParserContext const& context) {
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    return std::nullopt;
  }
  _tokens.startBlock();
  std::vector<std::shared_ptr<ParserScope>> items;
  bool endFound = false;
  for (;;) {
    // Looked for first, since command() would otherwise take the \end. In a bracket group (mode 3)
    // the name is empty and unstarred, which no \end yields: empty braces are refused, and "*"
    // alone comes back as a starred empty name.
    if (context.mode != 0) {
      _tokens.startBlock();
      if (auto end = endEnvironmentStarred(context.environmentName, context.starred)) {
        if (context.mode == 1) {
          _tokens.acceptBlock();
          items.push_back(end);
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
      // Noted before the command is read, so that the structure scope covers the heading and all
      // that follows up to where its block ends.
      uint32_t const sectionStart = _tokens.currentPosition();
      int64_t level = 0;
      if (auto sectioning = sectioningCommand(context, level)) {
        // A heading of the same or a higher level ends this block. With \section, \subsection,
        // \section in a row, the second \section (4) leaves the \subsection block (4 >= 3), then
        // the first \section block (4 >= 4), and opens a sibling.
        if (level >= context.structureLevel) {
          _tokens.rejectBlock(); // an enclosing block meets it again
          break;
        }
        LatexParserContext nested = context;
        nested.structureLevel = level;
        // A stray brace ends the nested block and is met again by the enclosing ones, up to the
        // root, which may tolerate it.
        nested.tolerateStrayBraces = false;
        // Mode 2 sees the environment's \end but gives it back; were this left at 1, the section
        // would swallow the \end and the environment's own body would fail.
        nested.mode = context.mode == 1 ? 2 : context.mode;
        // In mode 0 or 2 the nested body fails only at the depth cap; the heading is then read
        // again below as an ordinary command.
        if (auto block = body(nested)) {
          auto structure = std::make_shared<ParserStructureScope>();
          structure->safeInit(locationFromRange(hxc::Range(sectionStart, _tokens.currentPosition() - sectionStart)),
                              level, hxc::String());
          std::vector<std::shared_ptr<ParserScope>> children{sectioning};
          children.insert(children.end(), block->begin(), block->end());
          structure->setSubscopes(children);
          _tokens.acceptBlock();
          items.push_back(structure);
          continue;
        }
      }
      _tokens.rejectBlock();
    }
    // comment() answers null both for "no comment" and for a comment without a marker; the token
    // index tells them apart, as the second has been consumed.
    uint64_t const before = _tokens.nextTokenIndex();
    if (auto marker = comment()) {
      items.push_back(marker);
      continue;
    }
    if (_tokens.nextTokenIndex() != before) {
      continue;
    }
    // Comes before text(), because a short verbatim opens with a one-character text token that
    // text() would consume.
    if (auto scope = bodyParseBlock(context)) {
      items.push_back(scope);
      continue;
    }
    if (text(context)) {
      continue;
    }
    // In a bracket group the square tokens end the body: "]" is left for delimitedContents to
    // match, and an inner "[" makes the group fail, so "[a[b]c]" is not read as an optional
    // argument.
    if (context.mode != 3 &&
        (matchTokenType(ZDParserTokenTypeOpenSquare) || matchTokenType(ZDParserTokenTypeCloseSquare))) {
      continue;
    }
    // Braces are passed over singly here, so the contents of a balanced pair are read at this
    // level, headings among them. The strict reading below wants a complete group.
    if (context.tolerateStrayBraces) {
      if (matchTokenType(ZDParserTokenTypeOpenCurly) || matchTokenType(ZDParserTokenTypeCloseCurly)) {
        continue;
      }
      break;
    }
    if (auto group = delimitedScopeStartEndContext(ZDParserTokenTypeOpenCurly, ZDParserTokenTypeCloseCurly, context)) {
      items.push_back(group);
      continue;
    }
    break;
  }
  // The text ran out, or a token came that no rule takes, before the \end: everything read is
  // given back.
  if (context.mode == 1 && !endFound) {
    _tokens.rejectBlock();
    return std::nullopt;
  }
  _tokens.acceptBlock();
  return items;
}

// The order is part of the grammar. Maths and environments come before command(), which accepts
// every command token and would take "\[" and "\begin" for itself. With _fullScopeStructure,
// groups in braces and square brackets become scopes of their own here as well.
std::shared_ptr<ParserScope> LatexParser::bodyParseBlock(LatexParserContext const& context) {
  if (auto scope = shortVerbatim()) {
    return scope;
  }
  if (auto scope = inlineMaths(context)) {
    return scope;
  }
  if (auto scope = environment()) {
    return scope;
  }
  if (auto scope = command(context)) {
    return scope;
  }
  if (_fullScopeStructure) {
    if (auto scope = delimitedScopeStartEndContext(ZDParserTokenTypeOpenCurly, ZDParserTokenTypeCloseCurly, context)) {
      return scope;
    }
    return delimitedScopeStartEndContext(ZDParserTokenTypeOpenSquare, ZDParserTokenTypeCloseSquare, context);
  }
  return nullptr;
}

bool LatexParser::text(LatexParserContext const& context) {
  _tokens.startBlock();
  ParserToken token;
  if (_tokens.getNext(token) && (token.type == ZDParserTokenTypeText || token.type == ZDParserTokenTypeWhitespace)) {
    // One token is one word at most, and only with a letter in it: "x1" counts, "42" does not.
    if (context.countWords && token.type == ZDParserTokenTypeText) {
      auto const& letters = _core->letterCharacters;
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

std::shared_ptr<ParserScope> LatexParser::delimitedScopeStartEndContext(ZDParserTokenType open, ZDParserTokenType close,
                                                         LatexParserContext const& context) {
  uint32_t const start = _tokens.currentPosition();
  auto const items = delimitedContents(open, close, context);
  return items ? plainScope(start, *items) : nullptr;
}

std::optional<std::vector<std::shared_ptr<ParserScope>>> LatexParser::delimitedContents(
    ZDParserTokenType open, ZDParserTokenType close, LatexParserContext const& context) {
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    return std::nullopt;
  }
  uint64_t const startIndex = _tokens.nextTokenIndex();
  if (_failedGroups.count({startIndex, close}) != 0) {
    return std::nullopt;
  }
  _tokens.startBlock();
  if (!matchTokenType(open)) {
    _tokens.rejectBlock();
    return std::nullopt;
  }
  // Only the word counting is handed down. With level 0 a heading inside a group is an ordinary
  // command, and braces are strict again, so the closing one ends the body and is matched below.
  LatexParserContext inner;
  inner.countWords = context.countWords;
  inner.structureLevel = 0;
  inner.mode = close == ZDParserTokenTypeCloseSquare ? 3 : 0;
  auto const block = body(inner);
  if (!block || !matchTokenType(close)) {
    // The inner block's success depends only on where it starts (and on the depth, see
    // environment()), so a group that failed here fails here again.
    _failedGroups.insert({startIndex, close});
    _tokens.rejectBlock();
    return std::nullopt;
  }
  _tokens.acceptBlock();
  return block;
}

std::shared_ptr<ParserScope> LatexParser::inlineMaths(LatexParserContext const& context) {
  // Every block item passes here: only the three openings go on.
  ParserToken next;
  if (!_tokens.peekNextToken(next)) {
    return nullptr;
  }
  if (next.type == ZDParserTokenTypeDollar) {
    return mathsOfTypeContext(ZDParserMathTypeDollar, context);
  }
  // A command of two characters is the backslash and one sign; longer names cannot open maths.
  if (next.type == ZDParserTokenTypeCommand && next.length == 2) {
    char32_t const opening = _text.at(next.start + 1);
    if (opening == U'[') {
      return mathsOfTypeContext(ZDParserMathTypeBracket, context);
    }
    if (opening == U'(') {
      return mathsOfTypeContext(ZDParserMathTypeParenthesis, context);
    }
  }
  return nullptr;
}

bool LatexParser::matchMathsDelimiter(ZDParserMathType kind, bool closing, bool display) {
  switch (kind) {
  case ZDParserMathTypeDollar:
    if (display) {
      // Both signs or none: after a single one the block gives it back, so the caller can go on as
      // if nothing had been read.
      _tokens.startBlock();
      if (matchTokenType(ZDParserTokenTypeDollar) && matchTokenType(ZDParserTokenTypeDollar)) {
        _tokens.acceptBlock();
        return true;
      }
      _tokens.rejectBlock();
      return false;
    }
    return matchTokenType(ZDParserTokenTypeDollar);
  case ZDParserMathTypeBracket: return matchCommand(closing ? "]" : "[");
  case ZDParserMathTypeParenthesis: return matchCommand(closing ? ")" : "(");
  }
  return false;
}

std::shared_ptr<ParserScope> LatexParser::mathsOfTypeContext(ZDParserMathType kind, LatexParserContext const& context) {
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    return nullptr;
  }
  // Display maths between doubled dollar signs is one scope, as TeX reads it; when it has no
  // doubled close, the signs are read as single ones.
  for (bool const display : {true, false}) {
    // Only the dollar has a doubled form. For "$$x$" the doubled reading fails, and the single one
    // takes "$$" as empty maths and leaves "x$" to the body.
    if (display && kind != ZDParserMathTypeDollar) {
      continue;
    }
    if (auto scope = mathsOfTypeDisplayContext(kind, display, context)) {
      return scope;
    }
  }
  return nullptr;
}

std::shared_ptr<ParserScope> LatexParser::mathsOfTypeDisplayContext(ZDParserMathType kind, bool display,
                                                                  LatexParserContext const& context) {
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  if (!matchMathsDelimiter(kind, false, display)) {
    _tokens.rejectBlock();
    return nullptr;
  }
  // Nothing inside maths counts words.
  LatexParserContext inner = context;
  inner.countWords = false;
  std::vector<std::shared_ptr<ParserScope>> items;
  ParserToken next;
  while (_tokens.peekNextToken(next)) {
    // The close is tried before command() gets the token, which would read "\]" as an ordinary
    // command. A failed try consumes nothing.
    if ((next.type == ZDParserTokenTypeDollar || next.type == ZDParserTokenTypeCommand) &&
        matchMathsDelimiter(kind, true, display)) {
      _tokens.acceptBlock();
      return plainScope(start, items);
    }
    // The white space is peeked at and left unread, so the scope ends before it and body goes on
    // with the new paragraph.
    if (next.type == ZDParserTokenTypeWhitespace && whitespaceEndsParagraph(next)) {
      // Maths cannot hold a paragraph break: TeX ends it there ("Missing $ inserted"), and so
      // does the parse, instead of running on to a dollar sign pages further down.
      _tokens.acceptBlock();
      return plainScope(start, items);
    }
    bool progress = true;
    switch (next.type) {
    case ZDParserTokenTypeComment:
      (void)comment(); // a magic comment has no effect here
      break;
    case ZDParserTokenTypeCommand:
      if (auto scope = command(inner)) {
        items.push_back(scope);
      } else {
        progress = false;
      }
      break;
    case ZDParserTokenTypeText:
    case ZDParserTokenTypeWhitespace:
      progress = text(inner);
      break;
    case ZDParserTokenTypeOpenSquare:
    case ZDParserTokenTypeCloseSquare:
      progress = matchTokenType(next.type);
      break;
    case ZDParserTokenTypeOpenCurly:
    case ZDParserTokenTypeCloseCurly:
      // The tolerance is that of the surrounding block: with it braces pass singly, without it a
      // group has to close inside the maths.
      if (inner.tolerateStrayBraces) {
        progress = matchTokenType(next.type);
      } else if (auto group = delimitedScopeStartEndContext(ZDParserTokenTypeOpenCurly, ZDParserTokenTypeCloseCurly, inner)) {
        items.push_back(group);
      } else {
        progress = false;
      }
      break;
    default:
      progress = false; // a dollar sign inside \[ or \(
      break;
    }
    // Peeking does not advance the buffer, so a token that no case consumed must end the loop, or
    // it would run for ever.
    if (!progress) {
      break; // a token maths cannot hold before its close
    }
  }
  _tokens.rejectBlock();
  return nullptr;
}

std::shared_ptr<ParserScope> LatexParser::inlineVerbatim() {
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  ParserToken token;
  if (!_tokens.getNext(token) || token.type != ZDParserTokenTypeCommand) {
    _tokens.rejectBlock();
    return nullptr;
  }
  // Every command passes here: the names are told apart without building a string.
  hxc::String const* name = nullptr;
  for (hxc::String const& candidate : _core->inlineVerbatimCommands) {
    if (tokenTextEquals(token, 1, candidate)) {
      name = &candidate;
      break;
    }
  }
  if (!name) {
    _tokens.rejectBlock();
    return nullptr;
  }
  bool read = false;
  // There are three ways to delimit: bars, braces, or the character that follows the name. A name
  // in pipeDelimitedVerbatimCommands is read by bars even when it is in another set as well.
  if (_core->pipeDelimitedVerbatimCommands.count(*name) != 0) {
    read = pipeDelimitedVerbBlock();
  } else if (_core->curlyDelimitedVerbatimCommands.count(*name) != 0) {
    read = curlyDelimitedVerbBlock();
  } else {
    bool ok = true;
    // The flag also decides about braces: after a command of verbCommands "{" is a delimiter like
    // any other and is closed by the next "{", while after the rest "}" may close it too.
    bool const verb = _core->verbCommands.count(*name) != 0;
    if (verb) {
      (void)matchStringToken("*"); // \verb* shows its spaces; its argument follows the star
    }
    if (_core->inlineMintedCommands.count(*name) != 0) {
      // The language, in braces, comes first.
      LatexParserContext language;
      language.countWords = false;
      language.structureLevel = 0;
      ok = delimitedScopeStartEndContext(ZDParserTokenTypeOpenCurly, ZDParserTokenTypeCloseCurly, language) != nullptr;
    }
    read = ok && hardDelimitedBlockAllowCurlyClose(!verb);
  }
  if (!read) {
    _tokens.rejectBlock();
    return nullptr;
  }
  _tokens.acceptBlock();
  // The scope covers the name and its verbatim text but carries no arguments and no children, so
  // the verbatim text shows up nowhere below it.
  auto command = std::make_shared<ParserCommand>();
  command->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)),
                    _text.substring(token.start + 1, token.length - 1), false, {});
  return command;
}

std::shared_ptr<ParserScope> LatexParser::shortVerbatim() {
  // Called for each block item, so the usual cases leave without opening a block: no short
  // verbatim declared, or another token next.
  if (_shortVerbCharacters.empty()) {
    return nullptr;
  }
  ParserToken next;
  if (!_tokens.peekNextToken(next) || next.type != ZDParserTokenTypeText || next.length != 1 ||
      _shortVerbCharacters.count(_text.at(next.start)) == 0) {
    return nullptr;
  }
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  // Without the closing character on the same line the token is given back, and text() reads it as
  // ordinary.
  if (!hardDelimitedBlockAllowCurlyClose(false)) {
    _tokens.rejectBlock();
    return nullptr;
  }
  _tokens.acceptBlock();
  return plainScope(start, {});
}

// Reads "\MakeShortVerb{\|}" as well as "\MakeShortVerb\|", with the buffer standing behind the
// command name. The character itself is written as a command token of two characters, of which the
// second counts.
std::shared_ptr<ParserScope> LatexParser::shortVerbDeclaration(hxc::String const& name, uint32_t start, bool make) {
  _tokens.startBlock();
  bool starred = false;
  if (make) {
    _tokens.startBlock();
    eatWhitespaceAndComments();
    starred = matchStringToken("*");
    if (starred) {
      _tokens.acceptBlock();
    } else {
      _tokens.rejectBlock();
    }
  }
  eatWhitespaceAndComments();
  bool const braced = matchTokenType(ZDParserTokenTypeOpenCurly);
  ParserToken token;
  bool const read = _tokens.getNext(token) && token.type == ZDParserTokenTypeCommand && token.length == 2 &&
                    (!braced || matchTokenType(ZDParserTokenTypeCloseCurly));
  char32_t const character = read ? _text.at(token.start + 1) : U'\0';
  // Letters cannot be made active delimiters; white space and the group characters would not be
  // read back as one-character text tokens.
  if (!read || character == U'{' || character == U'}' || character == U'%' || character == U' ' ||
      _core->letterCharacters.isMember(character)) {
    _tokens.rejectBlock();
    return nullptr;
  }
  _tokens.acceptBlock();
  if (make) {
    // Takes effect at once: the parse runs in text order, so the characters after this declaration
    // are read by shortVerbatim() while those before it stay as they were.
    _shortVerbCharacters.insert(character);
    if (auto const traits = _tokens.scopeTraits()) {
      traits->addShortVerbCharacter(character);
    }
  } else {
    _shortVerbCharacters.erase(character);
  }
  auto command = std::make_shared<ParserCommand>();
  command->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)), name, starred, {});
  return command;
}

namespace {

// Where the text goes on after white space and comments from `at`.
uint64_t latexParserSkipBlank(hxc::String const& text, uint64_t at) {
  while (at < text.length()) {
    char32_t const c = text.at(at);
    // A comment is skipped up to its line end, which the next round takes as white space. "\%"
    // begins with a backslash and stops the scan.
    if (c == U'%') {
      while (at < text.length() && text.at(at) != U'\n') {
        ++at;
      }
    } else if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r') {
      ++at;
    } else {
      break;
    }
  }
  return at;
}

// A braced group of the text at `at` (white space and comments before it skipped): its contents,
// with `at` moved past it; false (and `at` unmoved) when none starts there or it does not close.
bool latexParserBracedGroup(hxc::String const& text, uint64_t& at, hxc::String& contents) {
  uint64_t i = latexParserSkipBlank(text, at);
  if (i >= text.length() || text.at(i) != U'{') {
    return false;
  }
  uint64_t const open = i;
  // For "{a{b}c}" at 0 the depth goes 1, 2, 1, 0; it reaches 0 at 6, the contents are the 5
  // characters from 1, and at becomes 7. The scan begins on the opening brace, so the depth cannot
  // fall below 0.
  int depth = 0;
  for (; i < text.length(); ++i) {
    char32_t const c = text.at(i);
    if (c == U'\\') {
      ++i; // an escaped character, braces among them
    } else if (c == U'{') {
      ++depth;
    } else if (c == U'}' && --depth == 0) {
      contents = text.substring(open + 1, i - open - 1);
      at = i + 1;
      return true;
    }
  }
  return false;
}

// Whether a begin code opens verbatim text: fancyvrb's, listings' or LaTeX's own.
bool latexParserOpensVerbatim(hxc::String const& code) {
  // An entry matches only where the command's name ends, so \VerbatimOut needs its own entry
  // beside \Verbatim.
  static char const* const starts[] = {"\\Verbatim",      "\\BVerbatim",       "\\LVerbatim",
                                       "\\verbatim",      "\\lstlisting",      "\\begin{Verbatim}",
                                       "\\begin{BVerbatim}", "\\begin{LVerbatim}", "\\begin{verbatim}",
                                       "\\begin{lstlisting}", "\\SaveVerbatim",   "\\VerbatimOut"};
  for (char const* start : starts) {
    hxc::String const word(start);
    // Each occurrence is tried, since a longer name such as \VerbatimEnvironment may stand before
    // the \Verbatim that counts.
    for (int64_t found = code.findSubstring(word); found >= 0;
         found = code.findSubstringInRange(
             word, hxc::Range(found + 1, code.length() - static_cast<uint64_t>(found) - 1))) {
      uint64_t const after = static_cast<uint64_t>(found) + word.length();
      // "\Verbatim" and not "\VerbatimEnvironment": the command's name ends there.
      bool const letter = after < code.length() && ((code.at(after) >= U'a' && code.at(after) <= U'z') ||
                                                     (code.at(after) >= U'A' && code.at(after) <= U'Z'));
      if (!letter) {
        return true;
      }
    }
  }
  return false;
}

} // namespace

void LatexParser::learnVerbatimEnvironment(hxc::String const& name) {
  // Works on the raw text from behind the command name and does not move the token buffer, so the
  // definition's groups are still read as usual afterwards. What it learns applies to each \begin
  // read later.
  uint64_t at = _tokens.currentPosition();
  while (at < _text.length() && (_text.at(at) == U' ' || _text.at(at) == U'*')) {
    ++at;
  }
  hxc::String environment;
  if (!latexParserBracedGroup(_text, at, environment)) {
    return;
  }
  environment = environment.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
  // An empty name, or one built with a macro, gives nothing that the name in a later \begin could
  // be compared with.
  if (environment.length() == 0 || environment.findSubstring(hxc::String("\\")) >= 0) {
    return;
  }
  // These two commands define verbatim environments whatever their arguments; for the other two,
  // \newenvironment and \renewenvironment, the begin code has to be looked at.
  bool verbatim = name == "DefineVerbatimEnvironment" || name == "lstnewenvironment";
  if (!verbatim) {
    // \newenvironment{name}[count][default]{begin}{end}: the begin code decides.
    for (int optional = 0; optional < 2; ++optional) {
      // Each optional argument runs to the first "]". In "{code}[1][x]{\Verbatim}{\endVerbatim}"
      // two rounds pass "[1]" and "[x]", and the next group is the begin code.
      uint64_t const i = latexParserSkipBlank(_text, at);
      if (i >= _text.length() || _text.at(i) != U'[') {
        break;
      }
      int64_t const close = _text.findSubstringInRange(hxc::String("]"), hxc::Range(static_cast<int64_t>(i), _text.length() - i));
      if (close < 0) {
        return;
      }
      at = static_cast<uint64_t>(close) + 1;
    }
    hxc::String begin;
    verbatim = latexParserBracedGroup(_text, at, begin) && latexParserOpensVerbatim(begin);
  }
  if (verbatim) {
    _verbatimEnvironments.insert(environment);
    if (auto const traits = _tokens.scopeTraits()) {
      traits->addVerbatimEnvironment(environment);
    }
  }
}

bool LatexParser::isVerbatimEnvironment(hxc::String const& name) const {
  // The name comes without its star, so one entry serves the plain and the starred environment
  // alike.
  return _core->verbatimEnvironments.count(name) != 0 || _verbatimEnvironments.count(name) != 0;
}

bool LatexParser::whitespaceEndsParagraph(ParserToken const& token) const {
  // Each line end counts once, a CR LF pair by its LF: two such pairs give 2 and end the
  // paragraph, one gives 1 and does not. Spaces between the line ends change nothing.
  int lineEnds = 0;
  for (uint32_t index = 0; index < token.length; ++index) {
    char32_t const character = _text.at(token.start + index);
    if (character == U'\n' || (character == U'\r' && (index + 1 >= token.length || _text.at(token.start + index + 1) != U'\n'))) {
      ++lineEnds;
    }
  }
  return lineEnds >= 2;
}

bool LatexParser::verbatimTokenEndsLine(ParserToken const& token) const {
  if (token.type != ZDParserTokenTypeWhitespace && token.type != ZDParserTokenTypeComment) {
    return false;
  }
  for (uint32_t index = 0; index < token.length; ++index) {
    char32_t const character = _text.at(token.start + index);
    if (character == U'\n' || character == U'\r') {
      return true;
    }
  }
  return false;
}

bool LatexParser::verbatimTokenClosesOn(ParserToken const& token, char32_t delimiter) const {
  switch (token.type) {
  // Only a token that is the delimiter alone closes, so this relies on the delimiter arriving as a
  // text token of one character.
  case ZDParserTokenTypeText: return token.length == 1 && _text.at(token.start) == delimiter;
  case ZDParserTokenTypeCommand:
    // The backslash is an ordinary character in verbatim text: "\path|\|" ends at the second bar.
    return token.length == 2 && _text.at(token.start + 1) == delimiter;
  case ZDParserTokenTypeComment:
    // So is the percent sign: "\verb|50%|" ends inside what reads as a comment. The rest of that
    // line goes with the verbatim text.
    for (uint32_t index = 1; index < token.length; ++index) {
      if (_text.at(token.start + index) == delimiter) {
        return true;
      }
    }
    return false;
  default: return false;
  }
}

bool LatexParser::hardDelimitedBlockAllowCurlyClose(bool allowCurlyClose) {
  _tokens.startBlock();
  ParserToken open;
  if (!_tokens.getNext(open) || open.length != 1 || open.type == ZDParserTokenTypeWhitespace) {
    _tokens.rejectBlock();
    return false;
  }
  // A text delimiter is compared by its character. Other one-character tokens, such as a dollar
  // sign or a brace, are compared by their type.
  char32_t const delimiter = _text.at(open.start);
  ParserToken token;
  while (_tokens.getNext(token)) {
    bool const closes = open.type == ZDParserTokenTypeText
                            ? verbatimTokenClosesOn(token, delimiter)
                            : token.type == open.type ||
                                  (allowCurlyClose && open.type == ZDParserTokenTypeOpenCurly &&
                                   token.type == ZDParserTokenTypeCloseCurly);
    // Asked before the line end: a comment token can hold both the delimiter and the end of the
    // line, and then it closes.
    if (closes) {
      _tokens.acceptBlock();
      return true;
    }
    if (verbatimTokenEndsLine(token)) {
      break; // inline verbatim ends on its line, as TeX's does
    }
  }
  _tokens.rejectBlock();
  return false;
}

bool LatexParser::pipeDelimitedVerbBlock() { return delimitedVerbatimArgument(U'|', ZDParserTokenTypeText, false); }

bool LatexParser::curlyDelimitedVerbBlock() { return delimitedVerbatimArgument(U'{', ZDParserTokenTypeOpenCurly, true); }

// Unlike hardDelimitedBlockAllowCurlyClose this may run over several lines, and the opening
// character is fixed by the caller. In braces the first closing brace ends it: "{a{b}c}" is read
// up to "b}".
bool LatexParser::delimitedVerbatimArgument(char32_t openCharacter, ZDParserTokenType openType, bool curly) {
  _tokens.startBlock();
  ParserToken token;
  if (!_tokens.getNext(token) || token.type != openType || token.length != 1 || _text.at(token.start) != openCharacter) {
    _tokens.rejectBlock();
    return false;
  }
  while (_tokens.getNext(token)) {
    bool const closes = curly ? token.type == ZDParserTokenTypeCloseCurly : verbatimTokenClosesOn(token, openCharacter);
    if (closes) {
      _tokens.acceptBlock();
      return true;
    }
  }
  _tokens.rejectBlock();
  return false;
}

std::shared_ptr<ParserScope> LatexParser::environment() {
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    return nullptr;
  }
  // Index and position are taken before \begin is read: the index is half of the memo's key, the
  // position the start of the scopes.
  uint64_t const startIndex = _tokens.nextTokenIndex();
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  hxc::String name;
  bool starred = false;
  if (!beginOrEndEnvironment("begin", name, starred) || _failedEnvironments.count({startIndex, name}) != 0) {
    _tokens.rejectBlock();
    return nullptr;
  }
  // Built now, while the buffer stands just behind the closing brace, since the range ends at the
  // current position. The argument gets back the star that beginOrEndEnvironment took off.
  auto beginCommand = std::make_shared<ParserCommand>();
  beginCommand->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)), hxc::String("begin"),
                         false,
                         {ParserCommandArgument(_core->beginTemplate->arguments().front(),
                                                starred ? name + hxc::String("*") : name, {})});
  if (isVerbatimEnvironment(name)) {
    // Read before closeVerbatimEnvironment moves the buffer past the contents. The test holds for
    // "filecontents*" too, the star being held apart.
    hxc::String const written =
        name == "filecontents" ? latexParserWrittenFileName(_text, _tokens.currentPosition()) : hxc::String();
    if (auto end = closeVerbatimEnvironment(name, starred)) {
      _tokens.acceptBlock();
      auto scope = std::make_shared<LatexParserEnvironment>();
      scope->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)), name, starred);
      scope->setWrittenFileName(written);
      scope->setSubscopes({beginCommand, end});
      return scope;
    }
    _failedEnvironments.insert({startIndex, name});
    _tokens.rejectBlock();
    return nullptr;
  }
  // A fresh context: headings nest anew inside the environment, whatever section stands around it,
  // and a brace without a partner ends the body and so fails the environment.
  LatexParserContext inner;
  inner.mode = 1;
  inner.environmentName = name;
  inner.starred = starred;
  auto const block = body(inner);
  if (!block) {
    // Remembered also when the depth cap caused the failure: retrying at a shallower depth would
    // make every level of a deep nest try its contents twice, which is exponential in the depth.
    _failedEnvironments.insert({startIndex, name});
    _tokens.rejectBlock();
    return nullptr;
  }
  _tokens.acceptBlock();
  auto scope = std::make_shared<LatexParserEnvironment>();
  scope->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)), name, starred);
  std::vector<std::shared_ptr<ParserScope>> children{beginCommand};
  // The block's last item is the \end command, which body() appends in mode 1.
  children.insert(children.end(), block->begin(), block->end());
  scope->setSubscopes(children);
  return scope;
}

bool LatexParser::beginOrEndEnvironment(char const* which, hxc::String& name, bool& starred) {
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
  // The name may arrive as several text tokens and is joined until the closing brace. White space,
  // a comment or a command inside the braces fails the rule. name and starred are written on
  // success alone.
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
  // The star is split off here, so "align*" comes back as "align" with starred true, and both have
  // to agree at the \end.
  name = starred ? read.substring(0, read.length() - 1) : read;
  return true;
}

std::shared_ptr<ParserScope> LatexParser::closeVerbatimEnvironment(hxc::String const& name, bool starred) {
  _tokens.startBlock();
  ParserToken skipped;
  for (;;) {
    // Tries the \end at each token and otherwise steps one token on. The inner block belongs to
    // the try and the outer one to the whole search, hence the two accepts.
    _tokens.startBlock();
    if (auto end = endEnvironmentStarred(name, starred)) {
      _tokens.acceptBlock();
      _tokens.acceptBlock();
      return end;
    }
    _tokens.rejectBlock();
    if (!_tokens.getNext(skipped)) {
      break;
    }
  }
  _tokens.rejectBlock();
  return nullptr;
}

std::shared_ptr<ParserScope> LatexParser::endEnvironmentStarred(hxc::String const& name, bool starred) {
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  hxc::String found;
  bool foundStarred = false;
  if (beginOrEndEnvironment("end", found, foundStarred) && found == name && foundStarred == starred) {
    _tokens.acceptBlock();
    // Its range is fixed before the loop below runs on to the end of the text, so it covers the
    // \end with its name alone.
    auto end = std::make_shared<ParserCommand>();
    end->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)), hxc::String("end"), false,
                  {ParserCommandArgument(_core->endTemplate->arguments().front(),
                                         starred ? name + hxc::String("*") : name, {})});
    if (name == "document") {
      // LaTeX reads nothing after the end of the document: neither does the parse, but for the
      // TODO comments written there, which the TODOs list.
      ParserToken rest;
      // Consuming all the rest also leaves no tokens over, which is what ensureParsed() takes for
      // a complete parse.
      while (_tokens.getNext(rest)) {
        if (rest.type != ZDParserTokenTypeComment || rest.length < 2) {
          continue;
        }
        auto const marker = std::dynamic_pointer_cast<TODOMarker>(
            markerFromCommentTextStringStart(_text.substring(rest.start + 1, rest.length - 1), rest.start + 1));
        if (marker) {
          auto scope = std::make_shared<MarkerScope>();
          scope->safeInit(marker, marker);
          _scopesAfterTheDocument.push_back(scope);
        }
      }
    }
    return end;
  }
  _tokens.rejectBlock();
  return nullptr;
}

ParserCommandArgument LatexParser::argument(std::shared_ptr<ParserCommandArgumentTemplate> const& shape,
                                            LatexParserContext const& context) {
  // White space before the argument is skipped but given back if no argument follows. An argument
  // made from the shape alone stands for a missing one, which callers test with argumentPresent().
  _tokens.startBlock();
  eatWhitespaceAndComments();
  uint32_t const start = _tokens.currentPosition();
  LatexParserContext inner = context;
  inner.countWords = false;
  auto group = shape->type() == ParserCommandArgumentTemplate::TypeSquare
                   ? delimitedContents(ZDParserTokenTypeOpenSquare, ZDParserTokenTypeCloseSquare, inner)
                   : delimitedContents(ZDParserTokenTypeOpenCurly, ZDParserTokenTypeCloseCurly, inner);
  if (!group) {
    _tokens.rejectBlock();
    return ParserCommandArgument(shape);
  }
  _tokens.acceptBlock();
  uint32_t const end = _tokens.currentPosition();
  // Cuts off the two delimiters: "{ab}" from 10 to 14 gives the 2 characters from 11.
  return ParserCommandArgument(shape, end - start >= 2 ? _text.substring(start + 1, end - start - 2) : hxc::String(),
                               std::move(*group));
}

std::shared_ptr<ParserCommand> LatexParser::sectioningCommand(LatexParserContext const& context, int64_t& level) {
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  ParserToken token;
  if (!_tokens.getNext(token) || token.type != ZDParserTokenTypeCommand) {
    _tokens.rejectBlock();
    return nullptr;
  }
  level = latexParserStructureLevel(commandName(token));
  if (level == 0) {
    _tokens.rejectBlock();
    return nullptr;
  }
  LatexParserContext arguments = context;
  arguments.structureLevel = 0;
  auto command = matchCommandTemplateContext(_core->structureTemplate,
                                             _text.substring(token.start + 1, token.length - 1), start, arguments);
  if (!command) {
    _tokens.rejectBlock();
    return nullptr;
  }
  _tokens.acceptBlock();
  return command;
}

std::shared_ptr<ParserCommand> LatexParser::matchCommandTemplateContext(
    std::shared_ptr<ParserCommandTemplate> const& family, hxc::String const& name, uint32_t start,
    LatexParserContext const& context) {
  // Expects the buffer right behind the command name. It opens no block of its own:
  // commandArgumentsContext gives back what it read when a mandatory argument is missing.
  if (!family->claimsCommand(name)) {
    return nullptr;
  }
  std::vector<ParserCommandArgument> arguments;
  bool starred = false;
  if (!commandArgumentsContext(family, context, arguments, starred)) {
    return nullptr;
  }
  auto scope = makeCommandScope(start, name, starred, std::move(arguments));
  scope->setCommandTemplate(family);
  return scope;
}

bool LatexParser::commandArgumentsContext(std::shared_ptr<ParserCommandTemplate> const& family,
                                          LatexParserContext const& context,
                                          std::vector<ParserCommandArgument>& arguments, bool& starred) {
  _tokens.startBlock();
  starred = false;
  arguments.clear();
  if (family->toleratingStar()) {
    _tokens.startBlock();
    eatWhitespaceAndComments();
    if (matchStringToken("*")) {
      _tokens.acceptBlock();
      starred = true;
    } else {
      _tokens.rejectBlock();
    }
  }
  for (auto const& shape : family->arguments()) {
    ParserCommandArgument read = argument(shape, context);
    // An argument of this type may stand without braces, as in "\input intro"; braces are tried
    // first. Only the template of inputCommand() may take several text tokens, as a file name.
    if (!read.argumentPresent() && shape->type() == ParserCommandArgumentTemplate::TypeCurlyOrSimple) {
      read = argTokenEatingWhitespace(shape, family == ParserCommandTemplate::inputCommand());
    }
    if (!read.argumentPresent() && !shape->optional()) {
      _tokens.rejectBlock();
      arguments.clear();
      starred = false;
      return false;
    }
    // A missing optional argument is stored too, so the arguments keep the positions of the
    // template's list.
    arguments.push_back(std::move(read));
  }
  _tokens.acceptBlock();
  return true;
}

std::shared_ptr<ParserCommand> LatexParser::makeCommandScope(uint32_t start, hxc::String const& name, bool starred,
                                                             std::vector<ParserCommandArgument> arguments) {
  auto scope = std::make_shared<ParserCommand>();
  std::vector<std::shared_ptr<ParserScope>> children;
  // Collected before the arguments are moved away below. Hanging their scopes under the command
  // lets a walk over the scopes find what stands inside an argument.
  for (auto const& read : arguments) {
    children.insert(children.end(), read.contents().begin(), read.contents().end());
  }
  scope->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)), name, starred,
                  std::move(arguments));
  if (!children.empty()) {
    scope->setSubscopes(children);
  }
  return scope;
}

std::shared_ptr<ParserScope> LatexParser::detokenize(uint32_t start, LatexParserContext const& context) {
  _tokens.startBlock();
  // The command's own range is fixed by this call, before the braces are read; the scope returned
  // around it covers the braced text too.
  auto command = matchCommandTemplateContext(_core->detokenizeTemplate, hxc::String("detokenize"), start, context);
  if (!command) {
    _tokens.rejectBlock();
    return nullptr;
  }
  eatWhitespaceAndComments();
  ParserToken token;
  if (!_tokens.getNext(token) || token.type != ZDParserTokenTypeOpenCurly) {
    _tokens.rejectBlock();
    return nullptr;
  }
  // The text up to the first closing brace stays unparsed; inner braces are not counted.
  for (;;) {
    if (!_tokens.getNext(token)) {
      _tokens.rejectBlock();
      return nullptr;
    }
    if (token.type == ZDParserTokenTypeCloseCurly) {
      break;
    }
  }
  _tokens.acceptBlock();
  auto scope = std::make_shared<ParserScope>();
  scope->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)));
  scope->setSubscopes({command});
  return scope;
}

ParserCommandArgument LatexParser::argTokenEatingWhitespace(std::shared_ptr<ParserCommandArgumentTemplate> const& shape,
                                                            bool fileName) {
  // Takes one text or command token as the argument, or for a file name a run of text tokens. Any
  // other token, an opening bracket for instance, gives an absent argument and the white space is
  // given back.
  _tokens.startBlock();
  eatWhitespaceAndComments();
  hxc::String text;
  if (fileName && fileNameTextTokens(text)) {
    _tokens.acceptBlock();
    return ParserCommandArgument(shape, text, {});
  }
  ParserToken token;
  if (_tokens.getNext(token) && (token.type == ZDParserTokenTypeText || token.type == ZDParserTokenTypeCommand)) {
    _tokens.acceptBlock();
    return ParserCommandArgument(shape, tokenText(token), {});
  }
  _tokens.rejectBlock();
  return ParserCommandArgument(shape);
}

bool LatexParser::fileNameTextTokens(hxc::String& text) {
  ParserToken token;
  if (!_tokens.peekNextToken(token) || token.type != ZDParserTokenTypeText) {
    return false;
  }
  (void)_tokens.getNext(token);
  text = tokenText(token);
  // A file name may be split over several text tokens; they are joined until white space or
  // another kind of token follows, which peeking leaves unread.
  while (_tokens.peekNextToken(token) && token.type == ZDParserTokenTypeText) {
    (void)_tokens.getNext(token);
    text = text + tokenText(token);
  }
  return true;
}

std::shared_ptr<ParserCommand> LatexParser::includeCommand(hxc::String const& name, uint32_t start,
                                                           LatexParserContext const& context) {
  // The include families in their order: the first that reads the command and names a file.
  for (auto const& family : _core->includeTemplates) {
    if (!family->claimsCommand(name)) {
      continue;
    }
    // A family may read the arguments and still name no file; the block then gives them back, so
    // the next family starts from the same place.
    _tokens.startBlock();
    if (auto matched = matchCommandTemplateContext(family, name, start, context)) {
      ParserCommand::Include include;
      hxc::String adjustment;
      auto type = EZDDocumentIncludeFileTypeTex;
      bool append = false;
      if (family->extractInclude(matched, include.paths, &adjustment, &type, &append) && !include.paths.empty()) {
        include.adjustment = adjustment;
        include.type = type;
        include.appendAdjustment = append;
        matched->setInclude(std::move(include));
        resolveIncludeCommand(matched);
        _tokens.acceptBlock();
        return matched;
      }
    }
    _tokens.rejectBlock();
  }
  return nullptr;
}

std::shared_ptr<ParserCommand> LatexParser::knownCommand(hxc::String const& name, uint32_t start,
                                                         LatexParserContext const& context) {
  // Expects the buffer behind the command name and leaves it there when it returns null, so that
  // command() can go on with its own argument patterns. Include families are asked first, so a
  // command that names a file is not taken by a plain template.
  if (auto included = includeCommand(name, start, context)) {
    return included;
  }
  std::shared_ptr<ParserCommandTemplate> family;
  if (name == "write") {
    // \write18{...} runs a shell command; any other stream number is an ordinary write.
    ParserToken next;
    _tokens.startBlock();
    // A look ahead only: the block is rejected either way, and the template starts reading from
    // the same place.
    bool const shell = _tokens.getNext(next) && next.type == ZDParserTokenTypeText && tokenTextEquals(next, 0, "18");
    _tokens.rejectBlock();
    if (!shell) {
      return nullptr;
    }
    family = ParserCommandTemplate::write18Command();
  } else if (name == "graphicspath") {
    // Its one argument is a list of braced folders; anything else in it and the command is bare.
    uint32_t const listStart = _tokens.currentPosition();
    auto list = graphicsPathArguments(context);
    if (!list) {
      return nullptr;
    }
    hxc::Range const listRange = list->location()->range();
    uint64_t const textStart = std::max<uint64_t>(listRange.location, listStart);
    // The list's text between its outer braces (the range may begin with white space).
    hxc::String const listText = _text.substring(textStart, listRange.rangeEnd() - textStart);
    // For " {{a/}{b/}}" the outer brace is at 1 and the length is 11, so 8 characters from 2
    // remain: "{a/}{b/}".
    int64_t const open = listText.findCharacter(U'{');
    ParserCommandArgument folders(
        ParserCommandTemplate::graphicsPathCommand()->arguments().front(),
        open >= 0 && listText.length() >= static_cast<uint64_t>(open) + 2
            ? listText.substring(static_cast<uint64_t>(open) + 1, listText.length() - static_cast<uint64_t>(open) - 2)
            : hxc::String(),
        {list});
    auto scope = std::make_shared<ParserCommand>();
    scope->safeInit(locationFromRange(hxc::Range(start, _tokens.currentPosition() - start)), name, false, {folders});
    scope->setCommandTemplate(ParserCommandTemplate::graphicsPathCommand());
    scope->setSubscopes({list});
    return scope;
  } else {
    auto const& table = _core->templatesByCommand;
    auto const found = table.find(name);
    if (found != table.end()) {
      family = found->second;
    } else {
      // The begin, end and heading templates are asked apart from the table. A heading gets here
      // when body() did not read it as a section, inside a group for example.
      for (auto const* apart : {&_core->beginTemplate, &_core->endTemplate, &_core->structureTemplate}) {
        if ((*apart)->claimsCommand(name)) {
          family = *apart;
        }
      }
    }
  }
  if (!family) {
    return nullptr;
  }
  _tokens.startBlock();
  if (auto matched = matchCommandTemplateContext(family, name, start, context)) {
    _tokens.acceptBlock();
    return matched;
  }
  _tokens.rejectBlock();
  return nullptr;
}

std::shared_ptr<ParserScope> LatexParser::graphicsPathArguments(LatexParserContext const& context) {
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  eatWhitespaceAndComments();
  if (!matchTokenType(ZDParserTokenTypeOpenCurly)) {
    _tokens.rejectBlock();
    return nullptr;
  }
  std::vector<std::shared_ptr<ParserScope>> paths;
  // Reads braced folders until something else comes; that must be the closing brace, so "{a/}"
  // without inner braces is refused.
  while (auto path = graphicsPathArgument(context)) {
    paths.push_back(path);
  }
  eatWhitespaceAndComments();
  if (!matchTokenType(ZDParserTokenTypeCloseCurly)) {
    _tokens.rejectBlock();
    return nullptr;
  }
  _tokens.acceptBlock();
  return plainScope(start, paths);
}

std::shared_ptr<ParserScope> LatexParser::graphicsPathArgument(LatexParserContext const& context) {
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  eatWhitespaceAndComments();
  if (!matchTokenType(ZDParserTokenTypeOpenCurly)) {
    _tokens.rejectBlock();
    return nullptr;
  }
  LatexParserContext folder = context;
  folder.countWords = false;
  // text() takes one text or white space token at a time; a command in the folder's name stops the
  // loop and fails the test for the closing brace.
  while (text(folder)) {
    eatWhitespaceAndComments();
  }
  eatWhitespaceAndComments();
  if (!matchTokenType(ZDParserTokenTypeCloseCurly)) {
    _tokens.rejectBlock();
    return nullptr;
  }
  _tokens.acceptBlock();
  return plainScope(start, {});
}

std::shared_ptr<ParserScope> LatexParser::command(LatexParserContext const& context) {
  // Asked first, as the characters after such a command must not be read as LaTeX. Below this
  // point a command token is never refused: whichever reading fails, the command at least stands
  // alone.
  if (auto verbatim = inlineVerbatim()) {
    return verbatim;
  }
  uint32_t const start = _tokens.currentPosition();
  _tokens.startBlock();
  ParserToken token;
  auto const [name, isCommand] = commandToken(token);
  if (!isCommand) {
    _tokens.rejectBlock();
    return nullptr;
  }
  LatexParserContext argumentContext = context;
  argumentContext.structureLevel = 0;
  argumentContext.countWords = false;
  if (name == "detokenize") {
    if (auto detokenized = detokenize(start, argumentContext)) {
      _tokens.acceptBlock();
      return detokenized;
    }
  }
  if (name == "newenvironment" || name == "renewenvironment" || name == "DefineVerbatimEnvironment" ||
      name == "lstnewenvironment") {
    // Consumes nothing: it looks ahead in the text, and the command is then read like the others.
    learnVerbatimEnvironment(name);
  }
  if (name == "MakeShortVerb" || name == "DeleteShortVerb") {
    if (auto declaration = shortVerbDeclaration(name, start, name == "MakeShortVerb")) {
      _tokens.acceptBlock();
      return declaration;
    }
  }
  std::string const ascii = commandName(token);
  if (_core->namesRulesMayKnow.count(ascii) != 0) {
    if (auto known = knownCommand(name, start, argumentContext)) {
      _tokens.acceptBlock();
      return known;
    }
  }
  bool starred = false;
  std::vector<ParserCommandArgument> arguments;
  bool complete = true;
  // The fallback for commands that no template read. A missing "[" argument is still stored, so
  // the list is not empty then; a missing "{" argument gives up all that was read.
  for (char const* pattern = latexParserArgumentPattern(ascii); *pattern != 0; ++pattern) {
    if (*pattern == '*') {
      _tokens.startBlock();
      eatWhitespaceAndComments();
      if (matchStringToken("*")) {
        _tokens.acceptBlock();
        starred = true;
      } else {
        _tokens.rejectBlock();
      }
      continue;
    }
    ParserCommandArgument read = argument(*pattern == '[' ? ParserCommandArgumentTemplate::optionalSquareArgument()
                                                          : ParserCommandArgumentTemplate::curlyArgument(),
                                          argumentContext);
    if (!read.argumentPresent() && *pattern == '{') {
      complete = false;
      break;
    }
    arguments.push_back(read);
  }
  if (!complete) {
    // A missing mandatory argument: the command stands alone.
    _tokens.rejectBlock();
    _tokens.startBlock();
    (void)_tokens.getNext(token);
    arguments.clear();
    starred = false;
  }
  _tokens.acceptBlock();
  if (arguments.empty() && !starred) {
    return bareCommandScope(start, name);
  }
  return makeCommandScope(start, name, starred, std::move(arguments));
}

std::shared_ptr<ParserScope> LatexParser::bareCommandScope(uint32_t start, hxc::String const& name) {
  // The first kOwnBareCommandScopes bare commands get scopes of their own; later ones share a
  // single scope without name or range, so a long text does not hold an object for each.
  // Conditionals are exempt, because the walk over the engines' branches has to see them by name.
  if (++_bareCommands <= kOwnBareCommandScopes || _fullScopeStructure || latexParserConditionalWord(name)) {
    return makeCommandScope(start, name, false, {});
  }
  if (!_bareCommandScope) {
    _bareCommandScope = std::make_shared<ParserScope>();
    _bareCommandScope->safeInit(nullptr);
  }
  // The same object may hang in the tree many times, so nothing that belongs to one occurrence may
  // be stored on it.
  return _bareCommandScope;
}

std::shared_ptr<ParserScope> LatexParser::comment(bool* consumed) {
  if (consumed) {
    *consumed = false;
  }
  _tokens.startBlock();
  ParserToken token;
  if (!_tokens.getNext(token) || token.type != ZDParserTokenTypeComment) {
    _tokens.rejectBlock();
    return nullptr;
  }
  // Accepted whatever it holds: null from here on means a comment without a marker, not the
  // absence of a comment.
  _tokens.acceptBlock();
  if (consumed) {
    *consumed = true;
  }
  if (token.length < 2) {
    return nullptr;
  }
  // A file the document depends on without including it.
  static hxc::String const dependencyKeyword("force-zendri-dependency");
  auto const [dependency, dependencyFound] =
      extractCleanArgumentFromComment(_text.substring(token.start, token.length), dependencyKeyword);
  if (dependencyFound) {
    auto location = locationFromRange(hxc::Range(token.start + 1, dependency.length()));
    if (auto scope = subfileScopePathAdjustmentAppendAdjustmentLocationOfTypeOriginatingSubfile(
            dependency, hxc::String(), false, location,
            static_cast<EZDDocumentIncludeFileType>(DocumentModel::guessIncludeTypeFromExtension(dependency.pathExtension())),
            nullptr)) {
      return scope;
    }
  }
  hxc::String const text = _text.substring(token.start + 1, token.length - 1);
  std::shared_ptr<Marker> const marker = markerFromCommentTextStringStart(text, token.start + 1);
  if (!marker) {
    return nullptr;
  }
  auto scope = std::make_shared<MarkerScope>();
  scope->safeInit(marker, marker);
  return scope;
}

std::shared_ptr<Marker> LatexParser::markerFromCommentTextStringStart(hxc::String const& text, int64_t start) {
  // The shortest keyword and the two characters after it: most comments of a long file are
  // shorter (an empty one, a "%" that ends a line), and need not be lower-cased eight times.
  if (text.length() < 6) {
    return nullptr;
  }
  hxc::String const lower = text.lowercase();
  hxc::Range const range(start, text.length());
  static hxc::String const todoKeyword("todo");
  // A to-do wins over the structure keywords, as it is asked first.
  auto const [todo, todoFound] = latexExtractCleanArgumentFromLoweredComment(text, lower, todoKeyword);
  if (todoFound) {
    auto anchor = std::make_shared<ParserScope>();
    anchor->safeInit(locationFromRange(range));
    auto marker = std::make_shared<TODOMarker>();
    marker->safeInit(anchor, todo);
    return marker;
  }
  static struct {
    hxc::String keyword;
    int64_t level;
  } const keywords[] = {{hxc::String("part:"), 6},       {hxc::String("chapter:"), 5},
                        {hxc::String("section:"), 4},    {hxc::String("subsection:"), 3},
                        {hxc::String("subsubsection:"), 2}, {hxc::String("paragraph:"), 1}};
  // "section:" does not catch a longer word: in "subsection: A" it is found at 3, but the letters
  // before it are no separators, so the entry fails and "subsection:" matches in its turn.
  for (auto const& entry : keywords) {
    // The keyword holds a colon of its own and a separator must still follow: "section: Intro" is
    // a heading, "section:Intro" is not.
    auto const [title, found] = latexExtractCleanArgumentFromLoweredComment(text, lower, entry.keyword);
    if (found) {
      auto scope = std::make_shared<ParserStructureScope>();
      scope->safeInit(locationFromRange(range), entry.level, title);
      auto marker = std::make_shared<ScopeStructureMarker>();
      marker->safeInit(scope);
      return marker;
    }
  }
  return nullptr;
}

std::pair<hxc::String, bool> LatexParser::extractCleanArgumentFromComment(hxc::String const& text,
                                                                          hxc::String const& keyword) {
  // The keyword and the two characters after it must fit.
  if (text.length() < keyword.length() + 2) {
    return {hxc::String(), false};
  }
  return latexExtractCleanArgumentFromLoweredComment(text, text.lowercase(), keyword.lowercase());
}

namespace {

std::pair<hxc::String, bool> latexExtractCleanArgumentFromLoweredComment(hxc::String const& text,
                                                                        hxc::String const& lower,
                                                                        hxc::String const& lowerKeyword) {
  auto const isSeparator = [](char32_t character) {
    return character == U'\t' || character == U' ' || character == U':' || character == U'\n' || character == U'\r';
  };
  if (text.length() < lowerKeyword.length() + 2) {
    return {hxc::String(), false};
  }
  int64_t const found = lower.findSubstring(lowerKeyword);
  if (found < 0) {
    return {hxc::String(), false};
  }
  // The line around the occurrence.
  int64_t lineStart = found;
  while (lineStart > 0 && lower[static_cast<uint64_t>(lineStart - 1)] != U'\n' &&
         lower[static_cast<uint64_t>(lineStart - 1)] != U'\r') {
    --lineStart;
  }
  int64_t lineEnd = found;
  while (lineEnd < static_cast<int64_t>(lower.length()) && lower[static_cast<uint64_t>(lineEnd)] != U'\n' &&
         lower[static_cast<uint64_t>(lineEnd)] != U'\r') {
    ++lineEnd;
  }
  for (int64_t index = lineStart; index < found; ++index) {
    char32_t const character = lower[static_cast<uint64_t>(index)];
    if (!isSeparator(character) && character != U'%') {
      return {hxc::String(), false};
    }
  }
  int64_t const after = found + static_cast<int64_t>(lowerKeyword.length());
  // The rest of the line, with its line end, must be longer than one character and begin with a
  // separator.
  int64_t const restEnd = lineEnd < static_cast<int64_t>(text.length()) ? lineEnd + 1 : lineEnd;
  if (restEnd - after <= 1 || !isSeparator(text[static_cast<uint64_t>(after)])) {
    return {hxc::String(), false};
  }
  int64_t first = after + 1;
  int64_t last = lineEnd;
  while (first < last && isSeparator(text[static_cast<uint64_t>(first)])) {
    ++first;
  }
  while (last > first && isSeparator(text[static_cast<uint64_t>(last - 1)])) {
    --last;
  }
  if (last <= first) {
    return {hxc::String(), false};
  }
  return {text.substring(static_cast<uint64_t>(first), static_cast<uint64_t>(last - first)), true};
}

} // namespace

// The name is given without its backslash. Whole names are compared, so "end" does not match
// \endinput.
bool LatexParser::matchCommand(char const* name) {
  _tokens.startBlock();
  ParserToken token;
  if (_tokens.getNext(token) && token.type == ZDParserTokenTypeCommand && tokenTextEquals(token, 1, name)) {
    _tokens.acceptBlock();
    return true;
  }
  _tokens.rejectBlock();
  return false;
}

bool LatexParser::matchTokenType(ZDParserTokenType type) {
  // Consumes exactly one token or none, which is why callers can try several types one after
  // another.
  _tokens.startBlock();
  ParserToken token;
  if (_tokens.getNext(token) && token.type == type) {
    _tokens.acceptBlock();
    return true;
  }
  _tokens.rejectBlock();
  return false;
}

// The flag says whether a command was there; the string alone would not, as a lone backslash gives
// an empty name.
std::pair<hxc::String, bool> LatexParser::commandToken(ParserToken& token) {
  _tokens.startBlock();
  if (_tokens.getNext(token) && token.type == ZDParserTokenTypeCommand) {
    _tokens.acceptBlock();
    return {_text.substring(token.start + 1, token.length == 0 ? 0 : token.length - 1), true};
  }
  _tokens.rejectBlock();
  return {hxc::String(), false};
}

bool LatexParser::matchStringToken(char const* text) {
  _tokens.startBlock();
  ParserToken token;
  // Only a text token that equals the whole string matches: a star joined to other text in one
  // token is not taken for the star of a command.
  if (_tokens.getNext(token) && token.type == ZDParserTokenTypeText && tokenTextEquals(token, 0, text)) {
    _tokens.acceptBlock();
    return true;
  }
  _tokens.rejectBlock();
  return false;
}

void LatexParser::eatWhitespaceAndComments() {
  // White space and comments may alternate in any number; the loop ends because each round
  // consumes a token.
  while (matchTokenType(ZDParserTokenTypeWhitespace) || matchTokenType(ZDParserTokenTypeComment)) {
  }
}

} // namespace zd
