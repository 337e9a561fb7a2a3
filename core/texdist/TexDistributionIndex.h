// zd::TexDistributionIndex: the installed TeX distribution as the built-in engine and the
// distribution record read it: kpsewhich's search path for each kind of file the engine reads
// ("tex", "tfm", "vf", "type1 fonts", "enc files", "map", "opentype fonts", "truetype fonts",
// "bib", "bst", "ist"), and every file under those folders by name, the first folder in
// kpsewhich's order keeping a name.
//
// Asking kpsewhich costs tenths of a second a question, and the folders hold tens of thousands
// of files; both used to be done for every project opened, on the main thread. The index makes
// them once per machine state: it keeps them on disk (the cache file) with what they were made
// from (TexDistributionIndexRecord), and at the next start checks that record against the
// machine (a few thousand time stamps) instead of asking and scanning again; only what no longer
// holds is made again (the answers, or only the file map), and the cache file is rewritten.
// A home of the user's that has no cache file yet (a first start, a tool run with a home of its
// own) takes the record another home made, when kpathsea reached that home only through "~":
// the answers are the same there but for the home's own folders (TexDistributionIndexRecord::
// forHome).
// refresh() checks again later (a project opened after a package was installed sees its files).
//
// Threads. The work runs on a thread of the index's own, started by start() or by the first
// question; nothing here ever runs on the main thread. answers() and waitForFiles() block their
// caller until the work they need is done: they are for the engine's and the record's own
// threads. stateSet() never blocks: its state is published when the file map is ready, and
// swapped whole when a refresh finds a change. The index ends its work before the process does.
//
// States: idle -> working: start / answers / waitForFiles / refresh; working -> idle: the work
// done (answers published, then files when wanted). A question during work waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/String.h"
#include "core/texdist/TexDistributionIndexRecord.h"

namespace hxt {
class TexMFCacheStateSet;
}

namespace zd {

class TexDistributionIndex : public std::enable_shared_from_this<TexDistributionIndex> {
public:
  // The kinds asked of kpsewhich, in the order their files win a clash of names: macros first.
  [[nodiscard]] static std::vector<std::string> const& kinds();

  struct Options {
    std::string kpsewhich; // the program's absolute path; empty: no distribution
    std::string cacheFile; // where the record is kept; empty: nowhere
    // A refresh this soon after a check ended is not made (the check saw the machine as it is).
    std::chrono::milliseconds quietAfterCheck{2000};
    // Where a record made in a home without search folders of its own is kept for the user's
    // other homes too (a first start in a new home takes it, for its own home, when the cache
    // file has none); empty: nowhere.
    std::string sharedCacheFile = std::string();
  };
  // What the work did, for the tests and the benchmark.
  struct Statistics {
    int kpsewhichRuns = 0; // programs started
    int scans = 0;         // file maps made by scanning
    int cacheReads = 0;    // records read back from the cache file and found to hold
    int cacheWrites = 0;
  };

  // The index of the kpsewhich on PATH, the one the built-in engine's files come from; and the
  // index of a given kpsewhich (a distribution record's). One per program in the process; the
  // record is kept in the user's cache folder.
  [[nodiscard]] static std::shared_ptr<TexDistributionIndex> shared();
  // The index shared() answers from now on (null: that of the kpsewhich on PATH again): tests
  // give the application a distribution of their own.
  static void useAsShared(std::shared_ptr<TexDistributionIndex> index);
  [[nodiscard]] static std::shared_ptr<TexDistributionIndex> forKpsewhich(std::string const& program);
  // The cache file of a program's index in the user's cache folder.
  [[nodiscard]] static std::string cacheFileFor(std::string const& program);
  // The cache file of a program's index that every home of this user may read: in a folder of
  // the user's own (made with no access for others, and used only while it is so) in the
  // temporary folder; empty when there is none.
  [[nodiscard]] static std::string sharedCacheFileFor(std::string const& program);

  explicit TexDistributionIndex(Options options);
  ~TexDistributionIndex();
  TexDistributionIndex(TexDistributionIndex const&) = delete;
  TexDistributionIndex& operator=(TexDistributionIndex const&) = delete;

  // Starts the work (answers and file map) in the background; nothing when it is under way.
  void start();
  // Checks the machine state again in the background; a change is published. Nothing while a
  // check is under way or has just ended.
  void refresh();

  // kpsewhich's answer for a kind (empty output and status -1 for a kind not asked, or without
  // kpsewhich). Blocks until the answers are known.
  [[nodiscard]] TexDistributionAnswer answer(std::string const& kind);
  // The folders to scan, as kpsewhich names them for the kinds (a trailing "//": with every
  // folder below it), ls-R marks and "." dropped, each once. Blocks as answer() does.
  [[nodiscard]] std::vector<std::string> folders();
  // Whether a file's path lies in one of the folders (as folders() names them: "<folder>//" holds
  // every folder below it too): a file of the distribution's trees.
  [[nodiscard]] static bool foldersHold(std::vector<std::string> const& folders, std::string const& path);
  // The file map, published when ready; never blocks (the work starts if it has not).
  [[nodiscard]] std::shared_ptr<hxt::TexMFCacheStateSet> stateSet();
  // Blocks until the file map has been published once.
  void waitForFiles();
  // Blocks until the file map has been published once, the work has ended without one (no
  // kpsewhich), or the time is up; whether the map is there.
  [[nodiscard]] bool waitForFilesFor(std::chrono::milliseconds limit);
  [[nodiscard]] bool filesReady() const;
  // Whether the index's thread is at work (making, checking or refreshing).
  [[nodiscard]] bool working() const;

  [[nodiscard]] Statistics statistics() const;

  // The folders named by kpsewhich answers for the kinds, in order (see folders()).
  [[nodiscard]] static std::vector<std::string> foldersOfAnswers(std::map<std::string, TexDistributionAnswer> const& answers);

private:
  void _startLocked(bool files);
  void _work();
  void _makeAnswers(TexDistributionIndexRecord& record, bool& changed);
  // Scans again unless the record's file map holds; true when it scanned.
  [[nodiscard]] bool _makeFiles(TexDistributionIndexRecord& record);
  void _publishFiles(TexDistributionIndexRecord const& record);
  [[nodiscard]] TexDistributionIndexRecord _readCache();
  // Whether the record was stored.
  bool _writeCache(TexDistributionIndexRecord const& record);

  Options const _options;
  std::shared_ptr<hxt::TexMFCacheStateSet> const _stateSet;

  mutable std::mutex _mutex;
  std::condition_variable _changed;
  // Guarded by _mutex:
  bool _working = false;
  bool _filesWanted = false;
  bool _refreshWanted = false;
  bool _answersReady = false;
  bool _filesReady = false;
  bool _cacheRead = false;
  std::chrono::steady_clock::time_point _lastCheckEnded;
  TexDistributionIndexRecord _record; // the last made or checked
  Statistics _statistics;
};

} // namespace zd
