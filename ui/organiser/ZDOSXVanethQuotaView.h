// The signed-in account's allowance of cloud projects:
//   ZDOSXVanethQuotaStatsView: a button to the account's page on the web service, then the plan
//     ("%@ Plan"), its private projects ("%lld Private Projects") and unique collaborators
//     ("%lld Unique Collaborators"), between thin lines. When the row is too narrow the lines
//     and the two counts go first; the button and the plan's name stay longest.
//   ZDOSXVanethQuotaView: that row over a bar of the private projects in use against the plan's
//     limit, with "used/limit" beside it. It follows the account (sign-in, sign-out, plan) and,
//     when a project manager existed as it was made, the project cache; both observers only
//     hop to the main queue. Signed out, or without a plan, it shows "0/0" and leaves the row
//     and the bar as they were. A status text (the use, or the limit reached) is the bar's tip.
//
// Threads: the main thread.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "common/core/Deferred.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/organiser/ZDOSXVanethProjectRows.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

namespace zdw {
class Plan;
}
class QProgressBar;
class QPushButton;
class ZDOSXLabel;

class ZDOSXVanethQuotaStatsViewSeparator : public ZDOSXOrganiserVanethProjectStatsViewSeparator {
public:
  using ZDOSXOrganiserVanethProjectStatsViewSeparator::ZDOSXOrganiserVanethProjectStatsViewSeparator;
};

class ZDOSXVanethQuotaStatsView : public ZDOSXTessellation {
public:
  static constexpr double labelHorizontalPadding = 5;
  // The manage button opens its address through openURL.
  explicit ZDOSXVanethQuotaStatsView(std::function<void(QString const&)> openURL);
  void updatePlan(std::shared_ptr<zdw::Plan> const& plan);
  void settingsButtonPressed();
  [[nodiscard]] double requiredWidth() const;
  // Plan, private projects, collaborators.
  [[nodiscard]] std::vector<ZDOSXLabel*> labels() const { return {_planLabel, _projectQuotaLabel, _collaboratorQuotaLabel}; }
  [[nodiscard]] QPushButton* manageButton() const { return _manageButton; }
  [[nodiscard]] std::vector<ZDOSXTilePtr> const& tiles() const { return _tiles; }

private:
  void _setText(ZDOSXLabel* label, ZDOSXTilePtr const& tile, QString const& text);
  std::function<void(QString const&)> _openURL;
  QPushButton* _manageButton;
  ZDOSXLabel* _planLabel;
  ZDOSXLabel* _projectQuotaLabel;
  ZDOSXLabel* _collaboratorQuotaLabel;
  ZDOSXTilePtr _planLabelTile;
  ZDOSXTilePtr _projectQuotaLabelTile;
  ZDOSXTilePtr _collaboratorQuotaLabelTile;
  std::vector<ZDOSXTilePtr> _tiles;
};

class ZDOSXVanethQuotaView : public ZDOSXTessellation {
public:
  static constexpr double separatorHeight = 5;
  static constexpr double interFieldPadding = 8;
  static constexpr double horizontalPadding = 12;
  static constexpr double statsViewTileHeight = 22;
  static constexpr double progressIndicatorTileHeight = 22;
  static constexpr double requiredHeight = progressIndicatorTileHeight + statsViewTileHeight + 2 * separatorHeight;

  ZDOSXVanethQuotaView(hxc::Rect const& frame, ZDOSXOrganiserContext context);
  ~ZDOSXVanethQuotaView() override;
  void updateAccountUsage();
  [[nodiscard]] hxc::Size quotaLabelTileSize() const;

  [[nodiscard]] ZDOSXVanethQuotaStatsView* statsView() const { return _statsView; }
  [[nodiscard]] QProgressBar* quotaProgressIndicator() const { return _quotaProgressIndicator; }
  [[nodiscard]] ZDOSXLabel* quotaLabel() const { return _quotaLabel; }
  [[nodiscard]] QString const& statusText() const { return _statusText; }
  [[nodiscard]] bool limitReached() const { return _limitReached; }
  [[nodiscard]] int64_t privateProjectsUsed() const { return _used; }
  [[nodiscard]] int64_t privateProjectsAllowed() const { return _allowed; }
  [[nodiscard]] bool observesProjectCache() const { return _projectCacheChangeToken != nullptr; }

private:
  ZDOSXOrganiserContext _context;
  ZDOSXVanethQuotaStatsView* _statsView;
  QProgressBar* _quotaProgressIndicator;
  ZDOSXLabel* _quotaLabel;
  ZDOSXTilePtr _quotaLabelTile;
  ZDOSXTessellation* _usageRow;
  QString _statusText;
  bool _limitReached = false;
  int64_t _used = 0;
  int64_t _allowed = 0;
  std::shared_ptr<hxc::Deferred> _accountStatusChangeToken;
  std::shared_ptr<hxc::Deferred> _projectCacheChangeToken;
};
