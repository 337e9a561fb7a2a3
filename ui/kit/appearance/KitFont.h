// zd::ui::Font: the interface's font value, held by shared pointer: a family name and a size in
// points (one point is one unit of view geometry, a logical pixel for Qt), with the QFont made on
// first use and kept, its bold version kept, and measuring and truncation of text.
//
// The system font is the application's font (QGuiApplication::font), which is the desktop's
// interface font unless the application was given another: Noto Sans on KDE Plasma, Cantarell
// on GNOME, DejaVu Sans on a bare Debian. Their lines differ in height by a fifth at one size,
// so views that show text take their heights from the font they draw with (oneLineHeight),
// never from a pixel count that fits one of them.
//
// The core has its own plain zd::Font (a name and a size it stores in settings); this one is the
// interface's and draws.
//
// Threads: made anywhere; the QFont, measuring and the bold version on the main thread.
#pragma once

#include <utility>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>

#include "common/core/String.h"

namespace zd::ui {

// Horizontal alignment of the interface: 0 right, 1 left, 2 centred.
enum EHorizontalAlignment : int32_t { kAlignRight = 0, kAlignLeft = 1, kAlignCentre = 2 };

class Font : public std::enable_shared_from_this<Font> {
public:
  [[nodiscard]] static std::shared_ptr<Font> fontWithNameAndSize(hxc::String const& name, double pointSize);
  [[nodiscard]] static std::shared_ptr<Font> fontWithPlatformFont(QFont const& font);
  [[nodiscard]] static std::shared_ptr<Font> systemFontAtSize(double pointSize);
  // The system font with digits of one width (tabular figures).
  [[nodiscard]] static std::shared_ptr<Font> systemMonospacedFontAtSize(double pointSize);

  [[nodiscard]] hxc::String fontName() const;
  [[nodiscard]] QString const& family() const { return _family; }
  [[nodiscard]] double pointSize() const { return _pointSize; }

  // The QFont of that family and size; a family the system does not know gives the system
  // font of that size (logged once per font).
  [[nodiscard]] QFont const& platformFont() const;
  [[nodiscard]] double lineHeight() const;
  // The height a label needs to show one line of this font whole: the height of a laid-out
  // line (ascent and descent rounded up to whole points), at least lineHeight.
  [[nodiscard]] double oneLineHeight() const;
  // The designed height of a view holding one line, raised to oneLineHeight where the font's
  // line is taller: a design measured on a font with short lines keeps its look there, and a
  // font with taller lines gets the room it needs.
  [[nodiscard]] double oneLineHeightAtLeast(double designed) const { return std::max(designed, oneLineHeight()); }
  [[nodiscard]] double ascent() const;
  // The width of the text on one line, without size limit: its advance, or more where the ink
  // of a glyph reaches past it. A single-line label that wide shows the text whole (a label as
  // wide as the bare advance may not: Qt breaks a line before a last glyph whose ink does not
  // fit). 0 for an empty text.
  [[nodiscard]] double widthOfText(QString const& text) const;
  [[nodiscard]] double widthOfText(hxc::String const& text) const;
  // The height of the text broken into lines no wider than width.
  [[nodiscard]] double heightOfTextWithWidth(QString const& text, double width) const;
  // The bold font of the same size, made once; the font itself when no bold face exists.
  [[nodiscard]] std::shared_ptr<Font> boldVersion() const;
  [[nodiscard]] std::shared_ptr<Font> similarFontWithPointSize(double pointSize) const;
  // The text shortened with "..." to fit the width: the end cut for alignment 1 and 2, the start
  // for 0 (right). Whole graphemes are removed, the cut found by binary search. When nothing
  // fits, "..." alone.
  [[nodiscard]] QString truncateAlignmentForWidth(QString const& text, int32_t alignment, double width) const;

  Font(QString family, double pointSize, bool bold);

private:
  QString _family;
  double _pointSize;
  bool _bold;
  [[nodiscard]] QFontMetricsF const& metrics() const;

  mutable std::optional<QFont> _platformFont;
  mutable std::optional<QFontMetricsF> _metrics;
  mutable double _oneLineHeight = 0;
  mutable std::shared_ptr<Font> _boldVersion;
};

// A QFont of the family at a size in view points.
[[nodiscard]] QFont qtFontAtPoints(QString const& family, double points, bool bold);
// The family of the interface's text: the application's font's.
[[nodiscard]] QString systemFontFamily();

// The folder of the fonts that ship with the application: the bundle's resources joined with
// the bundle information's "ATSApplicationFontsPath"; empty when the information names none.
[[nodiscard]] QString applicationFontFolder();
// Registers for this process every font file of the folder and its subfolders whose extension is
// exactly "ttf" or "otf", skipping entries whose path inside the folder begins with "."; each one
// that cannot be registered writes "Failed to register path: " and its path inside the folder
// to the error stream. The program does this at start-up in the test build mode only, after the
// Qt application exists. Answers the registered files' paths inside the folder with their ids.
std::vector<std::pair<QString, int>> registerApplicationFonts(QString const& folder);

} // namespace zd::ui
