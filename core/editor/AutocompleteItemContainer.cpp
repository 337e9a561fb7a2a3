// zd::AutocompleteItemContainer and zd::BaseAutocompleteDatabase (see AutocompleteItemContainer.h).
#include "core/editor/AutocompleteItemContainer.h"

#include <algorithm>
#include <mutex>

#include "common/core/CharacterSet.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "core/editor/AutocompleteLookup.h"
#include "core/libraries/SymbolTable.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

namespace {

// The index of the last occurrence of the target, searching from the start without overlap.
int64_t autocompleteLastOccurrence(hxc::String const& text, hxc::String const& target) {
  // Found indexes count from the start of the whole text, so the next search begins right after
  // the match. The target must not be empty, since its length is what moves the search on. In
  // "a@b@c" the target "@" is found at 1 and then at 3, and 3 is returned; -1 means no match.
  int64_t last = -1;
  uint64_t from = 0;
  while (from < text.length()) {
    int64_t const found =
        text.findSubstringInRange(target, hxc::Range(static_cast<int64_t>(from), text.length() - from));
    if (found < 0) {
      break;
    }
    last = found;
    from = static_cast<uint64_t>(found) + target.length();
  }
  return last;
}

hxc::String autocompleteTrimmed(hxc::String const& text) {
  return text.stringByTrimming(hxc::CharacterSet::whitespaceSet());
}

} // namespace

// The alias sets are not cleared here. The stale flags make the next accessor refill them, just as
// the two-stage names are refilled before use.
void AutocompleteItemContainer::safeInit() {
  _citeKeys.clear();
  _refKeys.clear();
  _commandKeys.clear();
  _citeItemList.clear();
  _waitingCiteEntries.clear();
  _refItemList.clear();
  _commandItemList.clear();
  _sortedCommandItemList.clear();
  _identities.clear();
  _secondStageItems.clear();
  _twoStageDictionary.clear();
  _twoStageCommandNames.clear();
  _aliasesStale = true;
  _twoStageDictionaryStale = true;
  _sortedCommandItemListValid = false;
}

std::shared_ptr<hxc::BaseError<>> AutocompleteItemContainer::loadFileContents(hxc::String const& text) {
  return loadFileContents(text, AutocompleteLookup::sharedLookup(), SymbolTable::sharedTable());
}

std::shared_ptr<hxc::BaseError<>> AutocompleteItemContainer::loadFileContents(
    hxc::String const& text, std::shared_ptr<AutocompleteLookup> const& store,
    std::shared_ptr<SymbolTable> const& symbols) {
  // Priorities saved under lookup keys are read once for the whole text. With no store the map
  // stays empty and the stars in the lines decide; a failed read is logged and loading goes on.
  std::map<hxc::String, int64_t> stored;
  if (store && !store->lookupAllKeys(stored)) {
    hxc::cerr << "AutocompleteItemContainer::loadFileContents(): Error looking up all keys" << std::endl;
  }
  // Symbols go in before the lines, and the first item with a key stays. A line naming a symbol's
  // command therefore only adds its priority to the symbol's item, which keeps its thumbnail and
  // description.
  _loadSymbols(symbols);
  hxc::String contents = text;
  contents.hint(hxc::String::RandomAccess);
  std::vector<std::pair<hxc::String, int64_t>> unstored;
  for (hxc::String const& line : contents.lines()) {
    _loadLine(line, stored, unstored);
  }
  // Star priorities of keys the store did not know are handed over in one call after the loop, so
  // a later load finds them as stored values.
  if (store) {
    store->setIntegersForKeys(unstored);
  }
  // Unusable lines are skipped, so the result is null on every path.
  return nullptr;
}

void AutocompleteItemContainer::_loadSymbols(std::shared_ptr<SymbolTable> const& symbols) {
  if (!symbols) {
    return;
  }
  for (auto const& category : symbols->categories()) {
    for (auto const& symbol : category->symbols()) {
      // Only an equivalent that starts with a backslash can be offered as a command. "\alpha"
      // gives the key and lookup key "alpha" and the title "\alpha"; an equivalent such as "+" is
      // passed over.
      hxc::String const code = symbol->latexEquivalent();
      if (code.length() == 0 || code.at(0) != U'\\') {
        continue;
      }
      auto item = std::make_shared<AutocompleteItem>();
      item->safeInit();
      item->setLookupKey(code.substringFromIndex(1));
      item->setKey(code.substringFromIndex(1));
      item->setTitle(code);
      item->setType(AutocompleteItem::Command);
      item->setThumbnailImage(symbol->image());
      reformatDescription(item);
      addItem(item);
    }
  }
}

// Reads one line of the form "first:**name | description @ defined in @@ redefined in", where all
// but the name may be absent. The parts are cut off from the right, so each later search sees only
// what is left. Blank lines and lines starting with "%" are ignored.
void AutocompleteItemContainer::_loadLine(hxc::String const& rawLine, std::map<hxc::String, int64_t> const& stored,
                                          std::vector<std::pair<hxc::String, int64_t>>& unstored) {
  hxc::String line = autocompleteTrimmed(rawLine);
  if (line.length() == 0 || line.at(0) == U'%') {
    return;
  }
  // An identity line makes one command stand for another. In "=citet:cite" the colon is at 6, so
  // the five characters from 1 give the name "citet" and the rest gives the value "cite". Neither
  // part is trimmed further, and a later line for the same name replaces the earlier value.
  if (line.at(0) == U'=') {
    int64_t const colon = line.findCharacter(U':');
    if (colon < 0) {
      hxc::cerr << "Autocomplete item container init: couldn't find separator in the identity line: " << line
                << std::endl;
      return;
    }
    _identities[line.substring(1, static_cast<unsigned long>(colon - 1))] =
        line.substringFromIndex(static_cast<unsigned long>(colon + 1));
    _aliasesStale = true;
    _twoStageDictionaryStale = true;
    return;
  }

  hxc::String redefinedIn;
  hxc::String definedIn;
  // The double mark has to be cut off before the single one is looked for, because a search for
  // "@" would otherwise stop at the second character of "@@". The last occurrence counts, so an
  // earlier "@" may stand in the description.
  if (int64_t const at = autocompleteLastOccurrence(line, "@@"); at >= 0) {
    redefinedIn = autocompleteTrimmed(line.substringFromIndex(static_cast<unsigned long>(at + 2)));
    line = line.substringToIndex(static_cast<unsigned long>(at));
  }
  if (int64_t const at = autocompleteLastOccurrence(line, "@"); at >= 0) {
    definedIn = autocompleteTrimmed(line.substringFromIndex(static_cast<unsigned long>(at + 1)));
    line = line.substringToIndex(static_cast<unsigned long>(at));
  }
  hxc::String head;
  hxc::String description;
  if (int64_t const bar = line.findCharacter(U'|'); bar >= 0) {
    description = autocompleteTrimmed(line.substringFromIndex(static_cast<unsigned long>(bar + 1)));
    head = autocompleteTrimmed(line.substringToIndex(static_cast<unsigned long>(bar)));
  } else {
    head = autocompleteTrimmed(line);
  }
  // The first colon parts the stages: "begin:itemize" gives the first stage "begin" and the name
  // "itemize". Without a colon the first stage stays empty, which marks an ordinary command in the
  // steps below.
  hxc::String firstStage;
  hxc::String name = head;
  if (int64_t const colon = head.findCharacter(U':'); colon >= 0) {
    firstStage = head.substringToIndex(static_cast<unsigned long>(colon));
    name = head.substringFromIndex(static_cast<unsigned long>(colon + 1));
  }
  // Each star before the name is worth 10, so "begin:**itemize" starts with priority 20 under the
  // name "itemize". The stars must follow the colon, as they are counted on the name and not on
  // the first stage.
  int64_t starPriority = 0;
  uint64_t stars = 0;
  while (stars < name.length() && name.at(stars) == U'*') {
    ++stars;
    starPriority += 10;
  }
  name = name.substringFromIndex(static_cast<unsigned long>(stars));

  auto item = std::make_shared<AutocompleteItem>();
  item->safeInit();
  item->setKey(name);
  hxc::String const lookupKey = AutocompleteItem::lookupKeyForFirstStageSecondStage(firstStage, name);
  item->setLookupKey(lookupKey);
  if (firstStage == "begin") {
    item->setInsertGenerator(AutocompleteItem::closingEndGenerator());
  }
  // A stored priority wins over the stars, even when it is lower, so that what use has built up is
  // not reset by the file. Only a starred key without a stored value is queued for the store.
  if (auto const found = stored.find(lookupKey); found != stored.end()) {
    item->setPriority(found->second);
  } else if (starPriority > 0) {
    item->setPriority(starPriority);
    unstored.emplace_back(lookupKey, starPriority);
  }
  item->setType(AutocompleteItem::Command);
  if (firstStage.length() == 0) {
    item->setTitle(hxc::String("\\") + name);
  }
  // What follows the first "e.g.", in whatever case, becomes the template. In "Use e.g.
  // \frac{a}{b}" the marker is at 4, the text from 8 on is taken and trimmed, and "\frac{a}{b}"
  // remains. The description itself keeps the example.
  if (int64_t const example = description.lowercase().findSubstring("e.g."); example >= 0) {
    hxc::String const templateText =
        autocompleteTrimmed(description.substringFromIndex(static_cast<unsigned long>(example + 4)));
    if (templateText.length() > 0) {
      item->setTemplateInsert(templateText);
    }
  }
  hxc::String descriptionText = description;
  if (definedIn.length() > 0) {
    descriptionText.appendString(hxc::String("\n\n") + GLM()->definedIn() + hxc::String(": ") + definedIn);
  }
  if (redefinedIn.length() > 0) {
    descriptionText.appendString(hxc::String("\n\n") + GLM()->redefinedIn() + hxc::String(": ") + redefinedIn);
  }
  // Everything goes into a single segment, which lets reformatDescription recognise a description
  // of one character. An added "defined in" note makes the text longer, so it then stays bold.
  if (descriptionText.length() > 0) {
    AutocompleteDescription displayed;
    displayed.appendAsSegment(descriptionText, AutocompleteDescriptionSegment::Bold);
    item->setDisplayedDescription(displayed);
  }
  if (firstStage.length() > 0) {
    addSecondStageForFirstStage(item, firstStage);
  } else {
    reformatDescription(item);
    addItem(item);
  }
}

// Pairs the key set with the list it guards; addItem keeps the two in step, and code that removes
// an item must take its key out as well. A value outside the enumeration gives null pointers,
// which addItem rejects.
std::pair<std::set<hxc::String>*, AutocompleteItemContainer::ItemList*>
AutocompleteItemContainer::_listsForType(AutocompleteItem::Type type) {
  switch (type) {
  case AutocompleteItem::Cite:
    return {&_citeKeys, &_citeItemList};
  case AutocompleteItem::Ref:
    return {&_refKeys, &_refItemList};
  case AutocompleteItem::Command:
    return {&_commandKeys, &_commandItemList};
  }
  return {nullptr, nullptr};
}

// The first item with a key is kept and true is returned. A later one with the same key and type
// is dropped, but the kept item takes its priority when higher: 0 meeting 20 becomes 20. The kept
// item may also be held by other containers, which then see the raised priority too.
bool AutocompleteItemContainer::addItem(std::shared_ptr<AutocompleteItem> const& item) {
  if (!item) {
    return false;
  }
  auto [keys, list] = _listsForType(item->type());
  if (keys == nullptr) {
    return false;
  }
  hxc::String const key = item->key();
  if (keys->insert(key).second) {
    list->push_back(item);
    // Only a new key can upset the sorted copy; merging a duplicate changes a priority, not a key.
    if (item->type() == AutocompleteItem::Command) {
      _sortedCommandItemListValid = false;
    }
    return true;
  }
  for (auto const& existing : *list) {
    if (existing->key() == key) {
      existing->mergeInItem(item);
      break;
    }
  }
  return false;
}

// No check for duplicates happens here, as they are settled when the entries are filed or looked
// up. A null entry is ignored.
void AutocompleteItemContainer::addCiteEntry(std::shared_ptr<AutocompleteCiteEntry> entry) {
  if (entry) {
    _waitingCiteEntries.push_back(std::move(entry));
  }
}

// Turns the waiting entries into items, in the order they were added. This makes an item for each
// of them, so it is left until a caller needs the full list. The waiting list is swapped out
// first, so it is already empty while addItem runs.
void AutocompleteItemContainer::_fileWaitingCiteEntries() {
  if (_waitingCiteEntries.empty()) {
    return;
  }
  std::vector<std::shared_ptr<AutocompleteCiteEntry>> waiting;
  waiting.swap(_waitingCiteEntries);
  _citeItemList.reserve(_citeItemList.size() + waiting.size());
  for (auto const& entry : waiting) {
    addItem(entry->citeItem());
  }
}

// Filed items are asked first and waiting entries after them in order, which is the precedence
// filing would give. Only the matching entry makes its item, and it stays in the waiting list;
// since an entry gives the same item each time, later filing yields the one returned here.
std::shared_ptr<AutocompleteItem> AutocompleteItemContainer::citeItemForKey(hxc::String const& key) const {
  if (_citeKeys.count(key) != 0) {
    for (auto const& item : _citeItemList) {
      if (item->key() == key) {
        return item;
      }
    }
  }
  for (auto const& entry : _waitingCiteEntries) {
    if (entry->citeKey() == key) {
      return entry->citeItem();
    }
  }
  return nullptr;
}

// Reports each citation key once without making the items of waiting entries. A waiting key is
// passed over when it is already filed or was seen earlier among the waiting ones. The visitor
// must not add to this container, because its lists are being iterated.
void AutocompleteItemContainer::forEachCitation(
    std::function<void(hxc::String const& key, std::shared_ptr<DocumentModelLocation> const& place)> const& visit) const {
  for (auto const& item : _citeItemList) {
    visit(item->key(), item->modelLocation());
  }
  if (_waitingCiteEntries.empty()) {
    return;
  }
  std::set<hxc::String> seen;
  for (auto const& entry : _waitingCiteEntries) {
    hxc::String const& key = entry->citeKey();
    if (_citeKeys.count(key) == 0 && seen.insert(key).second) {
      visit(key, entry->citeLocation());
    }
  }
}

// Unlike addItem, a duplicate here is dropped whole and its priority is not merged. The same key
// may occur under different first stages.
bool AutocompleteItemContainer::addSecondStageForFirstStage(std::shared_ptr<AutocompleteItem> const& item,
                                                            hxc::String const& firstStage) {
  if (!item) {
    return false;
  }
  auto& items = _secondStageItems[firstStage];
  if (!items.emplace(item->key(), item).second) {
    return false;
  }
  _twoStageDictionaryStale = true;
  return true;
}

void AutocompleteItemContainer::mergeInContainer(std::shared_ptr<AutocompleteItemContainer> const& other) {
  // Merging a container into itself would insert the waiting list's own range into that list,
  // which std::vector does not allow.
  if (!other || other.get() == this) {
    return;
  }
  // A braced list is evaluated from left to right, so refItems() brings the other container's
  // two-stage dictionary up to date before its command list is copied. Moving the command list
  // ahead of it could copy commands that have not yet received their brace.
  for (ItemList const& list : {other->_citeItemList, other->refItems(), other->_commandItemList}) {
    for (auto const& item : list) {
      addItem(item);
    }
  }
  // The entries are shared as they are, so merging a large database makes none of its items.
  _waitingCiteEntries.insert(_waitingCiteEntries.end(), other->_waitingCiteEntries.begin(),
                             other->_waitingCiteEntries.end());
  // An identity already present here stays, so across merged containers the first value wins,
  // while within one loaded text the last one does.
  for (auto const& [name, value] : other->_identities) {
    if (_identities.emplace(name, value).second) {
      _aliasesStale = true;
      _twoStageDictionaryStale = true;
    }
  }
  for (auto const& [firstStage, items] : other->_secondStageItems) {
    auto found = _secondStageItems.find(firstStage);
    if (found == _secondStageItems.end()) {
      _secondStageItems.emplace(firstStage, items);
      _twoStageDictionaryStale = true;
      continue;
    }
    for (auto const& [key, item] : items) {
      if (found->second.emplace(key, item).second) {
        _twoStageDictionaryStale = true;
      }
    }
  }
}

// Asking for the description runs its maker if one is pending. The style is changed in the item
// itself, so call this before the item is filed and shared.
void AutocompleteItemContainer::reformatDescription(std::shared_ptr<AutocompleteItem> const& item) {
  auto& segments = item->displayedDescription().segments();
  if (segments.size() == 1 && segments[0].text.length() == 1) {
    segments[0].style = AutocompleteDescriptionSegment::LargeGlyph;
  }
}

// The flags are separate because new second-stage items outdate only the dictionary, while new
// identities outdate both.
void AutocompleteItemContainer::_rebuildIfStale() {
  if (_twoStageDictionaryStale) {
    rebuildTwoStageDictionary();
  }
  if (_aliasesStale) {
    rebuildAliases();
  }
}

// Makes the items of all waiting entries; forEachCitation or citeItemForKey serve callers that do
// not need the full list. The result is a copy, so later additions do not disturb it.
AutocompleteItemContainer::ItemList AutocompleteItemContainer::citeItems() {
  _fileWaitingCiteEntries();
  _rebuildIfStale();
  return _citeItemList;
}

AutocompleteItemContainer::ItemList AutocompleteItemContainer::refItems() {
  _rebuildIfStale();
  return _refItemList;
}

// Sorts a copy by key and keeps it until a command is added or replaced, so _commandItemList
// retains its insertion order. The reference shows the new contents after the next sort. A stale
// two-stage dictionary is not rebuilt here.
AutocompleteItemContainer::ItemList const& AutocompleteItemContainer::sortedCommandItems() {
  if (!_sortedCommandItemListValid) {
    _sortedCommandItemList = _commandItemList;
    std::sort(_sortedCommandItemList.begin(), _sortedCommandItemList.end(),
              [](auto const& a, auto const& b) { return hxc::String::orderedAlphabetically(a->key(), b->key()); });
    _sortedCommandItemListValid = true;
  }
  return _sortedCommandItemList;
}

AutocompleteItemContainer::ItemList AutocompleteItemContainer::secondStageItemsForFirstStage(
    hxc::String const& firstStage) {
  if (_twoStageDictionaryStale) {
    rebuildTwoStageDictionary();
  }
  // An identity is followed for one step only: with "=citet:cite", asking for "citet" gives the
  // list of "cite". Items filed under "citet" itself are then not consulted. An unknown name gives
  // an empty list.
  hxc::String name = firstStage;
  if (auto const identity = _identities.find(firstStage); identity != _identities.end()) {
    name = identity->second;
  }
  auto const found = _twoStageDictionary.find(name);
  return found == _twoStageDictionary.end() ? ItemList() : found->second;
}

std::set<hxc::String> const& AutocompleteItemContainer::twoStageCommandNames() {
  if (_twoStageDictionaryStale) {
    rebuildTwoStageDictionary();
  }
  return _twoStageCommandNames;
}

// Rebuilds the lists per first stage, then makes sure that each two-stage name has a command
// ending in "{". Names come from the first stages and from both sides of the identities, so
// "=citet:cite" leads to "citet{" and "cite{" even when neither has a line of its own. The name
// set itself holds them without the brace.
void AutocompleteItemContainer::rebuildTwoStageDictionary() {
  _twoStageDictionary.clear();
  for (auto const& [firstStage, items] : _secondStageItems) {
    ItemList list;
    list.reserve(items.size());
    for (auto const& entry : items) {
      list.push_back(entry.second);
    }
    _twoStageDictionary.emplace(firstStage, std::move(list));
  }
  _twoStageCommandNames.clear();
  for (auto const& entry : _twoStageDictionary) {
    _twoStageCommandNames.insert(entry.first);
  }
  for (auto const& [name, value] : _identities) {
    _twoStageCommandNames.insert(name);
    _twoStageCommandNames.insert(value);
  }
  std::set<hxc::String> pending = _twoStageCommandNames;
  // The loop walks a copy because it erases from and adds to _commandItemList.
  ItemList const commands = _commandItemList;
  for (auto const& item : commands) {
    hxc::String const key = item->key();
    if (pending.count(key) == 0) {
      continue;
    }
    if (key.length() > 0 && !key.hasSuffix("{")) {
      // The command is offered with its opening brace. The item itself may be shared with other
      // containers, so a copy takes its place.
      auto braced = item->copySharingPriority();
      braced->setKey(key + hxc::String("{"));
      braced->setTitle(hxc::String("\\") + key + hxc::String("{"));
      braced->setTemplateInsert(hxc::String());
      // The key leaves the set together with the item, otherwise a later plain command of that
      // name would be taken for a duplicate. "begin" is replaced by "begin{" at the end of the
      // list, or merged into a "begin{" already there.
      _commandItemList.erase(std::find(_commandItemList.begin(), _commandItemList.end(), item));
      _commandKeys.erase(key);
      _sortedCommandItemListValid = false;
      addItem(braced);
    }
    pending.erase(key);
  }
  // Names still pending have no plain command. After an earlier rebuild their braced command
  // usually exists already; addItem then keeps that one and discards the new item, so rebuilding
  // again adds no second copy.
  for (auto const& name : pending) {
    auto item = std::make_shared<AutocompleteItem>();
    item->safeInit();
    item->setKey(name + hxc::String("{"));
    item->setType(AutocompleteItem::Command);
    item->setTitle(hxc::String("\\") + name + hxc::String("{"));
    addItem(item);
  }
  _twoStageDictionaryStale = false;
}

void AutocompleteItemContainer::rebuildAliases() {
  _refAliasSet = {"ref"};
  _citeAliasSet = {"cite"};
  _texIncludeAliasSet = {"include"};
  _bibIncludeAliasSet = {"bibliography"};
  _imageIncludeAliasSet = {"includegraphics"};
  _usepackageAliasSet = {"usepackage"};
  _docclassAliasSet = {"documentclass"};
  // An identity joins a set when its value is already in it: "=citet:cite" puts "citet" beside
  // "cite". There is a single pass, so a name that points to another alias joins only if that
  // alias was visited before it.
  for (auto const& [name, value] : _identities) {
    for (std::set<hxc::String>* set : {&_refAliasSet, &_citeAliasSet, &_texIncludeAliasSet, &_bibIncludeAliasSet,
                                        &_imageIncludeAliasSet, &_usepackageAliasSet, &_docclassAliasSet}) {
      if (set->count(value) > 0) {
        set->insert(name);
      }
    }
  }
  // The combined set covers TeX, image and bibliography inclusion, and must be built after the
  // pass so that it takes in their aliases. Packages and document classes stay out.
  _includeAliasSet = _texIncludeAliasSet;
  _includeAliasSet.insert(_imageIncludeAliasSet.begin(), _imageIncludeAliasSet.end());
  _includeAliasSet.insert(_bibIncludeAliasSet.begin(), _bibIncludeAliasSet.end());
  _aliasesStale = false;
}

// Sorting comes last because rebuilding the dictionary can replace and add commands. After this
// call the getters find nothing stale until something is added.
void AutocompleteItemContainer::rebuildAll() {
  _fileWaitingCiteEntries();
  rebuildTwoStageDictionary();
  rebuildAliases();
  (void)sortedCommandItems();
}

// Any of these accessors refills all the alias sets at once when they are stale. The returned
// reference is to a member, so its contents change with the next rebuild.
#define ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(accessor, member)                                                            \
  std::set<hxc::String> const& AutocompleteItemContainer::accessor() {                                              \
    if (_aliasesStale) {                                                                                             \
      rebuildAliases();                                                                                              \
    }                                                                                                                \
    return member;                                                                                                   \
  }
ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(refAliases, _refAliasSet)
ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(citeAliases, _citeAliasSet)
ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(includeAliases, _includeAliasSet)
ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(texIncludeAliases, _texIncludeAliasSet)
ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(bibIncludeAliases, _bibIncludeAliasSet)
ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(imageIncludeAliases, _imageIncludeAliasSet)
ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(usepackageAliases, _usepackageAliasSet)
ZD_AUTOCOMPLETE_ALIAS_ACCESSOR(docclassAliases, _docclassAliasSet)
#undef ZD_AUTOCOMPLETE_ALIAS_ACCESSOR

// ---- The base database ----

std::shared_ptr<BaseAutocompleteDatabase> BaseAutocompleteDatabase::sharedDatabase() {
  // std::call_once lets one thread load the database while others wait. The shared pointer is set
  // only after loading, and if loading throws, the next call tries again.
  static std::once_flag once;
  static std::shared_ptr<BaseAutocompleteDatabase> shared;
  std::call_once(once, [] {
    auto database = std::make_shared<BaseAutocompleteDatabase>();
    database->safeInit();
    shared = database;
  });
  return shared;
}

hxc::String BaseAutocompleteDatabase::userFilePath() {
  return hxc::applicationSupportDirectory().stringByAppendingPathComponent("autocompleted_commands.txt");
}

// An empty container is put in place first, so _container is not null even before the table has
// been read.
void BaseAutocompleteDatabase::safeInit() {
  auto container = std::make_shared<AutocompleteItemContainer>();
  container->safeInit();
  _container = container;
  loadAutocompleteTable();
}

void BaseAutocompleteDatabase::loadAutocompleteTable() {
  // The user's file comes before the bundled one because earlier paths take precedence when
  // merged.
  loadAutocompleteTable({userFilePath(), hxc::pathForResourceFile("autocompleted_commands.txt")},
                        AutocompleteLookup::sharedLookup(), SymbolTable::sharedTable());
}

// Each file is read into its own container and then merged, so for equal keys the entry from the
// earlier path stays and the later one adds at most a higher priority. An empty path or a file
// that cannot be read is skipped; with none readable the result holds no symbols either, since
// these are loaded along with a file.
void BaseAutocompleteDatabase::loadAutocompleteTable(std::vector<hxc::String> const& paths,
                                                     std::shared_ptr<AutocompleteLookup> const& store,
                                                     std::shared_ptr<SymbolTable> const& symbols) {
  auto container = std::make_shared<AutocompleteItemContainer>();
  container->safeInit();
  for (hxc::String const& path : paths) {
    if (path.length() == 0) {
      continue;
    }
    auto const text = hxc::stringFromPathWithEncoding(path, hxc::Encoding::UTF8);
    if (!text.second) {
      continue;
    }
    auto file = std::make_shared<AutocompleteItemContainer>();
    file->safeInit();
    (void)file->loadFileContents(text.first, store, symbols);
    container->mergeInContainer(file);
  }
  // All derived lists are built before the container replaces the old one, so _container keeps its
  // previous contents until the new table is complete.
  container->rebuildAll();
  _container = container;
}

} // namespace zd
