// HighlightStateBuffer: the cached highlight states of a text, one per character, kept in a gap
// buffer. The gap sits where the last edit was, so an edit costs its own length plus the distance
// from the edit before it (typing costs nothing more), not the states after it: on a text of
// megabytes, moving those on every key cost milliseconds.
//
// Not thread-safe: its owner serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zd {

class HighlightStateBuffer {
public:
  using State = uint64_t;

  [[nodiscard]] size_t size() const { return _data.size() - _gapLength; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] State operator[](size_t index) const { return _data[index < _gapStart ? index : index + _gapLength]; }
  [[nodiscard]] State& operator[](size_t index) { return _data[index < _gapStart ? index : index + _gapLength]; }

  // count states of the value, and nothing else.
  void assign(size_t count, State value);
  // Cut or grown at the end, new states taking the value.
  void resize(size_t count, State value);
  // The removed states at the index (clamped to the buffer) give way to inserted ones of the value.
  void replace(size_t index, size_t removed, size_t inserted, State value);
  // The states in order.
  [[nodiscard]] std::vector<State> toVector() const;

private:
  void _moveGapTo(size_t index);

  std::vector<State> _data;
  size_t _gapStart = 0;
  size_t _gapLength = 0;
};

} // namespace zd
