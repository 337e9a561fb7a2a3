/*
 * Builds a window that pages through slides, together with a ready-made source of text slides. A
 * button click or arrow key goes to one of the window's four navigation methods, which passes the
 * request to the slide source and then refreshes the buttons and the page indicator from the
 * source's count and index. The source alone holds the current index and decides whether a move is
 * possible. It keeps one reusable title-and-body view and swaps it out whenever a slide supplies a
 * view of its own. Closing the window runs a callback that leads to the controller's close
 * handler.
 */
#include "ui/kit/slideshow/ZDOSXSlideshow.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "core/settings/Image.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/resources/ArtworkManager.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

// A footer arrow's artwork in the highlight colour (its own colours are not a template's); null
// when the artwork is not there.
QImage zdSlideshowArrowImage(std::shared_ptr<zd::Image> const& artwork) {
  // A null artwork and an artwork without a platform image both end as a null image, which makes
  // layoutFooter use its text arrow.
  auto const platform = artwork ? artwork->platformImage() : nullptr;
  if (!platform) return QImage();
  return zd::ui::imageRecolouredWithColour(zdui::appkit::imageFromPlatformImage(*platform),
                                           zd::ui::AppAppearance::defaultAppearance().standardHighlightColour());
}

} // namespace

std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> zd::ZDOSXSlideshowDefaultSlideAppearance::defaultAppearance() {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  // Each call makes a fresh record, so a caller can change its copy without affecting other
  // slideshows. The slide size, alignments and content insets keep the values from the struct's
  // declaration.
  auto record = std::make_shared<ZDOSXSlideshowDefaultSlideAppearance>();
  record->titleBackgroundColour = appearance.lightBackgroundColour();
  record->slideBackgroundColour = appearance.lightBackgroundColour();
  record->titleTextColour = appearance.primaryForegroundColour();
  record->contentTextColour = appearance.primaryForegroundColour();
  record->titleTextFont = zd::ui::Font::systemFontAtSize(22);
  record->contentTextFont = zd::ui::Font::systemFontAtSize(16);
  return record;
}

std::shared_ptr<zd::OSXSlideshowWindowAppearance> zd::OSXSlideshowWindowAppearance::defaultAppearance() {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  // Also a new record on each call; the window constructor uses it when it is given no appearance.
  auto record = std::make_shared<OSXSlideshowWindowAppearance>();
  record->headerBackgroundColour = appearance.lightBackgroundColour();
  record->footerBackgroundColour = appearance.lightBackgroundColour();
  record->headerFont = zd::ui::Font::systemFontAtSize(22);
  record->slideNumberFont = appearance.largeFont();
  return record;
}

// ---- Default slide source ----

std::unique_ptr<ZDOSXSlideshowDefaultSlideContainer> ZDOSXSlideshowDefaultSlideContainer::create(
    std::vector<ZDOSXSlideshowDefaultSlide> slides, std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance) {
  // build() shows slide 0 straight away, so an empty list has to be turned away before it. The
  // list does not change afterwards, which keeps slideCount() at 1 or more for a source made here.
  if (slides.empty()) return nullptr;
  std::unique_ptr<ZDOSXSlideshowDefaultSlideContainer> container(new ZDOSXSlideshowDefaultSlideContainer(std::move(slides), std::move(appearance)));
  // Building is a separate step because it calls the virtual slideViewAtIndex, and a call from the
  // base constructor would not reach a subclass's override. A subclass that is not made through
  // create() has to call build() itself.
  container->build();
  return container;
}

ZDOSXSlideshowDefaultSlideContainer::ZDOSXSlideshowDefaultSlideContainer(std::vector<ZDOSXSlideshowDefaultSlide> slides,
                                                                         std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance)
    : _appearance(appearance ? std::move(appearance) : zd::ZDOSXSlideshowDefaultSlideAppearance::defaultAppearance()),
      _slides(std::move(slides)) {}

ZDOSXSlideshowDefaultSlideContainer::~ZDOSXSlideshowDefaultSlideContainer() {
  // Views that no window holds are the source's own.
  if (_defaultView && !_defaultView->parentWidget()) delete _defaultView;
  // This check comes second on purpose. Deleting the container view also deletes a default view
  // still attached to it, and _defaultView is a plain pointer that must not be read after that.
  if (_containerView && !_containerView->parentWidget()) delete _containerView.data();
}

void ZDOSXSlideshowDefaultSlideContainer::build() {
  // The 10 by 10 size is only a start: the default view's autoresizing mask makes it follow the
  // container view when the window lays that out.
  _containerView = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  _defaultView = new ZDOSXTessellation(_containerView->bounds(), ZDOSXTessellationOrientationVertical);
  _defaultView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _defaultView->setBackgroundColour(_appearance->slideBackgroundColour);
  _containerView->addSubview(_defaultView);
  _titleLabel = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _titleLabel->setFont(_appearance->titleTextFont);
  _titleLabel->setTextColour(_appearance->titleTextColour);
  _titleLabel->setVerticalAlignment(_appearance->titleVerticalAlignment);
  _titleLabel->setHorizontalAlignment(_appearance->titleHorizontalAlignment);
  _titleLabel->setBackgroundColour(_appearance->titleBackgroundColour);
  // The body never takes the keyboard, so arrows and Escape reach the window.
  _contentTextView = new QTextEdit();
  _contentTextView->setReadOnly(true);
  _contentTextView->setFocusPolicy(Qt::NoFocus);
  _contentTextView->setFrameStyle(0);
  _contentTextView->setFont(_appearance->contentTextFont->platformFont());
  _contentTextView->setTextColor(_appearance->titleTextColour->platformColour());
  // With its own background off, the body lets the slide background colour of the view behind it
  // show through.
  _contentTextView->viewport()->setAutoFillBackground(false);
  // The host view lets a plain Qt widget serve as the payload of a tile.
  auto* scroll = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 10, 10), _contentTextView);
  _titleTile = std::make_shared<ZDOSXTile>(hxc::Size(0, titleTileHeight), ZDEdgeInsets{5, 10, 5, 10}, _titleLabel);
  _contentTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 10), _appearance->contentInsets, scroll);
  _defaultView->setHeadTiles({_titleTile, _contentTile});
  // Calls the unconditional version: the current index already starts at 0, so
  // animateToSlideAtIndexIfNotShowing(0) would do nothing and leave the first slide blank. It must
  // come last, as it fills the labels and tiles made above.
  animateToSlideAtIndex(0);
}

void ZDOSXSlideshowDefaultSlideContainer::animateToSlideAtIndexIfNotShowing(uint64_t index) {
  // This test is the only range check for the navigation methods. From slide 0, "previous"
  // computes 0 - 1, which wraps to the largest uint64_t and is refused; with 3 slides, "next" from
  // index 2 gives 3 and is refused too. Asking for the current slide is also ignored, so its view
  // is not rebuilt.
  if (index < slideCount() && index != _currentSlideIndex) animateToSlideAtIndex(index);
}

void ZDOSXSlideshowDefaultSlideContainer::animateToSlideAtIndex(uint64_t index) {
  // The index must be below slideCount(), since it is not checked here. It is stored before
  // slideViewAtIndex runs, so an override that reads currentSlideIndex() sees the new slide.
  _currentSlideIndex = index;
  // Recorded now because the pointer is overwritten below, where the code needs to know whether
  // the default view was swapped out.
  bool const hadCustom = !_currentSlideCustomView.isNull();
  if (_currentSlideCustomView) {
    _currentSlideCustomView->removeFromSuperview();
    // The old view is removed at once but deleted only when control returns to the event loop, so
    // an event it is still handling can finish.
    _currentSlideCustomView->deleteLater();
  }
  // The source owns the view it gets here and deletes it on leaving the slide, so an override must
  // return a new view each time, or null for the text layout.
  _currentSlideCustomView = slideViewAtIndex(index);
  if (_currentSlideCustomView) {
    // The default view is detached, not deleted, so a later text slide can use it again. While
    // detached it has no parent, and the destructor then has to delete it.
    if (_defaultView->parentWidget()) _defaultView->removeFromSuperview();
    _currentSlideCustomView->setFrame(_containerView->bounds());
    _currentSlideCustomView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    _containerView->addSubview(_currentSlideCustomView);
    return;
  }
  if (hadCustom || !_defaultView->parentWidget()) {
    // A detached view misses every resize of the container view, so its frame is set again before
    // it goes back in.
    _defaultView->setFrame(_containerView->bounds());
    _containerView->addSubview(_defaultView);
  }
  auto const& slide = _slides[index];
  _titleLabel->setText(slide.title);
  _contentTextView->setPlainText(slide.content);
  // A slide without a title or without a body turns that tile off, so an empty band takes no room.
  _titleTile->setActive(!slide.title.isEmpty());
  _contentTile->setActive(!slide.content.isEmpty());
  // Both tiles return to their starting sizes for every slide, because the main tile can differ
  // from one slide to the next.
  _titleTile->setSize(hxc::Size(0, titleTileHeight));
  _contentTile->setSize(hxc::Size(0, 10));
  // The title is the main tile only when it stands alone: title "A" with no body picks the title
  // tile, while a slide with a body picks the content tile, with or without a title.
  _defaultView->designateTileAsMainTile(!slide.title.isEmpty() && slide.content.isEmpty() ? _titleTile : _contentTile, hxc::Size(0, 20));
  _defaultView->retile();
}

// ---- Window ----

hxc::Rect ZDOSXSlideshowWindow::contentRectForSlideSize(hxc::Size const& size) {
  hxc::Rect rect = standardRect();
  // A dimension of zero or less keeps the standard 780 by 480. The 60 and 40 added to the height
  // are the header and footer tiles of the constructor and must change with them: a 780 by 450
  // slide gives a content area of 780 by 550.
  if (size.width > 0) rect.size.width = size.width;
  if (size.height > 0) rect.size.height = size.height + 60 + 40;
  return rect;
}

ZDOSXSlideshowWindow::ZDOSXSlideshowWindow(QString const& title, std::unique_ptr<ZDOSXSlideshowSlideContainer> slides,
                                           std::shared_ptr<zd::OSXSlideshowWindowAppearance> appearance)
    : Window(contentRectForSlideSize(slides ? slides->size() : hxc::Size()),
             zdui::appkit::kWindowStyleMaskTitled | zdui::appkit::kWindowStyleMaskClosable),
      _appearance(appearance ? std::move(appearance) : zd::OSXSlideshowWindowAppearance::defaultAppearance()),
      _slideContainer(std::move(slides)) {
  setWindowTitle(title);
  contentView()->setAutoresizesSubviews(true);
  _containerView = new ZDOSXTessellation(contentView()->bounds(), ZDOSXTessellationOrientationVertical);
  _containerView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  contentView()->addSubview(_containerView);
  _headerLabel = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _headerLabel->setText(title);
  _headerLabel->setFont(_appearance->headerFont);
  _headerLabel->setTextColour(zd::ui::AppAppearance::defaultAppearance().heavyForegroundColour());
  _headerLabel->setVerticalAlignment(1);
  _headerLabel->setHorizontalAlignment(2);
  _headerLabel->setBackgroundColour(_appearance->headerBackgroundColour);
  _footer = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal);
  _footer->setOutlineShape(ZDOSXView::kOutlineShapeRectangle);
  _footer->setBorderWidth(1.0);
  _footer->setBorderComponents(hxc::EBorderComponents::MaxYEdge);
  _footer->setBackgroundColour(_appearance->footerBackgroundColour);
  auto header = std::make_shared<ZDOSXTile>(hxc::Size(0, 60), ZDEdgeInsets{}, _headerLabel);
  // Without a slide source, an empty view takes up the slide area.
  _slideContainerTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 10), ZDEdgeInsets{},
                                                    _slideContainer ? _slideContainer->view() : new ZDOSXView());
  auto footer = std::make_shared<ZDOSXTile>(hxc::Size(0, 40), ZDEdgeInsets{}, _footer);
  _containerView->setHeadTiles({header, _slideContainerTile, footer});
  _containerView->designateTileAsMainTile(_slideContainerTile, hxc::Size(0, 10));
  layoutFooter();
  // A source from create() already shows slide 0, so here the call mainly sets the first button
  // states and page number. It needs the buttons and label that layoutFooter() makes.
  showFirstSlide();
}

// The slide source is destroyed with the members, before the base class deletes the child widgets,
// so its destructor can still ask its views for their parents.
ZDOSXSlideshowWindow::~ZDOSXSlideshowWindow() = default;

void ZDOSXSlideshowWindow::layoutFooter() {
  // Each arrow shows its artwork, or a drawn arrow of text when the artwork is missing, and says
  // where it goes in its tooltip and to a screen reader.
  auto makeButton = [this](std::shared_ptr<zd::Image> const& artwork, QString const& fallback, QString const& name,
                           void (ZDOSXSlideshowWindow::*action)()) {
    auto* button = new QPushButton;
    QImage const image = zdSlideshowArrowImage(artwork);
    if (image.isNull()) {
      button->setText(fallback);
    } else {
      button->setIcon(QIcon(QPixmap::fromImage(image)));
      // Image sizes are in pixels and icon sizes in points: a 48-pixel image with a device pixel
      // ratio of 2 gives a 24-point icon.
      button->setIconSize(QSize(qRound(image.width() / image.devicePixelRatio()), qRound(image.height() / image.devicePixelRatio())));
    }
    button->setFlat(true);
    // A click must not move the keyboard focus to the button, or the arrow keys would stop
    // reaching the window.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(name);
    button->setToolTip(name);
    QObject::connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
  };
  auto* artwork = zd::ArtworkManager::globalManager();
  _firstSlideButton = makeButton(artwork->slideshowArrowHeadFirst(), QStringLiteral("|\u25C0"), QStringLiteral("Go to First Slide"),
                                 &ZDOSXSlideshowWindow::showFirstSlide);
  _previousSlideButton = makeButton(artwork->slideshowArrowHeadPrevious(), QStringLiteral("\u25C0"),
                                    QStringLiteral("Go to Previous Slide"), &ZDOSXSlideshowWindow::showPreviousSlide);
  _nextSlideButton = makeButton(artwork->slideshowArrowHeadNext(), QStringLiteral("\u25B6"), QStringLiteral("Go to Next Slide"),
                                &ZDOSXSlideshowWindow::showNextSlide);
  _lastSlideButton = makeButton(artwork->slideshowArrowHeadLast(), QStringLiteral("\u25B6|"), QStringLiteral("Go to Last Slide"),
                                &ZDOSXSlideshowWindow::showLastSlide);
  _slideNumberLabel = new ZDOSXLabel(hxc::Rect(0, 0, 100, 10));
  _slideNumberLabel->setFont(_appearance->slideNumberFont);
  _slideNumberLabel->setTextColour(zd::ui::AppAppearance::defaultAppearance().primaryForegroundColour());
  _slideNumberLabel->setVerticalAlignment(1);
  _slideNumberLabel->setHorizontalAlignment(2);
  auto tile = [](double width, zdui::appkit::View* payload) { return std::make_shared<ZDOSXTile>(hxc::Size(width, 0), ZDEdgeInsets{}, payload); };
  auto host = [](QPushButton* button) { return new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 12, 12), button); };
  auto indicator = tile(100, _slideNumberLabel);
  _footer->setHeadTiles({tile(30, host(_firstSlideButton)), tile(30, host(_previousSlideButton)), indicator,
                         tile(30, host(_nextSlideButton)), tile(30, host(_lastSlideButton))});
  // The page indicator is the main tile, between two 30-point button tiles on each side.
  _footer->designateTileAsMainTile(indicator, hxc::Size(100, 0));
}

void ZDOSXSlideshowWindow::showFirstSlide() {
  if (_slideContainer) _slideContainer->showFirstSlide();
  // Runs even if the source refused the move, so the footer always reflects the source's own
  // index.
  updateButtonStates();
}

void ZDOSXSlideshowWindow::showPreviousSlide() {
  if (_slideContainer) _slideContainer->showPreviousSlide();
  updateButtonStates();
}

void ZDOSXSlideshowWindow::showNextSlide() {
  if (_slideContainer) _slideContainer->showNextSlide();
  updateButtonStates();
}

void ZDOSXSlideshowWindow::showLastSlide() {
  if (_slideContainer) _slideContainer->showLastSlide();
  updateButtonStates();
}

void ZDOSXSlideshowWindow::updateButtonStates() {
  uint64_t const count = _slideContainer ? _slideContainer->slideCount() : 0;
  uint64_t const current = _slideContainer ? _slideContainer->currentSlideIndex() : 0;
  _firstSlideButton->setEnabled(current != 0);
  _previousSlideButton->setEnabled(current != 0);
  // The index counts from 0 and the label from 1. With 5 slides, index 2 reads "3/5" with all four
  // buttons on; index 4 reads "5/5", and since 4 < 4 is false, next and last are off.
  _nextSlideButton->setEnabled(current < count - 1);
  _lastSlideButton->setEnabled(current < count - 1);
  _slideNumberLabel->setText(count == 1 ? QString() : QStringLiteral("%1/%2").arg(current + 1).arg(count));
}

void ZDOSXSlideshowWindow::keyPressEvent(QKeyEvent* event) {
  // Arrow keys carry no text and Escape a single control character, so all three pass this test.
  if (event->text().size() <= 1) {
    switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Left:
      showPreviousSlide();
      return;
    case Qt::Key_Right:
      showNextSlide();
      return;
    default:
      break;
    }
  }
  Window::keyPressEvent(event);
}

void ZDOSXSlideshowWindow::closeEvent(QCloseEvent* event) {
  // The callback runs before the base class handles the event, so the window must still exist when
  // it returns.
  if (willClose) willClose();
  Window::closeEvent(event);
}

// ---- Controller ----

ZDOSXSlideshow::ZDOSXSlideshow(QString const& title, std::unique_ptr<ZDOSXSlideshowSlideContainer> slides)
    : _window(std::make_unique<ZDOSXSlideshowWindow>(title, std::move(slides), nullptr)) {
  _window->centreWithOffsets(0, 0);
  _window->willClose = [this] {
    // The handler is looked up when the window closes, not when this callback is set, so
    // setCloseHandler() works at any time before closing.
    if (_closeHandler) _closeHandler();
  };
}

void ZDOSXSlideshow::show() {
  _window->show();
  // Showing a window that is already visible does not bring it forward, so a repeated show() needs
  // these two calls to put it on top and give it the keyboard.
  _window->raise();
  _window->activateWindow();
}
