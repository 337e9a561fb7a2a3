// Slideshow dialogs: pages, buttons and the indicator, arrow keys and Escape, slides with only a
// title or only a body, custom slide views, the window's size from the slide size, and the
// arrows' artwork, tooltips and names.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/slideshow/ZDOSXSlideshow.h"

namespace {

// Drives a slideshow window with key presses and mouse clicks and reads back its number label,
// button states and current slide, then checks slide containers on their own, without a window.
// The container holds the slides and the current index, and the window keeps its label and four
// buttons in step with it. The test slides are numbered from 1 while indexes start at 0, so index
// 2 shows "Slide 3".
std::vector<ZDOSXSlideshowDefaultSlide> slideshowTestSlides(int count) {
  std::vector<ZDOSXSlideshowDefaultSlide> slides;
  for (int i = 0; i < count; ++i) slides.push_back({QStringLiteral("Slide %1").arg(i + 1), QStringLiteral("Body %1").arg(i + 1)});
  return slides;
}

// Gives only the middle of its three slides a view of its own, so that stepping through them goes
// from the default view to a custom one and back.
class SlideshowTestCustomContainer : public ZDOSXSlideshowDefaultSlideContainer {
public:
  static std::unique_ptr<SlideshowTestCustomContainer> make() {
    std::unique_ptr<SlideshowTestCustomContainer> c(new SlideshowTestCustomContainer());
    // Building waits until the object is complete. During the base class's constructor a virtual
    // call would reach the base's slideViewAtIndex, not the override here.
    c->build();
    return c;
  }
  // Null means that the slide uses the default title and body.
  zdui::appkit::View* slideViewAtIndex(uint64_t index) override { return index == 1 ? new ZDOSXView() : nullptr; }

private:
  SlideshowTestCustomContainer() : ZDOSXSlideshowDefaultSlideContainer(slideshowTestSlides(3), nullptr) {}
};

} // namespace

TEST(KitSlideshow, PagesButtonsIndicatorAndKeys) {
  // An empty list of slides gives no container.
  EXPECT_EQ(ZDOSXSlideshowDefaultSlideContainer::create({}, nullptr), nullptr);
  ZDOSXSlideshow slideshow("Welcome", ZDOSXSlideshowDefaultSlideContainer::create(slideshowTestSlides(5), nullptr));
  auto* window = slideshow.window();
  int closed = 0;
  slideshow.setCloseHandler([&closed] { ++closed; });
  slideshow.show();
  // Reads the states afresh at each call, in the order first, previous, next, last.
  auto enabled = [window] {
    std::vector<bool> states;
    for (auto* button : window->buttons()) states.push_back(button->isEnabled());
    return states;
  };
  EXPECT_EQ(window->slideNumberLabel()->text(), "1/5");
  // On the first slide both backward buttons are off; on the last slide the forward pair is.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
  QTest::keyClick(window, Qt::Key_Left);
  EXPECT_EQ(window->slideContainer()->currentSlideIndex(), 0U) << "nothing before the first slide";
  // Two steps from index 0 reach index 2, a slide with neighbours on both sides, where all four
  // buttons must be enabled.
  QTest::keyClick(window, Qt::Key_Right);
  QTest::keyClick(window, Qt::Key_Right);
  EXPECT_EQ(window->slideNumberLabel()->text(), "3/5");
  EXPECT_EQ(enabled(), (std::vector<bool>(4, true)));
  QTest::mouseClick(window->buttons()[3], Qt::LeftButton);
  EXPECT_EQ(window->slideNumberLabel()->text(), "5/5");
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, false}));
  // Stepping past the end stays on the last slide and does not wrap round to the first.
  QTest::keyClick(window, Qt::Key_Right);
  EXPECT_EQ(window->slideContainer()->currentSlideIndex(), 4U);
  QTest::mouseClick(window->buttons()[0], Qt::LeftButton);
  EXPECT_EQ(window->slideContainer()->currentSlideIndex(), 0U);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  // Escape must report the closing exactly once.
  EXPECT_EQ(closed, 1);

  // With a single slide there is nowhere to go, so the number label stays empty and all four
  // buttons are disabled.
  ZDOSXSlideshowWindow single("One", ZDOSXSlideshowDefaultSlideContainer::create(slideshowTestSlides(1), nullptr), nullptr);
  // A regression test: the arrows were bare text glyphs without a word of where they go.
  QStringList const names{"Go to First Slide", "Go to Previous Slide", "Go to Next Slide", "Go to Last Slide"};
  QColor const highlight = zd::ui::AppAppearance::defaultAppearance().standardHighlightColour()->platformColour();
  for (size_t i = 0; i < 4; ++i) {
    QPushButton const* button = single.buttons()[i];
    SCOPED_TRACE(names[static_cast<qsizetype>(i)].toStdString());
    EXPECT_EQ(button->toolTip(), names[static_cast<qsizetype>(i)]);
    EXPECT_EQ(button->accessibleName(), names[static_cast<qsizetype>(i)]);
    ASSERT_FALSE(button->icon().isNull()) << "the artwork's arrow";
    EXPECT_TRUE(button->text().isEmpty());
    // The arrow's most opaque pixel is in the highlight colour.
    QImage const image = button->icon().pixmap(button->iconSize()).toImage();
    // Starts fully transparent, so any visible pixel replaces it. Pixels on the arrow's smoothed
    // edges are partly transparent and would give a less exact colour, hence the search for the
    // most opaque one.
    QColor strongest(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y).alpha() > strongest.alpha()) strongest = image.pixelColor(x, y);
      }
    }
    // Guards the colour checks: a blank or wholly translucent icon fails here.
    EXPECT_EQ(strongest.alpha(), 255);
    // A difference of 3 in a channel is allowed for rounding while the icon is drawn.
    EXPECT_NEAR(strongest.red(), highlight.red(), 3);
    EXPECT_NEAR(strongest.green(), highlight.green(), 3);
    EXPECT_NEAR(strongest.blue(), highlight.blue(), 3);
  }
  EXPECT_TRUE(single.slideNumberLabel()->text().isEmpty());
  for (auto* button : single.buttons()) EXPECT_FALSE(button->isEnabled());
}

TEST(KitSlideshow, TitleOnlyBodyOnlyCustomViewsAndSizes) {
  // A null string leaves that part out: the first slide has no body and the second no title.
  auto container = ZDOSXSlideshowDefaultSlideContainer::create({{"Only a title", QString()}, {QString(), "Only a body"}}, nullptr);
  EXPECT_TRUE(container->titleTile()->active());
  EXPECT_FALSE(container->contentTile()->active());
  EXPECT_EQ(container->defaultView()->mainTile(), container->titleTile()) << "the title fills the slide";
  container->showNextSlide();
  EXPECT_FALSE(container->titleTile()->active()) << "no title band";
  // The main tile changes hands with the slide, so a lone body fills it just as a lone title does.
  EXPECT_EQ(container->defaultView()->mainTile(), container->contentTile());
  auto custom = SlideshowTestCustomContainer::make();
  // Kept from before the switch, to prove that this same view is detached for the custom slide and
  // put back afterwards.
  auto* defaultView = custom->defaultView();
  custom->showNextSlide();
  EXPECT_EQ(defaultView->parentWidget(), nullptr) << "a custom view replaces title and body";
  custom->showNextSlide();
  EXPECT_EQ(defaultView->parentWidget(), custom->view());
  // The returning view must carry the third slide's text, not what it showed when it was detached.
  EXPECT_EQ(custom->titleLabel()->text(), "Slide 3");
  // A zero size falls back to 780 x 480. Other sizes keep their width and gain 100 in height: 300
  // becomes 400 and 450 becomes 550.
  EXPECT_EQ(ZDOSXSlideshowWindow::contentRectForSlideSize(hxc::Size(0, 0)).size, hxc::Size(780, 480));
  EXPECT_EQ(ZDOSXSlideshowWindow::contentRectForSlideSize(hxc::Size(600, 300)).size, hxc::Size(600, 400));
  EXPECT_EQ(ZDOSXSlideshowWindow::contentRectForSlideSize(hxc::Size(780, 450)).size, hxc::Size(780, 550));
}
