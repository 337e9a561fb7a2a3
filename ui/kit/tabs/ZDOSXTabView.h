// ZDOSXTabView: one of several panes with a row of header buttons above them, one per tab,
// showing the tab's title or its icon. The panes lie side by side in the content area and
// switching slides them so that the chosen one fills it. Header type 0 sizes every button to the
// widest title; other types use the minimum width alone. Every button is 10 points wider than
// that, and the row is centred.
//
// ZDOSXTabViewTab: one tab, at once the pane (holding the tab's view) and the owner of its
// header button. Tabs share their tab view's colour scheme: the foreground of unselected tabs.
//
// An empty list of tabs is refused (logged) and the old tabs stay.
//
// Threads: the main thread.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/labels/ZDOSXLabel.h"

class ZDOSXClickableLabel;
class ZDOSXClickableImageView;
class ZDOSXTessellation;
class ZDOSXTile;
class QVariantAnimation;

namespace zd {
struct TabViewColourScheme {
  std::shared_ptr<ZDColour> foregroundColour;
};
} // namespace zd

class ZDOSXTabViewTab : public ZDOSXView {
public:
  using ClickHandler = std::function<void(ZDOSXTabViewTab*)>;

  ZDOSXTabViewTab(zdui::appkit::View* view, QString const& title, QImage const& icon, QString const& tooltip);
  ~ZDOSXTabViewTab() override;

  [[nodiscard]] QString const& title() const { return _title; }
  [[nodiscard]] QImage const& icon() const { return _icon; }
  [[nodiscard]] bool isSelected() const { return _selected; }
  void setSelected(bool selected);
  void updateBgColour();
  [[nodiscard]] double widthOfText() const;
  // The header button: the icon view, else the title field.
  [[nodiscard]] ZDOSXView* headerThumbnail() const;
  [[nodiscard]] ZDOSXClickableLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXClickableImageView* iconView() const { return _iconView; }
  [[nodiscard]] zdui::appkit::View* underlyingView() const { return _underlyingView; }
  [[nodiscard]] ClickHandler const& clickHandler() const { return _clickHandler; }
  void setClickHandler(ClickHandler handler) { _clickHandler = std::move(handler); }
  [[nodiscard]] QWidget* viewFocusedOnSelection() const { return _viewFocusedOnSelection; }
  void setViewFocusedOnSelection(QWidget* view) { _viewFocusedOnSelection = view; }
  [[nodiscard]] std::shared_ptr<zd::TabViewColourScheme> const& colourScheme() const { return _colourScheme; }
  void setColourScheme(std::shared_ptr<zd::TabViewColourScheme> scheme) { _colourScheme = std::move(scheme); }
  void setTabAccessibilityLabel(QString const& label);
  // Slides the pane to a frame, over the appearance's animation duration or at once.
  void moveToFrame(hxc::Rect const& frame, bool animated);
  [[nodiscard]] bool isSliding() const;

protected:
  void mouseOccupancyChanged() override { updateBgColour(); }

private:
  void headerClicked();

  QString _title;
  QPointer<ZDOSXClickableLabel> _titleField;
  QImage _icon;
  QPointer<ZDOSXClickableImageView> _iconView;
  zd::ui::FontPtr _titleFont;
  bool _selected = false;
  zdui::appkit::View* _underlyingView = nullptr;
  std::shared_ptr<zd::TabViewColourScheme> _colourScheme;
  ClickHandler _clickHandler;
  QPointer<QWidget> _viewFocusedOnSelection;
  QVariantAnimation* _slide = nullptr;
};

class ZDOSXTabView : public ZDOSXView {
public:
  using ChangeHandler = std::function<void(ZDOSXTabView*)>;
  static constexpr double titleInnerHorizontalPadding = 10.0;

  explicit ZDOSXTabView(hxc::Rect const& frame, bool headerUsesBottomBorder = false, uint64_t headerType = 0);
  ~ZDOSXTabView() override;

  [[nodiscard]] zd::ui::ColourPtr foregroundColour() const { return _colourScheme->foregroundColour; }
  void setForegroundColour(zd::ui::ColourPtr colour) { _colourScheme->foregroundColour = std::move(colour); }
  [[nodiscard]] std::vector<ZDOSXTabViewTab*> const& tabs() const { return _tabs; }
  // The tab view takes the tabs; an empty list is refused and the old tabs stay. A tab the list
  // drops is detached (kept, hidden, until set again or the view goes), never destroyed.
  void setTabs(std::vector<ZDOSXTabViewTab*> tabs);
  [[nodiscard]] double maximumHeaderButtonWidth() const;
  [[nodiscard]] double minimumHeaderButtonWidth() const { return _minimumHeaderButtonWidth; }
  void setMinimumHeaderButtonWidth(double width);
  [[nodiscard]] double interHeaderButtonSpacing() const { return _interHeaderButtonSpacing; }
  void setInterHeaderButtonSpacing(double spacing);
  [[nodiscard]] int64_t currentTabIndex() const { return _currentTabIndex; }
  void setCurrentTabIndex(int64_t index);
  void makeCurrentTabFirstResponder();
  // The height of the headers, raised to the line of their titles' font where that is taller.
  void setHeaderButtonHeight(double height, double verticalPadding);
  [[nodiscard]] double headerBarHeight() const { return _headerBarHeight; }
  [[nodiscard]] double headerButtonHeight() const { return _headerButtonHeight; }
  void headerBarHeightChanged();
  void relayoutHeaderBar();
  void relayoutTabsWithAnimation(bool animated);
  [[nodiscard]] hxc::Rect mainFrameDisplaced(int64_t displacement) const;
  [[nodiscard]] ChangeHandler const& changeHandler() const { return _changeHandler; }
  void setChangeHandler(ChangeHandler handler) { _changeHandler = std::move(handler); }
  [[nodiscard]] ZDOSXView* tabHeaderView() const { return _tabHeaderView; }
  [[nodiscard]] ZDOSXView* currentTabContentView() const { return _currentTabContentView; }
  // How many times the header and content tiles were built (for the layout's callers and tests).
  [[nodiscard]] uint64_t tileBuilds() const { return _tileBuilds; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  uint64_t _headerType;
  std::vector<ZDOSXTabViewTab*> _tabs;
  int64_t _currentTabIndex = 0;
  double _verticalPaddingForHeaderButton = 4.0;
  double _interHeaderButtonSpacing = 2.0;
  double _minimumHeaderButtonWidth = 10.0;
  double _headerBarHeight = 32.0;
  double _headerButtonHeight = 24.0;
  ZDOSXView* _tabHeaderView;
  ZDOSXView* _currentTabContentView;
  QWidget* _detachedTabs = nullptr; // the dropped tabs' hidden holder, made on first use
  ZDOSXTessellation* _tessellation;
  std::shared_ptr<ZDOSXTile> _headerTile;
  std::shared_ptr<ZDOSXTile> _contentTile;
  std::shared_ptr<zd::TabViewColourScheme> _colourScheme;
  ChangeHandler _changeHandler;
  uint64_t _tileBuilds = 0;
};
