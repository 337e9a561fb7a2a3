// zdw::Mutation: one change that the client asks the web service to make (create, delete, update
// or move of a project, folder, file or collaboration), as it waits in a cache's persisted queue
// (MutationQueue.h), turns into an API request, and is compared with the service's echo.
//
// Every mutation carries a client mutation id (a random UUID made by the factory, persisted
// with it and sent with its request as "client_mutation_id"), by which the service recognises a
// request it has already applied: resending after a lost answer or a crash never applies a
// change twice. It also counts its failed attempts ("failed_attempts"), so that back-off and
// parking survive a restart.
//
// Offline identifiers: an object created while its create waits in the queue is named
// project "::" parent "::" name "/" tag (identifiers nest when the parent is itself offline), the
// tag a random UUID made with the create. The identifier is the object's own for good: moves and
// renames keep it, so no later object can come to carry it; later mutations use it until the
// queue rewrites it to the service's identifier. Identifiers without a tag (queued by earlier
// versions) still follow the object's parent and name: a move or rename gives the object a new
// one built from where it went.
//
// A plain record without a lock: the caches touch queued mutations only under their mutex, and
// readers outside get copies. Always held by shared pointer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"
#include "common/system/HTTPRequest.h"
#include "web/APIVerb.h"
#include "web/Folder.h"

namespace zdw {

class APIRequest;
class Collaboration;
class Project;
class User;

class Mutation final : public hxc::JSONSerialisable {
public:
  enum EType : int32_t { kCreate = 0, kDelete = 1, kUpdate = 2, kMove = 3 };

  using Result = std::pair<std::shared_ptr<Mutation>, std::shared_ptr<hxc::BaseError<>>>;
  using TextResult = std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>>;
  using Parameters = std::map<hxc::String, std::shared_ptr<hxc::JSONObject>>;

  static hxc::String const kOfflineIdSeparator;                // "::"
  static hxc::String const kParameterNamePubId;                // "pub_id"
  static hxc::String const kParameterNameProjectPubId;         // "project_pub_id"
  static hxc::String const kParameterNameParentPubId;          // "parent_pub_id"
  static hxc::String const kParameterNameNewParentFolderPubId; // "new_parent_folder_pub_id"
  static hxc::String const kParameterNameName;                 // "name"
  static hxc::String const kParameterNameNewName;              // "new_name"
  static hxc::String const kParameterNameAbsolutePath;         // "abs_path"
  static hxc::String const kParameterNameAssetHash;            // "asset_hash"
  static hxc::String const kParameterNameClientMutationId;     // "client_mutation_id"

  // ------------------------------------------------------------------ record, JSON and request

  // "verb", "type", "object_type", "object_pub_id", "parent_type", "parent_pub_id",
  // "request_parameters", "updated_fields", "client_mutation_id", "failed_attempts".
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::JSONObject> jsonRepresentation() const;
  // The six texts are required; the parameters, updated fields, client mutation id and failure
  // count are optional.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;
  // Through the JSON form: "Error '<cause>' when copying mutation: " + JSON.
  [[nodiscard]] Result copy() const;

  // Keeps an existing value; always success.
  std::shared_ptr<hxc::BaseError<>> addParameter(hxc::String const& name,
                                                 std::shared_ptr<hxc::JSONObject> value);
  // "Parameter '<name>' does not exist" when absent.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> removeParameter(hxc::String const& name);
  std::shared_ptr<hxc::BaseError<>> updateParameter(hxc::String const& name,
                                                    std::shared_ptr<hxc::JSONObject> value);
  // The parameter's text when present as a JSON string.
  bool stringParameter(hxc::String const& name, hxc::String& text) const;

  // "[verb|type](parent//object)", with "<blank parent_pub_id>" / "<blank object_pub_id>".
  [[nodiscard]] hxc::String identifier() const;
  // POST, DELETE, PUT or MOVE of the verb, with every parameter and the client mutation id:
  // "Failed to add parameter value for: " + name for a null, dictionary or array value.
  [[nodiscard]] std::pair<std::shared_ptr<APIRequest>, std::shared_ptr<hxc::BaseError<>>>
  request() const;

  [[nodiscard]] static hxc::String TypeString(EType type);
  [[nodiscard]] static EType TypeFromString(hxc::String const& text);
  [[nodiscard]] static hxc::EHTTPMethod MethodForType(EType type);
  // A random version-4 UUID in lower-case hexadecimal.
  [[nodiscard]] static hxc::String newClientMutationId();

  // ---------------------------------------------------------------------- offline identifiers

  // project "::" parent "::" last path component; "Bad create mutation parameters." when any is
  // empty.
  [[nodiscard]] static TextResult generateOfflineId(hxc::String const& projectId,
                                                    hxc::String const& parentId,
                                                    hxc::String const& path);
  // generateOfflineId with "/" and a fresh random tag after the name: an identifier that is the
  // object's own whatever moves follow. Used for every create queued now.
  [[nodiscard]] static TextResult generateTaggedOfflineId(hxc::String const& projectId,
                                                          hxc::String const& parentId,
                                                          hxc::String const& path);
  // Whether an offline identifier carries a tag (its last piece holds "/", which no name does).
  [[nodiscard]] static bool isTaggedOfflineId(hxc::String const& offlineId);
  // Holds "::" and splits into three or more non-empty pieces.
  [[nodiscard]] static bool isStringOfflineId(hxc::String const& text);
  // "Bad offline id for mutation." with fewer than three pieces.
  [[nodiscard]] static TextResult projectIdFromOfflineId(hxc::String const& offlineId);
  [[nodiscard]] static TextResult parentFolderIdFromOfflineId(hxc::String const& offlineId);
  [[nodiscard]] static TextResult objectNameFromOfflineId(hxc::String const& offlineId);
  // The identifier with the old one replaced where it is the identifier itself or a parent it
  // is nested under; unchanged otherwise.
  [[nodiscard]] static hxc::String computeReplacementFullId(hxc::String const& identifier,
                                                            hxc::String const& oldId,
                                                            hxc::String const& newId);
  // "pub_id", "project_pub_id", "parent_pub_id", "new_parent_folder_pub_id".
  [[nodiscard]] static std::vector<hxc::String> const& parameterNamesAffectedByOfflineIdUpdates();
  // Rewrites the object and parent identifiers and the identifier parameters in place.
  void recursivelyUpdateOfflineIds(hxc::String const& oldId, hxc::String const& newId);
  // The identifier an object named by the offline identifier has after this update or move
  // (computed from "new_name" and "new_parent_folder_pub_id"); the identifier itself for a
  // tagged one, for any other mutation, or when it cannot be computed.
  [[nodiscard]] hxc::String nextOfflineIdAfterThis(hxc::String const& offlineId) const;

  // ------------------------------------------------------------------------------- factories

  [[nodiscard]] static Result
  makeProjectCreateMutation(std::shared_ptr<User> const& user, hxc::String const& temporaryPubId,
                            hxc::String const& title, hxc::String const& description, bool isPublic,
                            hxc::String const& rootFileName);
  [[nodiscard]] static Result makeProjectDeleteMutation(std::shared_ptr<Project> const& project);
  [[nodiscard]] static Result makeProjectUpdateMutation(std::shared_ptr<Project> const& project,
                                                        hxc::String const& title,
                                                        hxc::String const& description);
  [[nodiscard]] static Result makeFolderCreateMutation(std::shared_ptr<Project> const& project,
                                                       std::shared_ptr<Folder> const& parent,
                                                       hxc::String const& path);
  [[nodiscard]] static Result makeFolderDeleteMutation(std::shared_ptr<Folder> const& folder);
  [[nodiscard]] static Result makeFolderMoveMutation(std::shared_ptr<Folder> const& folder,
                                                     std::shared_ptr<Folder> const& newParent,
                                                     hxc::String const& newName);
  [[nodiscard]] static Result makeFileCreateMutation(std::shared_ptr<Project> const& project,
                                                     std::shared_ptr<Folder> const& parent,
                                                     File::EType fileType, hxc::String const& path,
                                                     hxc::String const& assetHash);
  [[nodiscard]] static Result makeFileDeleteMutation(std::shared_ptr<File> const& file);
  [[nodiscard]] static Result makeFileMoveMutation(std::shared_ptr<File> const& file,
                                                   std::shared_ptr<Folder> const& newParent,
                                                   hxc::String const& newName);
  [[nodiscard]] static Result makeFileUpdateMutation(std::shared_ptr<File> const& file,
                                                     hxc::String const& name,
                                                     hxc::String const& assetHash);
  [[nodiscard]] static Result
  makeCollaborationCreateMutation(std::shared_ptr<Project> const& project,
                                  hxc::String const& handle);
  [[nodiscard]] static Result
  makeCollaborationDeleteMutation(std::shared_ptr<Collaboration> const& collaboration);

  // -------------------------------------------------------- applying to records, echo check

  // 0 untouched, 1 updated in place, 2 to be removed by the caller.
  int32_t apply(std::shared_ptr<Project> const& project) const;
  int32_t apply(std::shared_ptr<Folder> const& folder) const;
  int32_t apply(std::shared_ptr<File> const& file) const;
  // (0, null, null): not a create of a child of this folder; (3, record, null) or (3, null,
  // error) otherwise. The new record is not attached.
  [[nodiscard]] std::tuple<int32_t, std::shared_ptr<Folder>, std::shared_ptr<hxc::BaseError<>>>
  doesCreateNewFolderUnderFolder(std::shared_ptr<Project> const& project,
                                 std::shared_ptr<Folder> const& folder) const;
  [[nodiscard]] std::tuple<int32_t, std::shared_ptr<File>, std::shared_ptr<hxc::BaseError<>>>
  doesCreateNewFileUnderFolder(std::shared_ptr<Project> const& project,
                               std::shared_ptr<Folder> const& folder) const;
  // Checks the echo against this sent mutation and takes over its object and parent ids.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  updateFromResponseMutationIfValid(std::shared_ptr<Mutation> const& echo);

  EAPIVerb apiVerb = kAPIVerbNone;
  EType type = kUpdate;
  hxc::String objectType;
  hxc::String objectPubId;
  hxc::String parentType;
  hxc::String parentPubId;
  Parameters requestParameters;
  std::vector<hxc::String> updatedFields;
  hxc::String initialObjectPubId; // not part of the JSON form
  hxc::String clientMutationId;
  int64_t failedAttempts = 0;
};

} // namespace zdw
