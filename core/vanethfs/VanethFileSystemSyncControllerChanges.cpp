// The cloud-project controller's changes: creating files and folders, deleting and moving them.
// Each checks its paths against the project cache and then asks the project manager for one
// queued mutation; nothing local is touched and nothing is sent from here.
#include <utility>

#include "common/core/Streams.h"
#include "core/filesystems/FileSystemErrors.h"
#include "core/vanethfs/VanethFileSystemSyncController.h"
#include "web/Project.h"
#include "web/ProjectManager.h"

namespace zd {

namespace {

// Whether files of the extension (without the dot, any case) are assets rather than sync files.
bool vanethIsAssetExtension(hxc::String const& extension) {
  return zdw::Project::PathImport::isExtensionAssetExtension(extension);
}

// Drops at most one slash: "/P/a.tex" becomes "P/a.tex", while "//P" becomes "/P". A path without
// a leading slash, the empty one included, comes back unchanged.
hxc::String vanethWithoutLeadingSlash(hxc::String const& path) {
  return path.hasPrefix(hxc::String("/")) ? path.substringFromIndex(1) : path;
}

// Turns the manager's refusal code into the file system's, for files and folders alike; a code
// other than 7 or 6 becomes createFailed, so a code new to the manager still reaches the caller as
// a failure.
EFileSystemCreateResult vanethCreateCode(int32_t managerCode) {
  if (managerCode == 7) {
    return EFileSystemCreateResult::itemAlreadyExists;
  }
  if (managerCode == 6) {
    return EFileSystemCreateResult::parentDoesNotExist;
  }
  return EFileSystemCreateResult::createFailed;
}

// Where a new file or folder goes: the signed-in manager, the project that holds the path and the
// path inside it; or the reason nothing can be created there.
struct VanethCreateTarget {
  // When error is null, manager and project are set and child is not blank. When error is set, the
  // other fields may be partly filled, so callers look at error before using them.
  std::shared_ptr<zdw::ProjectManager> manager;
  std::shared_ptr<zdw::Project> project;
  hxc::String child;
  std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>> error;
};

// Makes the checks that createFile and createFolder share, cheapest first: signed in, path still
// free, project known, parent present (folders only), path inside the project not blank. It only
// looks things up and queues nothing, so a failure at any step leaves no trace.
VanethCreateTarget vanethCreateTarget(VanethFileSystemSyncController const& controller, hxc::String const& path,
                                      bool isFolder) {
  VanethCreateTarget target;
  hxc::String const P = vanethWithoutLeadingSlash(path);
  target.manager = controller.projectManager();
  if (!target.manager) {
    target.error =
        makeFileSystemCreateError(hxc::String("Not signed in."), EFileSystemCreateResult::parentDoesNotExist);
    return target;
  }
  // The search is used the other way round here: success means the path is taken. For a new path
  // such as "P/a/b.tex" an error is expected, and project must still be filled in from the "P"
  // part, because the steps below depend on it.
  auto [project, folder, file, searchError] = target.manager->search(P);
  if (!searchError) {
    target.error = makeFileSystemCreateError("An item with path '" + P + "' already exists in the project.",
                                             EFileSystemCreateResult::itemAlreadyExists);
    return target;
  }
  if (!project) {
    target.error = makeFileSystemCreateError("Vaneth project could not be found for the item path " + path,
                                             EFileSystemCreateResult::parentDoesNotExist);
    return target;
  }
  // The fourth element of a search result is its error, so this asks whether the parent is
  // missing: for "P/a/b" it looks up "P/a". Files skip this test, and for them createFile depends
  // on the manager's own answer.
  if (isFolder && std::get<3>(target.manager->search(P.stringByDeletingLastPathComponent()))) {
    target.error = makeFileSystemCreateError("Parent folder of path '" + P + "' does not exist in the project.",
                                             EFileSystemCreateResult::parentDoesNotExist);
    return target;
  }
  target.project = project;
  target.child = VanethFileSystemSyncController::projectChildPathFromFileSystemPath(project, P);
  // A blank child would address the project itself and not something in it. The reason goes to the
  // error stream, and the returned error has an empty message with only its code to go by. project
  // is already set at this point, which is why error has to be tested first.
  if (target.child.length() == 0) {
    hxc::cerr << (isFolder ? "Folder path is blank." : "File path is blank.") << std::endl;
    target.error = makeFileSystemCreateError(hxc::String(), EFileSystemCreateResult::parentDoesNotExist);
  }
  return target;
}

} // namespace

// Queues one of three kinds of file. The project's typeset output path is recognised first, then
// the extension decides between asset and sync file. Returns null once the manager has accepted
// the change.
std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
VanethFileSystemSyncController::createFile(hxc::String const& path) {
  auto const [manager, project, child, error] = vanethCreateTarget(*this, path, false);
  if (error) {
    return error;
  }
  // Lower-cased so that "Plot.PNG" and "plot.png" are classed alike. A name with no extension,
  // such as "notes", is classed as if it ended in "tex"; only the classification uses this, and
  // the name that is created stays "notes".
  hxc::String extension = vanethWithoutLeadingSlash(path).pathExtension().lowercase();
  if (extension.length() == 0) {
    extension = hxc::String("tex");
  }
  std::shared_ptr<hxc::BaseError<zdw::EFileCreateResult>> refused;
  // This comparison must come before the extension test, or the output file would be created as
  // whatever kind its extension suggests.
  if (child == project->typesetOutputFilePath()) {
    refused = manager->createTypesetOutputFileAtPath(project->pub_id, child);
  } else if (vanethIsAssetExtension(extension)) {
    // Asset names are lower-case hexadecimal.
    hxc::String const emptyHash = hxc::String(hxc::Data().sha512().encodeAsHex()).lowercase();
    // A new asset is recorded with the SHA-512 of zero bytes, 128 hexadecimal digits, so the
    // record names a content hash from the start. No data is uploaded here; writeContents later
    // replaces the hash when real contents are written.
    refused = manager->createAssetFileAtPath(project->pub_id, child, emptyHash);
  } else {
    refused = manager->createSyncFileAtPath(project->pub_id, child);
  }
  // Only the manager's code is carried over; its message is dropped, so callers must tell the
  // cases apart by the code.
  if (refused) {
    return makeFileSystemCreateError(hxc::String(), vanethCreateCode(refused->code));
  }
  return nullptr;
}

// Works like createFile, but passing true makes vanethCreateTarget insist on an existing parent,
// so nested folders have to be created from the top down: "P/a" before "P/a/b".
std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
VanethFileSystemSyncController::createFolder(hxc::String const& path) {
  auto const [manager, project, child, error] = vanethCreateTarget(*this, path, true);
  if (error) {
    return error;
  }
  if (auto refused = manager->createFolderAtPath(project->pub_id, child)) {
    return makeFileSystemCreateError(hxc::String(), vanethCreateCode(refused->code));
  }
  return nullptr;
}

// Looks the path up once and lets the kind of item found choose the manager call. Null means that
// the deletion was accepted into the queue, not that it has been confirmed.
std::shared_ptr<hxc::BaseError<EFileSystemDeleteResult>>
VanethFileSystemSyncController::deleteEntity(hxc::String const& path) {
  hxc::String const P = vanethWithoutLeadingSlash(path);
  auto const manager = projectManager();
  if (!manager) {
    return makeFileSystemDeleteError(hxc::String("Not signed in."), EFileSystemDeleteResult::itemNotFound);
  }
  auto [project, folder, file, searchError] = manager->search(P);
  if (searchError) {
    return makeFileSystemDeleteError(searchError->message, EFileSystemDeleteResult::itemNotFound);
  }
  if (!project) {
    return makeFileSystemDeleteError("Vaneth project could not be found for the item path " + path,
                                     EFileSystemDeleteResult::itemNotFound);
  }
  hxc::String const child = projectChildPathFromFileSystemPath(project, P);
  // A path that names just the project, such as "P", leaves no child path. Refusing it here keeps
  // a delete from ever being asked for a whole project.
  if (child.length() == 0) {
    hxc::cerr << "Folder path is blank." << std::endl;
    return makeFileSystemDeleteError(hxc::String("Vaneth project does not contain path."),
                                     EFileSystemDeleteResult::itemNotFound);
  }
  // Each manager call's error is reduced to a message and a number, so that the single mapping at
  // the end serves both folders and files.
  std::shared_ptr<hxc::BaseError<>> refused;
  int32_t code = 0;
  if (folder) {
    if (auto error = manager->deleteFolderAtPath(project->pub_id, child)) {
      refused = hxc::makeError(error->message);
      code = error->code;
    }
  } else if (file) {
    if (auto error = manager->deleteFileAtPath(project->pub_id, child)) {
      refused = hxc::makeError(error->message);
      code = error->code;
    }
  } else {
    return makeFileSystemDeleteError(hxc::String(), EFileSystemDeleteResult::itemNotFound);
  }
  if (refused) {
    // Code 6 is reported as itemNotFound, the same answer a failed search gives, so a caller sees
    // one result for an absent item whichever step noticed it. Unlike the create calls, this keeps
    // the manager's message.
    return makeFileSystemDeleteError(refused->message, code == 6 ? EFileSystemDeleteResult::itemNotFound
                                                                 : EFileSystemDeleteResult::deleteFailed);
  }
  return nullptr;
}

// Moves or renames within one project. The source must be found and the destination's parent must
// be found; only then is a single folder or file move queued.
std::shared_ptr<hxc::BaseError<EFileSystemMoveResult>>
VanethFileSystemSyncController::moveEntity(hxc::String const& fromPath, hxc::String const& toPath) {
  auto const manager = projectManager();
  if (!manager) {
    return makeFileSystemMoveError(hxc::String("Not signed in."), EFileSystemMoveResult::sourceNotFound);
  }
  auto [project, folder, file, searchError] = manager->search(fromPath);
  if (searchError) {
    return makeFileSystemMoveError(searchError->message, EFileSystemMoveResult::sourceNotFound);
  }
  if (!project) {
    return makeFileSystemMoveError(hxc::String("Vaneth project(s) could not be found for source."),
                                   EFileSystemMoveResult::moveFailed);
  }
  hxc::String const source = projectChildPathFromFileSystemPath(project, fromPath);
  // Both ends are made relative to the source's project, because moveFolder and moveFile take one
  // project id and two paths inside it.
  hxc::String const destination = projectChildPathFromFileSystemPath(project, toPath);
  if (source.length() == 0 || destination.length() == 0) {
    hxc::cerr << "Vaneth project does not contain path (1)" << std::endl;
    return makeFileSystemMoveError(hxc::String("Vaneth project does not contain path."),
                                   EFileSystemMoveResult::sourceNotFound);
  }
  // Only the parent of the destination is looked up: for "P/new/x.tex" that is "P/new". The
  // destination itself is not searched, so a name already in use shows up as the manager's refusal
  // below.
  auto [parentProject, parentFolder, parentFile, parentError] =
      manager->search(toPath.stringByDeletingLastPathComponent());
  if (parentError) {
    return makeFileSystemMoveError(parentError->message, EFileSystemMoveResult::destinationNotFound);
  }
  if (!parentProject) {
    return makeFileSystemMoveError(hxc::String("Vaneth project does not have parent at destination."),
                                   EFileSystemMoveResult::moveFailed);
  }
  std::shared_ptr<hxc::BaseError<>> refused;
  int32_t code = 0;
  if (folder) {
    if (auto error = manager->moveFolder(project->pub_id, source, destination)) {
      refused = hxc::makeError(error->message);
      code = error->code;
    }
  } else if (file) {
    if (auto error = manager->moveFile(project->pub_id, source, destination)) {
      refused = hxc::makeError(error->message);
      code = error->code;
    }
  } else {
    return makeFileSystemMoveError(hxc::String(), EFileSystemMoveResult::sourceNotFound);
  }
  if (refused) {
    // Code 10 is the one refusal told apart, as destinationAlreadyExists; every other code becomes
    // moveFailed.
    return makeFileSystemMoveError(refused->message, code == 10 ? EFileSystemMoveResult::destinationAlreadyExists
                                                                : EFileSystemMoveResult::moveFailed);
  }
  return nullptr;
}

} // namespace zd
