// Doubles of the project-wide search's delegate (the workspace controller) and display (the search
// pane), and a rig of open documents in a scratch folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/workspace/GlobalSearchController.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {

class SearchTestDelegate : public GlobalSearchControllerDelegate {
public:
  // How a replacement is answered: applied at once (as the workspace controller does through the
  // editor), refused, never answered (a document that cannot be shown), or applied later on the
  // application queue.
  enum class Answer { Replace, Refuse, Drop, Later };

  std::vector<std::shared_ptr<DocumentCommon>> allDocumentCommons() override {
    ++listings;
    return documents;
  }
  void searchCompleted() override { ++completions; }
  void implementReplace(std::shared_ptr<GlobalSearchResult> result, hxc::String replacement,
                        std::function<void(bool)> completion) override {
    replacements.push_back(replacement.getStdString());
    Answer const how = policy ? policy(*result) : answer;
    switch (how) {
    case Answer::Replace:
      completion(apply(*result, replacement));
      break;
    case Answer::Refuse:
      completion(false);
      break;
    case Answer::Drop:
      break;
    case Answer::Later:
      hxc::QueueManager::applicationQueue()->dispatch(
          [result, replacement, completion] { completion(apply(*result, replacement)); });
      break;
    }
  }

  // The workspace controller's checks before it replaces: the document is open, the range fits
  // and still holds what was found.
  static bool apply(GlobalSearchResult const& result, hxc::String const& replacement) {
    std::shared_ptr<DocumentModel> model = result.model();
    hxc::Range const range = result.range();
    if (!model || range.location < 0 || range.rangeEnd() > model->contentsLength() ||
        !result.originalIsEquivalentToString(model->substringWithRange(range))) {
      return false;
    }
    model->replaceCharactersInRangeWithString(range, replacement);
    return true;
  }

  std::vector<std::shared_ptr<DocumentCommon>> documents;
  Answer answer = Answer::Replace;
  std::function<Answer(GlobalSearchResult const&)> policy;
  std::vector<std::string> replacements;
  int listings = 0;
  int completions = 0;
};

class SearchTestDisplay : public GlobalSearchDisplay {
public:
  void updateSearchResults(std::shared_ptr<GlobalSearchOutcome> outcome) override { updates.push_back(outcome); }
  void clearSearchResults() override { ++clears; }
  void searchCompleted() override { ++completions; }

  // The result counts of the deliveries, in order.
  std::vector<int64_t> deliveredCounts() const {
    std::vector<int64_t> counts;
    for (auto const& outcome : updates) {
      counts.push_back(outcome->numberOfSearchResults());
    }
    return counts;
  }

  std::vector<std::shared_ptr<GlobalSearchOutcome>> updates;
  int clears = 0;
  int completions = 0;
};

// Open documents over files of a scratch folder, a controller with a delegate and a display.
class SearchRig {
public:
  SearchRig() {
    delegate = std::make_shared<SearchTestDelegate>();
    display = std::make_shared<SearchTestDisplay>();
    controller = std::make_shared<GlobalSearchController>();
    controller->safeInit(delegate, display);
  }

  std::shared_ptr<DocumentCommon> addDocument(std::string const& name, std::string const& text) {
    std::string const path = folder.path(name);
    writeFile(path, text);
    auto [document, error] = FileDocumentBackend::open(hxc::String(path.c_str()));
    if (document) {
      delegate->documents.push_back(document);
    }
    return document;
  }

  // Starts a search and serves the application queue until the display hears that it ended.
  bool search(std::string const& text, bool regex = false) {
    GlobalSearchInput input;
    input.searchText = hxc::String(text.c_str());
    input.treatAsRegex = regex;
    int const before = display->completions;
    controller->startSearch(input);
    return runMainLoopUntil([&] { return display->completions > before; });
  }

  std::shared_ptr<GlobalSearchOutcome> lastOutcome() const {
    return display->updates.empty() ? nullptr : display->updates.back();
  }

  // Code-point starts of the last outcome's results, in outcome order.
  std::vector<int64_t> starts() const {
    std::vector<int64_t> found;
    if (auto outcome = lastOutcome()) {
      outcome->foreach([&found](std::shared_ptr<GlobalSearchResult> const& result, uint64_t, uint64_t) {
        found.push_back(result->range().location);
        return true;
      });
    }
    return found;
  }

  ScratchFolder folder;
  std::shared_ptr<SearchTestDelegate> delegate;
  std::shared_ptr<SearchTestDisplay> display;
  std::shared_ptr<GlobalSearchController> controller;
};

} // namespace zd::test
