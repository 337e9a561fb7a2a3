/*
 * Builds two small indicators. The status view paints its four lights once as images; each update
 * then picks one and sets the text beside it, so update needs the label, image view and images
 * that the constructor makes first. The activity view runs on a single-shot timer: a tick moves a
 * phase, asks for a repaint and, while animation is on, arms the next tick. Its drawing derives
 * the dots' places from the view's size and their greys from the phase.
 */
#include "ui/kit/status/ZDOSXStatusView.h"

#include <QPainter>
#include <cmath>

#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

// ---- Status view ----

QImage ZDOSXStatusView::statusImage(int32_t severity) {
  // The lights are drawn here: a small disc in the severity's colour with a darker rim.
  QColor const colours[4] = {QColor(160, 160, 160), zd::ZDColour::greenColour()->platformColour(),
                             zd::ZDColour::amberColour()->platformColour(), zd::ZDColour::redColour()->platformColour()};
  QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels; without this fill, noise would show around the disc.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Severities outside the table take the nearest end: -1 gives grey, 7 gives red.
  QColor const colour = colours[std::clamp(severity, 0, 3)];
  painter.setBrush(colour);
  painter.setPen(QPen(colour.darker(130), 2));
  // The 2-wide rim straddles the circle's edge, so the paint spans 2 to 26 and stays inside the
  // 28-pixel image.
  painter.drawEllipse(QRectF(3, 3, 22, 22));
  return image;
}

ZDOSXStatusView::ZDOSXStatusView(hxc::Rect const& frame, std::shared_ptr<hxc::StatusMessage> message) : ZDOSXView(frame) {
  _contentView = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationHorizontal);
  _contentView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_contentView);
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _titleField->setFont(appearance.normalFont());
  _titleField->setTextColour(appearance.heavyForegroundColour());
  _titleField->setVerticalAlignment(1);
  _titleField->setHorizontalAlignment(1);
  _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10), ZDEdgeInsets{3, 0, 0, 4});
  _iconImageView->setVerticalAlignment(1);
  _iconImageView->setHorizontalAlignment(0);
  for (int32_t i = 0; i < 4; ++i) _images[i] = statusImage(i);
  _iconViewTile = std::make_shared<ZDOSXTile>(hxc::Size(30, 0), ZDEdgeInsets{}, _iconImageView);
  _contentView->setHeadTiles({_iconViewTile});
  auto textTile = std::make_shared<ZDOSXTile>(hxc::Size(30, 0), ZDEdgeInsets{3, 0, 0, 0}, _titleField);
  _contentView->setTailTiles({textTile});
  _contentView->designateTileAsMainTile(textTile, hxc::Size(30, 0));
  // Last, because update writes to the label and the image view and reads _images.
  update(std::move(message));
}

ZDOSXStatusView::~ZDOSXStatusView() = default;

void ZDOSXStatusView::update(std::shared_ptr<hxc::StatusMessage> message) {
  _message = std::move(message);
  QString const text = _message ? QString::fromStdString(_message->text().getStdString()) : QStringLiteral("Status Message...");
  // Without a message the view shows the placeholder text with the red light.
  int32_t const severity = _message ? static_cast<int32_t>(_message->severity()) : 3;
  _titleField->setText(text);
  // A severity outside 0 to 3 changes the text but leaves the former light and _shownLight as they
  // were.
  if (severity >= 0 && severity <= 3) {
    _iconImageView->setImage(_images[severity]);
    _shownLight = severity;
  }
  _contentView->retile();
}

QString ZDOSXStatusView::shownText() const { return _titleField->text(); }

QString ZDOSXStatusView::description() const {
  return QString::asprintf("ZDOSXStatusView %p (", static_cast<void const*>(this)) + shownText() + QLatin1Char(')');
}

// ---- Activity view ----

ZDOSXActivityView::ZDOSXActivityView(hxc::Rect const& frame) : View(frame) {
  // Single-shot, so the chain of ticks lives only as long as tickCallback arms it again.
  _timer.setSingleShot(true);
  _timer.setInterval(static_cast<int>(_dt * 1000));
  QObject::connect(&_timer, &QTimer::timeout, this, [this] { tickCallback(); });
  setAttribute(Qt::WA_TranslucentBackground);
}

void ZDOSXActivityView::setAnimating(bool animating) {
  _animating = animating;
  if (!animating) _resumeWhenShown = false;
  // With a tick pending, the flag alone is enough, and a second start cannot double the pace.
  // Otherwise one tick runs at once, even when stopping.
  if (!_awaitingTick) {
    tickCallback();
  }
  if (!animating && _awaitingTick) {
    // The pending tick runs once more and schedules nothing; a hidden view need not wait for it.
    if (!isVisible()) {
      _timer.stop();
      _awaitingTick = false;
    }
  }
}

void ZDOSXActivityView::tickCallback() {
  _awaitingTick = false;
  tick(_dt);
  if (_animating) {
    _awaitingTick = true;
    _timer.start();
  }
}

void ZDOSXActivityView::tick(double elapsed) {
  // One tick adds 0.05 * 0.3 = 0.015, so a full pass takes about 67 ticks, or 3.3 seconds.
  _time += elapsed * _pulseSpeed;
  while (_time > 1) _time -= 1;
  ++_redrawRequests;
  QWidget::update();
}

void ZDOSXActivityView::hideEvent(QHideEvent* event) {
  View::hideEvent(event);
  // Nobody sees the pulse: stop, so that the view does not tick on unseen.
  if (_animating || _awaitingTick) {
    // Read before _animating is cleared. The guard above keeps a second hide from overwriting a
    // remembered true with false.
    _resumeWhenShown = _animating;
    _animating = false;
    _timer.stop();
    _awaitingTick = false;
  }
}

void ZDOSXActivityView::showEvent(QShowEvent* event) {
  View::showEvent(event);
  if (_resumeWhenShown) {
    _resumeWhenShown = false;
    setAnimating(true);
  }
}

hxc::Rect ZDOSXActivityView::dotRect(int64_t index) const {
  double const n = static_cast<double>(_dotCount);
  double const w = bounds().size.width;
  double const h = bounds().size.height;
  double const s = std::min(w, h);
  // Margins, dots and gaps are each 2r wide, which makes 4n + 2 radii in all. With 3 dots and s =
  // 140, r is 10 and the dots start at 20, 60 and 100.
  double const r = s / (4 * n + 2);
  double const ox = (w - s) / 2;
  double const oy = (h - s) / 2;
  return hxc::Rect(ox + (4 * static_cast<double>(index) + 2) * r, oy + s / 2 - r, 2 * r, 2 * r);
}

// The phase is split into a dot number k and a position x within that dot's turn; p rises from 0
// to 1 at mid-turn and falls back. With 3 dots and _time 0.5, x is 1.5, so dot 1 is at its peak
// grey of 0.5 and the others stay at 0.8.
double ZDOSXActivityView::dotGrey(int64_t index) const {
  double x = static_cast<double>(_dotCount) * _time;
  int64_t k = 0;
  while (x >= 1) {
    x -= 1;
    ++k;
  }
  double const p = 1 - std::abs(x - 0.5) * 2;
  return index == k ? _bgColour + (_fgColour - _bgColour) * p : _bgColour;
}

void ZDOSXActivityView::drawRect(QPainter& painter, hxc::Rect const& /*dirty*/) {
  if (_dotCount <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (int64_t j = 0; j < _dotCount; ++j) {
    double const g = dotGrey(j);
    painter.setBrush(QColor::fromRgbF(static_cast<float>(g), static_cast<float>(g), static_cast<float>(g), 1));
    hxc::Rect const r = dotRect(j);
    painter.drawEllipse(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
  }
  painter.restore();
}
