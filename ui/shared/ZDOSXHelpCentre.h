// ZDOSXHelpCentre: the one help window of the process: a table of the help library's topics and
// their articles (all expanded) under a filter field and a contact button, and the chosen
// article's HTML in a text browser. A link inside an article to another article (its file, or
// "zendri-help:<identifier>") shows that article; http, https and mailto links go to the desktop's
// browser or mail program; any other link does nothing. An unknown identifier leaves the article
// shown as it is.
//
// Threads: the main thread. Ownership: made on first use and kept for the process; closing
// only hides it.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zd {
class HelpArticle;
}

class ZDOSXHelpCentre : public QWidget {
public:
  // The scheme of links to an article of the bundled help ("zendri-help:<article>").
  static constexpr char const* kHelpLinkScheme = "zendri-help";

  ZDOSXHelpCentre();
  // The shared help centre (spelled as the rest of the system knows it).
  [[nodiscard]] static ZDOSXHelpCentre& defaulHelpCentre();

  void showHelpCentre();
  void showHelpAtArticle(QString const& identifier);
  // False (nothing changes) when the library has no such article.
  bool jumpToArticle(QString const& identifier);
  void displayArticle(std::shared_ptr<zd::HelpArticle> const& article);
  // The deployment's support page in the browser; the button for it shows only when the
  // deployment sets a web site.
  void displayContactUsView();
  // A link to an article of the bundled help opens it here (true); any other link is the
  // caller's to open.
  static bool openHelpLink(QUrl const& url);
  // The link to an article.
  [[nodiscard]] static QUrl helpLink(QString const& article);
  // A help link shows its article; any other goes to the desktop's browser or mail program.
  static void openLinkOrHelp(QUrl const& url);
  [[nodiscard]] QToolButton* contactButton() const { return _contact; }
  [[nodiscard]] QString currentArticleIdentifier() const { return _current; }

  // What a link click does (exposed for tests).
  void linkActivated(QUrl const& url);
  std::function<void(QString const&)> openURL;

  [[nodiscard]] QTreeWidget* tableOfContents() const { return _table; }
  [[nodiscard]] QTextBrowser* webView() const { return _webView; }
  [[nodiscard]] QLineEdit* filterField() const { return _filter; }

private:
  void _loadArticles();
  void _applyFilter(QString const& text);
  QTreeWidget* _table = nullptr;
  QTextBrowser* _webView = nullptr;
  QLineEdit* _filter = nullptr;
  QToolButton* _contact = nullptr;
  QString _current;
  QString _currentBasePath;
};
