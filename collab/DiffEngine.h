// zdc::DiffEngine: the difference of two texts as a list of equalities, insertions and
// deletions, counted in code points. It follows the diff-match-patch diff: common prefix and
// suffix, containment, single-character and half-match speed-ups, a line-by-line first pass for
// long texts, Myers' middle-snake bisection cut off at a processor-time deadline, and the merge,
// semantic and lossless clean-ups (semantic only inside the line pass).
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zdc {

enum DiffOperation : int32_t { kDiffDelete = 0, kDiffInsert = 1, kDiffEqual = 2 };

struct DiffSegment {
  DiffOperation operation = kDiffEqual;
  std::u32string text;
  [[nodiscard]] bool operator==(DiffSegment const& other) const = default;
};

using DiffList = std::list<DiffSegment>;

class DiffEngine {
public:
  // The five parts of a half match: text1 before and after, text2 before and after, the common
  // middle.
  struct HalfMatch {
    std::u32string text1Before, text1After, text2Before, text2After, common;
  };

  // Seconds of processor time; 0 or less means no deadline.
  float timeout = 1.0f;

  [[nodiscard]] DiffList diff(hxc::String const& text1, hxc::String const& text2, bool checkLines = true) const;
  [[nodiscard]] DiffList diff(std::u32string const& text1, std::u32string const& text2, bool checkLines = true) const;
  void diffWithDeadline(std::u32string const& text1, std::u32string const& text2, bool checkLines,
                        std::clock_t deadline, DiffList& output) const;

  [[nodiscard]] static size_t commonPrefix(std::u32string_view a, std::u32string_view b);
  [[nodiscard]] static size_t commonSuffix(std::u32string_view a, std::u32string_view b);
  [[nodiscard]] static size_t commonOverlap(std::u32string_view a, std::u32string_view b);
  [[nodiscard]] std::optional<HalfMatch> halfMatch(std::u32string const& text1, std::u32string const& text2) const;
  static void cleanupMerge(DiffList& diffs);
  static void cleanupSemantic(DiffList& diffs);
  static void cleanupSemanticLossless(DiffList& diffs);
  [[nodiscard]] static int semanticScore(std::u32string_view one, std::u32string_view two);

  // The code points of a String, and back.
  [[nodiscard]] static std::u32string codepoints(hxc::String const& text);
  [[nodiscard]] static hxc::String string(std::u32string const& text);
  // The first and second texts a list spells (equalities with deletions, with insertions).
  [[nodiscard]] static std::u32string text1(DiffList const& diffs);
  [[nodiscard]] static std::u32string text2(DiffList const& diffs);

private:
  void _compute(std::u32string const& text1, std::u32string const& text2, bool checkLines, std::clock_t deadline,
                DiffList& output) const;
  void _lineModeDiff(std::u32string const& text1, std::u32string const& text2, std::clock_t deadline,
                     DiffList& output) const;
  void _bisect(std::u32string const& text1, std::u32string const& text2, std::clock_t deadline,
               DiffList& output) const;
  void _bisectSplit(std::u32string const& text1, std::u32string const& text2, int32_t x, int32_t y,
                    std::clock_t deadline, DiffList& output) const;
  [[nodiscard]] static std::optional<HalfMatch> _halfMatchAt(std::u32string const& longer,
                                                             std::u32string const& shorter, size_t i);
};

} // namespace zdc
