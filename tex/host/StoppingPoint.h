// hxt::StoppingPoint: a position in an engine run (a line of a source file or a shipped page)
// and what the engine does on reaching it: take a snapshot, end the run, or both.
//
// A plain value, copied freely; its operator< is the order of every set and map of points
// (the job's points, the saved states of a run, the replacement points of a result, the live
// context's states). No thread affinity.
#pragma once

#include <cstdint>
#include <utility>

#include "common/core/String.h"

namespace hxt {

struct StoppingPoint {
  // Stored as a signed 32-bit value; a value other than these two never fires.
  enum Type : int32_t {
    kLine = 0, // the main control loop is about to execute a command while `line` is current
    kPage = 1, // ship-out has just shipped page `line` (zero-based)
  };
  // Stored as a signed 32-bit value; a value other than these three acts as kSnapshot.
  enum Action : int32_t {
    kEnd = 0,
    kSnapshot = 1,
    kSnapshotAndEnd = 2,
  };

  // kLine: zero-based line index of the file; kPage: zero-based page index in the document.
  uint64_t line = 0;
  // kLine: the file, matched by its last path component only; kPage: carried, never matched.
  hxc::String path;
  Type type = kLine;
  Action action = kEnd;

  StoppingPoint() = default;
  StoppingPoint(uint64_t line, hxc::String path, Type type, Action action)
      : line(line), path(std::move(path)), type(type), action(action) {}

  // Line (unsigned), then type (signed), then, for line points only, the path (hxc::operator<),
  // then action (signed). Two page points that differ only in their paths are therefore
  // equivalent, while points that differ only in their actions are not: a set may hold both a
  // snapshot and an end at one line.
  [[nodiscard]] bool operator<(StoppingPoint const& other) const;
  // Equivalence under operator< (neither orders before the other), the identity sets and maps
  // of points use; not field-by-field equality.
  [[nodiscard]] bool operator==(StoppingPoint const& other) const {
    return !(*this < other) && !(other < *this);
  }

  // Whether reaching the point ends the run (kEnd, kSnapshotAndEnd).
  [[nodiscard]] bool endsRun() const { return action == kEnd || action == kSnapshotAndEnd; }
  // Whether reaching the point takes a snapshot (everything but kEnd).
  [[nodiscard]] bool takesSnapshot() const { return action != kEnd; }
};

} // namespace hxt
