// zdw::Project of Project.h.
#include "web/Project.h"

#include <cstring>

#include "web/RecordJSON.h"

namespace zdw {

namespace {

// Converts a project to JSON and back, copies it by that round trip, and finds folders and files
// in its tree. The lookups share one pattern: refuse a blank or zero key, make sure the root
// folder in contents exists, answer for the root itself where that applies, and leave the rest to
// the Folder. contents can be null until a project has been read, so every path to it is guarded,
// by _rootError where an error can be returned and by an empty result elsewhere.
hxc::String projectTypeText(EProjectType type) {
  return type == kProjectTypeViewable ? hxc::String("viewable") : hxc::String("typesettable");
}

// Values other than final and published are written as "draft", and ProjectStatusFromString reads
// unknown text as draft, so an unfamiliar status becomes "draft" after one round trip.
hxc::String projectStatusText(EProjectStatus status) {
  switch (status) {
  case kProjectStatusFinal:
    return hxc::String("final");
  case kProjectStatusPublished:
    return hxc::String("published");
  default:
    return hxc::String("draft");
  }
}

// Orders by bytes, not by language rules: "Zebra" comes before "apple", because capital letters
// have lower codes.
bool projectTitleBefore(hxc::String const& a, hxc::String const& b) {
  return a.getStdString() < b.getStdString();
}

} // namespace

EProjectStatus ProjectStatusFromString(hxc::String const& text) {
  if (text == "final") {
    return kProjectStatusFinal;
  }
  if (text == "published") {
    return kProjectStatusPublished;
  }
  return kProjectStatusDraft;
}

// The cast selects the const overload; without it the call would choose this method again and
// never end.
std::shared_ptr<hxc::JSONObject> Project::jsonRepresentation() {
  return static_cast<Project const*>(this)->jsonRepresentation();
}

std::shared_ptr<hxc::JSONObject> Project::jsonRepresentation() const {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putInteger(*dictionary, "id", id);
  recordjson::putText(*dictionary, "pub_id", pub_id);
  recordjson::putInteger(*dictionary, "owner", owner);
  recordjson::putInteger(*dictionary, "date_created", date_created);
  recordjson::putText(*dictionary, "title", title);
  recordjson::putText(*dictionary, "description", description);
  // Type and status are each written under two keys, but initWithJSONRepresentation reads only
  // "project_type" and "project_status".
  recordjson::putText(*dictionary, "project_type", projectTypeText(project_type));
  recordjson::putText(*dictionary, "type", projectTypeText(project_type));
  recordjson::putText(*dictionary, "project_status", projectStatusText(status));
  recordjson::putText(*dictionary, "status", projectStatusText(status));
  recordjson::putFlag(*dictionary, "is_public", is_public);
  recordjson::putInteger(*dictionary, "archived", archived);
  // A project without a root folder (never read) is written with an empty one, so that what is
  // written can always be read back.
  dictionary->members[hxc::String("contents")] =
      contents ? contents->jsonRepresentation() : std::make_shared<Folder>()->jsonRepresentation();
  // Written even when empty, because reading fails without the "collaborations" key. The elements
  // are dereferenced unchecked, so the vector must not contain null.
  auto collaborationArray = std::make_shared<hxc::JSONArray>();
  for (auto const& collaboration : collaborations) {
    collaborationArray->elements.push_back(collaboration->jsonRepresentation());
  }
  dictionary->members[hxc::String("collaborations")] = collaborationArray;
  auto eventArray = std::make_shared<hxc::JSONArray>();
  for (auto const& event : recent_events) {
    eventArray->elements.push_back(event->jsonRepresentation());
  }
  dictionary->members[hxc::String("recent_events")] = eventArray;
  return dictionary;
}

// Fills the fields in place and in order, so after an error the project is partly overwritten and
// should be discarded, as copy does.
std::shared_ptr<hxc::BaseError<>>
Project::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  // Both lambdas store the value first and then report whether error is still null. The chain of
  // || below stops at the first failure, so the returned error belongs to the first key that could
  // not be read.
  auto integer = [&](char const* key, int64_t& field) {
    field = integerForKey(json, hxc::String(key), error);
    return !error;
  };
  auto text = [&](char const* key, hxc::String& field) {
    field = stringForKey(json, hxc::String(key), error);
    return !error;
  };
  if (!integer("id", id) || !text("pub_id", pub_id) || !integer("owner", owner) ||
      !integer("date_created", date_created) || !text("title", title) ||
      !text("description", description)) {
    return error;
  }
  hxc::String const typeText = stringForKey(json, hxc::String("project_type"), error);
  // Text other than "viewable" counts as typesettable and is not an error; only a failed read of
  // the key is.
  project_type = typeText == "viewable" ? kProjectTypeViewable : kProjectTypeTypesettable;
  if (error) {
    return error;
  }
  hxc::String const statusText = stringForKey(json, hxc::String("project_status"), error);
  status = ProjectStatusFromString(statusText);
  if (error) {
    return error;
  }
  is_public = boolForKey(json, hxc::String("is_public"), error);
  if (error || !integer("archived", archived)) {
    return error;
  }
  auto const contentsValue = objectForKey(json, hxc::String("contents"), error);
  if (error) {
    return hxc::makeError("JSON data does not contain key 'contents'.");
  }
  contents = std::make_shared<Folder>();
  if (auto folderError = contents->initWithJSONRepresentation(contentsValue)) {
    return hxc::makeError("Failed to read the root folder from project json: " +
                          folderError->message);
  }
  auto const collaborationValue = objectForKey(json, hxc::String("collaborations"), error);
  if (error) {
    return error;
  }
  if (auto arrayError = recordjson::readRecordArray(collaborationValue, "Collaborations", "collaboration", collaborations)) {
    return arrayError;
  }
  // Uses an error variable of its own, because "recent_events" is optional: without it the read
  // succeeds and recent_events keeps its previous content. An array that is present but cannot be
  // read still fails.
  std::shared_ptr<hxc::BaseError<>> missing;
  auto const eventValue = objectForKey(json, hxc::String("recent_events"), missing);
  if (missing) {
    return nullptr;
  }
  if (auto arrayError = recordjson::readRecordArray(eventValue, "Recent events", "event", recent_events)) {
    return arrayError;
  }
  return nullptr;
}

// Only what jsonRepresentation writes is carried over. A project whose contents is null yields a
// copy with an empty root folder, so the two can differ in that point. One half of the returned
// pair is null: the project on failure, the error on success.
std::pair<std::shared_ptr<Project>, std::shared_ptr<hxc::BaseError<>>> Project::copy() const {
  auto made = std::make_shared<Project>();
  if (auto error = made->initWithJSONRepresentation(jsonRepresentation())) {
    return {nullptr, hxc::makeError("Error '" + error->message +
                                    "' when copying project: " + made->jsonString())};
  }
  return {made, nullptr};
}

std::shared_ptr<hxc::BaseError<>> Project::_rootError() const {
  if (contents) {
    return nullptr;
  }
  return hxc::makeError("Serious failure. Root folder of " + pub_id + " appears to be nil.");
}

Project::PathResult Project::folderPath(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {hxc::String(), hxc::makeError("Folder published ID is blank.")};
  }
  if (auto error = _rootError()) {
    return {hxc::String(), error};
  }
  // The root folder is answered here with its own name; other folders are looked up below it.
  if (contents->pub_id == pubId) {
    return {contents->name, nullptr};
  }
  return contents->folderPath(pubId);
}

Project::PathResult Project::filePath(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {hxc::String(), hxc::makeError("File published ID is blank.")};
  }
  if (auto error = _rootError()) {
    return {hxc::String(), error};
  }
  return contents->filePath(pubId);
}

// A missing root gives an empty list here, so callers cannot tell it from a project without
// folders.
std::vector<std::shared_ptr<Folder>> Project::allFolders() const {
  return contents ? contents->allFolders() : std::vector<std::shared_ptr<Folder>>();
}

std::vector<std::shared_ptr<File>> Project::allFiles() const {
  return contents ? contents->allFiles() : std::vector<std::shared_ptr<File>>();
}

// Requires a project owned by a shared pointer, as shared_from_this throws otherwise. Folders are
// tried before files, so a folder wins if both match the path. The errors of the two attempts are
// replaced by a single one that names the path.
Project::SearchResult Project::search(hxc::String const& path) {
  auto const self = std::static_pointer_cast<Project>(shared_from_this());
  if (path.length() == 0) {
    return {self, contents, nullptr, nullptr};
  }
  if (auto [folder, error] = folderAtPath(path); folder && !error) {
    return {self, folder, nullptr, nullptr};
  }
  if (auto [file, error] = fileAtPath(path); file && !error) {
    return {self, nullptr, file, nullptr};
  }
  return {self, nullptr, nullptr,
          hxc::makeError("No child with path '" + path + "' under project " + pub_id)};
}

Project::FolderResult Project::folderAtPath(hxc::String const& path) const {
  if (auto error = _rootError()) {
    return {nullptr, error};
  }
  // A blank path means the root folder here, whereas fileAtPath treats it as an error.
  if (path.length() == 0) {
    return {contents, nullptr};
  }
  return contents->subfolderAtPath(path);
}

Project::FileResult Project::fileAtPath(hxc::String const& path) const {
  if (path.length() == 0) {
    return {nullptr, hxc::makeError("File path is blank.")};
  }
  if (auto error = _rootError()) {
    return {nullptr, error};
  }
  return contents->fileAtPath(path);
}

Project::FolderResult Project::folderWithId(int64_t folderId) const {
  // Refused before the comparison with the root, so that a root folder whose id is still 0 is not
  // taken for a match.
  if (folderId == 0) {
    return {nullptr, hxc::makeError("Folder ID is zero.")};
  }
  if (auto error = _rootError()) {
    return {nullptr, error};
  }
  if (contents->id == folderId) {
    return {contents, nullptr};
  }
  return contents->subfolderWithId(folderId);
}

Project::FolderResult Project::folderWithPubId(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {nullptr, hxc::makeError("Folder published ID is blank.")};
  }
  if (auto error = _rootError()) {
    return {nullptr, error};
  }
  if (contents->pub_id == pubId) {
    return {contents, nullptr};
  }
  return contents->subfolderWithPubId(pubId);
}

Project::FolderResult Project::parentOfFolderWithPubId(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {nullptr, hxc::makeError("Folder published ID is blank.")};
  }
  if (auto error = _rootError()) {
    return {nullptr, error};
  }
  // The root has no parent, which is not an error: both halves are null, so callers must test the
  // folder even when no error is returned.
  if (contents->pub_id == pubId) {
    return {nullptr, nullptr};
  }
  return contents->parentOfFolderWithPubId(pubId);
}

Project::FileResult Project::fileWithPubId(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {nullptr, hxc::makeError("File published ID is blank.")};
  }
  if (auto error = _rootError()) {
    return {nullptr, error};
  }
  return contents->fileWithPubId(pubId);
}

Project::FolderResult Project::parentOfFileWithPubId(hxc::String const& pubId) const {
  if (pubId.length() == 0) {
    return {nullptr, hxc::makeError("File published ID is blank.")};
  }
  if (auto error = _rootError()) {
    return {nullptr, error};
  }
  return contents->parentOfFileWithPubId(pubId);
}

std::shared_ptr<File> Project::rootFile() const {
  return contents ? contents->rootFile() : nullptr;
}

// Built from the root file's name alone, without any folder: "main.tex" gives "main.pdf". Without
// a root file the result is an empty string.
hxc::String Project::typesetOutputFilePath() const {
  auto const file = rootFile();
  if (!file) {
    return hxc::String();
  }
  return file->name.stringByDeletingPathExtension().stringByAppendingPathExtension(
      hxc::String("pdf"));
}

std::vector<std::shared_ptr<File>> Project::sourceFiles() const {
  std::vector<std::shared_ptr<File>> result;
  for (auto const& file : allFiles()) {
    // A file with a non-empty asset is left out; the others keep the order of allFiles.
    if (file->asset.length() == 0) {
      result.push_back(file);
    }
  }
  return result;
}

// Each comparison is strict, so equal projects are not placed before one another, as std::sort
// requires. The null tests come first, which keeps a null pointer from being dereferenced.
std::function<bool(std::shared_ptr<Project>, std::shared_ptr<Project>)>
Project::comparisonLambda(ESortCriterion criterion) {
  switch (criterion) {
  case kOldestFirst:
    return [](std::shared_ptr<Project> a, std::shared_ptr<Project> b) {
      return a && b && a->date_created < b->date_created;
    };
  case kTitleAscending:
    return [](std::shared_ptr<Project> a, std::shared_ptr<Project> b) {
      return a && b && projectTitleBefore(a->title, b->title);
    };
  case kTitleDescending:
    return [](std::shared_ptr<Project> a, std::shared_ptr<Project> b) {
      // Descending order swaps the arguments instead of negating the result; a negation would put
      // two equal titles each before the other.
      return a && b && projectTitleBefore(b->title, a->title);
    };
  // Any other criterion sorts the newest first: a creation date of 200 comes before 100.
  default:
    return [](std::shared_ptr<Project> a, std::shared_ptr<Project> b) {
      return a && b && a->date_created > b->date_created;
    };
  }
}

} // namespace zdw
