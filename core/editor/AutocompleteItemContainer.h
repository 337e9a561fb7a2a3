// zd::AutocompleteItemContainer: the item store of completion, filled from the command list
// ("autocompleted_commands.txt") and by every parse of a document; and zd::BaseAutocompleteDatabase,
// the process-wide container of the built-in and the user's command lists.
//
// Command list format, one entry per line after trimming spaces and tabs: empty lines and lines
// starting with "%" are ignored; "=name:value" makes name an alias of value; any other line is an
// entry: [first stage ":"] {"*"} name ["|" description] ["@" defined in] ["@@" redefined in]. An
// entry without a first stage is a command (\name); one with a first stage is an argument of that
// command (begin:itemize). Each "*" adds 10 to the entry's starting priority; "e.g." in the
// description starts its template.
//
// A container has no lock: one thread at a time. Its accessors rebuild stale derived structures
// (the two-stage dictionary, the alias sets, the sorted command list) on read; a container shared
// between threads is therefore completely rebuilt before it is handed out, as the base database
// does before it publishes its container, and is never changed afterwards. Items are shared
// between containers and never changed by one of them after they were loaded: a rebuild that
// gives an item another key files a copy (which shares the item's priority) instead.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "core/editor/AutocompleteItem.h"

namespace zd {

class AutocompleteLookup;
class SymbolTable;

class AutocompleteItemContainer : public std::enable_shared_from_this<AutocompleteItemContainer> {
public:
  using ItemList = std::vector<std::shared_ptr<AutocompleteItem>>;

  // Empties everything and marks the derived structures stale.
  void safeInit();

  // Adds the symbol items of the shared symbol table and the entries and identities of the text,
  // with priorities from the shared priority store. Always answers null.
  std::shared_ptr<hxc::BaseError<>> loadFileContents(hxc::String const& text);
  // The same with a given store and symbol table (either may be null: no priorities, no symbols).
  std::shared_ptr<hxc::BaseError<>> loadFileContents(hxc::String const& text,
                                                     std::shared_ptr<AutocompleteLookup> const& store,
                                                     std::shared_ptr<SymbolTable> const& symbols);

  // True when appended; an item whose key is already filed only lends its priority (false).
  bool addItem(std::shared_ptr<AutocompleteItem> const& item);
  // Files the entry: its item is made and added (as addItem does, after the items and entries
  // filed before it) when the citations are first listed.
  void addCiteEntry(std::shared_ptr<AutocompleteCiteEntry> entry);
  // The citation item of the key: the filed one, else the first waiting entry's (made now, the
  // others left waiting); null when none has the key.
  [[nodiscard]] std::shared_ptr<AutocompleteItem> citeItemForKey(hxc::String const& key) const;
  // Each citation's key and place, in filing order, once per key, filed or waiting: no waiting
  // item is made.
  void forEachCitation(
      std::function<void(hxc::String const& key, std::shared_ptr<DocumentModelLocation> const& place)> const& visit) const;
  [[nodiscard]] size_t waitingCiteEntryCount() const { return _waitingCiteEntries.size(); }
  // True when added; an argument whose key the first stage already has changes nothing.
  bool addSecondStageForFirstStage(std::shared_ptr<AutocompleteItem> const& item, hxc::String const& firstStage);
  // Adds what the other container has and this one lacks (items are shared, not copied; its
  // waiting entries wait here too).
  void mergeInContainer(std::shared_ptr<AutocompleteItemContainer> const& other);
  // A description of one segment of one code point becomes a large glyph.
  static void reformatDescription(std::shared_ptr<AutocompleteItem> const& item);

  // Makes and files the waiting entries' items first.
  [[nodiscard]] ItemList citeItems();
  [[nodiscard]] ItemList refItems();
  [[nodiscard]] ItemList const& sortedCommandItems();
  [[nodiscard]] ItemList commandItems() const { return _commandItemList; }
  // The argument items of a command (or of the command it is an alias of), in key order.
  [[nodiscard]] ItemList secondStageItemsForFirstStage(hxc::String const& firstStage);

  // The names of the commands whose argument is a label, a citation key, an included file (TeX,
  // image or bibliography), a TeX file, a bibliography, an image, a package, the document class.
  [[nodiscard]] std::set<hxc::String> const& refAliases();
  [[nodiscard]] std::set<hxc::String> const& citeAliases();
  [[nodiscard]] std::set<hxc::String> const& includeAliases();
  [[nodiscard]] std::set<hxc::String> const& texIncludeAliases();
  [[nodiscard]] std::set<hxc::String> const& bibIncludeAliases();
  [[nodiscard]] std::set<hxc::String> const& imageIncludeAliases();
  [[nodiscard]] std::set<hxc::String> const& usepackageAliases();
  [[nodiscard]] std::set<hxc::String> const& docclassAliases();

  [[nodiscard]] std::map<hxc::String, hxc::String> const& identities() const { return _identities; }
  [[nodiscard]] std::set<hxc::String> const& twoStageCommandNames();

  void rebuildTwoStageDictionary();
  void rebuildAliases();
  // Rebuilds everything derived and files the waiting entries, so that later reads change
  // nothing (before sharing).
  void rebuildAll();

private:
  void _loadSymbols(std::shared_ptr<SymbolTable> const& symbols);
  // Adds the line's item; a starred command not in the store adds its priority to `unstored`.
  void _loadLine(hxc::String const& line, std::map<hxc::String, int64_t> const& stored,
                 std::vector<std::pair<hxc::String, int64_t>>& unstored);
  [[nodiscard]] std::pair<std::set<hxc::String>*, ItemList*> _listsForType(AutocompleteItem::Type type);
  void _rebuildIfStale();
  void _fileWaitingCiteEntries();

  std::set<hxc::String> _citeKeys;
  std::set<hxc::String> _refKeys;
  std::set<hxc::String> _commandKeys;
  ItemList _citeItemList;
  std::vector<std::shared_ptr<AutocompleteCiteEntry>> _waitingCiteEntries;
  ItemList _refItemList;
  ItemList _commandItemList;
  ItemList _sortedCommandItemList;
  bool _sortedCommandItemListValid = false;
  std::set<hxc::String> _refAliasSet;
  std::set<hxc::String> _citeAliasSet;
  std::set<hxc::String> _includeAliasSet;
  std::set<hxc::String> _texIncludeAliasSet;
  std::set<hxc::String> _bibIncludeAliasSet;
  std::set<hxc::String> _imageIncludeAliasSet;
  std::set<hxc::String> _usepackageAliasSet;
  std::set<hxc::String> _docclassAliasSet;
  bool _aliasesStale = true;
  bool _twoStageDictionaryStale = true;
  std::set<hxc::String> _twoStageCommandNames;
  std::map<hxc::String, std::map<hxc::String, std::shared_ptr<AutocompleteItem>>> _secondStageItems;
  std::map<hxc::String, hxc::String> _identities;
  std::map<hxc::String, ItemList> _twoStageDictionary;
};

class BaseAutocompleteDatabase : public std::enable_shared_from_this<BaseAutocompleteDatabase> {
public:
  // The process-wide database, made on the first call under a once-only guard.
  [[nodiscard]] static std::shared_ptr<BaseAutocompleteDatabase> sharedDatabase();
  // The user's copy: "autocompleted_commands.txt" in the application-support folder.
  [[nodiscard]] static hxc::String userFilePath();

  // Makes the (empty) base container, then reads the command lists into it.
  void safeInit();
  // Reads the user's copy, then the built-in one, with the shared priority store and symbols.
  void loadAutocompleteTable();
  // Reads the lists at the paths in order (earlier ones win), each into a container of its own
  // merged into a new base container, which is rebuilt completely and only then made this
  // database's container: a reader on another queue never meets one half read or with stale
  // aliases.
  void loadAutocompleteTable(std::vector<hxc::String> const& paths, std::shared_ptr<AutocompleteLookup> const& store,
                             std::shared_ptr<SymbolTable> const& symbols);

  [[nodiscard]] std::shared_ptr<AutocompleteItemContainer> container() const { return _container; }

private:
  std::shared_ptr<AutocompleteItemContainer> _container;
};

} // namespace zd
