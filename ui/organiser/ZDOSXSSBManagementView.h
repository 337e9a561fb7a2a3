// The "File Accessibility" tab, shown only when the application runs confined to the files the
// user granted it: the granted files and folders (path, kind, when granted, whether reachable),
// a button that grants access to another one through the open panel, and revoking the selected
// grants or all of them. A grant is reported once, after the panel closes (0 when cancelled);
// the failures of one revoke are shown together in one alert. The list follows the process's
// registrations on the main queue. "Learn more..." explains the sandbox in a slideshow; paths
// dropped on the list are each asked about in turn (the request for access, then the panel).
//
// Threads: the main thread; the registration observer only hops to the main queue.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellData.h"
#include "ui/organiser/ZDOSXOrganiserContext.h"
#include "ui/organiser/ZDOSXSSBSlideshows.h"

class QPushButton;
class ZDOSXPlaceholderView;
class ZDOSXTableView;

class ZDOSXSSBManagementCellData : public ZDOSXTableDetailCellData {
public:
  ZDOSXSSBManagementCellData(QString const& path, QString const& detail, int64_t linkDate, int32_t type, bool available);
  [[nodiscard]] QString const& path() const { return _path; }
  [[nodiscard]] int64_t linkDate() const { return _linkDate; }
  [[nodiscard]] int32_t type() const { return _type; }
  [[nodiscard]] bool available() const { return _available; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXSSBManagementCellData"); }

private:
  QString _path;
  int64_t _linkDate;
  int32_t _type;
  bool _available;
};

class ZDOSXSSBManagementView : public ZDOSXView {
public:
  ZDOSXSSBManagementView(hxc::Rect const& frame, ZDOSXOrganiserContext context);
  ~ZDOSXSSBManagementView() override;

  void refreshList();
  // The open panel, then the registration of what was chosen; grantReported runs once after.
  void grantAccess();
  void revokeSelected();
  void revokeAll();
  void learnMoreButtonPressed();
  // Asks for access to each path, in turn, one request at a time.
  void pathsDropped(QStringList const& paths);
  [[nodiscard]] ZDOSXSSBSlideshowHost& ssbHost() { return *_ssbHost; }
  [[nodiscard]] QPushButton* learnMoreButton() const { return _learnMoreButton; }
  // Told how many grants one panel made (0 when cancelled or refused).
  std::function<void(int64_t)> grantReported;

  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] QStringList listedPaths() const;
  [[nodiscard]] QPushButton* grantButton() const { return _grantButton; }
  [[nodiscard]] QPushButton* revokeButton() const { return _revokeButton; }

private:
  void revokePaths(QStringList const& paths);
  ZDOSXOrganiserContext _context;
  ZDOSXPlaceholderView* _placeholderView;
  ZDOSXTableView* _table;
  QPushButton* _grantButton;
  QPushButton* _revokeButton;
  QPushButton* _revokeAllButton;
  QPushButton* _learnMoreButton;
  std::unique_ptr<ZDOSXSSBSlideshowHost> _ssbHost;
  std::shared_ptr<hxc::Deferred> _registrationToken;
};
