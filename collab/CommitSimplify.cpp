// Merging, ordering and trimming of runs of commits.
#include "collab/Commit.h"

namespace zdc {

namespace {

// Signed, so that differences of lengths and indexes can go below zero without wrapping.
int64_t commitSimplifyLength(hxc::String const& text) {
  return static_cast<int64_t>(text.length());
}

// Works on half-open ranges, so an empty inner range at either edge counts as contained.
bool commitSimplifyContains(int64_t outerStart, int64_t outerLength, int64_t innerStart,
                            int64_t innerLength) {
  return innerStart >= outerStart && innerStart + innerLength <= outerStart + outerLength;
}

} // namespace

// Cuts the text that both strings share at their ends. Replacing "abcd" with "abXd" at 10 loses
// the prefix "ab" and moves to 12, then loses the suffix "d", leaving "c" replaced by "X". Equal
// strings end up both empty.
bool Commit::trimCommit() {
  bool trimmed = false;
  uint64_t n = std::min(replacedString.length(), replacementString.length());
  uint64_t k = 0;
  while (k < n && replacedString[k] == replacementString[k]) {
    ++k;
  }
  if (k != 0) {
    replacedString.eraseToIndex(k);
    replacementString.eraseToIndex(k);
    replacementIndex += static_cast<int64_t>(k);
    trimmed = true;
  }
  // Measured again after the prefix is gone, so no character counts as both prefix and suffix:
  // "aa" to "aaa" becomes an insertion of one "a".
  uint64_t const replacedLength = replacedString.length();
  uint64_t const replacementLength = replacementString.length();
  n = std::min(replacedLength, replacementLength);
  k = 0;
  while (k < n && replacedString[replacedLength - 1 - k] == replacementString[replacementLength - 1 - k]) {
    ++k;
  }
  if (k != 0) {
    replacedString.eraseFromIndex(replacedLength - k);
    replacementString.eraseFromIndex(replacementLength - k);
    trimmed = true;
  }
  return trimmed;
}

// Folds a later commit into this one so that the result has the effect of both in turn. Both
// ranges are positions in the text between the two commits, where this one's replacement already
// stands. Returns false, with nothing changed, when a gap separates them.
bool Commit::absorbFollowingCommit(Commit const& following, bool checkParentage) {
  if (checkParentage && !following.isChildOf(*this)) {
    return false;
  }
  int64_t const s = replacementIndex;
  int64_t const sLength = commitSimplifyLength(replacementString);
  int64_t const sEnd = s + sLength;
  int64_t const f = following.replacementIndex;
  int64_t const fLength = commitSimplifyLength(following.replacedString);
  int64_t const fEnd = f + fLength;
  hxc::String const& A = replacedString;
  hxc::String const& B = replacementString;
  hxc::String const& R = following.replacedString;
  hxc::String const& N = following.replacementString;

  int64_t index = 0;
  // Built in locals because A and B refer to this commit's own strings, which must stay intact
  // until the result is complete.
  hxc::String replaced;
  hxc::String replacement;
  // Inserting "a" at 0 and then "b" at 1 meets here, since 0 + 1 == 1, and becomes an insertion of
  // "ab" at 0.
  if (sEnd == f) {
    index = s;
    replaced = A + R;
    replacement = B + N;
  } else if (fEnd == s) {
    index = f;
    replaced = R + A;
    replacement = N + B;
  } else if (commitSimplifyContains(s, sLength, f, fLength)) {
    // The later edit falls inside text this commit wrote, so the original text A is unaffected and
    // only the replacement changes.
    index = s;
    replaced = A;
    replacement = B;
    replacement.replace(static_cast<uint64_t>(f - s), static_cast<uint64_t>(fLength), N);
  } else if (commitSimplifyContains(f, fLength, s, sLength)) {
    // The later commit removes all that this one wrote, so A is put back to describe the original.
    // With "cat" to "dog" at 5 and "a dog!" removed at 3, the replaced text becomes "a cat!".
    index = f;
    replaced = R;
    replaced.replace(static_cast<uint64_t>(s - f), static_cast<uint64_t>(sLength), A);
    replacement = N;
  } else if (s <= f && f < sEnd && sEnd < fEnd) {
    // The ranges overlap at this commit's right end. For "abcd" written at 2 and "cdef" replaced
    // at 4, only "ef" is original text and only "ab" survives.
    index = s;
    replaced = A + R.substringFromIndex(static_cast<unsigned long>(sEnd - f));
    replacement = B.substringToIndex(static_cast<unsigned long>(f - s)) + N;
  } else if (f <= s && s < fEnd && fEnd < sEnd) {
    index = f;
    replaced = R.substringToIndex(static_cast<unsigned long>(s - f)) + A;
    replacement = N + B.substringFromIndex(static_cast<unsigned long>(fEnd - s));
  } else {
    return false;
  }
  replacementIndex = index;
  replacedString = replaced;
  replacementString = replacement;
  // The merged commit leads to the state after the later one, so it takes that one's revisions,
  // while its parent revisions stay its own.
  firmRevision = following.firmRevision;
  provisionalRevision = following.provisionalRevision;
  date = 0;
  return true;
}

// Rewrites other, made after this commit, as if it came before. Past this commit's replacement its
// index loses the length change: after "a" became "xyz" at 0, index 10 turns into 8. Ranges that
// touch give false and leave other unchanged.
bool Commit::internalRightLeftPass(Commit& other, bool checkLength) const {
  if (nullCommit() || other.nullCommit()) {
    return true;
  }
  if (other.replacementIndex + commitSimplifyLength(other.replacedString) < replacementIndex) {
    // An edit to the left keeps its index, but it would shift this commit if it changed the
    // length. With checkLength set, that case is refused.
    return !checkLength || other.replacementString.length() == other.replacedString.length();
  }
  if (other.replacementIndex <= replacementIndex + commitSimplifyLength(replacementString)) {
    return false;
  }
  other.replacementIndex += commitSimplifyLength(replacedString) - commitSimplifyLength(replacementString);
  return true;
}

// The mirror of internalRightLeftPass: other was made before this commit and is rewritten to come
// after it, so the length change is added.
bool Commit::internalLeftRightPass(Commit& other, bool checkLength) const {
  if (nullCommit() || other.nullCommit()) {
    return true;
  }
  if (other.replacementIndex + commitSimplifyLength(other.replacedString) < replacementIndex) {
    return !checkLength || other.replacementString.length() == other.replacedString.length();
  }
  if (other.replacementIndex <= replacementIndex + commitSimplifyLength(replacedString)) {
    return false;
  }
  other.replacementIndex += commitSimplifyLength(replacementString) - commitSimplifyLength(replacedString);
  return true;
}

bool Commit::orderCommits(std::vector<Commit>& commits) {
  if (commits.size() < 2) {
    return false;
  }
  bool anyExchanged = false;
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (size_t i = 0; i + 1 < commits.size(); ++i) {
      Commit& a = commits[i];
      Commit& b = commits[i + 1];
      if (b.replacementIndex >= a.replacementIndex) {
        continue;
      }
      // The second call is tried when the first refuses. With a at 10 and b turning one character
      // into three at 2, the first refuses because the length changes; the second moves a to 12,
      // and the two are swapped.
      if (a.internalRightLeftPass(b, true) || b.internalLeftRightPass(a, true)) {
        std::swap(commits[i], commits[i + 1]);
        exchanged = true;
        anyExchanged = true;
      }
    }
  }
  return anyExchanged;
}

// Repeats merging, ordering, trimming and dropping until a whole round changes nothing, since each
// step can open the way for another. Neighbours in the vector are taken as consecutive edits;
// their parentage is not checked.
void Commit::simplifyCommits(std::vector<Commit>& commits) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t i = 0; commits.size() >= 2 && i + 1 < commits.size(); ++i) {
      Commit merged = commits[i];
      if (merged.absorbFollowingCommit(commits[i + 1], false)) {
        commits[i] = merged;
        commits.erase(commits.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        changed = true;
        break;
      }
    }
    if (orderCommits(commits)) {
      changed = true;
    }
    for (auto& commit : commits) {
      if (commit.trimCommit()) {
        changed = true;
      }
    }
    // Runs backwards so that an erase does not shift the entries still to be visited.
    for (size_t i = commits.size(); i-- > 0;) {
      if (commits[i].nullCommit()) {
        commits.erase(commits.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
    }
  }
}

} // namespace zdc
