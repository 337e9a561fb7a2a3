#include "collab/DocumentStorage.h"

#include <cmath>
#include <set>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"

namespace zdc {

namespace {

std::function<void(char const*)>& documentStorageStepHook() {
  static std::function<void(char const*)> hook;
  return hook;
}

int64_t documentStorageJSONInteger(hxc::JSONNumber const& number) {
  if (number.numberType == hxc::JSONNumber::NumberType::Integer) {
    return number.integerValue;
  }
  double const value = std::trunc(number.doubleValue);
  return value > -9.2e18 && value < 9.2e18 ? static_cast<int64_t>(value) : 0;
}

// Reads a JSON file: null for an empty file or one without JSON text, an error when the file
// cannot be read at all.
std::pair<std::shared_ptr<hxc::JSONObject>, std::shared_ptr<hxc::BaseError<>>> documentStorageReadJSON(
    hxc::String const& path) {
  auto data = hxc::readFromPath(path);
  if (!data) {
    return {nullptr, hxc::makeError(hxc::String("Unable to read the file at ") + path)};
  }
  if (data->size() == 0) {
    return {nullptr, nullptr};
  }
  return {hxc::parseJSONObjectFromString(hxc::String(reinterpret_cast<char const*>(data->ptr()), data->size())),
          nullptr};
}

} // namespace

// ---- Metadata ----

std::shared_ptr<hxc::BaseError<>> DocumentStorage::Metadata::init(int64_t id, hxc::String const& accessKey,
                                                                 hxc::String const& directory) {
  return update(id, accessKey, directory);
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::Metadata::update(int64_t id, hxc::String const& accessKey,
                                                                   hxc::String const& directory) {
  _id = id;
  _accessKey = accessKey;
  _directoryPath = directory;
  _currentDirectory = directory;
  _staging = false;
  hxc::String const staged = directory.stringByAppendingPathExtension(kStagingDirectoryExtension);
  if (hxc::itemExistsAtPath(staged) && !hxc::deletePath(staged)) {
    return hxc::makeError("Failed to delete the previously staged changes.");
  }
  return nullptr;
}

int64_t DocumentStorage::Metadata::Id() {
  std::lock_guard lock(_lock);
  return _id;
}

hxc::String DocumentStorage::Metadata::accessKey() {
  std::lock_guard lock(_lock);
  return _accessKey;
}

hxc::String DocumentStorage::Metadata::deprecatedDocumentPathId() {
  std::lock_guard lock(_lock);
  return hxc::String("zdc/v1/") + hxc::String(static_cast<long long>(_id));
}

int64_t DocumentStorage::Metadata::created() {
  std::lock_guard lock(_lock);
  return _created;
}

int64_t DocumentStorage::Metadata::archived() {
  std::lock_guard lock(_lock);
  return _archived;
}

bool DocumentStorage::Metadata::isStaging() {
  std::lock_guard lock(_lock);
  return _staging;
}

std::shared_ptr<hxc::JSONObject> DocumentStorage::Metadata::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["id"] = std::make_shared<hxc::JSONNumber>(_id);
  dictionary->members["created"] = std::make_shared<hxc::JSONNumber>(_created);
  dictionary->members["access_key"] = std::make_shared<hxc::JSONString>(_accessKey);
  dictionary->members["archived"] = std::make_shared<hxc::JSONNumber>(_archived);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::Metadata::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  auto dictionary = std::dynamic_pointer_cast<hxc::JSONDictionary>(json);
  if (!dictionary) {
    return hxc::makeError("Failed to parse document metadata (1).");
  }
  auto const& members = dictionary->members;
  auto id = members.find("id");
  if (id == members.end()) {
    return hxc::makeError("Failed to parse document storage (2).");
  }
  auto created = members.find("created");
  if (created == members.end()) {
    return hxc::makeError("Failed to parse document storage (3).");
  }
  auto accessKey = members.find("access_key");
  if (accessKey == members.end()) {
    return hxc::makeError("Failed to parse document storage (4).");
  }
  auto idNumber = std::dynamic_pointer_cast<hxc::JSONNumber>(id->second);
  auto createdNumber = std::dynamic_pointer_cast<hxc::JSONNumber>(created->second);
  auto accessKeyString = std::dynamic_pointer_cast<hxc::JSONString>(accessKey->second);
  if (!idNumber || !createdNumber || !accessKeyString) {
    return hxc::makeError("Failed to parse document storage (5).");
  }
  _id = documentStorageJSONInteger(*idNumber);
  _created = documentStorageJSONInteger(*createdNumber);
  _accessKey = accessKeyString->value;
  auto archived = members.find("archived");
  std::shared_ptr<hxc::JSONNumber> archivedNumber =
      archived == members.end() ? nullptr : std::dynamic_pointer_cast<hxc::JSONNumber>(archived->second);
  _archived = archivedNumber ? documentStorageJSONInteger(*archivedNumber) : 0;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::Metadata::stage() {
  std::lock_guard lock(_lock);
  if (_staging) {
    return hxc::makeError("Changes are already being staged.");
  }
  hxc::String const staged = _directoryPath.stringByAppendingPathExtension(kStagingDirectoryExtension);
  if (hxc::itemExistsAtPath(staged)) {
    return hxc::makeError("Document storage already using staging area.");
  }
  if (auto error = hxc::ensureFolderExists(_directoryPath)) {
    return hxc::makeError("Failed to create a staging area.");
  }
  if (auto error = hxc::copyPath(_directoryPath, staged)) {
    return hxc::makeError("Failed to create a staging area.");
  }
  DocumentStorage::_reachedStep("staging copied");
  _currentDirectory = staged;
  _staging = true;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::Metadata::commitStagedChanges() {
  std::lock_guard lock(_lock);
  if (!_staging) {
    return hxc::makeError("Changes are not currently being staged.");
  }
  hxc::String const committed =
      _directoryPath.stringByAppendingPathExtension(kCommittedStagingDirectoryExtension);
  if (hxc::itemExistsAtPath(committed) && !hxc::deletePath(committed)) {
    return hxc::makeError("Failed to delete the existing committed staging directory.");
  }
  if (auto error = hxc::movePath(_currentDirectory, committed, true)) {
    return hxc::makeError(hxc::String("Failed to commit staged changes.") + error->message);
  }
  DocumentStorage::_reachedStep("staging renamed");
  if (auto error = mergeCommittedStagedChangesIfNecessary()) {
    return error;
  }
  _currentDirectory = _directoryPath;
  _staging = false;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::Metadata::mergeCommittedStagedChangesIfNecessary() {
  hxc::String const committed =
      _directoryPath.stringByAppendingPathExtension(kCommittedStagingDirectoryExtension);
  if (!hxc::folderExistsAtPath(committed)) {
    return nullptr;
  }
  if (hxc::itemExistsAtPath(_directoryPath)) {
    if (!hxc::deletePath(_directoryPath)) {
      return hxc::makeError("Failed to delete the main storage directory after committing staging area.");
    }
    DocumentStorage::_reachedStep("main deleted");
  }
  if (auto error = hxc::movePath(committed, _directoryPath, true)) {
    return hxc::makeError(hxc::String("Failed to move committed staged directory to normal storage.") +
                          error->message);
  }
  DocumentStorage::_reachedStep("merged");
  return nullptr;
}

hxc::String DocumentStorage::Metadata::_directory(bool unsynced) {
  hxc::String folder = _currentDirectory;
  hxc::String const committed =
      _directoryPath.stringByAppendingPathExtension(kCommittedStagingDirectoryExtension);
  if (hxc::folderExistsAtPath(committed)) {
    folder = committed;
  }
  if (unsynced) {
    folder = folder.stringByAppendingPathComponent(kUnsyncedDirectoryName);
  }
  if (hxc::ensureFolderExists(folder)) {
    hxc::cerr << "Failed to ensure the storage directory exists: " << folder << std::endl;
  }
  return folder;
}

// ---- Storage ----

void DocumentStorage::setStepHookForTesting(std::function<void(char const* step)> hook) {
  documentStorageStepHook() = std::move(hook);
}

void DocumentStorage::_reachedStep(char const* step) {
  if (auto const& hook = documentStorageStepHook()) {
    hook(step);
  }
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::init(std::shared_ptr<Metadata> const& metadata,
                                                       bool checkMetadataFile, bool checkAccessKey,
                                                       bool unsynced) {
  if (!metadata) {
    return hxc::makeError("Storage metadata is not set.");
  }
  _metadata = metadata;
  _unsynced = unsynced;
  if (checkMetadataFile) {
    hxc::String const path = metadataFile();
    if (!hxc::fileExistsAtPath(path)) {
      hxc::cerr << "Document does not exist or has been deleted; meta data does not exist at: " << path
                << std::endl;
      return hxc::makeError("Document does not exist or has been deleted (meta data does not exist)");
    }
    auto [json, readError] = documentStorageReadJSON(path);
    Metadata fileMetadata;
    std::shared_ptr<hxc::BaseError<>> error = readError;
    if (!error) {
      error = fileMetadata.initWithJSONRepresentation(json);
    }
    if (error) {
      return hxc::makeError("Could not create serialiser for the document metadata.", error);
    }
    if (checkAccessKey && !(fileMetadata._accessKey == _metadata->accessKey())) {
      return hxc::makeError("Authentication failed; storage inaccessible.");
    }
    std::lock_guard lock(_metadata->_lock);
    _metadata->_accessKey = fileMetadata._accessKey;
    _metadata->_created = fileMetadata._created;
    _metadata->_archived = fileMetadata._archived;
  }
  commits.clear();
  if (auto error = readAllCommits()) {
    return error;
  }
  if (auto error = _metadata->mergeCommittedStagedChangesIfNecessary()) {
    return hxc::makeError(hxc::String("Failed to finalise the committed stage directory: ") + error->message);
  }
  return nullptr;
}

hxc::String DocumentStorage::metadataFile() {
  std::lock_guard lock(_metadata->_lock);
  return _metadata->_directory(_unsynced).stringByAppendingPathComponent(kMetaFilename);
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::readAllCommits() {
  hxc::String folder;
  {
    std::lock_guard lock(_metadata->_lock);
    folder = _metadata->_directory(_unsynced);
  }
  std::set<std::string> fromSet;
  hxc::String const setPath = folder.stringByAppendingPathComponent(kCommitSetFilename);
  if (hxc::fileExistsAtPath(setPath)) {
    auto [json, readError] = documentStorageReadJSON(setPath);
    CommitSet set;
    std::shared_ptr<hxc::BaseError<>> error = readError;
    if (!error && json) {
      error = set.initWithJSONRepresentation(json);
    }
    if (error) {
      return hxc::makeError(hxc::String("Failed to read commit set from its storage: ") + error->message);
    }
    commits = set.commits;
    for (auto const& commit : commits) {
      fromSet.insert(commit.firmRevision.stringRepresentation());
    }
  }
  auto [paths, listError] = hxc::contentsOfDirectoryAtPathMatchingPattern(folder, "commit-*.json");
  for (auto const& path : paths) {
    auto [json, readError] = documentStorageReadJSON(path);
    Commit commit;
    std::shared_ptr<hxc::BaseError<>> error = readError;
    if (!error && json) {
      error = commit.initWithJSONRepresentation(json);
    }
    if (error) {
      return hxc::makeError(hxc::String("Failed to init a commit serialiser: ") + error->message);
    }
    if (fromSet.count(commit.firmRevision.stringRepresentation()) == 0) {
      commits.push_back(commit);
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::insertCommit(Commit const& commit) {
  CommitNumber const number = commit.firmRevision.empty() ? commit.provisionalRevision : commit.firmRevision;
  if (number.empty()) {
    hxc::cerr << "QueueStorage::insertCommit: commit has no revision" << std::endl;
    return hxc::makeError("Cannot insert the commit: commit has no revision.");
  }
  Commit const stored = commitWithCommitNumber(number);
  if (!stored.validCommit()) {
    return serialiseCommit(commit);
  }
  if (stored != commit) {
    return hxc::makeError("Commit could not be inserted in to the document.");
  }
  return nullptr;
}

Commit DocumentStorage::commitWithCommitNumber(CommitNumber const& number) const {
  for (auto const& commit : commits) {
    if (commit.firmRevision == number || commit.provisionalRevision == number) {
      return commit;
    }
  }
  return Commit();
}

hxc::String DocumentStorage::_commitFilePath(Commit const& commit) {
  return _metadata->_directory(_unsynced).stringByAppendingPathComponent(
      hxc::String("commit-" + commit.thisRevision().stringRepresentation() + ".json"));
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::serialiseCommit(Commit const& commit) {
  std::lock_guard lock(_metadata->_lock);
  hxc::String const path = _commitFilePath(commit);
  Commit copy = commit;
  auto [text, printError] = hxc::jsonObjectToString(copy.jsonRepresentation());
  if (printError) {
    return hxc::makeError(hxc::String("Failed to init a commit serialiser: ") + printError->message);
  }
  // A commit that did not reach the disk is refused: the history in memory must never run
  // ahead of the one a restart would read.
  if (auto error = hxc::writeStringAtomicallyToPath(text, path)) {
    hxc::cerr << "DocumentStorage::serialiseCommit: unable to store commit: " << error->message << std::endl;
    return hxc::makeError("Failed to store the commit", error);
  }
  _reachedStep("commit written");
  commits.push_back(commit);
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::eraseWhileRunningBlockOnSuccess(
    std::function<void()> const& block) {
  std::lock_guard lock(_metadata->_lock);
  auto error = _erase();
  if (!error && block) {
    block();
  }
  return error;
}

std::shared_ptr<hxc::BaseError<>> DocumentStorage::_erase() {
  commits.clear();
  auto [paths, listError] =
      hxc::contentsOfDirectoryAtPathMatchingPattern(_metadata->_directory(_unsynced), "commit-*.json");
  for (auto const& path : paths) {
    if (!hxc::deletePath(path)) {
      return hxc::makeError(hxc::String("Failed to delete commit file: ") + path);
    }
  }
  return nullptr;
}

} // namespace zdc
