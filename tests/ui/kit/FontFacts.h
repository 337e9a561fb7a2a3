// What a test may ask of the machine's fonts without naming one: whether a font draws every
// character at one width, and whether the machine has any such font. (Qt's fixedPitch flags
// follow the font's tables, which some monospaced fonts, Noto Sans Mono among them, leave
// unset.)
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace zd::test {

// Whether the font draws narrow and wide letters at one width.
inline bool drawsMonospaced(QFont const& font) {
  QFontMetricsF const metrics(font);
  return metrics.horizontalAdvance(QStringLiteral("iiiiii")) == metrics.horizontalAdvance(QStringLiteral("MMMMMM"));
}

// Whether the machine has a monospaced font: what it gives for the generic monospaced family.
inline bool machineHasMonospacedFont() {
  QFont font(QStringLiteral("monospace"));
  font.setStyleHint(QFont::TypeWriter);
  return drawsMonospaced(font);
}

} // namespace zd::test
