// ZDEditorTextFinder: the search behind the editor's find bar, over the editor's text in UTF-16
// units. A plain search finds the text as typed (with or without case); a regular-expression
// search takes the pattern with ^ and $ at line ends, and a replacement template in which $0
// to $9 stand for the match and its groups and a backslash takes the next character as it
// stands. Empty matches are never counted (a pattern such as "x*" finds the runs of x).
//
// Plain value type; any thread, though the editor uses it on the main thread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/core/Range.h"

namespace zd {

struct ZDEditorFindOptions {
  QString pattern;
  bool caseSensitive = false;
  bool regularExpression = false;
};

class ZDEditorTextFinder {
public:
  explicit ZDEditorTextFinder(ZDEditorFindOptions options);

  [[nodiscard]] ZDEditorFindOptions const& options() const { return _options; }
  // Empty for a usable pattern; else why it is not (a regular expression that does not parse).
  [[nodiscard]] QString const& error() const { return _error; }

  // Every match in the text, in order; none for an empty or bad pattern. The search stops after
  // the limit (the count then reads as "at least").
  [[nodiscard]] std::vector<hxc::Range> matches(QString const& text, int64_t limit = 1000000) const;
  // The match to go to from a selection: forward, the first starting at or after the selection's
  // end (or after its start when the selection is empty), else the first of all (wrapped);
  // backward, the last ending at or before the selection's start, else the last of all.
  [[nodiscard]] static std::optional<size_t> nextMatch(std::vector<hxc::Range> const& matches,
                                                       hxc::Range const& selection, bool forward,
                                                       bool* wrapped = nullptr);
  // The index of the match the selection is exactly, if it is one.
  [[nodiscard]] static std::optional<size_t> matchAt(std::vector<hxc::Range> const& matches,
                                                     hxc::Range const& selection);
  // What a match is replaced by: the replacement as it stands for a plain search, the template
  // filled in for a regular expression. The match must be one this finder found in the text.
  [[nodiscard]] QString replacementFor(QString const& text, hxc::Range const& match, QString const& replacement) const;
  // The text of [from, to) with every match inside it replaced, and how many there were.
  [[nodiscard]] QString replacingAll(QString const& text, std::vector<hxc::Range> const& matches, int64_t from,
                                     int64_t to, QString const& replacement, int64_t* count) const;

private:
  ZDEditorFindOptions _options;
  QString _error;
};

} // namespace zd
