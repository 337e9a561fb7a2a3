// zdw::Mutation (Mutation.h): applying a mutation to records of the optimistic view, building the
// records that a create adds, and checking the service's echo.
#include "web/Mutation.h"

#include <cmath>

#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "web/Project.h"

namespace zdw {

namespace {

// Reads the named parameter as text into field; a line on the error stream when it is not text.
void applyTextParameter(Mutation const& mutation, char const* name, char const* prefix,
                        hxc::String& field) {
  auto const found = mutation.requestParameters.find(hxc::String(name));
  // An absent parameter means that the mutation leaves this field alone, so the record keeps its
  // value and nothing is printed.
  if (found == mutation.requestParameters.end() || !found->second) {
    return;
  }
  std::shared_ptr<hxc::BaseError<>> error;
  hxc::String const text = hxc::stringFromJSONObject(found->second, error);
  if (error) {
    hxc::cerr << prefix << error->message << '\n';
    hxc::cerr.flush();
    return;
  }
  field = text;
}

// The parameter read as text (reader "string") or number (reader "number"); the error names
// what went wrong as the record builders word it.
std::shared_ptr<hxc::BaseError<>> readCreateParameter(Mutation const& mutation, char const* name,
                                                      char const* prefix, hxc::String* text,
                                                      double* number) {
  auto const found = mutation.requestParameters.find(hxc::String(name));
  // Unlike in applyTextParameter, absence is an error here, and a JSON null counts as absent: a
  // record cannot be built with a piece missing.
  if (found == mutation.requestParameters.end() || !found->second ||
      found->second->type() == hxc::JSONObject::Type::Null) {
    return hxc::makeError("Parameter '" + hxc::String(name) + "' not found in the mutation.");
  }
  std::shared_ptr<hxc::BaseError<>> error;
  // Exactly one of text and number must be given: number is dereferenced whenever text is null.
  if (text) {
    *text = hxc::stringFromJSONObject(found->second, error);
  } else {
    *number = hxc::doubleFromJSONObject(found->second, error);
  }
  if (error) {
    return hxc::makeError(prefix + error->message);
  }
  return nullptr;
}

// For the parent type "project", which the folder and file creates carry, only the project is
// compared: a create for project "P1" then matches any folder passed along with "P1", so the
// caller must already have picked the right folder. For "folder" the folder itself must match.
bool createTargetsFolder(Mutation const& mutation, std::shared_ptr<Project> const& project,
                         std::shared_ptr<Folder> const& folder) {
  if (mutation.parentType == "project" && mutation.parentPubId != project->pub_id) {
    return false;
  }
  if (mutation.parentType == "folder" && mutation.parentPubId != folder->pub_id) {
    return false;
  }
  return true;
}

} // namespace

int32_t Mutation::apply(std::shared_ptr<Project> const& project) const {
  if (type == kCreate || objectType != "project" || objectPubId != project->pub_id) {
    return 0;
  }
  // A deletion is only reported here; on a 2, MutationProcessor::_applyDeleteOrUpdate notes the
  // project's identifier, and OptimisticView::projects leaves the project out.
  if (type == kDelete) {
    return 2;
  }
  if (type != kUpdate) {
    return 0;
  }
  applyTextParameter(*this, "title",
                     "Error reading mutation parameters (project/title): ", project->title);
  applyTextParameter(
      *this, "description",
      "Error reading mutation parameters (project/description): ", project->description);
  // The result is 1 even if neither parameter was present, so it says that the mutation was meant
  // for this record, not that a value changed.
  return 1;
}

int32_t Mutation::apply(std::shared_ptr<Folder> const& folder) const {
  if (type == kCreate || objectType != "folder" || objectPubId != folder->pub_id) {
    return 0;
  }
  if (type == kDelete) {
    return 2;
  }
  // A move also gives 0, as it concerns two parent folders and is carried out by
  // MutationProcessor::_applyMove.
  if (type != kUpdate) {
    return 0;
  }
  applyTextParameter(*this, "name",
                     "Error reading mutation parameters (folder/name): ", folder->name);
  return 1;
}

int32_t Mutation::apply(std::shared_ptr<File> const& file) const {
  if (type == kCreate || objectType != "file" || objectPubId != file->pub_id) {
    return 0;
  }
  if (type == kDelete) {
    return 2;
  }
  if (type != kUpdate) {
    return 0;
  }
  applyTextParameter(*this, "name", "Error reading mutation parameters (file/name): ", file->name);
  // An asset's new contents show at once, as its new name does.
  hxc::String assetHash;
  // The hash goes through a local because applyTextParameter would write an empty text straight
  // into the asset; with the length check, an update that carries "" keeps the current contents.
  applyTextParameter(*this, "asset_hash", "Error reading mutation parameters (file/asset_hash): ", assetHash);
  if (assetHash.length() > 0) {
    file->asset = assetHash;
  }
  return 1;
}

std::tuple<int32_t, std::shared_ptr<Folder>, std::shared_ptr<hxc::BaseError<>>>
Mutation::doesCreateNewFolderUnderFolder(std::shared_ptr<Project> const& project,
                                         std::shared_ptr<Folder> const& folder) const {
  if (type != kCreate || objectType != "folder" || !createTargetsFolder(*this, project, folder)) {
    return {0, nullptr, nullptr};
  }
  hxc::String path;
  if (auto error = readCreateParameter(
          *this, "abs_path", "Error reading mutation parameters (folder/abs_path): ", &path,
          nullptr)) {
    return {3, nullptr, error};
  }
  auto made = std::make_shared<Folder>();
  made->id = static_cast<int64_t>(hxc::currentTimestamp());
  made->name = path.lastPathComponent();
  // The record takes the create's own identifier, so that later mutations in the queue that name
  // it find this record in the view.
  made->pub_id = objectPubId;
  made->project = folder->project;
  made->parent = folder->id;
  return {3, made, nullptr};
}

std::tuple<int32_t, std::shared_ptr<File>, std::shared_ptr<hxc::BaseError<>>>
Mutation::doesCreateNewFileUnderFolder(std::shared_ptr<Project> const& project,
                                       std::shared_ptr<Folder> const& folder) const {
  if (type != kCreate || objectType != "file" || !createTargetsFolder(*this, project, folder)) {
    return {0, nullptr, nullptr};
  }
  hxc::String path;
  hxc::String assetHash;
  double originalId = 0;
  hxc::String fileType;
  // The parameters are read before the record is made, so an error never comes with a half-filled
  // file.
  if (auto error = readCreateParameter(*this, "abs_path",
                                       "Error reading mutation parameters (file/abs_path): ", &path,
                                       nullptr)) {
    return {3, nullptr, error};
  }
  if (auto error = readCreateParameter(
          *this, "asset_hash", "Error reading mutation parameters (file/asset_hash): ", &assetHash,
          nullptr)) {
    return {3, nullptr, error};
  }
  if (auto error = readCreateParameter(
          *this, "original_id", "Error reading mutation parameters (file/original_id): ", nullptr,
          &originalId)) {
    return {3, nullptr, error};
  }
  if (auto error = readCreateParameter(
          *this, "file_type", "Error reading mutation parameters (file/file_type): ", &fileType,
          nullptr)) {
    return {3, nullptr, error};
  }
  auto made = std::make_shared<File>();
  // The number is read as a double, so it is cut towards zero before the conversion: 42.0 gives
  // 42. Both id and original_id take it.
  made->id = static_cast<int64_t>(std::trunc(originalId));
  made->name = path.lastPathComponent();
  made->pub_id = objectPubId;
  made->project = folder->project;
  made->folder = folder->id;
  made->original_id = made->id;
  made->asset = assetHash;
  made->type = File::TypeFromString(fileType);
  return {3, made, nullptr};
}

std::shared_ptr<hxc::BaseError<>>
Mutation::updateFromResponseMutationIfValid(std::shared_ptr<Mutation> const& echo) {
  // All checks come before the two assignments at the end, so a refused echo leaves this mutation
  // as it was sent.
  if (echo->type != type) {
    return hxc::makeError("Response mutation type '" + TypeString(echo->type) +
                          "' does not match the sent one '" + TypeString(type) + "'.");
  }
  hxc::String const echoText = echo->jsonString();
  if (echo->objectType != objectType) {
    return hxc::makeError("Object type of received mutation '" + echoText +
                          "' does not match the sent one '" + jsonString() + "'.");
  }
  if (echo->parentType != parentType) {
    return hxc::makeError("Parent type of received mutation '" + echoText +
                          "' does not match the sent one '" + jsonString() + "'.");
  }
  switch (type) {
  case kCreate:
    // A create is sent with an offline, temporary or blank identifier, so the echo's cannot be
    // compared with it; it only has to be there.
    if (echo->objectPubId.length() == 0) {
      return hxc::makeError("Response mutation object ID is blank: " + jsonString());
    }
    if (echo->parentPubId != parentPubId) {
      return hxc::makeError("Parent ID of received mutation '" + echoText +
                            "' does not match the sent one '" + jsonString() + "'.");
    }
    break;
  case kDelete:
  case kUpdate:
  case kMove:
    // These types name an object that exists already, so the echo must return the same identifier.
    // The parent is not compared, since the factories leave it blank for them.
    if (echo->objectPubId != objectPubId) {
      return hxc::makeError("Object ID of received mutation '" + echoText +
                            "' does not match the sent one '" + jsonString() + "'.");
    }
    // A move is sent with a blank parent, and the echo has to say where the object now is.
    if (type == kMove && echo->parentPubId.length() == 0) {
      return hxc::makeError("Parent ID of received mutation '" + echoText +
                            "' appears to be blank.");
    }
    break;
  }
  // For a create this puts the service's identifier in place of the local one, as when
  // "P1::F1::notes/tag" becomes "F9"; a caller that needs the old one must keep it before the
  // call. For a move sent with parent "" and echoed with "F2", the parent becomes "F2".
  objectPubId = echo->objectPubId;
  parentPubId = echo->parentPubId;
  return nullptr;
}

} // namespace zdw
