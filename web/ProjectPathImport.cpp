// zdw::Project::PathImport of Project.h and the sync-file extensions.
#include "web/Project.h"

#include "common/system/FileUtilities.h"

namespace zd {

// Decides which local files are imported as editable text and which as assets, and walks a folder
// on disk into import entries. An entry gets its source, destination and type from safeInit, which
// must run before exists or children, since both work from those fields. For a folder, children
// lists the disk and builds one new entry per visible path, taking a first type from the extension
// and leaving safeInit to turn it into a folder where the disk says so. The extension table built
// here is copied into the class's static member during static initialisation, and that copy is
// what the asset test reads.
std::vector<hxc::String> const& syncFileExtensions() {
  // A function-local static: built once, under the language's own once-guard.
  static std::vector<hxc::String> const extensions{
      "R",    "bib",   "bibtex", "bst",     "cfg",   "cls",        "def",       "dtx",
      "fd",   "ins",   "latex",  "lco",     "ldf",   "log",        "ltx",       "markdown",
      "md",   "mdown", "r",      "rnw",     "rtex",  "snippet",    "sty",       "tex",
      "text", "texw",  "tikz",   "zdbuild", "zdlog", "zdmarkdown", "zdsnippet", "txt"};
  return extensions;
}

} // namespace zd

namespace zdw {

std::vector<hxc::String> const Project::PathImport::_syncFileExtensions = zd::syncFileExtensions();

void Project::PathImport::safeInit(hxc::String const& sourcePath,
                                   hxc::String const& destinationPath, Type type) {
  _sourcePath = sourcePath;
  _destinationPath = destinationPath;
  // The disk overrides a file type: a directory called "notes.tex" arrives as kSyncFile and
  // becomes kFolder. A type of kFolder is kept without a check, even if nothing is at the path.
  _type = type != kFolder && hxc::folderExistsAtPath(sourcePath) ? kFolder : type;
}

bool Project::PathImport::exists() const {
  return hxc::fileExistsAtPath(_sourcePath);
}

std::vector<std::shared_ptr<Project::PathImport>> Project::PathImport::children() const {
  std::vector<std::shared_ptr<PathImport>> entries;
  // Relies on exists answering true for directories as well as files.
  if (_type != kFolder || !exists()) {
    return entries;
  }
  auto const [listed, error] = hxc::contentsOfDirectoryAtPath(_sourcePath);
  // A folder that can't be listed gives the same empty result as an empty one, so callers can't
  // tell the two apart.
  if (error) {
    return entries;
  }
  for (auto const& path : listed) {
    if (path.lastPathComponent().hasPrefix(hxc::String("."))) {
      continue;
    }
    // The cut below counts characters from the start of the path, so it only holds for paths that
    // begin with the source path.
    if (!path.hasPrefix(_sourcePath)) {
      continue;
    }
    // With source "/a/img" and destination "figs", "/a/img/x.png" leaves "/x.png", then "x.png",
    // and lands at "figs/x.png". If the source ends in a slash, no leading slash is left to strip.
    hxc::String relative =
        path.substringFromIndex(static_cast<unsigned long>(_sourcePath.length()));
    if (relative.hasPrefix(hxc::String("/"))) {
      relative = relative.substringFromIndex(1);
    }
    auto entry = std::make_shared<PathImport>();
    entry->safeInit(path, _destinationPath.stringByAppendingPathComponent(relative),
                    isPathAssetPath(path) ? kAsset : kSyncFile);
    entries.push_back(entry);
  }
  return entries;
}

bool Project::PathImport::isPathAssetPath(hxc::String const& path) {
  return isExtensionAssetExtension(path.pathExtension());
}

bool Project::PathImport::isExtensionAssetExtension(hxc::String const& extension) {
  // A name without an extension counts as a sync file, not an asset.
  if (extension.length() == 0) {
    return false;
  }
  // Both sides are lowered because the table itself holds an upper-case entry, "R"; so "TEX"
  // matches "tex", while "PNG" matches nothing and is an asset.
  hxc::String const lowered = extension.lowercase();
  for (auto const& candidate : _syncFileExtensions) {
    if (candidate.lowercase() == lowered) {
      return false;
    }
  }
  return true;
}

} // namespace zdw
