// The twelve factories of zdw::Mutation (Mutation.h): one per change the web service accepts.
#include "web/Mutation.h"

#include "web/Collaboration.h"
#include "web/Project.h"
#include "web/Records.h"

namespace zdw {

namespace {

std::shared_ptr<Mutation> newMutationWith(EAPIVerb verb, Mutation::EType type,
                                          char const* objectType, hxc::String const& objectPubId,
                                          char const* parentType, hxc::String const& parentPubId) {
  auto mutation = std::make_shared<Mutation>();
  mutation->apiVerb = verb;
  mutation->type = type;
  mutation->objectType = hxc::String(objectType);
  mutation->objectPubId = objectPubId;
  mutation->parentType = hxc::String(parentType);
  mutation->parentPubId = parentPubId;
  // Each call gives a new id, so two mutations built for the same change count as two changes; a
  // resend has to use the same mutation, whose id stays as it was made.
  mutation->clientMutationId = Mutation::newClientMutationId();
  return mutation;
}

std::shared_ptr<hxc::JSONObject> mutationText(hxc::String const& text) {
  return std::make_shared<hxc::JSONString>(text);
}

} // namespace

Mutation::Result Mutation::makeProjectCreateMutation(std::shared_ptr<User> const& user,
                                                     hxc::String const& temporaryPubId,
                                                     hxc::String const& title,
                                                     hxc::String const& description, bool isPublic,
                                                     hxc::String const& rootFileName) {
  auto mutation = newMutationWith(kAPIVerbProjects, kCreate, "project", temporaryPubId, "user",
                                  user ? user->pubId : hxc::String());
  mutation->addParameter(hxc::String("title"), mutationText(title));
  mutation->addParameter(hxc::String("description"), mutationText(description));
  mutation->addParameter(hxc::String("is_public"), std::make_shared<hxc::JSONBoolean>(isPublic));
  mutation->addParameter(hxc::String("root_file_name"), mutationText(rootFileName));
  // The echo's identifier later replaces objectPubId, while this field keeps the temporary one. It
  // is lost when the mutation goes through its JSON form, so copy() does not carry it.
  mutation->initialObjectPubId = temporaryPubId;
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeProjectDeleteMutation(std::shared_ptr<Project> const& project) {
  // The identifier is stored twice: objectPubId is what Mutation::apply compares with records, and
  // the "pub_id" parameter is what the request carries. The parent is left blank, as the object
  // alone says what to delete. The project must not be null.
  auto mutation =
      newMutationWith(kAPIVerbProjects, kDelete, "project", project->pub_id, "user", hxc::String());
  mutation->addParameter(kParameterNamePubId, mutationText(project->pub_id));
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeProjectUpdateMutation(std::shared_ptr<Project> const& project,
                                                     hxc::String const& title,
                                                     hxc::String const& description) {
  auto mutation =
      newMutationWith(kAPIVerbProjects, kUpdate, "project", project->pub_id, "user", hxc::String());
  mutation->addParameter(kParameterNamePubId, mutationText(project->pub_id));
  // Only fields that differ from the given record go into the request: with title "A" on the
  // record, a call with "A" and a new description carries "pub_id" and "description" only. The
  // record must therefore still hold the old values when this is called.
  if (title != project->title) {
    mutation->addParameter(hxc::String("title"), mutationText(title));
  }
  if (description != project->description) {
    mutation->addParameter(hxc::String("description"), mutationText(description));
  }
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeFolderCreateMutation(std::shared_ptr<Project> const& project,
                                                    std::shared_ptr<Folder> const& parent,
                                                    hxc::String const& path) {
  // A null project or parent is passed as an empty text, which the generator refuses with an
  // error, so past the error check both pointers are known to be set and the project can be
  // dereferenced.
  auto [offlineId, error] = generateTaggedOfflineId(project ? project->pub_id : hxc::String(),
                                                    parent ? parent->pub_id : hxc::String(), path);
  if (error) {
    return {nullptr, error};
  }
  // The recorded parent is the project, not the folder; the parent folder is kept inside the
  // offline identifier, from which MutationProcessor::create takes it.
  auto mutation =
      newMutationWith(kAPIVerbFolders, kCreate, "folder", offlineId, "project", project->pub_id);
  mutation->addParameter(kParameterNameProjectPubId, mutationText(project->pub_id));
  mutation->addParameter(kParameterNameAbsolutePath, mutationText(path));
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeFolderDeleteMutation(std::shared_ptr<Folder> const& folder) {
  // Unless the folder's identifier is an offline one, the processor has to search the projects for
  // it, as the parent is blank.
  auto mutation =
      newMutationWith(kAPIVerbFolders, kDelete, "folder", folder->pub_id, "project", hxc::String());
  mutation->addParameter(kParameterNamePubId, mutationText(folder->pub_id));
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeFolderMoveMutation(std::shared_ptr<Folder> const& folder,
                                                  std::shared_ptr<Folder> const& newParent,
                                                  hxc::String const& newName) {
  // The parent type is "folder" here, unlike in a folder's create or delete, and the echo must
  // give the same type. The parent identifier stays blank: the destination travels as a parameter,
  // and the echo's parent is taken over later.
  auto mutation =
      newMutationWith(kAPIVerbFolders, kMove, "folder", folder->pub_id, "folder", hxc::String());
  mutation->addParameter(kParameterNamePubId, mutationText(folder->pub_id));
  // The name is sent even when it does not change; an empty one makes the optimistic view keep the
  // current name.
  mutation->addParameter(kParameterNameNewName, mutationText(newName));
  // The new parent must not be null. An offline identifier here is one of those that
  // recursivelyUpdateOfflineIds rewrites once the folder has a service identifier.
  mutation->addParameter(kParameterNameNewParentFolderPubId, mutationText(newParent->pub_id));
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeFileCreateMutation(std::shared_ptr<Project> const& project,
                                                  std::shared_ptr<Folder> const& parent,
                                                  File::EType fileType, hxc::String const& path,
                                                  hxc::String const& assetHash) {
  // As for folders, this call also guards against a null project or parent.
  auto [offlineId, error] = generateTaggedOfflineId(project ? project->pub_id : hxc::String(),
                                                    parent ? parent->pub_id : hxc::String(), path);
  if (error) {
    return {nullptr, error};
  }
  auto mutation =
      newMutationWith(kAPIVerbFiles, kCreate, "file", offlineId, "project", project->pub_id);
  mutation->addParameter(kParameterNameProjectPubId, mutationText(project->pub_id));
  mutation->addParameter(kParameterNameAbsolutePath, mutationText(path));
  mutation->addParameter(kParameterNameAssetHash, mutationText(assetHash));
  // The number is drawn once and kept with the mutation, so each rebuild of the optimistic view
  // gives the file the same id.
  mutation->addParameter(hxc::String("original_id"),
                         std::make_shared<hxc::JSONNumber>(File::generateUnsyncedId()));
  mutation->addParameter(hxc::String("file_type"), mutationText(File::TypeString(fileType)));
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeFileDeleteMutation(std::shared_ptr<File> const& file) {
  auto mutation =
      newMutationWith(kAPIVerbFiles, kDelete, "file", file->pub_id, "folder", hxc::String());
  mutation->addParameter(kParameterNamePubId, mutationText(file->pub_id));
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeFileMoveMutation(std::shared_ptr<File> const& file,
                                                std::shared_ptr<Folder> const& newParent,
                                                hxc::String const& newName) {
  auto mutation =
      newMutationWith(kAPIVerbFiles, kMove, "file", file->pub_id, "folder", hxc::String());
  mutation->addParameter(kParameterNamePubId, mutationText(file->pub_id));
  mutation->addParameter(kParameterNameNewName, mutationText(newName));
  mutation->addParameter(kParameterNameNewParentFolderPubId, mutationText(newParent->pub_id));
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeFileUpdateMutation(std::shared_ptr<File> const& file,
                                                  hxc::String const& name,
                                                  hxc::String const& assetHash) {
  auto mutation =
      newMutationWith(kAPIVerbFiles, kUpdate, "file", file->pub_id, "folder", hxc::String());
  mutation->addParameter(kParameterNamePubId, mutationText(file->pub_id));
  // Both values are sent unconditionally, unlike in the project update. A caller that changes only
  // the contents passes the current name, since the view writes the name as given; an empty hash
  // leaves the asset shown as it is.
  mutation->addParameter(kParameterNameName, mutationText(name));
  mutation->addParameter(kParameterNameAssetHash, mutationText(assetHash));
  return {mutation, nullptr};
}

Mutation::Result Mutation::makeCollaborationCreateMutation(std::shared_ptr<Project> const& project,
                                                           hxc::String const& handle) {
  // No offline identifier is made, so the object stays blank until the echo brings the service's
  // identifier. The project must not be null.
  auto mutation = newMutationWith(kAPIVerbCollaborations, kCreate, "collaboration", hxc::String(),
                                  "project", project->pub_id);
  mutation->addParameter(kParameterNameProjectPubId, mutationText(project->pub_id));
  mutation->addParameter(hxc::String("collaborator_handle"), mutationText(handle));
  return {mutation, nullptr};
}

Mutation::Result
Mutation::makeCollaborationDeleteMutation(std::shared_ptr<Collaboration> const& collaboration) {
  // The collaboration must not be null; its identifier serves both as the object and as the
  // parameter that is sent.
  auto mutation = newMutationWith(kAPIVerbCollaborations, kDelete, "collaboration",
                                  collaboration->pub_id, "project", hxc::String());
  mutation->addParameter(kParameterNamePubId, mutationText(collaboration->pub_id));
  return {mutation, nullptr};
}

} // namespace zdw
