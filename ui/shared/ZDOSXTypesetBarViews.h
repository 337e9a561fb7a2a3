// The views inside the typeset bar of the project window's toolbar, each reporting the width it
// needs (requiredWidth), from which the bar computes its own:
//   ZDOSXTypesetBarSeparator: a tile holding a thin vertical line between groups.
//   ZDOSXTypesetBarTypesetKindView: the badge naming the typeset kind ("LIVE", "AUTO", "MANUAL",
//     "CLOUD" ...), which fades out and in again when the kind changes.
//   ZDOSXTypesetBarTypesetAuxRunsView: one auxiliary run kind of the chain ("Bibliography",
//     "Index") with a count badge ("x2") when it runs more than once.
//   ZDOSXTypesetBarTypesetChainsView: the chain: format and engine (or the build script), then
//     the bibliography runs and the index runs, separated by chevrons.
//   ZDOSXTypesetBarErrorStatusView: a success tick after a clean run, or the error count in red
//     and the warning count in amber, each clickable.
//   ZDOSXTypesetBarRevealView: the settings button with a small down arrow that brightens under
//     the pointer.
//   ZDOSXDeadButton: a button that is only drawn (the bar's backdrop): blind to the mouse and
//     not listed to assistive software.
//
// Sizes are in points; fonts and colours come from the appearance by role.
// Threads: the main thread only; animation completions run on the main loop.
#pragma once

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <functional>
#include <memory>

#include "core/typeset/TypesetVocabulary.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/bars/ZDOSXShadowView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

namespace zd {
class Image;
class TypesetConfig;
} // namespace zd

class ZDOSXTypesetBarSeparator : public ZDOSXTile {
public:
  ZDOSXTypesetBarSeparator() : ZDOSXTypesetBarSeparator(4) {}
  explicit ZDOSXTypesetBarSeparator(double verticalPadding);
  [[nodiscard]] static double requiredWidth() { return 10; }
};

class ZDOSXTypesetBarTypesetKindView : public zdui::appkit::View {
public:
  ZDOSXTypesetBarTypesetKindView();
  ~ZDOSXTypesetBarTypesetKindView() override;

  [[nodiscard]] int32_t status() const { return _status; }
  // A new kind fades the badge out and in again showing it; a change during the fade-out is
  // only stored (the fade-in shows the latest).
  void setStatus(int32_t kind);
  void setupLabelForStatus(int32_t kind);
  void fadeOut();
  void fadeInForCurrentStatus();
  [[nodiscard]] static double halfTransitionTime() { return 0.15; }
  [[nodiscard]] static double requiredWidth() { return 60; }
  // 16, or the normal font's line where that is taller.
  [[nodiscard]] static double requiredHeight();

  [[nodiscard]] ZDOSXLabel* label() const { return _label; }
  [[nodiscard]] bool fadingOut() const { return _fadingOut; }
  [[nodiscard]] double labelOpacity() const { return _opacity->opacity(); }
  // How many fade-outs started (tests).
  [[nodiscard]] int fadeOutCount() const { return _fadeOutCount; }
  // The running fade (null when none); tests drive it to its end with setCurrentTime.
  [[nodiscard]] QVariantAnimation* runningFade() const { return _fade.data(); }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void animateOpacity(double to, std::function<void()> completion);

  ZDOSXLabel* _label;
  QGraphicsOpacityEffect* _opacity;
  QPointer<QVariantAnimation> _fade;
  int32_t _status = 0;
  // Whether a kind was ever set: the badge is blank until then, so the first kind is shown even
  // when it equals the starting status (0, live).
  bool _statusSet = false;
  bool _fadingOut = false;
  int _fadeOutCount = 0;
};

class ZDOSXTypesetBarTypesetAuxRunsView : public ZDOSXTessellation {
public:
  ZDOSXTypesetBarTypesetAuxRunsView(QString title, QString pluralTitle);
  // The singular title for one run, else the plural; the badge "x<N>" from two runs on.
  void updateNumberOfRuns(uint64_t runs);
  [[nodiscard]] double requiredWidth() const;
  [[nodiscard]] static double labelHorizontalPadding() { return 2; }

  [[nodiscard]] ZDOSXLabel* label() const { return _label; }
  [[nodiscard]] ZDOSXLabel* countBadge() const { return _countBadge; }
  [[nodiscard]] ZDOSXTilePtr const& labelTile() const { return _labelTile; }
  [[nodiscard]] ZDOSXTilePtr const& countBadgeTile() const { return _countBadgeTile; }

private:
  QString _title;
  QString _pluralTitle;
  double _labelWidth = 0;
  ZDOSXLabel* _label;
  ZDOSXLabel* _countBadge;
  ZDOSXTilePtr _labelTile;
  ZDOSXTilePtr _countBadgeTile;
};

class ZDOSXTypesetBarTypesetChainsView : public ZDOSXTessellation {
public:
  ZDOSXTypesetBarTypesetChainsView();
  // Shows the configuration's chain; a null configuration changes nothing. The stand-in used
  // before the document has been read shows analysingTitle() alone.
  void update(std::shared_ptr<zd::TypesetConfig> const& configuration);
  [[nodiscard]] static hxc::String analysingTitle() { return hxc::String("Analysing document..."); }
  [[nodiscard]] double requiredWidth() const;
  [[nodiscard]] static double labelHorizontalPadding() { return 2; }

  [[nodiscard]] ZDOSXLabel* texEngineLabel() const { return _texEngineLabel; }
  [[nodiscard]] ZDOSXTypesetBarTypesetAuxRunsView* bibRunsView() const { return _bibRunsView; }
  [[nodiscard]] ZDOSXTypesetBarTypesetAuxRunsView* indexRunsView() const { return _indexRunsView; }
  [[nodiscard]] ZDOSXTilePtr const& texEngineLabelTile() const { return _texEngineLabelTile; }
  [[nodiscard]] ZDOSXTilePtr const& separator1Tile() const { return _separator1Tile; }
  [[nodiscard]] ZDOSXTilePtr const& bibRunsViewTile() const { return _bibRunsViewTile; }
  [[nodiscard]] ZDOSXTilePtr const& separator2Tile() const { return _separator2Tile; }
  [[nodiscard]] ZDOSXTilePtr const& indexRunsViewTile() const { return _indexRunsViewTile; }

private:
  ZDOSXLabel* _texEngineLabel;
  ZDOSXTypesetBarTypesetAuxRunsView* _bibRunsView;
  ZDOSXTypesetBarTypesetAuxRunsView* _indexRunsView;
  ZDOSXTilePtr _texEngineLabelTile, _separator1Tile, _bibRunsViewTile, _separator2Tile, _indexRunsViewTile;
};

class ZDOSXTypesetBarErrorStatusView : public ZDOSXTessellation {
public:
  using JumpCallback = std::function<void()>;
  ZDOSXTypesetBarErrorStatusView();

  // Shows the counts: the tick when both are 0 (animated when coming from counts), else the
  // red error count and the amber warning count that are not 0.
  void updateErrorCount(uint64_t errors, uint64_t warnings);
  // While a typeset runs, whichever route runs it: the turning open circle ("Typesetting...")
  // in place of the last run's tick or counts. When the run ends, the counts come back, the tick
  // animated.
  void setTypesetRunning(bool running);
  [[nodiscard]] bool typesetRunning() const { return _running; }
  [[nodiscard]] double requiredWidth() const;
  [[nodiscard]] static double noErrorGroupTileWidth() { return 20; }
  [[nodiscard]] static double labelHorizontalPadding() { return 5; }
  [[nodiscard]] JumpCallback const& jumptToTypesetIssuesCallback() const { return _jumpCallback; }
  void setJumptToTypesetIssuesCallback(JumpCallback callback) { _jumpCallback = std::move(callback); }

  [[nodiscard]] uint64_t errorCount() const { return _errorCount; }
  [[nodiscard]] uint64_t warningCount() const { return _warningCount; }
  [[nodiscard]] ZDOSXClickableLabel* errorsLabel() const { return _errorsLabel; }
  [[nodiscard]] ZDOSXClickableLabel* warningsLabel() const { return _warningsLabel; }
  [[nodiscard]] ZDOSXTickIconView* tickIconView() const { return _tickIconView; }
  [[nodiscard]] ZDOSXTilePtr const& errorsLabelTile() const { return _errorsLabelTile; }
  [[nodiscard]] ZDOSXTilePtr const& warningsLabelTile() const { return _warningsLabelTile; }
  [[nodiscard]] ZDOSXTilePtr const& errorGroupSubSeparator() const { return _errorGroupSubSeparator; }
  [[nodiscard]] ZDOSXTilePtr const& failedTypesetTile() const { return _failedTypesetTile; }
  [[nodiscard]] ZDOSXTilePtr const& cleanTypesetTile() const { return _cleanTypesetTile; }
  // How many times the tick's animation was started (tests).
  [[nodiscard]] int tickAnimationsStarted() const { return _tickAnimationsStarted; }

private:
  [[nodiscard]] ZDOSXClickableLabel* makeCountLabel(zd::ui::ColourPtr const& colour, QString const& accessibilityTitle);
  // Shows the counts held (the tick when both are 0, animated when asked).
  void showCounts(bool animateTick);

  bool _running = false;
  uint64_t _errorCount = 0;
  uint64_t _warningCount = 0;
  ZDOSXClickableLabel* _errorsLabel;
  ZDOSXClickableLabel* _warningsLabel;
  ZDOSXTilePtr _errorsLabelTile, _warningsLabelTile, _errorGroupSubSeparator;
  ZDOSXTessellation* _failedTypesetView;
  ZDOSXTilePtr _failedTypesetTile;
  ZDOSXTickIconView* _tickIconView;
  ZDOSXTilePtr _cleanTypesetTile;
  bool _wasClean = false;
  JumpCallback _jumpCallback;
  int _tickAnimationsStarted = 0;
};

class ZDOSXTypesetBarRevealView : public ZDOSXView {
public:
  explicit ZDOSXTypesetBarRevealView(hxc::Rect const& frame);
  [[nodiscard]] QToolButton* button() const { return _button; }
  [[nodiscard]] ZDOSXImageView* imageView() const { return _imageView; }
  // The arrow's opacity now (it moves towards the hovered or resting value).
  [[nodiscard]] double arrowOpacity() const { return _arrowOpacity->opacity(); }
  [[nodiscard]] QVariantAnimation* runningFade() const { return _fade.data(); }
  static constexpr double kAlphaOff = 0.2;
  static constexpr double kAlphaHovered = 0.5;

protected:
  void mouseOccupancyChanged() override;
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  QToolButton* _button;
  ZDOSXImageView* _imageView;
  QGraphicsOpacityEffect* _arrowOpacity;
  QPointer<QVariantAnimation> _fade;
};

class ZDOSXDeadButton : public QToolButton {
public:
  explicit ZDOSXDeadButton(QWidget* parent);
  // Whether assistive software lists the button: never.
  [[nodiscard]] bool isAccessibilityElement() const;
};

// The artwork image of that name as a platform image (a blank 12 × 12 image when missing).
[[nodiscard]] QImage zdTypesetBarArtwork(std::shared_ptr<zd::Image> const& image);
