// zd::BackupManager keeps timestamped copies of the document an editor shows in the archive
// folder ("Editor-Archive"): one when a document is shown, one every 900 seconds while it stays
// shown, one before another is shown; and thins the archive once at start: everything of the
// last hour stays, then the newest copy per hourly, daily and weekly window, nothing older than
// 28 days. zd::BackupArchive and zd::BackupArchiveLeaf sort the copies of one file into those
// windows during a purge.
//
// Ownership: managers through shared pointers (std::make_shared, then safeInit); each dispatched
// closure holds its manager. Threads: the hooks, backup() and purgeBackups() on the application
// queue; the copying and the purge on one process-wide serial backup queue; the editor's text is
// read on the application queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "common/core/String.h"

namespace hxc {
class Queue;
class QueueTicker;
} // namespace hxc

namespace zd {

class DocumentEditorLink;

class BackupArchiveLeaf : public std::enable_shared_from_this<BackupArchiveLeaf> {
public:
  void safeInit(uint64_t start, uint64_t end) {
    this->start = start;
    this->end = end;
  }
  // The window's copies in ascending order without the newest; empty for none or one.
  [[nodiscard]] std::vector<double> olderTimestamps() const;

  uint64_t start = 0; // inclusive, seconds since 1970
  uint64_t end = 0;   // exclusive
  std::set<double> timestamps;
};

class BackupArchive : public std::enable_shared_from_this<BackupArchive> {
public:
  // name: the backed-up file's path relative to the folder, extension included.
  void safeInit(hxc::String const& name, hxc::String const& folder, uint64_t now);
  void registerTimestamp(double timestamp);
  [[nodiscard]] hxc::String backupPathFromTimestamp(double timestamp) const;
  // The too-old copies, then each window's older copies.
  [[nodiscard]] std::vector<hxc::String> backupsForDiscarding() const;
  [[nodiscard]] std::vector<std::shared_ptr<BackupArchiveLeaf>> const& leaves() const { return _leaves; }

private:
  hxc::String _name;
  hxc::String _folder;
  uint64_t _now = 0;
  std::vector<std::shared_ptr<BackupArchiveLeaf>> _leaves;
  std::set<double> _tooOld;
  std::set<double> _recent;
};

class BackupManager : public std::enable_shared_from_this<BackupManager> {
public:
  using Clock = std::function<double()>;

  // The archive folder and the editor (null for the manager that only purges).
  void safeInit(hxc::String const& folder, std::shared_ptr<DocumentEditorLink> const& editor);
  // The time source of copies and purges (seconds since 1970); the system clock by default.
  void setClock(Clock clock) { _clock = std::move(clock); }

  void didSetEditorControllerDocument();
  void willRemoveEditorControllerDocument();
  // Takes the shown document's local path and the displayed text now (application queue) and
  // writes the copy on the backup queue.
  void backup();
  void purgeBackups();
  // The purge itself (backup queue). Only regular files whose names carry a time are deleted.
  void _purgeBackups();

  [[nodiscard]] bool hasTicker() const { return _ticker != nullptr; }
  // The path of the copy of a document at a time: the document's path mirrored under the folder,
  // the time inserted before its extension.
  [[nodiscard]] static hxc::String backupPathForDocument(hxc::String const& folder, hxc::String const& documentPath,
                                                         double time);
  // The one serial queue of all copies and purges.
  [[nodiscard]] static std::shared_ptr<hxc::Queue> backupQueue();

private:
  [[nodiscard]] double _now() const;
  void _writeBackup(hxc::String const& path, hxc::String const& text);

  std::weak_ptr<DocumentEditorLink> _editor;
  std::shared_ptr<hxc::QueueTicker> _ticker;
  hxc::String _folder;
  Clock _clock;
};

} // namespace zd
