// zd::MarkdownParser and zd::PlainTextParser: the light parsers of Markdown and plain-text
// documents. One pass over the characters counts words (maximal runs of letters) and notices
// Japanese and combining characters; the Markdown parser also turns "#" headings into an outline
// of structure scopes, each spanning its whole section.
//
// Characters are whole code points (U+20023 is not "#"). One thread at a time; the model is read
// through its own operations.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/Range.h"
#include "core/parser/Parser.h"

namespace zd {

class ParserCharacterPass;

class PlainTextParser : public Parser {
public:
  void safeInit(std::shared_ptr<DocumentModel> const& model) override;
  [[nodiscard]] std::shared_ptr<ParserScope> parseResult() override;
  [[nodiscard]] bool completeParse() override { return true; }
  [[nodiscard]] int64_t wordCount() override { return static_cast<int64_t>(_wordCount); }
  [[nodiscard]] std::shared_ptr<ScopeTraits> scopeTraits() override { return _scopeTraits; }
  // The pass again, with fresh traits, count and result.
  void recalculateParse();

private:
  std::shared_ptr<ParserScope> _rootScope;
  std::shared_ptr<ScopeTraits> _scopeTraits;
  uint64_t _wordCount = 0;
};

class MarkdownParser : public Parser {
public:
  void safeInit(std::shared_ptr<DocumentModel> const& model) override;
  [[nodiscard]] std::shared_ptr<ParserScope> parseResult() override;
  [[nodiscard]] bool completeParse() override { return true; }
  [[nodiscard]] int64_t wordCount() override { return static_cast<int64_t>(_wordCount); }
  [[nodiscard]] std::shared_ptr<ScopeTraits> scopeTraits() override { return _scopeTraits; }
  void recalculateParse();
  // New structure scopes for the given ones (non-structure scopes dropped), each running from its
  // start to the next one's start, the last to the end of the enclosing range.
  [[nodiscard]] std::vector<std::shared_ptr<ParserScope>> recursivelyFixStructureScopesEnclosingRange(
      std::vector<std::shared_ptr<ParserScope>> const& scopes, hxc::Range enclosing);

private:
  std::shared_ptr<ParserScope> _rootScope;
  std::shared_ptr<ScopeTraits> _scopeTraits;
  uint64_t _wordCount = 0;
};

} // namespace zd
