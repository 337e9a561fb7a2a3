// ZDOSXTypesetBar: the strip in the middle of the project window's toolbar that shows how the
// project is typeset and leads to the typesetting settings. From the left: the typeset kind badge
// ("LIVE", "AUTO", "MANUAL", "CLOUD" ...), the typeset chain (format and engine or build script,
// then the bibliography and index runs), the settings button that opens the typeset configuration
// sheet, in the sandbox a padlock button that explains restricted folder access, and the result
// of the last run (a success tick, or the error and warning counts, which jump to the typeset
// issues when clicked).
//
// The window controller feeds it from the core's display callbacks: the effective configuration,
// whether a local build script exists and whether live typesetting is available, the log of each
// finished run, the displayed typesetting state and the notice that live typesetting was turned
// off. After every change it relayouts, computes the width it needs (currentWidth) and fires its
// width observable, on which the toolbar sizes the item.
//
// The configuration sheet is not the bar's own class: the bar reaches it through a
// ZDOSXTypesetBarSheetHandler, held weakly, which opens it on the bar's window and takes the
// summary and flags the bar passes on. Unset or gone, the settings button does nothing.
//
// Threads: the main thread only; the core's pushes arrive on the main queue.
#pragma once

#include <QAction>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/Observable.h"
#include "common/core/String.h"
#include "core/display/WorkspaceDisplayTypesetState.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

namespace zd {
class TypesetConfig;
class TypesetLog;
class TypesetSettings;
} // namespace zd

class ZDOSXPopover;
class ZDOSXSSBSlideshowHost;
class ZDOSXTypesetBar;
class ZDOSXTypesetBarErrorStatusView;
class ZDOSXTypesetBarRevealView;
class ZDOSXTypesetBarTypesetChainsView;
class ZDOSXTypesetBarTypesetKindView;
class ZDOSXDeadButton;

// What the bar needs of the typeset configuration sheet.
class ZDOSXTypesetBarSheetHandler {
public:
  virtual ~ZDOSXTypesetBarSheetHandler() = default;
  // Begin the sheet on the bar's window (nothing when the bar is in no window).
  virtual void typesetBarWantsConfigurationSheet(ZDOSXTypesetBar* bar) = 0;
  // Whether the sheet is showing now.
  [[nodiscard]] virtual bool configurationSheetShowing() const = 0;
  // The summary lines of the displayed configuration and the two flags, passed on at once.
  virtual void typesetBarUpdateSummary(std::vector<hxc::String> const& summary) = 0;
  virtual void typesetBarSetLocalBuildScriptExists(bool exists) = 0;
  virtual void typesetBarSetLiveTypesetAvailable(bool available) = 0;
};

class ZDOSXTypesetBar : public ZDOSXView {
public:
  using Callback = std::function<void()>;
  static constexpr double kSettingsButtonTileWidth = 24;
  static constexpr double kSsbLockButtonTileWidth = 20;
  static constexpr double kPaddingTileWidth = 5;
  static constexpr double kHeight = 24;

  // The bar, laid out once; null when its width observable cannot be made. sandboxed: whether
  // the padlock shows (empty: the process's sandbox flag).
  [[nodiscard]] static ZDOSXTypesetBar* create(std::shared_ptr<zd::TypesetSettings> const& settings,
                                              std::optional<bool> sandboxed = std::nullopt);
  ~ZDOSXTypesetBar() override;

  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& widthObservable() const { return _widthObservable; }
  [[nodiscard]] double currentWidth() const;
  // The item standing for the bar in the toolbar's overflow menu ("Typeset Configuration").
  [[nodiscard]] QAction* overflowMenuItem() const { return _overflowItem; }

  [[nodiscard]] std::weak_ptr<ZDOSXTypesetBarSheetHandler> const& sheetHandler() const { return _sheetHandler; }
  void setSheetHandler(std::weak_ptr<ZDOSXTypesetBarSheetHandler> handler) { _sheetHandler = std::move(handler); }

  [[nodiscard]] std::shared_ptr<zd::TypesetConfig> const& displayedConfiguration() const { return _typesetConfiguration; }
  // Shows the configuration (not null) and passes its summary and the cached flags to the sheet.
  void setDisplayedConfiguration(std::shared_ptr<zd::TypesetConfig> configuration);
  [[nodiscard]] bool localBuildScriptExists() const { return _cachedLocalBuildScriptExists; }
  void setLocalBuildScriptExists(bool exists);
  [[nodiscard]] bool liveTypesetAvailable() const { return _cachedLiveTypesetAvailable; }
  void setLiveTypesetAvailable(bool available);
  void updateTypesetLog(std::shared_ptr<zd::TypesetLog> log);
  [[nodiscard]] std::shared_ptr<zd::TypesetLog> const& typesetLog() const { return _typesetLog; }
  // Relayouts only when the caching, paused or bundle-download flag changed.
  void updateState(zd::WorkspaceDisplayTypesetState state);
  // The core turned live typesetting off: a popover says so (not while the sheet shows).
  void notifySwitchingOutOfLiveMode();
  [[nodiscard]] std::shared_ptr<zd::TypesetSettings> const& typesetSettings() const { return _typesetSettings; }
  void setTypesetSettings(std::shared_ptr<zd::TypesetSettings> settings) { _typesetSettings = std::move(settings); }

  [[nodiscard]] Callback const& jumptToTypesetIssuesCallback() const { return _jumpCallback; }
  void setJumptToTypesetIssuesCallback(Callback callback) { _jumpCallback = std::move(callback); }
  void jumptToTypesetIssues();
  // The padlock's action: explains the sandbox in a slideshow on the bar's window (a handler, when
  // set, is called instead).
  [[nodiscard]] Callback const& sandboxInformationHandler() const { return _sandboxInformationHandler; }
  void setSandboxInformationHandler(Callback handler) { _sandboxInformationHandler = std::move(handler); }

  // Whether the window's document is typeset at all: a build script opened as a document of its
  // own is edited, never typeset, and its window shows no typesetting state (no kind badge, no
  // chain, no result) and offers no typesetting settings.
  [[nodiscard]] bool documentTypesettable() const { return _documentTypesettable; }
  void setDocumentTypesettable(bool typesettable);

  [[nodiscard]] int32_t typesetKind() const;
  [[nodiscard]] uint64_t errorCount() const;
  [[nodiscard]] uint64_t warningCount() const;
  void relayout();
  void settingsButtonPressed();
  void ssbLockButtonClicked();
  void showSSBGeneralInfoSlideshow();
  // Holds the explanation while it shows (null before the padlock was first clicked).
  [[nodiscard]] ZDOSXSSBSlideshowHost* ssbHost() const { return _ssbHost.get(); }

  // ---- Parts (tests and the toolbar) ----
  [[nodiscard]] ZDOSXTypesetBarTypesetKindView* typesetKindView() const { return _typesetKindView; }
  [[nodiscard]] ZDOSXTypesetBarErrorStatusView* errorStatusView() const { return _errorStatusView; }
  [[nodiscard]] ZDOSXTypesetBarTypesetChainsView* typesetChainsView() const { return _typesetChainsView; }
  [[nodiscard]] ZDOSXTypesetBarRevealView* settingsView() const { return _settingsView; }
  [[nodiscard]] QToolButton* ssbLockButton() const { return _ssbLockButton; }
  [[nodiscard]] ZDOSXTessellation* mainTessellation() const { return _mainTessellation; }
  [[nodiscard]] ZDOSXTilePtr const& errorStatusViewTile() const { return _errorStatusViewTile; }
  [[nodiscard]] ZDOSXTilePtr const& typesetChainsViewTile() const { return _typesetChainsViewTile; }
  [[nodiscard]] bool sandboxed() const { return _sandboxed; }
  // The live-mode notice last shown (null when none was).
  [[nodiscard]] ZDOSXPopover* liveModeNotice() const { return _liveModeNotice.get(); }
  [[nodiscard]] uint64_t relayoutCount() const { return _relayoutCount; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  ZDOSXTypesetBar(bool sandboxed);
  void completeInitialLayout();

  ZDOSXDeadButton* _backdrop = nullptr;
  ZDOSXTessellation* _mainTessellation = nullptr;
  QPointer<QAction> _overflowItem;
  ZDOSXTypesetBarTypesetKindView* _typesetKindView = nullptr;
  ZDOSXTypesetBarErrorStatusView* _errorStatusView = nullptr;
  ZDOSXTypesetBarTypesetChainsView* _typesetChainsView = nullptr;
  ZDOSXTypesetBarRevealView* _settingsView = nullptr;
  QToolButton* _ssbLockButton = nullptr;
  ZDOSXTilePtr _typesetKindViewTile, _errorStatusViewTile, _typesetChainsViewTile;
  // The tiles that show the typesetting state, with their separators (left out for a document
  // that is not typeset).
  std::vector<ZDOSXTilePtr> _typesetStateTiles;
  std::shared_ptr<hxc::BaseObservable<>> _widthObservable;
  std::shared_ptr<zd::TypesetLog> _typesetLog;
  std::shared_ptr<zd::TypesetConfig> _typesetConfiguration;
  std::shared_ptr<zd::TypesetSettings> _typesetSettings;
  bool _liveTypesetCaching = false;
  bool _typesetRunning = false; // a full run has started and not ended
  bool _livePaused = false;
  bool _bundleManagerUpdating = false;
  bool _cachedLocalBuildScriptExists = false;
  bool _cachedLiveTypesetAvailable = false;
  bool _sandboxed = false;
  bool _documentTypesettable = true;
  int64_t _numberOfPaddingTiles = 2;
  int64_t _numberOfSeparators = 3;
  std::weak_ptr<ZDOSXTypesetBarSheetHandler> _sheetHandler;
  Callback _jumpCallback;
  Callback _sandboxInformationHandler;
  std::unique_ptr<ZDOSXSSBSlideshowHost> _ssbHost;
  std::unique_ptr<ZDOSXPopover> _liveModeNotice;
  uint64_t _relayoutCount = 0;
};
