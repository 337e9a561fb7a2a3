// Two small indicator views.
//   ZDOSXStatusView: a coloured status light (grey, green, amber, red by severity) and a line of
//     text from an hxc::StatusMessage; its owner calls update with each new status.
//   ZDOSXActivityView: a row of grey dots through which a darker pulse passes while it animates.
//     Its ticks come from a timer it owns, so a view that is released or hidden stops ticking; a
//     view hidden while animating takes up again when it is shown.
//
// Threads: the main thread.
#pragma once

#include <QTimer>
#include <memory>

#include "common/core/StatusMessage.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

class ZDOSXLabel;
class ZDOSXImageView;

class ZDOSXStatusView : public ZDOSXView {
public:
  explicit ZDOSXStatusView(hxc::Rect const& frame, std::shared_ptr<hxc::StatusMessage> message = nullptr);
  ~ZDOSXStatusView() override;
  void update(std::shared_ptr<hxc::StatusMessage> message);
  [[nodiscard]] std::shared_ptr<hxc::StatusMessage> const& message() const { return _message; }
  [[nodiscard]] QString shownText() const;
  // 0 grey, 1 green, 2 amber, 3 red; -1 before any light was shown.
  [[nodiscard]] int32_t shownLight() const { return _shownLight; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }
  [[nodiscard]] QString description() const;
  [[nodiscard]] static QImage statusImage(int32_t severity);

private:
  std::shared_ptr<hxc::StatusMessage> _message;
  ZDOSXTessellation* _contentView;
  ZDOSXTilePtr _iconViewTile;
  ZDOSXImageView* _iconImageView;
  ZDOSXLabel* _titleField;
  QImage _images[4];
  int32_t _shownLight = -1;
};

class ZDOSXActivityView : public zdui::appkit::View {
public:
  explicit ZDOSXActivityView(hxc::Rect const& frame);
  [[nodiscard]] bool animating() const { return _animating; }
  void setAnimating(bool animating);
  void tick(double elapsed);
  void tickCallback();
  [[nodiscard]] double time() const { return _time; }
  [[nodiscard]] bool awaitingTick() const { return _awaitingTick; }
  [[nodiscard]] int64_t dotCount() const { return _dotCount; }
  // Where dot j is drawn and the grey level it gets at the current phase.
  [[nodiscard]] hxc::Rect dotRect(int64_t index) const;
  [[nodiscard]] double dotGrey(int64_t index) const;
  [[nodiscard]] uint64_t redrawRequests() const { return _redrawRequests; }

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  bool _animating = false;
  bool _awaitingTick = false;
  double _time = 0;
  int64_t _dotCount = 3;
  double _bgColour = 0.8;
  double _fgColour = 0.5;
  double _dt = 0.05;
  double _pulseSpeed = 0.3;
  QTimer _timer;
  uint64_t _redrawRequests = 0;
  bool _resumeWhenShown = false;
};
