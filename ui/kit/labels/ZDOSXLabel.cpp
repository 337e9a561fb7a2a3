// The label family: layout with QTextLayout, truncation, centring and drawing.
#include "ui/kit/labels/ZDOSXLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <cmath>
#include <limits>

#include "ui/kit/appearance/TextTruncation.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"

// ---- ZDAttributedString ----

QString ZDAttributedString::plainText() const {
  QString text;
  for (auto const& run : runs) {
    text += run.text;
  }
  return text;
}

ZDAttributedString ZDAttributedString::prefix(qsizetype length) const {
  ZDAttributedString result;
  result.alignment = alignment;
  qsizetype left = length;
  for (auto const& run : runs) {
    // The first run stays even when empty: an ellipsis appended to an empty prefix takes its
    // font and colour.
    if (left <= 0 && !result.runs.empty()) {
      break;
    }
    ZDTextRun part = run;
    part.text = run.text.left(left);
    left -= part.text.size();
    result.runs.push_back(std::move(part));
  }
  return result;
}

void ZDAttributedString::appendInLastAttributes(QString const& text) {
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (!it->text.isEmpty()) {
      it->text += text;
      return;
    }
  }
  if (runs.empty()) {
    runs.push_back(ZDTextRun{text, nullptr, nullptr});
  } else {
    runs.back().text += text;
  }
}

ZDAttributedString attributedStringWithBoldSubstring(QString const& text, QString const& substring) {
  auto const font = zd::ui::AppAppearance::defaultAppearance().normalFont();
  auto const bold = font->boldVersion();
  ZDAttributedString result;
  if (substring.isEmpty()) {
    result.runs.push_back(ZDTextRun{text, font, nullptr});
    return result;
  }
  qsizetype from = 0;
  for (;;) {
    qsizetype const found = text.indexOf(substring, from, Qt::CaseSensitive);
    if (found < 0) {
      break;
    }
    if (found > from) {
      result.runs.push_back(ZDTextRun{text.mid(from, found - from), font, nullptr});
    }
    result.runs.push_back(ZDTextRun{substring, bold, nullptr});
    from = found + substring.size();
  }
  if (from < text.size()) {
    result.runs.push_back(ZDTextRun{text.mid(from), font, nullptr});
  }
  return result;
}

// ---- Laying out ----

namespace {

struct ZDLabelFit {
  qsizetype fittedLength = 0;
  int lineCount = 0;
  double width = 0;
  double height = 0;
  bool whole = true;
};

QFont zdLabelDefaultFont(ZDAttributedString const& string) {
  for (auto const& run : string.runs) {
    if (run.font) {
      return run.font->platformFont();
    }
  }
  return zd::ui::qtFontAtPoints(QString(), 12, false);
}

// Fills the layout with the string and breaks it into the lines that fit the size.
ZDLabelFit zdLabelLayOut(QTextLayout& layout, ZDAttributedString const& string, bool whiteout, double width, double height) {
  QString const text = string.plainText();
  layout.clearLayout();
  layout.setText(text);
  layout.setFont(zdLabelDefaultFont(string));
  QList<QTextLayout::FormatRange> formats;
  qsizetype start = 0;
  for (auto const& run : string.runs) {
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(start);
    range.length = static_cast<int>(run.text.size());
    if (run.font) {
      range.format.setFont(run.font->platformFont());
    }
    if (whiteout) {
      range.format.setForeground(QColor(Qt::white));
    } else if (run.colour) {
      range.format.setForeground(run.colour->platformColour());
    }
    if (!whiteout && run.background) {
      range.format.setBackground(run.background->platformColour());
    }
    formats.push_back(range);
    start += run.text.size();
  }
  layout.setFormats(formats);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  switch (string.alignment) {
  case zd::ui::kAlignRight:
    option.setAlignment(Qt::AlignRight);
    break;
  case zd::ui::kAlignCentre:
    option.setAlignment(Qt::AlignHCenter);
    break;
  default:
    option.setAlignment(Qt::AlignLeft);
    break;
  }
  layout.setTextOption(option);
  ZDLabelFit fit;
  double y = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
      break;
    }
    line.setLineWidth(std::max(0.0, width));
    // The first line stays even when it is taller than the frame: a label shorter than its
    // font's line shows that line clipped rather than nothing (and truncation then judges
    // the text by its width alone).
    bool const tooTall = fit.lineCount > 0 && y + line.height() > height + 0.01;
    if (tooTall || line.naturalTextWidth() > width + 0.01) {
      break;
    }
    line.setPosition(QPointF(0, y));
    y += line.height();
    fit.fittedLength = line.textStart() + line.textLength();
    fit.width = std::max(fit.width, line.naturalTextWidth());
    ++fit.lineCount;
  }
  layout.endLayout();
  fit.height = y;
  fit.whole = fit.fittedLength >= text.size();
  return fit;
}

} // namespace

// ---- ZDOSXLabelBase ----

ZDOSXLabelBase::ZDOSXLabelBase(hxc::Rect const& frame) : ZDOSXView(frame) {
  setAccessibleName(QStringLiteral("Zendri Label Field"));
  setFocusPolicy(Qt::NoFocus);
  // Any new frame, a move included, lays the text out again.
  (void)addFrameObserver([this] { didChangeDrawParameters(); });
}

ZDOSXLabelBase::~ZDOSXLabelBase() = default;

void ZDOSXLabelBase::setVerticalAlignment(int32_t alignment) {
  if (alignment != _verticalAlignment) {
    _verticalAlignment = alignment;
    setNeedsDisplay();
  }
}

void ZDOSXLabelBase::setMultiline(bool multiline) {
  if (multiline != _multiline) {
    _multiline = multiline;
    didChangeDrawParameters();
  }
}

void ZDOSXLabelBase::setWhiteout(bool whiteout) {
  if (whiteout != _whiteout) {
    _whiteout = whiteout;
    didChangeDrawParameters();
  }
}

void ZDOSXLabelBase::setTruncateWithEllipsis(bool truncate) {
  if (truncate != _truncateWithEllipsis) {
    _truncateWithEllipsis = truncate;
    didChangeDisplayedString();
  }
}

void ZDOSXLabelBase::setHorizontalPadding(double padding) {
  _horizontalPadding = padding;
  setNeedsDisplay();
}

void ZDOSXLabelBase::setVerticalPadding(double padding) {
  _verticalPadding = padding;
  setNeedsDisplay();
}

hxc::Rect ZDOSXLabelBase::textRect() const {
  hxc::Rect const b = bounds();
  return hxc::Rect(_horizontalPadding, _verticalPadding, b.size.width - 2 * _horizontalPadding,
                   b.size.height - 2 * _verticalPadding);
}

hxc::Rect ZDOSXLabelBase::typesettingRect() const {
  hxc::Size const size = _multiline ? textRect().size : bounds().size;
  return hxc::Rect(0, 0, size.width, size.height);
}

void ZDOSXLabelBase::didChangeDisplayedString() {
  didChangeDrawParameters();
  setAccessibleDescription(displayedString().plainText());
}

void ZDOSXLabelBase::didChangeDrawParameters() {
  dropFrame();
  setNeedsDisplay();
}

void ZDOSXLabelBase::dropFrame() { _layout.reset(); }

void ZDOSXLabelBase::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  didChangeDrawParameters();
}

void ZDOSXLabelBase::buildLayout() {
  ++_layoutCount;
  hxc::Size const size = typesettingRect().size;
  ZDAttributedString string = displayedString();
  auto layout = std::make_unique<QTextLayout>();
  ZDLabelFit fit = zdLabelLayOut(*layout, string, _whiteout, size.width, size.height);
  if (_truncateWithEllipsis && !fit.whole) {
    QTextLayout probe;
    ZDAttributedString const original = string;
    QString const text = original.plainText();
    QString const ellipsis = QString::fromUtf16(zd::ui::kTruncationEllipsis);
    // The candidate texts are prefixes of the text followed by "...": judge each by laying it out.
    QString const shown = zd::ui::truncateTailToFit(text, [&](QString const& candidate) {
      ZDAttributedString trial;
      if (candidate.endsWith(ellipsis) && candidate.size() >= ellipsis.size()) {
        trial = original.prefix(candidate.size() - ellipsis.size());
        trial.appendInLastAttributes(ellipsis);
      } else {
        trial = original.prefix(candidate.size());
      }
      return zdLabelLayOut(probe, trial, _whiteout, size.width, size.height).whole;
    });
    if (shown.isEmpty()) {
      string = ZDAttributedString{};
    } else {
      string = original.prefix(shown.size() - ellipsis.size());
      string.appendInLastAttributes(ellipsis);
    }
    fit = zdLabelLayOut(*layout, string, _whiteout, size.width, size.height);
  }
  _fittingLength = fit.fittedLength;
  _lastFrameSize = hxc::Size(fit.width, fit.height);
  _layout = std::move(layout);
}

double ZDOSXLabelBase::requiredHeightForWidth(double width) const {
  double const padding = _multiline ? 2 * _verticalPadding : 0;
  double const lineWidth = _multiline ? width - 2 * _horizontalPadding : width;
  QTextLayout layout;
  return zdLabelLayOut(layout, displayedString(), _whiteout, lineWidth, std::numeric_limits<double>::max()).height + padding;
}

void ZDOSXLabelBase::layoutIfNeeded() {
  if (!_layout) {
    buildLayout();
  }
}

QString ZDOSXLabelBase::shownText() {
  layoutIfNeeded();
  return _layout->text().left(_fittingLength);
}

hxc::Rect ZDOSXLabelBase::shownLinesRect() {
  layoutIfNeeded();
  double offset = 0;
  if (_verticalAlignment == 1 || _verticalAlignment == 3) {
    offset = zdosx::snapCoordinate(this, (textRect().size.height - _lastFrameSize.height) * 0.5);
  }
  // The first line sits at the top of the layout rectangle, which starts at the padded origin;
  // centring moves the block down by half the free height (up, when there is none).
  double const top = _verticalPadding + typesettingRect().size.height - offset;
  return hxc::Rect(_horizontalPadding, top - _lastFrameSize.height, _lastFrameSize.width, _lastFrameSize.height);
}

void ZDOSXLabelBase::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  ZDOSXView::drawRect(painter, dirty);
  layoutIfNeeded();
  if (!_layout) {
    return;
  }
  hxc::Rect const lines = shownLinesRect();
  double const height = bounds().size.height;
  double const topInQt = height - (lines.origin.y + lines.size.height);
  painter.save();
  // Back to Qt's top-down coordinates for the text.
  painter.translate(0, height);
  painter.scale(1, -1);
  for (int i = 0; i < _layout->lineCount(); ++i) {
    QTextLine const line = _layout->lineAt(i);
    if (line.textStart() >= _fittingLength) {
      break;
    }
    line.draw(&painter, QPointF(_horizontalPadding, topInQt));
  }
  painter.restore();
}

// ---- ZDOSXLabel ----

ZDOSXLabel::ZDOSXLabel(hxc::Rect const& frame) : ZDOSXLabelBase(frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _font = appearance.smallFont();
  _textColour = appearance.primaryForegroundColour();
}

void ZDOSXLabel::setText(QString const& text) {
  if (text == _text) {
    return;
  }
  _text = text;
  didChangeDisplayedString();
}

void ZDOSXLabel::setFont(zd::ui::FontPtr font) {
  _font = std::move(font);
  didChangeDisplayedString();
}

void ZDOSXLabel::setTextColour(zd::ui::ColourPtr colour) {
  if (_textColour && colour && *_textColour == *colour) {
    return;
  }
  _textColour = std::move(colour);
  didChangeDisplayedString();
}

ZDAttributedString ZDOSXLabel::displayedString() const {
  ZDAttributedString string;
  string.runs.push_back(ZDTextRun{_text, _font, _textColour});
  int32_t const alignment = horizontalAlignment();
  string.alignment = alignment >= 0 && alignment <= 2 ? alignment : -1;
  return string;
}

QString ZDOSXLabel::description() const {
  return QStringLiteral("ZDOSXLabel(\"%1\", %2, %3)")
      .arg(_text, _font ? _font->family() : QString(), QString::asprintf("%p", static_cast<void const*>(_textColour.get())));
}

// ---- ZDOSXAttributedLabel and ZDOSXClickableLabel ----

void ZDOSXAttributedLabel::setAttributedString(ZDAttributedString string) {
  _attributedString = std::move(string);
  didChangeDisplayedString();
}

ZDOSXClickableLabel::ZDOSXClickableLabel(hxc::Rect const& frame) : ZDOSXLabel(frame) {
  setAccessibleName(QStringLiteral("button"));
}

void ZDOSXClickableLabel::mousePressEvent(QMouseEvent* event) {
  ZDOSXLabel::mousePressEvent(event);
  if (_clickHandler) {
    ClickHandler const handler = _clickHandler;
    handler(event);
  }
}
