#include "collab/DocumentStore.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "common/system/FileUtilities.h"

namespace zdc {

namespace {

std::mutex& documentStoreDefaultLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<DocumentStore>& documentStoreDefault() {
  static std::shared_ptr<DocumentStore> store;
  return store;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> DocumentStorageContainer::init(
    std::shared_ptr<DocumentStorage::Metadata> const& metadata) {
  if (!metadata) {
    return hxc::makeError("Storage metadata is not set.");
  }
  _metadata = metadata;
  auto documentStorage = std::make_shared<DocumentStorage>();
  if (auto error = documentStorage->init(metadata, false, false, false)) {
    return hxc::makeError(hxc::String("Failed to create document storage: ") + error->message);
  }
  auto localStorage = std::make_shared<DocumentStorage>();
  if (auto error = localStorage->init(metadata, false, false, true)) {
    return hxc::makeError(hxc::String("Failed to create local storage: ") + error->message);
  }
  _documentStorage = documentStorage;
  _localStorage = localStorage;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> DocumentStorageContainer::stageChanges() {
  return _metadata->stage();
}

std::shared_ptr<hxc::BaseError<>> DocumentStorageContainer::commitStagedChanges() {
  return _metadata->commitStagedChanges();
}

std::shared_ptr<hxc::BaseError<>> DocumentStore::init(hxc::String const& root, Flavour flavour) {
  if (auto error = hxc::ensureFolderExists(root)) {
    return hxc::makeError(hxc::String("Could not create root storage directory: ") + error->message);
  }
  _root = root;
  _flavour = flavour;
  return nullptr;
}

std::shared_ptr<DocumentStore> DocumentStore::defaultStore() {
  std::lock_guard lock(documentStoreDefaultLock());
  return documentStoreDefault();
}

std::shared_ptr<hxc::BaseError<>> DocumentStore::setupDefaultStore(hxc::String const& root, Flavour flavour) {
  auto store = std::make_shared<DocumentStore>();
  auto error = store->init(root, flavour);
  std::lock_guard lock(documentStoreDefaultLock());
  documentStoreDefault() = error ? nullptr : store;
  return error;
}

hxc::String DocumentStore::root() {
  if (_root.length() == 0) {
    char const* fromEnvironment = std::getenv(kStorageRootEnvVarName);
    _root = fromEnvironment ? hxc::String(fromEnvironment)
                            : hxc::platformSpecificTemporaryDirectory().stringByAppendingPathComponent(
                                  "ZendriVanethStorage");
  }
  return _root;
}

std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> DocumentStore::relativePathOfDocumentWithId(
    int64_t id) const {
  if (id <= 0) {
    return {hxc::String(), hxc::makeError("Cannot allocate storage directory for document with id <= 0.")};
  }
  if (_flavour == kFlat || (_flavour == kNested && id > 1000000000)) {
    return {hxc::String(std::to_string(id)), nullptr};
  }
  if (_flavour != kNested) {
    return {hxc::String(),
            hxc::makeError("Storage flavour " + std::to_string(static_cast<int32_t>(_flavour)) + " not supported.")};
  }
  std::string path;
  for (int64_t size : {1000000, 100000, 10000, 1000, 100}) {
    int64_t const first = id - ((id - 1) % size);
    path += std::to_string(first) + "-" + std::to_string(first + size - 1) + "/";
  }
  path += std::to_string(id);
  return {hxc::String(path), nullptr};
}

std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> DocumentStore::pathOfLiveDocumentWithId(int64_t id) {
  auto [relative, error] = relativePathOfDocumentWithId(id);
  if (error) {
    return {hxc::String(), error};
  }
  return {root().stringByAppendingPathComponent(relative), nullptr};
}

std::pair<std::shared_ptr<DocumentStorage::Metadata>, std::shared_ptr<hxc::BaseError<>>>
DocumentStore::makeDocumentMetadata(int64_t id, hxc::String const& accessKey) {
  auto [path, pathError] = pathOfLiveDocumentWithId(id);
  if (pathError) {
    return {nullptr, pathError};
  }
  auto metadata = std::make_shared<DocumentStorage::Metadata>();
  if (auto error = metadata->init(id, accessKey, path)) {
    return {nullptr, hxc::makeError(hxc::String("Failed to create metadata for the document: ") + error->message)};
  }
  return {metadata, nullptr};
}

std::pair<std::shared_ptr<DocumentStorageContainer>, std::shared_ptr<hxc::BaseError<>>>
DocumentStore::createDocumentStorageContainer(int64_t id, hxc::String const& accessKey) {
  auto [metadata, metadataError] = makeDocumentMetadata(id, accessKey);
  if (metadataError) {
    return {nullptr, metadataError};
  }
  auto container = std::make_shared<DocumentStorageContainer>();
  if (auto error = container->init(metadata)) {
    return {nullptr, hxc::makeError(hxc::String("Failed to create the container: ") + error->message)};
  }
  return {container, nullptr};
}

} // namespace zdc
