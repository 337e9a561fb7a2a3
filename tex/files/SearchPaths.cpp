// hxt::SearchPaths: name resolution over the folder lists of the three search-path sets.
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
    set.prefixes.clear();
    for (auto& classPrefixes : set.classPrefixes) {
      classPrefixes.clear();
    }
    for (std::string const& folder : set.folders) {
      std::string const prefix = joiningPrefix(folder);
      set.prefixes.push_back(prefix);
      for (std::size_t index = 0; index < kClassFolderCount; ++index) {
        set.classPrefixes[index].push_back(prefix + kClassFolders[index] + "/");
      }
    }
  }
  return nullptr;
}

// ---- Resolution ----

SearchPaths::SetFolders const* SearchPaths::_setFolders(ESearchPathSet set) const {
  auto const index = static_cast<uint32_t>(set);
  return index < _sets.size() ? &_sets[index] : nullptr;
}

SearchPaths::Folders const& SearchPaths::folders(ESearchPathSet set) const {
  static Folders const none;
  SetFolders const* folders = _setFolders(set);
  return folders ? folders->folders : none;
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
  for (std::string const& prefix : folders->prefixes) {
    candidate.assign(prefix).append(nameText);
    if (_tryCandidate(candidate, check, resolved)) {
      return {resolved, true};
    }
  }
  std::size_t const classIndex = extensionClassOf(nameText);
  if (classIndex == kNoClass) {
    return {hxc::String(), false};
  }
  for (std::string const& prefix : folders->classPrefixes[classIndex]) {
    candidate.assign(prefix).append(nameText);
    if (_tryCandidate(candidate, check, resolved)) {
      return {resolved, true};
    }
  }
  return {hxc::String(), false};
}

std::shared_ptr<hxc::DataReader> SearchPaths::readerForVirtualFontFile(hxc::String const& fontName) const {
  if (!_proxy) {
    return nullptr;
  }
  for (std::string const& folder : folders(ESearchPathSet::Fonts)) {
    hxc::String const path =
        hxc::String(folder).stringByAppendingPathComponent(fontName).stringByAppendingPathExtension("vf");
    if (auto reader = _proxy->readerForPath(path.getStdString())) {
      return reader;
    }
  }
  return nullptr;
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
