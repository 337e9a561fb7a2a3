/*
 * Shows the account's plan and how much of its private project quota is used: a statistics line
 * above a progress bar with a used/allowed count. updateAccountUsage brings account, projects and
 * plan together; it hands the plan to the statistics line and sets the bar, count, colour and
 * tooltips. It runs at the end of construction and again, posted to the main queue, after a change
 * of the sign-in state or the project cache. Tile widths come from the texts, so a new text is
 * followed by a new tile size and then a retile.
 */
#include "ui/organiser/ZDOSXVanethQuotaView.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "common/system/ServerTable.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXPreferencesSet.h"
#include "web/AccountManager.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"
#include "web/Records.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

namespace {

ZDOSXLabel* zdQuotaLabel() {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto* label = new ZDOSXLabel(hxc::Rect(0, 0, 5, 5));
  label->setFont(appearance.normalFont());
  label->setTextColour(appearance.heavyForegroundColour());
  label->setTruncateWithEllipsis(true);
  label->setMultiline(false);
  label->setVerticalAlignment(1);
  label->setHorizontalAlignment(zd::ui::kAlignLeft);
  return label;
}

// Rounds up and adds one point, so a text 41.2 wide gets 42 + 1 = 43. An empty text gives 0, and
// its tile then takes no width.
double zdQuotaTextWidth(QString const& text) {
  return text.isEmpty() ? 0 : std::ceil(zd::ui::AppAppearance::defaultAppearance().normalFont()->widthOfText(text)) + 1;
}

} // namespace

// ---- Statistics row ----------------------------------------------------------------------------

ZDOSXVanethQuotaStatsView::ZDOSXVanethQuotaStatsView(std::function<void(QString const&)> openURL)
    : ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal), _openURL(std::move(openURL)) {
  _planLabel = zdQuotaLabel();
  _projectQuotaLabel = zdQuotaLabel();
  _collaboratorQuotaLabel = zdQuotaLabel();
  _manageButton = new QPushButton();
  _manageButton->setFlat(true);
  _manageButton->setToolTip(QStringLiteral("Manage your account..."));
  _manageButton->setAccessibleName(QStringLiteral("Manage your account"));
  if (auto* artwork = zd::ArtworkManager::globalManager()) {
    _manageButton->setIcon(QIcon(QPixmap::fromImage(zdPrefsArtworkIcon(artwork->structureMarkerSettings()))));
  }
  QObject::connect(_manageButton, &QPushButton::clicked, this, [this] { settingsButtonPressed(); });
  auto* buttonHost = new ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 12, 12), _manageButton);
  // Without a page to open, the button stays in place but disabled, and the tooltip set above is
  // replaced by the reason.
  if (hxc::WebappVanethHomePageURL().length() == 0) {
    _manageButton->setEnabled(false);
    _manageButton->setToolTip(QStringLiteral("This installation sets no web site to manage the account on."));
  }
  auto buttonTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{0, 0, 0, 2}, buttonHost);
  // The three text tiles start with width 0, as their labels are still empty; updatePlan gives
  // them their widths.
  _planLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 0), ZDEdgeInsets{}, _planLabel);
  _projectQuotaLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 0), ZDEdgeInsets{}, _projectQuotaLabel);
  _collaboratorQuotaLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 0), ZDEdgeInsets{}, _collaboratorQuotaLabel);
  std::vector<ZDOSXTilePtr> separators{std::make_shared<ZDOSXVanethQuotaStatsViewSeparator>(), std::make_shared<ZDOSXVanethQuotaStatsViewSeparator>(),
                                       std::make_shared<ZDOSXVanethQuotaStatsViewSeparator>()};
  // When space runs short the lines and the counts go first.
  buttonTile->setPriority(1);
  _planLabelTile->setPriority(1);
  for (auto const& tile : {separators[0], separators[1], separators[2], _projectQuotaLabelTile, _collaboratorQuotaLabelTile}) tile->setPriority(0);
  _tiles = {buttonTile, separators[0], _planLabelTile, separators[1], _projectQuotaLabelTile, separators[2], _collaboratorQuotaLabelTile};
  setHeadTiles(_tiles);
  designateTileAsMainTile(_collaboratorQuotaLabelTile, _collaboratorQuotaLabelTile->size());
}

// Changes text and tile width together, so that the two agree. It does not lay out: updatePlan
// calls it three times and retiles once at the end.
void ZDOSXVanethQuotaStatsView::_setText(ZDOSXLabel* label, ZDOSXTilePtr const& tile, QString const& text) {
  label->setText(text);
  tile->setSize(hxc::Size(zdQuotaTextWidth(text), tile->size().height));
}

// A null plan leaves the last texts standing; a plan without a quota shows 0 for both counts. A
// plan titled Basic with 5 private projects gives "Basic Plan" and "5 Private Projects".
void ZDOSXVanethQuotaStatsView::updatePlan(std::shared_ptr<zdw::Plan> const& plan) {
  if (!plan) return;
  int64_t const projects = plan->quota ? plan->quota->privateProjects : 0;
  int64_t const collaborators = plan->quota ? plan->quota->collaborators : 0;
  _setText(_planLabel, _planLabelTile, QStringLiteral("%1 Plan").arg(zdui::appkit::toQString(plan->title)));
  _setText(_projectQuotaLabel, _projectQuotaLabelTile, QStringLiteral("%1 Private Projects").arg(projects));
  _setText(_collaboratorQuotaLabel, _collaboratorQuotaLabelTile, QStringLiteral("%1 Unique Collaborators").arg(collaborators));
  retile();
}

// Follows the texts, so read it after updatePlan. Text tiles 60, 110 and 130 wide give 300, to
// which three separators and 18 are added.
double ZDOSXVanethQuotaStatsView::requiredWidth() const {
  return _planLabelTile->size().width + _projectQuotaLabelTile->size().width + _collaboratorQuotaLabelTile->size().width +
         3 * ZDOSXVanethQuotaStatsViewSeparator::requiredWidth() + 18;
}

void ZDOSXVanethQuotaStatsView::settingsButtonPressed() {
  // The account's page is on the deployment's web site; without one the button is disabled.
  QString const address = zdui::appkit::toQString(hxc::WebappVanethHomePageURL());
  // A disabled button sends no clicks; this test covers a direct call.
  if (address.isEmpty()) return;
  // The context's callback goes first; the desktop opens the link only when there is none.
  if (_openURL) {
    _openURL(address);
  } else {
    (void)zd::ui::openLinkWithDesktop(QUrl(address));
  }
}

// ---- The quota view ----------------------------------------------------------------------------

ZDOSXVanethQuotaView::ZDOSXVanethQuotaView(hxc::Rect const& frame, ZDOSXOrganiserContext context)
    : ZDOSXTessellation(frame, ZDOSXTessellationOrientationVertical), _context(std::move(context)) {
  // Taken from _context, as the parameter was moved from in the initialiser list.
  _statsView = new ZDOSXVanethQuotaStatsView(_context.openURL);
  _quotaProgressIndicator = new QProgressBar();
  _quotaProgressIndicator->setTextVisible(false);
  // With a range of 0 to 0 Qt draws a busy bar, so the maximum is 1 from the start.
  _quotaProgressIndicator->setRange(0, 1);
  _quotaProgressIndicator->setValue(0);
  _quotaProgressIndicator->setAccessibleName(QStringLiteral("Private Projects Quota"));
  auto* barHost = new ZDOSXPreferenceWidgetHost(hxc::Rect(10, 0, 100, 15), _quotaProgressIndicator);
  _quotaLabel = zdQuotaLabel();
  _quotaLabel->setTruncateWithEllipsis(false);
  // Must be set before the label's tile is made below: quotaLabelTileSize measures this text.
  _quotaLabel->setText(QStringLiteral("0/0"));
  _usageRow = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal);
  auto barTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 0), ZDEdgeInsets{4, 0, 3, 0}, barHost);
  _quotaLabelTile = std::make_shared<ZDOSXTile>(quotaLabelTileSize(), ZDEdgeInsets{0, interFieldPadding, 0, interFieldPadding}, _quotaLabel);
  _usageRow->setHeadTiles({barTile, _quotaLabelTile});
  _usageRow->designateTileAsMainTile(barTile, hxc::Size(10, 0));
  ZDEdgeInsets const sides{0, horizontalPadding, 0, horizontalPadding};
  setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, separatorHeight), sides, nullptr),
                std::make_shared<ZDOSXTile>(hxc::Size(0, statsViewTileHeight), sides, _statsView),
                std::make_shared<ZDOSXTile>(hxc::Size(0, progressIndicatorTileHeight), sides, _usageRow),
                std::make_shared<ZDOSXTile>(hxc::Size(0, separatorHeight), sides, nullptr)});

  QPointer<ZDOSXVanethQuotaView> weakSelf(this);
  // Whatever thread reports a change, the update runs on the main queue, and not at all if the
  // view has gone by then. Each notification posts its own update; they are not merged.
  auto refreshLater = [weakSelf] {
    QMetaObject::invokeMethod(
        qApp,
        [weakSelf] {
          if (weakSelf) weakSelf->updateAccountUsage();
        },
        Qt::QueuedConnection);
  };
  auto const account = _context.accountManager;
  if (account && account->signinStateObservable) {
    _accountStatusChangeToken = account->signinStateObservable->addObserverBlock(refreshLater);
  }
  // Only a project manager that exists now is followed (the view is remade with the account).
  auto const projects = account ? account->projectManagerSnapshot() : nullptr;
  auto const cache = projects ? projects->projectCache() : nullptr;
  if (cache && cache->observable) {
    // The error and the mutation are dropped, because updateAccountUsage counts the projects again
    // in any case.
    _projectCacheChangeToken = cache->observable->addObserverBlock(
        [refreshLater](std::shared_ptr<hxc::BaseError<>>, std::shared_ptr<zdw::Mutation>) { refreshLater(); });
  }
  updateAccountUsage();
}

// Updates already posted may still run after this, but find weakSelf empty.
ZDOSXVanethQuotaView::~ZDOSXVanethQuotaView() {
  _accountStatusChangeToken.reset();
  _projectCacheChangeToken.reset();
}

// A text 24.3 wide gives 25 + 1 = 26, plus the padding on both sides.
hxc::Size ZDOSXVanethQuotaView::quotaLabelTileSize() const {
  return hxc::Size(zdQuotaTextWidth(_quotaLabel->text()) + 2 * interFieldPadding, 0);
}

// Tells three cases apart: signed out, signed in without a plan or quota, and signed in with both.
// Only the last can set _limitReached, which is cleared first so that an earlier limit does not
// keep the count red.
void ZDOSXVanethQuotaView::updateAccountUsage() {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto const account = _context.accountManager;
  auto const plan = account && account->signedIn() ? account->plan() : nullptr;
  _limitReached = false;
  if (!account || !account->signedIn()) {
    _quotaLabel->setText(QStringLiteral("0/0"));
    _statusText = QStringLiteral("You are currently not logged into Zendri Vaneth.");
    _used = 0;
    _allowed = 0;
  } else {
    _used = 0;
    if (auto const projects = account->projectManagerSnapshot()) {
      // Public projects use no quota, and null entries are skipped. Without a project manager the
      // count stays 0.
      for (auto const& project : projects->projects()) {
        if (project && !project->is_public) ++_used;
      }
    }
    if (!plan || !plan->quota) {
      _quotaLabel->setText(QStringLiteral("0/0"));
      _statusText = QStringLiteral("-");
      _allowed = 0;
    } else {
      _allowed = plan->quota->privateProjects;
      // Equal counts as reached: 5 of 5 is at the limit, 4 of 5 is not. An allowance of 0 is
      // reached even with no project.
      _limitReached = _used >= _allowed;
      _quotaLabel->setText(QStringLiteral("%1/%2").arg(_used).arg(_allowed));
      _statusText = _limitReached
                        ? QStringLiteral("You have reached the limit of %1 for private projects for your Zendri Vaneth plan.").arg(_allowed)
                        : QStringLiteral("You are currently using %1 private projects out of %2 allowed by your Zendri Vaneth plan.")
                              .arg(_used)
                              .arg(_allowed);
      // A limit of 0 shows an empty bar with no project and a full one with any.
      int const maximum = static_cast<int>(std::clamp<int64_t>(_allowed, 1, INT32_MAX));
      // With 7 used of 5 allowed, the maximum is 5 and the value is cut to 5, a full bar. With 0
      // allowed the maximum is 1, so 2 used give 1 of 1. The clamp to INT32_MAX keeps a larger
      // allowance within the int that the bar takes.
      int const value = _allowed <= 0 ? (_used > 0 ? 1 : 0) : static_cast<int>(std::min<int64_t>(_used, maximum));
      // The range comes before the value: QProgressBar ignores a value outside its present range.
      _quotaProgressIndicator->setRange(0, maximum);
      _quotaProgressIndicator->setValue(value);
      _statsView->updatePlan(plan);
    }
  }
  _quotaLabel->setTextColour(_limitReached ? appearance.errorRedColour() : appearance.heavyForegroundColour());
  _quotaProgressIndicator->setToolTip(_statusText);
  _quotaLabel->setToolTip(_statusText);
  // The text must be in the label before the tile is measured, and the row is laid out after that;
  // otherwise a change from 9/10 to 10/10 would be drawn in the old width.
  _quotaLabelTile->setSize(quotaLabelTileSize());
  _usageRow->retile();
}
