// hxt::SearchPaths: turns a file name, as the engine, its BibTeX, its index processor and the font
// code ask for it, into a path that a provider of the file-system proxy serves; also builds the
// default folder lists and passes the proxy's snapshot calls through.
//
// Ownership: shares the file-system proxy and the image size provider with the typesetter's
// file-access set; owns its folder lists and rewrites.
// Threads: everything is fixed by safeInit and setDeferredFolders (called before the object is
// shared) and never changes after, except that a set's deferred folders are computed once, on
// first need, under std::call_once; so any number of threads may resolve at once. The proxy
// serialises the metadata queries with its own mutex.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"
#include "tex/files/PathRewrites.h"

namespace hxc {
class DataReader;
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class FileSystemProxy;
class ImageSizeProvider;

// The kind of file asked for; any other value has an empty folder list.
enum class ESearchPathSet : int32_t {
  BibInputs = 0, // BibTeX's database and style files
  TexInputs = 1, // the engine's inputs, images, native font files by name, index-processor files
  Fonts = 2,     // TFM files, the fonts drawn on output and their surrogates
};

class SearchPaths {
public:
  // Decides whether a candidate path may be taken; refused candidates are skipped.
  using Check = std::function<bool(hxc::String const& candidate)>;
  using Folders = std::vector<std::string>; // UTF-8 paths

  // ---- Default folder lists (the order is the whole lookup policy) ----
  // The packed TeX tree's folder of that name: "/hxtpackfile/" joined with it.
  [[nodiscard]] static std::string packedFolder(char const* name);
  // A path setting (texinputs_path, bibinputs_path) split at ":", each piece trimmed of white
  // space and newlines, empty pieces dropped.
  [[nodiscard]] static Folders splitPathSetting(hxc::String const& setting);
  // Set 2: the packed tree's "fonts" folder.
  [[nodiscard]] static Folders fontFolders();
  // Set 1: ".", the custom include folder when not empty (callers on the desktop pass none),
  // the setting's components, the packed tree's "tex" folder.
  [[nodiscard]] static Folders texInputFolders(hxc::String const& customIncludeFolder,
                                               hxc::String const& texinputsSetting);
  // Set 0: ".", the custom BibTeX include folder when not empty, the setting's components, the
  // packed tree's "bibtex" folder.
  [[nodiscard]] static Folders bibInputFolders(hxc::String const& customBibIncludeFolder,
                                               hxc::String const& bibinputsSetting);

  // ---- Creation ----
  // Fixes every part of the object; fails only without a proxy ("SearchPaths::safeInit: no
  // file-system proxy"). The size provider may be null where nothing measures images.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<FileSystemProxy> proxy,
                                                          std::shared_ptr<ImageSizeProvider> sizeProvider,
                                                          Folders fontFolders, Folders texInputFolders,
                                                          Folders bibInputFolders, PathRewrites rewrites);

  // Folders that follow a set's own, computed by `more` the first time a lookup gets past the
  // set's own folders (or the set's folder list is asked for): for a large tree that most lookups
  // never reach, whose walk is then spared. Replaces any earlier one; call after safeInit, before
  // the object is shared. Lookups see the set's folders followed by these, as if given whole.
  void setDeferredFolders(ESearchPathSet set, std::function<Folders()> more);
  // Which of the deferred folders hold a file of a given name (last path component -> those
  // folders, written as in the deferred folder list). With it, a lookup of a plain name past the
  // set's own folders tries only the folders that hold the name, in the list's order, instead of
  // every folder of a large tree; names with a folder part are still tried below every folder.
  // The index is built once, from the deferred folders, when they are computed.
  using NameIndex = std::unordered_map<std::string, std::vector<std::string>>;
  void setDeferredFolders(ESearchPathSet set, std::function<Folders()> more,
                          std::function<NameIndex(Folders const&)> index);
  // What an index made from listings that can change (the providers forget them as a run starts)
  // is worth at a lookup: still what probing would find, to be made again first, or of no use now
  // (a provider that keeps no listing may serve a path below the deferred folders): then every
  // deferred folder is asked, as without an index.
  enum class EIndexState { Current, Stale, Unusable };
  // Asked with the name about to be looked up (a provider may serve only names of a kind).
  using IndexCheck = std::function<EIndexState(std::string_view name)>;
  // As above, but the index is made on the first lookup that needs it and made again whenever the
  // check says it is stale; the check is asked before every indexed lookup, after the index is
  // made. The check and the
  // index function are called under a lock of the set's own, never at once. A name that ends in
  // ".bb" is never looked up through such an index: bounding-box files are made up for images by
  // a provider that keeps no listing.
  void setDeferredFolders(ESearchPathSet set, std::function<Folders()> more,
                          std::function<NameIndex(Folders const&)> index, IndexCheck check);
  // As above, but the index is asked one name at a time (the deferred folders that hold a file
  // of exactly that name, written as in the deferred folder list): for an index kept outside the
  // process, which a lookup reads in place instead of loading whole. The check, when given, is
  // asked before every indexed lookup (Stale counts as Unusable: such an index is not remade),
  // and ".bb" names then bypass the index, as for a checked index made whole. Lookups take no
  // lock here: the lookup and the check are called from whichever threads resolve, at once.
  using NameLookup = std::function<std::vector<std::string>(std::string_view name)>;
  void setDeferredFolders(ESearchPathSet set, std::function<Folders()> more, NameLookup lookup, IndexCheck check);
  // The class folders' names ("k2u", "tfm", "ttf", "vf", "gf"), in their index order.
  [[nodiscard]] static std::array<char const*, 5> const& classFolderNames();

  // ---- Resolution ----
  // (path, true) for the first candidate that a provider has metadata for, else (empty, false).
  // The name is trimmed of white space and newlines. An absolute name is only tried unchanged
  // (no rewrite). A relative one is tried below each folder of the set in order, then, when its
  // extension has a class folder ("tfm", "vf", "gf", "k2u", "ttf", "otf" -> "ttf"; case
  // sensitive), below each folder's class folder. A rewrite replaces a candidate exactly; the
  // check (may be empty) sees the rewritten candidate. No default extension is ever added.
  [[nodiscard]] std::pair<hxc::String, bool> resolvePath(hxc::String const& name, ESearchPathSet set,
                                                        Check const& check = {}) const;
  // Why a name that resolvePath did not find is not read (None: it is not there): what the
  // proxy's providers say of it as the job's folder takes it ("./" and the name, or the absolute
  // name). For the messages of the engine, its BibTeX and its indexer.
  [[nodiscard]] EReadRefusal readRefusal(hxc::String const& name) const;
  // A reader over the first "<font folder>/<name>.vf" that the proxy serves (no rewrite, check
  // or class folder), else null. A name in a folder of its own ("vf/ptmr7t", the layout of our
  // packed trees) is also looked for by its last component in each font folder, as the
  // distribution's trees hold virtual fonts beside the other font files of their folder. The
  // deferred font folders are asked through their index when they have one (a plain name, or one
  // in the "vf" class folder).
  [[nodiscard]] std::shared_ptr<hxc::DataReader> readerForVirtualFontFile(hxc::String const& fontName) const;
  // The name trimmed of white space and newlines, then stripped of pairs of enclosing double
  // quotes while at least two characters remain.
  [[nodiscard]] static hxc::String getCleanNameOfFile(hxc::String const& name);

  [[nodiscard]] std::shared_ptr<FileSystemProxy> const& fsProxy() const { return _proxy; }
  [[nodiscard]] std::shared_ptr<ImageSizeProvider> const& sizeProvider() const { return _sizeProvider; }
  // The folder list of a set (its deferred folders included); empty for a value outside the
  // three sets.
  [[nodiscard]] Folders const& folders(ESearchPathSet set) const;
  [[nodiscard]] PathRewrites const& rewrites() const { return _rewrites; }

  // ---- Engine snapshot: the proxy's (folders and rewrites belong to the configuration) ----
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

  // The class folders, in the order of the extension table's distinct folders.
  static constexpr std::size_t kClassFolderCount = 5;

private:
  // One set's folders, prepared once so that resolving builds each candidate with one
  // concatenation: the folder with its joining separator, and the same for each class folder.
  struct Prefixes {
    std::vector<std::string> prefixes;                                     // "" or folder ending in "/"
    std::array<std::vector<std::string>, kClassFolderCount> classPrefixes; // folder/class/
  };
  struct SetFolders {
    Folders folders;   // as given
    Prefixes own;      // of `folders`
    std::function<Folders()> more;
    std::function<NameIndex(Folders const&)> indexMore;
    NameLookup lookupMore; // instead of indexMore
    // Filled once by _deferred (the only writes after the object is shared).
    std::unique_ptr<std::once_flag> moreOnce = std::make_unique<std::once_flag>();
    Folders allFolders; // folders, then more's
    // Of more's folders, made after them by _deferredPrefixes.
    std::unique_ptr<std::once_flag> prefixesOnce = std::make_unique<std::once_flag>();
    Prefixes deferred;
    NameIndex index;    // of more's folders, when indexMore is set without a check
    bool indexed = false;
    std::unordered_map<std::string, std::size_t> positions; // deferred folder -> its place
    // With a check: more's folders, and the index last made from them (under indexMutex).
    IndexCheck indexCheck;
    Folders moreFolders;
    std::unique_ptr<std::mutex> indexMutex = std::make_unique<std::mutex>();
    std::shared_ptr<NameIndex const> checkedIndex;
  };

  [[nodiscard]] static Prefixes prefixesOf(Folders const& folders);
  [[nodiscard]] SetFolders const* _setFolders(ESearchPathSet set) const;
  // Computes the set's deferred folders (and their index) the first time.
  void _deferred(SetFolders const& folders) const;
  // The set's deferred prefixes, computed the first time (empty without deferred folders).
  [[nodiscard]] Prefixes const& _deferredPrefixes(SetFolders const& folders) const;
  // The index a lookup of the name may use now, or null: the deferred folders are then asked one
  // by one. Call after _deferred.
  [[nodiscard]] std::shared_ptr<NameIndex const> _usableIndex(SetFolders const& folders,
                                                              std::string_view nameText) const;
  // The deferred folders that the set's index says hold the name, or nullopt when the set has
  // no index it may use now. Call after _deferred.
  [[nodiscard]] std::optional<std::vector<std::string>> _indexedHolders(SetFolders const& folders,
                                                                        std::string_view nameText) const;
  // The candidates below the folders that hold the name (plain, or the class folder of
  // classIndex below each), in the list's order.
  [[nodiscard]] std::vector<std::string> _indexedCandidates(SetFolders const& folders,
                                                            std::vector<std::string> const& holders,
                                                            std::string const& nameText,
                                                            std::size_t classIndex) const;
  // The candidate (rewritten) when the check allows it and a provider has metadata for it.
  [[nodiscard]] bool _tryCandidate(std::string const& candidateText, Check const& check,
                                   hxc::String& resolved) const;
  [[nodiscard]] bool _exists(hxc::String const& path) const;

  std::shared_ptr<FileSystemProxy> _proxy;
  std::shared_ptr<ImageSizeProvider> _sizeProvider;
  PathRewrites _rewrites;
  mutable std::array<SetFolders, 3> _sets; // indexed by ESearchPathSet; see _deferred
};

} // namespace hxt
