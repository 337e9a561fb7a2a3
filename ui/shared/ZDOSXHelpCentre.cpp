// ZDOSXHelpCentre: the help window over the help library.
#include "ui/shared/ZDOSXHelpCentre.h"

#include <QKeyEvent>

#include "common/system/ServerTable.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "core/libraries/HelpLibrary.h"
#include "core/settings/Image.h"
#include "core/settings/LocalisationManager.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "platform/images/PlatformImage.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/status/ZDOSXStatusView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"
#include "ui/resources/ArtworkManager.h"

namespace {

// Shows the help library in one window, with a table of topics and articles on the left and the
// chosen article's page on the right. loadArticles turns the library into rows under _rootRow;
// clicks, help links and jumps by identifier all end in displayArticle, which fills the page and
// selects the matching row. The page's links go through linkActivated, which tells help
// identifiers, web addresses, anchors and library files apart. The constructor's order matters:
// the root row must exist before the articles are loaded, and the page view before the first jump.
QString zdosxHelpLocalised(char const* key, char const* english) {
  auto* manager = zd::LocalisationManager::global();
  return zdui::appkit::toQString(manager ? manager->getLocalisedStringForKey(key, english) : hxc::String(english));
}

// Missing artwork becomes a null QImage, which the utility bar tests to give the contact button a
// text instead of an icon.
QImage zdosxHelpArtwork(std::shared_ptr<zd::Image> const& image) {
  if (!image || !image->platformImage()) return QImage();
  return zdui::appkit::imageFromPlatformImage(*image->platformImage());
}

QString zdosxHelpTitle(hxc::String const& title) {
  QString const text = zdui::appkit::toQString(title);
  return text.isEmpty() ? zdosxHelpLocalised("unknown", "Unknown") : text;
}

constexpr double kZdosxHelpTopicRowHeight = 28;
constexpr double kZdosxHelpArticleRowHeight = 22;
constexpr double kZdosxHelpTableWidth = 350;

} // namespace

// ---- Rows and cells ----

ZDOSXHelpCentreTopicCellData::ZDOSXHelpCentreTopicCellData(std::shared_ptr<zd::HelpTopic> topic)
    : ZDOSXTableCellData(topic ? zdosxHelpTitle(topic->title()) : zdosxHelpLocalised("unknown", "Unknown"),
                         topic ? ZDOSXStatusView::statusImage(3) : QImage()),
      _topic(std::move(topic)) {}

// The base class is initialised before _article, so the parameter can still be read for the title
// and image before it is moved. The separate topic and article classes are what the window's casts
// use to tell the two kinds of row apart.
ZDOSXHelpCentreArticleCellData::ZDOSXHelpCentreArticleCellData(std::shared_ptr<zd::HelpArticle> article)
    : ZDOSXTableCellData(article ? zdosxHelpTitle(article->title()) : zdosxHelpLocalised("unknown", "Unknown"),
                         article ? ZDOSXStatusView::statusImage(3) : QImage()),
      _article(std::move(article)) {}

ZDOSXHelpCentreTitleCellView::ZDOSXHelpCentreTitleCellView(hxc::Rect const& frame, ZDOSXTableCellDataPtr data, bool topic)
    : ZDOSXTableCellView(frame) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  _titleField = keepView(new ZDOSXLabel(hxc::Rect(0, 0, 10, 10)));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setVerticalAlignment(1);
  if (topic) {
    _titleField->setFont(appearance.normalFont()->boldVersion());
    _titleField->setTextColour(appearance.mediumForegroundColour());
  } else {
    _titleField->setFont(appearance.normalFont());
  }
  // The value is set last, once the label exists, because recomputeContentViewTessellation writes
  // the title into it.
  setObjectValue(std::move(data));
}

bool ZDOSXHelpCentreTitleCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  _data = value;
  return true;
}

void ZDOSXHelpCentreTitleCellView::recomputeContentViewTessellation() {
  // A cell without data is drawn with an empty title.
  _titleField->setText(_data ? _data->title() : QString());
  auto title = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), defaultTextInsets(), _titleField);
  contentView()->setTailTiles({title});
  contentView()->designateTileAsMainTile(title, title->size());
}

ZDOSXHelpCentreUtilityBar::ZDOSXHelpCentreUtilityBar(bool withContactButton) : ZDOSXUtilityBar(hxc::Rect(0, 0, 10, 29)) {
  auto artwork = zd::ArtworkManager::globalManager();
  _filterField = new ZDOSXFilterField(hxc::Rect(0, 0, 10, 10), zdosxHelpArtwork(artwork ? artwork->tableFilter() : nullptr));
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 3}, true);
  // The button is made whether or not it gets a place in the bar, so the icon, tool tip and
  // connection below need no test for it.
  _contactButton = new QToolButton;
  _contactButton->setAutoRaise(true);
  QImage const icon = zdosxHelpArtwork(artwork ? artwork->contactUs() : nullptr);
  if (icon.isNull()) {
    _contactButton->setText(QStringLiteral("@"));
  } else {
    _contactButton->setIcon(QIcon(QPixmap::fromImage(icon)));
  }
  _contactButton->setToolTip(zdosxHelpLocalised("contactUs", "Contact Us"));
  // The button shows just an icon or "@", so the tool tip's text also serves as its name for
  // screen readers.
  _contactButton->setAccessibleName(_contactButton->toolTip());
  auto* host = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 28, 21), _contactButton);
  if (withContactButton) {
    (void)addLeftItem(host, 28, ZDEdgeInsets{4, 0, 4, 0}, false);
  } else {
    host->hide(); // kept, without a place in the bar
    host->setParent(this);
  }
  QObject::connect(_contactButton, &QToolButton::clicked, this, [this] {
    // The handler is read at the click, not when connecting, so it can be set after the bar is
    // made, as the window's constructor does. Without a handler a click does nothing.
    if (contactUsButtonHandler) contactUsButtonHandler();
  });
}

// ---- Links ----

QUrl ZDOSXHelpCentre::helpLink(QString const& identifier) {
  // There are no slashes after the colon, so url.path() gives back the bare identifier, which
  // openHelpLink and linkActivated pass to the jump.
  return QUrl(QString::fromLatin1(kHelpLinkScheme) + QLatin1Char(':') + identifier);
}

bool ZDOSXHelpCentre::openHelpLink(QUrl const& url) {
  if (url.scheme() != QLatin1String(kHelpLinkScheme)) {
    return false;
  }
  defaulHelpCentre().showHelpAtArticle(url.path());
  // True means that the link was a help link, not that an article was found: for an unknown
  // identifier the window still opens and keeps the page it had.
  return true;
}

void ZDOSXHelpCentre::openLinkOrHelp(QUrl const& url) {
  if (!openHelpLink(url)) {
    (void)zd::ui::openLinkWithDesktop(url);
  }
}

ZDOSXHelpCentre& ZDOSXHelpCentre::defaulHelpCentre() {
  // Made at the first call and never deleted here, so closing the window keeps its rows and
  // current page. Being a QWidget, it must first be asked for on the main thread, after the
  // application object exists.
  static auto* centre = new ZDOSXHelpCentre();
  return *centre;
}

ZDOSXHelpCentre::ZDOSXHelpCentre() : QWidget(nullptr, Qt::Window) {
  // The opener is a replaceable function; displayContactUsView and linkActivated both check that
  // it is set before calling it.
  openURL = [](QString const& url) { (void)zd::ui::openLinkWithDesktop(QUrl(url)); };
  setWindowTitle(QStringLiteral("Zendri %1").arg(zdosxHelpLocalised("helpCentre", "Help Centre")));
  // Titled, closable and miniaturisable, not resizable.
  setFixedSize(1000, 600);
  if (auto* screen = QGuiApplication::primaryScreen()) {
    // Half of the free space goes on each side: on a 1920 by 1080 screen the window moves to 460,
    // 240. The fixed size must be set before this is worked out.
    QSize const free = screen->size() - size();
    move(free.width() / 2, free.height() / 2);
  }
  // Support is the deployment's web site: without one there is nobody to contact here.
  _utilityBar = new ZDOSXHelpCentreUtilityBar(hxc::WebappURL().length() > 0);
  // The handlers below hold this pointer, which becomes null when the window is destroyed, so a
  // late call does nothing.
  QPointer<ZDOSXHelpCentre> weakSelf(this);
  _utilityBar->contactUsButtonHandler = [weakSelf] {
    if (weakSelf) weakSelf->displayContactUsView();
  };
  _tableOfContent = new ZDOSXTableView(hxc::Rect(0, 0, kZdosxHelpTableWidth, height()), nullptr, _utilityBar);
  _tableOfContent->setParent(this);
  _tableOfContent->setFrame(hxc::Rect(0, 0, kZdosxHelpTableWidth, height()));
  _rootRow = std::make_shared<ZDOSXTableRowData>(true);
  _tableOfContent->setRootRow(_rootRow);
  _tableOfContent->setCellViewGenerator([](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    bool const topic = std::dynamic_pointer_cast<ZDOSXHelpCentreTopicCellData>(cell) != nullptr;
    if (topic || std::dynamic_pointer_cast<ZDOSXHelpCentreArticleCellData>(cell)) {
      return new ZDOSXHelpCentreTitleCellView(hxc::Rect(0, 0, 10, 10), cell, topic);
    }
    return new ZDOSXTableCellView(hxc::Rect(0, 0, 10, 10));
  });
  _tableOfContent->setClickHandler([weakSelf](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell, int32_t) {
    auto article = std::dynamic_pointer_cast<ZDOSXHelpCentreArticleCellData>(cell);
    // For a topic's cell the cast gives null, so clicking a topic leaves the page as it is.
    if (weakSelf && article && article->article()) weakSelf->displayArticle(article->article());
  });
  loadArticles();
  reloadTable();
  _webView = new QTextBrowser(this);
  _webView->setGeometry(static_cast<int>(kZdosxHelpTableWidth), 0, width() - static_cast<int>(kZdosxHelpTableWidth), height());
  // With its own link opening off, the browser just reports a clicked link, and linkActivated
  // alone decides what happens.
  _webView->setOpenLinks(false);
  _webView->setOpenExternalLinks(false);
  connect(_webView, &QTextBrowser::anchorClicked, this, [this](QUrl const& url) { linkActivated(url); });
  // This comes last because it needs the rows and the page view. If the library has no such
  // article, the page starts empty.
  jumpToArticle(QStringLiteral("osx-home"));
}

void ZDOSXHelpCentre::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Closing hides the window, and showHelpCentre brings the same one back.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

QToolButton* ZDOSXHelpCentre::contactButton() const { return _utilityBar->contactButton(); }

ZDOSXFilterField* ZDOSXHelpCentre::filterField() const { return _utilityBar->filterField(); }

void ZDOSXHelpCentre::loadArticles() {
  std::vector<ZDOSXTableRowDataPtr> topicRows;
  auto library = zd::HelpLibrary::sharedLibrary();
  // The library keeps the folders' listing order, which on this system is no order at all; the
  // table reads as a guide: its topics in the guide's order (any other after them, by name),
  // and each topic's articles by title.
  static QStringList const guideOrder = {
      QStringLiteral("Getting Started"), QStringLiteral("Writing"), QStringLiteral("Typesetting"),
      QStringLiteral("Bibliographies and Indexes"), QStringLiteral("The PDF Viewer and Sync"),
      QStringLiteral("Projects and Files"), QStringLiteral("Cloud Projects and Collaboration"),
      QStringLiteral("Preferences"), QStringLiteral("Troubleshooting"), QStringLiteral("Keyboard Shortcuts")};
  // This is a copy, as is the list of articles below, so sorting does not disturb the library's
  // own order.
  auto topics = library ? library->topics() : std::vector<std::shared_ptr<zd::HelpTopic>>{};
  // The key is a place in the guide, then the title. "Writing" gets 1, and a title outside the
  // list gets 10, the list's size, so such topics follow the known ones and are ordered among
  // themselves by title. Titles must match exactly, case included.
  auto rank = [](std::shared_ptr<zd::HelpTopic> const& topic) {
    QString const title = topic ? zdui::appkit::toQString(topic->title()) : QString();
    qsizetype const index = guideOrder.indexOf(title);
    return std::make_pair(index < 0 ? guideOrder.size() : index, title);
  };
  std::stable_sort(topics.begin(), topics.end(), [&](auto const& a, auto const& b) { return rank(a) < rank(b); });
  for (auto const& topic : topics) {
    auto topicRow = std::make_shared<ZDOSXTableRowData>(true);
    topicRow->setCells({std::make_shared<ZDOSXHelpCentreTopicCellData>(topic)});
    topicRow->setRowHeight({false, kZdosxHelpTopicRowHeight});
    auto articles = topic ? topic->articles() : std::vector<std::shared_ptr<zd::HelpArticle>>{};
    // Compares by the user's locale, so accented titles fall where a reader expects them and not
    // by character code.
    std::stable_sort(articles.begin(), articles.end(), [](auto const& a, auto const& b) {
      return QString::localeAwareCompare(zdui::appkit::toQString(a->title()), zdui::appkit::toQString(b->title())) < 0;
    });
    std::vector<ZDOSXTableRowDataPtr> articleRows;
    for (auto const& article : articles) {
      auto articleRow = std::make_shared<ZDOSXTableRowData>(false);
      articleRow->setCells({std::make_shared<ZDOSXHelpCentreArticleCellData>(article)});
      articleRow->setRowHeight({false, kZdosxHelpArticleRowHeight});
      articleRows.push_back(std::move(articleRow));
    }
    topicRow->setChildRows(std::move(articleRows));
    topicRows.push_back(std::move(topicRow));
  }
  _rootRow->setChildRows(std::move(topicRows));
}

void ZDOSXHelpCentre::reloadTable() {
  _tableOfContent->reloadData();
  _tableOfContent->expandRow(_rootRow, true);
}

void ZDOSXHelpCentre::showHelpCentre() {
  show();
  // show() does nothing for a window that is already visible, so it is also raised and activated
  // to come out from behind others.
  raise();
  activateWindow();
}

void ZDOSXHelpCentre::showHelpAtArticle(QString const& identifier) {
  showHelpCentre();
  jumpToArticle(identifier);
}

bool ZDOSXHelpCentre::jumpToArticle(QString const& identifier) {
  auto library = zd::HelpLibrary::sharedLibrary();
  auto article = library ? library->articleWithIdentifier(hxc::String(identifier.toStdString())) : nullptr;
  // The page and selection stay untouched on a miss, and the false answer lets linkActivated go on
  // to search by title.
  if (!article) {
    return false;
  }
  displayArticle(article);
  return true;
}

void ZDOSXHelpCentre::displayArticle(std::shared_ptr<zd::HelpArticle> const& article) {
  if (!article) {
    return;
  }
  // Set before the rows are searched, since the loop below compares each row's identifier with it.
  _current = zdui::appkit::toQString(article->identifier());
  // The article's base path is its file; links and pictures resolve against its folder.
  QString const file = zdui::appkit::toQString(article->basePath());
  // linkActivated joins relative links to this folder, so it must change with every article shown.
  _currentBasePath = QFileInfo(file).absolutePath();
  // The base address and search path go in before setHtml, so that the new page's pictures are
  // looked up beside its own file.
  _webView->document()->setBaseUrl(QUrl::fromLocalFile(file));
  _webView->setSearchPaths({_currentBasePath});
  _webView->setHtml(zdui::appkit::toQString(article->body()));
  // The article's row is the selected one.
  for (auto const& topic : _rootRow->childRows()) {
    for (auto const& row : topic->childRows()) {
      auto cell = std::dynamic_pointer_cast<ZDOSXHelpCentreArticleCellData>(row->primaryCell());
      if (!cell || !cell->article() || zdui::appkit::toQString(cell->article()->identifier()) != _current) continue;
      // A negative index means that the table has no place for the row at present; the page is
      // shown all the same and the selection is not changed here.
      if (int64_t const index = _tableOfContent->indexOfRowItem(row); index >= 0) {
        _tableOfContent->underlyingOutlineView()->selectRowIndexes({static_cast<size_t>(index)}, false);
      }
    }
  }
}

void ZDOSXHelpCentre::displayContactUsView() {
  QString const page = QString::fromStdString(hxc::WebappPageURL(hxc::String("support")).getStdString());
  // The address is empty when the deployment has no web site, and then nothing is opened.
  if (openURL && !page.isEmpty()) {
    openURL(page);
  }
}

void ZDOSXHelpCentre::linkActivated(QUrl const& url) {
  if (url.scheme() == QLatin1String(kHelpLinkScheme)) {
    jumpToArticle(url.path());
    return;
  }
  if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
      url.scheme() == QLatin1String("mailto")) {
    if (openURL) {
      openURL(url.toString());
    }
    return;
  }
  // A link such as "#fonts" has a fragment and no path. It is also a relative link, so this test
  // must come before the next one, which would take it for a file.
  if (url.fragment().isEmpty() == false && url.path().isEmpty()) {
    _webView->scrollToAnchor(url.fragment());
    return;
  }
  if (url.isRelative() || url.isLocalFile()) {
    // Another article's file: found by its path among the library's articles.
    QString const path = url.isLocalFile() ? url.toLocalFile()
                                           : QFileInfo(_currentBasePath + "/" + url.path()).absoluteFilePath();
    // Only pages of the help library's own folders count as articles.
    QString const root = QFileInfo(zdui::appkit::toQString(zd::HelpLibrary::helpCentreRootPath())).canonicalFilePath();
    // The canonical path has ".." and symbolic links resolved, and is empty for a file that does
    // not exist, so the test below compares real places on disk and refuses missing files.
    QString const wanted = QFileInfo(path).canonicalFilePath();
    // The slash keeps a neighbouring folder whose name merely begins like the root's from
    // matching. An empty root is refused first, since the prefix would then be "/" and fit every
    // absolute path.
    if (root.isEmpty() || !wanted.startsWith(root + "/")) {
      return;
    }
    // Only the last suffix is removed: "Version 1.2.html" gives "Version 1.2".
    QString const baseName = QFileInfo(wanted).completeBaseName();
    // The identifier made from the file's name is tried first; the loop below finds an article
    // whose title equals that name but whose identifier differs from the one made here.
    if (jumpToArticle(zdui::appkit::toQString(zd::HelpArticle::identifierForTitle(hxc::String(baseName.toStdString()))))) {
      return;
    }
    if (auto library = zd::HelpLibrary::sharedLibrary()) {
      for (auto const& topic : library->topics()) {
        for (auto const& article : topic->articles()) {
          if (zdui::appkit::toQString(article->title()) == baseName) {
            displayArticle(article);
            return;
          }
        }
      }
    }
    return;
  }
  // Any other link (file elsewhere, custom schemes, javascript ...) does nothing.
}
