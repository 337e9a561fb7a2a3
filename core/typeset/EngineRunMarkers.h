// zd::EngineRunMarkers: the evidence, kept on disk per project, that the program ended while its
// engine (which runs inside the process) was typesetting, so that the next launch opens that
// project with typesetting held instead of typesetting it straight into the same crash.
//
// Below the folder the program sets (setFolder; nothing is marked before), as the temporary
// root keeps its process folders:
//  1. Each process works in a folder of its own, "proc-<pid>-<random>", holding the file "lock"
//     on which it keeps an flock for its whole life. The kernel lets go of the lock whenever the
//     process ends, SIGKILL included, so a lock that can be taken is one of a process that is
//     gone.
//  2. An engine run in progress is the file "run-<n>" in that folder, holding its project's
//     root path: written (by a rename, so never half there) before the engine starts and
//     removed when it returns. Runs at the same time (several channels, several projects,
//     several windows) each have their own file.
//  3. setFolder reads the folders of gone processes: each run file left in one is a run that
//     process did not live through, and its project gets the crash record
//     "crashed/<SHA-512 of the root path>" (holding the path); then the folder goes. Reading
//     and making folders both hold the folder's ".lock", so a folder is never read before its
//     owner holds its lock.
//  4. A crash record stays, through any number of launches, until the project is typeset again
//     at the user's word (forgetCrash).
//  5. An orderly end (endInOrder) removes this process's folder: runs still under way when the
//     program quits in order did not end in a crash. No run is marked after it.
//
// Threads: any; one mutex guards the process's folder and its count of runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zd {

class EngineRunMarkers : public std::enable_shared_from_this<EngineRunMarkers> {
public:
  // One engine run's marker; removed from the disk when the last owner lets go.
  class Run {
  public:
    explicit Run(hxc::String path) : _path(std::move(path)) {}
    ~Run();
    Run(Run const&) = delete;
    Run& operator=(Run const&) = delete;

  private:
    hxc::String const _path;
  };

  // The program's markers: inert (no run is marked, no crash is known) until setFolder.
  [[nodiscard]] static std::shared_ptr<EngineRunMarkers> const& shared();

  EngineRunMarkers() = default;
  ~EngineRunMarkers();
  EngineRunMarkers(EngineRunMarkers const&) = delete;
  EngineRunMarkers& operator=(EngineRunMarkers const&) = delete;

  // Takes the folder (made when missing): turns the runs gone processes left into crash
  // records, removes those processes' folders and makes this one's. Once per object; the error
  // says what could not be made (no run is marked then).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> setFolder(hxc::String const& folder);
  // A run of the project's engine starts: its marker is on the disk until the result goes. Null
  // without a folder, after endInOrder, for an empty root, or when the marker cannot be written
  // (said once on the error stream).
  [[nodiscard]] std::shared_ptr<Run> beginRun(hxc::String const& projectRoot);
  // Whether an earlier process of the program ended during a run of the project.
  [[nodiscard]] bool crashedDuringRun(hxc::String const& projectRoot) const;
  // The user typesets the project again: its crash record goes.
  void forgetCrash(hxc::String const& projectRoot);
  // The program ends in order (see 5 above).
  void endInOrder();

private:
  [[nodiscard]] hxc::String _crashRecordPath(hxc::String const& projectRoot) const;
  void _recordCrashesOfGoneProcesses(int folder);

  mutable std::mutex _mutex;
  hxc::String _folder;        // guarded by _mutex; empty until setFolder
  hxc::String _processFolder; // guarded by _mutex; empty when no run is to be marked
  int _lock = -1;             // guarded by _mutex; the flock held on the process folder's "lock"
  uint64_t _runs = 0;         // guarded by _mutex; runs marked so far
  bool _writeFailureSaid = false; // guarded by _mutex
};

} // namespace zd
