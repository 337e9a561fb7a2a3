// zdw::Project: the web service's record of one cloud project (identity, owner, dates, title and
// description, flags, folder tree, collaborations and recent events), with its JSON form, a deep
// copy, the tree queries and the sort orders of the project list.
//
// A plain record without a lock (see Folder.h); the optimistic view works on copies. Must be
// owned by a shared pointer before search is called.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/String.h"
#include "web/Collaboration.h"
#include "web/Folder.h"
#include "web/OperationResults.h"

namespace zdw {

enum EProjectType : int32_t { kProjectTypeTypesettable = 0, kProjectTypeViewable = 1 };
enum EProjectStatus : int32_t {
  kProjectStatusDraft = 0,
  kProjectStatusFinal = 1,
  kProjectStatusPublished = 2
};

// "final" 1, "published" 2, any other text 0 (exact comparison).
[[nodiscard]] EProjectStatus ProjectStatusFromString(hxc::String const& text);

class Project final : public Model {
public:
  enum ESortCriterion : int32_t {
    kNewestFirst = 0,
    kOldestFirst = 1,
    kTitleAscending = 2,
    kTitleDescending = 3
  };

  // One local item of a project import: where it is, the path it takes inside the new project
  // (relative to the root folder, "/"-separated) and what it becomes there. Made shared, then
  // safeInit; unchanged after that, and without a lock (an import uses its entries on its own
  // thread). Whether a file is a sync file or an asset is decided by its extension against the
  // sync-file extensions (zd::syncFileExtensions).
  class PathImport {
  public:
    enum Type : int32_t { kFolder = 0, kSyncFile = 1, kAsset = 2, kTypesetOutput = 3 };

    PathImport() = default;
    // Sets the three fields; a type other than folder becomes folder when a folder exists at
    // the source path (looked at once, now). Reports nothing.
    void safeInit(hxc::String const& sourcePath, hxc::String const& destinationPath, Type type);

    // Whether anything exists at the source path (looked at on each call).
    [[nodiscard]] bool exists() const;
    [[nodiscard]] Type type() const { return _type; }
    [[nodiscard]] hxc::String const& sourcePath() const { return _sourcePath; }
    [[nodiscard]] hxc::String const& destinationPath() const { return _destinationPath; }
    // The entries of the items directly inside a folder entry, in the order the directory
    // listing gives them (not sorted); hidden items (a name starting with ".") are left out.
    // Empty for a file entry, a source that no longer exists or a folder that cannot be listed.
    // Sub-folders become folder entries whatever their names; deeper levels come from their
    // own children().
    [[nodiscard]] std::vector<std::shared_ptr<PathImport>> children() const;

    // Whether the file at the path is an asset: its extension is not empty and is none of the
    // sync-file extensions, ignoring case.
    [[nodiscard]] static bool isPathAssetPath(hxc::String const& path);
    // The same test on an extension given without the dot.
    [[nodiscard]] static bool isExtensionAssetExtension(hxc::String const& extension);

    // The class's own copy of zd::syncFileExtensions, taken when the program starts.
    static std::vector<hxc::String> const _syncFileExtensions;

  private:
    hxc::String _sourcePath;
    hxc::String _destinationPath;
    Type _type = kFolder;
  };

  // The parcel that starts a project import: the new project's title and description, the
  // local path and name of its root file, the top-level entries, and the completion that hears
  // the outcome (the new project's id and a null error, or an empty text and the error).
  struct ImportRequest {
    hxc::String title;
    hxc::String description;
    hxc::String rootFilePath;
    hxc::String rootFileName;
    std::vector<std::shared_ptr<PathImport>> entries;
    std::function<void(hxc::String, std::shared_ptr<hxc::BaseError<EImportResult>>)> completion;
  };

  using FolderResult = std::pair<std::shared_ptr<Folder>, std::shared_ptr<hxc::BaseError<>>>;
  using FileResult = std::pair<std::shared_ptr<File>, std::shared_ptr<hxc::BaseError<>>>;
  using PathResult = std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>>;
  // The project itself, a folder, a file and an error; parts that do not apply are null.
  using SearchResult = std::tuple<std::shared_ptr<Project>, std::shared_ptr<Folder>,
                                  std::shared_ptr<File>, std::shared_ptr<hxc::BaseError<>>>;

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::JSONObject> jsonRepresentation() const;
  // "id", "pub_id", "owner", "date_created", "title", "description", "project_type",
  // "project_status", "is_public", "archived", "contents" (the root folder), "collaborations"
  // (required array) and "recent_events" (optional array), in this order.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  // A deep copy through the JSON form, sharing nothing with this project.
  [[nodiscard]] std::pair<std::shared_ptr<Project>, std::shared_ptr<hxc::BaseError<>>> copy() const;

  [[nodiscard]] PathResult folderPath(hxc::String const& pubId) const;
  [[nodiscard]] PathResult filePath(hxc::String const& pubId) const;
  [[nodiscard]] std::vector<std::shared_ptr<Folder>> allFolders() const;
  [[nodiscard]] std::vector<std::shared_ptr<File>> allFiles() const;
  // Empty path: the root folder; a folder wins over a file of the same path.
  [[nodiscard]] SearchResult search(hxc::String const& path);
  [[nodiscard]] FolderResult folderAtPath(hxc::String const& path) const;
  [[nodiscard]] FileResult fileAtPath(hxc::String const& path) const;
  [[nodiscard]] FolderResult folderWithId(int64_t folderId) const;
  [[nodiscard]] FolderResult folderWithPubId(hxc::String const& pubId) const;
  [[nodiscard]] FolderResult parentOfFolderWithPubId(hxc::String const& pubId) const;
  [[nodiscard]] FileResult fileWithPubId(hxc::String const& pubId) const;
  [[nodiscard]] FolderResult parentOfFileWithPubId(hxc::String const& pubId) const;
  [[nodiscard]] std::shared_ptr<File> rootFile() const;
  // The root file's name with its extension replaced by "pdf"; empty without a root file.
  [[nodiscard]] hxc::String typesetOutputFilePath() const;
  // The files without an asset hash, in allFiles order.
  [[nodiscard]] std::vector<std::shared_ptr<File>> sourceFiles() const;

  // Whether a comes before b; false when either is null. Unknown criteria sort newest first.
  [[nodiscard]] static std::function<bool(std::shared_ptr<Project>, std::shared_ptr<Project>)>
  comparisonLambda(ESortCriterion criterion);

  int64_t id = 0;
  int64_t owner = 0;
  int64_t date_created = 0;
  int64_t archived = 0;
  hxc::String pub_id;
  hxc::String title;
  hxc::String description;
  bool is_public = false;
  EProjectType project_type = kProjectTypeTypesettable;
  EProjectStatus status = kProjectStatusDraft;
  std::shared_ptr<Folder> contents;
  std::vector<std::shared_ptr<Collaboration>> collaborations;
  std::vector<std::shared_ptr<Event>> recent_events;

private:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _rootError() const;
};

} // namespace zdw

namespace zd {

// The extensions (without the dot) of the files kept as sync files, whose text is synchronised
// live; every other extension makes an asset. 32 entries, "R" and "r" both among them. One list,
// built on first use (safe from any thread) and never changed.
[[nodiscard]] std::vector<hxc::String> const& syncFileExtensions();

} // namespace zd
