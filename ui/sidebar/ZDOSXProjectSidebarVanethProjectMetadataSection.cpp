/*
 * Shows one project record as a vertical stack of labels and buttons that is laid out by hand.
 * updateProject writes the record's texts and then calls layOut, which measures them at the
 * current width and places the rows; a change of size repeats only layOut. The two measured
 * heights are kept for requiredHeight(), so an owner that sizes the section must read that after
 * an update, not before.
 */
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectMetadataSection.h"

#include <QFontMetricsF>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

namespace {

// The box is 100000 high so that height never limits the wrapping, and a width below 1 is raised
// to 1. Empty text gives 0, and the caller applies its own minimum.
double zdMetadataWrappedHeight(QFont const& font, QString const& text, double width) {
  if (text.isEmpty()) return 0;
  QRectF const box = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(width, 1.0), 100000),
                                                      Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  return box.height();
}

} // namespace

ZDOSXProjectSidebarVanethProjectMetadataSection::ZDOSXProjectSidebarVanethProjectMetadataSection(
    hxc::Rect const& frame, std::shared_ptr<zdw::Project> project, URLProvider urlProvider)
    : ZDOSXView(frame), _urlProvider(std::move(urlProvider)) {
  _privacyLabel = new QLabel(this);
  _privacyLabel->setAlignment(Qt::AlignCenter);
  // Short, as the Organiser's button for the same page: the sidebar is narrow.
  _webpageButton = new QPushButton(QStringLiteral("Open on the Web"), this);
  _webpageButton->setToolTip(QStringLiteral("Open project's homepage in the Zendri web service..."));
  QObject::connect(_webpageButton, &QPushButton::clicked, this, [this] { openWebpageButtonPressed(); });
  QFont bold = font();
  bold.setBold(true);
  _titleCaption = new QLabel(QStringLiteral("Title"), this);
  _titleCaption->setFont(bold);
  _titleField = new QLabel(this);
  _titleField->setWordWrap(true);
  _titleField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  _descriptionCaption = new QLabel(QStringLiteral("Description"), this);
  _descriptionCaption->setFont(bold);
  _descriptionFieldScrollView = new QScrollArea(this);
  _descriptionFieldScrollView->setFrameShape(QFrame::NoFrame);
  _descriptionFieldScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _descriptionFieldScrollView->setWidgetResizable(true);
  // Made without a parent, because setWidget below gives the label to the scroll area, which then
  // owns it.
  _descriptionField = new QLabel();
  _descriptionField->setWordWrap(true);
  _descriptionField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // As plain text, markup in a description is shown as typed, and the height measured from the raw
  // text fits what is drawn.
  _descriptionField->setTextFormat(Qt::PlainText);
  _titleField->setTextFormat(Qt::PlainText);
  _descriptionFieldScrollView->setWidget(_descriptionField);
  _editButton = new QPushButton(QStringLiteral("Edit"), this);
  updateProject(std::move(project));
}

void ZDOSXProjectSidebarVanethProjectMetadataSection::updateProject(std::shared_ptr<zdw::Project> project) {
  _project = std::move(project);
  // False without a project, so the label then reads Private Project.
  bool const isPublic = _project && _project->is_public;
  // The padlock only where the label's fonts can draw it (no empty box in its place).
  char32_t const padlock = isPublic ? U'\U0001F513' : U'\U0001F512';
  QString const words = isPublic ? QStringLiteral("Public Project") : QStringLiteral("Private Project");
  bool const drawable = QFontMetrics(_privacyLabel->font()).inFontUcs4(padlock);
  _privacyLabel->setText(drawable ? QString::fromUcs4(&padlock, 1) + QLatin1Char(' ') + words : words);
  _titleField->setText(_project ? zdui::appkit::toQString(_project->title) : QString());
  _descriptionField->setText(_project ? zdui::appkit::toQString(_project->description) : QString());
  layOut();
  _descriptionFieldScrollView->verticalScrollBar()->setValue(0);
}

void ZDOSXProjectSidebarVanethProjectMetadataSection::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  layOut();
}

// With bounds 210 wide, the rows are 200 wide. A description measuring 14 gives 14 + 5 = 19,
// raised to 20; one of 300 gives 305, cut to 150, and the rest scrolls.
void ZDOSXProjectSidebarVanethProjectMetadataSection::layOut() {
  double const width = std::max(bounds().size.width - 10, 1.0);
  _titleHeight = std::max(14.0, zdMetadataWrappedHeight(_titleField->font(), _titleField->text(), width));
  double const description = zdMetadataWrappedHeight(_descriptionField->font(), _descriptionField->text(), width) + 5;
  _descriptionTileHeight = std::clamp(description, 20.0, 150.0);
  // Rows from the top, in widget coordinates.
  int y = 0;
  // Fills the next row and moves y down by the row's full height. The gap top is taken out of that
  // height: place(_webpageButton, 30, 4) makes a button 26 high at y + 4 and still advances 30.
  auto place = [&](QWidget* widget, double height, double top = 0) {
    widget->setGeometry(5, y + static_cast<int>(top), static_cast<int>(width), static_cast<int>(height - top));
    y += static_cast<int>(height);
  };
  place(_privacyLabel, 30);
  place(_webpageButton, 30, 4);
  // Narrower than its title, the button shows its start and an ellipsis rather than clipping
  // both ends; the tooltip has the whole.
  QString const title = QStringLiteral("Open on the Web");
  // The full title is elided afresh each time, so a button that grows wider gets its whole title
  // back.
  int const room = std::max(0, static_cast<int>(width) - 2 * _webpageButton->style()->pixelMetric(QStyle::PM_ButtonMargin) - 8);
  _webpageButton->setText(QFontMetrics(_webpageButton->font()).elidedText(title, Qt::ElideRight, room));
  place(_titleCaption, 20, 4);
  place(_titleField, _titleHeight);
  place(_descriptionCaption, 20, 4);
  place(_descriptionFieldScrollView, _descriptionTileHeight);
  // The fixed rows above take 30 + 30 + 20 + 20 = 100 and this button 20; the 125 in
  // requiredHeight() leaves 5 below it. Change a row's height and that sum together.
  _editButton->setGeometry(5, y, 40, 20);
}

void ZDOSXProjectSidebarVanethProjectMetadataSection::openWebpageButtonPressed() {
  if (!_project || !_urlProvider) return;
  // Asked for at the click and not stored, so the address is the one the provider gives at that
  // moment.
  hxc::String const address = _urlProvider(_project);
  QUrl const url(zdui::appkit::toQString(address));
  if (address.length() == 0 || !url.isValid()) return;
  (void)zd::ui::openLinkWithDesktop(url);
}
