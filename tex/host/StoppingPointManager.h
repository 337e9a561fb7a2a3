// hxt::StoppingPointManager: the stopping points of one run, bound to the input files the run
// opens (by last path component), checked at every position the engine reports; remembers the
// point that was hit and a replacement for every line point the run passed without hitting.
//
// One per engine core, held by shared pointer. No lock: everything runs on the engine's run
// thread under the facade's mutex. The file-id table is part of every engine snapshot.
//
// Invariants:
//  1. Every pending entry stands for a point of _stoppingPoints: a page point (file id 0) or a
//     line point bound to the id _fileIds holds for its file's last path component.
//  2. Pending entries appear in ascending order of their points.
//  3. _shouldServiceStopPoint is set only by an exact hit and cleared by getNextStoppingPoint.
//
// Per run: resetForStopPoints (job's points; no pending entries yet) -> registerFileId or
// restoreFrom (entries bound) -> checkStopPoint* (hit: shouldServiceStopPoint ->
// getNextStoppingPoint) -> next resetForStopPoints.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/host/StoppingPoint.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class StoppingPointManager {
public:
  // One pending entry: a point bound to a file id (0 for a page point).
  struct InternalStopPoint {
    uint64_t line = 0;
    uint32_t fileId = 0;
    StoppingPoint::Type type = StoppingPoint::kLine;
    StoppingPoint point;
  };

  // Empties the points, the pending entries and the replacements; clears the service flag and
  // the last position. Cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit();

  // Takes the job's points and clears what safeInit clears, and also the file-id table: file
  // ids start again at 1 in every run, so a name kept from an earlier run would bind a point to
  // an id that now belongs to another file. A run that starts from a snapshot gets the
  // snapshot's table through restoreFrom. Pending entries stay empty until a file registers.
  void resetForStopPoints(std::set<StoppingPoint> const& stoppingPoints);

  [[nodiscard]] bool noStoppingPoints() const { return _stoppingPoints.empty(); }

  // Enters the id under the path's last path component (replacing an entry of that name), then
  // rebinds the pending entries.
  void registerFileId(hxc::String const& path, uint32_t fileId);

  // Rebuilds the pending entries from the points and the file-id table. Points of a type other
  // than line or page get no entry and never fire.
  void updateIsp();

  // Checks one position against the pending entries, from the last to the first: an exact hit
  // (same type and line, and for a line the same file) is removed from the entries and from the
  // points and becomes the point to service (the smallest of several hits wins). A line entry
  // of the same file whose line the run has moved beyond is removed from the entries only,
  // recording a replacement at the last checked line of that file when there is one. A line
  // check then becomes the last position.
  void checkStopPoint(uint32_t fileId, uint64_t line, StoppingPoint::Type type);

  [[nodiscard]] bool shouldServiceStopPoint() const { return _shouldServiceStopPoint; }
  // Clears the service flag and answers the point that was hit.
  [[nodiscard]] StoppingPoint getNextStoppingPoint();

  [[nodiscard]] std::map<StoppingPoint, StoppingPoint> const& alternativeStopPoints() const {
    return _alternativeStopPoints;
  }
  [[nodiscard]] std::set<StoppingPoint> const& stoppingPoints() const { return _stoppingPoints; }
  [[nodiscard]] std::map<hxc::String, uint32_t> const& fileIds() const { return _fileIds; }
  [[nodiscard]] std::vector<InternalStopPoint> const& internalStopPoints() const {
    return _internalStopPoints;
  }

  // The file-id table only: count (u64), then per entry in ascending order of name the name as
  // a byte block (u64 length, UTF-8 bytes) and the id (u32).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Replaces the file-id table by what serialiseTo wrote and rebinds the pending entries. On
  // failure the entries read so far stay in the table and the pending entries are not rebuilt.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

private:
  std::set<StoppingPoint> _stoppingPoints;
  std::map<hxc::String, uint32_t> _fileIds;
  std::vector<InternalStopPoint> _internalStopPoints;
  std::map<StoppingPoint, StoppingPoint> _alternativeStopPoints;
  bool _shouldServiceStopPoint = false;
  StoppingPoint _nextStoppingPoint;
  bool _haveLastPosition = false;
  uint32_t _lastFileId = 0;
  uint32_t _lastLine = 0;
};

} // namespace hxt
