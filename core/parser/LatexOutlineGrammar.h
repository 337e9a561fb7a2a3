// zd::LatexOutlineGrammar: the block grammar of LaTeX over a token buffer, reading what the
// outline needs: sectioning commands (with their levels and titles, nested as LaTeX nests them)
// and labels. A hand-written recursive descent with backtracking: every rule opens a block on the
// token buffer and accepts it or rejects it, consuming nothing when it does not match.
//
// Two guards keep malformed text cheap: the rule nesting is capped (deeper material fails the
// rule that reached the cap, and is then read by the weaker alternatives as plain tokens), and an
// environment or group that failed at a token index is not tried again there. Thirty unclosed
// \begin{x} therefore cost a few passes over the text, not an exponential number.
//
// One parse per object, on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "common/core/String.h"
#include "core/parser/ParserStringTokeniser.h"
#include "core/parser/ParserTokenBuffer.h"

namespace zd {

// What a rule reading nested material needs to know of where it stands.
struct LatexParserContext {
  bool countWords = true;
  // Sectioning commands of a level lower than this open a nested block; 0: not recognised.
  int64_t structureLevel = 7;
  bool tolerateStrayBraces = false;
  // 0 plain, 1 environment body, 2 sectioning block inside an environment, 3 bracket group.
  int32_t mode = 0;
  hxc::String environmentName;
  bool starred = false;
};

// One finding of the outline grammar, in text order.
struct LatexOutlineItem {
  enum Kind : int32_t { Section = 0, Label = 1 };
  Kind kind = Section;
  int64_t level = 0;    // sections: 6 part ... 1 paragraph
  hxc::String name;     // sections: the command name ("section"); labels: the label
  hxc::String title;    // sections: the title argument as written, without its braces
  bool starred = false; // sections: \section*
  uint32_t start = 0;   // the command's position in the text
};

class LatexOutlineGrammar {
public:
  static constexpr int kMaximumRuleDepth = 200;

  LatexOutlineGrammar() = default;
  LatexOutlineGrammar(LatexOutlineGrammar const&) = delete;
  LatexOutlineGrammar& operator=(LatexOutlineGrammar const&) = delete;

  // Tokenises the text; tolerant roots read unmatched braces as plain tokens.
  void init(hxc::String const& text, bool rWoven, bool tolerant);
  // Parses once; true when the root block consumed every token.
  bool parse();

  [[nodiscard]] std::vector<LatexOutlineItem> const& items() const { return _items; }
  [[nodiscard]] uint32_t wordCount() const { return _tokens.wordCount(); }
  [[nodiscard]] std::shared_ptr<ScopeTraits> scopeTraits() const { return _tokens.scopeTraits(); }
  // How often a rule was entered; tests read it to show that malformed text stays cheap.
  [[nodiscard]] uint64_t ruleCalls() const { return _ruleCalls; }

  // The sectioning level of a command name: part/addpart 6, chapter/addchap 5, section/addsec 4,
  // subsection 3, subsubsection 2, paragraph 1, anything else 0.
  [[nodiscard]] static int64_t structureLevelOfCommand(hxc::String const& name);

private:
  // Counts rule nesting; a rule that would go deeper than the cap fails.
  class DepthGuard {
  public:
    explicit DepthGuard(LatexOutlineGrammar& grammar) : _grammar(grammar) {
      ++_grammar._ruleDepth;
      ++_grammar._ruleCalls;
    }
    ~DepthGuard() { --_grammar._ruleDepth; }
    DepthGuard(DepthGuard const&) = delete;
    DepthGuard& operator=(DepthGuard const&) = delete;
    [[nodiscard]] bool tooDeep() const { return _grammar._ruleDepth > kMaximumRuleDepth; }

  private:
    LatexOutlineGrammar& _grammar;
  };

  bool body(LatexParserContext const& context);
  bool bodyParseBlock(LatexParserContext const& context);
  bool text(LatexParserContext const& context);
  bool delimitedGroup(ZDParserTokenType open, ZDParserTokenType close, LatexParserContext const& context,
                      hxc::String* contents = nullptr);
  bool inlineMaths(LatexParserContext const& context);
  bool environment();
  bool beginOrEndEnvironment(char const* which, hxc::String& name, bool& starred);
  bool endEnvironmentStarred(hxc::String const& name, bool starred);
  bool sectioningCommand(LatexOutlineItem& item);
  bool command(LatexParserContext const& context);
  bool matchCommand(char const* name);
  bool matchTokenType(ZDParserTokenType type);
  bool matchStringToken(char const* text);
  void eatWhitespaceAndComments();
  // Rejects the innermost block and drops the findings recorded since it opened.
  void rejectBlockDroppingItems(size_t itemCount);

  [[nodiscard]] hxc::String tokenText(ParserToken const& token) const;

  hxc::String _text;
  ParserTokenBuffer _tokens;
  bool _tolerant = true;
  bool _parsed = false;
  bool _complete = false;
  std::vector<LatexOutlineItem> _items;
  int _ruleDepth = 0;
  uint64_t _ruleCalls = 0;
  // (token index, environment name) of environment attempts that failed for good.
  std::set<std::pair<uint64_t, hxc::String>> _failedEnvironments;
  // (token index, closing token type) of groups that failed.
  std::set<std::pair<uint64_t, ZDParserTokenType>> _failedGroups;
};

} // namespace zd
