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
