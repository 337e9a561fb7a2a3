// zd::ui::Font: fonts of the interface over QFont.
#include "ui/kit/appearance/KitFont.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QGuiApplication>
#include <QTextLayout>
#include <QStringList>
#include <cmath>
#include <iostream>

#include "ui/kit/appearance/TextTruncation.h"
#include "common/platform/Bundle.h"
#include "common/system/Log.h"
#include "platform/appkit/StringBridge.h"

namespace zd::ui {

QString systemFontFamily() { return QGuiApplication::font().family(); }

QFont qtFontAtPoints(QString const& family, double points, bool bold) {
  QFont font = QGuiApplication::font();
  if (!family.isEmpty()) {
    font.setFamily(family);
  }
  // One view point is one logical pixel: the size is given in pixels, not in Qt's DPI-bound points.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
  font.setBold(bold);
  return font;
}

Font::Font(QString family, double pointSize, bool bold) : _family(std::move(family)), _pointSize(pointSize), _bold(bold) {}

std::shared_ptr<Font> Font::fontWithNameAndSize(hxc::String const& name, double pointSize) {
  return std::make_shared<Font>(QString::fromStdString(name.getStdString()), pointSize, false);
}

std::shared_ptr<Font> Font::fontWithPlatformFont(QFont const& font) {
  double const size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
  return std::make_shared<Font>(font.family(), size, font.bold());
}

std::shared_ptr<Font> Font::systemFontAtSize(double pointSize) {
  return std::make_shared<Font>(systemFontFamily(), pointSize, false);
}

std::shared_ptr<Font> Font::systemMonospacedFontAtSize(double pointSize) {
  // Qt has no digit-only monospacing switch; the fixed-pitch system font gives even digits.
  return std::make_shared<Font>(QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), pointSize, false);
}

hxc::String Font::fontName() const { return hxc::String(_family.toStdString()); }

QFont const& Font::platformFont() const {
  if (!_platformFont) {
    QFont font = qtFontAtPoints(_family, _pointSize, _bold);
    bool const known = _family.isEmpty() ||
                       _family.compare(systemFontFamily(), Qt::CaseInsensitive) == 0 ||
                       _family.compare(QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), Qt::CaseInsensitive) == 0 ||
                       QFontDatabase::families().contains(_family, Qt::CaseInsensitive);
    if (!known) {
      std::cerr << "Failed to create platform font with name " << _family.toStdString() << "\n";
      font = qtFontAtPoints(QString(), _pointSize, _bold);
    }
    _platformFont = font;
  }
  return *_platformFont;
}

QFontMetricsF const& Font::metrics() const {
  if (!_metrics) {
    _metrics.emplace(platformFont());
  }
  return *_metrics;
}

double Font::lineHeight() const { return metrics().ascent() + metrics().descent() + metrics().leading(); }

double Font::oneLineHeight() const {
  if (_oneLineHeight <= 0) {
    // Measured as the labels lay a line out: a capital and a descender, as high as the font's
    // ascent and descent whatever the text.
    _oneLineHeight = std::max(lineHeight(), heightOfTextWithWidth(QStringLiteral("Xg"), 1e6));
  }
  return _oneLineHeight;
}

double Font::ascent() const { return metrics().ascent(); }

double Font::widthOfText(QString const& text) const {
  if (text.isEmpty()) {
    return 0;
  }
  // Laid out as the labels lay a line out. Qt's line breaking keeps a glyph on the line only
  // when its ink fits too: a last glyph that reaches past its advance (the 4 of many fonts)
  // needs that much more room, or a label exactly as wide as the advance moves it to a second
  // line and shows "1..." for "164". The ink of every glyph counts, fallback fonts included.
  QTextLayout layout(text, platformFont());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setNumColumns(static_cast<int>(text.size()) + 1);
  layout.endLayout();
  double width = std::max(metrics().horizontalAdvance(text), line.naturalTextWidth());
  for (QGlyphRun const& run : layout.glyphRuns()) {
    QRawFont const font = run.rawFont();
    QList<quint32> const glyphs = run.glyphIndexes();
    QList<QPointF> const positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      width = std::max(width, positions[i].x() + font.boundingRect(glyphs[i]).right());
    }
  }
  return width;
}

double Font::widthOfText(hxc::String const& text) const { return widthOfText(QString::fromStdString(text.getStdString())); }

double Font::heightOfTextWithWidth(QString const& text, double width) const {
  if (text.isEmpty()) {
    return 0;
  }
  // Laid out as the labels lay text out, so that a label this high shows every line.
  QTextLayout layout(text, platformFont());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(0.0, width));
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

std::shared_ptr<Font> Font::boldVersion() const {
  if (!_boldVersion) {
    if (_bold) {
      return std::const_pointer_cast<Font>(shared_from_this());
    }
    _boldVersion = std::make_shared<Font>(_family, _pointSize, true);
  }
  return _boldVersion;
}

std::shared_ptr<Font> Font::similarFontWithPointSize(double pointSize) const {
  if (pointSize == _pointSize) {
    return std::const_pointer_cast<Font>(shared_from_this());
  }
  return std::make_shared<Font>(_family, pointSize, _bold);
}

QString Font::truncateAlignmentForWidth(QString const& text, int32_t alignment, double width) const {
  auto fits = [this, width](QString const& candidate) { return widthOfText(candidate) <= width; };
  if (fits(text)) {
    return text;
  }
  QString const result = alignment == kAlignRight ? truncateHeadToFit(text, fits) : truncateTailToFit(text, fits);
  return result.isEmpty() ? QString::fromUtf16(kTruncationEllipsis) : result;
}

QString applicationFontFolder() {
  hxc::Bundle const& bundle = hxc::Bundle::main();
  QString const fonts = zdui::appkit::toQString(bundle.infoValue(hxc::String("ATSApplicationFontsPath")));
  QString const resources = zdui::appkit::toQString(bundle.resourcePath());
  if (fonts.isEmpty() || resources.isEmpty()) return {};
  return resources + QLatin1Char('/') + fonts;
}

std::vector<std::pair<QString, int>> registerApplicationFonts(QString const& folder) {
  std::vector<std::pair<QString, int>> registered;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return registered;
  QDir const root(folder);
  QStringList entries;
  QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) entries.append(it.next());
  entries.sort(); // one order, whatever the file system's
  for (QString const& path : entries) {
    QString const relative = root.relativeFilePath(path);
    QString const extension = QFileInfo(path).suffix();
    if (relative.startsWith(QLatin1Char('.')) || QFileInfo(path).isDir() ||
        (extension != QLatin1String("ttf") && extension != QLatin1String("otf"))) {
      continue;
    }
    int const id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
      ZDErr("Failed to register path: %@", zdui::appkit::toHXString(relative));
      continue;
    }
    registered.emplace_back(relative, id);
  }
  return registered;
}

} // namespace zd::ui
