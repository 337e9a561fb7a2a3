// zdui::appkit::Document: edited state, saves, autosaves and closing.
#include "platform/appkit/Document.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWriteQueue.h"
#include "common/core/RegularFile.h"
#include "common/system/FileUtilities.h"

namespace zdui::appkit {

namespace {

// Opens the file for reading when it is a regular file: a named pipe would block the open for as
// long as nothing writes to it, and a device can stream without end (RegularFile.h).
bool documentOpenRegularFile(QFile& file, QString const& path, std::string* problem) {
  int const descriptor = hxc::openRegularFileForReading(QFile::encodeName(path).constData(), problem);
  if (descriptor < 0) {
    return false;
  }
  if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    if (problem) {
      *problem = file.errorString().toStdString();
    }
    return false;
  }
  return true;
}

// The file's bytes in a buffer of their size (readAll leaves room for as much again, which a
// 16 MB database then kept in the document's saved text).
QByteArray documentReadWhole(QFile& file) {
  QByteArray bytes;
  qint64 const size = file.size();
  if (size > 0) {
    bytes.resize(size);
    qint64 got = 0;
    while (got < size) {
      qint64 const read = file.read(bytes.data() + got, size - got);
      if (read <= 0) {
        break;
      }
      got += read;
    }
    bytes.resize(got);
  }
  // What a file that grew meanwhile has more.
  if (QByteArray const rest = file.readAll(); !rest.isEmpty()) {
    bytes.append(rest);
  }
  return bytes;
}

} // namespace

QByteArray Document::readWholeFile(QString const& path, bool* ok) {
  QFile file;
  bool const opened = !path.isEmpty() && documentOpenRegularFile(file, path, nullptr);
  if (ok) {
    *ok = opened;
  }
  return opened ? documentReadWhole(file) : QByteArray();
}

QString Document::displayName() const {
  if (!isUntitled()) {
    return QFileInfo(_filePath).fileName();
  }
  return _untitledNumber > 1 ? QStringLiteral("Untitled %1").arg(_untitledNumber) : QStringLiteral("Untitled");
}

Document::Error Document::readFromPath(QString const& path) {
  if (QFileInfo(path).isDir()) {
    return hxc::makeError("Zendri cannot open directories");
  }
  QFile file;
  std::string refused;
  if (!documentOpenRegularFile(file, path, &refused)) {
    return hxc::makeError(hxc::String(("Cannot read \"" + path + "\": ").toStdString() + refused));
  }
  // The version read is the one the file was opened on, whatever comes to the path meanwhile.
  hxc::FileStamp const stamp = hxc::fileStampOfDescriptor(file.handle());
  QByteArray const bytes = documentReadWhole(file);
  FileVersion::Held kept = _version->held();
  _version->set(stamp, bytes);
  _readingItsFile = true;
  Error error = readFromData(bytes);
  _readingItsFile = false;
  if (error) {
    _version->set(std::move(kept));
    return error;
  }
  setFilePathDirect(path);
  _savedGeneration = generation();
  _notifyEdited();
  return nullptr;
}

bool Document::fileHoldsOwnBytes() {
  if (_filePath.isEmpty()) {
    return false;
  }
  QFile file;
  if (!documentOpenRegularFile(file, _filePath, nullptr)) {
    return false;
  }
  hxc::FileStamp const stamp = hxc::fileStampOfDescriptor(file.handle());
  QByteArray const bytes = documentReadWhole(file);
  if (!_version->held().holds(bytes)) {
    return false;
  }
  _version->setStamp(stamp);
  return true;
}

void Document::fileChangeNoticed() {
  if (_writesInFlight > 0) {
    _changeNoticeWaiting = true;
    return;
  }
  presentedItemDidChange();
}

void Document::setFilePathDirect(QString const& path) {
  QString const old = _filePath;
  _filePath = path;
  if (auto owner = controller()) {
    owner->documentPathChanged(*this, old);
  }
}

void Document::updateChangeCount(ChangeKind kind) {
  switch (kind) {
  case ChangeKind::done:
  case ChangeKind::undone:
    ++_generation;
    break;
  case ChangeKind::cleared:
    _savedGeneration = generation();
    break;
  }
  _notifyEdited();
}

void Document::_notifyEdited() {
  if (_editedHandler) {
    _editedHandler(isDocumentEdited());
  }
}

void Document::saveDocument(WriteCompletion completion) {
  if (isUntitled()) {
    if (completion) {
      completion(hxc::makeError("The document has no file yet"));
    }
    return;
  }
  _write(_filePath, true, WriteKind::inPlace, std::move(completion));
}

void Document::saveDocumentOverwriting(WriteCompletion completion) {
  if (isUntitled()) {
    if (completion) {
      completion(hxc::makeError("The document has no file yet"));
    }
    return;
  }
  _write(_filePath, true, WriteKind::inPlaceOverAnything, std::move(completion));
}

void Document::saveToPath(QString const& path, bool overwrite, WriteCompletion completion) {
  _write(path, overwrite, path == _filePath ? WriteKind::inPlace : WriteKind::newPath, std::move(completion));
}

void Document::autosave(WriteCompletion completion) {
  if (!isUntitled()) {
    if (isDocumentEdited()) {
      _write(_filePath, true, WriteKind::inPlace, std::move(completion));
    } else if (completion) {
      completion(nullptr);
    }
    return;
  }
  if (!hasUnautosavedChanges()) {
    if (completion) {
      completion(nullptr);
    }
    return;
  }
  // An untitled document without text has nothing to bring back.
  QByteArray probe;
  if (viewable() && !dataOfType(probe) && probe.isEmpty()) {
    discardAutosave();
    if (completion) {
      completion(nullptr);
    }
    return;
  }
  QString path = _autosavePath;
  if (path.isEmpty()) {
    auto owner = controller();
    path = owner ? owner->newAutosavePath(*this) : QString();
    if (path.isEmpty()) {
      if (completion) {
        completion(hxc::makeError("No folder to autosave into"));
      }
      return;
    }
    _autosavePath = path;
  }
  _write(path, true, WriteKind::autosave, std::move(completion));
}

void Document::_write(QString const& path, bool overwrite, WriteKind kind, WriteCompletion completion) {
  bool const isAutosave = kind == WriteKind::autosave;
  bool const overAnything = kind == WriteKind::inPlaceOverAnything;
  if (!viewable()) {
    if (completion) {
      completion(nullptr);
    }
    return;
  }
  QByteArray bytes;
  if (auto error = dataOfType(bytes)) {
    if (completion) {
      completion(error);
    }
    return;
  }
  uint64_t const written = generation();
  if (!isAutosave && !overAnything && path == _filePath && _writesInFlight == 0 && _version->held().holds(bytes)) {
    // The file holds these bytes already (a change that was undone, or the text model's own
    // bookkeeping), and no write under way can still land others: nothing is written, so a
    // file the user did not change stays untouched.
    _savedGeneration = written;
    _autosavedGeneration = written;
    _notifyEdited();
    if (completion) {
      completion(nullptr);
    }
    return;
  }
  uint64_t const discards = _autosaveDiscards;
  // A save in place replaces only the version last read or written; every write of the file
  // becomes that version as it lands (not an untitled document's autosave, nor a write of a
  // path the document has left).
  bool const ofTheFile = !isAutosave && (path == _filePath || kind == WriteKind::newPath);
  if (!isAutosave && path == _filePath) {
    willWriteFile();
  }
  ++_writesInFlight;
  auto self = shared_from_this();
  DocumentWriteQueue::shared().enqueueGuarded(
      path, bytes, overwrite, ofTheFile ? _version : nullptr, kind == WriteKind::inPlace,
      [self, path, written, discards, kind, completion = std::move(completion)](AtomicWriteOutcome const& outcome) {
        self->_writeEnded(path, written, discards, kind, outcome, completion);
      });
}

void Document::_writeEnded(QString const& path, uint64_t written, uint64_t discards,
                           WriteKind kind, AtomicWriteOutcome const& outcome, WriteCompletion const& completion) {
  Error const& error = outcome.error;
  bool const isAutosave = kind == WriteKind::autosave;
  --_writesInFlight;
  // A write of the file the document had when it started, which has moved since, tells
  // nothing about the document's file now.
  bool const ownFile = isAutosave || _filePath == path || (kind == WriteKind::newPath && _filePath.isEmpty());
  if (!error && isAutosave && discards != _autosaveDiscards) {
    // The autosave was let go (the text discarded, or saved to a file of its own) while this
    // write was under way: nothing of it may come back at the next launch.
    QFile::remove(path);
  } else if (!error && ownFile) {
    if (isAutosave) {
      _autosavedGeneration = written;
    } else {
      _savedGeneration = written;
      _autosavedGeneration = written;
      if (kind == WriteKind::newPath && _filePath != path) {
        takePathAfterWrite(path);
        // A titled document has no separate autosave any more.
        _removeAutosaveFile();
      }
      documentDidWriteToDisk();
    }
    _notifyEdited();
  }
  if (ownFile) {
    _lastWriteError = error;
    if (outcome.changedElsewhere) {
      // Not a failure to tell of: the user is asked which text to keep.
      _changeNoticeWaiting = true;
    } else if (auto owner = controller()) {
      owner->documentWriteEnded(*this, error);
    }
  }
  if (_writesInFlight == 0 && _changeNoticeWaiting && !isClosed()) {
    _changeNoticeWaiting = false;
    presentedItemDidChange();
  }
  if (completion) {
    completion(error);
  }
}

bool Document::waitForWrites(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (_writesInFlight > 0 && clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
  return _writesInFlight == 0;
}

void Document::_removeAutosaveFile() {
  // An autosave still under way removes what it writes.
  ++_autosaveDiscards;
  if (!_autosavePath.isEmpty()) {
    QFile::remove(_autosavePath);
    _autosavePath.clear();
  }
}

void Document::setAutosavedContentsPath(QString const& path) {
  if (path == _autosavePath) {
    return;
  }
  if (_closed || (_autosavePath.isEmpty() && _autosaveDiscards > 0)) {
    // The text was let go before it was given its file: nothing of it comes back.
    QFile::remove(path);
    return;
  }
  if (!_autosavePath.isEmpty()) {
    if (QFileInfo::exists(_autosavePath)) {
      // Its own autosave has landed, and holds the given file's text or a later one.
      QFile::remove(path);
      return;
    }
    // Its own first autosave is still being written: that file goes as it lands, and the text is
    // written to the given one at the next autosave.
    _removeAutosaveFile();
    _autosavedGeneration = _savedGeneration;
  }
  _autosavePath = path;
}

void Document::discardAutosave() {
  _removeAutosaveFile();
  _autosavedGeneration = generation();
}

void Document::closeSavingChanges(std::function<void(bool, Error)> completion) {
  if (_closed) {
    if (completion) {
      completion(true, nullptr);
    }
    return;
  }
  auto self = shared_from_this();
  auto finish = [self, completion](Error error) {
    if (error) {
      if (completion) {
        completion(false, error);
      }
      return;
    }
    self->close();
    if (completion) {
      completion(true, nullptr);
    }
  };
  if (!isUntitled() && isDocumentEdited()) {
    saveDocument(finish);
  } else if (isUntitled() && hasUnautosavedChanges()) {
    autosave(finish);
  } else {
    finish(nullptr);
  }
}

void Document::close() {
  if (_closed) {
    return;
  }
  _closed = true;
  if (auto owner = controller()) {
    owner->removeDocument(*this);
  }
}

} // namespace zdui::appkit
