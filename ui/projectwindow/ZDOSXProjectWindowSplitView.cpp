/*
 * Keeps panes side by side by holding one width per pane and deriving every frame from those
 * widths. Moving a divider, dragging it or resizing the view first edits the widths, then places
 * the panes and divider bands, then tells the delegate. A drag passes through the delegate's
 * limits and the collapse rule before it joins the path of a programmatic move. The lists of panes
 * and widths run in parallel, and handle i belongs to the edge between panes i and i + 1, so they
 * must grow together.
 */
#include "ui/projectwindow/ZDOSXProjectWindowSplitView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <QPointer>

// The band a divider can be grabbed in: transparent, above the panes, drawing the divider's
// line of one device pixel in its middle.
class ZDOSXProjectWindowSplitView::DividerHandle : public zdui::appkit::View {
public:
  DividerHandle(ZDOSXProjectWindowSplitView* owner, int index) : _owner(owner), _index(index) {
    setCursorKind(zdui::appkit::CursorKind::resizeLeftRight);
  }
  int index() const { return _index; }

protected:
  void drawRect(QPainter& painter, hxc::Rect const&) override {
    // One device pixel in points: at a scale of 2 it is 0.5, so in a band 6 wide the line runs
    // from 2.75 to 3.25.
    double const pixel = 1.0 / windowBackingScaleFactor().value_or(1.0);
    QColor const colour = zd::ui::AppAppearance::defaultAppearance().borderColour()->platformColour();
    painter.fillRect(QRectF(bounds().size.width * 0.5 - pixel * 0.5, 0, pixel, bounds().size.height), colour);
  }
  void mousePressEvent(QMouseEvent* event) override {
    _dragging = true;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The base class sees every move, but only a move after a press goes on to shift the divider.
    View::mouseMoveEvent(event);
    if (!_dragging) return;
    // The band itself moves with the divider, so a position in its own coordinates would shift
    // during the drag; the owner's coordinates stay put.
    hxc::Point const inOwner = _owner->pointFromQt(mapTo(_owner, event->position())); // the owner is our superview
    _owner->dragDivider(_index, inOwner.x);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    _dragging = false;
    event->accept();
  }

private:
  ZDOSXProjectWindowSplitView* _owner;
  int _index;
  bool _dragging = false;
};

ZDOSXProjectWindowSplitView::ZDOSXProjectWindowSplitView(hxc::Rect const& frame) : ZDOSXView(frame) {
  setBorderComponents(hxc::EBorderComponents::None);
  setAutoresizesSubviews(false); // the panes are placed by their widths
}

ZDOSXProjectWindowSplitView::~ZDOSXProjectWindowSplitView() = default;

// A null pane is ignored and a negative width counts as zero. The delegate is not called here.
void ZDOSXProjectWindowSplitView::addPane(zdui::appkit::View* pane) {
  if (pane == nullptr) return;
  addSubview(pane);
  _panes.push_back(pane);
  _widths.push_back(std::max(0.0, pane->frame().size.width));
  if (_panes.size() > 1) {
    // The second pane brings divider 0, the third divider 1: the count after adding, less two.
    auto* handle = new DividerHandle(this, static_cast<int>(_panes.size()) - 2);
    addSubview(handle);
    _handles.push_back(handle);
  }
  // The widths fill the split view: too wide, all shrink in proportion; too narrow, the last
  // pane takes the rest.
  double const total = bounds().size.width;
  double sum = 0;
  // In a view 300 wide, a first pane of 100 is stretched to 300. Adding a second of 100 makes the
  // sum 400, so both shrink by 300 / 400, to 225 and 75.
  for (double const width : _widths) sum += width;
  if (sum > total && sum > 0) {
    for (double& width : _widths) width *= total / sum;
  } else {
    _widths.back() += total - sum;
  }
  _placePanes();
}

// An index equal to the number of panes gives the right edge of the last one, which the callers
// rely on when they ask for index + 2.
double ZDOSXProjectWindowSplitView::_leftEdgeOfPane(int index) const {
  double x = 0;
  for (int i = 0; i < index && i < static_cast<int>(_widths.size()); ++i) x += _widths[static_cast<std::size_t>(i)];
  return x;
}

double ZDOSXProjectWindowSplitView::positionOfDivider(int index) const {
  if (index < 0 || index >= dividerCount()) return 0;
  return _leftEdgeOfPane(index + 1);
}

// With widths 100, 200 and 50, moving divider 0 to 350 is clamped to 300: the widths become 300, 0
// and 50. The sum of the two panes stays the same, so the later panes do not move.
void ZDOSXProjectWindowSplitView::setPositionOfDivider(double position, int index) {
  if (index < 0 || index >= dividerCount() || !std::isfinite(position)) return;
  auto const left = _leftEdgeOfPane(index);
  auto const right = _leftEdgeOfPane(index + 2);
  double const clamped = std::min(std::max(position, left), right);
  _widths[static_cast<std::size_t>(index)] = clamped - left;
  _widths[static_cast<std::size_t>(index) + 1] = right - clamped;
  _placePanes();
  _didResize();
}

// With the left edge at 0 and a minimum of 150, a drag to 60 is below the halfway point of 75 and
// collapses the left pane, while a drag to 90 stops at 150. The right side mirrors this. Without a
// delegate the limits are the panes' own edges.
void ZDOSXProjectWindowSplitView::dragDivider(int index, double proposed) {
  if (index < 0 || index >= dividerCount() || !std::isfinite(proposed)) return;
  double const left = _leftEdgeOfPane(index);
  double const right = _leftEdgeOfPane(index + 2);
  double minimum = left;
  double maximum = right;
  if (_delegate != nullptr) {
    minimum = _delegate->splitViewConstrainMinCoordinate(this, left, index);
    maximum = _delegate->splitViewConstrainMaxCoordinate(this, right, index);
  }
  auto const canCollapse = [this](int pane) {
    return _delegate == nullptr || _delegate->splitViewCanCollapseSubview(this, _panes[static_cast<std::size_t>(pane)]);
  };
  double position = proposed;
  if (position < minimum) {
    // Past the limit by more than half the way to the pane's own edge: the pane collapses.
    position = canCollapse(index) && position < (left + minimum) * 0.5 ? left : minimum;
  } else if (position > maximum) {
    position = canCollapse(index + 1) && position > (maximum + right) * 0.5 ? right : maximum;
  }
  setPositionOfDivider(position, index);
}

bool ZDOSXProjectWindowSplitView::isSubviewCollapsed(zdui::appkit::View const* pane) const {
  for (std::size_t i = 0; i < _panes.size(); ++i) {
    // Half a point is the same threshold that hides a pane in _placePanes, so collapsed and hidden
    // agree despite rounding. A view that is not a pane counts as not collapsed.
    if (_panes[i] == pane) return _widths[i] < 0.5;
  }
  return false;
}

void ZDOSXProjectWindowSplitView::adjustSubviews() {
  // Cleared before the delegate is told, so a request it makes during the call is kept for another
  // pass.
  _needsLayout = false;
  _placePanes();
  _didResize();
}

// The layout waits for the event loop. Of several requests in one turn the first queued call does
// the work and clears the flag, and the rest find nothing to do; passing false cancels a pending
// pass in the same way.
void ZDOSXProjectWindowSplitView::setNeedsLayout(bool needed) {
  _needsLayout = needed;
  if (!needed) return;
  QPointer<ZDOSXProjectWindowSplitView> weak(this);
  QMetaObject::invokeMethod(
      this,
      [weak] {
        if (weak && weak->_needsLayout) weak->adjustSubviews();
      },
      Qt::QueuedConnection);
}

void ZDOSXProjectWindowSplitView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  if (_panes.empty()) return;
  double const total = bounds().size.width;
  double sum = 0;
  for (double const width : _widths) sum += width;
  // Measured against the stored widths rather than oldSize, so any earlier mismatch is made up
  // here too.
  double const change = total - sum;
  // The panes that take the change: the shown ones the delegate lets adjust, else every shown one.
  std::vector<bool> takes(_panes.size(), false);
  double shown = 0;
  // The second pass runs only when no shown pane may adjust; it then ignores the delegate so that
  // the view is still filled.
  for (int pass = 0; pass < 2 && shown <= 0; ++pass) {
    for (std::size_t i = 0; i < _panes.size(); ++i) {
      bool const adjusts = pass == 1 || _delegate == nullptr || _delegate->splitViewShouldAdjustSizeOfSubview(this, _panes[i]);
      takes[i] = _widths[i] >= 0.5 && adjusts;
      if (takes[i]) shown += _widths[i];
    }
  }
  // With every pane collapsed there is no proportion to share by, so the last pane takes the
  // change.
  if (shown <= 0) {
    _widths.back() = std::max(0.0, _widths.back() + change);
  } else {
    // In proportion among them; a pane never goes below zero.
    for (std::size_t i = 0; i < _panes.size(); ++i) {
      // Widths 200 and 600 growing to a total of 1000 become 250 and 750; if the delegate holds
      // the first, they become 200 and 800.
      if (takes[i]) _widths[i] = std::max(0.0, _widths[i] + change * _widths[i] / shown);
    }
  }
  // Rounding (or a pane stopped at zero) leaves a remainder: the widest pane takes it.
  double after = 0;
  for (double const width : _widths) after += width;
  auto widest = std::max_element(_widths.begin(), _widths.end());
  *widest = std::max(0.0, *widest + total - after);
  _placePanes();
  _didResize();
}

void ZDOSXProjectWindowSplitView::_placePanes() {
  double const height = bounds().size.height;
  double x = 0;
  for (std::size_t i = 0; i < _panes.size(); ++i) {
    double const width = _widths[i];
    _panes[i]->setFrame(hxc::Rect(x, 0, width, height));
    _panes[i]->setVisible(width >= 0.5);
    x += width;
    if (i < _handles.size()) {
      // The band overlaps both panes, so it is raised above them to receive the mouse. It stays
      // visible beside a collapsed pane, which can thus be dragged open again.
      _handles[i]->setFrame(hxc::Rect(x - kDividerGrabWidth * 0.5, 0, kDividerGrabWidth, height));
      _handles[i]->raise();
    }
  }
}

void ZDOSXProjectWindowSplitView::_didResize() {
  // Callers place the panes first, so the delegate finds the new frames already set.
  if (_delegate != nullptr) _delegate->splitViewDidResizeSubviews(this);
}

void ZDOSXProjectWindowSplitView::drawRect(QPainter& painter, hxc::Rect const& dirty) { ZDOSXView::drawRect(painter, dirty); }
