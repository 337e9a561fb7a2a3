// Slideshow dialogs: a fixed-size window showing slides one at a time: a header band with the
// title, the slide area, and a footer with first, previous, next and last buttons around a page
// indicator ("3/5"; empty for a single slide). Left and right arrows move back and forth and
// Escape closes the window.
//   ZDOSXSlideshowSlideContainer: what the window needs of a source of slides.
//   ZDOSXSlideshowDefaultSlideContainer: text slides (a title over a scrolling body); subclasses
//     may give their own view for a slide.
//   ZDOSXSlideshowWindow, ZDOSXSlideshow: the window and its controller with a close handler.
//
// Threads: the main thread.
#pragma once

#include <QPushButton>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <vector>

#include "platform/appkit/Window.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

class ZDOSXLabel;

namespace zd {
struct ZDOSXSlideshowDefaultSlideAppearance {
  hxc::Size slideSize{780, 450};
  ui::ColourPtr titleBackgroundColour;
  ui::ColourPtr slideBackgroundColour;
  ui::ColourPtr titleTextColour;
  ui::ColourPtr contentTextColour;
  ui::FontPtr titleTextFont;
  ui::FontPtr contentTextFont;
  int32_t titleVerticalAlignment = 1;
  int32_t contentVerticalAlignment = 1;
  int32_t titleHorizontalAlignment = 2;
  int32_t contentHorizontalAlignment = 2;
  ZDEdgeInsets contentInsets{5, 15, 5, 15};
  [[nodiscard]] static std::shared_ptr<ZDOSXSlideshowDefaultSlideAppearance> defaultAppearance();
};

struct OSXSlideshowWindowAppearance {
  ui::ColourPtr headerBackgroundColour;
  ui::ColourPtr footerBackgroundColour;
  ui::FontPtr headerFont;
  ui::FontPtr slideNumberFont;
  [[nodiscard]] static std::shared_ptr<OSXSlideshowWindowAppearance> defaultAppearance();
};
} // namespace zd

struct ZDOSXSlideshowDefaultSlide {
  QString title;
  QString content;
};

class ZDOSXSlideshowSlideContainer {
public:
  virtual ~ZDOSXSlideshowSlideContainer() = default;
  [[nodiscard]] virtual hxc::Size size() const = 0;
  [[nodiscard]] virtual zdui::appkit::View* view() = 0;
  virtual void showFirstSlide() = 0;
  virtual void showPreviousSlide() = 0;
  virtual void showNextSlide() = 0;
  virtual void showLastSlide() = 0;
  [[nodiscard]] virtual uint64_t slideCount() const = 0;
  [[nodiscard]] virtual uint64_t currentSlideIndex() const = 0;
};

class ZDOSXSlideshowDefaultSlideContainer : public ZDOSXSlideshowSlideContainer {
public:
  static constexpr double titleTileHeight = 60;
  // Null for no slides.
  [[nodiscard]] static std::unique_ptr<ZDOSXSlideshowDefaultSlideContainer> create(
      std::vector<ZDOSXSlideshowDefaultSlide> slides, std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance);
  ~ZDOSXSlideshowDefaultSlideContainer() override;

  [[nodiscard]] hxc::Size size() const override { return _appearance->slideSize; }
  [[nodiscard]] zdui::appkit::View* view() override { return _containerView; }
  void showFirstSlide() override { animateToSlideAtIndexIfNotShowing(0); }
  void showPreviousSlide() override { animateToSlideAtIndexIfNotShowing(_currentSlideIndex - 1); }
  void showNextSlide() override { animateToSlideAtIndexIfNotShowing(_currentSlideIndex + 1); }
  void showLastSlide() override { animateToSlideAtIndexIfNotShowing(slideCount() - 1); }
  [[nodiscard]] uint64_t slideCount() const override { return _slides.size(); }
  [[nodiscard]] uint64_t currentSlideIndex() const override { return _currentSlideIndex; }
  [[nodiscard]] std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance() const { return _appearance; }
  // A view replacing the title and body for that slide; none here.
  [[nodiscard]] virtual zdui::appkit::View* slideViewAtIndex(uint64_t /*index*/) { return nullptr; }
  void animateToSlideAtIndex(uint64_t index);
  void animateToSlideAtIndexIfNotShowing(uint64_t index);
  [[nodiscard]] ZDOSXLabel* titleLabel() const { return _titleLabel; }
  [[nodiscard]] QTextEdit* contentTextView() const { return _contentTextView; }
  [[nodiscard]] ZDOSXTilePtr const& titleTile() const { return _titleTile; }
  [[nodiscard]] ZDOSXTilePtr const& contentTile() const { return _contentTile; }
  [[nodiscard]] ZDOSXTessellation* defaultView() const { return _defaultView; }

protected:
  ZDOSXSlideshowDefaultSlideContainer(std::vector<ZDOSXSlideshowDefaultSlide> slides,
                                      std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance);
  void build();

private:
  std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> _appearance;
  std::vector<ZDOSXSlideshowDefaultSlide> _slides;
  uint64_t _currentSlideIndex = 0;
  QPointer<zdui::appkit::View> _currentSlideCustomView;
  QPointer<ZDOSXView> _containerView;
  ZDOSXTessellation* _defaultView = nullptr;
  ZDOSXLabel* _titleLabel = nullptr;
  QTextEdit* _contentTextView = nullptr;
  ZDOSXTilePtr _titleTile;
  ZDOSXTilePtr _contentTile;
};

class ZDOSXSlideshowWindow : public zdui::appkit::Window {
public:
  [[nodiscard]] static hxc::Rect standardRect() { return hxc::Rect(150, 100, 780, 480); }
  // The window takes the slide source.
  ZDOSXSlideshowWindow(QString const& title, std::unique_ptr<ZDOSXSlideshowSlideContainer> slides,
                       std::shared_ptr<zd::OSXSlideshowWindowAppearance> appearance);
  ~ZDOSXSlideshowWindow() override;
  [[nodiscard]] static hxc::Rect contentRectForSlideSize(hxc::Size const& size);

  void showFirstSlide();
  void showPreviousSlide();
  void showNextSlide();
  void showLastSlide();
  void updateButtonStates();
  [[nodiscard]] ZDOSXSlideshowSlideContainer* slideContainer() const { return _slideContainer.get(); }
  [[nodiscard]] ZDOSXLabel* slideNumberLabel() const { return _slideNumberLabel; }
  [[nodiscard]] ZDOSXLabel* headerLabel() const { return _headerLabel; }
  // First, previous, next, last.
  [[nodiscard]] std::array<QPushButton*, 4> buttons() const { return {_firstSlideButton, _previousSlideButton, _nextSlideButton, _lastSlideButton}; }
  std::function<void()> willClose;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void layoutFooter();

  std::shared_ptr<zd::OSXSlideshowWindowAppearance> _appearance;
  ZDOSXTessellation* _containerView;
  std::unique_ptr<ZDOSXSlideshowSlideContainer> _slideContainer;
  ZDOSXTilePtr _slideContainerTile;
  ZDOSXLabel* _headerLabel;
  ZDOSXTessellation* _footer;
  ZDOSXLabel* _slideNumberLabel = nullptr;
  QPushButton* _nextSlideButton = nullptr;
  QPushButton* _previousSlideButton = nullptr;
  QPushButton* _firstSlideButton = nullptr;
  QPushButton* _lastSlideButton = nullptr;
};

class ZDOSXSlideshow {
public:
  ZDOSXSlideshow(QString const& title, std::unique_ptr<ZDOSXSlideshowSlideContainer> slides);
  void show();
  [[nodiscard]] ZDOSXSlideshowWindow* window() const { return _window.get(); }
  void setCloseHandler(std::function<void()> handler) { _closeHandler = std::move(handler); }

private:
  std::unique_ptr<ZDOSXSlideshowWindow> _window;
  std::function<void()> _closeHandler;
};
