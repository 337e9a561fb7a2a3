// zdc::DocumentStore maps document ids to folders under one root (nested id-range folders or
// flat), and zdc::DocumentStorageContainer bundles a document's metadata with its document
// storage (firm history) and local storage (unsynced commits).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "collab/DocumentStorage.h"
#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zdc {

class DocumentStorageContainer {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<DocumentStorage::Metadata> const& metadata);
  [[nodiscard]] std::shared_ptr<DocumentStorage> const& localStorage() const { return _localStorage; }
  [[nodiscard]] std::shared_ptr<DocumentStorage> const& documentStorage() const { return _documentStorage; }
  [[nodiscard]] std::shared_ptr<DocumentStorage::Metadata> const& metadata() const { return _metadata; }
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> stageChanges();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> commitStagedChanges();

private:
  std::shared_ptr<DocumentStorage::Metadata> _metadata;
  std::shared_ptr<DocumentStorage> _localStorage;
  std::shared_ptr<DocumentStorage> _documentStorage;
};

class DocumentStore {
public:
  enum Flavour : int32_t { kNested = 0, kFlat = 1 };

  static constexpr char const* kStorageRootEnvVarName = "ZENDRI_VANETH_STORAGE_ROOT";

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& root, Flavour flavour);
  [[nodiscard]] static std::shared_ptr<DocumentStore> defaultStore();
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>> setupDefaultStore(hxc::String const& root,
                                                                          Flavour flavour);

  [[nodiscard]] hxc::String root();
  [[nodiscard]] std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> relativePathOfDocumentWithId(
      int64_t id) const;
  [[nodiscard]] std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> pathOfLiveDocumentWithId(int64_t id);
  [[nodiscard]] std::pair<std::shared_ptr<DocumentStorage::Metadata>, std::shared_ptr<hxc::BaseError<>>>
  makeDocumentMetadata(int64_t id, hxc::String const& accessKey);
  [[nodiscard]] std::pair<std::shared_ptr<DocumentStorageContainer>, std::shared_ptr<hxc::BaseError<>>>
  createDocumentStorageContainer(int64_t id, hxc::String const& accessKey);

private:
  hxc::String _root;
  Flavour _flavour = kNested;
};

} // namespace zdc
