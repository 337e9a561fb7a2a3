// ZDEditorTextFinder: plain and regular-expression search and replacement templates.
#include "ui/editor/ZDEditorTextFinder.h"

#include <QRegularExpression>
#include <algorithm>

namespace zd {

namespace {

// The constructor, the search and the replacement all build their expression here, so a match is
// looked up again under the same flags that found it. With the multiline option ^ and $ also match
// at the line ends inside the text.
QRegularExpression zdFinderExpression(ZDEditorFindOptions const& options) {
  QRegularExpression::PatternOptions flags =
      QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
  if (!options.caseSensitive) {
    flags |= QRegularExpression::CaseInsensitiveOption;
  }
  return QRegularExpression(options.pattern, flags);
}

} // namespace

// Only a regular expression can set the error; once set, every search gives no matches. An empty
// pattern sets none, and finds nothing either.
ZDEditorTextFinder::ZDEditorTextFinder(ZDEditorFindOptions options) : _options(std::move(options)) {
  if (_options.regularExpression && !_options.pattern.isEmpty()) {
    QRegularExpression const expression = zdFinderExpression(_options);
    if (!expression.isValid()) {
      _error = expression.errorString();
    }
  }
}

// The ranges come out in ascending order and do not overlap, which the stepping, the binary search
// and the replacing below rely on.
std::vector<hxc::Range> ZDEditorTextFinder::matches(QString const& text, int64_t limit) const {
  std::vector<hxc::Range> found;
  // An empty pattern has to stop here: the plain search steps on by the pattern's length, and a
  // step of zero would find the same place until the limit.
  if (_options.pattern.isEmpty() || !_error.isEmpty()) {
    return found;
  }
  if (!_options.regularExpression) {
    Qt::CaseSensitivity const sensitivity = _options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype at = text.indexOf(_options.pattern, 0, sensitivity);
    while (at >= 0 && static_cast<int64_t>(found.size()) < limit) {
      found.emplace_back(at, static_cast<uint64_t>(_options.pattern.size()));
      // The search goes on after the match, not one character on: "aa" in "aaaa" is found at 0 and
      // 2, not at 1.
      at = text.indexOf(_options.pattern, at + _options.pattern.size(), sensitivity);
    }
    return found;
  }
  QRegularExpression const expression = zdFinderExpression(_options);
  QRegularExpressionMatchIterator it = expression.globalMatch(text);
  while (it.hasNext() && static_cast<int64_t>(found.size()) < limit) {
    QRegularExpressionMatch const match = it.next();
    // Empty matches, such as those of x* between other letters, are dropped and do not count
    // towards the limit.
    if (match.capturedLength() > 0) {
      found.emplace_back(match.capturedStart(), static_cast<uint64_t>(match.capturedLength()));
    }
  }
  return found;
}

std::optional<size_t> ZDEditorTextFinder::nextMatch(std::vector<hxc::Range> const& matches,
                                                    hxc::Range const& selection, bool forward, bool* wrapped) {
  if (wrapped != nullptr) {
    *wrapped = false;
  }
  if (matches.empty()) {
    return std::nullopt;
  }
  if (forward) {
    // Starting at the selection's end steps past a match that is selected: with 5 to 8 selected,
    // the next one starts at 8 or later.
    int64_t const from = selection.location + static_cast<int64_t>(selection.length);
    bool const empty = selection.length == 0;
    auto it = std::find_if(matches.begin(), matches.end(), [&](hxc::Range const& match) {
      return empty ? match.location >= selection.location : match.location >= from;
    });
    if (it != matches.end()) {
      return static_cast<size_t>(it - matches.begin());
    }
    if (wrapped != nullptr) {
      *wrapped = true;
    }
    return 0;
  }
  // Walked from the back, the first match ending at or before the selection's start is the nearest
  // one before it.
  auto it = std::find_if(matches.rbegin(), matches.rend(), [&](hxc::Range const& match) {
    return match.location + static_cast<int64_t>(match.length) <= selection.location;
  });
  if (it != matches.rend()) {
    // Turns the reverse iterator into a forward index: of three matches, the last has rend - it =
    // 3, so index 2.
    return static_cast<size_t>(matches.rend() - it - 1);
  }
  if (wrapped != nullptr) {
    *wrapped = true;
  }
  return matches.size() - 1;
}

std::optional<size_t> ZDEditorTextFinder::matchAt(std::vector<hxc::Range> const& matches, hxc::Range const& selection) {
  // Needs the matches sorted by location. The selection must then equal the match in length too.
  auto it = std::lower_bound(matches.begin(), matches.end(), selection.location,
                             [](hxc::Range const& match, int64_t at) { return match.location < at; });
  if (it != matches.end() && *it == selection) {
    return static_cast<size_t>(it - matches.begin());
  }
  return std::nullopt;
}

QString ZDEditorTextFinder::replacementFor(QString const& text, hxc::Range const& match,
                                           QString const& replacement) const {
  // In a plain search $ and backslash have no special meaning in the replacement.
  if (!_options.regularExpression) {
    return replacement;
  }
  // The match again, anchored where it was found, for its groups (look-behind sees the text
  // before it).
  QRegularExpression const expression = zdFinderExpression(_options);
  QRegularExpressionMatch const found = expression.match(text, static_cast<qsizetype>(match.location),
                                                         QRegularExpression::NormalMatch,
                                                         QRegularExpression::AnchorAtOffsetMatchOption);
  QString out;
  for (qsizetype i = 0; i < replacement.size(); ++i) {
    QChar const c = replacement[i];
    // A backslash makes the next character literal: \$1 gives $1, and \n gives the letter n. One
    // at the very end stays as it is.
    if (c == QLatin1Char('\\') && i + 1 < replacement.size()) {
      out += replacement[++i];
    } else if (c == QLatin1Char('$') && i + 1 < replacement.size() && replacement[i + 1].isDigit()) {
      // A single digit is read, so $12 is group 1 followed by a 2; $0 is the whole match.
      int const group = replacement[++i].digitValue();
      // A group past the last one captured adds nothing.
      if (found.hasMatch() && group <= found.lastCapturedIndex()) {
        out += found.captured(group);
      }
    } else {
      out += c;
    }
  }
  return out;
}

// Returns only the text of [from, to) with its matches replaced, not the whole text.
QString ZDEditorTextFinder::replacingAll(QString const& text, std::vector<hxc::Range> const& matches, int64_t from,
                                         int64_t to, QString const& replacement, int64_t* count) const {
  QString out;
  int64_t at = from;
  int64_t replaced = 0;
  for (hxc::Range const& match : matches) {
    int64_t const end = match.location + static_cast<int64_t>(match.length);
    // A match reaching over either bound is left as it was: with a range of 10 to 20, one from 18
    // to 22 is not replaced or counted.
    if (match.location < from || end > to) {
      continue;
    }
    out += text.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(match.location - at));
    // The groups are read from the unchanged text, so replacements already made do not shift the
    // offsets of later matches.
    out += replacementFor(text, match, replacement);
    at = end;
    ++replaced;
  }
  out += text.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(to - at));
  if (count != nullptr) {
    *count = replaced;
  }
  return out;
}

} // namespace zd
