#include "ui/organiser/ZDOSXVanethProjectRows.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "common/system/ServerTable.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/utilities/ZDDateFormatter.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXPreferencesSet.h"
#include "web/Project.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

namespace {

ZDOSXLabel* zdOrgRowLabel(zd::ui::FontPtr const& font, zd::ui::ColourPtr const& colour) {
  auto* label = new ZDOSXLabel(hxc::Rect(0, 0, 5, 5));
  label->setFont(font);
  if (colour) label->setTextColour(colour);
  label->setTruncateWithEllipsis(true);
  label->setMultiline(false);
  label->setVerticalAlignment(1);
  label->setHorizontalAlignment(zd::ui::kAlignLeft);
  return label;
}

// A button in a host view of the given size, styled as text (or, with an icon, as an image).
QPushButton* zdOrgRowButton(ZDOSXPreferenceWidgetHost*& host, hxc::Size size, QString const& title, QString const& tooltip) {
  auto* button = new QPushButton(title);
  button->setToolTip(tooltip);
  button->setFont(zd::ui::AppAppearance::defaultAppearance().smallFont()->platformFont());
  host = new ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, size.width, size.height), button);
  return button;
}

} // namespace

// ---- Statistics ----------------------------------------------------------------------------------

ZDOSXOrganiserVanethProjectStatsViewSeparator::ZDOSXOrganiserVanethProjectStatsViewSeparator(double verticalPadding)
    : ZDOSXTile(hxc::Size(requiredWidth(), 20), ZDEdgeInsets{verticalPadding, 4.5, verticalPadding, 4.5},
                new ZDOSXView(hxc::Rect(0, 0, 1, 20 - 2 * verticalPadding))) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  if (auto* line = dynamic_cast<ZDOSXView*>(payload())) {
    line->setBorderWidth(appearance.standardBorderWidth());
    line->setBorderColour(appearance.borderColour());
    line->setBorderComponents(hxc::EBorderComponents(16));
  }
}

QString ZDOSXOrganiserVanethProjectStatsView::filesText(uint64_t count) {
  return QStringLiteral("%1 %2").arg(count).arg(zdOrgCapitalised(zdOrgLocalised(count == 1 ? "file" : "files")));
}

QString ZDOSXOrganiserVanethProjectStatsView::collaboratorsText(uint64_t count) {
  QString const number = count == 0 ? QStringLiteral("No") : QString::number(count);
  return QStringLiteral("%1 %2").arg(number, zdOrgCapitalised(zdOrgLocalised(count == 1 ? "collaborator" : "collaborators")));
}

QString ZDOSXOrganiserVanethProjectStatsView::creationText(int64_t timestamp) {
  return QStringLiteral("Created %1").arg(zd::ui::ZDDateFormatter::defaultFormatter().stringFromTimestamp(timestamp));
}

ZDOSXOrganiserVanethProjectStatsView::ZDOSXOrganiserVanethProjectStatsView(uint64_t fileCount, uint64_t collaboratorCount, int64_t creationDate)
    : ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  _filesLabel = zdOrgRowLabel(appearance.normalFont(), appearance.mediumForegroundColour());
  _collaboratorLabel = zdOrgRowLabel(appearance.normalFont(), appearance.mediumForegroundColour());
  _creationDateLabel = zdOrgRowLabel(appearance.normalFont(), appearance.mediumForegroundColour());
  _filesLabel->setText(filesText(fileCount));
  _collaboratorLabel->setText(collaboratorsText(collaboratorCount));
  _creationDateLabel->setText(creationText(creationDate));
  auto tileFor = [&appearance](ZDOSXLabel* label, QString const& text) {
    return std::make_shared<ZDOSXTile>(hxc::Size(std::ceil(appearance.normalFont()->widthOfText(text)) + 2, 0), ZDEdgeInsets{}, label);
  };
  setHeadTiles({tileFor(_filesLabel, _filesLabel->text()), std::make_shared<ZDOSXOrganiserVanethProjectStatsViewSeparator>(),
                tileFor(_collaboratorLabel, _collaboratorLabel->text()), std::make_shared<ZDOSXOrganiserVanethProjectStatsViewSeparator>(),
                tileFor(_creationDateLabel, _creationDateLabel->text())});
}

// ---- Row and cell data ---------------------------------------------------------------------------

ZDOSXVanethProjectsRowData::ZDOSXVanethProjectsRowData(std::shared_ptr<zdw::Project> project) : ZDOSXTableRowData(false) {
  setCells({std::make_shared<ZDOSXVanethProjectsCellData>(std::move(project))});
  setRowHeight({true, kRowHeight});
}

QImage ZDOSXVanethProjectsCellData::lockImage(bool open) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.6));
  // The shackle: closed over the body, or swung up and open to the right.
  QPainterPath shackle;
  double const left = open ? 7.5 : 4.5;
  shackle.moveTo(left, open ? 5.5 : 8);
  shackle.arcTo(QRectF(left, 1.5, 7, 7), 180, -180);
  shackle.lineTo(left + 7, 8);
  painter.drawPath(shackle);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
  return image;
}

ZDOSXVanethProjectsCellData::ZDOSXVanethProjectsCellData(std::shared_ptr<zdw::Project> project)
    : ZDOSXTableCellData(project ? zdui::appkit::toQString(project->title) : QString(), lockImage(project && project->is_public)),
      _project(std::move(project)) {
  if (!_project) return;
  // The same addresses the project manager gives; they need only the project and the service.
  _slug = QStringLiteral("/projects/") + zdui::appkit::toQString(_project->pub_id);
  // A project's page is on the deployment's web site; without one it has none.
  QString base = zdui::appkit::toQString(hxc::WebappURL());
  while (base.endsWith('/')) base.chop(1);
  if (!base.isEmpty()) _url = base + _slug;
}

bool ZDOSXVanethProjectsCellData::survivesFilter(QString const& filter) const {
  if (ZDOSXTableCellData::survivesFilter(filter)) return true;
  if (!_slug.isEmpty() && textContainsFilter(_slug, filter)) return true;
  QString const description = _project ? zdui::appkit::toQString(_project->description) : QString();
  return !description.isEmpty() && textContainsFilter(description, filter);
}

// ---- Cell view -----------------------------------------------------------------------------------

ZDOSXVanethProjectsCellView::ZDOSXVanethProjectsCellView(hxc::Rect const& frame) : ZDOSXTableCellView(frame) {}

ZDOSXVanethProjectsCellView::~ZDOSXVanethProjectsCellView() = default;

std::vector<ZDOSXLabel*> ZDOSXVanethProjectsCellView::primaryLabels() const {
  return _titleField ? std::vector<ZDOSXLabel*>{_titleField} : std::vector<ZDOSXLabel*>{};
}

std::vector<ZDOSXLabel*> ZDOSXVanethProjectsCellView::secondaryLabels() const {
  if (!_descriptionField) return {};
  std::vector<ZDOSXLabel*> labels{_descriptionField};
  for (auto* label : _statsView->labels()) labels.push_back(label);
  return labels;
}

QString ZDOSXVanethProjectsCellView::description() const {
  return QStringLiteral("{%1} %2").arg(QString::asprintf("%p", static_cast<void const*>(this)), _data ? _data->title() : QString());
}

bool ZDOSXVanethProjectsCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto const cell = std::dynamic_pointer_cast<ZDOSXVanethProjectsCellData>(value);
  if (!cell || !cell->project()) return false;
  if (_data == cell) return true;
  _data = cell;
  auto const& project = *cell->project();
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  // A row view shows one project for its life: the views are made once.
  if (_titleField == nullptr) {
    _iconView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10), ZDEdgeInsets{6, 0, 0, 0});
    _iconView->setVerticalAlignment(2);
    _iconView->setHorizontalAlignment(2);
    _titleField = zdOrgRowLabel(appearance.largeFont(), nullptr);
    _descriptionField = zdOrgRowLabel(appearance.normalFont(), nullptr);
    _descriptionField->setMultiline(true);
    _descriptionField->setVerticalAlignment(2);
    _statsView = new ZDOSXOrganiserVanethProjectStatsView(project.allFiles().size(), project.collaborations.size(), project.date_created);
    ZDOSXPreferenceWidgetHost* openHost = nullptr;
    ZDOSXPreferenceWidgetHost* webHost = nullptr;
    ZDOSXPreferenceWidgetHost* deleteHost = nullptr;
    _openButton = zdOrgRowButton(openHost, hxc::Size(50, 20), QStringLiteral("Open"), QStringLiteral("Open the project..."));
    _webPageButton = zdOrgRowButton(webHost, hxc::Size(130, 20), QStringLiteral("Open on the Web"),
                                    QStringLiteral("Open the project's page in your browser..."));
    _deleteButton = zdOrgRowButton(deleteHost, hxc::Size(20, 20), QString(), QStringLiteral("Delete the project..."));
    _deleteButton->setFlat(true);
    _deleteButton->setAccessibleName(QStringLiteral("Delete"));
    if (auto* artwork = zd::ArtworkManager::globalManager()) _deleteButton->setIcon(QIcon(QPixmap::fromImage(zdPrefsArtworkIcon(artwork->trashCan()))));
    QObject::connect(_openButton, &QPushButton::clicked, this, [this] { openProjectButtonPressed(); });
    QObject::connect(_webPageButton, &QPushButton::clicked, this, [this] { slugURLButtonPressed(); });
    QObject::connect(_deleteButton, &QPushButton::clicked, this, [this] { deleteProjectButtonPressed(); });
    _actionsTessellation = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal);
    ZDEdgeInsets const buttonInsets{0, 2, 0, 2};
    _actionsTessellation->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(58, 0), buttonInsets, openHost)});
    _webPageTile = std::make_shared<ZDOSXTile>(hxc::Size(130, 0), buttonInsets, webHost);
    _actionsTessellation->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(28, 0), buttonInsets, deleteHost), _webPageTile});
    _textColumn = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
    // The title and the description as high as their fonts' lines (and their insets) need.
    _textColumn->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 5 + _titleField->font()->oneLineHeightAtLeast(17)),
                                                           ZDEdgeInsets{5, 3, 0, 0}, _titleField),
                               std::make_shared<ZDOSXTile>(hxc::Size(0, 2 + _descriptionField->font()->oneLineHeightAtLeast(18)),
                                                           ZDEdgeInsets{2, 3, 0, 0}, _descriptionField),
                               std::make_shared<ZDOSXTile>(hxc::Size(0, 22), ZDEdgeInsets{2, 3, 0, 0}, _statsView),
                               std::make_shared<ZDOSXTile>(hxc::Size(0, 22), ZDEdgeInsets{2, 3, 0, 0}, _actionsTessellation)});
  }
  _iconView->setImage(cell->icon());
  _webPageTile->setActive(!cell->url().isEmpty());
  _actionsTessellation->retile();
  _titleField->setText(cell->title());
  _descriptionField->setText(zdui::appkit::toQString(project.description));
  QString const label = QStringLiteral("Vaneth Project %1").arg(cell->title());
  setAccessibleName(label);
  _titleField->setAccessibleName(QStringLiteral("Title of %1").arg(label));
  _descriptionField->setAccessibleName(QStringLiteral("Description of %1").arg(label));
  return true;
}

void ZDOSXVanethProjectsCellView::recomputeContentViewTessellation() {
  if (!_textColumn) return;
  double const width = std::max(0.0, effectiveBoundsRect().size.width - 24);
  auto textTile = std::make_shared<ZDOSXTile>(hxc::Size(width, 0), ZDEdgeInsets{}, _textColumn);
  contentView()->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(24, 0), ZDEdgeInsets{}, _iconView), textTile});
  contentView()->designateTileAsMainTile(textTile, hxc::Size(width, 0));
  // The title stands out; the description and the statistics in the normal font.
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  _titleField->setFont(appearance.largeFont());
  for (auto* secondary : secondaryLabels()) secondary->setFont(appearance.normalFont());
}

void ZDOSXVanethProjectsCellView::openProjectButtonPressed() {
  if (_data && _data->project() && openProjectButtonHandler) openProjectButtonHandler(_data->project());
}

void ZDOSXVanethProjectsCellView::deleteProjectButtonPressed() {
  if (_data && _data->project() && deleteProjectButtonHandler) deleteProjectButtonHandler(_data->project());
}

void ZDOSXVanethProjectsCellView::slugURLButtonPressed() {
  if (!_data || _data->url().isEmpty()) return;
  if (openURLHandler) {
    openURLHandler(_data->url());
  } else {
    (void)zd::ui::openLinkWithDesktop(QUrl(_data->url()));
  }
}
