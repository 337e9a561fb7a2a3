/*
 * Holds what a search found and prepares it for display. A snapshot freezes a document's text and
 * names, a result keeps one match, a set gathers the results under one file name, and an outcome
 * groups the sets. Adding a result sorts nothing; order is made when results() or resultSets() is
 * asked for. Copies made for the display share the result objects, and share whole sets that did
 * not change between two deliveries. The matched text, line and names come from the snapshot,
 * while the context around a match is read from the model as it is now.
 */
#include "core/workspace/GlobalSearchResult.h"

#include <algorithm>
#include <utility>

#include "common/core/CharacterSet.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"

namespace zd {

namespace {

constexpr int64_t kGlobalSearchContextLength = 20;

// A text of its own, not a window on the (possibly large) text it came from, which a substring
// would keep alive for as long as the result lives.
hxc::String globalSearchDetachedSubstring(hxc::String const& text, hxc::Range range) {
  return hxc::String(text.substringFromRange(range).getStdString());
}

} // namespace

GlobalSearchDocumentSnapshot GlobalSearchDocumentSnapshot::ofDocument(std::shared_ptr<DocumentCommon> const& document) {
  GlobalSearchDocumentSnapshot snapshot;
  if (!document) {
    return snapshot;
  }
  snapshot.model = document->model();
  if (snapshot.model) {
    snapshot.text = snapshot.model->contents();
    snapshot.modelPath = snapshot.model->modelPath();
  }
  snapshot.fileName = document->fileDisplayName();
  return snapshot;
}

GlobalSearchDocumentSnapshot GlobalSearchDocumentSnapshot::ofModel(std::shared_ptr<DocumentModel> const& model) {
  GlobalSearchDocumentSnapshot snapshot;
  snapshot.model = model;
  if (!model) {
    return snapshot;
  }
  snapshot.text = model->contents();
  snapshot.modelPath = model->modelPath();
  // The document's name is preferred, as in ofDocument, so results made either way carry the same
  // file name and fall into the same set.
  if (auto document = model->documentCommon()) {
    snapshot.fileName = document->fileDisplayName();
  } else {
    snapshot.fileName = model->fileDisplayName();
  }
  return snapshot;
}

// ---- GlobalSearchResult ----

void GlobalSearchResult::safeInit(std::shared_ptr<DocumentModel> const& model, hxc::Range range,
                                  GlobalSearchConfiguration configuration, std::vector<hxc::String> groups) {
  safeInit(GlobalSearchDocumentSnapshot::ofModel(model), range, configuration, std::move(groups));
}

// The range counts in document.text, the text that was searched. The matched text and the line are
// taken from there and not from the model, whose contents may have changed since.
void GlobalSearchResult::safeInit(GlobalSearchDocumentSnapshot const& document, hxc::Range range,
                                  GlobalSearchConfiguration configuration, std::vector<hxc::String> groups,
                                  int64_t lineNumber) {
  if (document.model) {
    DocumentModelLocation::safeInit(document.model, range);
  } else {
    setRangeValue(range);
  }
  _groups = std::move(groups);
  _configuration = configuration;
  _ticked = false;
  _matchedText = globalSearchDetachedSubstring(document.text, range);
  if (lineNumber > 0) {
    _lineNumber = lineNumber;
  } else {
    // A negative start is treated as 0. lineForIndex counts lines from 0, hence the added 1.
    int64_t const start = range.location < 0 ? 0 : range.location;
    _lineNumber = document.text.lineForIndex(static_cast<unsigned long>(start)) + 1;
  }
  _fileName = document.fileName;
  _filePath = document.modelPath;
}

void GlobalSearchResult::setTicked(bool ticked) {
  _ticked = ticked;
  postChangeNotification();
}

void GlobalSearchResult::postChangeNotification() {
  // Requires that a shared_ptr owns the result. The closure keeps it alive until the observers
  // have been told, on the application queue, whichever thread made the change.
  std::shared_ptr<GlobalSearchResult> self = std::static_pointer_cast<GlobalSearchResult>(shared_from_this());
  hxc::QueueManager::applicationQueue()->dispatch([self] { self->_changeObservable->notify(); });
}

// Compares with the text as it was matched, under the case rule of that search: "Foo" and "FOO"
// are equivalent only if it was not case-sensitive.
bool GlobalSearchResult::originalIsEquivalentToString(hxc::String const& text) const {
  if (_configuration.caseSensitive) {
    return _matchedText == text;
  }
  return _matchedText.lowercase() == text.lowercase();
}

hxc::String GlobalSearchResult::leadingText() const {
  std::shared_ptr<DocumentModel> found = model();
  hxc::Range const current = range();
  if (!found || current.location < 0) {
    return hxc::String();
  }
  // The model may have become shorter than the stored range, so the start is held inside its
  // contents.
  int64_t const matchStart = std::min(current.location, found->contentsLength());
  int64_t const count = std::min(matchStart, kGlobalSearchContextLength);
  hxc::String const window = found->substringWithRange(hxc::Range(matchStart - count, static_cast<uint64_t>(count)));
  int64_t const lastBreak = window.findLastCharacterInSet(hxc::CharacterSet::newlineSet());
  // With matchStart 50 the window covers 30 to 50. A last break at window index 12 puts the start
  // at 30 + 12 + 1 = 43, leaving 7 characters; without a break the start is 30. With matchStart 5
  // the window is just the 5 characters before the match.
  int64_t const start = lastBreak >= 0 ? matchStart - count + lastBreak + 1 : matchStart - count;
  return found->substringWithRange(hxc::Range(start, static_cast<uint64_t>(matchStart - start)));
}

hxc::String GlobalSearchResult::trailingText() const {
  std::shared_ptr<DocumentModel> found = model();
  hxc::Range const current = range();
  if (!found || current.location < 0) {
    return hxc::String();
  }
  int64_t const total = found->contentsLength();
  int64_t const matchEnd = std::min(current.rangeEnd(), total);
  int64_t count = kGlobalSearchContextLength;
  // Near the end less than a full window remains: with total 100 and matchEnd 90, 90 + 20 >= 100
  // cuts the count to 10. A match that ends the document gives a count of 0.
  if (matchEnd + kGlobalSearchContextLength >= total) {
    count = total - matchEnd;
  }
  hxc::String const window = found->substringWithRange(hxc::Range(matchEnd, static_cast<uint64_t>(count)));
  int64_t const firstBreak = window.findFirstCharacterInSet(hxc::CharacterSet::newlineSet());
  // The index of the first break is also the number of characters before it, so a break directly
  // after the match gives an empty text.
  if (firstBreak >= 0) {
    count = firstBreak;
  }
  return found->substringWithRange(hxc::Range(matchEnd, static_cast<uint64_t>(count)));
}

// The context on both sides stops at line breaks, so a break in the title can come only from
// modelText().
hxc::String GlobalSearchResult::plainTitle() const { return leadingText() + modelText() + trailingText(); }

hxc::String GlobalSearchResult::fileName() const {
  return _fileName.length() == 0 ? hxc::String("Untitled") : _fileName;
}

// ---- GlobalSearchResultSet ----

void GlobalSearchResultSet::safeInit(hxc::String const& filePath) {
  _filePath = filePath;
  _results.clear();
  _sorted = true;
}

void GlobalSearchResultSet::addResult(std::shared_ptr<GlobalSearchResult> const& result) {
  _results.push_back(result);
  _sorted = false;
  // The cached copy is out of date now. Copies handed out before stay as they were, and the next
  // delivery makes a new one.
  _lastCopy.reset();
}

// Sorts in place on demand, so a call can change the set. The returned reference must not be
// relied on across a later addResult.
std::vector<std::shared_ptr<GlobalSearchResult>> const& GlobalSearchResultSet::results() {
  if (!_sorted) {
    // By line, and on one line in the order of addition.
    std::vector<std::pair<int64_t, size_t>> order;
    order.reserve(_results.size());
    for (size_t i = 0; i < _results.size(); ++i) {
      order.emplace_back(_results[i]->lineNumber(), i);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::shared_ptr<GlobalSearchResult>> sorted;
    sorted.reserve(_results.size());
    for (auto const& [line, index] : order) {
      sorted.push_back(std::move(_results[index]));
    }
    _results = std::move(sorted);
    _sorted = true;
  }
  return _results;
}

std::shared_ptr<GlobalSearchResultSet> GlobalSearchResultSet::copy() const {
  auto copied = std::make_shared<GlobalSearchResultSet>();
  copied->_filePath = _filePath;
  copied->_sorted = _sorted;
  copied->_results = _results;
  return copied;
}

std::shared_ptr<GlobalSearchResultSet> GlobalSearchResultSet::copyForDelivery() const {
  // An unchanged set is copied once and that copy is shared by the outcomes that follow, so a
  // delivery copies only sets that have grown. A delivered set must therefore not be added to.
  if (!_lastCopy) {
    _lastCopy = copy();
  }
  return _lastCopy;
}

// ---- GlobalSearchOutcome ----

void GlobalSearchOutcome::safeInit() {
  _resultSets.clear();
  _cachedResultCount = -1;
  _endedEarly = false;
}

void GlobalSearchOutcome::setController(std::shared_ptr<GlobalSearchController> const& controller) {
  _controller = controller;
  foreach([&controller](std::shared_ptr<GlobalSearchResult> const& result, uint64_t, uint64_t) {
    result->setController(controller);
    return true;
  });
}

void GlobalSearchOutcome::addResult(std::shared_ptr<GlobalSearchResult> const& result) {
  result->setController(_controller.lock());
  _cachedResultCount = -1;
  hxc::String const key = result->fileName();
  // operator[] puts in a null pointer for a new name, which is how the first result of a set is
  // recognised.
  std::shared_ptr<GlobalSearchResultSet>& set = _resultSets[key];
  if (!set) {
    set = std::make_shared<GlobalSearchResultSet>();
    set->safeInit(result->filePath());
  }
  set->addResult(result);
}

std::vector<std::shared_ptr<GlobalSearchResultSet>> GlobalSearchOutcome::resultSets() const {
  struct KeyedSet {
    hxc::String name;
    size_t index;
    std::shared_ptr<GlobalSearchResultSet> set;
  };
  std::vector<KeyedSet> keyed;
  keyed.reserve(_resultSets.size());
  for (auto const& [key, set] : _resultSets) {
    keyed.push_back(KeyedSet{set->displayName().lowercase(), keyed.size(), set});
  }
  // Equal lower-cased names keep the order of their keys.
  std::sort(keyed.begin(), keyed.end(), [](KeyedSet const& a, KeyedSet const& b) {
    if (hxc::String::orderedAlphabetically(a.name, b.name)) {
      return true;
    }
    // Here neither name comes first, so the index decides, which keeps the order strict and
    // repeatable although std::sort is not stable.
    return !hxc::String::orderedAlphabetically(b.name, a.name) && a.index < b.index;
  });
  std::vector<std::shared_ptr<GlobalSearchResultSet>> sets;
  sets.reserve(keyed.size());
  for (auto& entry : keyed) {
    sets.push_back(std::move(entry.set));
  }
  return sets;
}

// Visits the sets in display order and each set's results by line. A visitor that returns false
// ends the whole walk, not just the current set. It must not add results, since the inner loop
// reads the set's own vector.
void GlobalSearchOutcome::foreach(Visitor const& visitor) const {
  std::vector<std::shared_ptr<GlobalSearchResultSet>> const sets = resultSets();
  for (uint64_t setIndex = 0; setIndex < sets.size(); ++setIndex) {
    auto const& results = sets[setIndex]->results();
    for (uint64_t resultIndex = 0; resultIndex < results.size(); ++resultIndex) {
      if (!visitor(results[resultIndex], setIndex, resultIndex)) {
        return;
      }
    }
  }
}

int64_t GlobalSearchOutcome::numberOfSearchResults() {
  if (_cachedResultCount >= 0) {
    return _cachedResultCount;
  }
  int64_t count = 0;
  for (auto const& [key, set] : _resultSets) {
    count += static_cast<int64_t>(set->results().size());
  }
  _cachedResultCount = count;
  return count;
}

std::shared_ptr<GlobalSearchOutcome> GlobalSearchOutcome::copy() const {
  auto copied = std::make_shared<GlobalSearchOutcome>();
  copied->_endedEarly = _endedEarly;
  // Set directly instead of through setController, since the result objects are shared with this
  // outcome and were given the controller there.
  copied->_controller = _controller;
  copied->_cachedResultCount = _cachedResultCount;
  // The keys come in order, so each goes in at the end without a comparison.
  for (auto const& [key, set] : _resultSets) {
    copied->_resultSets.emplace_hint(copied->_resultSets.end(), key, set->copyForDelivery());
  }
  return copied;
}

} // namespace zd
