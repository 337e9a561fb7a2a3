// ZDOSXAppGuide: the app guide's pages.
#include "ui/shell/ZDOSXAppGuide.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>

#include "common/platform/Bundle.h"
#include "platform/appkit/View.h"
#include "platform/appkit/WidgetHostView.h"

ZDOSXAppGuideContainer::ZDOSXAppGuideContainer() : _pages(pages()) {
  _webView = new QTextBrowser;
  _webView->setOpenLinks(false);
  _webView->setOpenExternalLinks(false);
  _webView->setTextInteractionFlags(Qt::NoTextInteraction);
  _webView->setFocusPolicy(Qt::NoFocus);
  _webView->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
  _container = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 10, 10), _webView);
  // The index starts at -1, so this first load goes round the check for the page already showing;
  // a later showFirstSlide() then loads nothing.
  setCurrentPageIndex(0);
}

ZDOSXAppGuideContainer::~ZDOSXAppGuideContainer() {
  // A view with a parent is deleted by that parent, so deleting it here too would free it twice;
  // the QPointer is null if it has already gone.
  if (_container && !_container->parentWidget()) delete _container.data();
}

QStringList const& ZDOSXAppGuideContainer::pages() {
  static QStringList const list{"welcome.html",     "basics.html", "outline.html",      "typesetting.html",
                                "pdfviewer.html",   "jumpto.html", "search.html",       "editor.html",
                                "autocomplete.html", "typesetconfiguration.html", "next.html"};
  return list;
}

QString ZDOSXAppGuideContainer::pathForPage(int64_t index) {
  QString const resources = QString::fromStdString(hxc::Bundle::main().resourcePath().getStdString());
  // value() gives an empty string for an index outside the list, so the path then ends at the
  // folder.
  return resources + "/osx-quick-guide/" + pages().value(static_cast<qsizetype>(index));
}

void ZDOSXAppGuideContainer::setCurrentPageIndexIfNotShowing(int64_t index) {
  // Stepping back from page 0 asks for -1 and forward from page 10 asks for 11; both leave the
  // current page as it is.
  if (index >= 0 && index < pageCount() && index != _currentPageIndex) {
    setCurrentPageIndex(index);
  }
}

void ZDOSXAppGuideContainer::setCurrentPageIndex(int64_t index) {
  _currentPageIndex = index;
  ++_loads;
  QString const path = pathForPage(index);
  QFile file(path);
  // Relative names inside the page, such as images, resolve against this URL, so it is set before
  // the HTML is parsed.
  _webView->document()->setBaseUrl(QUrl::fromLocalFile(path));
  // A page that cannot be opened shows blank, yet still counts as current and loaded.
  _webView->setHtml(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
}

ZDOSXAppGuide::ZDOSXAppGuide() {
  auto container = std::make_unique<ZDOSXAppGuideContainer>();
  // Taken before the move empties the pointer; the slideshow owns the container from then on.
  _container = container.get();
  _slideshow = std::make_unique<ZDOSXSlideshow>(QStringLiteral("The App Guide"), std::move(container));
}

void ZDOSXAppGuide::show() { _slideshow->show(); }
