// The gap buffer of highlight states (see HighlightStateBuffer.h).
#include "core/editor/HighlightStateBuffer.h"

#include <algorithm>

namespace zd {

namespace {

// The room left for typing after a whole text's states, so that the first keys do not move
// the whole store to a larger one.
size_t highlightStateBufferSlack(size_t count) { return std::max<size_t>(count / 16, 4096); }

} // namespace

void HighlightStateBuffer::assign(size_t count, State value) {
  std::vector<State>().swap(_data);
  _gapStart = 0;
  _gapLength = 0;
  _uniform = true;
  _uniformCount = count;
  _uniformValue = value;
}

void HighlightStateBuffer::_make() {
  size_t const count = _uniformCount;
  size_t const slack = highlightStateBufferSlack(count);
  _data.assign(count + slack, _uniformValue);
  _gapStart = count;
  _gapLength = slack;
  _uniform = false;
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
  if (index < _gapStart) {
    std::move_backward(_data.begin() + static_cast<std::ptrdiff_t>(index),
                       _data.begin() + static_cast<std::ptrdiff_t>(_gapStart),
                       _data.begin() + static_cast<std::ptrdiff_t>(_gapStart + _gapLength));
  } else if (index > _gapStart) {
    std::move(_data.begin() + static_cast<std::ptrdiff_t>(_gapStart + _gapLength),
              _data.begin() + static_cast<std::ptrdiff_t>(index + _gapLength),
              _data.begin() + static_cast<std::ptrdiff_t>(_gapStart));
  }
  _gapStart = index;
}

void HighlightStateBuffer::replace(size_t index, size_t removed, size_t inserted, State value) {
  size_t const n = size();
  if (_uniform) {
    size_t const left = n - std::min(removed, n - std::min(index, n));
    if (value == _uniformValue || left == 0 || inserted == 0) {
      // Still one value: only the count changes.
      _uniformValue = left == 0 ? value : _uniformValue;
      _uniformCount = left + inserted;
      return;
    }
  }
  if (_uniform) {
    _make();
  }
  size_t const at = std::min(index, n);
  size_t const cut = std::min(removed, n - at);
  _moveGapTo(at);
  _gapLength += cut;
  if (inserted > _gapLength) {
    // A new store with room to spare after the insertion, the gap where it is.
    size_t const length = n - cut + inserted;
    size_t const capacity = length + std::max(length / 2, highlightStateBufferSlack(length));
    std::vector<State> grown(capacity);
    std::copy(_data.begin(), _data.begin() + static_cast<std::ptrdiff_t>(_gapStart), grown.begin());
    size_t const after = _data.size() - _gapStart - _gapLength;
    std::copy(_data.end() - static_cast<std::ptrdiff_t>(after), _data.end(),
              grown.end() - static_cast<std::ptrdiff_t>(after));
    _gapLength = capacity - (_gapStart + after);
    _data = std::move(grown);
  }
  std::fill_n(_data.begin() + static_cast<std::ptrdiff_t>(_gapStart), inserted, value);
  _gapStart += inserted;
  _gapLength -= inserted;
}

std::vector<HighlightStateBuffer::State> HighlightStateBuffer::toVector() const {
  if (_uniform) {
    return std::vector<State>(_uniformCount, _uniformValue);
  }
  std::vector<State> states;
  states.reserve(size());
  states.insert(states.end(), _data.begin(), _data.begin() + static_cast<std::ptrdiff_t>(_gapStart));
  states.insert(states.end(), _data.begin() + static_cast<std::ptrdiff_t>(_gapStart + _gapLength), _data.end());
  return states;
}

} // namespace zd
