// HighlightStateBuffer: the cached highlight states of a text, one per character, kept in a gap
// buffer. The gap sits where the last edit was, so an edit costs its own length plus the distance
// from the edit before it (typing costs nothing more), not the states after it: on a text of
// megabytes, moving those on every key cost milliseconds.
//
// States all of one value (a text not highlighted yet: every document of a project is held, few
// are shown) are kept as their count and value, without a store: eight bytes a character of a
// database of megabytes that no editor shows. The store is made at the first write of a state of
// another value (a highlighting pass), with the same states.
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

  [[nodiscard]] size_t size() const { return _uniform ? _uniformCount : _data.size() - _gapLength; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] State operator[](size_t index) const {
    return _uniform ? _uniformValue : _data[index < _gapStart ? index : index + _gapLength];
  }
  // Makes the store when the states are still uniform.
  [[nodiscard]] State& operator[](size_t index) {
    if (_uniform) {
      _make();
    }
    return _data[index < _gapStart ? index : index + _gapLength];
  }
  // Whether the states are all of one value and kept without a store.
  [[nodiscard]] bool uniform() const { return _uniform; }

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
  // The store of the uniform states, with room for typing.
  void _make();

  std::vector<State> _data;
  size_t _gapStart = 0;
  size_t _gapLength = 0;
  bool _uniform = true;
  size_t _uniformCount = 0;
  State _uniformValue = 0;
};

} // namespace zd
