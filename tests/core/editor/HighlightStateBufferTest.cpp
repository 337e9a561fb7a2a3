// The gap buffer of highlight states against a plain vector: the same states after every edit,
// wherever the edits fall (before, at and after the gap, at both ends, across the gap), and when
// an insertion outgrows the gap; states of one value (a text no editor has shown) kept without a
// store until a state of another value is written, through the same edits; and the store's
// units widened as more distinct states come, the states staying what they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/editor/HighlightStateBuffer.h"

namespace zd {
namespace {

struct HsbEdit {
  size_t index;
  size_t removed;
  size_t inserted;
};

TEST(HighlightStateBuffer, EditsKeepTheStatesOfAPlainVector) {
  HighlightStateBuffer buffer;
  std::vector<uint64_t> expected;
  buffer.assign(50, 7);
  expected.assign(50, 7);
  for (size_t i = 0; i < expected.size(); ++i) {
    buffer[i] = expected[i] = i * 3;
  }
  std::vector<HsbEdit> const edits = {
      {10, 0, 1},   {11, 0, 1},    {12, 0, 1},  {12, 1, 0},   {11, 1, 0},   {40, 0, 5},  {2, 3, 0},
      {0, 0, 4},    {55, 0, 2},    {60, 9, 1},  {20, 10, 30}, {5, 0, 3000}, {3000, 2, 2}, {100, 2500, 0},
      {1000, 0, 1}, {7, 0, 0},     {0, 1, 0},   {1, 0, 2048},
  };
  uint64_t value = 1000;
  for (HsbEdit const& edit : edits) {
    SCOPED_TRACE(edit.index);
    ++value;
    size_t const at = std::min(edit.index, expected.size());
    size_t const cut = std::min(edit.removed, expected.size() - at);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at), expected.begin() + static_cast<std::ptrdiff_t>(at + cut));
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), edit.inserted, value);
    buffer.replace(edit.index, edit.removed, edit.inserted, value);
    ASSERT_EQ(buffer.size(), expected.size());
    ASSERT_EQ(buffer.toVector(), expected);
    // Writes through the index land where reads find them, on both sides of the gap.
    if (!expected.empty()) {
      size_t const last = expected.size() - 1;
      buffer[last] = expected[last] = value * 7;
      buffer[at / 2] = expected[at / 2] = value * 11;
      ASSERT_EQ(buffer[last], expected[last]);
      ASSERT_EQ(buffer.toVector(), expected);
    }
  }
  buffer.resize(10, 0);
  expected.resize(10, 0);
  EXPECT_EQ(buffer.toVector(), expected);
  buffer.resize(12, 5);
  expected.resize(12, 5);
  EXPECT_EQ(buffer.toVector(), expected);
  buffer.assign(0, 0);
  EXPECT_TRUE(buffer.empty());
}

// A database of megabytes that no editor shows took eight bytes a character for states that were
// all the reset value.
TEST(HighlightStateBuffer, StatesOfOneValueHaveNoStoreUntilAnotherIsWritten) {
  HighlightStateBuffer buffer;
  std::vector<uint64_t> expected(1000, 0);
  buffer.assign(1000, 0);
  struct Case {
    size_t index, removed, inserted;
    uint64_t value;
    bool uniform; // after the edit
  };
  Case const cases[] = {
      {10, 0, 5, 0, true},   // the same value
      {0, 20, 0, 9, true},   // only removed
      {500, 3, 2, 0, true},  // replaced by the same value
      {0, 2000, 4, 6, true}, // everything replaced: the new value alone
      {2, 0, 3, 6, true},
      {1, 1, 2, 8, false},   // another value: the store is made
      {0, 0, 1, 8, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.index);
    size_t const at = std::min(c.index, expected.size());
    size_t const cut = std::min(c.removed, expected.size() - at);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at), expected.begin() + static_cast<std::ptrdiff_t>(at + cut));
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), c.inserted, c.value);
    buffer.replace(c.index, c.removed, c.inserted, c.value);
    EXPECT_EQ(buffer.uniform(), c.uniform);
    ASSERT_EQ(buffer.toVector(), expected);
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(std::as_const(buffer)[i], expected[i]);
    }
  }
  // A write through the index makes the store with the states as they were.
  buffer.assign(7, 3);
  buffer[2] = 5;
  EXPECT_FALSE(buffer.uniform());
  EXPECT_EQ(buffer.toVector(), (std::vector<uint64_t>{3, 3, 5, 3, 3, 3, 3}));
  buffer.resize(9, 3);
  buffer.assign(4, 1);
  EXPECT_TRUE(buffer.uniform());
  buffer.resize(6, 1);
  EXPECT_EQ(buffer.toVector(), (std::vector<uint64_t>(6, 1)));
}

// A store of one byte a character while the text has at most 256 distinct states, two up to
// 65,536, eight beyond: every state read back as written, across each widening, in the gap's
// two halves, and through edits after it.
TEST(HighlightStateBuffer, UnitsWidenAsDistinctStatesComeAndKeepTheStates) {
  HighlightStateBuffer buffer;
  std::vector<uint64_t> expected(200000, 42);
  buffer.assign(expected.size(), 42);
  buffer.replace(1000, 0, 10, 43); // the gap inside the text
  expected.insert(expected.begin() + 1000, 10, 43);
  EXPECT_EQ(buffer.bytesPerState(), 1);
  struct Case {
    uint64_t distinct; // values written, counting the two there
    int bytes;
  };
  Case const cases[] = {{256, 1}, {257, 2}, {65536, 2}, {65537, 8}, {70000, 8}};
  uint64_t written = 2;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.distinct);
    for (; written < c.distinct; ++written) {
      // Large and scattered values, on both sides of the gap.
      size_t const at = static_cast<size_t>(written * 7919 % expected.size());
      uint64_t const value = (written << 40) | (written * 0x9E3779B9ULL);
      buffer[at] = expected[at] = value;
    }
    EXPECT_EQ(buffer.bytesPerState(), c.bytes);
    ASSERT_EQ(buffer.toVector(), expected);
  }
  buffer.replace(5, 3, 4, 7);
  expected.erase(expected.begin() + 5, expected.begin() + 8);
  expected.insert(expected.begin() + 5, 4, 7);
  buffer.replace(expected.size(), 0, 300000, 8); // beyond the gap's room
  expected.insert(expected.end(), 300000, 8);
  ASSERT_EQ(buffer.toVector(), expected);
  // A new text starts a new table.
  buffer.assign(10, 1);
  buffer[3] = 2;
  EXPECT_EQ(buffer.bytesPerState(), 1);
  EXPECT_EQ(buffer.toVector(), (std::vector<uint64_t>{1, 1, 1, 2, 1, 1, 1, 1, 1, 1}));
}

} // namespace
} // namespace zd
