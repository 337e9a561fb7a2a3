/*
 * Binds a document to a file reached through a FileSystem, and keeps its undo history and its
 * count of changes. Loading reads bytes into the document and starts history and counts afresh;
 * saving writes the model's data out and marks the current count as saved. Edits, undo and redo
 * all pass through stackUndo, which picks the stack and moves the count, so the observable dirty
 * state follows. The document is held weakly, so methods lock it first, and setDocument must come
 * before load, save or an edit.
 */
#include "core/documents/FileDocumentBackend.h"

#include "common/core/Creation.h"
#include "common/system/FileUtilities.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"

namespace zd {

// The file system is settled before the path, because _setPath asks it where a relative path lies
// on disk. The one passed in wins, then the manager's local one, then a fresh LocalFileSystem.
void FileDocumentBackend::safeInit(hxc::String const& path, std::shared_ptr<FileSystem> fileSystem) {
  _fileSystem = std::move(fileSystem);
  if (!_fileSystem) {
    auto manager = FileSystemManager::globalManager();
    _fileSystem = manager ? manager->localFileSystem() : nullptr;
  }
  if (!_fileSystem) {
    auto local = std::make_shared<LocalFileSystem>();
    if (!local->init()) {
      _fileSystem = local;
    }
  }
  _setPath(path);
  _dirtyState = hxc::make<hxc::ObservableValue<bool>>(false);
}

// Keeps two forms of the path: _fileSystemPath is what reads and writes hand to the file system,
// while _path is the place on disk, used for the stamp and for messages. They differ only when the
// simplified path is relative and the file system answers with an absolute one. An empty path
// stays empty in both.
void FileDocumentBackend::_setPath(hxc::String const& path) {
  _fileSystemPath = path.length() != 0 ? path.stringBySimplifyingPath() : path;
  _path = _fileSystemPath;
  if (_fileSystem && _path.length() != 0 && !_path.hasPrefix(hxc::String("/"))) {
    // A file system without a place on the disk (one kept in memory) keeps its own path.
    hxc::String const disk = _fileSystem->localDiskPathForItem(makeFileSystemItem(_path, _fileSystem->identifier()));
    if (disk.hasPrefix(hxc::String("/"))) {
      _path = disk.stringBySimplifyingPath();
    }
  }
}

std::pair<std::shared_ptr<DocumentCommon>, FileDocumentBackend::Error>
FileDocumentBackend::open(hxc::String const& path, std::shared_ptr<FileSystem> fileSystem,
                          std::shared_ptr<DocumentCloudAccount> account,
                          std::optional<hxc::PlatformEncoding> encoding) {
  auto backend = std::make_shared<FileDocumentBackend>();
  backend->safeInit(path, std::move(fileSystem));
  auto document = std::make_shared<DocumentCommon>();
  document->safeInit(backend, std::move(account), false);
  // Set ahead of load(), so that the encoding is already in place when the bytes reach
  // loadFromData.
  if (encoding) {
    document->setEncoding(*encoding);
  }
  backend->setDocument(document);
  if (Error error = backend->load()) {
    return {nullptr, error};
  }
  document->moveDocumentToPath(backend->filePath());
  return {document, nullptr};
}

std::shared_ptr<DocumentCommon> FileDocumentBackend::makeUntitled(hxc::String const& extensionHint,
                                                                  std::shared_ptr<FileSystem> fileSystem) {
  auto backend = std::make_shared<FileDocumentBackend>();
  backend->safeInit(hxc::String(), std::move(fileSystem));
  auto document = std::make_shared<DocumentCommon>();
  document->safeInit(backend, nullptr, false);
  backend->setDocument(document);
  document->setExtensionHint(extensionHint);
  return document;
}

void FileDocumentBackend::_refreshFileStamp() { _stamp = hxc::fileStamp(_path); }

FileDocumentBackend::Error FileDocumentBackend::load() {
  auto document = _document.lock();
  if (!document) {
    return hxc::makeError("The document has gone.");
  }
  if (!_fileSystem) {
    return hxc::makeError("No file system to read the document from.");
  }
  std::shared_ptr<hxc::Data> bytes;
  Error readError;
  // The callback writes into locals that are read right after the call, so readData has to run it
  // before returning.
  _fileSystem->readData(_fileSystemPath, [&bytes, &readError](std::shared_ptr<hxc::Data> data, Error error) {
    bytes = std::move(data);
    readError = std::move(error);
  });
  if (readError || !bytes) {
    return hxc::makeError(hxc::String("Could not read '") + _path + hxc::String("'"), readError);
  }
  if (Error error = document->loadFromData(bytes)) {
    return error;
  }
  // Reached only once the new text is in. The old steps hold ranges of the former text and would
  // not fit this one; a failed load returns earlier and keeps stacks and counts.
  _undoStack.clear();
  _redoStack.clear();
  _changeCount = 0;
  _savedChangeCount = 0;
  // Moving by 0 leaves the count alone but publishes the dirty state again, since the saved count
  // has changed.
  _changeCountMoved(0);
  _refreshFileStamp();
  return nullptr;
}

// Leaves counts, stamp and _lastError to save and saveAs, which touch them according to the
// result.
FileDocumentBackend::Error FileDocumentBackend::_write(hxc::String const& path, bool overwrite) {
  auto document = _document.lock();
  if (!document) {
    return hxc::makeError("The document has gone.");
  }
  if (path.length() == 0) {
    return hxc::makeError("The document has no file yet.");
  }
  if (!_fileSystem) {
    return hxc::makeError("No file system to write the document to.");
  }
  auto [data, encodeError] = document->model()->serialisableDataContents();
  if (encodeError) {
    return encodeError;
  }
  Error written;
  _fileSystem->writeData(data, path, overwrite, [&written](Error error) { written = std::move(error); });
  return written;
}

// On failure the saved count stays put, so the changes still count as unsaved.
FileDocumentBackend::Error FileDocumentBackend::save() {
  if (Error error = _write(_fileSystemPath, true)) {
    _lastError = error;
    return error;
  }
  _savedChangeCount = _changeCount;
  _changeCountMoved(0);
  _refreshFileStamp();
  if (auto document = _document.lock()) {
    document->platformDocumentDidWriteToDisk();
  }
  _lastError = nullptr;
  return nullptr;
}

FileDocumentBackend::Error FileDocumentBackend::saveAs(hxc::String const& path) {
  hxc::String const target = path.stringBySimplifyingPath();
  if (Error error = _write(target, false)) {
    _lastError = error;
    return error;
  }
  // Taken before _setPath overwrites it; it is empty when the document had no file until now.
  hxc::String const previous = _path;
  auto document = _document.lock();
  // The file is already at the new path: the document follows it without moving anything.
  _setPath(target);
  _savedChangeCount = _changeCount;
  _changeCountMoved(0);
  _refreshFileStamp();
  if (document) {
    document->platformDocumentDidWriteToDisk();
    (void)document->moveDocumentFromPathDestinationPath(hxc::String(), _path);
    if (previous.length() != 0) {
      document->updateDocumentModelClass();
    }
    document->updateProjectFromDocumentURL();
  }
  _lastError = nullptr;
  return nullptr;
}

// Records the inverse of the edit, then applies it. Replacing (1, 1) of "abc" by "XY" stores the
// text "b" with the range (1, 2), which is where "XY" lies in the resulting "aXYc".
void FileDocumentBackend::editText(hxc::Range const& range, hxc::String const& text) {
  auto document = _document.lock();
  if (!document || _closed) {
    return;
  }
  // Has to be read before the replacement, which removes this text from the model.
  hxc::String const replaced = document->model()->substringWithRange(range);
  auto step = std::make_shared<DocumentCommonUndo>();
  step->text = replaced;
  step->range = hxc::Range(range.location, text.length());
  stackUndo(step);
  document->internalReplaceCharactersInRangeWithString(range, text);
}

void FileDocumentBackend::stackUndo(std::shared_ptr<DocumentCommonUndo> const& undo) {
  if (!undo) {
    return;
  }
  // While undoing, the step given is the inverse and belongs to redo. Otherwise it goes to undo,
  // and only a fresh edit, not a redo, drops the steps waiting to be redone.
  if (_undoing) {
    _redoStack.push_back(*undo);
  } else {
    _undoStack.push_back(*undo);
    if (!_redoing) {
      _redoStack.clear();
    }
  }
  // With the count at 3, an undo gives 2 and a redo gives 3 again.
  _changeCountMoved(_undoing ? -1 : 1);
}

bool FileDocumentBackend::undo() {
  auto document = _document.lock();
  if (!document || _undoStack.empty()) {
    return false;
  }
  DocumentCommonUndo const step = _undoStack.back();
  _undoStack.pop_back();
  auto inverse = std::make_shared<DocumentCommonUndo>();
  // The inverse is built while the text is still as the step found it. Following the "aXYc"
  // example, it takes "XY" and the range (1, 1), the place "b" will fill.
  inverse->text = document->model()->substringWithRange(step.range);
  inverse->range = hxc::Range(step.range.location, step.text.length());
  // The flag must be up before stackUndo, which reads it to choose the stack and the direction of
  // the count.
  _undoing = true;
  stackUndo(inverse);
  document->performUndo(step);
  _undoing = false;
  return true;
}

bool FileDocumentBackend::redo() {
  auto document = _document.lock();
  if (!document || _redoStack.empty()) {
    return false;
  }
  DocumentCommonUndo const step = _redoStack.back();
  _redoStack.pop_back();
  auto inverse = std::make_shared<DocumentCommonUndo>();
  inverse->text = document->model()->substringWithRange(step.range);
  inverse->range = hxc::Range(step.range.location, step.text.length());
  _redoing = true;
  stackUndo(inverse);
  document->performUndo(step);
  _redoing = false;
  return true;
}

void FileDocumentBackend::_changeCountMoved(int64_t by) {
  _changeCount += by;
  if (_dirtyState) {
    _dirtyState->setValue(hasUnsavedChanges());
  }
}

void FileDocumentBackend::forceDiskWrite() { (void)save(); }

// The completion runs before this returns, with a null error when there was nothing to save or the
// save succeeded.
void FileDocumentBackend::saveUnsavedChangesCompletion(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) {
  Error error;
  if (hasUnsavedChanges()) {
    error = _path.length() != 0 ? save()
                                : hxc::makeError("The document has unsaved changes and no file to save them to.");
  }
  if (completion) {
    completion(error);
  }
}

void FileDocumentBackend::closeDocumentCompletion(std::function<void(bool)> completion) {
  bool closing = true;
  if (hasUnsavedChanges()) {
    // A document without a file, or one whose save fails, stays open, and the completion receives
    // false.
    closing = _path.length() != 0 && save() == nullptr;
    if (_path.length() == 0) {
      _lastError = hxc::makeError("The document has unsaved changes and no file to save them to.");
    }
  }
  if (closing) {
    // From here on editText ignores edits.
    _closed = true;
    if (auto document = _document.lock()) {
      document->documentDidClose();
    }
  }
  if (completion) {
    completion(closing);
  }
}

// A successful load also empties both stacks, so the revert cannot be undone through them.
void FileDocumentBackend::revertDocumentToDisk() {
  if (Error error = load()) {
    _lastError = error;
  }
}

} // namespace zd
