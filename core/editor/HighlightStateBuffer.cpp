// The gap buffer of highlight states (see HighlightStateBuffer.h).
#include "core/editor/HighlightStateBuffer.h"

#include <algorithm>

namespace zd {

namespace {

// The room left for typing after a whole text's states, so that the first keys do not move
// the whole store to a larger one.
size_t highlightStateBufferSlack(size_t count) { return std::max<size_t>(count / 16, 4096); }

// Slides the units lying between the gap and the index to the other side of the gap; the vector
// keeps its size. With the gap at 10, length 4, and index 7, units 7 to 9 go to slots 11 to 13.
template <typename Unit>
void highlightStateBufferMoveGap(std::vector<Unit>& data, size_t gapStart, size_t gapLength, size_t index) {
  if (index < gapStart) {
    // Copied from the end, because source and target overlap when more units move than the gap is
    // long.
    std::move_backward(data.begin() + static_cast<std::ptrdiff_t>(index),
                       data.begin() + static_cast<std::ptrdiff_t>(gapStart),
                       data.begin() + static_cast<std::ptrdiff_t>(gapStart + gapLength));
  } else if (index > gapStart) {
    // Here the target lies below the source, so a forward move is right. With the gap at 10,
    // length 4, and index 12, slots 14 and 15 go to 10 and 11.
    std::move(data.begin() + static_cast<std::ptrdiff_t>(gapStart + gapLength),
              data.begin() + static_cast<std::ptrdiff_t>(index + gapLength),
              data.begin() + static_cast<std::ptrdiff_t>(gapStart));
  }
}

// The capacity must hold at least the units outside the gap. The caller updates the gap length and
// capacity itself.
template <typename Unit>
void highlightStateBufferRegrow(std::vector<Unit>& data, size_t gapStart, size_t gapLength, size_t capacity) {
  std::vector<Unit> grown(capacity);
  std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(gapStart), grown.begin());
  size_t const after = data.size() - gapStart - gapLength;
  std::copy(data.end() - static_cast<std::ptrdiff_t>(after), data.end(), grown.end() - static_cast<std::ptrdiff_t>(after));
  data = std::move(grown);
}

// Converts slot for slot, gap included, so the gap's start and length stay valid for the new
// vector.
template <typename To, typename From, typename Convert>
std::vector<To> highlightStateBufferConvert(std::vector<From> const& units, Convert convert) {
  std::vector<To> converted(units.size());
  std::transform(units.begin(), units.end(), converted.begin(), convert);
  return converted;
}

// The shift by 58 leaves the top six bits of the product, 0 to 63, which matches the 64 entries of
// _recent.
size_t highlightStateBufferRecentSlot(HighlightStateBuffer::State value) {
  return static_cast<size_t>((value * 0x9E3779B97F4A7C15ULL) >> 58);
}

} // namespace

// Swapping with an empty temporary gives the memory back, which clear() need not do. The uniform
// fields are left alone: _make still reads the value after this call.
void HighlightStateBuffer::_clearStore() {
  std::vector<uint8_t>().swap(_narrow);
  std::vector<uint16_t>().swap(_wide);
  std::vector<State>().swap(_full);
  std::vector<State>().swap(_palette);
  std::unordered_map<State, uint32_t>().swap(_units);
  _recent.fill(Recent{});
  _width = 1;
  _capacity = 0;
  _gapStart = 0;
  _gapLength = 0;
}

void HighlightStateBuffer::assign(size_t count, State value) {
  _clearStore();
  _uniform = true;
  _uniformCount = count;
  _uniformValue = value;
}

// The table is empty after the clearing, so the uniform value becomes unit 0. The gap starts at
// the end: 1,000 states get a slack of 4,096 and a capacity of 5,096.
void HighlightStateBuffer::_make() {
  size_t const count = _uniformCount;
  size_t const slack = highlightStateBufferSlack(count);
  _clearStore();
  _uniform = false;
  uint32_t const unit = _unitFor(_uniformValue);
  _narrow.assign(count + slack, static_cast<uint8_t>(unit));
  _capacity = count + slack;
  _gapStart = count;
  _gapLength = slack;
}

// May change _width, so callers must ask for the unit before they choose a vector by width. At
// width 8 there is no table, and the returned 0 is not used as a state.
uint32_t HighlightStateBuffer::_unitFor(State value) {
  if (_width == 8) {
    return 0;
  }
  Recent& recent = _recent[highlightStateBufferRecentSlot(value)];
  // The UINT32_MAX test tells an unused entry from a real one: a fresh entry has value 0, which is
  // also a valid state.
  if (recent.unit != UINT32_MAX && recent.value == value) {
    return recent.unit;
  }
  auto const found = _units.find(value);
  if (found != _units.end()) {
    recent = {value, found->second};
    return found->second;
  }
  size_t const limit = _width == 1 ? 256 : 65536;
  // The table is full for this width. After widening from one byte, the retry gives the new value
  // unit 256; after widening from two bytes, it returns 0 and the state itself is stored.
  if (_palette.size() == limit) {
    _widen();
    return _unitFor(value);
  }
  auto const unit = static_cast<uint32_t>(_palette.size());
  _palette.push_back(value);
  _units.emplace(value, unit);
  recent = {value, unit};
  return unit;
}

void HighlightStateBuffer::_widen() {
  if (_width == 1) {
    // The unit numbers do not change, so the table, its reverse map and the recent entries remain
    // valid.
    _wide = highlightStateBufferConvert<uint16_t>(_narrow, [](uint8_t unit) { return static_cast<uint16_t>(unit); });
    std::vector<uint8_t>().swap(_narrow);
    _width = 2;
    return;
  }
  // Slots in the gap are translated too. Whatever they hold is still a valid table index, since
  // the table does not shrink while the store exists.
  _full = highlightStateBufferConvert<State>(_wide, [this](uint16_t unit) { return _palette[unit]; });
  std::vector<uint16_t>().swap(_wide);
  std::vector<State>().swap(_palette);
  std::unordered_map<State, uint32_t>().swap(_units);
  _recent.fill(Recent{});
  _width = 8;
}

// Takes a slot, not a state index, and the run must not span the gap unless it is meant to fill
// it; replace passes the gap's start.
void HighlightStateBuffer::_fillUnits(size_t slot, size_t count, State value) {
  uint32_t const unit = _unitFor(value);
  switch (_width) {
  case 1:
    std::fill_n(_narrow.begin() + static_cast<std::ptrdiff_t>(slot), count, static_cast<uint8_t>(unit));
    break;
  case 2:
    std::fill_n(_wide.begin() + static_cast<std::ptrdiff_t>(slot), count, static_cast<uint16_t>(unit));
    break;
  default:
    std::fill_n(_full.begin() + static_cast<std::ptrdiff_t>(slot), count, value);
    break;
  }
}

void HighlightStateBuffer::_set(size_t index, State value) {
  if (_uniform) {
    if (value == _uniformValue) {
      return;
    }
    _make();
  }
  // The unit first: a new value may widen the store.
  uint32_t const unit = _unitFor(value);
  size_t const slot = _slot(index);
  switch (_width) {
  case 1:
    _narrow[slot] = static_cast<uint8_t>(unit);
    break;
  case 2:
    _wide[slot] = static_cast<uint16_t>(unit);
    break;
  default:
    _full[slot] = value;
    break;
  }
}

void HighlightStateBuffer::resize(size_t count, State value) {
  size_t const n = size();
  if (count > n) {
    replace(n, 0, count - n, value);
  } else if (count < n) {
    replace(count, n - count, 0, value);
  }
}

void HighlightStateBuffer::_moveGapTo(size_t index) {
  switch (_width) {
  case 1:
    highlightStateBufferMoveGap(_narrow, _gapStart, _gapLength, index);
    break;
  case 2:
    highlightStateBufferMoveGap(_wide, _gapStart, _gapLength, index);
    break;
  default:
    highlightStateBufferMoveGap(_full, _gapStart, _gapLength, index);
    break;
  }
  _gapStart = index;
}

void HighlightStateBuffer::_regrow(size_t capacity) {
  switch (_width) {
  case 1:
    highlightStateBufferRegrow(_narrow, _gapStart, _gapLength, capacity);
    break;
  case 2:
    highlightStateBufferRegrow(_wide, _gapStart, _gapLength, capacity);
    break;
  default:
    highlightStateBufferRegrow(_full, _gapStart, _gapLength, capacity);
    break;
  }
  // The bracket is the number of states, which growth must preserve, so this has to come before
  // _capacity is overwritten. With capacity 100 and gap 4 there are 96 states; a capacity of 200
  // gives a gap of 104.
  _gapLength = capacity - (_capacity - _gapLength);
  _capacity = capacity;
}

// Moves the gap to the index, lets it swallow the removed states, then fills its front with the
// inserted ones.
void HighlightStateBuffer::replace(size_t index, size_t removed, size_t inserted, State value) {
  size_t const n = size();
  if (_uniform) {
    // The states that remain after clamping: with 10 states, index 8 and 5 to remove, only 2 can
    // go, so 8 are left.
    size_t const left = n - std::min(removed, n - std::min(index, n));
    if (value == _uniformValue || left == 0 || inserted == 0) {
      // Still one value: only the count changes.
      _uniformValue = left == 0 ? value : _uniformValue;
      _uniformCount = left + inserted;
      return;
    }
    _make();
  }
  size_t const at = std::min(index, n);
  size_t const cut = std::min(removed, n - at);
  _moveGapTo(at);
  // The removed states now lie directly behind the gap, so lengthening it drops them without
  // moving anything.
  _gapLength += cut;
  // The unit before any growth: a new value may widen the store.
  (void)_unitFor(value);
  if (inserted > _gapLength) {
    // A new store with room to spare after the insertion, the gap where it is.
    size_t const length = n - cut + inserted;
    // Growing by at least half keeps repeated insertions from copying the store each time. A
    // length of 100,000 gets a capacity of 150,000.
    _regrow(length + std::max(length / 2, highlightStateBufferSlack(length)));
  }
  _fillUnits(_gapStart, inserted, value);
  // The gap ends up behind the inserted states, where the next typed character goes, so no move is
  // needed then.
  _gapStart += inserted;
  _gapLength -= inserted;
}

// Reads through _get, which skips the gap and turns units back into states.
std::vector<HighlightStateBuffer::State> HighlightStateBuffer::toVector() const {
  if (_uniform) {
    return std::vector<State>(_uniformCount, _uniformValue);
  }
  std::vector<State> states;
  states.reserve(size());
  for (size_t i = 0, n = size(); i < n; ++i) {
    states.push_back(_get(i));
  }
  return states;
}

} // namespace zd
