// zdui::appkit::Document: edited state, saves, autosaves and closing.
#include "platform/appkit/Document.h"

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
  _write(_filePath, true, false, std::move(completion));
}

void Document::saveToPath(QString const& path, bool overwrite, WriteCompletion completion) {
  _write(path, overwrite, false, std::move(completion));
}

void Document::autosave(WriteCompletion completion) {
  if (!isUntitled()) {
    if (isDocumentEdited()) {
      _write(_filePath, true, false, std::move(completion));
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
  _write(path, true, true, std::move(completion));
}

void Document::_write(QString const& path, bool overwrite, bool isAutosave, WriteCompletion completion) {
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
      path, bytes, overwrite, [self, path, bytes, written, discards, isAutosave, completion = std::move(completion)](Error error) {
        --self->_writesInFlight;
        bool const ownFile = isAutosave || self->_filePath.isEmpty() || self->_filePath == path;
        if (!error && isAutosave && discards != self->_autosaveDiscards) {
          // The text was let go while this autosave was under way: nothing of it may come back.
          QFile::remove(path);
        } else if (!error) {
          if (isAutosave) {
            self->_autosavedGeneration = written;
          } else {
            self->_savedGeneration = written;
            self->_autosavedGeneration = written;
            self->_bytesOnDisk = bytes;
            if (self->_filePath != path) {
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

void Document::_removeAutosaveFile() {
  if (!_autosavePath.isEmpty()) {
    QFile::remove(_autosavePath);
    _autosavePath.clear();
  }
}

void Document::discardAutosave() {
  ++_autosaveDiscards;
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
