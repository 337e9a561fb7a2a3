// zd::LocalBundleBlobDB: the user's blob store with a bundle folder's store read behind it.
#include "core/libraries/LocalBundleBlobDB.h"

namespace zd {

// A blob present in both stores comes from the user's; the folder's store is asked only after a
// miss, and its answer is passed on as it is.
std::shared_ptr<hxc::Data> LocalBundleBlobDB::getBlob(std::string const& hash) {
  if (auto blob = _own->getBlob(hash)) {
    return blob;
  }
  return _folder->getBlob(hash);
}

// A hash the folder also holds stays readable through getBlob and listed by allHashes afterwards.
void LocalBundleBlobDB::removeBlobs(std::set<std::string> const& hashes) { _own->removeBlobs(hashes); }

std::set<std::string> LocalBundleBlobDB::allHashes() {
  std::set<std::string> hashes = _own->allHashes();
  std::set<std::string> const folder = _folder->allHashes();
  hashes.insert(folder.begin(), folder.end());
  return hashes;
}

void LocalBundleBlobDB::insertBlobs(std::vector<std::shared_ptr<hxc::Data>> blobs, std::set<hxc::String>& hashes) {
  _own->insertBlobs(std::move(blobs), hashes);
}

std::shared_ptr<hxc::BaseObservable<>> LocalBundleBlobDB::contentUpdateObservable() {
  // Changes in the folder's store are not announced through this observable.
  return _own->contentUpdateObservable();
}

} // namespace zd
