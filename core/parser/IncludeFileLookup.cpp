// zd::IncludeFileLookup: search order, folder listings and the project boundary.
#include "core/parser/IncludeFileLookup.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "common/core/Streams.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/Settings.h"

namespace zd {

// The delegate is held weakly, and once it is gone lookups find nothing. The clock counts whole
// seconds and serves to time the retry of missing folders.
void IncludeFileLookup::safeInit(std::weak_ptr<IncludeFileLookupDelegate> delegate) {
  _delegate = std::move(delegate);
  _clock = [] {
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  clearCache();
}

// Listings that were found stay until this is called; entries for missing folders also lapse with
// time.
void IncludeFileLookup::clearCache() {
  _folderListings.clear();
  _missingFolders.clear();
}

// The order is the order of trying, and the first hit wins: with both "intro.ltx" and "intro.tex"
// in a folder, "intro" finds "intro.ltx".
std::vector<hxc::String> IncludeFileLookup::orderedExtensionsForType(EZDDocumentIncludeFileType type) {
  auto list = [](std::initializer_list<char const*> names) {
    std::vector<hxc::String> built;
    for (char const* name : names) {
      built.emplace_back(name);
    }
    return built;
  };
  switch (type) {
  case EZDDocumentIncludeFileTypeTex:
  case EZDDocumentIncludeFileTypeGlossaryEntries:
  case EZDDocumentIncludeFileTypeOther:
    return list({"dtx", "ltx", "tex", "tikz", "latex"});
  case EZDDocumentIncludeFileTypeBibliography:
  case EZDDocumentIncludeFileTypeBibliographySecondary:
    return list({"bib"});
  case EZDDocumentIncludeFileTypePackage:
    return list({"sty"});
  case EZDDocumentIncludeFileTypeDocumentClass:
    return list({"cls"});
  case EZDDocumentIncludeFileTypeBibliographyStyle:
    return list({"bst"});
  case EZDDocumentIncludeFileTypeLetterOption:
    return list({"lco"});
  case EZDDocumentIncludeFileTypeImage:
    return list({"bmp", "png", "tif", "tiff", "gif", "jpeg", "jpg", "pdf", "eps"});
  }
  // For a value outside the cases, the name is tried just as written.
  return {};
}

bool IncludeFileLookup::pathIsSuppressed(hxc::String const& path) {
  return Settings::sharedSettings()->shouldIgnoreExtension(path.pathExtension());
}

// Works on the text alone and never asks the disk. "/a/./b/../c/" becomes "/a/c"; "a/../../b"
// climbs above its start and gives false, as does "/..". Callers must check the flag before using
// the path, which is empty then.
std::pair<hxc::String, bool> IncludeFileLookup::normalisedPath(hxc::String const& path) {
  bool const absolute = path.hasPrefix(hxc::String("/"));
  std::vector<hxc::String> kept;
  for (auto const& component : path.splitOnSeparator(hxc::String("/"))) {
    if (component.length() == 0 || component == hxc::String(".")) {
      continue;
    }
    if (component == hxc::String("..")) {
      if (kept.empty()) {
        return {hxc::String(), false};
      }
      kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  hxc::String joined = absolute ? hxc::String("/") : hxc::String();
  for (size_t index = 0; index < kept.size(); ++index) {
    if (index != 0) {
      joined = joined + hxc::String("/");
    }
    joined = joined + kept[index];
  }
  return {joined, true};
}

// Compares whole components, so "/proj/paper2" is not below "/proj/paper" as a plain prefix test
// would have it. A folder counts as below itself, the folder "/" holds every absolute path that
// normalises, and an absolute path never matches a relative one.
bool IncludeFileLookup::pathIsAtOrBelowFolder(hxc::String const& path, hxc::String const& folder) {
  auto const [normalPath, pathOk] = normalisedPath(path);
  auto const [normalFolder, folderOk] = normalisedPath(folder);
  if (!pathOk || !folderOk || normalPath.hasPrefix(hxc::String("/")) != normalFolder.hasPrefix(hxc::String("/"))) {
    return false;
  }
  auto const pathParts = normalPath.splitOnSeparator(hxc::String("/"));
  auto const folderParts = normalFolder.splitOnSeparator(hxc::String("/"));
  std::vector<hxc::String> a;
  std::vector<hxc::String> b;
  for (auto const& part : pathParts) {
    if (part.length() != 0) {
      a.push_back(part);
    }
  }
  for (auto const& part : folderParts) {
    if (part.length() != 0) {
      b.push_back(part);
    }
  }
  // Also keeps the index into the path's parts in range below.
  if (b.size() > a.size()) {
    return false;
  }
  for (size_t index = 0; index < b.size(); ++index) {
    if (a[index] != b[index]) {
      return false;
    }
  }
  return true;
}

// One folder that holds the candidate is enough. The folders are set just for the length of a
// lookup by filePathForOfTypeSupplementaryPathEnableCreation(); outside it the list is empty and
// everything is refused.
bool IncludeFileLookup::candidateIsAllowed(std::shared_ptr<FileSystem> const& fileSystem, hxc::String const& candidate) {
  auto const candidateItem = makeFileSystemItem(candidate, fileSystem->identifier());
  std::string const candidateDisk = fileSystem->localDiskPathForItem(candidateItem).getStdString();
  for (auto const& folder : _allowedFolders) {
    if (!folder || folder->fileSystemIdentifier != fileSystem->identifier()) {
      continue;
    }
    if (!pathIsAtOrBelowFolder(candidate, folder->path)) {
      continue;
    }
    // On a local disk a symbolic link may still lead out: compare the resolved paths too.
    std::string const folderDisk = fileSystem->localDiskPathForItem(folder).getStdString();
    // Without a local disk path on both sides there is nothing to resolve, and the comparison of
    // the written paths decides.
    if (candidateDisk.empty() || folderDisk.empty()) {
      return true;
    }
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist, which matters because the
    // candidate may still lack its extension. If "/proj/fig" links to "/data/fig", then
    // "/proj/fig/a.png" resolves to "/data/fig/a.png" and is refused for "/proj". The folder is
    // resolved as well, since it may itself be reached through a link.
    auto const realCandidate = std::filesystem::weakly_canonical(candidateDisk, error);
    if (error) {
      continue;
    }
    auto const realFolder = std::filesystem::weakly_canonical(folderDisk, error);
    if (error) {
      continue;
    }
    if (pathIsAtOrBelowFolder(hxc::String(realCandidate.string()), hxc::String(realFolder.string()))) {
      return true;
    }
  }
  return false;
}

std::shared_ptr<FileSystemItem> IncludeFileLookup::filePathForOfTypeSupplementaryPathEnableCreation(
    hxc::String const& name, EZDDocumentIncludeFileType type, std::shared_ptr<FileSystemItem> const& rootFolder) {
  if (name.length() == 0) {
    return nullptr;
  }
  auto const delegate = _delegate.lock();
  if (!delegate) {
    return nullptr;
  }
  auto const searchPaths = delegate->searchPaths();
  SearchPaths::Folders folders = searchPaths ? searchPaths->searchPathsForType(type) : SearchPaths::Folders();
  // Copied before the root folder joins the search, so that folder is searched last but does not
  // widen the boundary: a file there counts only if it also lies in a search path or the project.
  // Being a member, the list allows one lookup at a time on an object.
  _allowedFolders = folders;
  if (auto project = delegate->projectFolder()) {
    _allowedFolders.push_back(project);
  }
  if (rootFolder) {
    folders.push_back(rootFolder);
  }
  std::shared_ptr<FileSystemItem> found;
  auto const extensions = orderedExtensionsForType(type);
  for (auto const& folder : folders) {
    if ((found = containsFileAtPathWithExtensions(folder, name, extensions))) {
      break;
    }
  }
  _allowedFolders.clear();
  // Tested on the final hit alone: an ignored extension ends the lookup with nothing, and later
  // folders are not tried in its place.
  if (found && pathIsSuppressed(found->path)) {
    return nullptr;
  }
  return found;
}

std::shared_ptr<FileSystemItem> IncludeFileLookup::containsFileAtPathWithExtensions(
    std::shared_ptr<FileSystemItem> const& folder, hxc::String const& name, std::vector<hxc::String> const& extensions) {
  auto const fileSystem =
      folder ? FileSystemManager::globalManager()->fileSystemByIdentifier(folder->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    hxc::cerr << "ZDSubfileCache File system is nil for " << (folder ? folder->identifier() : hxc::String("(nullptr)")) << "\n";
    return nullptr;
  }
  // An absolute name sets the folder aside but must still pass the boundary. A relative one may
  // climb: "../fig/a" from "/proj/ch" becomes "/proj/fig/a", which is allowed when the project is
  // "/proj".
  hxc::String const written = name.hasPrefix(hxc::String("/")) ? name : folder->path.stringByAppendingPathComponent(name);
  auto const [candidate, inside] = normalisedPath(written);
  // Comes before the existence check, so a name that leads out causes no folder to be listed.
  if (!inside || !candidateIsAllowed(fileSystem, candidate)) {
    return nullptr;
  }
  hxc::String foundPath;
  // The name as written goes first. Extensions are then added, not exchanged, so "plot.v2" is
  // tried as "plot.v2.png".
  if (checkFileExists(makeFileSystemItem(candidate, fileSystem->identifier()))) {
    foundPath = candidate;
  } else {
    for (auto const& extension : extensions) {
      hxc::String const withExtension = candidate.stringByAppendingPathExtension(extension);
      if (checkFileExists(makeFileSystemItem(withExtension, fileSystem->identifier()))) {
        foundPath = withExtension;
        break;
      }
    }
  }
  // The file itself may be a link that leads out.
  if (foundPath.length() == 0 || !candidateIsAllowed(fileSystem, foundPath)) {
    return nullptr;
  }
  return fileSystem->makeItemFromPath(foundPath).first;
}

// Looks the name up in its parent's listing instead of asking for the file itself. An image name
// without extension can need ten checks (itself and nine extensions), and all of them share one
// cached listing.
bool IncludeFileLookup::checkFileExists(std::shared_ptr<FileSystemItem> const& item) {
  auto const parent = item ? item->parent() : nullptr;
  if (!parent) {
    return false;
  }
  auto const listing = cachedFolderForItem(parent);
  if (!listing) {
    return false;
  }
  hxc::String const name = item->path.lastPathComponent();
  for (auto const& file : listing->files()) {
    if (file && file->path.lastPathComponent() == name) {
      return true;
    }
  }
  return false;
}

std::shared_ptr<FileSystem::CachedFolder> IncludeFileLookup::cachedFolderForItem(
    std::shared_ptr<FileSystemItem> const& folder) {
  if (!folder) {
    return nullptr;
  }
  hxc::String const key = folder->identifier();
  if (auto const found = _folderListings.find(key); found != _folderListings.end()) {
    return found->second;
  }
  if (auto const missing = _missingFolders.find(key); missing != _missingFolders.end()) {
    // The stored second still counts as missing: after a failure at second 100 with a wait of 5,
    // calls up to 105 get null and one at 106 asks the file system again.
    if (_clock() <= missing->second) {
      return nullptr;
    }
    _missingFolders.erase(missing);
  }
  auto const fileSystem = FileSystemManager::globalManager()->fileSystemByIdentifier(folder->fileSystemIdentifier);
  // Not recorded as missing, so the next call looks for the file system again.
  if (!fileSystem) {
    hxc::cerr << "[ZDSubfileCache cachedFolderForItem:] file system is nil\n";
    return nullptr;
  }
  auto const [listing, error] = fileSystem->cachedFolderAtPath(folder->path);
  // A listing that comes with an error is not kept; the folder is treated as missing until its
  // wait is over.
  if (listing && !error) {
    _folderListings[key] = listing;
    return listing;
  }
  _missingFolders[key] = _clock() + kMissingFolderRetrySeconds;
  return nullptr;
}

} // namespace zd
