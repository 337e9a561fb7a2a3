// zd::ParserScope: a node of the scope tree a parse builds: a stretch of the model's text (a
// location, so it follows edits), its children in text order and a weak link to its parent.
// Plain scopes serve as roots (every model carries an empty root over its tracking location) and
// as argument contents; the LaTeX analysis derives the sectioning, include, environment, marker,
// bibliography and command scopes from it.
//
// Ownership: always through shared pointers (std::make_shared, then safeInit); a parent owns its
// children, a child refers to its parent weakly. Re-parenting, mutateParseResults and
// fullEnvironmentDescription take a shared reference to the scope (std::bad_weak_ptr otherwise).
// Threads: a tree is built on one thread and handed over whole; scopes take no lock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/Range.h"
#include "common/core/String.h"

namespace zd {

class DocumentModel;
class DocumentModelLocation;
class ParseResults;
class ParserSubfile;

class ParserScope : public std::enable_shared_from_this<ParserScope> {
public:
  ParserScope() = default;
  ParserScope(ParserScope const&) = delete;
  ParserScope& operator=(ParserScope const&) = delete;
  virtual ~ParserScope() = default;

  [[nodiscard]] virtual bool canPruneScope() const { return true; }
  // Prunes the children first, then replaces each prunable child by its own children.
  virtual void pruneScope();
  virtual void safeInit(std::shared_ptr<DocumentModelLocation> location);
  virtual void addSubfilesTo(std::vector<std::shared_ptr<ParserSubfile>>& subfiles);
  // Pre-order: this scope's contribution, then each child's.
  virtual void mutateParseResults(std::shared_ptr<ParseResults> const& results);
  virtual void mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results);
  [[nodiscard]] virtual hxc::String scopeEnvironmentDescription() const { return hxc::String(); }

  [[nodiscard]] std::shared_ptr<ParserScope> superscope() const { return _superscope.lock(); }
  [[nodiscard]] std::vector<std::shared_ptr<ParserScope>> subscopes() const { return _subscopes; }
  // The children without a copy, for walks over large trees: valid while the children stay.
  [[nodiscard]] std::vector<std::shared_ptr<ParserScope>> const& subscopesInPlace() const { return _subscopes; }
  [[nodiscard]] std::shared_ptr<DocumentModelLocation> const& location() const { return _location; }
  [[nodiscard]] std::shared_ptr<DocumentModel> model() const;
  [[nodiscard]] hxc::String modelText() const;
  [[nodiscard]] bool containsRange(hxc::Range const& range) const;
  // Walks every descendant in pre-order until the function answers false (then answers false).
  bool callWithSubscopes(std::function<bool(std::shared_ptr<ParserScope> const&)> const& function);
  // Replaces the children at positions range (child indices, not text) by the new scopes.
  void replaceScopesInRangeWith(hxc::Range const& range, std::vector<std::shared_ptr<ParserScope>> const& scopes);
  void setSubscopes(std::vector<std::shared_ptr<ParserScope>> const& scopes);
  void addSubscope(std::shared_ptr<ParserScope> const& scope);
  void addSubscopes(std::vector<std::shared_ptr<ParserScope>> const& scopes);
  // Gives the marker (an outline marker is a location) a jump range: the command scope's current
  // range. The provider holds the command scope.
  static void addCommandJumpRangeToLatexMarker(std::shared_ptr<ParserScope> const& command,
                                               std::shared_ptr<DocumentModelLocation> const& marker);
  // The same with this scope's first child, when there is one and the model is treated as LaTeX.
  void addFirstCommandJumpRangeToLatexMarker(std::shared_ptr<DocumentModelLocation> const& marker);
  // The non-empty descriptions of this scope and its ancestors, outermost first, each + "\n".
  [[nodiscard]] hxc::String fullEnvironmentDescription();

private:
  std::shared_ptr<DocumentModelLocation> _location;
  std::vector<std::shared_ptr<ParserScope>> _subscopes;
  std::weak_ptr<ParserScope> _superscope;
};

} // namespace zd
