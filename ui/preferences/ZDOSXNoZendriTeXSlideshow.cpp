/*
 * Builds a four-page slideshow that argues for keeping ZendriTeX and ends on a page with two
 * buttons, keep or switch off. Three pages are plain title-and-text entries; the fourth is a view
 * built by the container and handed out by index. The container is created and built first, then
 * given its two handlers, and then passed to the slideshow window. A button press calls whichever
 * handler is set at that moment.
 */
#include "ui/preferences/ZDOSXNoZendriTeXSlideshow.h"

#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/shared/ZDOSXPreferenceControls.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

std::unique_ptr<ZDOSXNoZendriTeXSlideshowContainer> ZDOSXNoZendriTeXSlideshowContainer::create() {
  // The default appearance is copied before the size and insets are changed; altering it in place
  // would reach everyone else who uses the shared object.
  auto appearance = std::make_shared<zd::ZDOSXSlideshowDefaultSlideAppearance>(*zd::ZDOSXSlideshowDefaultSlideAppearance::defaultAppearance());
  appearance->slideSize = hxc::Size(650, 300);
  appearance->contentInsets = ZDEdgeInsets{15, 15, 15, 15};
  // The fourth entry holds no words: it stands for the closing page, whose content is the view
  // from slideViewAtIndex. Removing it would let that view take the place of the last text page.
  std::vector<ZDOSXSlideshowDefaultSlide> slides{
      // The slides' words stand as the product has always shown them, typing slips included; only
      // what names the Mac's sandbox and TeX distribution names Linux's (Flatpak, TeX Live).
      {"Why use ZendriTeX?",
       "As Sandboxing is slowly but surely being enforced across Linux desktops through Flatpak, we strongly "
       "recommend that you leave ZendriTeX as your default typesetter as this will be the only option on machines "
       "that have Sandboxing turned on.\n\n"
       "External typesetters such as TeX Live are not compatible with Sandboxing, but ZendriTeX is. This is because, "
       "unlike ZendriTeX, external typesetters run outside of Zendri as a separate process which is prohibited by "
       "Sandboxing.\n\n"
       "To learn more about Sandboxing on Linux, see Flatpak's documentation on sandbox permissions: "
       "https://docs.flatpak.org/en/latest/sandbox-permissions.html"},
      {"What if my LaTeX code is incompatible with ZendriTeX?",
       "ZendriTeX is being continuously improved. If your LaTeX documents are using packages that are currently not "
       "supported by ZendriTeX, please write to us, providing a minium working example, so that we can address the "
       "issue of the lack of support.\n\n"
       "This is the only way we can all ensure that as much support for LaTeX packages is available to all users when "
       "the Sandboxing is fully enforced by Flatpak."},
      {"What about packages that will never be supported by ZendriTeX?",
       "There are LaTeX packages that cannot in foreseeable future be supported by ZendriTeX. This includes PSTricks "
       "and other packages that rely on PostScript.\n\n"
       "Zendri's Autosense mechanism is designed to detect these cases automically and switch away from ZendriTeX on "
       "per-document basis. This switch should happen automatically as you write your LaTeX code. If this mechanism "
       "is not catching your particular case, please send us a small example document and we will add it to Zendri's "
       "Autosense system. This will allow you to keep using ZendriTeX for all other documents that are supported by "
       "it."},
      {QString(), QString()},
  };
  std::unique_ptr<ZDOSXNoZendriTeXSlideshowContainer> container(new ZDOSXNoZendriTeXSlideshowContainer(std::move(slides), appearance));
  // Building waits until the constructor has finished. During the base class's construction a
  // virtual call would not reach this class's slideViewAtIndex, and the closing view would not
  // exist yet.
  container->build();
  return container;
}

// The appearance is passed on as a copy of the pointer, not moved, because the body still reads
// its title font.
ZDOSXNoZendriTeXSlideshowContainer::ZDOSXNoZendriTeXSlideshowContainer(std::vector<ZDOSXSlideshowDefaultSlide> slides,
                                                                       std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance)
    : ZDOSXSlideshowDefaultSlideContainer(std::move(slides), appearance) {
  auto* last = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 2);
  last->setBackgroundColour(zd::ui::AppAppearance::defaultAppearance().lightBackgroundColour());
  auto* question = new ZDOSXLabel();
  question->setText(QStringLiteral("Still wish to switch off ZendriTeX as default?"));
  question->setFont(appearance->titleTextFont);
  question->setVerticalAlignment(1);
  question->setHorizontalAlignment(2);
  auto* cancel = new ZDOSXPreferenceButton(QStringLiteral("Leave ZendriTeX as default"));
  _cancelButton = cancel->button();
  // Keeping ZendriTeX is the default button, so in a dialog Return picks the choice that changes
  // nothing.
  _cancelButton->setDefault(true);
  _cancelButton->setAutoDefault(true);
  // The handler is looked up at the press, which lets it be set after the container is built. With
  // none set the press does nothing.
  cancel->setAction([this] {
    if (cancellationHandler) cancellationHandler();
  });
  auto* switchOff = new ZDOSXPreferenceButton(QStringLiteral("Switch off ZendriTeX"));
  _switchOffButton = switchOff->button();
  // Without auto-default, focus on this button does not make it a dialog's default, so a stray
  // Return does not switch ZendriTeX off.
  _switchOffButton->setAutoDefault(false);
  switchOff->setAction([this] {
    if (switchOffConfirmationHandler) switchOffConfirmationHandler();
  });
  auto* buttons = new ZDOSXTessellation(hxc::Rect(0, 0, 400, 30), 1);
  buttons->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(200, 0), ZDEdgeInsets{0, 5, 0, 5}, cancel),
                         std::make_shared<ZDOSXTile>(hxc::Size(200, 0), ZDEdgeInsets{0, 5, 0, 5}, switchOff)});
  auto questionTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 40), ZDEdgeInsets{}, question);
  last->setHeadTiles({questionTile});
  // The insets leave the row its own size: 120 - 45 - 45 = 30 high and, on a 650-wide page, 650 -
  // 125 - 125 = 400 wide, which is two tiles of 200.
  last->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 120), ZDEdgeInsets{45, 125, 45, 125}, buttons)});
  last->designateTileAsMainTile(questionTile, hxc::Size(0, 40));
  _lastSlide = last;
}

ZDOSXNoZendriTeXSlideshowContainer::~ZDOSXNoZendriTeXSlideshowContainer() {
  // Once the view sits in a parent widget, that parent deletes it. A closing page that was not
  // placed in one has no other owner and is freed here.
  if (_lastSlide && !_lastSlide->parentWidget()) delete _lastSlide.data();
}

zdui::appkit::View* ZDOSXNoZendriTeXSlideshowContainer::slideViewAtIndex(uint64_t index) {
  // With four slides, index 3 gives 3 + 1 == 4 and returns the closing view; 0 to 2 return null,
  // having no view of their own here. Adding to the index avoids the unsigned wrap that
  // slideCount() - 1 would have at zero slides.
  return index + 1 == slideCount() ? _lastSlide.data() : nullptr;
}

// The lambda is called on the spot while the base's arguments are made, so capturing the
// parameters by reference is sound. Both handlers are in place before the base receives the
// container.
ZDOSXNoZendriTeXSlideshow::ZDOSXNoZendriTeXSlideshow(std::function<void()> cancellationHandler, std::function<void()> switchOffConfirmationHandler)
    : ZDOSXSlideshow(QStringLiteral("Switching off ZendriTeX"), [&] {
        auto container = ZDOSXNoZendriTeXSlideshowContainer::create();
        container->cancellationHandler = std::move(cancellationHandler);
        container->switchOffConfirmationHandler = std::move(switchOffConfirmationHandler);
        return container;
      }()) {}

// The window holds the container under its base type; the cast gives null if it is of another
// kind.
ZDOSXNoZendriTeXSlideshowContainer* ZDOSXNoZendriTeXSlideshow::container() const {
  return dynamic_cast<ZDOSXNoZendriTeXSlideshowContainer*>(window()->slideContainer());
}
