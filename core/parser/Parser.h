// zd::Parser: the base of the document parsers (LaTeX, BibTeX, Markdown, plain text). A parser
// is bound to one model (in the background reparse, the model's parser copy) through the model's
// registry key and a root location over its whole text; it carries what the parse needs from
// outside (the workspace controllers that resolve included files, an approver of included
// files, the tolerant flag and the text ranges in which include commands must not be followed)
// and folds its scope tree, word count and traits into one zd::ParseResults.
//
// Ownership: shared pointers of the concrete class (std::make_shared, then safeInit). A parser
// lives for one parse and is used by one thread at a time; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "common/core/Range.h"

namespace zd {

class DocumentModel;
class DocumentModelLocation;
class DocumentSubfileLink;
class DocumentWorkspaceLink;
class ParseResults;
class ParserScope;
class ParserSubfileScope;
class ScopeTraits;

class Parser : public std::enable_shared_from_this<Parser> {
public:
  using SubfileApprover = std::function<bool(std::shared_ptr<DocumentSubfileLink> const&)>;

  Parser() = default;
  Parser(Parser const&) = delete;
  Parser& operator=(Parser const&) = delete;
  virtual ~Parser() = default;

  // Providers from the model's document (none without one), no avoided ranges, a tracking
  // location of the model as root, its key, and not tolerant.
  virtual void safeInit(std::shared_ptr<DocumentModel> const& model);
  [[nodiscard]] virtual std::shared_ptr<DocumentModelLocation> rootLocation() const { return _rootLocation; }
  // Runs the parse if it has not run; the root of the scope tree (null when the parse failed).
  [[nodiscard]] virtual std::shared_ptr<ParserScope> parseResult() { return nullptr; }
  // True when an approver is set and refuses the scope's subfile; a scope without a subfile is
  // never rejected.
  [[nodiscard]] virtual bool shouldRejectSubfileScope(std::shared_ptr<ParserSubfileScope> const& scope) const;
  // The model of the key; null once it left the registry.
  [[nodiscard]] virtual std::shared_ptr<DocumentModel> model() const;
  // Runs the parse if it has not run; whether it read the whole text.
  [[nodiscard]] virtual bool completeParse() { return false; }
  [[nodiscard]] virtual bool tolerant() const { return _tolerant; }
  virtual void setTolerant(bool tolerant) { _tolerant = tolerant; }
  [[nodiscard]] virtual int64_t wordCount() { return 0; }
  [[nodiscard]] virtual std::shared_ptr<ScopeTraits> scopeTraits() { return nullptr; }
  // A new location in this parser's model.
  [[nodiscard]] virtual std::shared_ptr<DocumentModelLocation> locationFromRange(hxc::Range range) const;
  // The tree's markers, items and traits into the results, then the tree is pruned; the word
  // count and the traits follow.
  virtual void actOnParseResults(std::shared_ptr<ParseResults> const& results);

  void setSubfileApprover(SubfileApprover approver) { _subfileApprover = std::move(approver); }
  [[nodiscard]] std::vector<std::shared_ptr<DocumentWorkspaceLink>> subfileProviders() const {
    return _subfileProviders;
  }
  void avoidFileInclusionFromRange(hxc::Range range) { _avoidedRanges.insert(range); }
  [[nodiscard]] std::set<hxc::Range> const& avoidedRanges() const { return _avoidedRanges; }
  // False when the location meets an avoided range (a caret at its very end does not count).
  [[nodiscard]] bool shouldConsiderLocationFinalised(std::shared_ptr<DocumentModelLocation> const& location) const;
  [[nodiscard]] uint64_t modelKey() const { return _modelKey; }

private:
  std::shared_ptr<DocumentModelLocation> _rootLocation;
  std::set<hxc::Range> _avoidedRanges;
  uint64_t _modelKey = 0;
  std::vector<std::shared_ptr<DocumentWorkspaceLink>> _subfileProviders;
  SubfileApprover _subfileApprover;
  bool _tolerant = false;
};

} // namespace zd
