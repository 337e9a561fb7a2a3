// The issue popover's content.
#include "ui/editor/ZDOSXIssueMiniView.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <cmath>

#include "core/appearance/Font.h"
#include "core/editor/EditorTheme.h"
#include "core/settings/Settings.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/utilities/ZDStringExtensions.h"

namespace zd {

namespace {

// The editor theme's font; when the system lacks its family, the system's monospaced face.
ui::FontPtr zdIssueMiniFont() {
  auto theme = Settings::sharedSettings()->resolvedEditorTheme();
  // A missing theme and a point size of zero or less both end at 12 points.
  double const size = theme && theme->font().pointSize() > 0 ? theme->font().pointSize() : 12;
  QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  if (theme && theme->font().name().length() > 0 &&
      QFontDatabase::hasFamily(QString::fromStdString(theme->font().name().getStdString()))) {
    family = QString::fromStdString(theme->font().name().getStdString());
  }
  // Sized as the editor sizes its text, so the popover reads like the lines beside it.
  QFont font(family);
  // The hint steers Qt towards another fixed-width face if it has to substitute the family.
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(size);
  // QFontInfo reports the pixel size of the font Qt resolved, so the point size follows the
  // screen's resolution: 12 points come to 16 pixels at 96 dpi.
  return ui::Font::fontWithNameAndSize(hxc::String(family.toStdString()), QFontInfo(font).pixelSize());
}

} // namespace

// Keeps the order of the list and closes each text with a newline; an empty list gives an empty
// string. Null entries are skipped and do not count towards the limit.
QString ZDOSXIssueMiniView::textForIssues(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& issues) {
  QString text;
  int appended = 0;
  for (auto const& issue : issues) {
    if (!issue) {
      continue;
    }
    // Tested before appending, so six issues give six lines and no mark, while a seventh non-null
    // one adds the mark and ends the loop.
    if (appended == kMaximumIssues) {
      text += ui::stringByEnsuringEllipsised(QStringLiteral("Truncated"));
      break;
    }
    text += QString::fromStdString(issue->text().getStdString()) + QLatin1Char('\n');
    ++appended;
  }
  return text;
}

ZDOSXIssueMiniView::ZDOSXIssueMiniView(std::vector<std::shared_ptr<ZendriTypesetIssue>> issues)
    : ZDOSXView(hxc::Rect(0, 0, kWidth, 10)) {
  ui::FontPtr const font = zdIssueMiniFont();
  QString const text = textForIssues(issues);
  double const height = font->heightOfTextWithWidth(text, kWidth);
  // The height of 10 given to the base class was a placeholder until the text could be measured.
  // The frame must be set before bounds() is read, as the label's rectangle is derived from it.
  setFrame(hxc::Rect(0, 0, kWidth, height));
  hxc::Rect const bounds = this->bounds();
  _label = new ZDOSXLabel(hxc::Rect(bounds.origin.x + 10, bounds.origin.y, bounds.size.width - 20, bounds.size.height));
  // Lets the label follow when the controller's resizeEvent gives this view a new frame.
  _label->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _label->setFont(font);
  _label->setTextColour(ui::AppAppearance::defaultAppearance().primaryForegroundColour());
  _label->setText(text);
  _label->setTruncateWithEllipsis(true);
  _label->setMultiline(true);
  addSubview(_label);
}

ZDOSXIssueMiniViewController::ZDOSXIssueMiniViewController(std::vector<std::shared_ptr<ZendriTypesetIssue>> issues)
    : _issues(std::move(issues)) {}

void ZDOSXIssueMiniViewController::loadView() {
  _view = new ZDOSXIssueMiniView(_issues);
  _view->setParent(this);
  hxc::Size const size = _view->frame().size;
  // Rounded up so that a fractional height does not cut the last pixel row. _view is set by now,
  // so a resizeEvent caused by this call finds it.
  resize(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
}

ZDOSXIssueMiniView* ZDOSXIssueMiniViewController::view() {
  if (!_view) {
    loadView();
  }
  return _view;
}

hxc::Size ZDOSXIssueMiniViewController::recommendedSize() const {
  // The size is that of the laid-out view, so asking for it may have to build the view first; the
  // cast lets this const method do that.
  auto* self = const_cast<ZDOSXIssueMiniViewController*>(this);
  hxc::Size const size = self->view()->frame().size;
  return hxc::Size(std::ceil(size.width), std::ceil(size.height));
}

void ZDOSXIssueMiniViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize can arrive before the view has been made.
  if (_view) {
    _view->setFrame(hxc::Rect(0, 0, width(), height()));
  }
}

} // namespace zd
