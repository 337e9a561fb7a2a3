// hxt::SavedState: one in-memory image of a whole engine, taken at a stopping point, with what
// live typesetting needs to know about it (the point, the sync file ids, the log length, an id);
// handed out blank and taken back through a small process-wide pool.
//
// Ownership: held by shared pointer (the run's result, the live context, jobs that start from
// it). A stored image is never written again, so several threads may read one state at once.
// getBlankState and recycleState may be called from any thread: the pool and the id counter
// each have their own mutex, and neither is held while the other is taken.
//
// States: blank (getBlankState: empty image, no sync ids, a new id) -> stored (the engine wrote
// the image and set the point and sync ids) -> blank again after recycleState and the next
// getBlankState, or freed when the pool is full.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/core/String.h"
#include "tex/host/SavedImage.h"
#include "tex/host/StoppingPoint.h"

namespace hxc {
class Data;
} // namespace hxc

namespace hxt {

class SavedState {
public:
  // Blank states kept for reuse (a flat image keeps its buffer).
  static constexpr size_t kMaximumPooledStates = 3;

  SavedState();

  // A blank state with the next id of the process (the first is 1): a pooled one when the pool
  // has any (its images emptied, the flat one's capacity kept, its sync ids emptied; point and log
  // length keep their old values until the next snapshot), else a new one. Either way its flat
  // image has room for a little more than the largest flat image noted so far (noteImageBytes),
  // so that writing the next one neither grows nor moves the buffer.
  [[nodiscard]] static std::shared_ptr<SavedState> getBlankState();
  // Notes the size of a flat image just written (the process keeps the largest).
  static void noteImageBytes(uint64_t bytes);
  // Puts the state into the pool unless the pool already holds kMaximumPooledStates; a null
  // state is ignored. Since the next getBlankState empties the image and writes a new one into
  // it, a state that anyone else still holds (a running job that starts from it, a result or a
  // context that keeps it) is never pooled: it is only released here, and freed when its last
  // holder lets go. Callers hand the state over (std::move) so that their own reference does
  // not count. Answers whether the state went into the pool.
  static bool recycleState(std::shared_ptr<SavedState> state);

  [[nodiscard]] uint64_t stateId() const { return _stateId; }
  // Bytes of the image a run reads back (the chunked image's, else the flat one's).
  [[nodiscard]] uint64_t imageBytes() const;

  // Sync file id -> source path of every file the run had referred to at the snapshot.
  std::map<int32_t, hxc::String> _syncIds;
  // The engine image as the engine writes it: in shared chunks, so that the states of one
  // document hold what they have in common once. A run starts from it when it is not empty.
  SavedImage _image;
  // A flat image (never null), read when _image is empty: images made outside the engine.
  std::shared_ptr<hxc::Data> _data;
  StoppingPoint _stoppingPoint;
  // Bytes the run had written to its log at the snapshot.
  uint64_t _logLength = 0;
  uint64_t _stateId = 0;
};

} // namespace hxt
