// hxt::ProviderListingIndex: deferred folders indexed from the providers' kept listings.
#include "tex/files/ProviderListingIndex.h"

#include <algorithm>

#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"

namespace hxt {

ProviderListingIndex::ProviderListingIndex(ListingProviders listingProviders,
                                           std::vector<std::shared_ptr<ReadWriteFileSystemProxy>> layers,
                                           bool complete)
    : _listingProviders(std::move(listingProviders)), _layers(std::move(layers)), _complete(complete) {}

SearchPaths::NameIndex ProviderListingIndex::make(SearchPaths::Folders const& folders) {
  SearchPaths::NameIndex index;
  _generations.clear();
  _absoluteFolders = std::all_of(folders.begin(), folders.end(),
                                 [](std::string const& folder) { return !folder.empty() && folder.front() == '/'; });
  std::vector<std::shared_ptr<FileSystemFSProxy>> const providers =
      _listingProviders ? _listingProviders() : std::vector<std::shared_ptr<FileSystemFSProxy>>{};
  // The generations before the listings are read: a listing forgotten meanwhile makes it stale.
  for (auto const& provider : providers) {
    if (provider) {
      _generations.emplace_back(provider, provider->listingsGeneration());
    }
  }
  auto const add = [&index](FileSystemFSProxy::Listing const& listing, std::string const& folder) {
    for (std::string const& name : listing) {
      std::vector<std::string>& holders = index[name];
      if (std::find(holders.begin(), holders.end(), folder) == holders.end()) {
        holders.push_back(folder);
      }
    }
  };
  for (std::string const& folder : folders) {
    for (auto const& [provider, generation] : _generations) {
      std::shared_ptr<FileSystemFSProxy::Listing const> const listing = provider->listingOf(folder);
      if (!listing) {
        continue;
      }
      add(*listing, folder);
      // A class folder below the folder ("tfm", "vf"...) serves the names of its own listing.
      for (char const* classFolder : SearchPaths::classFolderNames()) {
        if (listing->find(std::string_view(classFolder)) == listing->end()) {
          continue;
        }
        std::string const below = folder + "/" + classFolder;
        if (auto const classListing = provider->listingOf(below)) {
          add(*classListing, below);
        }
      }
    }
  }
  return index;
}

SearchPaths::EIndexState ProviderListingIndex::check() {
  if (!_complete || !_absoluteFolders) {
    return SearchPaths::EIndexState::Unusable;
  }
  // Every deferred folder is absolute: a layer serves a path below one only when it holds an
  // absolute path.
  hxc::String const root("/");
  for (auto const& layer : _layers) {
    if (layer && layer->holdsPathWithPrefix(root)) {
      return SearchPaths::EIndexState::Unusable;
    }
  }
  for (auto const& [provider, generation] : _generations) {
    if (provider->listingPolicy() != FileSystemFSProxy::EListingPolicy::KeepListings) {
      return SearchPaths::EIndexState::Unusable; // it asks the disk for each path
    }
    if (provider->listingsGeneration() != generation) {
      return SearchPaths::EIndexState::Stale;
    }
  }
  return SearchPaths::EIndexState::Current;
}

std::pair<std::function<SearchPaths::NameIndex(SearchPaths::Folders const&)>, SearchPaths::IndexCheck>
ProviderListingIndex::functions(std::shared_ptr<ProviderListingIndex> index) {
  return {[index](SearchPaths::Folders const& folders) { return index->make(folders); },
          [index](std::string_view) { return index->check(); }};
}

} // namespace hxt
