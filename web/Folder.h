// zdw::Model, zdw::File and zdw::Folder: the web service's records of a cloud project's tree of
// folders and files, with their JSON forms, the lookups by name, path, numeric id and published
// id, and the name test for new children.
//
// JSON conventions of every web record: one dictionary with snake_case keys; integers as integer
// numbers, texts as strings, flags as booleans. Reading takes the keys in a fixed order, stores
// each reader's value (0, "" or false on failure) and stops at the first failing key with its
// error; later fields keep what they held. Unknown keys are ignored.
//
// Records are plain data without locks, always made with make_shared (a folder hands out shared
// pointers to itself). Whoever shares a tree between threads serialises access; readers outside
// the project cache get copies.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"

namespace zdw {

class Model : public hxc::JSONSerialisable, public std::enable_shared_from_this<Model> {
public:
  virtual ~Model() = default;
};

// 1 valid, 2 invalid name ("" or "/"), 3 more than one path component, 4 taken by a direct child.
enum ENameValidationResult : int32_t {
  kNameValid = 1,
  kNameInvalid = 2,
  kNameMultiComponent = 3,
  kNameTaken = 4,
};

class File final : public Model {
public:
  enum EType : int32_t { kTypeSync = 0, kTypeAsset = 1, kTypeTypesetOutput = 2 };

  // Ids this client makes for files it creates lie at or above this floor, apart from the
  // service's ids, and below 2^53 so that a double holds them exactly.
  static constexpr int64_t kUnsyncedIdFloor = int64_t{1} << 52;

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // "id", "pub_id", "project", "folder", "file_type", "date_created", "archived", "original_id",
  // "access_key", "name", "asset", "root": all required, in this order.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;
  // A record equal to this one, made through the JSON form; the error is always null.
  [[nodiscard]] std::pair<std::shared_ptr<File>, std::shared_ptr<hxc::BaseError<>>> copy() const;

  // "asset", "typeset_output", else "sync"; and back (any other text is sync).
  [[nodiscard]] static hxc::String TypeString(EType type);
  [[nodiscard]] static EType TypeFromString(hxc::String const& text);

  // A new id for a file created here: strictly above every id handed out before, by this process
  // or (through the high-water mark the project cache persists) by an earlier run, and at least
  // the floor plus the current time in seconds. Thread-safe.
  [[nodiscard]] static int64_t generateUnsyncedId();
  // The largest id handed out so far (0 before the first), and raising it after a restart.
  [[nodiscard]] static int64_t unsyncedIdHighWater();
  static void raiseUnsyncedIdHighWater(int64_t id);

  int64_t id = 0;
  int64_t project = 0;
  int64_t folder = 0;
  int64_t date_created = 0;
  int64_t original_id = 0;
  int64_t archived = 0;
  hxc::String pub_id;
  hxc::String access_key;
  hxc::String name;
  hxc::String asset;
  bool root = false;
  EType type = kTypeSync;
};

class Folder final : public Model {
public:
  using FolderResult = std::pair<std::shared_ptr<Folder>, std::shared_ptr<hxc::BaseError<>>>;
  using FileResult = std::pair<std::shared_ptr<File>, std::shared_ptr<hxc::BaseError<>>>;
  using PathResult = std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>>;

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // "id", "pub_id", "project", "parent", "date_created", "archived", "name", then the arrays
  // "files" and "folders" (whole subtrees). Errors of the arrays: "Files data is of bad type: "
  // / "Subfolders data is of bad type: " + kind number, "Failed to retrieve a valid file object
  // from its data: " / "Failed to retrieve a valid subfolder object from its data: " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  // Paths begin with this folder's own name.
  [[nodiscard]] PathResult folderPath(hxc::String const& pubId) const;
  [[nodiscard]] PathResult filePath(hxc::String const& pubId) const;

  [[nodiscard]] ENameValidationResult validateNameForNewChildItem(hxc::String const& name) const;
  // Appends the child when its name is valid and free; the validation result either way.
  ENameValidationResult addChild(std::shared_ptr<Folder> const& child);
  ENameValidationResult addChild(std::shared_ptr<File> const& child);
  // Removes the first direct child with the record's published id: 0, or 2 when none matched.
  int32_t removeChild(std::shared_ptr<Folder> const& child);
  int32_t removeChild(std::shared_ptr<File> const& child);

  [[nodiscard]] FolderResult subfolderWithName(hxc::String const& name) const;
  [[nodiscard]] FileResult fileWithName(hxc::String const& name) const;
  // A path with no component ("/", "//") finds nothing: "Folder path is blank." / "File path
  // is blank.".
  [[nodiscard]] FolderResult subfolderAtPath(hxc::String const& path) const;
  [[nodiscard]] FileResult fileAtPath(hxc::String const& path) const;
  [[nodiscard]] FolderResult subfolderWithId(int64_t id) const;
  [[nodiscard]] FolderResult subfolderWithPubId(hxc::String const& pubId) const;
  [[nodiscard]] FileResult fileWithPubId(hxc::String const& pubId) const;
  [[nodiscard]] FolderResult parentOfFolderWithPubId(hxc::String const& pubId);
  [[nodiscard]] FolderResult parentOfFileWithPubId(hxc::String const& pubId);

  [[nodiscard]] std::vector<std::shared_ptr<Folder>> allFolders() const;
  [[nodiscard]] std::vector<std::shared_ptr<File>> allFiles() const;
  [[nodiscard]] std::shared_ptr<File> rootFile() const;
  [[nodiscard]] std::map<hxc::String, std::shared_ptr<File>> recursiveContentsByPaths() const;

  int64_t id = 0;
  int64_t project = 0;
  int64_t parent = 0;
  int64_t date_created = 0;
  int64_t archived = 0;
  hxc::String pub_id;
  hxc::String name;
  std::vector<std::shared_ptr<File>> files;
  std::vector<std::shared_ptr<Folder>> folders;
};

} // namespace zdw
