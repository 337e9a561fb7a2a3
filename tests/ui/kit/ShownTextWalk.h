// A walk over every visible view of a window that holds text, finding the texts a person cannot
// read whole: a label or badge with a text that shows nothing, that loses lines it has no room
// for (a label that does not shorten its text with "..."), that shortens with "..." a text no
// wider than its frame (a label its owner sized to the text), that shortens a text wrapped over
// several lines at its last shown line (a description in a row too low for it), that shortens a
// one-line text where the window has room for it whole, or whose lines pass its bounds or
// a parent's (cut at the top or the bottom), and a Qt label, button, pop-up or field lower than
// its font's line. Views inside a scroll area or an outline (which scrolls its rows by moving
// them) are judged against their own frames only: scrolling cuts them by design.
//
// Sizes are the font's each view draws with, so the walk holds on any font the machine has.
//
//   for (auto const& problem : shownTextProblems(window)) ADD_FAILURE() << problem;
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <string>
#include <typeinfo>
#include <vector>

#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"

namespace zd::test {

// Half a point either way: the layout rounds coordinates to the device pixel grid.
inline constexpr double kShownTextTolerance = 0.51;

// Where the view sits: its class and its ancestors' classes up to the window.
inline std::string shownTextPlace(QWidget const* view) {
  std::string place;
  for (QWidget const* w = view; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (!place.empty()) place += " < ";
    place += typeid(*w).name();
    if (!w->objectName().isEmpty()) place += "(" + w->objectName().toStdString() + ")";
  }
  return place;
}

// Whether the view lies in a scroll area's viewport or in an outline's rows.
inline bool shownTextScrolls(QWidget const* view) {
  for (QWidget const* w = view->parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    if (auto const* area = qobject_cast<QAbstractScrollArea const*>(w->parentWidget()); area && area->viewport() == w) {
      return true;
    }
    if (dynamic_cast<ZDOSXOutlineView const*>(w) != nullptr) return true;
  }
  return false;
}

// The advance of the string on one unbroken line, in the fonts of its runs (the default, the
// first run's font, for runs without one): the glyphs' advances, whatever ink reaches past them.
inline double shownTextOneLineAdvance(ZDAttributedString const& string) {
  QFont base = QGuiApplication::font();
  for (auto const& run : string.runs) {
    if (run.font) {
      base = run.font->platformFont();
      break;
    }
  }
  double advance = 0;
  for (auto const& run : string.runs) {
    advance += QFontMetricsF(run.font ? run.font->platformFont() : base).horizontalAdvance(run.text);
  }
  return advance;
}

// Whether the text, one line of it, is no wider than the width the label lays it out in (half
// a point of rounding allowed).
inline bool shownTextFitsOneLine(ZDOSXLabelBase& label, QString const& text) {
  for (QChar const c : text) {
    if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) return false;
  }
  return shownTextOneLineAdvance(label.displayedString()) <= label.typesettingRect().size.width + kShownTextTolerance;
}

// Whether the label shows its text on more than one line: its frame holds two lines of its
// font or more (a label one line high shortens a long title or path on that line by design).
inline bool shownTextWrapsOverLines(ZDOSXLabelBase& label) {
  QFont font = QGuiApplication::font();
  for (auto const& run : label.displayedString().runs) {
    if (run.font) {
      font = run.font->platformFont();
      break;
    }
  }
  return label.typesettingRect().size.height >= 2 * QFontMetricsF(font).height() - kShownTextTolerance;
}

// Whether the window has room for the whole of a single-line text the label shortens: its frame
// widened to the text's advance (on the side its alignment grows to) meets no other visible view
// and stays within the window, perhaps after its parents widen too (a parent that clips the label
// but has empty space beside it in its own parent, as a palette tile in its grid cell).
inline bool shownTextWindowHasRoom(ZDOSXLabelBase& label) {
  double const needed = shownTextOneLineAdvance(label.displayedString()) + 2 * label.horizontalPadding() + 1;
  double const extra = needed - label.width();
  if (extra <= kShownTextTolerance) return false;
  QRectF grown(0, 0, label.width(), label.height());
  switch (label.horizontalAlignment()) {
  case 0: grown.setLeft(-extra); break;
  case 2: grown.adjust(-extra / 2, 0, extra / 2, 0); break;
  default: grown.setRight(label.width() + extra); break;
  }
  QWidget const* child = &label;
  for (QWidget const* parent = label.parentWidget(); parent != nullptr && !child->isWindow(); parent = parent->parentWidget()) {
    grown.translate(child->pos());
    for (QObject const* object : parent->children()) {
      auto const* sibling = qobject_cast<QWidget const*>(object);
      if (sibling == nullptr || sibling == child || sibling->isWindow() || !sibling->isVisible()) continue;
      if (QRectF(sibling->geometry()).adjusted(0.5, 0.5, -0.5, -0.5).intersects(grown)) return false;
    }
    if (QRectF(0, 0, parent->width(), parent->height()).adjusted(-kShownTextTolerance, -kShownTextTolerance, kShownTextTolerance,
                                                                  kShownTextTolerance)
            .contains(grown)) {
      return true;
    }
    child = parent;
  }
  return false;
}

// The problems of one label (none when its text is empty or it shows it whole).
inline void shownTextCheckLabel(ZDOSXLabelBase& label, std::vector<std::string>& problems) {
  QString const text = label.displayedString().plainText();
  if (text.trimmed().isEmpty()) return;
  std::string const what = "\"" + text.left(60).toStdString() + "\" in " + shownTextPlace(&label);
  QString const shown = label.shownText();
  if (shown.isEmpty()) {
    problems.push_back("shows nothing of " + what + " (" + std::to_string(label.bounds().size.width) + " x " +
                       std::to_string(label.bounds().size.height) + ")");
    return;
  }
  // A label that does not shorten its text with "..." shows all of it or has lost some lines.
  if (!label.truncateWithEllipsis() && shown.size() < text.size() && !text.mid(shown.size()).trimmed().isEmpty()) {
    problems.push_back("loses the end of " + what + ": shows \"" + shown.right(30).toStdString() + "\" in " +
                       std::to_string(label.bounds().size.width) + " x " + std::to_string(label.bounds().size.height));
    return;
  }
  // A label that shortens a text no wider than its frame was sized to the text by a measure that
  // does not say what the label needs (a label meant to shorten a path or a long title has a
  // text wider than its frame).
  if (label.truncateWithEllipsis() && shown != text && shownTextFitsOneLine(label, text)) {
    problems.push_back("shortens " + what + " to \"" + shown.toStdString() + "\": " +
                       std::to_string(shownTextOneLineAdvance(label.displayedString())) + " wide in a frame " +
                       std::to_string(label.typesettingRect().size.width) + " wide");
    return;
  }
  // A single-line text shortened where the window has room for it whole: its owner could have
  // given the label the width (a palette name cut in a tile narrower than its grid cell).
  if (label.truncateWithEllipsis() && shown != text && !shownTextWrapsOverLines(label) && shownTextWindowHasRoom(label)) {
    problems.push_back("shortens " + what + " to \"" + shown.toStdString() + "\" where the window has room: " +
                       std::to_string(shownTextOneLineAdvance(label.displayedString())) + " wide in a frame " +
                       std::to_string(label.width()) + " wide");
    return;
  }
  // A label that wraps its text over more than one line and shortens it at its last shown line
  // was given fewer lines than the text needs at its width: its owner sized it by a measure that
  // does not say what the label needs (a wrapping description in a row of fixed height).
  if (label.truncateWithEllipsis() && shown != text && shownTextWrapsOverLines(label)) {
    hxc::Size const frame = label.bounds().size;
    double const needed = label.requiredHeightForWidth(frame.width);
    if (needed > frame.height + kShownTextTolerance) {
      problems.push_back("shortens " + what + " at its last shown line to \"..." + shown.right(30).toStdString() +
                         "\": its lines need " + std::to_string(needed) + " in a frame " + std::to_string(frame.width) +
                         " x " + std::to_string(frame.height));
      return;
    }
  }
  hxc::Rect const lines = label.shownLinesRect();
  double const height = label.bounds().size.height;
  double const top = lines.origin.y + lines.size.height;
  if (lines.origin.y < -kShownTextTolerance || top > height + kShownTextTolerance) {
    problems.push_back("cuts " + what + ": lines " + std::to_string(lines.size.height) + " high in a frame " +
                       std::to_string(height) + " high");
    return;
  }
  if (shownTextScrolls(&label)) return;
  // The lines in Qt's coordinates (y down), then in each parent's.
  QRectF block(lines.origin.x, height - top, std::max(1.0, lines.size.width), lines.size.height);
  QWidget const* child = &label;
  for (QWidget const* parent = label.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    block.translate(child->pos());
    if (block.top() < -kShownTextTolerance || block.bottom() > parent->height() + kShownTextTolerance) {
      problems.push_back("cuts " + what + ": its lines pass the edge of " + typeid(*parent).name() + " (" +
                         std::to_string(parent->height()) + " high)");
      return;
    }
    if (parent->isWindow()) break;
    child = parent;
  }
}

// The problems of a Qt view holding one line of text (none for other views).
inline void shownTextCheckQtView(QWidget& view, std::vector<std::string>& problems) {
  QString text;
  double needed = 0;
  QFontMetricsF const metrics(view.font());
  if (auto* label = qobject_cast<QLabel*>(&view)) {
    text = label->text();
    if (text.isEmpty()) return;
    needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->minimumSizeHint().height();
    needed = std::min(needed, metrics.height() * std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1) +
                                  2 * (label->margin() + label->frameWidth()));
  } else if (auto* tool = qobject_cast<QToolButton*>(&view)) {
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly || tool->text().isEmpty()) return;
    text = tool->text();
    needed = metrics.height();
  } else if (auto* button = qobject_cast<QAbstractButton*>(&view)) {
    text = button->text();
    needed = metrics.height();
  } else if (auto* popup = qobject_cast<QComboBox*>(&view)) {
    text = popup->currentText();
    needed = metrics.height();
  } else if (auto* field = qobject_cast<QLineEdit*>(&view)) {
    text = field->text().isEmpty() ? field->placeholderText() : field->text();
    needed = metrics.height();
  }
  if (text.trimmed().isEmpty()) return;
  if (view.height() + kShownTextTolerance < needed) {
    problems.push_back("cuts \"" + text.left(60).toStdString() + "\" in " + shownTextPlace(&view) + ": " +
                       std::to_string(view.height()) + " high for a line " + std::to_string(needed) + " high");
  }
}

// Every text of the window's visible views that is not shown whole.
inline std::vector<std::string> shownTextProblems(QWidget* window) {
  std::vector<std::string> problems;
  if (window == nullptr) return problems;
  QList<QWidget*> views = window->findChildren<QWidget*>();
  views.prepend(window);
  for (QWidget* view : views) {
    if (!view->isVisibleTo(window) || view->width() <= 0) continue;
    if (view != window && view->isWindow()) continue;
    if (auto* label = dynamic_cast<ZDOSXLabelBase*>(view)) {
      shownTextCheckLabel(*label, problems);
    } else {
      shownTextCheckQtView(*view, problems);
    }
  }
  return problems;
}

} // namespace zd::test
