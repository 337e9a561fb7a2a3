// hxt::SearchPaths: name resolution over the folder lists of the three search-path sets.
#include <algorithm>
#include "tex/files/SearchPaths.h"

#include <string_view>

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/host/Tex.h"

namespace hxt {

namespace {

struct ExtensionClass {
  std::string_view extension;
  std::size_t classIndex; // into kClassFolders
};

constexpr std::array<char const*, SearchPaths::kClassFolderCount> kClassFolders = {"k2u", "tfm", "ttf",
                                                                                  "vf", "gf"};

// Compared exactly as written: "OTF" has no class folder. A constant table needs no lazy,
// locked construction, so concurrent first resolutions cannot race on it.
constexpr std::array<ExtensionClass, 6> kExtensionClasses = {{
    {"k2u", 0},
    {"tfm", 1},
    {"ttf", 2},
    {"otf", 2},
    {"vf", 3},
    {"gf", 4},
}};

constexpr std::size_t kNoClass = static_cast<std::size_t>(-1);
// The class folder of virtual fonts.
constexpr std::size_t kVirtualFontClass = 3;
static_assert(std::string_view(kClassFolders[kVirtualFontClass]) == "vf");

// The class folder index of the name's extension (the text after the last "." of its last
// component), or kNoClass.
std::size_t extensionClassOf(std::string_view name) {
  std::size_t const slash = name.rfind('/');
  std::size_t const dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return kNoClass;
  }
  std::string_view const extension = name.substr(dot + 1);
  for (ExtensionClass const& entry : kExtensionClasses) {
    if (entry.extension == extension) {
      return entry.classIndex;
    }
  }
  return kNoClass;
}

// The text that joining the folder with a relative component puts before the component: nothing
// for an empty folder, the folder itself when it ends with "/", otherwise the folder and "/"
// (as hxc::String::appendPathComponent joins).
std::string joiningPrefix(std::string const& folder) {
  if (folder.empty() || folder.back() == '/') {
    return folder;
  }
  return folder + "/";
}

hxc::String trimmed(hxc::String const& text) {
  return text.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}


// Whether a lookup of the name can go through a folder index: a plain name, or one below "./"
// (which, below a folder, is the folder itself).
bool searchPathsIsIndexedName(std::string_view name) {
  while (name.starts_with("./")) {
    name.remove_prefix(2);
  }
  return !name.empty() && name.find('/') == std::string_view::npos;
}

} // namespace

// ---- Default folder lists ----

std::string SearchPaths::packedFolder(char const* name) {
  return hxc::String(Tex::packfilePath).stringByAppendingPathComponent(name).getStdString();
}

SearchPaths::Folders SearchPaths::splitPathSetting(hxc::String const& setting) {
  Folders folders;
  for (hxc::String const& piece : setting.splitOnSet(hxc::CharacterSet(":"))) {
    hxc::String const folder = trimmed(piece);
    if (folder.length() > 0) {
      folders.push_back(folder.getStdString());
    }
  }
  return folders;
}

SearchPaths::Folders SearchPaths::fontFolders() {
  return {packedFolder("fonts")};
}

namespace {

SearchPaths::Folders jobFolderFirst(hxc::String const& customFolder, hxc::String const& setting,
                                    char const* packedName) {
  SearchPaths::Folders folders{"."};
  if (customFolder.length() > 0) {
    folders.push_back(customFolder.getStdString());
  }
  for (std::string& folder : SearchPaths::splitPathSetting(setting)) {
    folders.push_back(std::move(folder));
  }
  folders.push_back(SearchPaths::packedFolder(packedName));
  return folders;
}

} // namespace

SearchPaths::Folders SearchPaths::texInputFolders(hxc::String const& customIncludeFolder,
                                                  hxc::String const& texinputsSetting) {
  return jobFolderFirst(customIncludeFolder, texinputsSetting, "tex");
}

SearchPaths::Folders SearchPaths::bibInputFolders(hxc::String const& customBibIncludeFolder,
                                                  hxc::String const& bibinputsSetting) {
  return jobFolderFirst(customBibIncludeFolder, bibinputsSetting, "bibtex");
}

// ---- Creation ----

std::shared_ptr<hxc::BaseError<>> SearchPaths::safeInit(std::shared_ptr<FileSystemProxy> proxy,
                                                        std::shared_ptr<ImageSizeProvider> sizeProvider,
                                                        Folders fontFolders, Folders texInputFolders,
                                                        Folders bibInputFolders, PathRewrites rewrites) {
  if (!proxy) {
    return hxc::makeError("SearchPaths::safeInit: no file-system proxy");
  }
  _proxy = std::move(proxy);
  _sizeProvider = std::move(sizeProvider);
  _rewrites = std::move(rewrites);
  _sets[static_cast<std::size_t>(ESearchPathSet::Fonts)].folders = std::move(fontFolders);
  _sets[static_cast<std::size_t>(ESearchPathSet::TexInputs)].folders = std::move(texInputFolders);
  _sets[static_cast<std::size_t>(ESearchPathSet::BibInputs)].folders = std::move(bibInputFolders);
  for (SetFolders& set : _sets) {
    set.own = prefixesOf(set.folders);
    set.more = nullptr;
    set.moreOnce = std::make_unique<std::once_flag>();
    set.prefixesOnce = std::make_unique<std::once_flag>();
    set.allFolders = set.folders;
    set.deferred = Prefixes{};
  }
  return nullptr;
}

SearchPaths::Prefixes SearchPaths::prefixesOf(Folders const& folders) {
  Prefixes result;
  for (std::string const& folder : folders) {
    std::string const prefix = joiningPrefix(folder);
    result.prefixes.push_back(prefix);
    for (std::size_t index = 0; index < kClassFolderCount; ++index) {
      result.classPrefixes[index].push_back(prefix + kClassFolders[index] + "/");
    }
  }
  return result;
}

void SearchPaths::setDeferredFolders(ESearchPathSet set, std::function<Folders()> more) {
  auto const index = static_cast<uint32_t>(set);
  if (index >= _sets.size()) {
    return;
  }
  SetFolders& folders = _sets[index];
  folders.more = std::move(more);
  folders.moreOnce = std::make_unique<std::once_flag>();
  folders.prefixesOnce = std::make_unique<std::once_flag>();
  folders.allFolders = folders.folders;
  folders.deferred = Prefixes{};
}

void SearchPaths::setDeferredFolders(ESearchPathSet set, std::function<Folders()> more,
                                     std::function<NameIndex(Folders const&)> index) {
  setDeferredFolders(set, std::move(more), std::move(index), nullptr);
}

void SearchPaths::setDeferredFolders(ESearchPathSet set, std::function<Folders()> more,
                                     std::function<NameIndex(Folders const&)> index, IndexCheck check) {
  setDeferredFolders(set, std::move(more));
  auto const position = static_cast<uint32_t>(set);
  if (position < _sets.size()) {
    SetFolders& folders = _sets[position];
    folders.indexMore = std::move(index);
    folders.lookupMore = nullptr;
    folders.indexCheck = std::move(check);
    folders.index.clear();
    folders.indexed = false;
    folders.positions.clear();
    folders.moreFolders.clear();
    folders.checkedIndex = nullptr;
  }
}

void SearchPaths::setDeferredFolders(ESearchPathSet set, std::function<Folders()> more, NameLookup lookup,
                                     IndexCheck check) {
  setDeferredFolders(set, std::move(more), std::function<NameIndex(Folders const&)>(), std::move(check));
  auto const position = static_cast<uint32_t>(set);
  if (position < _sets.size()) {
    _sets[position].lookupMore = std::move(lookup);
  }
}

std::array<char const*, 5> const& SearchPaths::classFolderNames() {
  static_assert(kClassFolderCount == 5);
  return kClassFolders;
}

void SearchPaths::_deferred(SetFolders const& folders) const {
  if (!folders.more) {
    return;
  }
  // The set's entry is this object's own (folders points into _sets): the once flag makes its
  // one late fill safe against concurrent lookups, which read it only after the call.
  auto& set = const_cast<SetFolders&>(folders);
  std::call_once(*set.moreOnce, [&set] {
    Folders more = set.more();
    if (set.indexMore || set.lookupMore) {
      if (set.lookupMore) {
        // asked a name at a time
      } else if (set.indexCheck) {
        set.moreFolders = more; // indexed on the first lookup that needs it
      } else {
        set.index = set.indexMore(more);
      }
      set.positions.reserve(more.size());
      for (std::size_t position = 0; position < more.size(); ++position) {
        set.positions.emplace(more[position], position); // the first place of a folder counts
      }
      set.indexed = true;
    }
    set.allFolders.insert(set.allFolders.end(), more.begin(), more.end());
  });
}

SearchPaths::Prefixes const& SearchPaths::_deferredPrefixes(SetFolders const& folders) const {
  _deferred(folders);
  if (!folders.more) {
    return folders.deferred; // empty
  }
  // Thousands of folders below the macro trees, six joined strings each: made only when a
  // lookup goes through them one by one (the index gives most lookups their few folders).
  auto& set = const_cast<SetFolders&>(folders); // this object's own entry; see _deferred
  std::call_once(*set.prefixesOnce, [&set] {
    set.deferred = prefixesOf(Folders(set.allFolders.begin() + std::ptrdiff_t(set.folders.size()), set.allFolders.end()));
  });
  return set.deferred;
}

// ---- Resolution ----

SearchPaths::SetFolders const* SearchPaths::_setFolders(ESearchPathSet set) const {
  auto const index = static_cast<uint32_t>(set);
  return index < _sets.size() ? &_sets[index] : nullptr;
}

SearchPaths::Folders const& SearchPaths::folders(ESearchPathSet set) const {
  static Folders const none;
  SetFolders const* folders = _setFolders(set);
  if (!folders) {
    return none;
  }
  _deferred(*folders);
  return folders->allFolders;
}

bool SearchPaths::_exists(hxc::String const& path) const {
  return _proxy->metadataAtPath(path) != nullptr;
}

bool SearchPaths::_tryCandidate(std::string const& candidateText, Check const& check,
                                hxc::String& resolved) const {
  hxc::String candidate(candidateText);
  if (!_rewrites.empty()) {
    if (hxc::String const* rewritten = _rewrites.find(candidate)) {
      candidate = *rewritten;
    }
  }
  if (check && !check(candidate)) {
    return false;
  }
  if (!_exists(candidate)) {
    return false;
  }
  resolved = std::move(candidate);
  return true;
}

std::shared_ptr<SearchPaths::NameIndex const> SearchPaths::_usableIndex(SetFolders const& folders,
                                                                      std::string_view nameText) const {
  if (!folders.indexed) {
    return nullptr;
  }
  if (!folders.indexCheck) {
    // Made once with the deferred folders and never changed: shared without an owner.
    return std::shared_ptr<NameIndex const>(std::shared_ptr<void>(), &folders.index);
  }
  constexpr std::string_view boundingBoxSuffix = ".bb";
  if (nameText.ends_with(boundingBoxSuffix)) {
    return nullptr;
  }
  auto& set = const_cast<SetFolders&>(folders); // this object's own entry; see _deferred
  std::lock_guard<std::mutex> lock(*set.indexMutex);
  if (!set.checkedIndex) {
    set.checkedIndex = std::make_shared<NameIndex const>(set.indexMore(set.moreFolders));
  }
  EIndexState state = set.indexCheck(nameText);
  if (state == EIndexState::Stale) {
    set.checkedIndex = std::make_shared<NameIndex const>(set.indexMore(set.moreFolders));
    state = set.indexCheck(nameText); // still stale when listings went meanwhile: ask every folder
  }
  return state == EIndexState::Current ? set.checkedIndex : nullptr;
}

std::optional<std::vector<std::string>> SearchPaths::_indexedHolders(SetFolders const& folders,
                                                                     std::string_view nameText) const {
  // "./name" below a folder is that folder's "name": the index knows which folders hold it.
  constexpr std::string_view here = "./";
  std::string_view key = nameText;
  while (key.starts_with(here)) {
    key.remove_prefix(here.size());
  }
  if (folders.lookupMore) {
    if (!folders.indexed) {
      return std::nullopt;
    }
    if (folders.indexCheck) {
      if (nameText.ends_with(".bb")) {
        return std::nullopt; // as for a checked index made whole
      }
      if (folders.indexCheck(key) != EIndexState::Current) {
        return std::nullopt;
      }
    }
    return folders.lookupMore(key);
  }
  std::shared_ptr<NameIndex const> const index = _usableIndex(folders, key);
  if (!index) {
    return std::nullopt;
  }
  auto const found = index->find(std::string(key));
  return found == index->end() ? std::vector<std::string>{} : found->second;
}

std::vector<std::string> SearchPaths::_indexedCandidates(SetFolders const& folders,
                                                         std::vector<std::string> const& holders,
                                                         std::string const& nameText,
                                                         std::size_t classIndex) const {
  // (place in the list, candidate) of every folder that holds the name.
  std::vector<std::pair<std::size_t, std::string>> candidates;
  for (std::string const& folder : holders) {
    std::string listed = folder;
    if (classIndex != kNoClass) {
      // A class folder's file is a candidate of the folder above it.
      std::string const suffix = std::string("/") + kClassFolders[classIndex];
      std::string const trimmedFolder = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
      if (trimmedFolder.size() <= suffix.size() ||
          trimmedFolder.compare(trimmedFolder.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      listed = trimmedFolder.substr(0, trimmedFolder.size() - suffix.size());
    }
    auto const place = folders.positions.find(listed);
    if (place == folders.positions.end()) {
      continue;
    }
    // As prefixesOf joins the folder (and the class folder) to a name.
    std::string candidate = joiningPrefix(folders.allFolders[folders.folders.size() + place->second]);
    if (classIndex != kNoClass) {
      candidate.append(kClassFolders[classIndex]).append("/");
    }
    candidates.emplace_back(place->second, candidate.append(nameText));
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<std::string> paths;
  paths.reserve(candidates.size());
  for (auto& candidate : candidates) {
    paths.push_back(std::move(candidate.second));
  }
  return paths;
}

EReadRefusal SearchPaths::readRefusal(hxc::String const& name) const {
  hxc::String const clean = trimmed(name);
  if (clean.length() == 0 || !_proxy) {
    return EReadRefusal::None;
  }
  return _proxy->readRefusalAtPath(clean.pathIsAbsolute() ? clean : hxc::String(joiningPrefix(".")) + clean);
}

std::pair<hxc::String, bool> SearchPaths::resolvePath(hxc::String const& name, ESearchPathSet set,
                                                      Check const& check) const {
  hxc::String const clean = trimmed(name);
  if (clean.length() == 0 || !_proxy) {
    return {hxc::String(), false};
  }
  if (clean.pathIsAbsolute()) {
    if ((check && !check(clean)) || !_exists(clean)) {
      return {hxc::String(), false};
    }
    return {clean, true};
  }
  SetFolders const* folders = _setFolders(set);
  if (!folders) {
    return {hxc::String(), false};
  }
  std::string const nameText = clean.getStdString();
  hxc::String resolved;
  std::string candidate;
  // The set's own folders, then its deferred ones (computed only when a lookup gets that far).
  auto const tryPrefixes = [&](std::vector<std::string> const& prefixes) {
    for (std::string const& prefix : prefixes) {
      candidate.assign(prefix).append(nameText);
      if (_tryCandidate(candidate, check, resolved)) {
        return true;
      }
    }
    return false;
  };
  // A plain name past the set's own folders goes through the deferred folders' index when they
  // have one.
  auto const tryDeferred = [&](std::size_t classIndex) {
    _deferred(*folders);
    if (searchPathsIsIndexedName(nameText)) {
      if (std::optional<std::vector<std::string>> const holders = _indexedHolders(*folders, nameText)) {
        for (std::string const& indexed : _indexedCandidates(*folders, *holders, nameText, classIndex)) {
          if (_tryCandidate(indexed, check, resolved)) {
            return true;
          }
        }
        return false;
      }
    }
    Prefixes const& deferred = _deferredPrefixes(*folders);
    return tryPrefixes(classIndex == kNoClass ? deferred.prefixes : deferred.classPrefixes[classIndex]);
  };
  if (tryPrefixes(folders->own.prefixes) || tryDeferred(kNoClass)) {
    return {resolved, true};
  }
  std::size_t const classIndex = extensionClassOf(nameText);
  if (classIndex != kNoClass &&
      (tryPrefixes(folders->own.classPrefixes[classIndex]) || tryDeferred(classIndex))) {
    return {resolved, true};
  }
  // An image's bounding-box file is made up beside the image (BoundingBoxProvider), wherever
  // the image is: a folder's index lists only the image, so the image is looked up instead.
  constexpr std::string_view boundingBoxSuffix = ".bb";
  if (nameText.size() > boundingBoxSuffix.size() && nameText.ends_with(boundingBoxSuffix)) {
    auto const [image, found] =
        resolvePath(hxc::String(nameText.substr(0, nameText.size() - boundingBoxSuffix.size())), set, check);
    if (found && _tryCandidate(image.getStdString() + std::string(boundingBoxSuffix), check, resolved)) {
      return {resolved, true};
    }
  }
  return {hxc::String(), false};
}

std::shared_ptr<hxc::DataReader> SearchPaths::readerForVirtualFontFile(hxc::String const& fontName) const {
  SetFolders const* set = _setFolders(ESearchPathSet::Fonts);
  if (!_proxy || !set) {
    return nullptr;
  }
  Folders const& all = folders(ESearchPathSet::Fonts); // the deferred folders computed
  std::size_t const own = set->folders.size();
  // The first of the folders from `from` to `to` whose "<folder>/<name>.vf" the proxy serves.
  auto const probe = [&](hxc::String const& name, std::size_t from,
                         std::size_t to) -> std::shared_ptr<hxc::DataReader> {
    for (std::size_t k = from; k < to && k < all.size(); ++k) {
      hxc::String const path =
          hxc::String(all[k]).stringByAppendingPathComponent(name).stringByAppendingPathExtension("vf");
      if (auto reader = _proxy->readerForPath(path.getStdString())) {
        return reader;
      }
    }
    return nullptr;
  };
  // The same for a name of the form the index answers (not empty, no folder part but, at most,
  // the "vf" class folder): the deferred folders the index names, in the list's order. Joining
  // such a name below a folder is the folder's joining prefix followed by the name.
  auto const lookUp = [&](hxc::String const& name) -> std::shared_ptr<hxc::DataReader> {
    if (auto reader = probe(name, 0, own)) {
      return reader;
    }
    std::string const text = name.getStdString();
    std::string_view file = text;
    std::size_t classIndex = kNoClass;
    std::string const classPrefix = std::string(kClassFolders[kVirtualFontClass]) + "/";
    if (file.starts_with(classPrefix)) {
      file.remove_prefix(classPrefix.size());
      classIndex = kVirtualFontClass;
    }
    std::string const fileName = std::string(file) + ".vf";
    std::optional<std::vector<std::string>> const holders =
        searchPathsIsIndexedName(file) ? _indexedHolders(*set, fileName) : std::nullopt;
    if (!holders) {
      return probe(name, own, all.size());
    }
    for (std::string const& candidate : _indexedCandidates(*set, *holders, fileName, classIndex)) {
      if (auto reader = _proxy->readerForPath(candidate)) {
        return reader;
      }
    }
    return nullptr;
  };
  if (auto reader = lookUp(fontName)) {
    return reader;
  }
  hxc::String const lastComponent = fontName.lastPathComponent();
  if (lastComponent.length() == 0 || lastComponent == fontName) {
    return nullptr;
  }
  return lookUp(lastComponent);
}

hxc::String SearchPaths::getCleanNameOfFile(hxc::String const& name) {
  hxc::String clean = trimmed(name);
  uint64_t start = 0;
  uint64_t end = clean.length();
  while (end - start >= 2 && clean.at(start) == U'"' && clean.at(end - 1) == U'"') {
    ++start;
    --end;
  }
  return start == 0 ? clean : clean.substring(start, end - start);
}

// ---- Engine snapshot ----

std::shared_ptr<hxc::BaseError<>> SearchPaths::serialiseTo(hxc::Writer& writer) const {
  if (!_proxy) {
    return hxc::makeError("SearchPaths::serialiseTo: no file-system proxy");
  }
  return _proxy->serialiseTo(writer);
}

std::shared_ptr<hxc::BaseError<>> SearchPaths::restoreFrom(hxc::Reader& reader) {
  if (!_proxy) {
    return hxc::makeError("SearchPaths::restoreFrom: no file-system proxy");
  }
  return _proxy->restoreFrom(reader);
}

} // namespace hxt
