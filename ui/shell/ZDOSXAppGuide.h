// ZDOSXAppGuide: the app guide, a slideshow of eleven HTML pages shipped in the resource folder
// "osx-quick-guide", one page per slide in a text browser that takes no clicks: the slideshow's
// footer is the only way to move between pages, and no link inside a page is followed.
//
// Threads: the main thread. Ownership: the application delegate, while its window exists.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "ui/kit/slideshow/ZDOSXSlideshow.h"

class QTextBrowser;

class ZDOSXAppGuideContainer : public ZDOSXSlideshowSlideContainer {
public:
  ZDOSXAppGuideContainer();
  // The page's view, unless a window took it.
  ~ZDOSXAppGuideContainer() override;
  ZDOSXAppGuideContainer(ZDOSXAppGuideContainer const&) = delete;
  ZDOSXAppGuideContainer& operator=(ZDOSXAppGuideContainer const&) = delete;
  [[nodiscard]] hxc::Size size() const override { return hxc::Size(850, 600); }
  [[nodiscard]] zdui::appkit::View* view() override { return _container; }
  void showFirstSlide() override { setCurrentPageIndexIfNotShowing(0); }
  void showPreviousSlide() override { setCurrentPageIndexIfNotShowing(_currentPageIndex - 1); }
  void showNextSlide() override { setCurrentPageIndexIfNotShowing(_currentPageIndex + 1); }
  void showLastSlide() override { setCurrentPageIndexIfNotShowing(pageCount() - 1); }
  [[nodiscard]] uint64_t slideCount() const override { return static_cast<uint64_t>(_pages.size()); }
  [[nodiscard]] uint64_t currentSlideIndex() const override { return static_cast<uint64_t>(_currentPageIndex); }

  [[nodiscard]] static QStringList const& pages();
  [[nodiscard]] int64_t pageCount() const { return static_cast<int64_t>(_pages.size()); }
  [[nodiscard]] static QString pathForPage(int64_t index);
  void setCurrentPageIndex(int64_t index);
  void setCurrentPageIndexIfNotShowing(int64_t index);
  [[nodiscard]] int loadCount() const { return _loads; }
  [[nodiscard]] QTextBrowser* webView() const { return _webView; }

private:
  QPointer<zdui::appkit::View> _container;
  QTextBrowser* _webView = nullptr;
  int64_t _currentPageIndex = -1;
  QStringList _pages;
  int _loads = 0;
};

class ZDOSXAppGuide {
public:
  ZDOSXAppGuide();
  void show();
  [[nodiscard]] ZDOSXSlideshow& slideshow() { return *_slideshow; }
  [[nodiscard]] ZDOSXAppGuideContainer* container() const { return _container; }
  void setCloseHandler(std::function<void()> handler) { _slideshow->setCloseHandler(std::move(handler)); }

private:
  ZDOSXAppGuideContainer* _container = nullptr;
  std::unique_ptr<ZDOSXSlideshow> _slideshow;
};
