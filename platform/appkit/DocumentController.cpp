// zdui::appkit::DocumentController: documents, recent list, autosave, external changes.
#include "platform/appkit/DocumentController.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>
#include <set>

#include "common/core/Streams.h"
#include "common/platform/UserDefaults.h"
#include "platform/appkit/Document.h"
#include "platform/appkit/DocumentWriteQueue.h"

namespace zdui::appkit {

DocumentController::DocumentController(QString autosaveFolder, hxc::UserDefaults* defaults)
    : _autosaveFolder(std::move(autosaveFolder)), _defaults(defaults),
      _watcher(std::make_unique<QFileSystemWatcher>()), _lookTimer(std::make_unique<QTimer>()) {
  QObject::connect(_watcher.get(), &QFileSystemWatcher::fileChanged,
                   [this](QString const& path) { _fileChanged(path); });
  QObject::connect(_lookTimer.get(), &QTimer::timeout, [this] { _lookAtDocuments(); });
  _lookTimer->start(int(kLookInterval.count()));
}

DocumentController::~DocumentController() = default;

QString DocumentController::canonicalPath(QString const& path) {
  if (path.isEmpty()) {
    return {};
  }
  QString const canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

void DocumentController::addDocument(std::shared_ptr<Document> const& document) {
  if (!document || std::find(_documents.begin(), _documents.end(), document) != _documents.end()) {
    return;
  }
  document->setController(weak_from_this());
  if (document->isUntitled()) {
    // Two new documents are told apart by their names: the lowest number no other has.
    std::set<int> taken;
    for (auto const& each : _documents) {
      if (each && each->isUntitled()) {
        taken.insert(each->untitledNumber());
      }
    }
    int number = 1;
    while (taken.count(number) > 0) {
      ++number;
    }
    document->_untitledNumber = number;
  }
  _documents.push_back(document);
  _watch(document->filePath());
}

void DocumentController::removeDocument(Document const& document) {
  auto const found = std::find_if(_documents.begin(), _documents.end(),
                                  [&](auto const& each) { return each.get() == &document; });
  if (found == _documents.end()) {
    return;
  }
  auto const keep = *found;
  _documents.erase(found);
  _changes.erase(keep.get());
  if (!keep->filePath().isEmpty() && !documentForPath(keep->filePath())) {
    _watcher->removePath(keep->filePath());
  }
}

std::shared_ptr<Document> DocumentController::documentForPath(QString const& path) const {
  QString const wanted = canonicalPath(path);
  if (wanted.isEmpty()) {
    return nullptr;
  }
  for (auto const& document : _documents) {
    if (!document->filePath().isEmpty() && canonicalPath(document->filePath()) == wanted) {
      return document;
    }
  }
  return nullptr;
}

void DocumentController::documentPathChanged(Document& document, QString const& oldPath) {
  if (!oldPath.isEmpty()) {
    _watcher->removePath(oldPath);
  }
  if (std::any_of(_documents.begin(), _documents.end(), [&](auto const& each) { return each.get() == &document; })) {
    _watch(document.filePath());
  }
}

void DocumentController::_watch(QString const& path) {
  if (!path.isEmpty() && QFileInfo::exists(path) && !_watcher->files().contains(path)) {
    _watcher->addPath(path);
  }
}

void DocumentController::_fileChanged(QString const& path) {
  // An atomic replacement removes the watched file: watch the new one again.
  _watcher->removePath(path);
  _watch(path);
  for (auto const& document : std::vector(_documents)) {
    // A notice during a document's own write waits for the write's end, when the file shows
    // whether the change was the write's or another program's.
    if (document->filePath() == path) {
      document->fileChangeNoticed();
    }
  }
}

bool DocumentController::shouldNoteRecentDocument(Document const& document) const {
  return !document.filePath().isEmpty();
}

void DocumentController::noteNewRecentDocument(Document const& document) {
  if (!shouldNoteRecentDocument(document) || !_defaults) {
    return;
  }
  QString const path = canonicalPath(document.filePath());
  QStringList paths = recentDocumentPaths();
  paths.removeAll(path);
  paths.prepend(path);
  while (paths.size() > kMaximumRecentDocuments) {
    paths.removeLast();
  }
  _defaults->setString(kRecentDocumentsKey, hxc::String(paths.join('\n').toStdString()));
  // Kept at once: an end without quitting (a crash, a kill) keeps the list.
  _keepDefaults();
}

void DocumentController::_keepDefaults() {
  if (auto error = _defaults->synchronize()) {
    hxc::cerr << "The recent documents could not be written: " << error->message << std::endl;
  }
}

QStringList DocumentController::recentDocumentPaths() const {
  if (!_defaults) {
    return {};
  }
  QString const stored = QString::fromStdString(_defaults->stringForKey(kRecentDocumentsKey).getStdString());
  return stored.split('\n', Qt::SkipEmptyParts);
}

void DocumentController::clearRecentDocuments() {
  if (_defaults) {
    _defaults->removeKey(kRecentDocumentsKey);
    _keepDefaults();
  }
}

QString DocumentController::newAutosavePath(Document const& document) {
  if (_autosaveFolder.isEmpty() || !QDir().mkpath(_autosaveFolder)) {
    return {};
  }
  QFile::setPermissions(_autosaveFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  (void)document;
  for (;;) {
    QString const candidate = _autosaveFolder + "/Untitled-" +
                              QString::number(QDateTime::currentMSecsSinceEpoch()) + "-" +
                              QString::number(++_autosaveCounter) + ".tex";
    if (!QFileInfo::exists(candidate)) {
      return candidate;
    }
  }
}

void DocumentController::setAutosaveDelay(std::chrono::milliseconds delay) { _autosaveDelay = delay; }

void DocumentController::autosaveAllDocuments() {
  for (auto const& document : std::vector(_documents)) {
    if (document->hasUnautosavedChanges() && document->writesInFlight() == 0) {
      _changes[document.get()].pending = false;
      document->autosave({});
    }
  }
}

void DocumentController::_lookAtDocuments() {
  using std::chrono::steady_clock;
  auto const now = steady_clock::now();
  // A change seen now was made after the last look (or now, at the first one).
  auto const changedAfter = _lastLook == steady_clock::time_point{} ? now : _lastLook;
  _lastLook = now;
  auto const retryAfterFailure = std::max(_autosaveDelay, std::chrono::milliseconds(10000));
  QStringList const watched = _watcher->files();
  for (auto const& document : std::vector(_documents)) {
    // A file that was gone (deleted, or moved away) and is back: watched again, and its
    // document hears of it.
    QString const path = document->filePath();
    if (!path.isEmpty() && !watched.contains(path) && QFileInfo::exists(path)) {
      _watch(path);
      document->fileChangeNoticed();
    }
    auto& watch = _changes[document.get()];
    uint64_t const generation = document->generation();
    if (generation != watch.seen) {
      watch.seen = generation;
      if (!watch.pending) {
        watch.pending = true;
        watch.firstChange = changedAfter;
      }
      document->_notifyEdited();
    }
    if (!document->hasUnautosavedChanges()) {
      watch.pending = false;
      continue;
    }
    if (_autosaveDelay.count() <= 0 || document->writesInFlight() > 0 || document->isClosed()) {
      continue;
    }
    if (!watch.pending) {
      // Changed without a new revision (a failed write left it, or the change count moved).
      watch.pending = true;
      watch.firstChange = now;
    }
    // The oldest unwritten change is on the disk before it is the delay old, however steadily
    // the typing goes on: the write starts early enough for this look, the next one and the
    // write itself (as long as the last one took) to fit in the delay; a steady typist's text is
    // written every half delay or so. A document that takes long to write is still given a
    // quarter of the delay between its writes.
    auto const lead = std::clamp<steady_clock::duration>(_autosaveDelay - 2 * kLookInterval - watch.lastWrite,
                                                         _autosaveDelay / 4, _autosaveDelay);
    bool const due = document->lastWriteError() ? now - watch.firstChange >= retryAfterFailure
                                                : now - watch.firstChange >= lead;
    if (due) {
      watch.pending = false;
      std::weak_ptr<DocumentController> weak = weak_from_this();
      Document const* const written = document.get();
      document->autosave([weak, written, started = now](Error const&) {
        if (auto self = weak.lock()) {
          if (auto found = self->_changes.find(written); found != self->_changes.end()) {
            found->second.lastWrite = steady_clock::now() - started;
          }
        }
      });
    }
  }
}

QStringList DocumentController::autosavedUntitledFiles() const {
  QStringList paths;
  QDir const folder(_autosaveFolder);
  for (auto const& name : folder.entryList({"Untitled-*"}, QDir::Files, QDir::Name)) {
    paths.append(folder.filePath(name));
  }
  return paths;
}

void DocumentController::saveAllForTermination(
    std::chrono::milliseconds timeout,
    std::function<void(std::vector<std::shared_ptr<Document>>, bool)> completion) {
  struct Round {
    int outstanding = 1; // the loop below holds one until it has queued every write
    bool answered = false;
    std::vector<std::shared_ptr<Document>> failed;
    std::vector<std::shared_ptr<Document>> waiting;
    std::function<void(std::vector<std::shared_ptr<Document>>, bool)> completion;
    QTimer timer;
  };
  auto round = std::make_shared<Round>();
  round->completion = std::move(completion);
  auto finishIfDone = [round] {
    if (round->answered || round->outstanding > 0) {
      return;
    }
    round->answered = true;
    round->timer.stop();
    if (round->completion) {
      round->completion(round->failed, false);
    }
  };
  for (auto const& document : std::vector(_documents)) {
    bool const needsWrite = document->isUntitled() ? document->hasUnautosavedChanges() : document->isDocumentEdited();
    if (!needsWrite) {
      continue;
    }
    ++round->outstanding;
    round->waiting.push_back(document);
    auto answer = [round, document, finishIfDone](Error error) {
      --round->outstanding;
      round->waiting.erase(std::remove(round->waiting.begin(), round->waiting.end(), document), round->waiting.end());
      if (error) {
        round->failed.push_back(document);
      }
      finishIfDone();
    };
    if (document->isUntitled()) {
      document->autosave(answer);
    } else {
      document->saveDocument(answer);
    }
  }
  ++round->outstanding;
  DocumentWriteQueue::shared().enqueueBarrier([round, finishIfDone] {
    --round->outstanding;
    finishIfDone();
  });
  round->timer.setSingleShot(true);
  // Weakly: the pending writes' answers keep the round alive; once they have all come, nothing waits.
  QObject::connect(&round->timer, &QTimer::timeout, [weakRound = std::weak_ptr<Round>(round)] {
    auto round = weakRound.lock();
    if (!round || round->answered) {
      return;
    }
    round->answered = true;
    auto failed = round->failed;
    failed.insert(failed.end(), round->waiting.begin(), round->waiting.end());
    if (round->completion) {
      round->completion(failed, true);
    }
  });
  round->timer.start(static_cast<int>(timeout.count()));
  --round->outstanding;
  finishIfDone();
}

} // namespace zdui::appkit
