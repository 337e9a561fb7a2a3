// What a project-wide search finds: zd::GlobalSearchResult, one match (a document location that
// follows edits and remembers what it matched); zd::GlobalSearchResultSet, the matches of one
// file name; zd::GlobalSearchOutcome, the sets of one search keyed by file name. Also the two
// small values of a search, zd::GlobalSearchInput and zd::GlobalSearchConfiguration, and
// zd::GlobalSearchDocumentSnapshot, one document as a search reads it.
//
// Ownership: all three classes through shared pointers (std::make_shared, then safeInit). A
// result holds the controller that replaces it strongly; an outcome holds it weakly.
//
// Threads: an outcome and its sets are built on the search controller's queue and only read
// there; the display receives copies (own maps and vectors, shared results). After creation
// only a result's ticked state and controller change, on the application queue. The text of a
// result (leading and trailing text, plain title, present model text) is read from its document
// model and therefore on the application queue only; everything a search computes at creation
// (matched text, line number, file name) comes from the snapshot it was given. No lock here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/core/Observable.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/documents/DocumentModelLocation.h"

namespace zd {

class DocumentCommon;
class DocumentModel;
class GlobalSearchController;

// What the user asked for: the search text and whether it is a regular expression.
struct GlobalSearchInput {
  hxc::String searchText;
  bool treatAsRegex = false;
};

// How a search compares and how many results it keeps (it stops after limit + 1).
struct GlobalSearchConfiguration {
  bool caseSensitive = false;
  int64_t resultLimit = 500;
};

// One document as it stood when a search was asked for, taken on the application queue, so that
// the search queue never reads the document's own state.
struct GlobalSearchDocumentSnapshot {
  std::shared_ptr<DocumentModel> model;
  hxc::String text;
  // The document's display name (last path component); empty for an untitled document.
  hxc::String fileName;
  hxc::String modelPath;

  // Application queue. A document without a model gives a snapshot without one.
  [[nodiscard]] static GlobalSearchDocumentSnapshot ofDocument(std::shared_ptr<DocumentCommon> const& document);
  // Application queue: the model's present text and names.
  [[nodiscard]] static GlobalSearchDocumentSnapshot ofModel(std::shared_ptr<DocumentModel> const& model);
};

class GlobalSearchResult : public DocumentModelLocation {
public:
  // The location's own initialisers stay available; a result made through them has no matched
  // text, groups or line.
  using DocumentModelLocation::safeInit;

  // Application queue: reads the model's present text.
  void safeInit(std::shared_ptr<DocumentModel> const& model, hxc::Range range, GlobalSearchConfiguration configuration,
                std::vector<hxc::String> groups);
  // Any thread: the matched text, line and file name come from the snapshot; the location is
  // registered with the snapshot's model. A line number above 0 is taken as the match's line
  // (a search counts lines as it goes); otherwise the snapshot's text is counted from its start.
  void safeInit(GlobalSearchDocumentSnapshot const& document, hxc::Range range,
                GlobalSearchConfiguration configuration, std::vector<hxc::String> groups, int64_t lineNumber = 0);

  void setController(std::shared_ptr<GlobalSearchController> const& controller) { _controller = controller; }
  [[nodiscard]] std::shared_ptr<GlobalSearchController> controller() const { return _controller; }
  [[nodiscard]] std::vector<hxc::String> groups() const { return _groups; }
  [[nodiscard]] GlobalSearchConfiguration configuration() const { return _configuration; }
  [[nodiscard]] hxc::String const& matchedText() const { return _matchedText; }

  // True once a replacement of this match succeeded.
  [[nodiscard]] bool ticked() const { return _ticked; }
  // Stores the flag, then posts the change notification (whether or not the flag changed).
  void setTicked(bool ticked);
  // Fires the change observable on the application queue.
  void postChangeNotification();
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& changeObservable() const { return _changeObservable; }

  // Whether the given text is what was matched: exactly for a case-sensitive search, else after
  // lower-casing both.
  [[nodiscard]] bool originalIsEquivalentToString(hxc::String const& text) const;
  // Up to 20 code points before the match on its line, and after it; empty once the document is
  // closed. Application queue.
  [[nodiscard]] hxc::String leadingText() const;
  [[nodiscard]] hxc::String trailingText() const;
  // Leading text, the present text of the match, trailing text.
  [[nodiscard]] hxc::String plainTitle() const;
  // The document's display name when the search found the match, "Untitled" for none.
  [[nodiscard]] hxc::String fileName() const;
  // The path of the model's document when the search found the match.
  [[nodiscard]] hxc::String const& filePath() const { return _filePath; }
  // 1-based line of the match's start at creation; does not follow later edits.
  [[nodiscard]] int64_t lineNumber() const { return _lineNumber; }

private:
  hxc::String _matchedText;
  bool _ticked = false;
  int64_t _lineNumber = 0;
  GlobalSearchConfiguration _configuration;
  std::vector<hxc::String> _groups;
  std::shared_ptr<hxc::BaseObservable<>> _changeObservable = std::make_shared<hxc::BaseObservable<>>();
  std::shared_ptr<GlobalSearchController> _controller;
  hxc::String _fileName;
  hxc::String _filePath;
};

class GlobalSearchResultSet : public std::enable_shared_from_this<GlobalSearchResultSet> {
public:
  void safeInit(hxc::String const& filePath);

  [[nodiscard]] hxc::String const& filePath() const { return _filePath; }
  [[nodiscard]] hxc::String displayName() const { return _filePath.lastPathComponent(); }
  void addResult(std::shared_ptr<GlobalSearchResult> const& result);
  // Sorted by line (results of one line keep the order in which they were added) on first read
  // after an addition.
  [[nodiscard]] std::vector<std::shared_ptr<GlobalSearchResult>> const& results();
  // A new set with its own vector; the results are shared.
  [[nodiscard]] std::shared_ptr<GlobalSearchResultSet> copy() const;
  // A copy as above, made once per addition: outcome copies handed to the display in a row share
  // the copy of a set that did not change between them (the display uses them on one queue).
  [[nodiscard]] std::shared_ptr<GlobalSearchResultSet> copyForDelivery() const;

private:
  bool _sorted = true;
  hxc::String _filePath;
  std::vector<std::shared_ptr<GlobalSearchResult>> _results;
  mutable std::shared_ptr<GlobalSearchResultSet> _lastCopy;
};

class GlobalSearchOutcome : public std::enable_shared_from_this<GlobalSearchOutcome> {
public:
  // Returns false to stop the walk.
  using Visitor = std::function<bool(std::shared_ptr<GlobalSearchResult> const& result, uint64_t setIndex,
                                     uint64_t resultIndex)>;

  void safeInit();

  [[nodiscard]] bool endedEarly() const { return _endedEarly; }
  void setEndedEarly(bool endedEarly) { _endedEarly = endedEarly; }
  [[nodiscard]] std::shared_ptr<GlobalSearchController> controller() const { return _controller.lock(); }
  // Stores the controller weakly and gives it to every result already held.
  void setController(std::shared_ptr<GlobalSearchController> const& controller);
  // Files the result under its file name, making the set on first need.
  void addResult(std::shared_ptr<GlobalSearchResult> const& result);
  // The sets ordered by lower-cased display name.
  [[nodiscard]] std::vector<std::shared_ptr<GlobalSearchResultSet>> resultSets() const;
  // Every result, sets in resultSets order, results in line order, until the visitor says false.
  void foreach(Visitor const& visitor) const;
  [[nodiscard]] int64_t numberOfSearchResults();
  // A new outcome holding copies of the sets (shared results); a set unchanged since the last
  // copy is shared with that copy.
  [[nodiscard]] std::shared_ptr<GlobalSearchOutcome> copy() const;

private:
  std::map<hxc::String, std::shared_ptr<GlobalSearchResultSet>> _resultSets;
  int64_t _cachedResultCount = -1;
  std::weak_ptr<GlobalSearchController> _controller;
  bool _endedEarly = false;
};

} // namespace zd
