// Grapheme-safe binary-search truncation.
#include "ui/kit/appearance/TextTruncation.h"

#include <QTextBoundaryFinder>

namespace zd::ui {

std::vector<qsizetype> graphemeBoundaries(QString const& text) {
  std::vector<qsizetype> boundaries;
  boundaries.push_back(0);
  if (text.isEmpty()) {
    return boundaries;
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(0);
  qsizetype position = finder.toNextBoundary();
  while (position > 0) {
    boundaries.push_back(position);
    position = finder.toNextBoundary();
  }
  if (boundaries.back() != text.size()) {
    boundaries.push_back(text.size());
  }
  return boundaries;
}

qsizetype largestFittingBoundary(std::vector<qsizetype> const& boundaries, std::function<bool(qsizetype)> const& fits) {
  if (boundaries.empty()) {
    return 0;
  }
  // Invariant: every index below low fits (index 0 is taken as the floor); high is the first
  // index known not to fit.
  std::size_t low = 0;
  std::size_t high = boundaries.size();
  while (high - low > 1) {
    std::size_t const middle = low + (high - low) / 2;
    if (fits(boundaries[middle])) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return boundaries[low];
}

QString truncateTailToFit(QString const& text, std::function<bool(QString const&)> const& fits) {
  if (text.isEmpty() || fits(text)) {
    return text;
  }
  QString const ellipsis = QString::fromUtf16(kTruncationEllipsis);
  QString rest = text;
  if (rest.endsWith(ellipsis)) {
    rest.chop(ellipsis.size());
  }
  if (rest.isEmpty()) {
    return QString();
  }
  // The text did not fit whole, so at least one grapheme of rest goes: the candidates are the
  // strict prefixes of rest.
  auto boundaries = graphemeBoundaries(rest);
  boundaries.pop_back();
  if (!fits(ellipsis)) {
    return QString();
  }
  qsizetype const cut = largestFittingBoundary(boundaries, [&](qsizetype length) { return fits(rest.left(length) + ellipsis); });
  return rest.left(cut) + ellipsis;
}

QString truncateHeadToFit(QString const& text, std::function<bool(QString const&)> const& fits) {
  if (text.isEmpty() || fits(text)) {
    return text;
  }
  QString const ellipsis = QString::fromUtf16(kTruncationEllipsis);
  auto const forward = graphemeBoundaries(text);
  // Keep k graphemes from the end: boundaries measured as kept lengths.
  std::vector<qsizetype> kept;
  kept.reserve(forward.size());
  for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
    kept.push_back(text.size() - *it);
  }
  if (kept.size() > 1) {
    kept.pop_back(); // not the whole text: it did not fit
  }
  qsizetype const length = largestFittingBoundary(kept, [&](qsizetype count) { return fits(ellipsis + text.right(count)); });
  return ellipsis + text.right(length);
}

} // namespace zd::ui
