// Free functions of the common library for the local file system: existence and information,
// reading whole files, atomic writes, folders, copying, deleting, moving and recycling items,
// listing and walking folders, glob patterns, and running code with another current folder.
// Temporary items are in TemporaryFiles.h.
//
// Implemented in FileUtilities.cpp (information, reading, writing, moving, current folder),
// FileTree.cpp (copying and deleting whole trees) and FolderListing.cpp (listing, patterns,
// walks). Paths are hxc::String values handed to the system as UTF-8 bytes, never through a
// shell; a path holding U+0000 is refused as if nothing were there. Everything here but
// BatchedFileWrites keeps no state and may run on any thread at once; recyclePath blocks its
// caller, and executeAtPath changes the calling thread's current folder only (see there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Encoding.h"
#include "common/core/String.h"
#include "common/system/FileStamp.h"

namespace hxc {

class Data;
class FileReader;

// What the callback of iterateOverFolder asks for next. Any other value acts as IterationSkip.
enum IterationAction : int {
  IterationContinue = 0, // go on (and walk this folder later)
  IterationSkip = 1,     // go on, but do not walk this folder
  IterationStop = 2,     // end the whole walk at once, successfully
};

// ---- Descriptors ----

// Writes all `count` bytes to an open descriptor, going on after short writes and interruptions;
// false (errno set) on the first failing write.
[[nodiscard]] bool writeAllToDescriptor(int descriptor, void const* bytes, uint64_t count);

// ---- Existence and information (false, or (0, false), when the path cannot be examined) ----

// The status query succeeds: anything exists there (symbolic links followed).
[[nodiscard]] bool fileExistsAtPath(String const& path);
// Something exists there and it is a folder (links followed).
[[nodiscard]] bool folderExistsAtPath(String const& path);
[[nodiscard]] bool itemExistsAtPath(String const& path);
// Whole seconds since 1970 (fractions dropped) and whether the query succeeded. Where the file
// system keeps no birth time, the creation date is the earlier of the modification and status
// change times.
[[nodiscard]] std::pair<int64_t, bool> fileModificationDate(String const& path);
[[nodiscard]] std::pair<int64_t, bool> fileCreationDate(String const& path);
// Bytes.
[[nodiscard]] std::pair<int64_t, bool> fileSize(String const& path);

// The stamp of the file at the path (FileStamp.h).
[[nodiscard]] FileStamp fileStamp(String const& path);
// The stamp of an open file (the version it was opened on, whatever is at its path now).
[[nodiscard]] FileStamp fileStampOfDescriptor(int descriptor);
[[nodiscard]] bool isLittleEndian();
// The user's temporary folder: TMPDIR when absolute, else /tmp (PlatformFolders.h).
[[nodiscard]] String platformSpecificTemporaryDirectory();

// ---- Reading and writing ----

// The file's whole contents; null when it cannot be opened or read whole, or is not a regular
// file (a folder, a named pipe, a device, a socket: never opened, so a pipe cannot block the
// caller, see RegularFile.h). An empty file gives an empty Data.
[[nodiscard]] std::shared_ptr<Data> readFromPath(String const& path);
// readFromPath, decoded (String::stringFromDataWithEncoding); (empty, false) without data.
[[nodiscard]] std::pair<String, bool> stringFromPathWithEncoding(String const& path,
                                                                 Encoding encoding);
// A reader opened on the file; null when it cannot be opened.
[[nodiscard]] std::shared_ptr<FileReader> readerFromPath(String const& path);

// Replaces the file so that readers, and the file after a crash of the process at any moment,
// show either the old file or the complete new one: the bytes go to a temporary file in the
// same folder, which is flushed to the disk and renamed over the path; then the folder is
// flushed too. An existing file's permissions are kept; a new file gets 0666 less the umask.
// The folder must exist. Failure: "writeAtomicallyToPath(): " and the system's description; a
// null data is refused the same way. A failure leaves the old file as it was.
[[nodiscard]] std::shared_ptr<BaseError<>> writeAtomicallyToPath(std::shared_ptr<Data> const& data,
                                                                 String const& path);
// writeAtomicallyToPath of the parts one after the other, as one file (none may be null: an
// empty list writes an empty file).
[[nodiscard]] std::shared_ptr<BaseError<>> writePartsAtomicallyToPath(std::span<std::string_view const> parts,
                                                                      String const& path);
// The infix of the editor's save temporaries, ".<name>.zendri-save-<process>-<number>", each
// renamed over <name> once written.
inline constexpr char kSaveTemporaryInfix[] = ".zendri-save-";
// Whether the file name is that of a temporary one of our atomic writes renames over a file whose
// own name is not hidden: ".<name>.<16 hex digits>.tmp" (writeAtomicallyToPath and the batch
// below) or ".<name>.zendri-save-…" (the editor's saves). Such a file holds the next contents of
// a visible file, and goes within moments.
[[nodiscard]] bool isAtomicWriteTemporaryOfVisibleFile(std::string_view name);
// writeAtomicallyToPath of the text's UTF-8 bytes.
[[nodiscard]] std::shared_ptr<BaseError<>> writeStringAtomicallyToPath(String const& text,
                                                                       String const& path);

// New files written as writeAtomicallyToPath writes, but made durable together: for many files
// (a copy of a tree) the two flushes per file of writeAtomicallyToPath cost far more than the
// writing. add writes the bytes to a temporary file beside the path (".<name>.<random>.tmp",
// 0666 less the umask), not flushed; nothing appears under the path yet. finish flushes every
// file system written to at once (syncfs; up to 8 files are flushed one by one instead), then
// moves each temporary file to its path unless something is there by then, then flushes again
// (the file systems, or the few files' folders). So after a crash at any moment each path
// holds nothing or its complete file, as with writeAtomicallyToPath; leftover temporaries are
// removed by finish or, when it is never called, by the destructor. Failures:
// "BatchedFileWrites: " and the path and the system's description; finish goes on past a
// failure and returns the first. Safe to use from several threads.
// Made to replace, the writes replace what is at their paths, as writeAtomicallyToPath does (an
// existing file's permissions kept), instead of leaving it.
class BatchedFileWrites {
public:
  // Writes the file's bytes into the descriptor (the temporary file, open for writing); null or
  // what went wrong.
  using Filler = std::function<std::shared_ptr<BaseError<>>(int descriptor)>;

  BatchedFileWrites() = default;
  explicit BatchedFileWrites(bool replace) : _replace(replace) {}
  BatchedFileWrites(BatchedFileWrites const&) = delete;
  BatchedFileWrites& operator=(BatchedFileWrites const&) = delete;
  ~BatchedFileWrites();

  // The folder must exist.
  [[nodiscard]] std::shared_ptr<BaseError<>> add(std::shared_ptr<Data> const& data, String const& path);
  // add of bytes the filler writes, for bytes that are not in memory whole; a filler's error is
  // the failure's cause.
  [[nodiscard]] std::shared_ptr<BaseError<>> addFrom(Filler const& fill, String const& path);
  // addFrom for a path given as the bytes the system names it by (a name that is not UTF-8).
  [[nodiscard]] std::shared_ptr<BaseError<>> addFromNativePath(Filler const& fill, std::string const& native);
  [[nodiscard]] std::shared_ptr<BaseError<>> finish();

private:
  struct Pending {
    std::string auxiliary;
    std::string target;
  };
  bool const _replace = false;
  std::mutex _mutex;
  std::vector<Pending> _pending;
  std::vector<std::pair<uint64_t, std::string>> _fileSystems; // (device, a folder on it)
};

// ---- Folders and items ----

// Expands a leading "~" or "~user", then creates the folder and every missing parent (0777
// less the umask). A folder already there is success; anything else there gives "A file exists
// at the given path, so a directory cannot be created."; a failure "Failed to create
// directory: " and the system's description.
[[nodiscard]] std::shared_ptr<BaseError<>> ensureFolderExists(String const& path);

// Creates the folder at the relative path within the base folder and every missing folder
// between them, never the base itself: each one is made in the folder opened before it, so that
// a base removed at any moment (an unmounted disk, a project folder deleted under the open
// project) is not brought back, empty, by a later step. A component that is a symbolic link, or
// anything but a folder, fails the call; so do an absolute relative path and "..".
[[nodiscard]] std::shared_ptr<BaseError<>> ensureFolderExistsWithin(String const& base,
                                                                    String const& relative);

// Copies a file, a symbolic link (as a link) or a folder with all its contents, keeping
// permissions and modification times. Fails, without touching anything, when something
// already exists at the destination (a dangling link included); a failure midway removes the
// partial copy. A folder copied into itself leaves its own copy out. The message names both
// paths and the system's description.
[[nodiscard]] std::shared_ptr<BaseError<>> copyPath(String const& source,
                                                    String const& destination);

// Removes the item, a folder with all its contents; symbolic links are removed, never followed.
// True only when everything went. False for a missing item, for the root folder or an empty
// path, and (a guard against mangled text) for a path with characters beyond U+FFFF that is 6
// or more UTF-16 units long, which is logged to the system log as "suspicious looking
// conversion in delete, aborting".
[[nodiscard]] bool deletePath(String const& path);

// Renames source to destination. With overwrite, an item at the destination is replaced as
// the rename call does (a folder only by a folder, and only when empty). Without overwrite the
// destination is never replaced, not even by an item created there while the move runs: the
// rename itself refuses an existing destination. Messages: "hxc::movePath: Folder already
// exists at path " or "hxc::movePath: File already exists at path " with the destination, and
// "hxc::movePath: Failed to move file (-1)." for any other failure (across volumes among them).
[[nodiscard]] std::shared_ptr<BaseError<>> movePath(String const& source, String const& destination,
                                                    bool overwrite);

// Moves the item into the user's Trash (Trash.h) from a fresh serial queue while the calling
// thread waits (running the main loop when it is the main thread). Failure: "recyclePath():
// Failed to delete path: ", the path, ": " and the Trash's reason.
[[nodiscard]] std::shared_ptr<BaseError<>> recyclePath(String const& path);

// Every entry of the folder, "." and ".." included, in the order the file system gives them,
// each joined to the folder path. Failure: an empty vector and "contentsOfDirectoryAtPath:
// Could not open directory".
[[nodiscard]] std::pair<std::vector<String>, std::shared_ptr<BaseError<>>>
contentsOfDirectoryAtPath(String const& path);

// The sorted glob matches of the pattern inside the folder. Only the pattern is a pattern: the
// folder's own '*', '?', '[' and '\' are matched literally; a leading "~" or "~user" of the
// folder is expanded. No match gives an empty vector; the error is always null.
[[nodiscard]] std::pair<std::vector<String>, std::shared_ptr<BaseError<>>>
contentsOfDirectoryAtPathMatchingPattern(String const& folder, String const& pattern);

// Walks the tree breadth-first, calling back with each entry's path relative to the root and
// whether it is a folder; only folders and regular files are reported (links are skipped, so
// the walk never leaves the tree). Failure: "iterateOverFolder: Could not open directory" at the
// first folder that cannot be opened, after the callbacks made so far.
[[nodiscard]] std::shared_ptr<BaseError<>> iterateOverFolder(
    String const& root,
    std::function<IterationAction(String const& relativePath, bool isFolder)> const& callback);

// Calls fn on the calling thread with the calling thread's current folder set to path (a path
// that cannot be entered leaves it unchanged), then sets it back; relative paths opened and
// child processes started by fn start from path. Other threads keep their current folder
// throughout: the calling thread gets a current folder of its own (and with it its own umask)
// the first time it gets here, so later chdir or umask calls of other threads no longer reach
// it. When fn throws, the exception passes on and the calling thread stays in path. An empty fn
// throws std::bad_function_call before anything changes. Should the system refuse a thread its
// own current folder, the process's is changed instead, with calls serialised.
void executeAtPath(String const& path, std::function<void()> const& fn);

namespace file_detail {
// The move without overwrite for file systems whose rename cannot refuse an existing
// destination: a file is linked to the destination (which fails when anything is there) and
// then unlinked from the source; a folder is renamed over an empty folder made for it. Exposed
// for the tests; movePath falls back to it when the system rejects the refusing rename.
[[nodiscard]] std::shared_ptr<BaseError<>> moveWithoutReplacingByLinking(String const& source,
                                                                         String const& destination);
// deletePath without its guards (no check of the text, nor of the root folder): for callers
// that built the path themselves, such as the temporary-folder purge.
[[nodiscard]] bool removeItemWithoutGuards(String const& path);
} // namespace file_detail

} // namespace hxc
