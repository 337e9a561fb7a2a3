// zd::LocalBundleBlobDB: the blobs of the own engine's packed TeX tree over two stores: the user's
// own store, which takes every new blob and from which old ones are removed, and, read only
// behind it, the blob store of a bundle server's folder on this machine (the one the build makes
// beside the programs). A blob the folder holds is read from there and never copied: choosing a
// bundle installs only its index.
//
// Threads: as the two stores, which guard themselves.
#pragma once

#include <memory>

#include "common/system/BlobDB.h"

namespace zd {

class LocalBundleBlobDB final : public hxc::BlobDB {
public:
  LocalBundleBlobDB(std::shared_ptr<hxc::BlobDB> own, std::shared_ptr<hxc::BlobDB> folder)
      : _own(std::move(own)), _folder(std::move(folder)) {}

  // The user's store first, then the folder's.
  std::shared_ptr<hxc::Data> getBlob(std::string const& hash) override;
  // From the user's store only.
  void removeBlobs(std::set<std::string> const& hashes) override;
  // Both stores' hashes.
  std::set<std::string> allHashes() override;
  // Into the user's store.
  void insertBlobs(std::vector<std::shared_ptr<hxc::Data>> blobs, std::set<hxc::String>& hashes) override;
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override;

private:
  std::shared_ptr<hxc::BlobDB> _own;
  std::shared_ptr<hxc::BlobDB> _folder;
};

} // namespace zd
