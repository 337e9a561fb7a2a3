#include "ui/preferences/ZDOSXNoZendriTeXSlideshow.h"

#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/shared/ZDOSXPreferenceControls.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

std::unique_ptr<ZDOSXNoZendriTeXSlideshowContainer> ZDOSXNoZendriTeXSlideshowContainer::create() {
  auto appearance = std::make_shared<zd::ZDOSXSlideshowDefaultSlideAppearance>(*zd::ZDOSXSlideshowDefaultSlideAppearance::defaultAppearance());
  appearance->slideSize = hxc::Size(650, 300);
  appearance->contentInsets = ZDEdgeInsets{15, 15, 15, 15};
  std::vector<ZDOSXSlideshowDefaultSlide> slides{
      {"Why use ZendriTeX?",
       "ZendriTeX typesets your documents inside Zendri, as you write, without a TeX distribution installed.\n\n"
       "External typesetters such as TeX Live run as separate programs: they are slower to start, need a distribution "
       "installed and kept up to date, and are not available in sandboxed installations.\n\n"
       "We recommend leaving ZendriTeX as the default typesetter of new projects."},
      {"What if my LaTeX code is incompatible with ZendriTeX?",
       "ZendriTeX is being continuously improved. If your LaTeX documents are using packages that are currently not "
       "supported by ZendriTeX, please write to us, providing a minimal working example, so that we can address the "
       "issue of the lack of support.\n\n"
       "This is the only way we can all ensure that as much support for LaTeX packages is available to all users."},
      {"What about packages that will never be supported by ZendriTeX?",
       "There are LaTeX packages that cannot in foreseeable future be supported by ZendriTeX. This includes PSTricks "
       "and other packages that rely on PostScript.\n\n"
       "Zendri's Autosense mechanism is designed to detect these cases automatically and switch away from ZendriTeX on "
       "a per-document basis. If this mechanism is not catching your particular case, please send us a small example "
       "document and we will add it to Zendri's Autosense system."},
      {QString(), QString()},
  };
  std::unique_ptr<ZDOSXNoZendriTeXSlideshowContainer> container(new ZDOSXNoZendriTeXSlideshowContainer(std::move(slides), appearance));
  container->build();
  return container;
}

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
  _cancelButton->setDefault(true);
  _cancelButton->setAutoDefault(true);
  cancel->setAction([this] {
    if (cancellationHandler) cancellationHandler();
  });
  auto* switchOff = new ZDOSXPreferenceButton(QStringLiteral("Switch off ZendriTeX"));
  _switchOffButton = switchOff->button();
  _switchOffButton->setAutoDefault(false);
  switchOff->setAction([this] {
    if (switchOffConfirmationHandler) switchOffConfirmationHandler();
  });
  auto* buttons = new ZDOSXTessellation(hxc::Rect(0, 0, 400, 30), 1);
  buttons->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(200, 0), ZDEdgeInsets{0, 5, 0, 5}, cancel),
                         std::make_shared<ZDOSXTile>(hxc::Size(200, 0), ZDEdgeInsets{0, 5, 0, 5}, switchOff)});
  auto questionTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 40), ZDEdgeInsets{}, question);
  last->setHeadTiles({questionTile});
  last->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 120), ZDEdgeInsets{45, 125, 45, 125}, buttons)});
  last->designateTileAsMainTile(questionTile, hxc::Size(0, 40));
  _lastSlide = last;
}

ZDOSXNoZendriTeXSlideshowContainer::~ZDOSXNoZendriTeXSlideshowContainer() {
  if (_lastSlide && !_lastSlide->parentWidget()) delete _lastSlide.data();
}

zdui::appkit::View* ZDOSXNoZendriTeXSlideshowContainer::slideViewAtIndex(uint64_t index) {
  return index + 1 == slideCount() ? _lastSlide.data() : nullptr;
}

ZDOSXNoZendriTeXSlideshow::ZDOSXNoZendriTeXSlideshow(std::function<void()> cancellationHandler, std::function<void()> switchOffConfirmationHandler)
    : ZDOSXSlideshow(QStringLiteral("Switching off ZendriTeX"), [&] {
        auto container = ZDOSXNoZendriTeXSlideshowContainer::create();
        container->cancellationHandler = std::move(cancellationHandler);
        container->switchOffConfirmationHandler = std::move(switchOffConfirmationHandler);
        return container;
      }()) {}

ZDOSXNoZendriTeXSlideshowContainer* ZDOSXNoZendriTeXSlideshow::container() const {
  return dynamic_cast<ZDOSXNoZendriTeXSlideshowContainer*>(window()->slideContainer());
}
