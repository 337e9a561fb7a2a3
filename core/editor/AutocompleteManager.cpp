// zd::AutocompleteManager and zd::AutocompleteSuggestions (see AutocompleteManager.h).
#include "core/editor/AutocompleteManager.h"

#include <algorithm>

#include "core/editor/AutocompleteLookup.h"

namespace zd {

// Answers completion queries from two layers: a base container built on first use, and one
// container for each document path, filled from that document's parses. _start only resets the
// state and keeps a function that can supply the base; _base() runs it once, when a query first
// needs it. The lookups read the base first and then the documents in path order, so a base item
// wins over a document's item with the same key. suggestionsForPartialAtStage is the entry for
// text at the caret: it searches command names itself and hands brace arguments to
// autocompletesForFirstStagePartialSecondStage.
hxc::String const AutocompleteManager::kPlaceholderPath("ZDAutocompleteManager#Placeholderpath");

void AutocompleteSuggestions::safeInit(std::shared_ptr<AutocompletePartial> partial,
                                       std::vector<std::shared_ptr<AutocompleteItem>> items) {
  _partial = std::move(partial);
  _suggestions = std::move(items);
}

void AutocompleteManager::safeInit(std::shared_ptr<AutocompleteManagerDelegate> const& delegate) {
  // The lambda puts off the call to the shared database until _base() runs, while the shared
  // lookup is fetched at once.
  _start(delegate, [] { return BaseAutocompleteDatabase::sharedDatabase()->container(); },
         AutocompleteLookup::sharedLookup());
}

void AutocompleteManager::safeInit(std::shared_ptr<AutocompleteManagerDelegate> const& delegate,
                                   std::shared_ptr<AutocompleteItemContainer> const& baseDatabaseContainer,
                                   std::shared_ptr<AutocompleteLookup> const& store) {
  // The capture by value keeps the given container alive until _base() has merged it and drops the
  // source.
  _start(delegate, [baseDatabaseContainer] { return baseDatabaseContainer; }, store);
}

// Returns a reference to the member, so it holds only until _start resets the container. Without a
// source the result is an empty container, not null.
std::shared_ptr<AutocompleteItemContainer> const& AutocompleteManager::_base() {
  if (!_baseContainer) {
    _baseContainer = std::make_shared<AutocompleteItemContainer>();
    _baseContainer->safeInit();
    if (_baseSource) {
      _baseContainer->mergeInContainer(_baseSource());
      // Clearing the function releases whatever it captured; the built container is the guard
      // against a second merge.
      _baseSource = nullptr;
    }
    _baseContainer->rebuildAll();
  }
  return _baseContainer;
}

void AutocompleteManager::_start(std::shared_ptr<AutocompleteManagerDelegate> const& delegate,
                                 std::function<std::shared_ptr<AutocompleteItemContainer>()> baseSource,
                                 std::shared_ptr<AutocompleteLookup> const& store) {
  _baseContainer = nullptr;
  _baseSource = std::move(baseSource);
  _documentContainers.clear();
  // Cache entries hold iterators into _includeItemUse, so the two are emptied together, the cache
  // first.
  _includeItemCache.clear();
  _includeItemUse.clear();
  _graphicsPaths.clear();
  _delegate = delegate;
  _store = store;
}

void AutocompleteManager::absorbParseResultsGraphicsPathsForPath(
    std::shared_ptr<AutocompleteItemContainer> const& container, std::set<hxc::String> const& graphicsPaths,
    hxc::String const& filePath) {
  if (!container) {
    return;
  }
  hxc::String key = filePath;
  // Example: a parse with an empty path is filed under the placeholder; a later one for "/a/b.tex"
  // erases that entry and files its own, so a document that has just got a path is not answered
  // twice.
  if (filePath.length() == 0) {
    key = kPlaceholderPath;
  } else {
    _documentContainers.erase(kPlaceholderPath);
  }
  // Assignment replaces the items of the document's previous parse, while the graphics paths below
  // only accumulate until _start clears them.
  _documentContainers[key] = container;
  _graphicsPaths.insert(graphicsPaths.begin(), graphicsPaths.end());
}

AutocompleteManager::ItemList AutocompleteManager::secondStageItemsForFirstStage(hxc::String const& name) {
  // Base items come first and nothing is deduplicated: an item known to the base and to two
  // documents appears three times.
  ItemList items = _base()->secondStageItemsForFirstStage(name);
  for (auto const& [path, container] : _documentContainers) {
    ItemList const more = container->secondStageItemsForFirstStage(name);
    items.insert(items.end(), more.begin(), more.end());
  }
  return items;
}

std::shared_ptr<AutocompleteItemContainer> AutocompleteManager::fullContainer() {
  // Each call builds a new container, so the caller's changes to its set of items do not reach the
  // one _base() keeps.
  auto container = std::make_shared<AutocompleteItemContainer>();
  container->safeInit();
  container->mergeInContainer(_base());
  for (auto const& [path, document] : _documentContainers) {
    container->mergeInContainer(document);
  }
  return container;
}

std::shared_ptr<AutocompleteItem> AutocompleteManager::itemForCiteKey(hxc::String const& key) {
  // A database's entries make only the item asked for.
  if (auto item = _base()->citeItemForKey(key)) {
    return item;
  }
  // When two documents define the same key, the one whose path sorts first answers.
  for (auto const& [path, container] : _documentContainers) {
    if (auto item = container->citeItemForKey(key)) {
      return item;
    }
  }
  return nullptr;
}

std::shared_ptr<AutocompleteItem> AutocompleteManager::itemForLabel(hxc::String const& key) {
  // Labels are found by a linear scan with an exact key comparison, and the first match ends it.
  for (auto const& item : _base()->refItems()) {
    if (item->key() == key) {
      return item;
    }
  }
  for (auto const& [path, container] : _documentContainers) {
    for (auto const& item : container->refItems()) {
      if (item->key() == key) {
        return item;
      }
    }
  }
  return nullptr;
}

std::set<hxc::String> AutocompleteManager::citeCommands() { return _base()->citeAliases(); }
std::set<hxc::String> AutocompleteManager::refCommands() { return _base()->refAliases(); }
std::set<hxc::String> AutocompleteManager::imageIncludeCommands() { return _base()->imageIncludeAliases(); }

void AutocompleteManager::bumpItemPriority(std::shared_ptr<AutocompleteItem> const& item) {
  if (!item) {
    return;
  }
  // The priority rises even when there is no store or no lookup key; only the saving depends on
  // them.
  int64_t const priority = item->incrementPriority();
  hxc::String const lookupKey = item->lookupKey();
  if (lookupKey.length() > 0 && _store) {
    _store->setIntegerForKey(priority, lookupKey);
  }
}

AutocompleteManager::ItemList AutocompleteManager::autocompletesForFirstStagePartialSecondStage(
    hxc::String const& name, hxc::String const& fragment) {
  ItemList candidates;
  bool prefixCut = true;
  // The order of the branches decides for a name that is in more than one alias set: citation,
  // then include, then reference. Any other command gets its own second-stage items.
  if (_base()->citeAliases().count(name) > 0) {
    candidates = _base()->citeItems();
    for (auto const& [path, container] : _documentContainers) {
      ItemList const more = container->citeItems();
      candidates.insert(candidates.end(), more.begin(), more.end());
    }
  } else if (_base()->includeAliases().count(name) > 0) {
    candidates = autocompletesForIncludeFirstStagePartialSecondStage(name, fragment);
    // The include query has already matched the fragment against relative paths, so a second cut
    // by key could drop its answers.
    prefixCut = false;
  } else if (_base()->refAliases().count(name) > 0) {
    candidates = _base()->refItems();
    for (auto const& [path, container] : _documentContainers) {
      ItemList const more = container->refItems();
      candidates.insert(candidates.end(), more.begin(), more.end());
    }
  } else {
    candidates = secondStageItemsForFirstStage(name);
  }
  // The shared items keep their stage; the answer holds second-stage copies.
  for (auto& candidate : candidates) {
    if (candidate->stage() == AutocompleteItem::FirstStage) {
      // The copy replaces the slot in this local list, so the container goes on holding the
      // original.
      candidate = candidate->copySharingPriority();
      candidate->setStage(AutocompleteItem::SecondStage);
    }
  }
  // rangeWithPrefix answers with one contiguous run, which needs the keys in order. Items with
  // equal keys may end up in either order.
  std::sort(candidates.begin(), candidates.end(),
            [](auto const& a, auto const& b) { return hxc::String::orderedAlphabetically(a->key(), b->key()); });
  ItemList result;
  if (prefixCut && fragment.length() > 0) {
    hxc::Range const run = AutocompleteItem::rangeWithPrefix(candidates, fragment);
    if (run.location >= 0) {
      for (int64_t i = run.location; i < run.rangeEnd(); ++i) {
        // The run may hold keys that are a leading part of the fragment: only real prefixes count.
        if (candidates[static_cast<size_t>(i)]->key().hasPrefix(fragment)) {
          result.push_back(candidates[static_cast<size_t>(i)]);
        }
      }
    }
  } else {
    result = std::move(candidates);
  }
  // For "\begin{myenv" with no known environment of that prefix, the one answer is an item with
  // the key "myenv". Being unfinished it gets no closing brace in suggestionsForPartialAtStage, so
  // its title equals the typed text and passes the filter there.
  if (name == "begin" && result.empty()) {
    auto item = std::make_shared<AutocompleteItem>();
    item->safeInit();
    item->setType(AutocompleteItem::Command);
    item->setKey(fragment);
    item->setUnfinishedSecondStage(true);
    item->setStage(AutocompleteItem::SecondStage);
    item->setInsertGenerator(AutocompleteItem::closingEndGenerator());
    result.push_back(item);
  }
  return result;
}

AutocompleteManager::ItemList AutocompleteManager::suggestionsForPartialAtStage(
    std::shared_ptr<AutocompletePartial> const& partial, AutocompleteItem::Stage stage) {
  ItemList answer;
  // Bracket arguments are not command partials, and a second brace argument such as "\cmd{a}{b"
  // has a completed count of 1, so both get an empty answer.
  if (!partial || !partial->isCommandPartial() || partial->completedCurlyArgumentCount() >= 1) {
    return answer;
  }
  if (partial->isMultiStage()) {
    for (auto const& found : autocompletesForFirstStagePartialSecondStage(partial->firstStage(), partial->secondStage())) {
      // The title is this query's own: set it on a copy, never on the shared item.
      auto item = found->copySharingPriority();
      hxc::String closer;
      // With root "\cite{" and key "knuth84" the title becomes "\cite{knuth84}". An item that
      // brings its own insert generator keeps it.
      if (!item->unfinishedSecondStage()) {
        closer = "}";
        if (!item->insertGenerator()) {
          item->setInsertGenerator(AutocompleteItem::closingParenGenerator());
        }
      }
      item->setTitle(partial->autocompleteRoot() + item->key() + closer);
      if (item->replacementOverrideText().length() > 0) {
        item->setReplacementOverrideText(partial->autocompleteRoot() + item->replacementOverrideText() + closer);
      }
      if (item->stage() >= stage) {
        answer.push_back(item);
      }
    }
  } else {
    // Command items are passed on as the shared objects, without a copy, because nothing is set on
    // them here.
    auto collect = [&](std::shared_ptr<AutocompleteItemContainer> const& container) {
      ItemList const& sorted = container->sortedCommandItems();
      hxc::Range const run = AutocompleteItem::rangeWithPrefix(sorted, partial->firstStage());
      if (run.location < 0) {
        return;
      }
      for (int64_t i = run.location; i < run.rangeEnd(); ++i) {
        if (sorted[static_cast<size_t>(i)]->stage() >= stage) {
          answer.push_back(sorted[static_cast<size_t>(i)]);
        }
      }
    };
    collect(_base());
    for (auto const& [path, container] : _documentContainers) {
      collect(container);
    }
  }
  hxc::String const typed = partial->partialText();
  // The run from rangeWithPrefix can hold keys shorter than the typed name; comparing whole titles
  // with the typed text, backslash included, removes them.
  std::erase_if(answer, [&](auto const& item) { return !item->title().hasPrefix(typed); });
  return answer;
}

} // namespace zd
