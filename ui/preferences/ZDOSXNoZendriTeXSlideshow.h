// The slideshow shown before the live typesetter is switched off for new projects: why ZendriTeX
// is recommended, what to do about incompatible documents and packages, and a last slide that
// asks again, with "Leave ZendriTeX as default" (the Return key) and "Switch off ZendriTeX".
//
// Threads: the main thread.
#pragma once

#include <QPushButton>
#include <functional>
#include <memory>

#include "ui/kit/slideshow/ZDOSXSlideshow.h"

class ZDOSXNoZendriTeXSlideshowContainer : public ZDOSXSlideshowDefaultSlideContainer {
public:
  [[nodiscard]] static std::unique_ptr<ZDOSXNoZendriTeXSlideshowContainer> create();
  ~ZDOSXNoZendriTeXSlideshowContainer() override;
  [[nodiscard]] zdui::appkit::View* slideViewAtIndex(uint64_t index) override;
  std::function<void()> cancellationHandler;
  std::function<void()> switchOffConfirmationHandler;
  [[nodiscard]] QPushButton* cancelButton() const { return _cancelButton; }
  [[nodiscard]] QPushButton* switchOffButton() const { return _switchOffButton; }

private:
  ZDOSXNoZendriTeXSlideshowContainer(std::vector<ZDOSXSlideshowDefaultSlide> slides, std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance);
  QPointer<ZDOSXView> _lastSlide;
  QPushButton* _cancelButton = nullptr;
  QPushButton* _switchOffButton = nullptr;
};

class ZDOSXNoZendriTeXSlideshow : public ZDOSXSlideshow {
public:
  // The container runs the handlers; the caller closes the slideshow in them.
  ZDOSXNoZendriTeXSlideshow(std::function<void()> cancellationHandler, std::function<void()> switchOffConfirmationHandler);
  [[nodiscard]] ZDOSXNoZendriTeXSlideshowContainer* container() const;
};
