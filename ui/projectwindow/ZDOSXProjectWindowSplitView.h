// ZDOSXProjectWindowSplitView: panes side by side with dividers between them, as the platform's
// split view with thin dividers models it. Divider i separates pane i from pane i + 1; its
// position is the x of the right edge of pane i (the divider takes no width of its own and is
// drawn as one device pixel over the panes' edge). A pane of zero width is collapsed.
//
// - setPositionOfDivider (the program) moves divider i between the left edge of pane i and the
//   right edge of pane i + 1; only those two panes change, nothing else is limited.
// - A drag (the user, or dragDivider) asks the delegate for the divider's limits; a drag past
//   a limit by more than half the way to the pane's far edge collapses that pane (when the
//   delegate lets it), otherwise it stops at the limit.
// - When the split view changes size, the change is shared among the panes that are not
//   collapsed in proportion to their widths; panes the delegate holds keep their width while
//   another shown pane can take the change.
// After every change of the panes' widths the delegate hears splitViewDidResizeSubviews.
//
// Threads: the main thread only. Ownership: the panes and handles are subviews.
#pragma once

#include <vector>

#include "ui/kit/base/ZDOSXView.h"

class ZDOSXProjectWindowSplitView;

class ZDOSXSplitViewDelegate {
public:
  virtual ~ZDOSXSplitViewDelegate() = default;
  [[nodiscard]] virtual bool splitViewCanCollapseSubview(ZDOSXProjectWindowSplitView* splitView, zdui::appkit::View* pane) {
    (void)splitView;
    (void)pane;
    return true;
  }
  [[nodiscard]] virtual double splitViewConstrainMinCoordinate(ZDOSXProjectWindowSplitView* splitView, double proposed,
                                                               int dividerIndex) {
    (void)splitView;
    (void)dividerIndex;
    return proposed;
  }
  [[nodiscard]] virtual double splitViewConstrainMaxCoordinate(ZDOSXProjectWindowSplitView* splitView, double proposed,
                                                               int dividerIndex) {
    (void)splitView;
    (void)dividerIndex;
    return proposed;
  }
  // Whether the pane takes part in a change of the split view's size (false: it keeps its width
  // while another shown pane can take the change).
  [[nodiscard]] virtual bool splitViewShouldAdjustSizeOfSubview(ZDOSXProjectWindowSplitView* splitView,
                                                                zdui::appkit::View* pane) {
    (void)splitView;
    (void)pane;
    return true;
  }
  virtual void splitViewDidResizeSubviews(ZDOSXProjectWindowSplitView* splitView) { (void)splitView; }
};

class ZDOSXProjectWindowSplitView : public ZDOSXView {
public:
  // The width of the band around a divider that a drag can start in.
  static constexpr double kDividerGrabWidth = 6;

  explicit ZDOSXProjectWindowSplitView(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  ~ZDOSXProjectWindowSplitView() override;

  // Held weakly (the window owns the split view and is its delegate).
  void setDelegate(ZDOSXSplitViewDelegate* delegate) { _delegate = delegate; }
  [[nodiscard]] ZDOSXSplitViewDelegate* delegate() const { return _delegate; }

  // Adds a pane at the right end; it takes its frame's width (the last pane takes what is left).
  void addPane(zdui::appkit::View* pane);
  [[nodiscard]] std::vector<zdui::appkit::View*> const& panes() const { return _panes; }
  [[nodiscard]] int dividerCount() const { return _panes.empty() ? 0 : static_cast<int>(_panes.size()) - 1; }
  [[nodiscard]] double dividerThickness() const { return 0; }

  [[nodiscard]] double positionOfDivider(int index) const;
  void setPositionOfDivider(double position, int index);
  // A user's drag of the divider to the proposed position (limits and collapsing as above).
  void dragDivider(int index, double proposed);
  [[nodiscard]] bool isSubviewCollapsed(zdui::appkit::View const* pane) const;
  [[nodiscard]] std::vector<double> paneWidths() const { return _widths; }
  // Lays the panes out again from their widths (and tells the delegate).
  void adjustSubviews();
  // Set by setNeedsLayout, cleared by the next layout pass.
  void setNeedsLayout(bool needed);
  [[nodiscard]] bool needsLayout() const { return _needsLayout; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;

private:
  class DividerHandle;
  void _placePanes();
  void _didResize();
  [[nodiscard]] double _leftEdgeOfPane(int index) const;

  ZDOSXSplitViewDelegate* _delegate = nullptr;
  std::vector<zdui::appkit::View*> _panes;
  std::vector<double> _widths;
  std::vector<DividerHandle*> _handles;
  bool _needsLayout = false;
};
