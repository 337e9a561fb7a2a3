// The records of Folder.h.
#include "web/Folder.h"

#include <algorithm>
#include <mutex>

#include "common/core/Time.h"
#include "web/RecordJSON.h"

namespace zdw {

namespace {

std::mutex gUnsyncedIdMutex;
int64_t gLastUnsyncedId = 0; // guarded by gUnsyncedIdMutex

hxc::String joinedFolderPath(hxc::String const& head, hxc::String const& tail) {
  return head.stringByAppendingPathComponent(tail);
}

// The first match in a folder tree, in the order the service's own lookups use: the folder's
// direct children first, then each subfolder's tree in turn. pick answers a match among one
// folder's direct children, or null.
template <class Found, class FolderType, class Pick>
std::shared_ptr<Found> folderTreeSearch(FolderType& folder, Pick const& pick) {
  if (auto found = pick(folder)) {
    return found;
  }
  for (auto const& sub : folder.folders) {
    if (auto found = folderTreeSearch<Found>(*sub, pick)) {
      return found;
    }
  }
  return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------- File

std::shared_ptr<hxc::JSONObject> File::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putInteger(*dictionary, "id", id);
  recordjson::putText(*dictionary, "pub_id", pub_id);
  recordjson::putInteger(*dictionary, "project", project);
  recordjson::putInteger(*dictionary, "folder", folder);
  recordjson::putText(*dictionary, "file_type", TypeString(type));
  recordjson::putInteger(*dictionary, "date_created", date_created);
  recordjson::putInteger(*dictionary, "archived", archived);
  recordjson::putInteger(*dictionary, "original_id", original_id);
  recordjson::putText(*dictionary, "access_key", access_key);
  recordjson::putText(*dictionary, "name", name);
  recordjson::putText(*dictionary, "asset", asset);
  recordjson::putFlag(*dictionary, "root", root);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
File::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  auto integer = [&](char const* key, int64_t& field) {
    field = integerForKey(json, hxc::String(key), error);
    return !error;
  };
  auto text = [&](char const* key, hxc::String& field) {
    field = stringForKey(json, hxc::String(key), error);
    return !error;
  };
  if (!integer("id", id) || !text("pub_id", pub_id) || !integer("project", project) ||
      !integer("folder", folder)) {
    return error;
  }
  hxc::String const typeText = stringForKey(json, hxc::String("file_type"), error);
  if (error) {
    return error;
  }
  type = TypeFromString(typeText);
  if (!integer("date_created", date_created) || !integer("archived", archived) ||
      !integer("original_id", original_id) || !text("access_key", access_key) ||
      !text("name", name) || !text("asset", asset)) {
    return error;
  }
  root = boolForKey(json, hxc::String("root"), error);
  return error;
}

std::pair<std::shared_ptr<File>, std::shared_ptr<hxc::BaseError<>>> File::copy() const {
  auto made = std::make_shared<File>();
  if (auto error =
          made->initWithJSONRepresentation(const_cast<File*>(this)->jsonRepresentation())) {
    return {nullptr, error};
  }
  return {made, nullptr};
}

hxc::String File::TypeString(EType type) {
  switch (type) {
  case kTypeAsset:
    return hxc::String("asset");
  case kTypeTypesetOutput:
    return hxc::String("typeset_output");
  default:
    return hxc::String("sync");
  }
}

File::EType File::TypeFromString(hxc::String const& text) {
  if (text == "asset") {
    return kTypeAsset;
  }
  if (text == "typeset_output") {
    return kTypeTypesetOutput;
  }
  return kTypeSync;
}

int64_t File::generateUnsyncedId() {
  std::lock_guard<std::mutex> lock(gUnsyncedIdMutex);
  int64_t const byClock = kUnsyncedIdFloor + static_cast<int64_t>(hxc::currentTimestamp());
  gLastUnsyncedId = std::max(gLastUnsyncedId + 1, byClock);
  return gLastUnsyncedId;
}

int64_t File::unsyncedIdHighWater() {
  std::lock_guard<std::mutex> lock(gUnsyncedIdMutex);
  return gLastUnsyncedId;
}

void File::raiseUnsyncedIdHighWater(int64_t id) {
  std::lock_guard<std::mutex> lock(gUnsyncedIdMutex);
  gLastUnsyncedId = std::max(gLastUnsyncedId, id);
}

// -------------------------------------------------------------------------------------- Folder

std::shared_ptr<hxc::JSONObject> Folder::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putInteger(*dictionary, "id", id);
  recordjson::putText(*dictionary, "pub_id", pub_id);
  recordjson::putInteger(*dictionary, "project", project);
  recordjson::putInteger(*dictionary, "parent", parent);
  recordjson::putInteger(*dictionary, "date_created", date_created);
  recordjson::putInteger(*dictionary, "archived", archived);
  recordjson::putText(*dictionary, "name", name);
  auto fileArray = std::make_shared<hxc::JSONArray>();
  for (auto const& file : files) {
    fileArray->elements.push_back(file->jsonRepresentation());
  }
  auto folderArray = std::make_shared<hxc::JSONArray>();
  for (auto const& folder : folders) {
    folderArray->elements.push_back(folder->jsonRepresentation());
  }
  dictionary->members[hxc::String("files")] = fileArray;
  dictionary->members[hxc::String("folders")] = folderArray;
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
Folder::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  auto integer = [&](char const* key, int64_t& field) {
    field = integerForKey(json, hxc::String(key), error);
    return !error;
  };
  auto text = [&](char const* key, hxc::String& field) {
    field = stringForKey(json, hxc::String(key), error);
    return !error;
  };
  if (!integer("id", id) || !text("pub_id", pub_id) || !integer("project", project) ||
      !integer("parent", parent) || !integer("date_created", date_created) ||
      !integer("archived", archived) || !text("name", name)) {
    return error;
  }
  auto const fileValue = objectForKey(json, hxc::String("files"), error);
  if (error) {
    return error;
  }
  if (auto arrayError = recordjson::readRecordArray(fileValue, "Files", "file", files)) {
    return arrayError;
  }
  auto const folderValue = objectForKey(json, hxc::String("folders"), error);
  if (error) {
    return error;
  }
  if (auto arrayError = recordjson::readRecordArray(folderValue, "Subfolders", "subfolder", folders)) {
    return arrayError;
  }
  return nullptr;
}

Folder::PathResult Folder::folderPath(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {hxc::String(), hxc::makeError("Folder published ID is blank.")};
  }
  for (auto const& sub : folders) {
    if (sub->pub_id == pubId) {
      return {joinedFolderPath(name, sub->name), nullptr};
    }
    auto [path, error] = sub->folderPath(pubId);
    if (!error) {
      return {joinedFolderPath(name, path), nullptr};
    }
  }
  return {hxc::String(), hxc::makeError("Folder not found.")};
}

Folder::PathResult Folder::filePath(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {hxc::String(), hxc::makeError("File published ID is blank.")};
  }
  for (auto const& file : files) {
    if (file->pub_id == pubId) {
      return {joinedFolderPath(name, file->name), nullptr};
    }
  }
  for (auto const& sub : folders) {
    auto [path, error] = sub->filePath(pubId);
    if (!error) {
      return {joinedFolderPath(name, path), nullptr};
    }
  }
  return {hxc::String(), hxc::makeError("File with id " + pubId + " not found.")};
}

ENameValidationResult Folder::validateNameForNewChildItem(hxc::String const& childName) const {
  if (childName.length() == 0 || childName == "/") {
    return kNameInvalid;
  }
  if (childName.pathComponents().size() > 1) {
    return kNameMultiComponent;
  }
  for (auto const& sub : folders) {
    if (sub->name == childName) {
      return kNameTaken;
    }
  }
  for (auto const& file : files) {
    if (file->name == childName) {
      return kNameTaken;
    }
  }
  return kNameValid;
}

ENameValidationResult Folder::addChild(std::shared_ptr<Folder> const& child) {
  ENameValidationResult const result = validateNameForNewChildItem(child->name);
  if (result == kNameValid) {
    folders.push_back(child);
  }
  return result;
}

ENameValidationResult Folder::addChild(std::shared_ptr<File> const& child) {
  ENameValidationResult const result = validateNameForNewChildItem(child->name);
  if (result == kNameValid) {
    files.push_back(child);
  }
  return result;
}

int32_t Folder::removeChild(std::shared_ptr<Folder> const& child) {
  auto const found = std::find_if(folders.begin(), folders.end(), [&child](auto const& sub) {
    return sub->pub_id == child->pub_id;
  });
  if (found == folders.end()) {
    return 2;
  }
  folders.erase(found);
  return 0;
}

int32_t Folder::removeChild(std::shared_ptr<File> const& child) {
  auto const found = std::find_if(files.begin(), files.end(), [&child](auto const& file) {
    return file->pub_id == child->pub_id;
  });
  if (found == files.end()) {
    return 2;
  }
  files.erase(found);
  return 0;
}

Folder::FolderResult Folder::subfolderWithName(hxc::String const& childName) const {
  if (childName.length() == 0) {
    return {nullptr, hxc::makeError("Folder name is blank.")};
  }
  for (auto const& sub : folders) {
    if (sub->name == childName) {
      return {sub, nullptr};
    }
  }
  return {nullptr, hxc::makeError("Folder not found.")};
}

Folder::FileResult Folder::fileWithName(hxc::String const& childName) const {
  if (childName.length() == 0) {
    return {nullptr, hxc::makeError("File name is blank.")};
  }
  for (auto const& file : files) {
    if (file->name == childName) {
      return {file, nullptr};
    }
  }
  return {nullptr, hxc::makeError("File with name " + childName + " not found.")};
}

Folder::FolderResult Folder::subfolderAtPath(hxc::String const& path) const {
  std::vector<hxc::String> const components = path.pathComponents();
  if (path.length() == 0 || components.empty()) {
    return {nullptr, hxc::makeError("Folder path is blank.")};
  }
  if (components.size() == 1) {
    return subfolderWithName(components[0]);
  }
  auto [sub, error] = subfolderWithName(components[0]);
  if (error || !sub) {
    return {nullptr, hxc::makeError("Folder not found (sub folder '" + components[0] +
                                    "' does not exist).")};
  }
  std::vector<hxc::String> const rest(components.begin() + 1, components.end());
  return sub->subfolderAtPath(hxc::stringByJoiningStrings(rest, hxc::String("/")));
}

Folder::FileResult Folder::fileAtPath(hxc::String const& path) const {
  std::vector<hxc::String> const components = path.pathComponents();
  if (path.length() == 0 || components.empty()) {
    return {nullptr, hxc::makeError("File path is blank.")};
  }
  if (components.size() == 1) {
    return fileWithName(components[0]);
  }
  auto [sub, error] = subfolderWithName(components[0]);
  if (error || !sub) {
    return {nullptr, hxc::makeError("File '" + path + "' not found (sub folder '" + components[0] +
                                    "' does not exist).")};
  }
  std::vector<hxc::String> const rest(components.begin() + 1, components.end());
  return sub->fileAtPath(hxc::stringByJoiningStrings(rest, hxc::String("/")));
}

Folder::FolderResult Folder::subfolderWithId(int64_t folderId) const {
  if (folderId == 0) {
    return {nullptr, hxc::makeError("Folder ID is zero.")};
  }
  auto found = folderTreeSearch<Folder>(*this, [folderId](Folder const& folder) -> std::shared_ptr<Folder> {
    auto it = std::find_if(folder.folders.begin(), folder.folders.end(),
                           [folderId](auto const& sub) { return sub->id == folderId; });
    return it == folder.folders.end() ? nullptr : *it;
  });
  if (found) {
    return {found, nullptr};
  }
  return {nullptr, hxc::makeError("Folder not found.")};
}

Folder::FolderResult Folder::subfolderWithPubId(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {nullptr, hxc::makeError("Folder published ID is blank.")};
  }
  auto found = folderTreeSearch<Folder>(*this, [&pubId](Folder const& folder) -> std::shared_ptr<Folder> {
    auto it = std::find_if(folder.folders.begin(), folder.folders.end(),
                           [&pubId](auto const& sub) { return sub->pub_id == pubId; });
    return it == folder.folders.end() ? nullptr : *it;
  });
  if (found) {
    return {found, nullptr};
  }
  return {nullptr, hxc::makeError("Folder not found.")};
}

Folder::FileResult Folder::fileWithPubId(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {nullptr, hxc::makeError("File published ID is blank.")};
  }
  auto found = folderTreeSearch<File>(*this, [&pubId](Folder const& folder) -> std::shared_ptr<File> {
    auto it = std::find_if(folder.files.begin(), folder.files.end(),
                           [&pubId](auto const& file) { return file->pub_id == pubId; });
    return it == folder.files.end() ? nullptr : *it;
  });
  if (found) {
    return {found, nullptr};
  }
  return {nullptr, hxc::makeError("File with id " + pubId + " not found.")};
}

Folder::FolderResult Folder::parentOfFolderWithPubId(hxc::String const& pubId) {
  if (pubId.length() == 0) {
    return {nullptr, hxc::makeError("Folder published ID is blank.")};
  }
  auto found = folderTreeSearch<Folder>(*this, [&pubId](Folder& folder) -> std::shared_ptr<Folder> {
    bool const holds = std::any_of(folder.folders.begin(), folder.folders.end(),
                                   [&pubId](auto const& sub) { return sub->pub_id == pubId; });
    return holds ? std::static_pointer_cast<Folder>(folder.shared_from_this()) : nullptr;
  });
  if (found) {
    return {found, nullptr};
  }
  return {nullptr, hxc::makeError("Folder not found.")};
}

Folder::FolderResult Folder::parentOfFileWithPubId(hxc::String const& pubId) {
  if (pubId.length() == 0) {
    return {nullptr, hxc::makeError("File published ID is blank.")};
  }
  auto found = folderTreeSearch<Folder>(*this, [&pubId](Folder& folder) -> std::shared_ptr<Folder> {
    bool const holds = std::any_of(folder.files.begin(), folder.files.end(),
                                   [&pubId](auto const& file) { return file->pub_id == pubId; });
    return holds ? std::static_pointer_cast<Folder>(folder.shared_from_this()) : nullptr;
  });
  if (found) {
    return {found, nullptr};
  }
  return {nullptr, hxc::makeError("Folder not found.")};
}

std::vector<std::shared_ptr<Folder>> Folder::allFolders() const {
  std::vector<std::shared_ptr<Folder>> result;
  for (auto const& sub : folders) {
    result.push_back(sub);
    auto const below = sub->allFolders();
    result.insert(result.end(), below.begin(), below.end());
  }
  return result;
}

std::vector<std::shared_ptr<File>> Folder::allFiles() const {
  std::vector<std::shared_ptr<File>> result = files;
  for (auto const& sub : folders) {
    auto const below = sub->allFiles();
    result.insert(result.end(), below.begin(), below.end());
  }
  return result;
}

std::shared_ptr<File> Folder::rootFile() const {
  for (auto const& file : files) {
    if (file->root) {
      return file;
    }
  }
  return nullptr;
}

std::map<hxc::String, std::shared_ptr<File>> Folder::recursiveContentsByPaths() const {
  std::map<hxc::String, std::shared_ptr<File>> contents;
  for (auto const& file : files) {
    contents[file->name] = file;
  }
  for (auto const& sub : folders) {
    for (auto const& [path, file] : sub->recursiveContentsByPaths()) {
      contents[sub->name.stringByAppendingPathComponent(path)] = file;
    }
  }
  return contents;
}

} // namespace zdw
