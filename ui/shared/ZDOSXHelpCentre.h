// ZDOSXHelpCentre: the one help window of the process: on the left the kit's table of the help
// library's topics (group rows 28 points high, in the guide's order) and their articles (rows 22
// points high, by title), all expanded, over a utility bar with the table's filter field and a
// contact button; on the right the chosen article's HTML in a text browser. A click on an
// article shows it; a click on a topic does nothing. A link inside an article to another article
// (its file, or "zendri-help:<identifier>") shows that article; http, https and mailto links go
// to the desktop's browser or mail program; any other link does nothing. An unknown identifier
// leaves the article shown as it is.
//
// Threads: the main thread. Ownership: made on first use and kept for the process; closing
// only hides it.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/tables/ZDOSXTableCellData.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"

class QTextBrowser;
class QToolButton;
class ZDOSXFilterField;
class ZDOSXLabel;
class ZDOSXTableView;
class ZDOSXTableRowData;

namespace zd {
class HelpArticle;
class HelpTopic;
}

// The cell of a topic's row and of an article's row: the topic or article with its title (the
// localised "Unknown" without one) and the status-unavailable light as icon.
class ZDOSXHelpCentreTopicCellData : public ZDOSXTableCellData {
public:
  explicit ZDOSXHelpCentreTopicCellData(std::shared_ptr<zd::HelpTopic> topic);
  [[nodiscard]] std::shared_ptr<zd::HelpTopic> const& topic() const { return _topic; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXHelpCentreTopicCellData"); }

private:
  std::shared_ptr<zd::HelpTopic> _topic;
};

class ZDOSXHelpCentreArticleCellData : public ZDOSXTableCellData {
public:
  explicit ZDOSXHelpCentreArticleCellData(std::shared_ptr<zd::HelpArticle> article);
  [[nodiscard]] std::shared_ptr<zd::HelpArticle> const& article() const { return _article; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXHelpCentreArticleCellData"); }

private:
  std::shared_ptr<zd::HelpArticle> _article;
};

// A topic's or an article's title on one line, cut with "..." when too long, over the cell's
// whole width: a topic's in the bold normal font and the medium foreground colour, an article's
// in the normal font.
class ZDOSXHelpCentreTitleCellView : public ZDOSXTableCellView {
public:
  ZDOSXHelpCentreTitleCellView(hxc::Rect const& frame, ZDOSXTableCellDataPtr data, bool topic);
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  ZDOSXTableCellDataPtr _data;
  ZDOSXLabel* _titleField;
};

// The bar under the table: the filter field (the artwork "tableFilter") and the contact button
// (the artwork "contactUs"), whose click runs contactUsButtonHandler; a bar made without the
// button (no support page to reach) keeps it hidden and gives the field the whole width.
class ZDOSXHelpCentreUtilityBar : public ZDOSXUtilityBar {
public:
  explicit ZDOSXHelpCentreUtilityBar(bool withContactButton);
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }
  [[nodiscard]] QToolButton* contactButton() const { return _contactButton; }
  std::function<void()> contactUsButtonHandler;

private:
  ZDOSXFilterField* _filterField;
  QToolButton* _contactButton;
};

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
  [[nodiscard]] QToolButton* contactButton() const;
  [[nodiscard]] QString currentArticleIdentifier() const { return _current; }

  // What a link click does (exposed for tests).
  void linkActivated(QUrl const& url);
  std::function<void(QString const&)> openURL;

  [[nodiscard]] ZDOSXTableView* tableOfContents() const { return _tableOfContent; }
  [[nodiscard]] QTextBrowser* webView() const { return _webView; }
  [[nodiscard]] ZDOSXFilterField* filterField() const;
  // The topic rows and their article rows.
  void loadArticles();
  // Reloads the table and expands every topic.
  void reloadTable();

protected:
  // Escape closes the window, as it closes the program's other windows of its kind.
  void keyPressEvent(QKeyEvent* event) override;

private:
  ZDOSXHelpCentreUtilityBar* _utilityBar = nullptr;
  ZDOSXTableView* _tableOfContent = nullptr;
  std::shared_ptr<ZDOSXTableRowData> _rootRow;
  QTextBrowser* _webView = nullptr;
  QString _current;
  QString _currentBasePath;
};
