// The folder listings of FileUtilities.h: one folder's entries, glob matches and the
// breadth-first walk.
//
// Names that are not UTF-8 cannot be held by a String path (nor reached through one), so the
// listings leave them out. Stateless; any thread.
#include "common/system/FileUtilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <string>

#include "common/core/UTF8StringStorage.h"
#include "common/system/SystemErrorText.h"

namespace hxc {

namespace {

bool isUTF8(char const* name) {
  return UTF8StringStorage::countCharactersAndValidate(name, std::strlen(name)).second;
}

// Closes a folder stream when it goes out of scope.
class FolderStream {
public:
  explicit FolderStream(std::string const& path) : _stream(::opendir(path.c_str())) {}
  ~FolderStream() {
    if (_stream != nullptr) {
      ::closedir(_stream);
    }
  }
  FolderStream(FolderStream const&) = delete;
  FolderStream& operator=(FolderStream const&) = delete;

  [[nodiscard]] bool isOpen() const { return _stream != nullptr; }
  [[nodiscard]] dirent* next() { return ::readdir(_stream); }
  [[nodiscard]] int descriptor() const { return ::dirfd(_stream); }

private:
  DIR* _stream;
};

// The folder part of a glob with its own pattern characters quoted, so that only the pattern
// is a pattern. A leading "~" or "~user" component stays bare for the tilde expansion.
std::string quotedGlobFolder(std::string const& folder) {
  size_t start = 0;
  if (!folder.empty() && folder.front() == '~') {
    size_t const slash = folder.find('/');
    start = slash == std::string::npos ? folder.size() : slash;
  }
  std::string quoted = folder.substr(0, start);
  for (size_t i = start; i < folder.size(); ++i) {
    char const c = folder[i];
    if (c == '*' || c == '?' || c == '[' || c == '\\') {
      quoted.push_back('\\');
    }
    quoted.push_back(c);
  }
  return quoted;
}

// Whether an entry of a walk is a folder, a regular file or neither (links are neither).
enum class EntryKind { Folder, File, Other };

EntryKind kindOf(FolderStream const& folder, dirent const& entry) {
  if (entry.d_type == DT_DIR) {
    return EntryKind::Folder;
  }
  if (entry.d_type == DT_REG) {
    return EntryKind::File;
  }
  if (entry.d_type != DT_UNKNOWN) {
    return EntryKind::Other;
  }
  // Some file systems do not fill in the type; ask without following a link.
  struct stat status {};
  if (::fstatat(folder.descriptor(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::Other;
  }
  return S_ISDIR(status.st_mode)   ? EntryKind::Folder
         : S_ISREG(status.st_mode) ? EntryKind::File
                                   : EntryKind::Other;
}

} // namespace

std::pair<std::vector<String>, std::shared_ptr<BaseError<>>>
contentsOfDirectoryAtPath(String const& path) {
  std::string native;
  std::vector<String> entries;
  if (!nativePath(path, native)) {
    return {entries, makeError(String("contentsOfDirectoryAtPath: Could not open directory"))};
  }
  FolderStream folder(native);
  if (!folder.isOpen()) {
    return {entries, makeError(String("contentsOfDirectoryAtPath: Could not open directory"))};
  }
  while (dirent* const entry = folder.next()) {
    if (isUTF8(entry->d_name)) {
      entries.push_back(path.stringByAppendingPathComponent(String(entry->d_name)));
    }
  }
  return {entries, nullptr};
}

std::pair<std::vector<String>, std::shared_ptr<BaseError<>>>
contentsOfDirectoryAtPathMatchingPattern(String const& folder, String const& pattern) {
  std::string nativeFolder;
  std::string nativePattern;
  std::vector<String> matches;
  if (!nativePath(folder, nativeFolder) || !nativePath(pattern, nativePattern)) {
    return {matches, nullptr};
  }
  // Joined as stringByAppendingPathComponent joins, on the quoted folder.
  String const joined =
      String(quotedGlobFolder(nativeFolder)).stringByAppendingPathComponent(pattern);
  glob_t found{};
  if (::glob(joined.getStdString().c_str(), GLOB_TILDE, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      if (isUTF8(found.gl_pathv[i])) {
        matches.emplace_back(found.gl_pathv[i]);
      }
    }
  }
  ::globfree(&found);
  return {matches, nullptr};
}

std::shared_ptr<BaseError<>> iterateOverFolder(
    String const& root,
    std::function<IterationAction(String const& relativePath, bool isFolder)> const& callback) {
  std::deque<String> pending{String()};
  while (!pending.empty()) {
    String const relative = pending.front();
    pending.pop_front();
    String const full =
        relative.length() == 0 ? root : root.stringByAppendingPathComponent(relative);
    std::string native;
    if (!nativePath(full, native)) {
      return makeError(String("iterateOverFolder: Could not open directory"));
    }
    FolderStream folder(native);
    if (!folder.isOpen()) {
      return makeError(String("iterateOverFolder: Could not open directory"));
    }
    while (dirent* const entry = folder.next()) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
          !isUTF8(entry->d_name)) {
        continue;
      }
      EntryKind const kind = kindOf(folder, *entry);
      if (kind == EntryKind::Other) {
        continue;
      }
      String const name(entry->d_name);
      String const entryPath =
          relative.length() == 0 ? name : relative.stringByAppendingPathComponent(name);
      IterationAction const action = callback(entryPath, kind == EntryKind::Folder);
      if (action == IterationStop) {
        return nullptr;
      }
      if (kind == EntryKind::Folder && action == IterationContinue) {
        pending.push_back(entryPath);
      }
    }
  }
  return nullptr;
}

} // namespace hxc
