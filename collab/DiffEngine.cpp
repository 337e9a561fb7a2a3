/*
 * Turns two texts into an ordered list of delete, insert and equal segments that spells both of
 * them. The diff overloads fix one absolute processor-time deadline, and diffWithDeadline trims
 * the shared ends, hands the differing middle to _compute and merges the result. _compute tries
 * cheap cases first and falls back on _bisect; half matches, line mode and bisection call
 * diffWithDeadline again on smaller pieces under the same deadline. The clean-ups work on a vector
 * copy because they index and erase by position, while the recursion uses lists so partial results
 * can be spliced together without copying text.
 */
#include "collab/DiffEngine.h"

#include <algorithm>
#include <limits>

#include "common/core/ExactType.h"

namespace zdc {

namespace {

using DiffVector = std::vector<DiffSegment>;

// Marks an unlimited diff. It is compared for equality before the clock is read, so a diff without
// a deadline never times out.
constexpr std::clock_t kDiffNoDeadline = std::numeric_limits<std::clock_t>::max();

DiffVector diffToVector(DiffList const& diffs) {
  return DiffVector(diffs.begin(), diffs.end());
}

void diffFromVector(DiffVector const& vector, DiffList& diffs) {
  diffs.assign(vector.begin(), vector.end());
}

bool diffEndsWith(std::u32string const& text, std::u32string const& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool diffStartsWith(std::u32string const& text, std::u32string const& start) {
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

// ASCII only: a letter such as U+00E9 is neither alphanumeric nor whitespace here, so
// semanticScore ranks it with punctuation.
bool diffIsAlphanumeric(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

bool diffIsWhitespace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r';
}

// "\n\r?\n" at the end of the text.
bool diffEndsWithBlankLine(std::u32string_view text) {
  size_t n = text.size();
  if (n < 2 || text[n - 1] != U'\n') {
    return false;
  }
  if (text[n - 2] == U'\n') {
    return true;
  }
  // Accepts "a\n\r\n": the last line is empty although a carriage return stands between the two
  // line feeds.
  return n >= 3 && text[n - 2] == U'\r' && text[n - 3] == U'\n';
}

// "\r?\n\r?\n" at the start of the text.
bool diffStartsWithBlankLine(std::u32string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == U'\r') {
    ++i;
  }
  if (i >= text.size() || text[i] != U'\n') {
    return false;
  }
  ++i;
  if (i < text.size() && text[i] == U'\r') {
    ++i;
  }
  return i < text.size() && text[i] == U'\n';
}

// Rewrites each run of neighbouring edits as at most one deletion followed by one insertion,
// moving what both share into the surrounding equalities. Segments may be regrouped, but the two
// texts that the list spells must stay the same.
void diffCleanupMergeVector(DiffVector& diffs) {
  // Runs are only flushed on reaching an equality, so this empty one makes sure a run at the end
  // of the list is handled too. It is removed after the loop unless a common suffix was moved into
  // it.
  diffs.push_back({kDiffEqual, U""});
  size_t pointer = 0;
  size_t countDelete = 0;
  size_t countInsert = 0;
  std::u32string textDelete;
  std::u32string textInsert;
  while (pointer < diffs.size()) {
    switch (diffs[pointer].operation) {
    case kDiffInsert:
      ++countInsert;
      textInsert += diffs[pointer].text;
      ++pointer;
      break;
    case kDiffDelete:
      ++countDelete;
      textDelete += diffs[pointer].text;
      ++pointer;
      break;
    case kDiffEqual:
      // The counters hold segments, not code points. A lone edit is already in its final form, so
      // only runs of two or more are rebuilt.
      if (countDelete + countInsert > 1) {
        if (countDelete != 0 && countInsert != 0) {
          // For delete "abc" and insert "abd", "ab" moves to the equality before the run, leaving
          // delete "c" and insert "d".
          size_t common = DiffEngine::commonPrefix(textInsert, textDelete);
          if (common != 0) {
            size_t const runStart = pointer - countDelete - countInsert;
            if (runStart > 0 && diffs[runStart - 1].operation == kDiffEqual) {
              diffs[runStart - 1].text += textInsert.substr(0, common);
            } else {
              // The run starts the list (a list the engine builds has an equality before any
              // other run), so the common start becomes a new first equality.
              diffs.insert(diffs.begin(), DiffSegment{kDiffEqual, textInsert.substr(0, common)});
              // The insertion at the front moved everything by one; without this step pointer
              // would name the last edit of the run instead of the equality that ends it.
              ++pointer;
            }
            textInsert.erase(0, common);
            textDelete.erase(0, common);
          }
          // Measured after the common prefix has been cut off, so no code point is counted in both
          // the prefix and the suffix.
          common = DiffEngine::commonSuffix(textInsert, textDelete);
          if (common != 0) {
            diffs[pointer].text = textInsert.substr(textInsert.size() - common) + diffs[pointer].text;
            textInsert.erase(textInsert.size() - common);
            textDelete.erase(textDelete.size() - common);
          }
        }
        DiffVector replacement;
        if (!textDelete.empty()) {
          replacement.push_back({kDiffDelete, textDelete});
        }
        if (!textInsert.empty()) {
          replacement.push_back({kDiffInsert, textInsert});
        }
        // Computed afresh because pointer may have moved past a newly inserted first equality,
        // which must not be erased with the run.
        size_t const runStart = pointer - countDelete - countInsert;
        diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(runStart),
                    diffs.begin() + static_cast<std::ptrdiff_t>(pointer));
        diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(runStart), replacement.begin(), replacement.end());
        // Continues after the equality that closed the run, whatever number of segments (none, one
        // or two) replaced it.
        pointer = runStart + replacement.size() + 1;
      } else if (pointer != 0 && diffs[pointer - 1].operation == kDiffEqual) {
        // Two equalities in a row become one. pointer stays where it is, since the erase brings
        // the next unread segment to this index.
        diffs[pointer - 1].text += diffs[pointer].text;
        diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer));
      } else {
        ++pointer;
      }
      countInsert = 0;
      countDelete = 0;
      textDelete.clear();
      textInsert.clear();
      break;
    }
  }
  if (!diffs.empty() && diffs.back().operation == kDiffEqual && diffs.back().text.empty()) {
    diffs.pop_back();
  }

  // Single edits between two equalities that can slide over one of them are slid, which may
  // let equalities join.
  bool changes = false;
  // Starts at 1 and stops before the last segment so that both neighbours exist. The first and
  // last segments are never slid.
  for (size_t i = 1; i + 1 < diffs.size(); ++i) {
    if (diffs[i - 1].operation != kDiffEqual || diffs[i + 1].operation != kDiffEqual) {
      continue;
    }
    std::u32string const& previous = diffs[i - 1].text;
    std::u32string const& next = diffs[i + 1].text;
    // With equal "a", insert "ba", equal "c", the edit ends with the previous equality, so it
    // becomes insert "ab", equal "ac"; both forms spell "abac". The empty check is needed because
    // every text ends with the empty text.
    if (!previous.empty() && diffEndsWith(diffs[i].text, previous)) {
      diffs[i].text = previous + diffs[i].text.substr(0, diffs[i].text.size() - previous.size());
      diffs[i + 1].text = previous + next;
      diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(i) - 1);
      changes = true;
    } else if (!next.empty() && diffStartsWith(diffs[i].text, next)) {
      diffs[i - 1].text += next;
      diffs[i].text = diffs[i].text.substr(next.size()) + next;
      diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      changes = true;
    }
  }
  // A slide removes an equality, which can leave edits next to each other that were apart before,
  // so the whole merge runs again until a pass slides nothing.
  if (changes) {
    diffCleanupMergeVector(diffs);
  }
}

// Moves an edit between two equalities sideways to the most natural boundary without changing
// either text. It first shifts the edit as far left as it goes, then steps right one code point at
// a time and keeps the best-scoring position. Equal "The c", insert "at c", equal "ame." becomes
// "The ", "cat ", "came.".
void diffCleanupSemanticLosslessVector(DiffVector& diffs) {
  size_t pointer = 1;
  while (pointer + 1 < diffs.size()) {
    if (diffs[pointer - 1].operation == kDiffEqual && diffs[pointer + 1].operation == kDiffEqual) {
      std::u32string equality1 = diffs[pointer - 1].text;
      std::u32string edit = diffs[pointer].text;
      std::u32string equality2 = diffs[pointer + 1].text;
      size_t const offset = DiffEngine::commonSuffix(equality1, edit);
      if (offset != 0) {
        std::u32string const common = edit.substr(edit.size() - offset);
        equality1.erase(equality1.size() - offset);
        edit = common + edit.substr(0, edit.size() - offset);
        equality2 = common + equality2;
      }
      std::u32string bestEquality1 = equality1;
      std::u32string bestEdit = edit;
      std::u32string bestEquality2 = equality2;
      int bestScore = DiffEngine::semanticScore(equality1, edit) + DiffEngine::semanticScore(edit, equality2);
      // A step right is possible only while the edit's first code point equals the one just after
      // it: that code point leaves the edit at the front and enters at the back.
      while (!edit.empty() && !equality2.empty() && edit[0] == equality2[0]) {
        equality1 += edit[0];
        edit = edit.substr(1) + equality2[0];
        equality2.erase(0, 1);
        int const score = DiffEngine::semanticScore(equality1, edit) + DiffEngine::semanticScore(edit, equality2);
        // Using >= lets the rightmost of equally good positions win. In the "cat" example, " cat"
        // and "cat " both score 4, and the later "cat " is kept.
        if (score >= bestScore) {
          bestScore = score;
          bestEquality1 = equality1;
          bestEdit = edit;
          bestEquality2 = equality2;
        }
      }
      if (diffs[pointer - 1].text != bestEquality1) {
        if (!bestEquality1.empty()) {
          diffs[pointer - 1].text = bestEquality1;
        } else {
          // Removing the equality before the edit moves the edit down one place, so pointer
          // follows it. The two equalities keep their combined length, which was not zero, so at
          // most one of them can end up empty and be erased.
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer) - 1);
          --pointer;
        }
        diffs[pointer].text = bestEdit;
        if (!bestEquality2.empty()) {
          diffs[pointer + 1].text = bestEquality2;
        } else {
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer) + 1);
          --pointer;
        }
      }
    }
    ++pointer;
  }
}

// Drops short equalities that lie between larger edits, merges, aligns the edits to boundaries,
// then extracts overlaps between a deletion and the insertion after it. The merge must come before
// the later steps, as they look only at direct neighbours.
void diffCleanupSemanticVector(DiffVector& diffs) {
  if (diffs.empty()) {
    return;
  }
  bool changes = false;
  // A stack of indexes of equalities still in play; the top is the candidate that lastEquality
  // holds a copy of.
  std::vector<size_t> equalities;
  std::u32string lastEquality;
  bool haveLastEquality = false;
  size_t insertions1 = 0, deletions1 = 0, insertions2 = 0, deletions2 = 0;
  // A signed walk position: after an elimination the walk resumes at the start (-1 + 1).
  int64_t pointer = 0;
  while (pointer < static_cast<int64_t>(diffs.size())) {
    size_t const at = static_cast<size_t>(pointer);
    if (diffs[at].operation == kDiffEqual) {
      equalities.push_back(at);
      // The totals gathered since the previous equality become those before this one, and counting
      // starts again for the edits after it.
      insertions1 = insertions2;
      deletions1 = deletions2;
      insertions2 = 0;
      deletions2 = 0;
      lastEquality = diffs[at].text;
      haveLastEquality = true;
    } else {
      if (diffs[at].operation == kDiffInsert) {
        insertions2 += diffs[at].text.size();
      } else {
        deletions2 += diffs[at].text.size();
      }
      // An equality goes when it is no longer than the larger edit total on both sides. With
      // delete "ab", equal "c", insert "de", 1 is within 2 on each side, so "c" is deleted and
      // inserted again, and the merge yields delete "abc", insert "cde".
      if (haveLastEquality && !lastEquality.empty() &&
          lastEquality.size() <= std::max(insertions1, deletions1) &&
          lastEquality.size() <= std::max(insertions2, deletions2)) {
        size_t const equality = equalities.back();
        diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(equality), DiffSegment{kDiffDelete, lastEquality});
        diffs[equality + 1].operation = kDiffInsert;
        // The dropped equality leaves the stack, and so does the one before it, because the edits
        // after that one have just grown and it has to be judged again. The walk resumes behind
        // the equality that is now on top.
        equalities.pop_back();
        if (!equalities.empty()) {
          equalities.pop_back();
        }
        pointer = equalities.empty() ? -1 : static_cast<int64_t>(equalities.back());
        insertions1 = deletions1 = insertions2 = deletions2 = 0;
        lastEquality.clear();
        haveLastEquality = false;
        changes = true;
      }
    }
    ++pointer;
  }
  if (changes) {
    diffCleanupMergeVector(diffs);
  }
  diffCleanupSemanticLosslessVector(diffs);

  size_t i = 1;
  while (i < diffs.size()) {
    if (diffs[i - 1].operation == kDiffDelete && diffs[i].operation == kDiffInsert) {
      std::u32string const deletion = diffs[i - 1].text;
      std::u32string const insertion = diffs[i].text;
      size_t const overlap1 = DiffEngine::commonOverlap(deletion, insertion);
      size_t const overlap2 = DiffEngine::commonOverlap(insertion, deletion);
      if (overlap1 >= overlap2) {
        // An overlap counts when it covers at least half of either edit. Delete "abcxxx", insert
        // "xxxdef" overlaps by 3 of 6 and becomes delete "abc", equal "xxx", insert "def".
        // Dividing by 2.0 keeps the fraction, so 1 out of 3 does not pass.
        if (overlap1 >= deletion.size() / 2.0 || overlap1 >= insertion.size() / 2.0) {
          diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(i), DiffSegment{kDiffEqual, insertion.substr(0, overlap1)});
          diffs[i - 1].text = deletion.substr(0, deletion.size() - overlap1);
          diffs[i + 1].text = insertion.substr(overlap1);
          ++i;
        }
      } else if (overlap2 >= deletion.size() / 2.0 || overlap2 >= insertion.size() / 2.0) {
        // Here the end of the insertion matches the start of the deletion, so the order has to
        // flip to insertion, equality, deletion for both texts to stay intact.
        diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(i), DiffSegment{kDiffEqual, deletion.substr(0, overlap2)});
        diffs[i - 1] = DiffSegment{kDiffInsert, insertion.substr(0, insertion.size() - overlap2)};
        diffs[i + 1] = DiffSegment{kDiffDelete, deletion.substr(overlap2)};
        ++i;
      }
      ++i;
    }
    ++i;
  }
}

} // namespace

std::u32string DiffEngine::codepoints(hxc::String const& text) {
  std::shared_ptr<hxc::StringStorage> const& storage = text.getStorage();
  if (hxc::isExactly<hxc::Latin1StringStorage>(storage) || hxc::isExactly<hxc::UTF32StringStorage>(storage)) {
    // Held at random access (a document's text): read in place, without a UTF-8 copy first.
    std::u32string result;
    result.reserve(static_cast<size_t>(text.length()));
    text.iterateOverCodepoints(hxc::Range(0, text.length()), [&](uint64_t, char32_t c) {
      result.push_back(c);
      return true;
    });
    return result;
  }
  // One pass over the UTF-8 form: indexing the string code point by code point would walk it
  // from its start for every index.
  std::string const bytes = text.getStdString();
  std::u32string result;
  result.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    auto const lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the sequence length. For C3 A9, C3 >> 5 is 6, so two bytes: 3 shifted
    // left by 6, joined with 0x29, gives U+00E9. A byte that fits no pattern is taken as one code
    // point with its own value.
    size_t const count = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    char32_t codepoint = count == 1 ? lead : count == 2 ? (lead & 0x1F) : count == 3 ? (lead & 0x0F) : (lead & 0x07);
    // The bound on i + k keeps a sequence cut short at the end of the bytes from being read past
    // them.
    for (size_t k = 1; k < count && i + k < bytes.size(); ++k) {
      codepoint = (codepoint << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    result.push_back(codepoint);
    i += count;
  }
  return result;
}

hxc::String DiffEngine::string(std::u32string const& text) {
  hxc::String result;
  if (!text.empty()) {
    result.loadStorageFromUTF32(text.data(), text.size());
  }
  return result;
}

std::u32string DiffEngine::text1(DiffList const& diffs) {
  std::u32string text;
  for (auto const& segment : diffs) {
    if (segment.operation != kDiffInsert) {
      text += segment.text;
    }
  }
  return text;
}

std::u32string DiffEngine::text2(DiffList const& diffs) {
  std::u32string text;
  for (auto const& segment : diffs) {
    if (segment.operation != kDiffDelete) {
      text += segment.text;
    }
  }
  return text;
}

DiffList DiffEngine::diff(hxc::String const& text1, hxc::String const& text2, bool checkLines) const {
  return diff(codepoints(text1), codepoints(text2), checkLines);
}

DiffList DiffEngine::diff(std::u32string const& text1, std::u32string const& text2, bool checkLines) const {
  std::clock_t deadline = kDiffNoDeadline;
  if (timeout > 0) {
    // The deadline is a point on the std::clock scale, not a duration, so all recursive calls can
    // share it and together stay on one time budget.
    deadline = std::clock() + static_cast<std::clock_t>(static_cast<double>(timeout) * CLOCKS_PER_SEC);
  }
  DiffList output;
  diffWithDeadline(text1, text2, checkLines, deadline, output);
  return output;
}

void DiffEngine::diffWithDeadline(std::u32string const& text1, std::u32string const& text2, bool checkLines,
                                  std::clock_t deadline, DiffList& output) const {
  // Earlier contents of output are discarded. Two equal empty texts give an empty list rather than
  // an empty equality.
  output.clear();
  if (text1 == text2) {
    if (!text1.empty()) {
      output.push_back({kDiffEqual, text1});
    }
    return;
  }
  size_t const prefix = commonPrefix(text1, text2);
  std::u32string_view middle1 = std::u32string_view(text1).substr(prefix);
  std::u32string_view middle2 = std::u32string_view(text2).substr(prefix);
  // The suffix is sought only in what the prefix left over. Otherwise "aa" against "aaa" would
  // count the same letters at both ends; this way the prefix takes 2 and insert "a" remains.
  size_t const suffix = commonSuffix(middle1, middle2);
  middle1.remove_suffix(suffix);
  middle2.remove_suffix(suffix);
  _compute(std::u32string(middle1), std::u32string(middle2), checkLines, deadline, output);
  if (prefix != 0) {
    output.push_front({kDiffEqual, text1.substr(0, prefix)});
  }
  if (suffix != 0) {
    output.push_back({kDiffEqual, text1.substr(text1.size() - suffix)});
  }
  // Pieces from recursive calls can meet with edits or equalities side by side, so every level
  // merges its own result before returning it.
  cleanupMerge(output);
}

// Expects texts without a common prefix or suffix, as diffWithDeadline passes them, and appends to
// output. The order of the checks matters: later steps rely on both texts being non-empty and on
// neither containing the other.
void DiffEngine::_compute(std::u32string const& text1, std::u32string const& text2, bool checkLines,
                          std::clock_t deadline, DiffList& output) const {
  if (text1.empty()) {
    output.push_back({kDiffInsert, text2});
    return;
  }
  if (text2.empty()) {
    output.push_back({kDiffDelete, text1});
    return;
  }
  bool const firstLonger = text1.size() > text2.size();
  std::u32string const& longer = firstLonger ? text1 : text2;
  std::u32string const& shorter = firstLonger ? text2 : text1;
  size_t const found = longer.find(shorter);
  if (found != std::u32string::npos) {
    DiffOperation const outer = firstLonger ? kDiffDelete : kDiffInsert;
    // Since the trimmed texts differ in their first and last code points, the shorter text can
    // only be found strictly inside the longer one, so both outer parts are non-empty.
    output.push_back({outer, longer.substr(0, found)});
    output.push_back({kDiffEqual, shorter});
    output.push_back({outer, longer.substr(found + shorter.size())});
    return;
  }
  // A single code point that was not found in the longer text means the two have nothing in
  // common.
  if (shorter.size() == 1) {
    output.push_back({kDiffDelete, text1});
    output.push_back({kDiffInsert, text2});
    return;
  }
  // Splitting at a half match is fast but can miss the shortest diff, so it is tried only when
  // time is limited.
  if (deadline != kDiffNoDeadline) {
    if (auto half = halfMatch(text1, text2)) {
      DiffList before;
      DiffList after;
      diffWithDeadline(half->text1Before, half->text2Before, checkLines, deadline, before);
      diffWithDeadline(half->text1After, half->text2After, checkLines, deadline, after);
      output.splice(output.end(), before);
      output.push_back({kDiffEqual, half->common});
      output.splice(output.end(), after);
      return;
    }
  }
  if (checkLines && text1.size() > 100 && text2.size() > 100) {
    _lineModeDiff(text1, text2, deadline, output);
    return;
  }
  _bisect(text1, text2, deadline, output);
}

// Diffs whole lines as single symbols, then refines the replaced blocks. The views in lines and
// codes point into text1 and text2, so both must stay alive and unchanged throughout.
void DiffEngine::_lineModeDiff(std::u32string const& text1, std::u32string const& text2, std::clock_t deadline,
                               DiffList& output) const {
  // Each distinct line gets a code of its own (1, 2, ...), held in one char32_t.
  std::vector<std::u32string_view> lines(1);
  std::unordered_map<std::u32string_view, char32_t> codes;
  auto encode = [&](std::u32string const& text) {
    std::u32string encoded;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(U'\n', start);
      end = end == std::u32string::npos ? text.size() : end + 1;
      std::u32string_view line(text.data() + start, end - start);
      // The code is the index the line will get in lines, so lines[code] restores it. Both texts
      // share the map: "a\nb\na\n" becomes 1, 2, 1, and a following "b\nc\n" becomes 2, 3. The
      // newline belongs to the line, so a last line without one gets a different code.
      auto [it, inserted] = codes.emplace(line, static_cast<char32_t>(lines.size()));
      if (inserted) {
        lines.push_back(line);
      }
      encoded.push_back(it->second);
      start = end;
    }
    return encoded;
  };
  std::u32string const codes1 = encode(text1);
  std::u32string const codes2 = encode(text2);
  DiffList diffs;
  diffWithDeadline(codes1, codes2, false, deadline, diffs);
  for (auto& segment : diffs) {
    std::u32string text;
    for (char32_t code : segment.text) {
      text += lines[code];
    }
    segment.text = std::move(text);
  }
  // Must follow the decoding above, as the clean-up weighs lengths and boundaries of real text,
  // not of line codes.
  cleanupSemantic(diffs);

  // Replacement blocks are diffed again, code point by code point.
  DiffVector vector = diffToVector(diffs);
  // As in the merge, an empty closing equality makes sure the last block is processed; it is
  // popped after the loop.
  vector.push_back({kDiffEqual, U""});
  size_t countDelete = 0, countInsert = 0;
  std::u32string textDelete, textInsert;
  size_t pointer = 0;
  while (pointer < vector.size()) {
    switch (vector[pointer].operation) {
    case kDiffInsert:
      ++countInsert;
      textInsert += vector[pointer].text;
      break;
    case kDiffDelete:
      ++countDelete;
      textDelete += vector[pointer].text;
      break;
    case kDiffEqual:
      // A block with only deletions or only insertions has no counterpart to compare with and is
      // kept as it is.
      if (countDelete >= 1 && countInsert >= 1) {
        DiffList sub;
        diffWithDeadline(textDelete, textInsert, false, deadline, sub);
        size_t const start = pointer - countDelete - countInsert;
        vector.erase(vector.begin() + static_cast<std::ptrdiff_t>(start), vector.begin() + static_cast<std::ptrdiff_t>(pointer));
        vector.insert(vector.begin() + static_cast<std::ptrdiff_t>(start), sub.begin(), sub.end());
        // Puts pointer back on the equality that closed the block, so the new segments are not
        // visited again.
        pointer = start + sub.size();
      }
      countDelete = countInsert = 0;
      textDelete.clear();
      textInsert.clear();
      break;
    }
    ++pointer;
  }
  vector.pop_back();
  for (auto& segment : vector) {
    output.push_back(std::move(segment));
  }
}

// Searches from both ends at once for the point where the two paths meet, then splits there. On
// diagonal k, y is x - k; forward and reverse hold the furthest x reached per diagonal, stored at
// offset + k, with -1 for a diagonal not reached yet.
void DiffEngine::_bisect(std::u32string const& text1, std::u32string const& text2, std::clock_t deadline,
                         DiffList& output) const {
  int32_t const length1 = static_cast<int32_t>(text1.size());
  int32_t const length2 = static_cast<int32_t>(text2.size());
  // Each side needs to walk only half of the possible edits, rounded up: lengths 3 and 2 give 3.
  int32_t const maxD = (length1 + length2 + 1) / 2;
  int32_t const offset = maxD;
  int32_t const vectorLength = 2 * maxD + 2;
  std::vector<int32_t> forward(static_cast<size_t>(vectorLength), -1);
  std::vector<int32_t> reverse(static_cast<size_t>(vectorLength), -1);
  // Gives round d = 0 its start: diagonal 0 reads its neighbour k = 1 and begins at x = 0.
  forward[static_cast<size_t>(offset + 1)] = 0;
  reverse[static_cast<size_t>(offset + 1)] = 0;
  int32_t const delta = length1 - length2;
  // When the lengths differ by an odd number the paths can first meet during a forward step,
  // otherwise during a reverse one, so each loop tests for a meeting only in its own case.
  bool const front = delta % 2 != 0;
  int32_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
  auto at = [](std::vector<int32_t>& v, int32_t index) -> int32_t& { return v[static_cast<size_t>(index)]; };
  for (int32_t d = 0; d < maxD; ++d) {
    if (deadline != kDiffNoDeadline && std::clock() > deadline) {
      break;
    }
    for (int32_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
      int32_t const k1Offset = offset + k1;
      // Coming from diagonal k + 1 keeps x and moves y, an insertion; coming from k - 1 moves x, a
      // deletion. The source that reached further is taken.
      int32_t x1 = (k1 == -d || (k1 != d && at(forward, k1Offset - 1) < at(forward, k1Offset + 1)))
                       ? at(forward, k1Offset + 1)
                       : at(forward, k1Offset - 1) + 1;
      int32_t y1 = x1 - k1;
      while (x1 < length1 && y1 < length2 && text1[static_cast<size_t>(x1)] == text2[static_cast<size_t>(y1)]) {
        ++x1;
        ++y1;
      }
      at(forward, k1Offset) = x1;
      if (x1 > length1) {
        // This diagonal ran off the end of text1, so later rounds skip it and those beyond it.
        // k1start does the same for text2 at the other end.
        k1end += 2;
      } else if (y1 > length2) {
        k1start += 2;
      } else if (front) {
        // Forward diagonal k1 is reverse diagonal delta - k1. Reverse distances count from the end
        // of the texts, so they are turned round with length1 before the comparison.
        int32_t const k2Offset = offset + delta - k1;
        if (k2Offset >= 0 && k2Offset < vectorLength && at(reverse, k2Offset) != -1) {
          int32_t const x2 = length1 - at(reverse, k2Offset);
          if (x1 >= x2) {
            _bisectSplit(text1, text2, x1, y1, deadline, output);
            return;
          }
        }
      }
    }
    for (int32_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
      int32_t const k2Offset = offset + k2;
      int32_t x2 = (k2 == -d || (k2 != d && at(reverse, k2Offset - 1) < at(reverse, k2Offset + 1)))
                       ? at(reverse, k2Offset + 1)
                       : at(reverse, k2Offset - 1) + 1;
      int32_t y2 = x2 - k2;
      while (x2 < length1 && y2 < length2 &&
             text1[static_cast<size_t>(length1 - x2 - 1)] == text2[static_cast<size_t>(length2 - y2 - 1)]) {
        ++x2;
        ++y2;
      }
      at(reverse, k2Offset) = x2;
      if (x2 > length1) {
        k2end += 2;
      } else if (y2 > length2) {
        k2start += 2;
      } else if (!front) {
        int32_t const k1Offset = offset + delta - k2;
        if (k1Offset >= 0 && k1Offset < vectorLength && at(forward, k1Offset) != -1) {
          int32_t const x1 = at(forward, k1Offset);
          int32_t const y1 = offset + x1 - k1Offset;
          if (x1 >= length1 - x2) {
            _bisectSplit(text1, text2, x1, y1, deadline, output);
            return;
          }
        }
      }
    }
  }
  // Reached when time runs out or no meeting point was found. The result is coarse but still
  // spells both texts.
  output.push_back({kDiffDelete, text1});
  output.push_back({kDiffInsert, text2});
}

void DiffEngine::_bisectSplit(std::u32string const& text1, std::u32string const& text2, int32_t x, int32_t y,
                              std::clock_t deadline, DiffList& output) const {
  DiffList first;
  DiffList second;
  diffWithDeadline(text1.substr(0, static_cast<size_t>(x)), text2.substr(0, static_cast<size_t>(y)), false,
                   deadline, first);
  diffWithDeadline(text1.substr(static_cast<size_t>(x)), text2.substr(static_cast<size_t>(y)), false, deadline,
                   second);
  output.splice(output.end(), first);
  output.splice(output.end(), second);
}

size_t DiffEngine::commonPrefix(std::u32string_view a, std::u32string_view b) {
  size_t const n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) {
    ++i;
  }
  return i;
}

size_t DiffEngine::commonSuffix(std::u32string_view a, std::u32string_view b) {
  size_t const n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) {
    ++i;
  }
  return i;
}

// Finds the longest end of a that is also a start of b. The order of the arguments matters, which
// is why the semantic clean-up calls it both ways.
size_t DiffEngine::commonOverlap(std::u32string_view a, std::u32string_view b) {
  if (a.empty() || b.empty()) {
    return 0;
  }
  if (a.size() > b.size()) {
    a = a.substr(a.size() - b.size());
  } else if (a.size() < b.size()) {
    b = b.substr(0, a.size());
  }
  size_t const length = std::min(a.size(), b.size());
  if (a == b) {
    return length;
  }
  size_t best = 0;
  size_t k = 1;
  while (k <= length) {
    std::u32string_view const pattern = a.substr(a.size() - k);
    size_t const found = b.find(pattern);
    if (found == std::u32string_view::npos) {
      return best;
    }
    // A longer overlap must contain the pattern, so it is at least found code points longer and
    // shorter lengths can be skipped. For "1ab" and "abc", "b" is found at 1, k becomes 2, "ab"
    // matches, and "1ab" is not found, giving 2.
    k += found;
    if (k > length) {
      return best;
    }
    if (found == 0 || a.substr(a.size() - k) == b.substr(0, k)) {
      best = k;
      ++k;
    }
  }
  return best;
}

std::optional<DiffEngine::HalfMatch> DiffEngine::halfMatch(std::u32string const& text1,
                                                            std::u32string const& text2) const {
  bool const firstLonger = text1.size() > text2.size();
  std::u32string const& longer = firstLonger ? text1 : text2;
  std::u32string const& shorter = firstLonger ? text2 : text1;
  // The common part must be at least half of the longer text, which is impossible if the shorter
  // one is less than half as long.
  if (longer.size() < 4 || shorter.size() * 2 < longer.size()) {
    return std::nullopt;
  }
  // Seeds a quarter long are taken from the second and third quarters; for 12 code points they
  // start at 3 and 6 and are 3 long. A common part of 6 or more has to cover one of them.
  auto first = _halfMatchAt(longer, shorter, (longer.size() + 3) / 4);
  auto second = _halfMatchAt(longer, shorter, (longer.size() + 1) / 2);
  std::optional<HalfMatch> best;
  if (!first && !second) {
    return std::nullopt;
  } else if (!second) {
    best = first;
  } else if (!first) {
    best = second;
  } else {
    best = first->common.size() > second->common.size() ? first : second;
  }
  if (!firstLonger) {
    // The parts were found as longer/shorter; here text2 is the longer one.
    std::swap(best->text1Before, best->text2Before);
    std::swap(best->text1After, best->text2After);
  }
  return best;
}

std::optional<DiffEngine::HalfMatch> DiffEngine::_halfMatchAt(std::u32string const& longer,
                                                               std::u32string const& shorter, size_t i) {
  // The minimum length of 4 checked in halfMatch keeps the seed from being empty.
  std::u32string const seed = longer.substr(i, longer.size() / 4);
  HalfMatch best;
  size_t j = shorter.find(seed);
  while (j != std::u32string::npos) {
    // The prefix grows right from the seed's start and the suffix grows left from it, so together
    // they form one unbroken common part.
    size_t const prefix = commonPrefix(std::u32string_view(longer).substr(i), std::u32string_view(shorter).substr(j));
    size_t const suffix =
        commonSuffix(std::u32string_view(longer).substr(0, i), std::u32string_view(shorter).substr(0, j));
    if (best.common.size() < suffix + prefix) {
      best.common = shorter.substr(j - suffix, suffix + prefix);
      best.text1Before = longer.substr(0, i - suffix);
      best.text1After = longer.substr(i + prefix);
      best.text2Before = shorter.substr(0, j - suffix);
      best.text2After = shorter.substr(j + prefix);
    }
    // Advancing by one rather than by the seed's length also finds occurrences that overlap.
    j = shorter.find(seed, j + 1);
  }
  if (best.common.size() * 2 >= longer.size()) {
    return best;
  }
  return std::nullopt;
}

void DiffEngine::cleanupMerge(DiffList& diffs) {
  DiffVector vector = diffToVector(diffs);
  diffCleanupMergeVector(vector);
  diffFromVector(vector, diffs);
}

void DiffEngine::cleanupSemantic(DiffList& diffs) {
  DiffVector vector = diffToVector(diffs);
  diffCleanupSemanticVector(vector);
  diffFromVector(vector, diffs);
}

// Only edits with an equality directly on both sides are moved, so a list with unmerged
// neighbouring edits should go through cleanupMerge first.
void DiffEngine::cleanupSemanticLossless(DiffList& diffs) {
  DiffVector vector = diffToVector(diffs);
  diffCleanupSemanticLosslessVector(vector);
  diffFromVector(vector, diffs);
}

// Rates the boundary between two texts from 0, inside a word, to 6, at the edge of a text. The
// tests run from best to worst, so the first match decides: "end." before " Next" scores 3,
// although the whitespace test would also match with 2.
int DiffEngine::semanticScore(std::u32string_view one, std::u32string_view two) {
  if (one.empty() || two.empty()) {
    return 6;
  }
  char32_t const c1 = one.back();
  char32_t const c2 = two.front();
  bool const alphanumeric1 = diffIsAlphanumeric(c1);
  bool const alphanumeric2 = diffIsAlphanumeric(c2);
  bool const whitespace1 = !alphanumeric1 && diffIsWhitespace(c1);
  bool const whitespace2 = !alphanumeric2 && diffIsWhitespace(c2);
  bool const lineBreak1 = whitespace1 && (c1 == U'\n' || c1 == U'\r');
  bool const lineBreak2 = whitespace2 && (c2 == U'\n' || c2 == U'\r');
  if ((lineBreak1 && diffEndsWithBlankLine(one)) || (lineBreak2 && diffStartsWithBlankLine(two))) {
    return 5;
  }
  if (lineBreak1 || lineBreak2) {
    return 4;
  }
  if (!alphanumeric1 && !whitespace1 && whitespace2) {
    return 3;
  }
  if (whitespace1 || whitespace2) {
    return 2;
  }
  if (!alphanumeric1 || !alphanumeric2) {
    return 1;
  }
  return 0;
}

} // namespace zdc
