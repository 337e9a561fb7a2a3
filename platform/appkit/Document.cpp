// zdui::appkit::Document: edited state, saves, autosaves and closing.
#include "platform/appkit/Document.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWriteQueue.h"

namespace zdui::appkit {

QString Document::displayName() const {
  return isUntitled() ? QStringLiteral("Untitled") : QFileInfo(_filePath).fileName();
}

Document::Error Document::readFromPath(QString const& path) {
  QFile file(path);
  if (QFileInfo(path).isDir()) {
    return hxc::makeError("Zendri cannot open directories");
  }
  if (!file.open(QIODevice::ReadOnly)) {
    return hxc::makeError(hxc::String(("Cannot read \"" + path + "\": " + file.errorString()).toStdString()));
  }
  QByteArray const bytes = file.readAll();
  if (auto error = readFromData(bytes)) {
    return error;
  }
  _bytesOnDisk = bytes;
  setFilePathDirect(path);
  _savedGeneration = generation();
  _notifyEdited();
  return nullptr;
}

bool Document::fileHoldsOwnBytes() const {
  if (_filePath.isEmpty()) {
    return false;
  }
  QFile file(_filePath);
  return file.open(QIODevice::ReadOnly) && file.readAll() == _bytesOnDisk;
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
  if (!isAutosave && path == _filePath && bytes == _bytesOnDisk) {
    // The file holds these bytes already (a change that was undone, or the text model's own
    // bookkeeping): nothing is written, so a file the user did not change stays untouched.
    _savedGeneration = written;
    _autosavedGeneration = written;
    _notifyEdited();
    if (completion) {
      completion(nullptr);
    }
    return;
  }
  uint64_t const discards = _autosaveDiscards;
  ++_writesInFlight;
  auto self = shared_from_this();
  DocumentWriteQueue::shared().enqueue(
      path, bytes, overwrite, [self, path, bytes, written, discards, kind, completion = std::move(completion)](Error error) {
        bool const isAutosave = kind == WriteKind::autosave;
        --self->_writesInFlight;
        // A write of the file the document had when it started, which has moved since, tells
        // nothing about the document's file now.
        bool const ownFile = isAutosave || self->_filePath == path || (kind == WriteKind::newPath && self->_filePath.isEmpty());
        if (!error && isAutosave && discards != self->_autosaveDiscards) {
          // The autosave was let go (the text discarded, or saved to a file of its own) while this
          // write was under way: nothing of it may come back at the next launch.
          QFile::remove(path);
        } else if (!error && ownFile) {
          if (isAutosave) {
            self->_autosavedGeneration = written;
          } else {
            self->_savedGeneration = written;
            self->_autosavedGeneration = written;
            self->_bytesOnDisk = bytes;
            if (kind == WriteKind::newPath && self->_filePath != path) {
              self->takePathAfterWrite(path);
              // A titled document has no separate autosave any more.
              self->_removeAutosaveFile();
            }
            self->documentDidWriteToDisk();
          }
          self->_notifyEdited();
        }
        if (ownFile) {
          self->_lastWriteError = error;
          if (auto owner = self->controller()) {
            owner->documentWriteEnded(*self, error);
          }
        }
        if (completion) {
          completion(error);
        }
      });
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
