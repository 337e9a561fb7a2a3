// ZDOSXHelpCentre: the help window over the help library.
#include "ui/shared/ZDOSXHelpCentre.h"

#include "common/system/ServerTable.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/libraries/HelpLibrary.h"
#include "core/settings/LocalisationManager.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

namespace {

QString zdosxHelpLocalised(char const* key, char const* english) {
  auto* manager = zd::LocalisationManager::global();
  return zdui::appkit::toQString(manager ? manager->getLocalisedStringForKey(key, english) : hxc::String(english));
}

constexpr int kZdosxHelpArticleRole = Qt::UserRole + 1;

} // namespace

QUrl ZDOSXHelpCentre::helpLink(QString const& identifier) {
  return QUrl(QString::fromLatin1(kHelpLinkScheme) + QLatin1Char(':') + identifier);
}

bool ZDOSXHelpCentre::openHelpLink(QUrl const& url) {
  if (url.scheme() != QLatin1String(kHelpLinkScheme)) {
    return false;
  }
  defaulHelpCentre().showHelpAtArticle(url.path());
  return true;
}

void ZDOSXHelpCentre::openLinkOrHelp(QUrl const& url) {
  if (!openHelpLink(url)) {
    (void)zd::ui::openLinkWithDesktop(url);
  }
}

ZDOSXHelpCentre& ZDOSXHelpCentre::defaulHelpCentre() {
  static auto* centre = new ZDOSXHelpCentre();
  return *centre;
}

ZDOSXHelpCentre::ZDOSXHelpCentre() : QWidget(nullptr, Qt::Window) {
  openURL = [](QString const& url) { (void)zd::ui::openLinkWithDesktop(QUrl(url)); };
  setWindowTitle(QStringLiteral("Zendri %1").arg(zdosxHelpLocalised("helpCentre", "Help Centre")));
  setFixedSize(1000, 600);
  if (auto* screen = QGuiApplication::primaryScreen()) {
    QSize const free = screen->size() - size();
    move(free.width() / 2, free.height() / 2);
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* left = new QWidget;
  left->setFixedWidth(350);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _table = new QTreeWidget;
  _table->setHeaderHidden(true);
  _table->setRootIsDecorated(false);
  _table->setIndentation(12);
  column->addWidget(_table, 1);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(3, 4, 3, 3);
  _filter = new QLineEdit;
  _filter->setPlaceholderText(QStringLiteral("Filter"));
  _filter->setClearButtonEnabled(true);
  bar->addWidget(_filter, 1);
  _contact = new QToolButton;
  _contact->setText(QStringLiteral("@"));
  _contact->setAutoRaise(true);
  _contact->setFixedWidth(28);
  _contact->setToolTip(zdosxHelpLocalised("contactUs", "Contact Us"));
  // Support is the deployment's web site: without one there is nobody to contact here.
  _contact->setVisible(hxc::WebappURL().length() > 0);
  bar->addWidget(_contact);
  column->addLayout(bar);
  row->addWidget(left);
  _webView = new QTextBrowser;
  _webView->setOpenLinks(false);
  _webView->setOpenExternalLinks(false);
  row->addWidget(_webView, 1);

  connect(_filter, &QLineEdit::textChanged, this, [this](QString const& text) { _applyFilter(text); });
  connect(_contact, &QToolButton::clicked, this, [this] { displayContactUsView(); });
  connect(_webView, &QTextBrowser::anchorClicked, this, [this](QUrl const& url) { linkActivated(url); });
  connect(_table, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    QString const identifier = item->data(0, kZdosxHelpArticleRole).toString();
    if (!identifier.isEmpty()) {
      jumpToArticle(identifier);
    }
  });
  _loadArticles();
  jumpToArticle(QStringLiteral("osx-home"));
}

void ZDOSXHelpCentre::_loadArticles() {
  _table->clear();
  auto library = zd::HelpLibrary::sharedLibrary();
  if (!library) {
    return;
  }
  // The library keeps the folders' listing order, which on this system is no order at all; the
  // table reads as a guide: its topics in the guide's order (any other after them, by name),
  // and each topic's articles by title.
  static QStringList const guideOrder = {
      QStringLiteral("Getting Started"), QStringLiteral("Writing"), QStringLiteral("Typesetting"),
      QStringLiteral("Bibliographies and Indexes"), QStringLiteral("The PDF Viewer and Sync"),
      QStringLiteral("Projects and Files"), QStringLiteral("Cloud Projects and Collaboration"),
      QStringLiteral("Preferences"), QStringLiteral("Troubleshooting"), QStringLiteral("Keyboard Shortcuts")};
  auto topics = library->topics();
  auto rank = [](std::shared_ptr<zd::HelpTopic> const& topic) {
    qsizetype const index = guideOrder.indexOf(zdui::appkit::toQString(topic->title()));
    return std::make_pair(index < 0 ? guideOrder.size() : index, zdui::appkit::toQString(topic->title()));
  };
  std::stable_sort(topics.begin(), topics.end(), [&](auto const& a, auto const& b) { return rank(a) < rank(b); });
  for (auto const& topic : topics) {
    auto* topicRow = new QTreeWidgetItem(_table);
    QString const title = topic ? zdui::appkit::toQString(topic->title()) : QString();
    topicRow->setText(0, title.isEmpty() ? zdosxHelpLocalised("unknown", "Unknown") : title);
    QFont bold = topicRow->font(0);
    bold.setBold(true);
    topicRow->setFont(0, bold);
    topicRow->setFlags(Qt::ItemIsEnabled);
    topicRow->setSizeHint(0, QSize(0, 28));
    auto articles = topic->articles();
    std::stable_sort(articles.begin(), articles.end(), [](auto const& a, auto const& b) {
      return QString::localeAwareCompare(zdui::appkit::toQString(a->title()), zdui::appkit::toQString(b->title())) < 0;
    });
    for (auto const& article : articles) {
      auto* articleRow = new QTreeWidgetItem(topicRow);
      QString const articleTitle = article ? zdui::appkit::toQString(article->title()) : QString();
      articleRow->setText(0, articleTitle.isEmpty() ? zdosxHelpLocalised("unknown", "Unknown") : articleTitle);
      articleRow->setData(0, kZdosxHelpArticleRole, article ? zdui::appkit::toQString(article->identifier()) : QString());
      articleRow->setSizeHint(0, QSize(0, 22));
    }
  }
  _table->expandAll();
}

void ZDOSXHelpCentre::_applyFilter(QString const& text) {
  for (int i = 0; i < _table->topLevelItemCount(); ++i) {
    auto* topic = _table->topLevelItem(i);
    bool anyShown = false;
    for (int j = 0; j < topic->childCount(); ++j) {
      auto* article = topic->child(j);
      bool const shown = text.isEmpty() || article->text(0).contains(text, Qt::CaseInsensitive) ||
                         topic->text(0).contains(text, Qt::CaseInsensitive);
      article->setHidden(!shown);
      anyShown = anyShown || shown;
    }
    topic->setHidden(!anyShown);
  }
}

void ZDOSXHelpCentre::showHelpCentre() {
  show();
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
  _current = zdui::appkit::toQString(article->identifier());
  // The article's base path is its file; links and pictures resolve against its folder.
  QString const file = zdui::appkit::toQString(article->basePath());
  _currentBasePath = QFileInfo(file).absolutePath();
  _webView->document()->setBaseUrl(QUrl::fromLocalFile(file));
  _webView->setSearchPaths({_currentBasePath});
  _webView->setHtml(zdui::appkit::toQString(article->body()));
  for (QTreeWidgetItemIterator it(_table); *it; ++it) {
    if ((*it)->data(0, kZdosxHelpArticleRole).toString() == _current) {
      _table->setCurrentItem(*it);
    }
  }
}

void ZDOSXHelpCentre::displayContactUsView() {
  QString const page = QString::fromStdString(hxc::WebappPageURL(hxc::String("support")).getStdString());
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
    QString const wanted = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || !wanted.startsWith(root + "/")) {
      return;
    }
    QString const baseName = QFileInfo(wanted).completeBaseName();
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
