// Importing local files and folders into a new cloud project (ProjectCache::importProject), from
// the entries it is given (Project::PathImport).

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>

#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/FileUtilities.h"
#include "web/AssetManager.h"
#include "web/Mutation.h"
#include "web/ProjectCache.h"

namespace zdw {

namespace {

// One answer from another thread, waited for by the importing thread.
template <typename T>
struct ProjectImportSlot {
  std::mutex lock;
  std::condition_variable condition;
  // Set together with value under the lock, so it does not matter which thread comes first: if
  // fill has already run, take sees true and returns without sleeping.
  bool filled = false;
  T value{};

  // Stores the answer under the lock and then wakes the waiter. The slots are held by shared_ptr
  // and captured by value in the callbacks, so the slot lives as long as a callback may still fill
  // it.
  void fill(T given) {
    {
      std::lock_guard guard(lock);
      value = std::move(given);
      filled = true;
    }
    // The guard's scope has ended by now, so a woken thread does not run straight into a mutex
    // still held here.
    condition.notify_all();
  }
  // Blocks with no time limit until fill has run, so a callback that holds a slot has to fill it
  // on failure as well as on success. The predicate also absorbs spurious wake-ups. The value is
  // copied out, not moved.
  T take() {
    std::unique_lock guard(lock);
    condition.wait(guard, [this] { return filled; });
    return value;
  }
};

} // namespace

// Runs start to end on the calling thread, sleeping in take while answers come in. The order is
// fixed: create the project, queue a mutation for each entry, let the queue drain, then upload
// texts, because the uploads use ids and access keys read from the synced project. The first
// failure ends the import, and request.completion is called once whichever way it ends.
void ProjectCache::importProject(Project::ImportRequest request) {
  // Captures the request by reference, which holds because it is called only within this function.
  // An empty completion is allowed and makes the report a no-op.
  auto report = [&request](hxc::String const& pubId, std::shared_ptr<hxc::BaseError<EImportResult>> error) {
    if (request.completion) {
      request.completion(pubId, error);
    }
  };
  // A failure is reported with an empty project id, even when the project itself was already
  // created.
  auto fail = [&report](hxc::String const& message) {
    report(hxc::String(), makeImportError(message, kImportOtherFailure));
  };
  if (request.title.length() == 0) {
    request.title = hxc::String("Imported Project - " + std::to_string(hxc::currentTimestamp()));
  }
  if (request.description.length() == 0) {
    request.description = hxc::String("Imported on ") + hxc::currentTimeAsString();
  }

  using Created = std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>>;
  auto created = std::make_shared<ProjectImportSlot<Created>>();
  // The project starts out not public. The root file keeps just the last component of the
  // requested name, so "paper/main.tex" becomes "main.tex".
  createProject(request.title, request.description, false, request.rootFileName.lastPathComponent(),
                [created](hxc::String pubId, std::shared_ptr<hxc::BaseError<>> error) {
                  created->fill({error ? hxc::String() : pubId, error});
                });
  auto const [pubId, creationError] = created->take();
  if (creationError) {
    fail(hxc::String("Failed to create project: ") + creationError->message);
    return;
  }

  std::vector<std::shared_ptr<SyncFileImport>> imports;
  {
    // A unique_lock, because the failure path below has to release it early. The enclosing block
    // ends before the wait for the mutation queue, so the cache is not held locked during that
    // wait.
    std::unique_lock lock(_cacheMutex);
    for (auto const& entry : request.entries) {
      std::shared_ptr<hxc::BaseError<EImportResult>> entryError;
      // The list cannot signal failure, since it is also empty for an asset or a typeset output.
      // Success is told by entryError staying null.
      auto list = _importPath(pubId, entry, [&entryError](auto error) { entryError = error; });
      if (entryError) {
        // Released first so that the caller's completion, which runs inside fail, is not called
        // with the cache mutex held.
        lock.unlock();
        hxc::cerr << "ProjectCache::importProject: " << entryError->message << std::endl;
        fail(hxc::String("Failed to import item ") + (entry ? entry->destinationPath() : hxc::String()));
        return;
      }
      imports.insert(imports.end(), list.begin(), list.end());
    }
  }

  auto drained = std::make_shared<ProjectImportSlot<bool>>();
  // The drain is awaited because the lookups further down need the project as it stands after the
  // queued creations have gone through.
  runBlockWhenMutationsSynced([drained] { drained->fill(true); });
  submitRequestForNextMutation();
  (void)drained->take();

  // Fetched after the drain rather than earlier, so that the root file and the entries are looked
  // up in the current index.
  auto project = projectByPubId(pubId);
  if (!project) {
    fail("Failed to find the project in the index after creating it.");
    return;
  }
  auto root = project->rootFile();
  if (!root) {
    fail("The new project has no root file.");
    return;
  }
  // The root file was made by createProject and not by _importPath, so it has no record in imports
  // and gets one here from the project's own data.
  auto rootImport = std::make_shared<SyncFileImport>();
  rootImport->fileId = root->id;
  rootImport->accessKey = root->access_key;
  rootImport->projectPubId = pubId;
  rootImport->localPath = request.rootFilePath;
  rootImport->path = root->name;
  if (auto error = commitSyncFileImportToVanethStorage(rootImport)) {
    hxc::cerr << "Failed to upload contents of the root file:" << error->message << std::endl;
    fail("Failed to upload contents of the root file.");
    return;
  }
  for (auto const& import : imports) {
    // The id taken from the creation mutation is replaced by the one the synced project now holds
    // for this path. The access key was not set by _importPath and is first filled in here.
    auto [file, fileError] = project->fileAtPath(import->path);
    if (fileError || !file) {
      hxc::cerr << "Failed to find the file in the updated project in the index after creating the file (2): "
                << import->path << std::endl;
      fail("Failed to find the file in the updated project in the index after creating the file (2).");
      return;
    }
    import->fileId = file->id;
    import->accessKey = file->access_key;
    if (auto error = commitSyncFileImportToVanethStorage(import)) {
      hxc::cerr << "Failed to upload a source subfile " << import->path << ": " << error->message << std::endl;
      fail(hxc::String("Failed to upload source subfile.") + import->path);
      return;
    }
  }
  // Reached only when the root file and every sync file have been written.
  report(pubId, nullptr);
}

// Queues the creation of one entry, and of a folder's contents by recursion, and returns the sync
// files whose text is still to be uploaded. It calls completion once on each path, with null for
// success. importProject holds _cacheMutex around the call, and the recursion runs under that same
// lock.
std::vector<std::shared_ptr<ProjectCache::SyncFileImport>> ProjectCache::_importPath(
    hxc::String const& projectPubId, std::shared_ptr<Project::PathImport> const& entry,
    std::function<void(std::shared_ptr<hxc::BaseError<EImportResult>>)> const& completion) {
  auto fail = [&completion](hxc::String const& message, EImportResult code) {
    completion(makeImportError(message, code));
    return std::vector<std::shared_ptr<SyncFileImport>>();
  };
  if (!_projectByPubId(projectPubId)) {
    return fail("Project is nil.", kImportBadDestination);
  }
  if (!entry || !entry->exists()) {
    return fail("Import item does not exist at its local disk path.", kImportMissingItem);
  }
  hxc::String const destination = entry->destinationPath();
  if (destination.length() == 0) {
    return fail("Destination path cannot be blank.", kImportBadDestination);
  }
  // "main.tex" has one component and needs no parent; "chapters/one.tex" has two, so "chapters"
  // must already exist in the project. Parents are not created on the way, so a list of entries
  // has to name a folder before the items in it.
  if (destination.pathComponents().size() >= 2) {
    auto project = _projectByPubId(projectPubId);
    auto [parent, parentError] = project->folderAtPath(destination.stringByDeletingLastPathComponent());
    if (parentError || !parent) {
      return fail("Parent folder of the destination path does not exist.", kImportBadDestination);
    }
  }
  // Maps creation errors to import errors: code 7 becomes kImportNameRefused, and any other code
  // becomes kImportOtherFailure. The error must not be null.
  auto fileCreateCode = [](std::shared_ptr<hxc::BaseError<EFileCreateResult>> const& error) {
    return error->code == static_cast<EFileCreateResult>(7) ? kImportNameRefused : kImportOtherFailure;
  };
  switch (entry->type()) {
  case Project::PathImport::kFolder: {
    // The folder comes before its children, since each child's own parent check would otherwise
    // fail.
    auto [mutation, folderError] = _createFolderAtPath(projectPubId, destination);
    if (folderError) {
      return fail("Failed to create destination folder..", kImportFolderFailed);
    }
    std::vector<std::shared_ptr<SyncFileImport>> collected;
    for (auto const& child : entry->children()) {
      std::shared_ptr<hxc::BaseError<EImportResult>> childError;
      auto list = _importPath(projectPubId, child, [&childError](auto error) { childError = error; });
      if (childError) {
        // The child's code is passed up unchanged while each folder level puts its own sub-path in
        // front of the message, so a deep failure reads as a trail from the outermost folder
        // inwards.
        return fail(hxc::String("Failed to import sub-path '") + child->sourcePath() + "': " + childError->message,
                    childError->code);
      }
      collected.insert(collected.end(), list.begin(), list.end());
    }
    completion(nullptr);
    return collected;
  }
  case Project::PathImport::kTypesetOutput: {
    auto [mutation, fileError] = _createFileAtPath(projectPubId, File::kTypeTypesetOutput, destination, hxc::String());
    if (fileError) {
      return fail(hxc::String("Failed to create typeset output file '") + destination + "': " + fileError->message,
                  fileCreateCode(fileError));
    }
    // There is no local text to upload for this kind, so the list stays empty.
    completion(nullptr);
    return {};
  }
  case Project::PathImport::kAsset: {
    auto uploaded = std::make_shared<ProjectImportSlot<hxc::String>>();
    if (auto const assets = assetManager()) {
      assets->uploadFileFromPath(entry->sourcePath(), [uploaded](hxc::String hash, AssetManager::UploadError error) {
        uploaded->fill(error ? hxc::String() : hash);
      });
    } else {
      // With no asset manager nobody else would fill the slot, and take would wait forever. The
      // empty hash leads into the same failure as a refused upload.
      uploaded->fill(hxc::String());
    }
    hxc::String const hash = uploaded->take();
    if (hash.length() == 0) {
      return fail(hxc::String("Failed to upload asset ") + entry->sourcePath(), kImportAssetUploadFailed);
    }
    // The content goes up before the file is created because the creation needs its hash. That
    // also finishes the asset, so nothing is returned for the later upload step.
    auto [mutation, fileError] = _createFileAtPath(projectPubId, File::kTypeAsset, destination, hash);
    if (fileError) {
      return fail(hxc::String("Failed to create file '") + destination + "': " + fileError->message,
                  fileCreateCode(fileError));
    }
    completion(nullptr);
    return {};
  }
  // A type outside the listed values is treated as a sync file.
  case Project::PathImport::kSyncFile:
  default: {
    auto [mutation, fileError] = _createFileAtPath(projectPubId, File::kTypeSync, destination, hxc::String());
    if (fileError) {
      return fail(hxc::String("Failed to create file '") + destination + "': " + fileError->message,
                  fileCreateCode(fileError));
    }
    if (!mutation) {
      return fail(hxc::String("Parameter 'original_id' not found in the new file mutation for '") + destination + "'.",
                  kImportOtherFailure);
    }
    // The id given to the new file travels in its creation mutation. It serves as a provisional
    // fileId until importProject looks the file up again by path.
    auto const original = mutation->requestParameters.find(hxc::String("original_id"));
    if (original == mutation->requestParameters.end()) {
      return fail(hxc::String("Parameter 'original_id' not found in the new file mutation for '") + destination + "'.",
                  kImportOtherFailure);
    }
    std::shared_ptr<hxc::BaseError<>> readError;
    // The id is read as a double, which holds whole numbers exactly up to 9007199254740992, and is
    // then cut to an integer.
    double const value = hxc::doubleFromJSONObject(original->second, readError);
    if (readError) {
      hxc::cerr << "original_id not found in the resolved file create mutation: "
                << mutation->jsonString() << std::endl;
      return fail(hxc::String("Error reading mutation parameters (original_id) for '") + destination + "': " +
                      readError->message,
                  kImportOtherFailure);
    }
    auto import = std::make_shared<SyncFileImport>();
    import->fileId = static_cast<int64_t>(std::trunc(value));
    import->projectPubId = projectPubId;
    import->localPath = entry->sourcePath();
    import->path = destination;
    completion(nullptr);
    return {import};
  }
  }
}

// Reads the local file, checks that it is UTF-8 and hands the text to the live-document store. It
// returns null on success. It locks _cacheMutex itself, and importProject calls it after its own
// locked block has ended.
std::shared_ptr<hxc::BaseError<>> ProjectCache::commitSyncFileImportToVanethStorage(
    std::shared_ptr<SyncFileImport> const& import) {
  if (!import) {
    return hxc::makeError("Import data for sync file is nil.");
  }
  auto data = hxc::readFromPath(import->localPath);
  if (!data) {
    return hxc::makeError(hxc::String("Failed to write: the file could not be read at ") + import->localPath);
  }
  auto [text, decoded] = hxc::String::stringFromDataWithEncoding(data, hxc::Encoding::UTF8);
  if (!decoded) {
    return hxc::makeError(hxc::String("Failed to write: the file is not UTF-8 text: ") + import->localPath);
  }
  std::shared_ptr<SyncContentHandler> handler;
  {
    std::lock_guard lock(_cacheMutex);
    // The pointer is copied under the lock and used after it, so the mutex is not held during the
    // write and the handler stays alive until the write returns.
    handler = _syncContentHandler;
  }
  if (!handler) {
    return hxc::makeError("Failed to write: no live-document store.");
  }
  // An access key selects writeSyncText; without one the text goes to writeOfflineText, which
  // takes just the file id.
  auto error = import->accessKey.length() > 0 ? handler->writeSyncText(import->fileId, import->accessKey, text)
                                              : handler->writeOfflineText(import->fileId, text);
  if (error) {
    return hxc::makeError(hxc::String("Failed to write: ") + error->message);
  }
  return nullptr;
}

} // namespace zdw
