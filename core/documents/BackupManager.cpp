/*
 * Copies of the shown document are named by path plus time, and a purge later reads those times
 * back out of the file names to decide which copies to delete. A backup gathers path, text and
 * time on the caller's queue, then hands plain values to a serial queue that does the writing. The
 * purge runs on that same queue, so it never overlaps a write. It groups the copies by original
 * file, sorts each group's times into windows counted back from one fixed moment, and deletes only
 * after the whole folder has been walked. Names must therefore be built and parsed in the same
 * format: changing one side leaves old copies unrecognised.
 */
#include "core/documents/BackupManager.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>

#include "common/core/CharacterSet.h"
#include "common/core/Regex.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "common/system/QueueTicker.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentLinks.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"

namespace zd {

namespace {

constexpr uint64_t kBackupWeek = 604800;
constexpr uint64_t kBackupDay = 86400;
constexpr uint64_t kBackupHour = 3600;
constexpr uint64_t kBackupOldest = 4 * kBackupWeek; // 2419200
constexpr double kBackupInterval = 900.0;

// "%f" gives six decimals, so 1700000000.25 becomes "1700000000.250000", the digits-dot-digits
// form that the purge pattern looks for.
hxc::String backupTimeText(double time) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", time);
  return hxc::String(text);
}

// The copy's name: the name without its extension, the time, and the extension; a name
// without extension keeps the trailing dot, exactly as the copy was written.
hxc::String backupNameWithTime(hxc::String const& name, double time) {
  int64_t const slash = name.findLastCharacterInSet(hxc::CharacterSet(hxc::String("/")));
  int64_t const dot = name.findLastCharacterInSet(hxc::CharacterSet(hxc::String(".")));
  hxc::String base = name;
  hxc::String extension;
  // A dot counts as the start of an extension only after the last slash. "a/b.tex" at
  // 1700000000.25 gives "a/b.1700000000.250000.tex", while "a.d/Makefile" keeps its whole path as
  // the base and gives "a.d/Makefile.1700000000.250000.".
  if (dot > slash) {
    base = name.substringToIndex(static_cast<unsigned long>(dot));
    extension = name.substringFromIndex(static_cast<unsigned long>(dot + 1));
  }
  return base + hxc::String(".") + backupTimeText(time) + hxc::String(".") + extension;
}

} // namespace

// ---- BackupArchiveLeaf ----

std::vector<double> BackupArchiveLeaf::olderTimestamps() const {
  // Besides having nothing to discard, an empty set must not reach std::prev, which cannot step
  // back from its end.
  if (timestamps.size() <= 1) {
    return {};
  }
  return {timestamps.begin(), std::prev(timestamps.end())};
}

// ---- BackupArchive ----

void BackupArchive::safeInit(hxc::String const& name, hxc::String const& folder, uint64_t now) {
  // The windows run without gaps or overlaps from 28 days to one hour before now: three weeks, six
  // days, then 23 hours. The subtractions are unsigned, so now must be at least kBackupOldest.
  _name = name;
  _folder = folder;
  _now = now;
  _tooOld.clear();
  _recent.clear();
  _leaves.clear();
  auto addLeaf = [this](uint64_t start, uint64_t end) {
    auto leaf = std::make_shared<BackupArchiveLeaf>();
    leaf->safeInit(start, end);
    _leaves.push_back(leaf);
  };
  for (uint64_t week = 4; week > 1; --week) {
    addLeaf(now - week * kBackupWeek, now - (week - 1) * kBackupWeek);
  }
  for (uint64_t day = 7; day > 1; --day) {
    addLeaf(now - day * kBackupDay, now - (day - 1) * kBackupDay);
  }
  // The first window starts 24 hours back, where the last daily one ends; the last covers now -
  // 7200 up to now - 3600, where the recent copies begin.
  for (uint64_t hour = 0; hour < 23; ++hour) {
    addLeaf(now - kBackupDay + kBackupHour * hour, now - kBackupDay + kBackupHour * (hour + 1));
  }
}

void BackupArchive::registerTimestamp(double timestamp) {
  // A copy exactly 28 days old is not too old: it falls into the first weekly window, whose start
  // is inclusive.
  if (timestamp < static_cast<double>(_now - kBackupOldest)) {
    _tooOld.insert(timestamp);
    return;
  }
  // Times later than now, as after a clock change, also land here and are kept, since
  // backupsForDiscarding does not read this set.
  if (timestamp >= static_cast<double>(_now - kBackupHour)) {
    _recent.insert(timestamp);
    return;
  }
  for (auto const& leaf : _leaves) {
    if (static_cast<double>(leaf->start) <= timestamp && timestamp < static_cast<double>(leaf->end)) {
      leaf->timestamps.insert(timestamp);
      return;
    }
  }
}

// The path is rebuilt from the number, not remembered, so it names the file on disk only if
// formatting gives back the same digits.
hxc::String BackupArchive::backupPathFromTimestamp(double timestamp) const {
  return _folder.stringByAppendingPathComponent(backupNameWithTime(_name, timestamp));
}

std::vector<hxc::String> BackupArchive::backupsForDiscarding() const {
  std::vector<hxc::String> paths;
  for (double timestamp : _tooOld) {
    paths.push_back(backupPathFromTimestamp(timestamp));
  }
  // Copies made 7000, 5000 and 4000 seconds ago share one hourly window: the first two are listed
  // and the newest stays.
  for (auto const& leaf : _leaves) {
    for (double timestamp : leaf->olderTimestamps()) {
      paths.push_back(backupPathFromTimestamp(timestamp));
    }
  }
  return paths;
}

// ---- BackupManager ----

std::shared_ptr<hxc::Queue> BackupManager::backupQueue() {
  static std::once_flag once;
  static std::shared_ptr<hxc::Queue> queue;
  std::call_once(once, [] { queue = hxc::QueueManager::createQueue(); });
  return queue;
}

void BackupManager::safeInit(hxc::String const& folder, std::shared_ptr<DocumentEditorLink> const& editor) {
  _folder = folder;
  _editor = editor;
  _ticker.reset();
}

double BackupManager::_now() const { return _clock ? _clock() : hxc::currentTimestampf(); }

hxc::String BackupManager::backupPathForDocument(hxc::String const& folder, hxc::String const& documentPath,
                                                 double time) {
  return folder.stringByAppendingPathComponent(backupNameWithTime(documentPath, time));
}

void BackupManager::didSetEditorControllerDocument() {
  auto editor = _editor.lock();
  if (!editor || !editor->currentDocument()) {
    return;
  }
  backup();
  // The manager owns the ticker, so a strong pointer in its closure would form a cycle and keep
  // both alive.
  std::weak_ptr<BackupManager> weakSelf = weak_from_this();
  auto ticker = std::make_shared<hxc::QueueTicker>();
  ticker->safeInit(hxc::QueueManager::applicationQueue(), kBackupInterval, [weakSelf] {
    if (auto manager = weakSelf.lock()) {
      manager->backup();
    }
  });
  _ticker = ticker;
}

// Must be called while the editor still shows the outgoing document, because backup() asks the
// editor for the current one.
void BackupManager::willRemoveEditorControllerDocument() {
  _ticker.reset();
  backup();
}

void BackupManager::backup() {
  auto editor = _editor.lock();
  if (!editor) {
    return;
  }
  std::shared_ptr<DocumentCommon> document = editor->currentDocument();
  if (!document) {
    return;
  }
  // The document, its path and the text are all taken here, on the application queue, so that a
  // switch of document cannot mix one document's text with another's path.
  hxc::String path;
  if (std::shared_ptr<FileSystemItem> item = document->fileSystemItem()) {
    auto manager = FileSystemManager::globalManager();
    if (auto fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr) {
      path = fileSystem->localDiskPathForItem(item);
    }
  }
  // The path is still empty when the document has no item, its file system is not found, or no
  // local path is given; no copy is made then.
  if (path.length() == 0) {
    hxc::cerr << "BackupManager::_backup(): doc path empty\n";
    return;
  }
  hxc::String const text = editor->displayedText();
  // The time is taken together with the text, so a copy that waits in the queue still carries the
  // moment of its content.
  hxc::String const target = backupPathForDocument(_folder, path, _now());
  std::shared_ptr<BackupManager> self = shared_from_this();
  backupQueue()->dispatch([self, target, text] { self->_writeBackup(target, text); });
}

void BackupManager::_writeBackup(hxc::String const& path, hxc::String const& text) {
  hxc::String const folder = path.stringByDeletingLastPathComponent();
  // The document's directories are mirrored under the archive folder, so the first copy from a
  // directory has to create them. The helpers return an error on failure, hence a true result
  // means it failed.
  if (!hxc::folderExistsAtPath(folder) && hxc::ensureFolderExists(folder)) {
    hxc::cerr << "BackupManager::_backup(): Parent directory could not be created for backup\n";
    return;
  }
  if (hxc::writeStringAtomicallyToPath(text, path)) {
    hxc::cerr << "BackupManager::_backup(): Failed to write backup data\n";
  }
}

void BackupManager::purgeBackups() {
  std::shared_ptr<BackupManager> self = shared_from_this();
  backupQueue()->dispatch([self] { self->_purgeBackups(); });
}

void BackupManager::_purgeBackups() {
  // One reading serves all files, so every archive measures its windows from the same moment.
  double const now = _now();
  // The time, then the extension, which may be empty: copies of files without one are thinned
  // like the others.
  hxc::Regex pattern;
  if (pattern.safeInit(hxc::String("(.*)\\.(\\d+\\.\\d+)\\.(\\w*)$"))) {
    return;
  }
  std::map<hxc::String, std::shared_ptr<BackupArchive>> archives;
  (void)hxc::iterateOverFolder(_folder, [&](hxc::String const& relative, bool isFolder) {
    if (isFolder) {
      return hxc::IterationContinue;
    }
    std::vector<hxc::Range> const groups =
        relative.findRangesOfPrecompiledRegexInRange(pattern, hxc::Range(0, relative.length()));
    // Group 0 is the whole match, followed by base, time and extension; fewer than four means the
    // name carries no time and the file is left alone.
    if (groups.size() < 4) {
      return hxc::IterationContinue;
    }
    hxc::String const base = relative.substringFromRange(groups[1]);
    hxc::String const extension = relative.substringFromRange(groups[3]);
    // The dot is added even for an empty extension. "Makefile." then splits back into "Makefile"
    // and nothing, which reproduces the copy's trailing dot when its path is rebuilt. The base
    // includes subfolders, so files of the same name in different folders are thinned separately.
    hxc::String const key = base + hxc::String(".") + extension;
    auto& archive = archives[key];
    if (!archive) {
      archive = std::make_shared<BackupArchive>();
      archive->safeInit(key, _folder, static_cast<uint64_t>(now));
    }
    archive->registerTimestamp(relative.substringFromRange(groups[2]).floatingValue());
    return hxc::IterationContinue;
  });
  // Deletion waits until the walk is over: the newest copy of a window is known only once all
  // times are registered, and the folder does not change while it is being iterated.
  for (auto const& [key, archive] : archives) {
    for (hxc::String const& path : archive->backupsForDiscarding()) {
      // Only regular files: a folder that happens to carry such a name is never removed.
      if (hxc::fileExistsAtPath(path) && !hxc::folderExistsAtPath(path)) {
        (void)hxc::deletePath(path);
      }
    }
  }
}

} // namespace zd
