/*
 * Keeps one project's record (tabs, typesetting settings, layout, outline switches and file
 * hashes) and stores it as a JSON file whose name is derived from the project's root item. A
 * record starts either fresh through safeInit or from its file through cachedWorkspaceForItem.
 * Changes made by the setters, and those announced by the tabs and the settings, meet in
 * workspaceDidChange, which notifies observers and then saves in the background. The file hashes
 * and the temporary folder path have a mutex each, and neither is held while a change is
 * announced. Both ways of starting use shared_from_this, so a record must already be owned by a
 * shared pointer.
 */
#include "core/workspace/Workspace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "common/core/JSONFiles.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "common/system/SHA512.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/Settings.h"

namespace zd {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 may have.
hxc::String workspaceLowercaseAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return hxc::String(text);
}

// Returns the same object, not a copy, or null for a null pointer or another JSON type. The type
// check is what makes the static cast valid.
std::shared_ptr<hxc::JSONDictionary> workspaceAsDictionary(std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return nullptr;
  }
  return std::static_pointer_cast<hxc::JSONDictionary>(json);
}

} // namespace

// The temporary folder lasts no longer than the record that asked for it.
Workspace::~Workspace() { removeTemporaryTypesetFolder(); }

// Finds or creates the folder for all records. An empty string stands for failure, and callers
// must test for it before building a path.
hxc::String Workspace::workspacesStorageDirectory() {
  auto const support = hxc::applicationSupportDirectory();
  if (support.length() == 0) {
    hxc::cerr << "Workspace::workspacesStorageDirectory(): failed to create folder" << std::endl;
    return hxc::String();
  }
  auto const folder = support.stringByAppendingPathComponent("Workspaces");
  if (hxc::folderExistsAtPath(folder)) {
    return folder;
  }
  // Reached only when the name exists but is no folder. The item is left untouched and saving is
  // given up, rather than deleting something that may belong to the user.
  if (hxc::itemExistsAtPath(folder)) {
    hxc::cerr << "Workspace::workspacesStorageDirectory(): found a file in place of the workspace storage folder"
              << std::endl;
    return hxc::String();
  }
  if (auto const error = hxc::ensureFolderExists(folder)) {
    hxc::cerr << "Workspace::workspacesStorageDirectory(): failed to create folder" << std::endl;
    return hxc::String();
  }
  return folder;
}

// The path enters as a SHA-512 digest, so slashes or great length cannot spoil the file name. The
// file system's identifier stands beside it, which keeps equal paths on two file systems apart.
// The same path must always give the same name, so a change to this scheme makes existing records
// unfindable.
hxc::String Workspace::cacheFileNameForRootItem(std::shared_ptr<FileSystemItem> const& item) {
  hxc::String const path = item ? item->path : hxc::String("(null)");
  auto const digest = hxc::sha512FromString(path);
  hxc::String const fileSystem = item ? item->fileSystemIdentifier : hxc::String("fs");
  return hxc::String("zendri.workspace.g3.") + fileSystem + "." + workspaceLowercaseAscii(digest.first.getStdString()) +
         ".json";
}

hxc::String Workspace::cachePathForRootItem(std::shared_ptr<FileSystemItem> const& item) {
  auto const folder = workspacesStorageDirectory();
  if (folder.length() == 0) {
    // Never relative to the working folder: without its storage folder the record is not kept.
    return hxc::String();
  }
  return folder.stringByAppendingPathComponent(cacheFileNameForRootItem(item));
}

// Null means that the caller has no usable record for this item: none is stored, it does not
// parse, or it belongs to another item. A file that parses but fails in some members still gives a
// workspace with what could be read.
std::shared_ptr<Workspace> Workspace::cachedWorkspaceForItem(std::shared_ptr<FileSystemItem> const& item) {
  if (!item) {
    return nullptr;
  }
  auto const path = cachePathForRootItem(item);
  if ((path.length() == 0) || !hxc::fileExistsAtPath(path)) {
    return nullptr;
  }
  // The record is copied because the next save writes to the same path and would destroy the only
  // evidence. An earlier copy is removed first, so one ".corrupt" file per project remains. A
  // failed copy is logged and does not stop the opening.
  auto const keepCorruptCopy = [&path](std::shared_ptr<hxc::BaseError<>> const& why) {
    auto const corruptPath = path + ".corrupt";
    if (hxc::itemExistsAtPath(corruptPath)) {
      (void)hxc::deletePath(corruptPath);
    }
    if (auto const error = hxc::copyPath(path, corruptPath)) {
      hxc::cerr << "Workspace::cachedWorkspaceForItem: failed to keep the unreadable record: " << error << std::endl;
    }
    hxc::cerr << "Workspace::cachedWorkspaceForItem: kept an unreadable record as " << corruptPath << ": " << why
              << std::endl;
  };
  auto const [json, parseError] = hxc::parseJsonFromPath(path);
  if (parseError) {
    keepCorruptCopy(parseError);
    return nullptr;
  }
  auto workspace = std::make_shared<Workspace>();
  if (auto const error = workspace->initWithJSONRepresentation(json)) {
    keepCorruptCopy(error);
    // Tabs read before the failure are kept; only an empty list gets the blank tab.
    if (workspace->_tabStates.empty()) {
      // The tabs were what could not be read: the project opens with one blank tab.
      auto tab = std::make_shared<WorkspaceTabState>();
      tab->safeInit();
      workspace->_tabStates = {tab};
      workspace->_currentTabState = tab;
      // Reading has already subscribed to the tabs it found, which were none here, so the new tab
      // needs its own subscription or its changes would not be saved.
      workspace->catchTabStateNotifications();
    }
  }
  auto const stored = workspace->item();
  // The name of the file is not taken as proof: the item stored inside must agree in both file
  // system and path. A record whose item could not be read is refused here too.
  if (!stored || stored->fileSystemIdentifier != item->fileSystemIdentifier || stored->path != item->path) {
    return nullptr;
  }
  return workspace;
}

// Sets up a record for a project that has none. The fields are filled before the closing
// workspaceDidChange, so that the first saved file already holds the user's defaults.
void Workspace::safeInit(std::shared_ptr<FileSystemItem> const& item) {
  coreInit();
  _item = item;
  auto tab = std::make_shared<WorkspaceTabState>();
  tab->safeInit();
  _tabStates = {tab};
  _currentTabState = tab;
  catchTabStateNotifications();
  auto const settings = Settings::sharedSettings();
  // A width of 0 is how a hidden outline is expressed.
  _osxOutlineWidth = settings->hideOutlineOnDocumentOpen() ? 0.0 : 200.0;
  _paneLayout = hxc::kProjectDisplayPaneLayoutSideBySide;
  _showSubSectionsInOutline = settings->showSubSectionsInOutlineOfNewProjects();
  _showSubSubSectionsInOutline = settings->showSubSubSectionsInOutlineOfNewProjects();
  _showParagraphsInOutline = settings->showParagraphsInOutlineOfNewProjects();
  workspaceDidChange();
}

// Shared first step of both ways to start. It makes a new observable, so observers must be added
// afterwards; those on an earlier one hear nothing more from this record.
void Workspace::coreInit() {
  _typesetSettings = std::make_shared<WorkspaceTypesetSettings>();
  _typesetSettings->safeInit();
  _observable = std::make_shared<hxc::BaseObservable<>>();
  {
    std::lock_guard lock(_fileHashesMutex);
    _fileHashes.clear();
  }
  catchTypesetSettingsNotifications();
}

void Workspace::catchTypesetSettingsNotifications() {
  // Held weakly because the workspace owns the settings and, through them, this block. A strong
  // pointer would close a cycle, and the record and its temporary folder would never be released.
  std::weak_ptr<Workspace> const weakSelf = shared_from_this();
  _settingsObserverToken = _typesetSettings->observable()->addObserverBlock([weakSelf] {
    if (auto const self = weakSelf.lock()) {
      self->workspaceDidChange();
    }
  });
}

// Must run again whenever the list of tabs or a tab object is replaced. The old tokens are dropped
// first and one is made per tab, so the tokens always mirror the current list.
void Workspace::catchTabStateNotifications() {
  std::weak_ptr<Workspace> const weakSelf = shared_from_this();
  _tabObserverTokens.clear();
  for (auto const& tab : _tabStates) {
    _tabObserverTokens.push_back(tab->observable()->addObserverBlock([weakSelf] {
      if (auto const self = weakSelf.lock()) {
        self->workspaceDidChange();
      }
    }));
  }
}

// Observers are told first, and even when nothing can be saved. Without an item there is no file
// name to derive, so an unsaved project's record lives in memory only.
void Workspace::workspaceDidChange() {
  if (_observable) {
    _observable->notify();
  }
  if (!_item) {
    return;
  }
  // Worked out anew on each change, so after setItem the record goes to the new item's file.
  auto const path = cachePath();
  if (path.length() == 0) {
    hxc::cerr << "Workspace::workspaceDidChange: no storage folder; the project's record is not saved" << std::endl;
    return;
  }
  hxc::serialiseToPathInBackground(*this, path);
}

hxc::String Workspace::cachePath() const { return _item ? cachePathForRootItem(_item) : hxc::String(); }

// The first half of the record. Its keys must stay in step with autogenInitWithJSONRepresentation,
// which treats a missing one as an error and stops there.
std::shared_ptr<hxc::JSONDictionary> Workspace::autogenJSONRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  auto& members = dictionary->members;
  members["show_sub_sections_in_outline"] = std::make_shared<hxc::JSONBoolean>(_showSubSectionsInOutline);
  members["show_sub_sub_sections_in_outline"] = std::make_shared<hxc::JSONBoolean>(_showSubSubSectionsInOutline);
  members["show_paragraphs_in_outline"] = std::make_shared<hxc::JSONBoolean>(_showParagraphsInOutline);
  auto tabs = std::make_shared<hxc::JSONArray>();
  for (auto const& tab : _tabStates) {
    tabs->elements.push_back(tab->jsonRepresentation());
  }
  members["tab_states"] = tabs;
  // Missing settings are written as an empty dictionary, not null, because the reader insists on a
  // dictionary.
  members["typeset_settings"] = _typesetSettings ? _typesetSettings->jsonRepresentation()
                                                 : std::make_shared<hxc::JSONDictionary>();
  members["osx_outline_width"] = std::make_shared<hxc::JSONNumber>(_osxOutlineWidth);
  members["osx_window_rect"] = _osxWindowRect.jsonRepresentation();
  return dictionary;
}

// Adds the members that need more than a plain copy of a field. The current tab is stored as its
// position in the list, since object identity does not survive in a file.
std::shared_ptr<hxc::JSONObject> Workspace::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>(autogenJSONRepresentation()->members);
  auto& members = dictionary->members;
  members["title"] = std::make_shared<hxc::JSONString>(_storedTitle);
  members["current_tab_state_index"] = std::make_shared<hxc::JSONNumber>(_indexOfTabState(_currentTabState));
  auto hashes = std::make_shared<hxc::JSONDictionary>();
  // Iterates over a copy taken under the lock, so the hashes may be replaced meanwhile without
  // disturbing the loop.
  for (auto const& [path, digest] : fileHashes()) {
    hashes->members[path] = std::make_shared<hxc::JSONString>(digest);
  }
  members["file_hashes"] = hashes;
  members["pane_layout"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_paneLayout));
  if (_thumbnail && _thumbnail->size() > 0) {
    members["thumb_data"] = std::make_shared<hxc::JSONString>(workspaceLowercaseAscii(_thumbnail->encodeAsHex()));
  } else {
    members["thumb_data"] = std::make_shared<hxc::JSONNull>();
  }
  members["item"] = _item ? _item->jsonRepresentation() : std::make_shared<hxc::JSONNull>();
  return dictionary;
}

// Converts a window rectangle stored as text into the dictionary form that the reader expects.
// Null means nothing needed converting, and the caller then goes on with its own dictionary. The
// change is made in a copy, so the argument stays as it was.
std::shared_ptr<hxc::JSONDictionary> Workspace::platformSpecificMigration(
    std::shared_ptr<hxc::JSONDictionary> const& dictionary) {
  if (!dictionary) {
    return nullptr;
  }
  auto const found = dictionary->members.find("osx_window_rect");
  if (found == dictionary->members.end() || !found->second ||
      found->second->type() != hxc::JSONObject::Type::String) {
    return nullptr;
  }
  auto const text = static_cast<hxc::JSONString const&>(*found->second).value;
  auto migrated = std::make_shared<hxc::JSONDictionary>(dictionary->members);
  migrated->members["osx_window_rect"] = hxc::RectFromString(text).jsonRepresentation();
  return migrated;
}

// Reads strictly in order and returns at the first problem. Members after that point keep their
// earlier values, and those before it are already replaced; the caller has to cope with a
// half-read record.
std::shared_ptr<hxc::BaseError<>> Workspace::autogenInitWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  hxc::String const prefix = "Workspace::autogenInitWithJSONRepresentation: ";
  if (!workspaceAsDictionary(json)) {
    return hxc::makeError(prefix + "required dictionary");
  }
  std::shared_ptr<hxc::BaseError<>> error;
  struct Switch {
    char const* key;
    char const* field;
    bool* into;
  };
  // Ties each JSON key to the field name used in the error text and to the member it fills. A
  // switch is assigned only after its own read succeeded.
  for (auto const& entry : {Switch{"show_sub_sections_in_outline", "showSubSectionsInOutline", &_showSubSectionsInOutline},
                            Switch{"show_sub_sub_sections_in_outline", "showSubSubSectionsInOutline",
                                   &_showSubSubSectionsInOutline},
                            Switch{"show_paragraphs_in_outline", "showParagraphsInOutline", &_showParagraphsInOutline}}) {
    bool const value = boolForKey(json, entry.key, error);
    if (error) {
      return hxc::makeError(prefix + "failed to deserialise " + entry.field, error);
    }
    *entry.into = value;
  }
  auto const tabs = objectForKey(json, "tab_states", error);
  if (error) {
    return hxc::makeError(prefix + "did not find field when deserialising tabStates");
  }
  if (!tabs || tabs->type() != hxc::JSONObject::Type::Array) {
    return hxc::makeError(prefix + "did not find array for tabStates");
  }
  // Cleared before reading, so tabs do not pile up on a second read. If the second of three tabs
  // fails, the list holds just the first.
  _tabStates.clear();
  for (auto const& element : static_cast<hxc::JSONArray const&>(*tabs).elements) {
    auto tab = std::make_shared<WorkspaceTabState>();
    if (auto const cause = tab->initWithJSONRepresentation(element)) {
      return hxc::makeError(prefix + "failed to deserialise array instance tabStates", cause);
    }
    _tabStates.push_back(tab);
  }
  auto const settings = objectForKey(json, "typeset_settings", error);
  if (error) {
    return hxc::makeError(prefix + "did not find field when deserialising typesetSettings");
  }
  // A new object that nobody observes yet; initWithJSONRepresentation subscribes to it once all
  // reading is done.
  _typesetSettings = std::make_shared<WorkspaceTypesetSettings>();
  if (auto const cause = _typesetSettings->initWithJSONRepresentation(settings)) {
    return hxc::makeError(prefix + "failed to deserialise typesetSettings", cause);
  }
  double const width = doubleForKey(json, "osx_outline_width", error);
  if (error) {
    return hxc::makeError(prefix + "failed to deserialise osxOutlineWidth", error);
  }
  _osxOutlineWidth = width;
  auto const rect = objectForKey(json, "osx_window_rect", error);
  if (error) {
    return hxc::makeError(prefix + "did not find field when deserialising osxWindowRect");
  }
  if (auto const cause = _osxWindowRect.initWithJSONRepresentation(rect)) {
    return hxc::makeError(prefix + "failed to deserialise osxWindowRect", cause);
  }
  return nullptr;
}

// Loads as much as it can and returns the first error noted, so a non-null result does not mean
// the record is empty. Only a non-dictionary ends the work at once.
std::shared_ptr<hxc::BaseError<>> Workspace::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  coreInit();
  auto dictionary = workspaceAsDictionary(json);
  if (!dictionary) {
    return hxc::makeError("Workspace::initWithJSONRepresentation: Did not get passed a dictionary");
  }
  // Records with the other key style are brought to the present form before any member is read.
  // The order counts: the renaming and the rectangle migration both look for snake-case names,
  // which exist only after snakeCaseTheKeys.
  if (needsSnakeCasing(dictionary)) {
    auto snake = workspaceAsDictionary(snakeCaseTheKeys(dictionary));
    // Answers with the new name and true, or with false for a key that has no new name. "fsitem"
    // becomes "item", while "title" is left as it is.
    auto renamed = mutateKeys(snake, [](hxc::String const& key) -> std::tuple<hxc::String, bool> {
      if (key == "forward_editor_locations") {
        return {"forward_editor_states", true};
      }
      if (key == "backward_editor_locations") {
        return {"backward_editor_states", true};
      }
      if (key == "fsitem") {
        return {"item", true};
      }
      return {hxc::String(), false};
    });
    dictionary = workspaceAsDictionary(renamed);
    if (auto const migrated = platformSpecificMigration(dictionary)) {
      dictionary = migrated;
    }
  }
  std::shared_ptr<hxc::BaseError<>> firstError;
  // Keeps the first error only, as later ones may just follow from it; reading goes on either way.
  auto const note = [&firstError](std::shared_ptr<hxc::BaseError<>> const& error) {
    if (error && !firstError) {
      firstError = error;
    }
  };
  // When the first group fails, the settings are also looked for under the key
  // "typeset_job_configuration". They are read into a separate object and put in place only if
  // that succeeds.
  if (autogenInitWithJSONRepresentation(dictionary)) {
    std::shared_ptr<hxc::BaseError<>> lookup;
    auto const older = objectForKey(dictionary, "typeset_job_configuration", lookup);
    if (lookup) {
      note(hxc::makeError(
          "Workspace::initWithJSONRepresentation: did not find field when deserialising typeset_job_configuration"));
    } else {
      auto settings = std::make_shared<WorkspaceTypesetSettings>();
      if (auto const cause = settings->initWithJSONRepresentation(older)) {
        note(hxc::makeError("Workspace::initWithJSONRepresentation: failed to deserialise typeset_job_configuration",
                            cause));
      } else {
        _typesetSettings = settings;
      }
    }
  }
  // Runs whether or not the first group succeeded, so title, hashes and item can be recovered from
  // a record with broken tabs. It must follow that group, because the current tab is an index into
  // the list read there.
  note(_readComposedMembers(dictionary));
  // Subscribing comes last because reading may have replaced the settings object and the tabs that
  // coreInit or an earlier read had observed.
  catchTypesetSettingsNotifications();
  catchTabStateNotifications();
  return firstError;
}

// Unlike the first group, each member here fails on its own: the error is noted and the next
// member is read.
std::shared_ptr<hxc::BaseError<>> Workspace::_readComposedMembers(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> firstError;
  auto const note = [&firstError](std::shared_ptr<hxc::BaseError<>> const& error) {
    if (error && !firstError) {
      firstError = error;
    }
  };
  hxc::String const prefix = "Workspace::initWithJSONRepresentation: ";
  std::shared_ptr<hxc::BaseError<>> error;
  auto const title = stringForKey(json, "title", error);
  if (error) {
    note(hxc::makeError(prefix + "failed to deserialise title", error));
  } else {
    _storedTitle = title;
  }
  int64_t const index = integerForKey(json, "current_tab_state_index", error);
  if (error) {
    // With three tabs, 0 to 2 select one. Another number is not reported as an error and leaves
    // the current tab as it was.
    note(hxc::makeError(prefix + "failed to deserialise current tab state index", error));
  } else if (index >= 0 && index < static_cast<int64_t>(_tabStates.size())) {
    _currentTabState = _tabStates[static_cast<std::size_t>(index)];
  }
  {
    std::lock_guard lock(_fileHashesMutex);
    // Emptied before the lookup, so a missing or malformed table leaves no hashes from an earlier
    // state.
    _fileHashes.clear();
  }
  auto const hashes = objectForKey(json, "file_hashes", error);
  if (error) {
    note(hxc::makeError(prefix + "failed to find file_hashes table"));
  } else if (!hashes || hashes->type() != hxc::JSONObject::Type::Dictionary) {
    note(hxc::makeError(prefix + "file_hashes table is of wrong type"));
  } else {
    std::lock_guard lock(_fileHashesMutex);
    for (auto const& [path, value] : static_cast<hxc::JSONDictionary const&>(*hashes).members) {
      // One bad entry costs only itself; the remaining hashes are still taken over.
      if (!value || value->type() != hxc::JSONObject::Type::String) {
        note(hxc::makeError(prefix + "file_hashes hash string is of wrong type"));
        continue;
      }
      _fileHashes[path] = static_cast<hxc::JSONString const&>(*value).value;
    }
  }
  auto const item = objectForKey(json, "item", error);
  if (error) {
    note(hxc::makeError("Workspace::autogenInitWithJSONRepresentation: did not find field when deserialising item"));
  } else if (item && item->type() != hxc::JSONObject::Type::Null) {
    auto readItem = std::make_shared<FileSystemItem>();
    if (auto const cause = readItem->initWithJSONRepresentation(item)) {
      note(hxc::makeError("Workspace::autogenInitWithJSONRepresentation: failed to deserialise item", cause));
    } else {
      _item = readItem;
    }
  }
  int64_t const layout = integerForKey(json, "pane_layout", error);
  if (error) {
    note(hxc::makeError(prefix + "failed to deserialise pane layout", error));
    _paneLayout = hxc::kProjectDisplayPaneLayoutSideBySide;
  } else {
    // Checked before the cast, so the enumeration never holds a number outside 0 to 2: a stored 5
    // gives the side-by-side layout.
    _paneLayout = (layout >= 0 && layout <= 2) ? static_cast<hxc::EProjectDisplayPaneLayout>(layout)
                                               : hxc::kProjectDisplayPaneLayoutSideBySide;
  }
  auto const thumbnail = objectForKey(json, "thumbnail_hex", error);
  if (!error && thumbnail && thumbnail->type() == hxc::JSONObject::Type::String) {
    auto data = hxc::Data::dataFromHex(static_cast<hxc::JSONString const&>(*thumbnail).value);
    if (data && data->size() > 0) {
      _thumbnail = std::move(data);
    }
  }
  return firstError;
}

// Moves the record to another root item, for instance after saving under a new name. Identity is
// compared, not the path, so a different object with an equal path still counts as a change.
void Workspace::setItem(std::shared_ptr<FileSystemItem> const& item) {
  if (item == _item) {
    return;
  }
  _item = item;
  if (item) {
    if (auto const manager = FileSystemManager::globalManager()) {
      if (auto const fileSystem = manager->fileSystemByIdentifier(item->fileSystemIdentifier)) {
        // Works on the object that _item already points to, so a corrected path is in place before
        // the file name for saving is derived from it.
        fileSystem->sanitisePathOnItem(item);
      }
    }
  }
  {
    std::lock_guard lock(_fileHashesMutex);
    // The hashes describe files of the former item and would give misleading matches for the new
    // one.
    _fileHashes.clear();
  }
  workspaceDidChange();
  // Called once the new item is set and the old hashes are gone, so the handler sees the finished
  // state. The notification after it covers whatever the handler changes in the record.
  invokePathChangeHandler();
  workspaceDidChange();
}

// The first non-empty choice wins: the stored title, the last part of the item's path, then a
// fixed word. With no stored title, "/work/thesis/main.tex" gives "main.tex".
hxc::String Workspace::title() const {
  if (_storedTitle.length() != 0) {
    return _storedTitle;
  }
  if (_item) {
    auto const name = _item->path.lastPathComponent();
    if (name.length() != 0) {
      return name;
    }
  }
  return "Unsaved";
}

void Workspace::setTitle(hxc::String const& title) {
  // Skips only a repeated non-empty title. An empty one is stored and announced even if the title
  // was empty before; title() then falls back to the item's name.
  if (_storedTitle.length() != 0 && title.length() != 0 && _storedTitle == title) {
    return;
  }
  _storedTitle = title;
  workspaceDidChange();
}

namespace {
// Tells the setters below whether the value really changed, so that repeating a value neither
// notifies observers nor writes the file.
template <typename Value>
bool workspaceReplace(Value& field, Value const& value) {
  if (field == value) {
    return false;
  }
  field = value;
  return true;
}
} // namespace

void Workspace::setShowSubSectionsInOutline(bool value) {
  if (workspaceReplace(_showSubSectionsInOutline, value)) {
    workspaceDidChange();
  }
}

void Workspace::setShowSubSubSectionsInOutline(bool value) {
  if (workspaceReplace(_showSubSubSectionsInOutline, value)) {
    workspaceDidChange();
  }
}

void Workspace::setShowParagraphsInOutline(bool value) {
  if (workspaceReplace(_showParagraphsInOutline, value)) {
    workspaceDidChange();
  }
}

void Workspace::setPaneLayout(hxc::EProjectDisplayPaneLayout layout) {
  if (workspaceReplace(_paneLayout, layout)) {
    workspaceDidChange();
  }
}

void Workspace::setOsxOutlineWidth(double width) {
  if (workspaceReplace(_osxOutlineWidth, width)) {
    workspaceDidChange();
  }
}

void Workspace::setOsxWindowRect(hxc::Rect rect) {
  if (workspaceReplace(_osxWindowRect, rect)) {
    workspaceDidChange();
  }
}

// The lock ends before the change is announced. Saving reads the hashes through fileHashes(),
// which takes the same mutex, so holding it across the call could block or deadlock.
void Workspace::updateFileHashes(FileHashes hashes) {
  {
    std::lock_guard lock(_fileHashesMutex);
    if (_fileHashes == hashes) {
      return; // nothing to save
    }
    _fileHashes = std::move(hashes);
  }
  workspaceDidChange();
}

// An empty or unknown path counts as no match, so the caller treats such a file as changed. Hashes
// are compared as text, and letter case therefore matters.
bool Workspace::savedHashOfFileAtPathMatchesHash(hxc::String const& path, hxc::String const& hash) const {
  if (path.length() == 0) {
    return false;
  }
  std::lock_guard lock(_fileHashesMutex);
  auto const found = _fileHashes.find(path);
  return found != _fileHashes.end() && found->second == hash;
}

// Returned by value: a reference would outlive the lock and could be read while updateFileHashes
// replaces the table.
Workspace::FileHashes Workspace::fileHashes() const {
  std::lock_guard lock(_fileHashesMutex);
  return _fileHashes;
}

// Holds one handler at a time. Setting another replaces it, and an empty function switches the
// call off.
void Workspace::setPathChangeHandler(std::function<void()> handler) { _pathChangeHandler = std::move(handler); }

void Workspace::invokePathChangeHandler() {
  if (_pathChangeHandler) {
    _pathChangeHandler();
  }
}

// Made on first request and then reused. The lock covers the whole creation, so two threads asking
// together get the same folder. Empty on failure, with nothing remembered, so the next call tries
// again.
hxc::String Workspace::temporaryTypesetPath() {
  std::lock_guard lock(_temporaryPathMutex);
  if (_temporaryTypesetPath.length() != 0) {
    return _temporaryTypesetPath;
  }
  // A folder only this user may enter, so that nobody else can plant or read files in the
  // folders made inside it; each record then gets a fresh, unpredictable folder from mkdtemp.
  auto const parent = hxc::platformSpecificTemporaryDirectory().stringByAppendingPathComponent(
      hxc::String("zendri-workspaces-") + hxc::String(static_cast<unsigned long long>(::getuid())));
  auto const parentText = parent.getStdString();
  // EEXIST is the normal case after the first record and is accepted for now; what the existing
  // item really is gets checked next.
  if (::mkdir(parentText.c_str(), 0700) != 0 && errno != EEXIST) {
    hxc::cerr << "Failed to create a temporary typeset path '" << parent << "' (Error: " << std::strerror(errno)
              << ")." << std::endl;
    return hxc::String();
  }
  struct stat status {};
  // lstat looks at a symbolic link itself instead of its target, so a link is refused as not being
  // a folder. The mask covers group and others: 0700 leaves 0 and passes, 0750 leaves 0050 and is
  // refused.
  if (::lstat(parentText.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
      (status.st_mode & 0077) != 0) {
    hxc::cerr << "Failed to create a temporary typeset path '" << parent
              << "' (Error: the folder is not a private folder of this user)." << std::endl;
    return hxc::String();
  }
  std::string pattern = parentText + "/workspace_temporary_path_XXXXXX";
  // mkdtemp overwrites the six X characters in place, which is why it needs a writable string and
  // why the finished path is read back from the same variable.
  if (::mkdtemp(pattern.data()) == nullptr) {
    hxc::cerr << "Failed to create a temporary typeset path '" << hxc::String(pattern) << "' (Error: "
              << std::strerror(errno) << ")." << std::endl;
    return hxc::String();
  }
  _temporaryTypesetPath = hxc::String(pattern);
  return _temporaryTypesetPath;
}

// Does nothing if no folder was ever made, and can be called repeatedly.
void Workspace::removeTemporaryTypesetFolder() {
  std::lock_guard lock(_temporaryPathMutex);
  if (_temporaryTypesetPath.length() == 0) {
    return;
  }
  if (hxc::itemExistsAtPath(_temporaryTypesetPath) && !hxc::deletePath(_temporaryTypesetPath)) {
    hxc::cerr << "Workspace: failed to remove the temporary typeset path '" << _temporaryTypesetPath << "'."
              << std::endl;
  }
  // Forgotten even when the removal failed, so the next temporaryTypesetPath call makes a new
  // folder instead of returning a path that may be gone.
  _temporaryTypesetPath = hxc::String();
}

} // namespace zd
