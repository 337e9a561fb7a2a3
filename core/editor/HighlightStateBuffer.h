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
// A text has few distinct states (a mode, a few substate bytes and flags: tens in an ordinary
// document), so the store keeps each character's state as its number in a table of the values
// met, one byte a character while there are at most 256 of them, two while there are at most
// 65,536, and the states themselves beyond that. Eight bytes a character were 119 MB for a source
// of 14 MB; the table is not pruned when states go (a new text starts a new one).
//
// Not thread-safe: its owner serialises access.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zd {

class HighlightStateBuffer {
public:
  using State = uint64_t;

  // A state in the buffer, written through the index.
  class Reference {
  public:
    operator State() const { return _buffer._get(_index); } // NOLINT(google-explicit-constructor)
    Reference& operator=(State value) {
      _buffer._set(_index, value);
      return *this;
    }
    Reference& operator=(Reference const& other) { return *this = static_cast<State>(other); }
    Reference(Reference const&) = default;

  private:
    friend class HighlightStateBuffer;
    Reference(HighlightStateBuffer& buffer, size_t index) : _buffer(buffer), _index(index) {}
    HighlightStateBuffer& _buffer;
    size_t _index;
  };

  [[nodiscard]] size_t size() const { return _uniform ? _uniformCount : _capacity - _gapLength; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] State operator[](size_t index) const { return _get(index); }
  // A write makes the store when the states are still uniform; a read does not.
  [[nodiscard]] Reference operator[](size_t index) { return Reference(*this, index); }
  // Whether the states are all of one value and kept without a store.
  [[nodiscard]] bool uniform() const { return _uniform; }
  // The bytes the store keeps for each character (0 without a store): 1, 2 or 8.
  [[nodiscard]] int bytesPerState() const { return _uniform ? 0 : _width; }

  // count states of the value, and nothing else.
  void assign(size_t count, State value);
  // Cut or grown at the end, new states taking the value.
  void resize(size_t count, State value);
  // The removed states at the index (clamped to the buffer) give way to inserted ones of the value.
  void replace(size_t index, size_t removed, size_t inserted, State value);
  // The states in order.
  [[nodiscard]] std::vector<State> toVector() const;

private:
  [[nodiscard]] size_t _slot(size_t index) const { return index < _gapStart ? index : index + _gapLength; }
  [[nodiscard]] State _get(size_t index) const {
    if (_uniform) {
      return _uniformValue;
    }
    size_t const slot = _slot(index);
    switch (_width) {
    case 1:
      return _palette[_narrow[slot]];
    case 2:
      return _palette[_wide[slot]];
    default:
      return _full[slot];
    }
  }
  void _set(size_t index, State value);
  // The store's unit for the value, the table (and the units' width) grown for a new one.
  [[nodiscard]] uint32_t _unitFor(State value);
  // Units of the next width, the same states.
  void _widen();
  void _fillUnits(size_t slot, size_t count, State value);
  void _moveGapTo(size_t index);
  // A store of the capacity, the states before the gap at its start and those after it at its end.
  void _regrow(size_t capacity);
  // The store of the uniform states, with room for typing.
  void _make();
  void _clearStore();

  // The store: one of the three, by _width.
  std::vector<uint8_t> _narrow;
  std::vector<uint16_t> _wide;
  std::vector<State> _full;
  int _width = 1;
  size_t _capacity = 0;
  size_t _gapStart = 0;
  size_t _gapLength = 0;
  // The values the units number (while _width is 1 or 2), and the way back.
  std::vector<State> _palette;
  std::unordered_map<State, uint32_t> _units;
  // The last values looked up, by a hash of the value: most writes are of a state met just before.
  struct Recent {
    State value = 0;
    uint32_t unit = UINT32_MAX;
  };
  std::array<Recent, 64> _recent{};

  bool _uniform = true;
  size_t _uniformCount = 0;
  State _uniformValue = 0;
};

} // namespace zd
