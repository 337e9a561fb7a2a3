// hxt::ProviderListingIndex: an index of a search-path set's deferred folders (which folders hold
// a file of a given name) made from the folder listings that the file-system proxy's providers
// keep, so that a lookup through it finds what asking every folder would find.
//
// A provider that keeps listings (FileSystemFSProxy under KeepListings) serves a path only when
// the kept listing of its folder holds the name, so the union of those listings over every such
// provider names every folder that can serve the name (a folder named without serving it only
// costs the lookup a probe). Each listing provider's listings hold until it forgets them (as a
// run starts, or as it writes into a folder), so the index is stale once any of them has. A
// write layer serves exactly the paths it holds, which change as the run writes: while one holds
// a path below a deferred folder, the index is of no use. Any other provider makes the index
// useless for good, unless the caller has settled that it serves no path below those folders.
//
// Ownership: shares the providers.
// Threads: not synchronised; SearchPaths calls make and check under a lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tex/files/SearchPaths.h"

namespace hxt {

class FileSystemFSProxy;
class ReadWriteFileSystemProxy;

class ProviderListingIndex {
public:
  // The listing providers, asked for when an index is made (some are made late); false when the
  // provider stack holds one of no known kind (the index is then never used).
  using ListingProviders = std::function<std::vector<std::shared_ptr<FileSystemFSProxy>>()>;

  ProviderListingIndex(ListingProviders listingProviders,
                       std::vector<std::shared_ptr<ReadWriteFileSystemProxy>> layers, bool complete);

  // The names each folder holds (and each of its class folders, as "<folder>/<class>") in any
  // listing provider. The folders must be absolute ("/tfm/public/cm"), as a tree's walk names them.
  [[nodiscard]] SearchPaths::NameIndex make(SearchPaths::Folders const& folders);
  // Current while the index last made still answers as probing would.
  [[nodiscard]] SearchPaths::EIndexState check();

  // The pair SearchPaths::setDeferredFolders takes, over one shared index.
  [[nodiscard]] static std::pair<std::function<SearchPaths::NameIndex(SearchPaths::Folders const&)>,
                                 SearchPaths::IndexCheck>
  functions(std::shared_ptr<ProviderListingIndex> index);

private:
  ListingProviders _listingProviders;
  std::vector<std::shared_ptr<ReadWriteFileSystemProxy>> _layers;
  bool _complete;
  bool _absoluteFolders = true; // every folder made into the index was absolute
  // Each listing provider as the index was made, with its listings' generation then.
  std::vector<std::pair<std::shared_ptr<FileSystemFSProxy>, uint64_t>> _generations;
};

} // namespace hxt
