// zd::GlobalSearchController: project-wide search for a plain text or a regular expression over
// every document of an open project, on a private serial queue, handing growing copies of what
// it found to a display; and replacement of matches, one at a time, through its delegate.
// zd::GlobalSearchControllerDelegate (the workspace controller) gives the documents and applies
// each replacement; zd::GlobalSearchDisplay (the search pane's adaptor) shows the results.
//
// A search:
//   - an empty search text clears the display at once and starts nothing;
//   - otherwise the generation counter moves on and the documents are taken (model, text, name)
//     on the calling thread, the application queue; the search itself runs later on the search
//     queue, reads the counter and the configuration when it begins, and stops as soon as the
//     counter has moved on (a newer request);
//   - plain text is compared ignoring diacritics and width always, and case unless the
//     configuration is case-sensitive; regular expressions are ECMAScript over UTF-8 (ASCII
//     letters fold when not case-sensitive), "^" matching at the search position and "$" only
//     at the end of the document; "^" or "$" alone is refused;
//   - matches never overlap; an empty match moves the position on by one code point;
//   - it stops after limit + 1 results, marking the outcome as ended early;
//   - deliveries run on the application queue in order: a copy of the outcome after the 1st, 2nd,
//     4th, ... result and after every document, then the completion calls.
//
// A replacement: `$1` ... in the replacement text stand for the match's groups. The delegate
// answers each replacement through a completion; the result is ticked with that answer and the
// answer goes on to the caller. A completion the delegate drops without answering counts as a
// failed replacement (answered on the application queue), so a replace-all always finishes.
// Replace-all works through the matches strictly one after another and reports true only when
// every one of them was replaced.
//
// Threads: startSearch, setConfiguration and the replace operations on the application queue.
// The counter and the configuration are atomics read on the search queue. The delegate and the
// display are held weakly; the queue's closures, results and replace closures hold the
// controller.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/String.h"
#include "core/workspace/GlobalSearchResult.h"

namespace hxc {
class Queue;
}

namespace zd {

class DocumentCommon;

class GlobalSearchControllerDelegate {
public:
  virtual ~GlobalSearchControllerDelegate() = default;

  // The documents to search, in search order; called on the application queue.
  [[nodiscard]] virtual std::vector<std::shared_ptr<DocumentCommon>> allDocumentCommons() = 0;
  // A search has ended.
  virtual void searchCompleted() = 0;
  // Replaces the result's present range by the text when it still holds what was matched, and
  // calls the completion once with whether it did.
  virtual void implementReplace(std::shared_ptr<GlobalSearchResult> result, hxc::String replacement,
                                std::function<void(bool)> completion) = 0;
};

class GlobalSearchDisplay {
public:
  virtual ~GlobalSearchDisplay() = default;

  // Shows the outcome in place of what was shown.
  virtual void updateSearchResults(std::shared_ptr<GlobalSearchOutcome> outcome) = 0;
  virtual void clearSearchResults() = 0;
  virtual void searchCompleted() = 0;
};

class GlobalSearchController : public std::enable_shared_from_this<GlobalSearchController> {
public:
  using Completion = std::function<void(bool)>;
  using ResultList = std::vector<std::shared_ptr<GlobalSearchResult>>;

  GlobalSearchController() = default;
  GlobalSearchController(GlobalSearchController const&) = delete;
  GlobalSearchController& operator=(GlobalSearchController const&) = delete;

  // Not case-sensitive, counter 0, a new search queue; the limit keeps its value.
  void safeInit(std::shared_ptr<GlobalSearchControllerDelegate> const& delegate,
                std::shared_ptr<GlobalSearchDisplay> const& display);

  void setConfiguration(GlobalSearchConfiguration configuration);
  [[nodiscard]] GlobalSearchConfiguration configuration() const;
  [[nodiscard]] int64_t generation() const { return _generation.load(); }

  void startSearch(GlobalSearchInput const& input);
  // The search itself, on the search queue, over the documents as they were taken.
  void startSearchOperationForInput(int64_t generation, GlobalSearchInput const& input,
                                    GlobalSearchConfiguration configuration,
                                    std::vector<GlobalSearchDocumentSnapshot> const& documents);

  // The completion (may be empty) receives the delegate's answer; false at once for a result
  // replaced before or with the delegate gone.
  void replaceWithCompletion(std::shared_ptr<GlobalSearchResult> const& result, hxc::String const& replacement,
                             Completion completion);
  // Every result of the outcome in its order; the completion (may be empty) is called once, after
  // the last, with true when every one was replaced.
  void replaceResultsWithCompletion(std::shared_ptr<GlobalSearchOutcome> const& outcome,
                                    hxc::String const& replacement, Completion completion);
  void internalReplaceResultsWithSuccessSoFarCompletion(ResultList results, hxc::String const& replacement,
                                                        bool successSoFar, Completion completion);

  // The replacement with "$1", "$2", ... replaced by the groups' texts, in ascending order, each
  // step working on the text of the step before.
  [[nodiscard]] static hxc::String replacementTextForGroups(hxc::String const& replacement,
                                                            std::vector<hxc::String> const& groups);

private:
  std::weak_ptr<GlobalSearchControllerDelegate> _delegate;
  std::weak_ptr<GlobalSearchDisplay> _display;
  std::atomic<bool> _caseSensitive{false};
  std::atomic<int64_t> _resultLimit{500};
  std::atomic<int64_t> _generation{0};
  std::shared_ptr<hxc::Queue> _searchQueue;
};

} // namespace zd
