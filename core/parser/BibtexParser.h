// zd::BibtexParser: the parser of BibTeX databases. Every entry the BibTeX file reader finds
// becomes a citation marker and a completion entry, which the root scope (it has no subscopes)
// files into the results. An entry keeps its key, its type and its place in the text; its fields
// are read from there when they are asked for (a citation's description when it is shown), so
// that a database of a hundred thousand entries is held as its index, not as its parsed fields,
// and with no scope for each entry. Counts no words and finds no traits.
//
// One parse per parser object, on one thread.
#pragma once

#include <memory>

#include "core/parser/Parser.h"

namespace zd {

class BibtexParser : public Parser {
public:
  void safeInit(std::shared_ptr<DocumentModel> const& model) override;
  // Null when the reader failed.
  [[nodiscard]] std::shared_ptr<ParserScope> parseResult() override;
  [[nodiscard]] bool completeParse() override;
  [[nodiscard]] int64_t wordCount() override { return 0; }
  [[nodiscard]] std::shared_ptr<ScopeTraits> scopeTraits() override { return nullptr; }

private:
  void doParse();

  bool _parsePending = false;
  std::shared_ptr<ParserScope> _rootScope;
};

} // namespace zd
