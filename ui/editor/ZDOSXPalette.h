// The symbol palette: a popover that opens from the palette button at the right end of the
// editor's path bar and shows every symbol of the symbol table as a grid of tiles (the symbol's
// picture over its LaTeX code), one section per category under a header. Clicking a tile enters
// its code into the editor and closes the popover; clicking a header scrolls to its section.
//
// The palette is long: a section's tiles exist only while the section is in view, and the
// headers stay visible, stacked at the top and bottom edges, while their sections are scrolled
// away. The header layer lies over the scroll area; its mask is the headers' shapes, so clicks
// elsewhere reach the tiles below it.
//
// Geometry: the content is 480 x 560; 6 columns; a cell is the width over 6 wide and 0.8 of that
// plus 22 tall (the code's label); a tile is the cell inset by 10; headers are as tall as their
// font's line needs (16 in DejaVu Sans, requiredHeight). The sections' geometry runs down from
// the top (Qt coordinates).
//
// Main thread only.
#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/appkit/Popover.h"
#include "ui/kit/base/ZDOSXControl.h"

class ZDOSXImageView;
class ZDOSXLabel;
class ZDOSXPopover;

namespace zd {

class Symbol;
class SymbolCategory;

class ZDOSXPaletteBackingViewDelegate {
public:
  virtual ~ZDOSXPaletteBackingViewDelegate() = default;
  virtual void paletteScrollTo(double y) = 0;
  virtual void symbolSelected(std::shared_ptr<Symbol> const& symbol) = 0;
};

class ZDOSXPaletteHeaderView : public ZDOSXControl {
public:
  // The height of a header: its label's line in the small font (14 at the least) and a point
  // above and below it.
  [[nodiscard]] static double requiredHeight();
  // The frame in the backing view's (top-down) coordinates.
  ZDOSXPaletteHeaderView(QRectF const& originalFrame, QString const& text);
  [[nodiscard]] QRectF originalFrame() const { return _originalFrame; }
  [[nodiscard]] ZDOSXLabel* label() const { return _label; }
  void coloursForMouseIn();
  void coloursForMouseOut();

protected:
  void mouseOccupancyChanged() override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  QRectF _originalFrame;
  ZDOSXLabel* _label;
};

class ZDOSXPaletteCharacterView : public ZDOSXControl {
public:
  static constexpr double kDescriptionHeight = 22;
  // A tile of the size; overhang is the width on either side, beyond the symbol's picture, that
  // only the name takes (a long name such as \varLambda reaches into the grid's gap between
  // tiles rather than being shortened while the cell has room).
  ZDOSXPaletteCharacterView(hxc::Size size, std::shared_ptr<Symbol> const& symbol, double overhang = 0);
  // The overhang a name needs on a tile of the width: none when it fits, at most the gap.
  [[nodiscard]] static double overhangForName(QString const& name, double width, double gap);
  [[nodiscard]] std::shared_ptr<Symbol> const& symbol() const { return _symbol; }
  [[nodiscard]] ZDOSXLabel* descriptionLabel() const { return _descriptionLabel; }
  [[nodiscard]] ZDOSXImageView* imageView() const { return _imageView; }
  void coloursForMouseIn();
  void coloursForMouseOut();

protected:
  void mouseOccupancyChanged() override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  std::shared_ptr<Symbol> _symbol;
  ZDOSXLabel* _descriptionLabel;
  ZDOSXImageView* _imageView;
};

// One category's grid; its view exists only while it is on screen.
class ZDOSXPaletteSegment {
public:
  ZDOSXPaletteSegment(QWidget* hostView, std::vector<std::shared_ptr<Symbol>> symbols, double yBase, double width,
                      int64_t columns, ZDOSXPaletteBackingViewDelegate* delegate);
  ~ZDOSXPaletteSegment();
  ZDOSXPaletteSegment(ZDOSXPaletteSegment const&) = delete;
  ZDOSXPaletteSegment& operator=(ZDOSXPaletteSegment const&) = delete;

  [[nodiscard]] QRectF ourRect() const { return _ourRect; }
  [[nodiscard]] bool onScreen() const { return _currentView != nullptr; }
  void setOnScreen(bool onScreen);
  [[nodiscard]] QWidget* currentView() const { return _currentView; }
  [[nodiscard]] std::vector<std::shared_ptr<Symbol>> const& symbols() const { return _symbols; }
  [[nodiscard]] int64_t rows() const;

private:
  [[nodiscard]] QWidget* createView();

  QRectF _ourRect;
  QWidget* _hostView;
  QWidget* _currentView = nullptr;
  std::vector<std::shared_ptr<Symbol>> _symbols;
  int64_t _columnCount;
  double _characterWidth;
  double _characterHeight;
  ZDOSXPaletteBackingViewDelegate* _delegate;
};

class ZDOSXPaletteBackingView : public QWidget {
public:
  ZDOSXPaletteBackingView(std::vector<std::shared_ptr<SymbolCategory>> const& categories, double width, int64_t columns,
                          ZDOSXPaletteBackingViewDelegate* delegate);
  ~ZDOSXPaletteBackingView() override;
  // Lays the segments and the headers out for the visible rectangle (backing-view coordinates).
  void updateForVisibleRect(QRectF const& visible);
  // The header layer, laid over the scroll area by the controller.
  [[nodiscard]] QWidget* headerCarryingView() const { return _headerCarryingView; }
  [[nodiscard]] std::vector<std::unique_ptr<ZDOSXPaletteSegment>> const& segments() const { return _segments; }
  [[nodiscard]] std::vector<ZDOSXPaletteHeaderView*> const& headers() const { return _headers; }

private:
  std::vector<std::unique_ptr<ZDOSXPaletteSegment>> _segments;
  std::vector<ZDOSXPaletteHeaderView*> _headers;
  QPointer<QWidget> _headerCarryingView;
  QWidget* _segmentCarryingView;
};

class ZDOSXPaletteViewController : public QWidget,
                                   public zdui::appkit::PopoverContent,
                                   public ZDOSXPaletteBackingViewDelegate {
public:
  static constexpr double kWidth = 480;
  static constexpr double kHeight = 560;
  static constexpr int64_t kColumns = 6;

  // A palette over the shared symbol table, or over the given categories.
  ZDOSXPaletteViewController();
  explicit ZDOSXPaletteViewController(std::vector<std::shared_ptr<SymbolCategory>> categories);
  ~ZDOSXPaletteViewController() override;

  [[nodiscard]] hxc::Size recommendedSize() const override { return {kWidth, kHeight}; }
  void setTextEntryHandler(std::function<void(QString const&)> handler) { _textEntryHandler = std::move(handler); }
  void setCloseMe(std::function<void()> closeMe) { _closeMe = std::move(closeMe); }
  void updateViews();
  void paletteScrollTo(double y) override;
  void symbolSelected(std::shared_ptr<Symbol> const& symbol) override;

  [[nodiscard]] QScrollArea* scrollView() const { return _scrollView; }
  [[nodiscard]] ZDOSXPaletteBackingView* backingView() const { return _paletteBackingView; }
  // The running scroll animation, if any (tests finish it at once).
  [[nodiscard]] QPropertyAnimation* scrollAnimation() const { return _scrollAnimation; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  // The scroll area's viewport changing size shows more or less of the content.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void loadView(std::vector<std::shared_ptr<SymbolCategory>> const& categories);

  QPointer<QScrollArea> _scrollView;
  QPointer<ZDOSXPaletteBackingView> _paletteBackingView;
  QPointer<QPropertyAnimation> _scrollAnimation;
  std::function<void(QString const&)> _textEntryHandler;
  std::function<void()> _closeMe;
};

// The palette's button in the path bar: the palette's popover opens below it; the controller is
// made on the first click and kept, so the scroll position survives closing and reopening.
class ZDOSXPaletteButton : public QToolButton {
public:
  explicit ZDOSXPaletteButton(QWidget* parent = nullptr);
  ~ZDOSXPaletteButton() override;
  [[nodiscard]] ZDOSXPaletteViewController* paletteController();
  void setTextEntryHandler(std::function<void(QString const&)> handler);
  void openPopover();
  void closePopover();
  [[nodiscard]] ZDOSXPopover* popover() const { return _popover.get(); }

private:
  std::unique_ptr<ZDOSXPopover> _popover;
  ZDOSXPaletteViewController* _lazyController = nullptr;
  std::function<void(QString const&)> _textEntryHandler;
};

} // namespace zd
