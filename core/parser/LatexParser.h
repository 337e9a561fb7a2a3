// zd::LatexParser: the parser of LaTeX (and R-woven LaTeX) documents. The whole text is
// tokenised once into a token buffer; every grammar rule opens a backtracking block on it, tries
// to read its construct and accepts (keeps what it read and the words it counted) or rejects
// (consumes nothing). The result is a scope tree: sectioning blocks nested by level, environments,
// commands with their arguments, groups, and the markers of magic comments; plus the word count
// of running text and the typesetting traits the tokeniser noticed. Nothing is ever reported as a
// syntax error: malformed text falls back to weaker readings.
//
// Two guards keep malformed text cheap: rule nesting is capped (kMaximumRuleDepth; deeper material
// fails the rule that reached the cap and is read again as plain tokens), and an environment or
// group that failed at a token index is not tried there again. Thirty unclosed \begin{x} therefore
// cost a few passes over the text instead of an exponential number.
//
// A parser parses once, on the first parseResult or completeParse, on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/String.h"
#include "core/parser/ParseResults.h"
#include "core/parser/Parser.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ParserTokenBuffer.h"
#include "core/workspace/SearchPaths.h"

namespace zd {

class Marker;
class ParserCommandTemplate;
class ParserSubfile;
class ParserSubfileScope;

// What a rule reading nested material needs to know of where it stands.
struct LatexParserContext {
  // Text tokens read under this context count words.
  bool countWords = true;
  // Sectioning commands of a level lower than this open a nested block; 0: not recognised.
  int64_t structureLevel = 7;
  // A brace that opens no well-formed group is read as a plain token instead of ending the block.
  bool tolerateStrayBraces = false;
  // 0 plain, 1 environment body, 2 sectioning block inside an environment, 3 bracket group.
  int32_t mode = 0;
  hxc::String environmentName;
  bool starred = false;
};

// The three kinds of maths: $...$ (and $$...$$), \[...\], \(...\).
enum ZDParserMathType : int32_t {
  ZDParserMathTypeDollar = 0,
  ZDParserMathTypeBracket = 1,
  ZDParserMathTypeParenthesis = 2,
};

class LatexParser : public Parser {
public:
  // The process-wide table of commands, verbatim names and character sets every parser reads
  // (LatexParserConstCore.h).
  class ConstCore;

  static constexpr int kMaximumRuleDepth = 200;

  using Parser::safeInit;
  // Tokenises the model's text now (R-woven: the chunk-aware tokeniser).
  void safeInit(std::shared_ptr<DocumentModel> const& model, bool rWoven);
  [[nodiscard]] std::shared_ptr<ParserScope> parseResult() override;
  [[nodiscard]] bool completeParse() override;
  [[nodiscard]] int64_t wordCount() override { return _tokens.wordCount(); }
  [[nodiscard]] std::shared_ptr<ScopeTraits> scopeTraits() override { return _tokens.scopeTraits(); }
  void actOnParseResults(std::shared_ptr<ParseResults> const& results) override;
  [[nodiscard]] virtual bool fullScopeStructure() const { return _fullScopeStructure; }
  virtual void setFullScopeStructure(bool enabled) { _fullScopeStructure = enabled; }

  // How many commands that no rule knows and that have no arguments get scopes of their own in
  // one parse (see bareCommandScope).
  static constexpr uint64_t kOwnBareCommandScopes = 4096;
  // How often a rule was entered; tests read it to show that malformed text stays cheap.
  [[nodiscard]] uint64_t ruleCalls() const { return _ruleCalls; }
  [[nodiscard]] std::vector<MissingParserFile> const& missingFiles() const { return _missingFiles; }

  // The argument after a magic-comment keyword (case-insensitive), preceded on its line only by
  // separators (tab, space, colon, line ends) and percent signs and followed by a separator;
  // trimmed. Found is false when there is none or it is empty.
  [[nodiscard]] static std::pair<hxc::String, bool> extractCleanArgumentFromComment(hxc::String const& text,
                                                                                    hxc::String const& keyword);
  // A TODO or outline marker for comment text (without its percent sign) at start; null for
  // none.
  [[nodiscard]] std::shared_ptr<Marker> markerFromCommentTextStringStart(hxc::String const& text, int64_t start);

  // An include scope for one file name through the document's subfile providers (the first that
  // answers), unless the approver of this parse refuses it; otherwise null, recording a missing
  // file for a TeX source or bibliography that should have been found.
  std::shared_ptr<ParserSubfileScope> subfileScopePathAdjustmentAppendAdjustmentLocationOfTypeOriginatingSubfile(
      hxc::String const& path, hxc::String const& adjustment, bool appendAdjustment,
      std::shared_ptr<DocumentModelLocation> const& location, EZDDocumentIncludeFileType type,
      std::shared_ptr<ParserSubfile> const& originatingSubfile);

private:
  class DepthGuard {
  public:
    explicit DepthGuard(LatexParser& parser) : _parser(parser) {
      ++_parser._ruleDepth;
      ++_parser._ruleCalls;
    }
    ~DepthGuard() { --_parser._ruleDepth; }
    DepthGuard(DepthGuard const&) = delete;
    DepthGuard& operator=(DepthGuard const&) = delete;
    [[nodiscard]] bool tooDeep() const { return _parser._ruleDepth > kMaximumRuleDepth; }

  private:
    LatexParser& _parser;
  };

  void ensureParsed();
  // The items of a block; none only in mode 1 (no end found) or beyond the depth cap. A block
  // makes no scope of its own: every caller (the root, a sectioning block, an environment, a
  // group) takes its items as the children of its own scope.
  std::optional<std::vector<std::shared_ptr<ParserScope>>> body(LatexParserContext const& context);
  std::shared_ptr<ParserScope> bodyParseBlock(LatexParserContext const& context);
  bool text(LatexParserContext const& context);
  // A group from the opening to the closing token: a plain scope whose children are the items
  // of its inner block.
  std::shared_ptr<ParserScope> delimitedScopeStartEndContext(ZDParserTokenType open, ZDParserTokenType close,
                                                             LatexParserContext const& context);
  // The items between the delimiters, without a scope of their own (command arguments).
  std::optional<std::vector<std::shared_ptr<ParserScope>>> delimitedContents(ZDParserTokenType open,
                                                                              ZDParserTokenType close,
                                                                              LatexParserContext const& context);
  // Maths of the first kind that matches: a plain scope over it whose subscopes are the commands
  // and brace groups inside. Its text counts no words, magic comments in it do nothing, and
  // environments are not recognised in it; a token it cannot hold (a dollar sign inside \[ or
  // \(, a stray closing brace) makes it fail.
  std::shared_ptr<ParserScope> inlineMaths(LatexParserContext const& context);
  // A command scope from `start` to the reading position, whose arguments' contents are its subscopes.
  std::shared_ptr<ParserCommand> makeCommandScope(uint32_t start, hxc::String const& name, bool starred,
                                                  std::vector<ParserCommandArgument> arguments);
  // What a command stands for that no rule knows and that has no arguments. A scope of that kind
  // gives nothing to the parse results and is pruned from the tree after them: past the first
  // kOwnBareCommandScopes of a parse, such commands share one scope of this parse without a
  // location (a source of a million "\relax" lines made a million scopes and locations, most of
  // the parse's time and memory). Conditionals and their \else and \fi always keep theirs:
  // the walk over the engines' branches reads them.
  [[nodiscard]] std::shared_ptr<ParserScope> bareCommandScope(uint32_t start, hxc::String const& name);
  std::shared_ptr<ParserScope> mathsOfTypeContext(ZDParserMathType kind, LatexParserContext const& context);
  std::shared_ptr<ParserScope> mathsOfTypeDisplayContext(ZDParserMathType kind, bool display,
                                                         LatexParserContext const& context);
  bool matchMathsDelimiter(ZDParserMathType kind, bool closing, bool display);
  std::shared_ptr<ParserScope> environment();
  // \verb, \lstinline, \mintinline, \path, \Configure and \regexp with their delimited argument,
  // read raw: a bare command over both; null, consuming nothing, when the argument does not end
  // on its line.
  std::shared_ptr<ParserScope> inlineVerbatim();
  // From a one-character opening token to the next token that repeats it (a text token of that
  // character, or a token of the opening's own type; with allowCurlyClose an opening brace is
  // also closed by a closing brace).
  bool hardDelimitedBlockAllowCurlyClose(bool allowCurlyClose);
  // \path's |...| (curly false) and \Configure's {...} up to the first closing brace.
  bool pipeDelimitedVerbBlock();
  bool curlyDelimitedVerbBlock();
  bool delimitedVerbatimArgument(char32_t openCharacter, ZDParserTokenType openType, bool curly);
  // "|...|" after \MakeShortVerb\|: a plain scope over it, its text neither parsed nor counted;
  // null, consuming nothing, when the next token is no such character or the text does not end on
  // its line (the character is then read as text).
  std::shared_ptr<ParserScope> shortVerbatim();
  // \MakeShortVerb (also starred) and \DeleteShortVerb (name token already read) with their one
  // character command, bare or braced: makes the character a short verbatim delimiter from here
  // on, or stops that; null, consuming nothing more, without such an argument.
  std::shared_ptr<ParserScope> shortVerbDeclaration(hxc::String const& name, uint32_t start, bool make);
  // After \newenvironment, \renewenvironment, \DefineVerbatimEnvironment or \lstnewenvironment
  // (name token already read): when the environment it defines is a verbatim one (fancyvrb's and
  // listings' own declarations, or a begin code that opens verbatim text), its name is learnt,
  // so that its body is read as verbatim text. Reads ahead in the text; consumes nothing.
  void learnVerbatimEnvironment(hxc::String const& name);
  [[nodiscard]] bool isVerbatimEnvironment(hxc::String const& name) const;
  [[nodiscard]] bool verbatimTokenEndsLine(ParserToken const& token) const;
  // Whether white space holds a blank line (two line ends).
  [[nodiscard]] bool whitespaceEndsParagraph(ParserToken const& token) const;
  // Whether the token holds the closing character of verbatim text opened by a one-character
  // text delimiter: the character alone, a one-character command of it ("\|"), or a comment
  // holding it (the percent sign is no comment there).
  [[nodiscard]] bool verbatimTokenClosesOn(ParserToken const& token, char32_t delimiter) const;
  bool beginOrEndEnvironment(char const* which, hxc::String& name, bool& starred);
  std::shared_ptr<ParserScope> endEnvironmentStarred(hxc::String const& name, bool starred);
  // A verbatim environment's body, read raw up to its end: the end command, or null, consuming
  // nothing, when the text ends first. The end is the one the environment was opened with (a
  // starred verbatim environment ends at the starred end, as every other environment does); the
  // environment takes the end command as its child directly, so no scope is made around it.
  std::shared_ptr<ParserScope> closeVerbatimEnvironment(hxc::String const& name, bool starred);
  // The block rule's sectioning step: a sectioning command with its star, optional short title
  // and title, read with the structure family (matchCommandTemplateContext); null otherwise. The
  // level comes from the name first, so that a command of no level costs no string.
  std::shared_ptr<ParserCommand> sectioningCommand(LatexParserContext const& context, int64_t& level);
  std::shared_ptr<ParserScope> command(LatexParserContext const& context);
  // A command of a known family (its name token already read): the include families, then the
  // command table; null, consuming nothing more, when none matches.
  std::shared_ptr<ParserCommand> knownCommand(hxc::String const& name, uint32_t start, LatexParserContext const& context);
  // An include command: the first include family whose command is read and names a file, with an
  // include scope below it for each file name that resolves (resolveIncludeCommand); null,
  // consuming nothing more, otherwise. Tried by the command rule once the name token is read
  // (also inside maths), rather than as a block step of its own that reads the token again: each
  // command token is read and named once for all the rules.
  std::shared_ptr<ParserCommand> includeCommand(hxc::String const& name, uint32_t start,
                                                LatexParserContext const& context);
  // A command the family claims, whose name token the caller read at start, with its star and
  // arguments; null, consuming nothing more, when the family does not claim the name or a
  // mandatory argument is missing. (The callers read the name token once for every rule that
  // may know it, so this rule does not read it again.)
  std::shared_ptr<ParserCommand> matchCommandTemplateContext(std::shared_ptr<ParserCommandTemplate> const& family,
                                                             hxc::String const& name, uint32_t start,
                                                             LatexParserContext const& context);
  // The family's star and arguments after the name, white space and comments before each: false,
  // consuming nothing, when a mandatory argument is missing. Whether the star was there is told
  // in starred.
  bool commandArgumentsContext(std::shared_ptr<ParserCommandTemplate> const& family, LatexParserContext const& context,
                               std::vector<ParserCommandArgument>& arguments, bool& starred);
  // "\detokenize{...}" (name token already read): one scope up to the first closing brace,
  // holding the command, its text not parsed; null, consuming nothing more, without the braces.
  std::shared_ptr<ParserScope> detokenize(uint32_t start, LatexParserContext const& context);
  // A braceless argument: after white space and comments, for a file name the run of text tokens
  // (fileNameTextTokens), else one text or command token; absent otherwise.
  ParserCommandArgument argTokenEatingWhitespace(std::shared_ptr<ParserCommandArgumentTemplate> const& shape,
                                                 bool fileName);
  // The run of adjacent text tokens that an unbraced file name is, up to a blank, brace, command
  // or comment: "\input supp-mis.tex" names supp-mis.tex, as TeX reads it, whatever characters
  // the run holds. False, consuming nothing, when the next token is no text.
  bool fileNameTextTokens(hxc::String& text);
  // One comment token (consumed says whether there was one) and the scope of its magic meaning.
  std::shared_ptr<ParserScope> comment(bool* consumed = nullptr);
  // \graphicspath's list: a plain scope over the braced list whose subscopes are one plain scope
  // per braced folder; a folder holds only text, white space and comments (its words do not
  // count); null, consuming nothing, otherwise.
  std::shared_ptr<ParserScope> graphicsPathArguments(LatexParserContext const& context);
  std::shared_ptr<ParserScope> graphicsPathArgument(LatexParserContext const& context);
  // Gives the include command an include scope below it for each of its file names that
  // resolves (LatexParserIncludes.cpp).
  void resolveIncludeCommand(std::shared_ptr<ParserCommand> const& command);
  // Drops the missing files recorded by readings that were rejected since (the token buffer's
  // journal).
  void keepStandingMissingFiles();
  // Reads "[...]" (a square shape) or "{...}" after white space and comments; an absent argument
  // of the shape when it is not there.
  ParserCommandArgument argument(std::shared_ptr<ParserCommandArgumentTemplate> const& shape,
                                 LatexParserContext const& context);
  bool matchCommand(char const* name);
  bool matchTokenType(ZDParserTokenType type);
  bool matchStringToken(char const* text);
  // The next token's name (its text after the backslash) when it is a command token; otherwise
  // the empty string and false, consuming nothing. The token itself is told in token.
  std::pair<hxc::String, bool> commandToken(ParserToken& token);
  void eatWhitespaceAndComments();
  [[nodiscard]] hxc::String tokenText(ParserToken const& token) const;
  // A command token's name in ASCII (other characters as "?"), for table lookups.
  [[nodiscard]] std::string commandName(ParserToken const& token) const;
  // Whether the token's text from skip on is exactly the ASCII text.
  [[nodiscard]] bool tokenTextEquals(ParserToken const& token, uint32_t skip, char const* ascii) const;
  [[nodiscard]] bool tokenTextEquals(ParserToken const& token, uint32_t skip, hxc::String const& text) const;
  [[nodiscard]] std::shared_ptr<ParserScope> plainScope(uint32_t start,
                                                        std::vector<std::shared_ptr<ParserScope>> const& children);

  ParserTokenBuffer _tokens;
  std::shared_ptr<ConstCore const> _core;
  hxc::String _text;
  std::shared_ptr<ParserScope> _rootScope;
  // The TODO comments after \end{document}, which the root scope holds after the document's.
  std::vector<std::shared_ptr<ParserScope>> _scopesAfterTheDocument;
  bool _parsed = false;
  bool _parseComplete = false;
  bool _fullScopeStructure = false;
  std::vector<MissingParserFile> _missingFiles;
  std::shared_ptr<ParserScope> _bareCommandScope; // made on first need (bareCommandScope)
  uint64_t _bareCommands = 0;
  int _ruleDepth = 0;
  uint64_t _ruleCalls = 0;
  std::set<std::pair<uint64_t, hxc::String>> _failedEnvironments;
  std::set<std::pair<uint64_t, ZDParserTokenType>> _failedGroups;
  // The short verbatim delimiters in force: declared in the text read so far or by a file it
  // included (known once that file was parsed).
  std::set<char32_t> _shortVerbCharacters;
  // The verbatim environments the text read so far (or a file it included) defined.
  std::set<hxc::String> _verbatimEnvironments;
};

} // namespace zd
