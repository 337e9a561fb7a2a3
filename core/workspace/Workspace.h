// zd::Workspace: the saved record of one project (root item, title, tabs, outline switches,
// window layout, typesetting settings, digests of the files at the last typesetting run),
// rewritten to its own JSON file in the "Workspaces" folder at every change and read back when
// the project is opened again.
//
// Always owned by a shared pointer: its observers on the typeset settings and the tab states
// hold it weakly. No lock of its own; used on the application queue, except updateFileHashes,
// savedHashOfFileAtPathMatchesHash and temporaryTypesetPath, which the typesetting work calls.
// Observers of observable() run inside workspaceDidChange before the write is queued; the write
// itself is atomic and runs on the common library's JSON writer queue.
//
// An unreadable state file is never silently lost: cachedWorkspaceForItem keeps a copy of it
// beside the fresh one (".corrupt") and takes what can still be read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Geometry.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/workspace/TabRecordTypes.h"
#include "core/workspace/WorkspaceTabState.h"

namespace hxc {
enum EProjectDisplayPaneLayout : int32_t {
  kProjectDisplayPaneLayoutEditorOnly = 0,
  kProjectDisplayPaneLayoutSideBySide = 1,
  kProjectDisplayPaneLayoutOutputOnly = 2,
};
} // namespace hxc

namespace zd {

class DocumentModelLocation;

class Workspace : public std::enable_shared_from_this<Workspace>, public hxc::JSONSerialisable {
public:
  using FileHashes = std::map<hxc::String, hxc::String>;

  Workspace() = default;
  Workspace(Workspace const&) = delete;
  Workspace& operator=(Workspace const&) = delete;
  // Removes the temporary typesetting folder, when one was made.
  ~Workspace();

  // The saved record of the root item; null for a null item, a missing or foreign record. A
  // record that could not be read whole is copied to "<state file>.corrupt" first; it is still
  // used when its item could be read and matches.
  [[nodiscard]] static std::shared_ptr<Workspace> cachedWorkspaceForItem(std::shared_ptr<FileSystemItem> const& item);
  // "<Workspaces>/zendri.workspace.g3.<file system>.<sha512 of path>.json"; empty when the
  // storage folder cannot be had (the record is then not written anywhere).
  [[nodiscard]] static hxc::String cachePathForRootItem(std::shared_ptr<FileSystemItem> const& item);
  // The bare file name of the state file of an item.
  [[nodiscard]] static hxc::String cacheFileNameForRootItem(std::shared_ptr<FileSystemItem> const& item);
  // The "Workspaces" folder of the application-support folder, made when missing; empty when
  // it cannot be had.
  [[nodiscard]] static hxc::String workspacesStorageDirectory();

  // A new record: one blank tab (current), outline and layout defaults from the settings;
  // written at once when it has an item.
  void safeInit(std::shared_ptr<FileSystemItem> const& item);
  void coreInit();

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::JSONDictionary> autogenJSONRepresentation();
  // Reads every member it can: a bad member is reported (the first error is returned) and the
  // others are still read.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> autogenInitWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json);
  // The dictionary with a textual "osx_window_rect" made a rectangle object; null when there
  // was nothing to convert.
  [[nodiscard]] static std::shared_ptr<hxc::JSONDictionary> platformSpecificMigration(
      std::shared_ptr<hxc::JSONDictionary> const& dictionary);

  // Fires the observable, then queues the write of the state file (nothing for an unsaved
  // project or when there is no storage folder).
  void workspaceDidChange();
  [[nodiscard]] hxc::String cachePath() const;

  [[nodiscard]] std::shared_ptr<FileSystemItem> item() const { return _item; }
  void setItem(std::shared_ptr<FileSystemItem> const& item);
  [[nodiscard]] bool unsavedWorkspace() const { return !_item; }

  // The stored title; else the root file's name; else "Unsaved".
  [[nodiscard]] hxc::String title() const;
  void setTitle(hxc::String const& title);

  [[nodiscard]] bool showSubSectionsInOutline() const { return _showSubSectionsInOutline; }
  [[nodiscard]] bool showSubSubSectionsInOutline() const { return _showSubSubSectionsInOutline; }
  [[nodiscard]] bool showParagraphsInOutline() const { return _showParagraphsInOutline; }
  void setShowSubSectionsInOutline(bool value);
  void setShowSubSubSectionsInOutline(bool value);
  void setShowParagraphsInOutline(bool value);
  [[nodiscard]] hxc::EProjectDisplayPaneLayout paneLayout() const { return _paneLayout; }
  void setPaneLayout(hxc::EProjectDisplayPaneLayout layout);
  [[nodiscard]] double osxOutlineWidth() const { return _osxOutlineWidth; }
  void setOsxOutlineWidth(double width);
  [[nodiscard]] hxc::Rect osxWindowRect() const { return _osxWindowRect; }
  void setOsxWindowRect(hxc::Rect rect);
  [[nodiscard]] std::shared_ptr<WorkspaceTypesetSettings> typesetSettings() const { return _typesetSettings; }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }
  // PNG bytes carried over from older records; null when none.
  [[nodiscard]] std::shared_ptr<hxc::Data> thumbnailData() const { return _thumbnail; }

  void updateFileHashes(FileHashes hashes);
  [[nodiscard]] bool savedHashOfFileAtPathMatchesHash(hxc::String const& path, hxc::String const& hash) const;
  [[nodiscard]] FileHashes fileHashes() const;

  void setPathChangeHandler(std::function<void()> handler);
  void invokePathChangeHandler();

  // A private folder for typesetting a project without an item, made on first request with
  // mkdtemp inside a folder only the user may enter; the same path for the life of the record,
  // removed with it (or by removeTemporaryTypesetFolder). Empty when it cannot be made.
  [[nodiscard]] hxc::String temporaryTypesetPath();
  void removeTemporaryTypesetFolder();

  void catchTypesetSettingsNotifications();
  void catchTabStateNotifications();

  // Tab operations (WorkspaceTabs.cpp). Completions run before returning, when not empty.
  [[nodiscard]] std::vector<std::shared_ptr<WorkspaceTabState>> tabStates() const { return _tabStates; }
  [[nodiscard]] std::shared_ptr<WorkspaceTabState> currentTabState() const { return _currentTabState; }
  void setCurrentTabState(std::shared_ptr<WorkspaceTabState> const& tabState);
  // The tab after / before the current one, wrapping; null when the current tab is not in the list.
  [[nodiscard]] std::shared_ptr<WorkspaceTabState> nextTabState() const;
  [[nodiscard]] std::shared_ptr<WorkspaceTabState> previousTabState() const;
  void createNewTabStateForLocationCompletion(std::shared_ptr<DocumentModelLocation> const& location,
                                              std::function<void(std::shared_ptr<WorkspaceTabState>)> const& completion);
  void duplicateTabStateCompletion(std::shared_ptr<WorkspaceTabState> const& tabState,
                                   std::function<void(std::shared_ptr<WorkspaceTabState>)> const& completion);
  void discardTabStateCompletion(std::shared_ptr<WorkspaceTabState> const& tabState,
                                 std::function<void(bool)> const& completion);
  void moveTabStateAtIndexToIndexCompletion(int64_t from, int64_t to, std::function<void(bool)> const& completion);

private:
  [[nodiscard]] int64_t _indexOfTabState(std::shared_ptr<WorkspaceTabState> const& tabState) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _readComposedMembers(std::shared_ptr<hxc::JSONObject> const& json);

  bool _showSubSectionsInOutline = false;
  bool _showSubSubSectionsInOutline = false;
  bool _showParagraphsInOutline = false;
  std::vector<std::shared_ptr<WorkspaceTabState>> _tabStates;
  std::shared_ptr<WorkspaceTypesetSettings> _typesetSettings;
  double _osxOutlineWidth = 0.0;
  hxc::Rect _osxWindowRect;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  std::shared_ptr<hxc::Deferred> _settingsObserverToken;
  std::vector<std::shared_ptr<hxc::Deferred>> _tabObserverTokens;
  std::shared_ptr<hxc::Data> _thumbnail;
  mutable std::mutex _temporaryPathMutex; // the typesetting jobs ask from their own threads
  hxc::String _temporaryTypesetPath;
  hxc::String _storedTitle;
  std::shared_ptr<FileSystemItem> _item;
  std::shared_ptr<WorkspaceTabState> _currentTabState;
  mutable std::mutex _fileHashesMutex; // the typeset controller reads and writes from its work
  FileHashes _fileHashes;
  hxc::EProjectDisplayPaneLayout _paneLayout = hxc::kProjectDisplayPaneLayoutEditorOnly;
  std::function<void()> _pathChangeHandler;
};

} // namespace zd
