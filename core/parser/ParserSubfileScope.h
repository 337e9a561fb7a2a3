// zd::ParserSubfileScope: the scope of one include of another file in a parse tree, bound to the
// file's zd::ParserSubfile. It survives pruning; it yields the outline's document marker for the
// included file and pulls the included document's results into the including document's; it
// lists the project's subfiles (depth first through the included documents' adopted trees); and
// it tells its model when the included file changes, so the including document is parsed again.
// Its class operations say which include commands name which include file type.
//
// Ownership: shared pointers (std::make_shared, then safeInit, which needs the shared owner). The
// scope holds its subfile strongly and is one of the subfile's owners for exactly its lifetime.
// Threads: made on the reparse queue and read on the application queue; the change observer
// runs on the thread that fires the subfile's observable (the application queue).
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "common/core/Deferred.h"
#include "common/core/String.h"
#include "core/parser/ParserScope.h"
#include "core/workspace/SearchPaths.h"

namespace zd {

class ParseResults;
class ParserSubfile;

class ParserSubfileScope : public ParserScope {
public:
  ParserSubfileScope() = default;
  ~ParserSubfileScope() override;

  using ParserScope::safeInit;
  // Stores the subfile, observes its changes and registers as its owner; std::bad_weak_ptr when
  // the scope is not owned by a shared pointer.
  void safeInit(std::shared_ptr<DocumentModelLocation> location, std::shared_ptr<ParserSubfile> subfile);
  [[nodiscard]] bool canPruneScope() const override { return false; }
  // The subfile, then the subfiles of the included document's adopted tree.
  void addSubfilesTo(std::vector<std::shared_ptr<ParserSubfile>>& subfiles) override;
  // A document marker for the loaded included file, then its results.
  void mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) override;
  [[nodiscard]] std::shared_ptr<ParserSubfile> const& subfile() const { return _subfile; }
  // Tells the model this scope lies in that the included file changed (nothing once the model
  // is gone).
  void notifyModelOfChange();
  // The parse that made this scope read the included document's results (null for none). On the
  // thread of that parse.
  void noteResultsRead(std::shared_ptr<ParseResults> const& read);
  // Whether the included document's results are now other than those its parse read, or its
  // parse read two different ones: the results that parse gives lack the latest. The notice of
  // the change may have come before its model listened (to a scope of a parse in flight, or of
  // none yet), so the adoption asks. Application queue, once the parse has ended.
  [[nodiscard]] bool resultsChangedSinceRead() const;
  // The include scopes of the tree, in text order (those of the included documents' trees not).
  static void addIncludeScopesOf(std::shared_ptr<ParserScope> const& scope,
                                 std::vector<std::shared_ptr<ParserSubfileScope>>& scopes);

  // The command names that include files of the type: types 1 and 2 (and any value outside the
  // ten) share the bibliography commands, type 9 has none.
  [[nodiscard]] static std::set<hxc::String> commandsForType(EZDDocumentIncludeFileType type);
  // The first type from 0 to 8 whose commands hold the name; 9 otherwise.
  [[nodiscard]] static EZDDocumentIncludeFileType typeForCommand(hxc::String const& name);
  // Images and other files (8, 9) open read-only.
  [[nodiscard]] static bool typeIsEditable(EZDDocumentIncludeFileType type);
  [[nodiscard]] static std::set<hxc::String> allCommands();

private:
  std::shared_ptr<ParserSubfile> _subfile;
  std::shared_ptr<hxc::Deferred> _observerToken;
  // Held weakly (a database's results are large): a change is a different owner, so results
  // freed and others made at the same address still count as changed.
  std::weak_ptr<ParseResults> _resultsRead;
  bool _resultsNoted = false;
  bool _readDifferentResults = false;
};

} // namespace zd
