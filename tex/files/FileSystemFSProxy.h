// hxt::FileSystemFSProxy, the folder provider of the file-system proxy: real files in one folder
// of the local disk or, with an empty folder, at every absolute path of the disk.
//
// A provider may keep the listing of each folder it looks into (for a tree that does not change
// while a run reads it, such as the installed TeX distribution): a path whose name its folder's
// listing lacks is then answered "not served" without asking the disk, which spares the search
// paths a status query per candidate folder. The listings are forgotten when a run starts
// (resetForRun, which the file-system proxy passes on at the start of each job) and a folder's
// listing when the provider writes into it, so a file that appears is found from the next run on.
//
// Ownership: holds its folder and the listings; every file it hands out owns its own stdio file.
// Threads: the folder is fixed by safeInit; the listings are guarded by a mutex of the provider's
// own (the proxy calls it under its mutex, so that one is always the inner lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace hxt {

class FileSystemFSProxy final : public FileSystemProxyProvider {
public:
  // How the provider learns whether a file exists.
  enum class EListingPolicy {
    AskTheDisk,     // a status query (or an open) per request
    KeepListings,   // the folder listings, kept until the next run or a write into the folder
  };

  // The folder, possibly empty (then paths are taken as they are). Cannot fail: the result is
  // always null. Forgets every listing.
  std::shared_ptr<hxc::BaseError<>> safeInit(hxc::String const& folder,
                                             EListingPolicy policy = EListingPolicy::AskTheDisk);

  // The folders of the tree below the subtree (a path relative to the provider's folder), as
  // "/<subtree>" and "/<subtree>/<folder>..." in the order a depth-first walk of the disk meets
  // them (each folder before its contents, entries in the order the disk lists them; a link to
  // a folder is named but not entered; a folder that cannot be read is named, its contents
  // skipped). Empty when the subtree is not a folder or the provider has no folder. Under KeepListings the walk's listings
  // are kept, so the lookups that follow find them ready.
  [[nodiscard]] std::vector<std::string> foldersBelow(std::string const& subtree);
  // Forgets every kept listing (nothing to do under AskTheDisk).
  void forgetListings();
  [[nodiscard]] EListingPolicy listingPolicy() const { return _policy; }
  // Counts the times kept listings were forgotten (every one, or a folder's as the provider
  // writes into it): while it stays the same, a listing read through listingOf is what the
  // provider's own lookups go by.
  [[nodiscard]] uint64_t listingsGeneration() const { return _listingsGeneration.load(std::memory_order_acquire); }
  // From now on the folder is a document's: a path whose real location lies outside the folder
  // (reached through a symbolic link, of the file or of a folder on its way) is never written,
  // and what is read or described follows the run's read rule (hxt::readRefusal, below the
  // folder): links may lead outside, never through a hidden name, and no hidden name below the
  // folder is read. Nothing for a provider without a folder.
  void confineToFolder();

  // The path the folder gives to a requested path: unchanged with an empty folder; otherwise
  // joined below the folder (an absolute path too) and simplified. Empty when the simplified
  // path leaves the folder ("../" components), which no operation then serves.
  [[nodiscard]] hxc::String fixPath(hxc::String const& path) const;

  // A real file opened for reading (policy 0); null when it cannot be opened.
  ProxyReadResult readFileAtPath(hxc::String const& path) override;
  // A real file opened with "w" (created or emptied whatever truncate says); null when it cannot
  // be opened.
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override;
  // (modification date, creation date, size) from the disk; null when any is unavailable.
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  // Null: no callback files are handed out.
  std::shared_ptr<ProxyCallbackFileProvider> providerForId(ProxyCallbackFileRestorationId const& id) override;
  // Null: changes on the disk are not announced.
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override;
  // A new run looks at the disk afresh: forgets the listings.
  void resetForRun() override;
  // Once confined: why the read rule refuses a relative path below the folder (None for one
  // that leaves the folder, an absolute one, or one that names nothing).
  EReadRefusal readRefusal(hxc::String const& path) override;
  // Under KeepListings, whether the kept listings hold the folder (joined below the provider's
  // folder as every path is); otherwise whether the folder lies inside the provider's.
  bool mayServeBelow(std::string_view folder, std::string_view name) override;

  // Hashes text of either kind alike, so that the listings are searched without copying.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Listing = std::unordered_set<std::string, TextHash, std::equal_to<>>;

  // The names in a folder below the provider's folder (named as foldersBelow names it): the
  // kept listing, or one read from the disk now; null when the folder cannot be read.
  [[nodiscard]] std::shared_ptr<Listing const> listingOf(std::string const& named);

private:
  // False when the kept listing of the fixed path's folder lacks its name (the folder listed as
  // unreadable or missing included); true otherwise, and always under AskTheDisk.
  [[nodiscard]] bool _mayExist(std::string_view fixed);
  // fixPath's answer in UTF-8, joined without building intermediate strings where it can be.
  [[nodiscard]] std::string _fixedText(hxc::String const& path) const;
  // _fixedText's answer as the bytes it names on the disk (hxt::diskPath).
  [[nodiscard]] std::string _diskText(hxc::String const& path) const;
  // Under the listing mutex: the folder's listing, read from the disk the first time (null when
  // the folder cannot be read, or lies below the provider's folder and its parent's listing
  // lacks it).
  [[nodiscard]] std::shared_ptr<Listing const> _listingLocked(std::string_view folder);
  void _forgetListingOf(hxc::String const& fixed);
  // True unless the provider is confined and the fixed path's real location (for a file not
  // there yet, its folder's) lies outside the folder's.
  [[nodiscard]] bool _staysInside(std::string const& fixed) const;
  // Why the read rule refuses the path as requested and fixed (None when the provider is not
  // confined): its name as written, then the links on its way, whose verdict is kept for the
  // run once the path leads to something (what the run looks at again is not walked again).
  [[nodiscard]] EReadRefusal _readRefusal(hxc::String const& requested, std::string const& fixed);
  // foldersBelow's walk of one folder (its path on the disk and its name below the root).
  void _walk(std::string const& path, std::string const& named, std::vector<std::string>& folders);

  hxc::String _folder;       // as given
  hxc::String _folderPrefix; // simplified folder with one trailing "/", for the containment test
  std::string _simplePrefix; // _folderPrefix in UTF-8 when the folder needs no simplifying, else ""
  EListingPolicy _policy = EListingPolicy::AskTheDisk;
  std::string _realFolder;   // the folder's real path with a trailing "/" once confined, else ""
  std::mutex _listingMutex;
  std::atomic<uint64_t> _listingsGeneration{0};
  std::unordered_map<std::string, std::shared_ptr<Listing const>, TextHash, std::equal_to<>>
      _listings; // by folder path
  // The read rule's verdicts on the links of fixed paths that lead to something, kept with the
  // listings (and forgotten with them); guarded by the listing mutex.
  std::unordered_map<std::string, EReadRefusal, TextHash, std::equal_to<>> _linkVerdicts;
};

} // namespace hxt
