// The "File Accessibility" tab, shown only when the application runs confined to the files the
// user granted it. Two labels explain the sandbox around a "Learn more..." button (the
// explanation slideshow); under them the granted files and folders (rows of
// ZDOSXSSBManagementRows.h, numbered from 1, shortest path first) with a filter, an add and a
// remove button, or, with none granted, a placeholder with a button that grants access.
//   - Granting: the grant-seeking panel for files and folders, several at once; a location
//     already covered by a grant gives the "Re-linking attempted" alert, a failed registration an
//     alert; the grant is reported once, after the panel (the number of locations added, 0 when
//     cancelled).
//   - Double click: a granted file opens (and the Organiser closes); a granted folder offers a
//     panel to pick a root file inside it. Failures to open are shown in one alert.
//   - Revoking one row, the selection or all rows, each after a question; every failure of one
//     revoke is shown in one alert, and the rest are still revoked. Files are never touched.
//   - Paths dropped on the list are asked about in turn, one request at a time (the request for
//     access, then the panel).
// The list follows every registration and removal in the process: the observer only hops to
// the main queue.
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/organiser/ZDOSXSSBManagementRows.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"

class QPushButton;
class ZDOSXLabel;
class ZDOSXPlaceholderView;
class ZDOSXTableView;

class ZDOSXSSBManagementView : public ZDOSXView {
public:
  using URL = zd::LocalSharedFileSystem::URL;

  ZDOSXSSBManagementView(hxc::Rect const& frame, ZDOSXOrganiserContext context);
  ~ZDOSXSSBManagementView() override;

  // Rereads the granted locations and rebuilds the rows.
  void refresh();
  void refreshList() { refresh(); }

  // ---- Granting ----
  void linkNewSSBItem();
  void grantAccess() { linkNewSSBItem(); }
  void presentOpenPanelAtPathAndRefresh(QString const& path, bool canSelectFiles, bool canSelectFolders, bool allowsMultipleSelection,
                                        bool openSelectedFile);
  // Told how many locations one panel added (0 when cancelled, refused or all already granted).
  std::function<void(int64_t)> grantReported;

  // ---- Opening ----
  void linkedURLClicked(URL const& url);
  // Opens the path when it is an existing file of a granted location: (error, opened).
  [[nodiscard]] std::pair<std::shared_ptr<hxc::BaseError<>>, bool> openItemIfFile(QString const& path);
  void showFolderContentsToPickFileToOpen(QString const& folder);

  // ---- Revoking ----
  [[nodiscard]] std::vector<URL> currentlySelectedURLs() const;
  void unlinkSSBURLFromContaxtMenu(URL const& url);
  void unlinkSingleSSBURL(URL const& url);
  void unlinkSelectedSSBItems();
  void revokeSelected() { unlinkSelectedSSBItems(); }
  void clearAllSSBURLs();
  void revokeAll() { clearAllSSBURLs(); }
  void unlinkMultipleSSBURLs(std::vector<URL> const& urls, bool unlinksAll);

  // ---- Slideshows ----
  void learnMoreButtonPressed();
  // Asks for access to each path, in turn, one request at a time.
  void pathsDropped(QStringList const& paths);
  [[nodiscard]] ZDOSXSSBSlideshowHost& ssbHost() { return *_ssbHost; }

  // ---- Parts (tests) ----
  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] ZDOSXSSBManagementUtilityBar* utilityBar() const { return _utilityBar; }
  [[nodiscard]] QStringList listedPaths() const;
  [[nodiscard]] std::vector<URL> const& cachedURLs() const { return _cachedURLs; }
  [[nodiscard]] QPushButton* learnMoreButton() const { return _learnMoreButton; }
  // The placeholder's "Grant access to a file or a folder..." and the bar's remove button.
  [[nodiscard]] QPushButton* grantButton() const { return _grantButton; }
  [[nodiscard]] QPushButton* revokeButton() const;
  [[nodiscard]] ZDOSXLabel* firstLabel() const { return _firstLabel; }
  [[nodiscard]] ZDOSXLabel* secondLabel() const { return _secondLabel; }

private:
  void addTableContainerSubViews(ZDOSXView* container);
  void showOpenFailures(QStringList const& failures);
  [[nodiscard]] std::shared_ptr<zd::LocalSharedFileSystemCache> cache() const;

  ZDOSXOrganiserContext _context;
  ZDOSXLabel* _firstLabel = nullptr;
  ZDOSXLabel* _secondLabel = nullptr;
  ZDOSXPlaceholderView* _placeholderView = nullptr;
  ZDOSXTableView* _table = nullptr;
  ZDOSXSSBManagementUtilityBar* _utilityBar = nullptr;
  QPushButton* _grantButton = nullptr;
  QPushButton* _learnMoreButton = nullptr;
  std::vector<URL> _cachedURLs;
  std::unique_ptr<ZDOSXSSBSlideshowHost> _ssbHost;
  std::shared_ptr<hxc::Deferred> _urlListChangeToken;
};
