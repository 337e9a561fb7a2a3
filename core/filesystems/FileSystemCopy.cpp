// Copying, moving and duplicating items between any two file systems, written against the
// abstract operations alone: the walk creates every folder of the tree breadth first, then the
// files travel one after another, each read whole and written without replacing anything;
// through the receiver's write batch when it gives one (makeWriteBatch), which is finished
// before the copy reports.
#include <atomic>
#include <set>

#include "common/core/StringFormat.h"
#include "core/filesystems/FileSystem.h"

namespace zd {

namespace {

using CopyList = std::vector<std::pair<hxc::String, hxc::String>>;

// The content chain. Each step starts inside the completion of the one before; when the file
// systems complete synchronously the steps run in a loop instead of nesting, so a tree of many
// files cannot exhaust the stack.
class ContentCopy : public std::enable_shared_from_this<ContentCopy> {
public:
  ContentCopy(CopyList list, std::shared_ptr<FileSystem> from, std::shared_ptr<FileSystem> to,
              FileSystem::ErrorCompletion completion)
      : _list(std::move(list)), _from(std::move(from)), _to(std::move(to)), _batch(_to->makeWriteBatch()),
        _completion(std::move(completion)) {}

  // Copies files from _index onwards until the list ends, a step fails, or a step is still pending
  // when the calls return. Either this loop or the write completion goes on to the next file,
  // never both; the exchanges on state decide which.
  void run() {
    for (;;) {
      // An empty list, as from a tree of folders alone, finishes at once without error, and a
      // batch is still finished.
      if (_index >= _list.size()) {
        _finish(nullptr);
        return;
      }
      // 0: the step runs; 1: it ended inside the calls below; 2: this loop left it to the step.
      auto state = std::make_shared<std::atomic<int>>(0);
      // The completions hold this reference, which keeps the chain alive after
      // recursivelyCopyContents has returned.
      auto self = shared_from_this();
      auto const [source, destination] = _list[_index];
      _from->readData(source, [self, state, destination](std::shared_ptr<hxc::Data> data, FileSystem::Error error) {
        // A failure leaves state at 0, so the loop's exchange to 2 succeeds and run returns
        // without starting another file.
        if (error) {
          self->_finish(hxc::makeError("Error reading data", error));
          return;
        }
        auto const written = [self, state](FileSystem::Error writeError) {
          if (writeError) {
            self->_finish(hxc::makeError("Error writing data", writeError));
            return;
          }
          // Advanced before the exchange, because the loop may read _index as soon as it finds
          // state at 1.
          ++self->_index;
          int expected = 0;
          // The exchange fails when the loop has already set 2 and returned; this completion must
          // then carry the chain on itself.
          if (!state->compare_exchange_strong(expected, 1)) {
            self->run();
          }
        };
        if (self->_batch) {
          self->_batch->writeData(data, destination, written);
        } else {
          self->_to->writeData(data, destination, false, written);
        }
      });
      // If the write completed inside readData, state is already 1: the exchange fails, expected
      // becomes 1 and the loop takes the next file. If it is still pending, state goes from 0 to
      // 2, run returns, and the completion later calls run again.
      int expected = 0;
      if (state->compare_exchange_strong(expected, 2)) {
        return;
      }
      if (expected != 1) {
        return;
      }
    }
  }

private:
  void _finish(FileSystem::Error error) {
    // Moving the batch out means it is finished at most once. finish runs even after a failed read
    // or write, but its own error is reported only when there is no earlier one.
    if (auto const batch = std::move(_batch)) {
      _batch = nullptr;
      if (FileSystem::Error const finishError = batch->finish(); finishError && !error) {
        error = hxc::makeError("Error writing data", finishError);
      }
    }
    if (_completion) {
      // The member is emptied before the call, so a second _finish reports nothing and whatever
      // the completion captured is released once it has run.
      auto completion = std::move(_completion);
      _completion = nullptr;
      completion(error);
    }
  }

  CopyList _list;
  size_t _index = 0;
  std::shared_ptr<FileSystem> _from;
  std::shared_ptr<FileSystem> _to;
  // Must stay declared after _to: members are initialised in declaration order, and this one comes
  // from _to->makeWriteBatch().
  std::shared_ptr<FileSystem::WriteBatch> _batch;
  FileSystem::ErrorCompletion _completion;
};

void recursivelyCopyContents(CopyList list, std::shared_ptr<FileSystem> const& from,
                             std::shared_ptr<FileSystem> const& to, FileSystem::ErrorCompletion const& completion) {
  auto chain = std::make_shared<ContentCopy>(std::move(list), from, to, completion);
  chain->run();
}

} // namespace

void FileSystem::copyItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                          hxc::String const& destinationPath, ItemCompletion const& completion) {
  // Copying an item onto its own path in the same file system asks for a numbered duplicate. The
  // null checks come first because copyImpl, which reports a missing item or file system, has not
  // run yet.
  bool const duplicate = sourceFileSystem && item && sourceFileSystem->identifier() == identifier() &&
                         item->path == destinationPath;
  copyImpl(item, sourceFileSystem, destinationPath, duplicate, completion);
}

// Copies first and removes the source only from the copy's success completion, so a failed copy
// leaves the source in place. It passes false for duplicate, so a move onto the item's own path
// does not get a numbered name.
void FileSystem::moveItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                          hxc::String const& destinationPath, ErrorCompletion const& completion) {
  copyImpl(item, sourceFileSystem, destinationPath, false,
           [completion, sourceFileSystem, item](Item, Error copyError) {
             if (copyError) {
               if (completion) {
                 completion(hxc::makeError("Error in copy stage of move", copyError));
               }
               return;
             }
             Error removeError = sourceFileSystem->removeItem(item);
             if (completion) {
               completion(removeError ? hxc::makeError("Error in copy stage of move", removeError) : nullptr);
             }
           });
}

// Checks the arguments, then walks the source tree within this call, creating folders and
// collecting files, and finally hands the files to the content chain. The completion receives
// either the destination item or an error with a null item. Folders already created stay when a
// later step fails.
void FileSystem::copyImpl(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                          hxc::String const& destinationPath, bool duplicate, ItemCompletion const& completion) {
  // Holds the completion by reference, which is enough because fail is used only before copyImpl
  // returns; the chain's lambda below may run later and takes a copy.
  auto fail = [&completion](Error const& error) {
    if (completion) {
      completion(nullptr, error);
    }
  };
  if (!item) {
    return fail(hxc::makeError("Original item is nil."));
  }
  if (!sourceFileSystem) {
    return fail(hxc::makeError("Original file system is nil."));
  }
  if (destinationPath.length() == 0) {
    return fail(hxc::makeError("Destination path is blank."));
  }
  Item destinationItem = makeFileSystemItem(destinationPath, identifier());
  if (duplicate) {
    destinationItem = generateDuplicateItemIfNecessary(destinationItem);
    if (!destinationItem) {
      return fail(ErrorFromErrorCode(failedToDuplicateFile, destinationPath));
    }
  }
  hxc::String const sourceRoot = item->path;
  hxc::String const destinationRoot = destinationItem->path;
  // A tree copied into itself would meet its own copy during the walk.
  if (sourceFileSystem->identifier() == identifier() && pathIsAtOrBelow(destinationRoot, sourceRoot)) {
    return fail(hxc::makeError(hxc::String("Cannot copy an item into itself: ") + destinationRoot));
  }

  Items work{item};
  CopyList copyList;
  // Keyed by folder identity rather than path, since a loop reaches the same folder under ever
  // longer paths.
  std::set<hxc::String> foldersWalked;
  // Goes by index because the vector grows inside the loop, which would invalidate iterators.
  for (size_t i = 0; i < work.size(); ++i) {
    Item const current = work[i];
    auto const [exists, isFolder] = sourceFileSystem->itemExistsAtPathAndIsDirectory(current->path);
    if (!exists) {
      return fail(ErrorFromErrorCode(fileDoesNotExist, hxc::String("")));
    }
    // With source root "docs" and current path "docs/a/x.txt" this is "/a/x.txt". For the root
    // item it is empty, so the target is exactly the destination root.
    hxc::String const relative = current->path.substringFromIndex(sourceRoot.length());
    hxc::String target = destinationRoot;
    if (relative.length() > 0) {
      target.appendPathComponent(relative);
    }
    if (!isFolder) {
      copyList.emplace_back(current->path, target);
      continue;
    }
    // A symbolic link back up the tree would make the walk endless.
    if (!foldersWalked.insert(sourceFileSystem->folderIdentityForItem(current)).second) {
      return fail(hxc::makeError(hxc::String("Folder met twice during copy (a link loop): ") + current->path));
    }
    // Children join the work list only after this succeeds, so a parent folder exists before
    // anything below it is created or written.
    if (Error error = createDirectoryAtPath(target)) {
      return fail(hxc::makeError(
          hxc::sprintF("Failed to create a directory during copy: %s'", error->message.utf8Ptr())));
    }
    auto [children, listError] = sourceFileSystem->contentsOfDirectory(current);
    if (listError) {
      return fail(ErrorFromErrorCode(unknown, hxc::String("")));
    }
    work.insert(work.end(), children.begin(), children.end());
  }

  // shared_from_this keeps the receiver alive while the chain runs, so the receiver must already
  // be owned by a shared pointer.
  recursivelyCopyContents(std::move(copyList), sourceFileSystem, shared_from_this(),
                          [completion, destinationItem](Error error) {
                            if (!completion) {
                              return;
                            }
                            if (error) {
                              completion(nullptr, hxc::makeError("Error copying content between file systems", error));
                            } else {
                              completion(destinationItem, nullptr);
                            }
                          });
}

// Tries numbered names next to the item: "a.txt" gives "a-1.txt", then "a-2.txt", up to
// "a-100.txt", and "a-1.txt" itself gives "a-1-1.txt". Returns null when all hundred are taken,
// which copyImpl reports as failedToDuplicateFile.
FileSystem::Item FileSystem::duplicateItemForItem(Item const& item) {
  if (!item) {
    return nullptr;
  }
  hxc::String const stem = item->path.stringByDeletingPathExtension();
  hxc::String const extension = item->path.pathExtension();
  for (long long n = 1; n <= 100; ++n) {
    hxc::String candidate = stem + hxc::String("-") + hxc::String(n);
    if (extension.length() > 0) {
      candidate = candidate.stringByAppendingPathExtension(extension);
    }
    if (!itemExistsAtPathAndIsDirectory(candidate).first) {
      return makeFileSystemItem(candidate, identifier());
    }
  }
  return nullptr;
}

// Returns the very same item when nothing exists at its path, so a null result means a null
// argument or no free numbered name.
FileSystem::Item FileSystem::generateDuplicateItemIfNecessary(Item const& item) {
  if (!item) {
    return nullptr;
  }
  if (itemExistsAtPathAndIsDirectory(item->path).first) {
    return duplicateItemForItem(item);
  }
  return item;
}

} // namespace zd
