// The gap buffer of highlight states against a plain vector: the same states after every edit,
// wherever the edits fall (before, at and after the gap, at both ends, across the gap), and when
// an insertion outgrows the gap.
#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
} // namespace zd
