// The panes of the project window: layouts, the outline, divider limits, shortcuts, the precise
// state kept through a live resize, and the window state kept in the project record.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/system/Log.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

constexpr int kZDOutlinePane = 0;
constexpr int kZDEditorPane = 1;
constexpr int kZDOutputPane = 2;

std::optional<std::vector<hxc::Rect>>& zdProjectWindowScreenOverride() {
  static std::optional<std::vector<hxc::Rect>> frames;
  return frames;
}

// The area two rectangles share; 0 when they do not meet.
double zdProjectWindowOverlapArea(hxc::Rect const& a, hxc::Rect const& b) {
  double const width = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
  double const height =
      std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
  return width > 0 && height > 0 ? width * height : 0;
}

// How far a point lies from a rectangle (0 inside).
double zdProjectWindowDistance(hxc::Point const& point, hxc::Rect const& rect) {
  double const dx = std::max({rect.origin.x - point.x, 0.0, point.x - (rect.origin.x + rect.size.width)});
  double const dy = std::max({rect.origin.y - point.y, 0.0, point.y - (rect.origin.y + rect.size.height)});
  return std::hypot(dx, dy);
}

} // namespace

// ---- Pane layouts ----

double ZDOSXProjectWindow::_splitWidth() const {
  return _contentSplitView != nullptr ? _contentSplitView->bounds().size.width : 0;
}

bool ZDOSXProjectWindow::_paneCollapsed(int index) const {
  if (_contentSplitView == nullptr) return true;
  auto const& panes = _contentSplitView->panes();
  if (index < 0 || index >= static_cast<int>(panes.size())) return true;
  return _contentSplitView->isSubviewCollapsed(panes[static_cast<std::size_t>(index)]);
}

void ZDOSXProjectWindow::setCurrentMainViewLayout(int32_t layout) {
  _currentMainViewLayout = layout;
  if (_contentSplitView != nullptr) {
    double const width = _splitWidth();
    double const outline = _contentSplitView->paneWidths().empty() ? 0 : _contentSplitView->paneWidths()[0];
    bool const outlineCollapsed = _paneCollapsed(kZDOutlinePane);
    switch (layout) {
    case 0:
      _contentSplitView->setPositionOfDivider(width, 1);
      if (_editor != nullptr) zdosx::makeThisViewFirstResponder(_editor->textView());
      break;
    case 1:
      _contentSplitView->setPositionOfDivider(outlineCollapsed ? width * 0.5 : outline + (width - outline) * 0.5, 1);
      break;
    case 2:
      _contentSplitView->setPositionOfDivider(outlineCollapsed ? 0 : outline, 1);
      if (_pdfViewManager && _pdfViewManager->primaryPDFView() != nullptr) {
        zdosx::makeThisViewFirstResponder(_pdfViewManager->primaryPDFView());
      }
      break;
    default:
      break;
    }
  }
  updateLayoutControlVisibility();
}

void ZDOSXProjectWindow::silentlyUpdateStateFromNewLayout() {
  if (_paneCollapsed(kZDOutputPane)) {
    _currentMainViewLayout = 0;
  } else if (_paneCollapsed(kZDEditorPane)) {
    _currentMainViewLayout = 2;
  } else {
    _currentMainViewLayout = 1;
  }
  updateLayoutControlVisibility();
}

void ZDOSXProjectWindow::updateLayoutControlVisibility() {
  if (_toolbar) _toolbar->setPaneLayout(_currentMainViewLayout);
}

void ZDOSXProjectWindow::didPushPaneSegmentedControl() {
  if (_toolbar) setCurrentMainViewLayout(_toolbar->paneLayout());
}

// ---- The outline ----

double ZDOSXProjectWindow::outlineWidth() const {
  if (_paneCollapsed(kZDOutlinePane)) return 0;
  return _outlineContainer != nullptr ? _outlineContainer->bounds().size.width : 0;
}

void ZDOSXProjectWindow::setOutlineWidth(double width) {
  if (_contentSplitView == nullptr || !std::isfinite(width)) return;
  if (width != outlineWidth()) _contentSplitView->setPositionOfDivider(std::max(0.0, width), 0);
}

bool ZDOSXProjectWindow::outlineVisible() const { return _toolbar && _toolbar->sidebarOn(); }

void ZDOSXProjectWindow::setOutlineVisible(bool visible) {
  if (visible == outlineVisible()) return;
  if (_toolbar) _toolbar->setSidebarOn(visible);
  updateFromOutlineButton();
}

void ZDOSXProjectWindow::didPushOutlineControl() { updateFromOutlineButton(); }

void ZDOSXProjectWindow::updateFromOutlineButton() {
  if (_contentSplitView == nullptr) return;
  if (outlineVisible()) {
    if (_paneCollapsed(kZDEditorPane)) _contentSplitView->setPositionOfDivider(_outlinePaneExpandedWidth, 1);
    setOutlineWidth(_outlinePaneExpandedWidth);
    return;
  }
  // Hiding (also what a window without a toolbar does whenever the outline is asked for).
  double const width = outlineWidth();
  if (width > 0) _outlinePaneExpandedWidth = width;
  bool const editorCollapsed = _paneCollapsed(kZDEditorPane);
  setOutlineWidth(0);
  if (editorCollapsed) _contentSplitView->setPositionOfDivider(0, 1);
}

// ---- Shortcuts and sidebar panes ----

void ZDOSXProjectWindow::paneHotkey(int64_t tag) {
  switch (tag) {
  case 1:
    setOutlineVisible(!outlineVisible());
    break;
  case 2:
    setCurrentMainViewLayout(0);
    if (_editor != nullptr) zdosx::makeThisViewFirstResponder(_editor->textView());
    break;
  case 3:
    setCurrentMainViewLayout(1);
    break;
  case 4:
    setCurrentMainViewLayout(2);
    if (_pdfViewManager && _pdfViewManager->primaryPDFView() != nullptr) _pdfViewManager->primaryPDFView()->bringIntoFocus();
    break;
  case 8:
    if (_sidebar != nullptr) _sidebar->showIssuesListTypesetErrorsPane();
    break;
  case 9:
    if (_sidebar != nullptr) _sidebar->showRawLogTypesetErrorsPane();
    break;
  default:
    break;
  }
}

void ZDOSXProjectWindow::selectProjectMetadataPane(int64_t tag) {
  setOutlineVisible(true);
  if (_sidebar == nullptr) return;
  switch (tag) {
  case 1:
    _sidebar->showContentsPane();
    break;
  case 2:
    _sidebar->showTODOsPane();
    break;
  case 3:
    _sidebar->showVanethPane();
    break;
  case 4:
    _sidebar->showFileBrowserPane();
    break;
  case 5:
    _sidebar->showTypesetErrorsPane();
    break;
  case 6:
    _sidebar->showTextSearchPaneFocusingSearchField(false);
    break;
  default:
    break;
  }
}

void ZDOSXProjectWindow::ensureTypesetLogVisible() {
  setOutlineVisible(true);
  if (_sidebar != nullptr) _sidebar->showRawLogTypesetErrorsPane();
}

void ZDOSXProjectWindow::ensureIssuesVisible() {
  setOutlineVisible(true);
  if (_sidebar != nullptr) _sidebar->showIssuesListTypesetErrorsPane();
}

void ZDOSXProjectWindow::bringGlobalSearchToFocus() {
  setOutlineVisible(true);
  if (_sidebar != nullptr) _sidebar->showTextSearchPaneFocusingSearchField(true);
}

void ZDOSXProjectWindow::displayTypesetLog(std::shared_ptr<zd::TypesetLog> const& log) {
  if (_sidebar != nullptr) _sidebar->setTypesetLog(log);
}

// ---- The split view's delegate ----

bool ZDOSXProjectWindow::splitViewCanCollapseSubview(ZDOSXProjectWindowSplitView*, zdui::appkit::View*) { return true; }

double ZDOSXProjectWindow::splitViewConstrainMinCoordinate(ZDOSXProjectWindowSplitView* splitView, double, int dividerIndex) {
  if (dividerIndex == 0) return kMinimumPaneExtent;
  if (dividerIndex == 1) {
    if (_paneCollapsed(kZDOutlinePane)) return kMinimumPaneExtent;
    double const outline = splitView->paneWidths().empty() ? 0 : splitView->paneWidths()[0];
    return outline + kMinimumPaneExtent;
  }
  return 0;
}

double ZDOSXProjectWindow::splitViewConstrainMaxCoordinate(ZDOSXProjectWindowSplitView* splitView, double, int dividerIndex) {
  double const width = splitView->bounds().size.width;
  if (dividerIndex == 0) {
    if (!_paneCollapsed(kZDOutputPane) && !_paneCollapsed(kZDEditorPane)) {
      double const output = splitView->paneWidths().size() > 2 ? splitView->paneWidths()[2] : 0;
      return width - output - kMinimumPaneExtent;
    }
    return width - kMinimumPaneExtent;
  }
  if (dividerIndex == 1) return width - kMinimumPaneExtent;
  return 0;
}

bool ZDOSXProjectWindow::splitViewShouldAdjustSizeOfSubview(ZDOSXProjectWindowSplitView*, zdui::appkit::View* pane) {
  return pane != _outlineContainer;
}

void ZDOSXProjectWindow::splitViewDidResizeSubviews(ZDOSXProjectWindowSplitView*) {
  // The text view follows the width of its pane by itself (it wraps to its viewport).
  if (_toolbar) _toolbar->setSidebarOn(!_paneCollapsed(kZDOutlinePane));
  silentlyUpdateStateFromNewLayout();
  if (_pdfViewManager) _pdfViewManager->didUpdatePrimaryViewVisibility();
}

// ---- The precise state ----

ZDOSXProjectWindowPaneLayoutState ZDOSXProjectWindow::precisePaneLayoutState() const {
  ZDOSXProjectWindowPaneLayoutState state;
  state.outlineVisible = outlineVisible();
  if (state.outlineVisible) state.outlineWidth = outlineWidth();
  state.paneLayout = _currentMainViewLayout;
  if (state.paneLayout == 1 && _contentSplitView != nullptr && _contentSplitView->paneWidths().size() > 2) {
    double const editor = _contentSplitView->paneWidths()[1];
    double const output = _contentSplitView->paneWidths()[2];
    state.editorFraction = editor + output > 0 ? editor / (editor + output) : 0.5;
  }
  return state;
}

void ZDOSXProjectWindow::setPrecisePaneLayoutState(ZDOSXProjectWindowPaneLayoutState const& state) {
  double width = _splitWidth();
  double start = 0;
  if (state.outlineVisible) {
    setOutlineVisible(true);
    width -= state.outlineWidth;
    setOutlineWidth(state.outlineWidth);
    start = state.outlineWidth;
  } else {
    setOutlineVisible(false);
  }
  if (width > 0) {
    setCurrentMainViewLayout(state.paneLayout);
    if (state.paneLayout == 1 && _contentSplitView != nullptr) {
      _contentSplitView->setPositionOfDivider(start + width * state.editorFraction, 1);
    }
  }
}

// ---- The window state in the project record ----

void ZDOSXProjectWindow::preserveWindowStateInWorkspace(std::shared_ptr<zd::Workspace> const& workspace) {
  if (!workspace) return;
  workspace->setOsxWindowRect(_frameAwaitingDecorations ? *_frameAwaitingDecorations : frame());
  workspace->setOsxOutlineWidth(outlineWidth());
  workspace->setPaneLayout(static_cast<hxc::EProjectDisplayPaneLayout>(_currentMainViewLayout));
}

void ZDOSXProjectWindow::restoreWindowStateFromWorkspace(std::shared_ptr<zd::Workspace> const& workspace) {
  if (_lightweightMode || !workspace) {
    setOutlineWidth(0);
    setCurrentMainViewLayout(0);
    return;
  }
  std::vector<hxc::Rect> const screens = currentScreenVisibleFrames();
  if (screens.empty()) ZDErr("Nil screen when initing ZDOSXProjectWindow");
  setWindowFrame(restoredFrame(workspace->osxWindowRect(), screens, hxc::Size(kMinimumWindowWidth, kMinimumWindowHeight)));
  // The record's frame (or the default one) may lie exactly over another project's window.
  cascadeFromOtherWindows();
  double const outline = workspace->osxOutlineWidth();
  // The outline button follows the saved width: a width of 0 opens hidden.
  if (_toolbar) _toolbar->setSidebarOn(outline > 0);
  setOutlineWidth(outline);
  setCurrentMainViewLayout(static_cast<int32_t>(workspace->paneLayout()));
}

hxc::Rect ZDOSXProjectWindow::cascadedFrame(hxc::Rect frame, std::vector<hxc::Rect> const& others, hxc::Rect visibleArea) {
  constexpr double kStep = 22;
  constexpr double kSamePlace = 4;
  auto const top = [](hxc::Rect const& rect) { return rect.origin.y + rect.size.height; };
  auto const covered = [&](hxc::Rect const& candidate) {
    for (auto const& other : others) {
      if (std::abs(other.origin.x - candidate.origin.x) < kSamePlace && std::abs(top(other) - top(candidate)) < kSamePlace) {
        return true;
      }
    }
    return false;
  };
  bool const area = visibleArea.size.width > 0 && visibleArea.size.height > 0;
  // Bounded: a cascade that comes round to where it began gives up there.
  for (std::size_t step = 0; step < others.size() + 1 && covered(frame); ++step) {
    frame.origin.x += kStep;
    frame.origin.y -= kStep;
    bool const outside = frame.origin.x + frame.size.width > visibleArea.origin.x + visibleArea.size.width ||
                         frame.origin.y < visibleArea.origin.y;
    if (area && outside) {
      // Back to the area's corner, unless a window is there already: a window as large as the
      // screen then stands a step off it rather than exactly over another.
      hxc::Rect wrapped = frame;
      wrapped.origin.x = visibleArea.origin.x;
      wrapped.origin.y = top(visibleArea) - frame.size.height;
      if (!covered(wrapped)) {
        frame = wrapped;
      }
    }
  }
  return frame;
}

void ZDOSXProjectWindow::cascadeFromOtherWindows() {
  std::vector<hxc::Rect> others;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* other = dynamic_cast<ZDOSXProjectWindow*>(widget);
    if (other != nullptr && other != this && other->isVisible()) others.push_back(other->frame());
  }
  if (others.empty()) return;
  std::vector<hxc::Rect> const screens = currentScreenVisibleFrames();
  hxc::Rect const moved = cascadedFrame(frame(), others, screens.empty() ? hxc::Rect() : screens.front());
  if (!(moved.origin == frame().origin)) {
    setFrameOrigin(moved.origin);
    // The frame set again once the window manager's decorations are there is the moved one.
    if (_frameAwaitingDecorations) {
      _frameAwaitingDecorations->origin = moved.origin;
    }
  }
}

hxc::Rect ZDOSXProjectWindow::restoredFrame(hxc::Rect saved, std::vector<hxc::Rect> const& visibleFrames,
                                            hxc::Size minimumSize) {
  hxc::Size const fallback = kDefaultStartupSize;
  bool const finite = std::isfinite(saved.origin.x) && std::isfinite(saved.origin.y) &&
                      std::isfinite(saved.size.width) && std::isfinite(saved.size.height);
  if (!finite) saved = hxc::Rect();
  // The screen the frame lies on most; none when it lies on no screen.
  std::optional<std::size_t> home;
  double best = 0;
  for (std::size_t i = 0; i < visibleFrames.size(); ++i) {
    double const area = zdProjectWindowOverlapArea(saved, visibleFrames[i]);
    if (area > best) {
      best = area;
      home = i;
    }
  }
  hxc::Size const available = visibleFrames.empty() ? fallback : visibleFrames[home.value_or(0)].size;
  if (saved.size.width <= 0 || saved.size.height <= 0) {
    // A new window: most of its screen (a 1024 x 600 window looked lost on a large one), at
    // least the default size where the screen has room, centred on the screen's visible area.
    hxc::Rect const area = visibleFrames.empty() ? hxc::Rect(hxc::Point(0, 0), fallback) : visibleFrames.front();
    hxc::Size const size(std::min(area.size.width, std::max(fallback.width, std::floor(area.size.width * 0.8))),
                         std::min(area.size.height, std::max(fallback.height, std::floor(area.size.height * 0.85))));
    saved.size = visibleFrames.empty() ? fallback : size;
    saved.origin = hxc::Point(area.origin.x + std::floor((area.size.width - saved.size.width) * 0.5),
                              area.origin.y + std::floor((area.size.height - saved.size.height) * 0.5));
    home = visibleFrames.empty() ? std::nullopt : std::optional<std::size_t>(0);
  }
  auto const clampExtent = [](double value, double minimum, double maximum) {
    return std::min(std::max(value, minimum), maximum); // the available size wins over the minimum
  };
  if (!visibleFrames.empty() && !home) {
    // On no screen now: onto the visible area of the screen nearest to the frame's centre.
    hxc::Point const centre(saved.origin.x + saved.size.width * 0.5, saved.origin.y + saved.size.height * 0.5);
    std::size_t nearest = 0;
    double distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < visibleFrames.size(); ++i) {
      double const d = zdProjectWindowDistance(centre, visibleFrames[i]);
      if (d < distance) {
        distance = d;
        nearest = i;
      }
    }
    hxc::Rect const area = visibleFrames[nearest];
    saved.size.width = clampExtent(saved.size.width, minimumSize.width, area.size.width);
    saved.size.height = clampExtent(saved.size.height, minimumSize.height, area.size.height);
    saved.origin.x = clampExtent(saved.origin.x, area.origin.x, area.origin.x + area.size.width - saved.size.width);
    saved.origin.y = clampExtent(saved.origin.y, area.origin.y, area.origin.y + area.size.height - saved.size.height);
    return saved;
  }
  saved.size.width = clampExtent(saved.size.width, minimumSize.width, available.width);
  saved.size.height = clampExtent(saved.size.height, minimumSize.height, available.height);
  if (home) {
    // Wholly within its screen's visible area: a frame saved partly off it (or one that a larger
    // font made larger where it stood) had its title bar above the screen.
    hxc::Rect const area = visibleFrames[*home];
    saved.origin.x = clampExtent(saved.origin.x, area.origin.x, area.origin.x + area.size.width - saved.size.width);
    saved.origin.y = clampExtent(saved.origin.y, area.origin.y, area.origin.y + area.size.height - saved.size.height);
  }
  return saved;
}

std::vector<hxc::Rect> ZDOSXProjectWindow::currentScreenVisibleFrames() {
  if (zdProjectWindowScreenOverride()) return *zdProjectWindowScreenOverride();
  std::vector<hxc::Rect> frames;
  for (QScreen const* screen : QGuiApplication::screens()) {
    if (screen != nullptr) frames.push_back(zdui::appkit::screenGeometry(*screen).visibleFrame);
  }
  return frames;
}

void ZDOSXProjectWindow::setScreenVisibleFramesOverride(std::optional<std::vector<hxc::Rect>> frames) {
  zdProjectWindowScreenOverride() = std::move(frames);
}

bool ZDOSXProjectWindow::event(QEvent* event) {
  bool const handled = zdui::appkit::Window::event(event);
  // The window manager has put its decorations round the shown window: the frame asked for
  // before is set again, the content taking what the decorations leave.
  if (_frameAwaitingDecorations && isVisible() && frameGeometry() != geometry()) {
    hxc::Rect const wanted = *_frameAwaitingDecorations;
    setWindowFrame(wanted);
  }
  return handled;
}

void ZDOSXProjectWindow::resizeEvent(QResizeEvent* event) {
  zdui::appkit::Window::resizeEvent(event);
  if (_didResizeHandler) {
    _didResizeHandler();
  }
}

void ZDOSXProjectWindow::setWindowFrame(hxc::Rect const& rect) {
  // The frame includes the decorations once shown: the content takes the rest.
  hxc::Rect const current = frame();
  bool const decorated = frameGeometry() != geometry();
  if (decorated) {
    _frameAwaitingDecorations.reset();
  } else {
    _frameAwaitingDecorations = rect;
  }
  double const extraWidth = std::max(0.0, current.size.width - width());
  double const extraHeight = std::max(0.0, current.size.height - height());
  // The toolbar's strip stands above the content view inside the frame.
  double const strip = toolbarStripHeight();
  setContentSize(hxc::Size(std::max(0.0, rect.size.width - extraWidth),
                           std::max(0.0, rect.size.height - extraHeight - strip)));
  setFrameOrigin(rect.origin);
  if (decorated && isVisible()) {
    // (A content larger than asked for, its menu bar in a large font, stays on the screen.)
    keepWithinScreen();
  }
}
