// The help centre's articles against the program: every help address and article name the
// windows use opens an article, every link inside an article lands (articles, anchors and
// pictures at 1x and 2x), and every menu path and shortcut an article names is the menus' own.
// Owner: the help thread.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <filesystem>
#include <map>
#include <set>

#include "core/libraries/HelpLibrary.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

QString helpText(hxc::String const& text) { return QString::fromStdString(text.getStdString()); }

// The source tree (the tests run in the build folder).
QString helpSourceRoot() {
  std::filesystem::path const here = std::filesystem::absolute(__FILE__).parent_path();
  return QString::fromStdString(std::filesystem::weakly_canonical(here / ".." / ".." / "..").string());
}

QString readText(QString const& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::vector<std::shared_ptr<zd::HelpArticle>> allArticles() {
  std::vector<std::shared_ptr<zd::HelpArticle>> articles;
  for (auto const& topic : zd::HelpLibrary::sharedLibrary()->topics()) {
    for (auto const& article : topic->articles()) {
      articles.push_back(article);
    }
  }
  return articles;
}

std::shared_ptr<zd::HelpArticle> articleTitled(QString const& title) {
  for (auto const& article : allArticles()) {
    if (helpText(article->title()) == title) {
      return article;
    }
  }
  return nullptr;
}

bool hasAnchor(QString const& body, QString const& anchor) {
  QRegularExpression const id(QStringLiteral("\\b(id|name)=\"%1\"").arg(QRegularExpression::escape(anchor)));
  return id.match(body).hasMatch();
}

} // namespace

TEST(HelpArticles, EveryHelpAddressAndArticleNameTheSourcesUseHasAnArticle) {
  // Addresses "zendri-help:<identifier>", identifiers handed to the help centre or made into its
  // links, and texts that would send a person to an article by its title ("... See \"Custom
  // Typesetting\" in Zendri Help.").
  QRegularExpression const address(QStringLiteral("zendri-help:([a-z0-9-]+)"));
  QRegularExpression const shown(
      QStringLiteral("(?:showHelpAtArticle|jumpToArticle|helpLink)\\((?:QStringLiteral\\()?\"([^\"]+)\""));
  QRegularExpression const named(QStringLiteral("\\\\?\"([A-Z][^\"\\\\]+)\\\\?\" in Zendri Help"));
  std::map<QString, QString> identifiers; // identifier -> the file that uses it
  std::map<QString, QString> titles;
  for (char const* folder : {"ui", "core", "platform", "tools", "tex", "web", "collab"}) {
    QDirIterator files(helpSourceRoot() + "/" + folder, {"*.cpp", "*.h", "*.def"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QString const path = files.next();
      QString const text = readText(path);
      for (auto const* pattern : {&address, &shown}) {
        for (auto it = pattern->globalMatch(text); it.hasNext();) {
          identifiers.emplace(it.next().captured(1), path);
        }
      }
      for (auto it = named.globalMatch(text); it.hasNext();) {
        titles.emplace(it.next().captured(1), path);
      }
    }
  }
  // The windows' own links are among them: a scan that finds nothing proves nothing.
  for (char const* expected : {"osx-home", "osx-quick-start", "custom-typesetting", "sandboxing", "r-sweave-knitr"}) {
    EXPECT_TRUE(identifiers.count(expected)) << expected;
  }
  // No shipped text names an article by its title today; the pattern must still catch one.
  EXPECT_TRUE(named.match(QStringLiteral("Run it. See \\\"Custom Typesetting\\\" in Zendri Help.")).hasMatch());
  auto library = zd::HelpLibrary::sharedLibrary();
  for (auto const& [identifier, user] : identifiers) {
    EXPECT_NE(library->articleWithIdentifier(hxc::String(identifier.toStdString())), nullptr)
        << "no article \"" << identifier.toStdString() << "\" (used in " << user.toStdString() << ")";
  }
  for (auto const& [title, user] : titles) {
    EXPECT_NE(articleTitled(title), nullptr) << "no article titled \"" << title.toStdString() << "\" (named in "
                                             << user.toStdString() << ")";
  }
}

TEST(HelpArticles, EveryLinkInsideAnArticleLandsInTheHelpCentre) {
  auto library = zd::HelpLibrary::sharedLibrary();
  QString const root = QFileInfo(helpText(zd::HelpLibrary::helpCentreRootPath())).canonicalFilePath();
  ASSERT_FALSE(root.isEmpty());
  auto articles = allArticles();
  ASSERT_GE(articles.size(), 10u);
  std::set<QString> topics;
  for (auto const& topic : library->topics()) {
    topics.insert(helpText(topic->title()));
  }
  EXPECT_EQ(topics, (std::set<QString>{"Getting Started", "Writing", "Typesetting", "Bibliographies and Indexes",
                                       "The PDF Viewer and Sync", "Projects and Files", "Cloud Projects and Collaboration",
                                       "Preferences", "Troubleshooting", "Keyboard Shortcuts"}));

  auto& centre = ZDOSXHelpCentre::defaulHelpCentre();
  std::vector<QString> opened;
  centre.openURL = [&](QString const& url) { opened.push_back(url); };
  QRegularExpression const link(QStringLiteral("\\b(href|src)=\"([^\"]*)\""));
  std::set<QString> identifiers;
  int internalLinks = 0;
  int pictures = 0;
  for (auto const& article : articles) {
    QString const name = helpText(article->title());
    QString const body = helpText(article->body());
    // Every article carries its own marker, once: windows and links find it by that.
    EXPECT_EQ(body.count(QStringLiteral("zd_helpcentre_identifier(")), 1) << name.toStdString();
    EXPECT_TRUE(identifiers.insert(helpText(article->identifier())).second)
        << "two articles are " << article->identifier().getStdString();
    QString const folder = QFileInfo(helpText(article->basePath())).absolutePath();
    for (auto it = link.globalMatch(body); it.hasNext();) {
      auto const match = it.next();
      QString const target = match.captured(2);
      std::string const where = name.toStdString() + ": " + target.toStdString();
      QUrl const url(target);
      if (match.captured(1) == "src") {
        // A picture beside the article, at 1x and 2x.
        QFileInfo const picture(folder + "/" + url.path());
        EXPECT_TRUE(picture.isFile()) << where;
        EXPECT_TRUE(picture.canonicalFilePath().startsWith(root + "/")) << where;
        QString const twice = picture.absolutePath() + "/" + picture.completeBaseName() + "@2x." + picture.suffix();
        EXPECT_TRUE(QFileInfo(twice).isFile()) << where << " has no @2x picture";
        ++pictures;
        continue;
      }
      if (url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "mailto") {
        // Our own web site has no help pages: help lives in the articles.
        EXPECT_FALSE(target.contains("zendri.app/help")) << where;
        continue;
      }
      ++internalLinks;
      centre.displayArticle(article);
      if (url.scheme() == ZDOSXHelpCentre::kHelpLinkScheme) {
        centre.linkActivated(url);
        EXPECT_EQ(centre.currentArticleIdentifier(), url.path()) << where;
        continue;
      }
      ASSERT_TRUE(url.scheme().isEmpty()) << where << ": an article links only to articles, pictures and the web";
      if (url.path().isEmpty()) {
        EXPECT_TRUE(hasAnchor(body, url.fragment())) << where << ": no such anchor";
        continue;
      }
      QFileInfo const file(folder + "/" + url.path());
      ASSERT_TRUE(file.isFile()) << where << ": no such article";
      ASSERT_TRUE(file.canonicalFilePath().startsWith(root + "/")) << where;
      std::shared_ptr<zd::HelpArticle> linked;
      for (auto const& other : articles) {
        if (QFileInfo(helpText(other->basePath())).canonicalFilePath() == file.canonicalFilePath()) {
          linked = other;
        }
      }
      ASSERT_NE(linked, nullptr) << where;
      if (!url.fragment().isEmpty()) {
        EXPECT_TRUE(hasAnchor(helpText(linked->body()), url.fragment())) << where << ": no such anchor";
      }
      // The help centre follows it to that article.
      centre.linkActivated(url);
      EXPECT_EQ(centre.currentArticleIdentifier(), helpText(linked->identifier())) << where;
    }
  }
  EXPECT_GT(internalLinks, 20);
  EXPECT_GT(pictures, 0);
  EXPECT_TRUE(opened.empty());
  // The windows' help addresses open the help centre at their article; others are the caller's.
  EXPECT_TRUE(ZDOSXHelpCentre::openHelpLink(ZDOSXHelpCentre::helpLink(QStringLiteral("custom-typesetting"))));
  EXPECT_TRUE(centre.isVisible());
  EXPECT_EQ(centre.currentArticleIdentifier(), QStringLiteral("custom-typesetting"));
  EXPECT_FALSE(ZDOSXHelpCentre::openHelpLink(QUrl(QStringLiteral("https://www.ctan.org/"))));
  centre.openURL = nullptr;
  // The shared help centre is left as a first opening shows it.
  centre.jumpToArticle(QStringLiteral("osx-home"));
  centre.hide();
}

class HelpArticlesAgainstTheMenus : public ZendriApplicationFixture {};

TEST_F(HelpArticlesAgainstTheMenus, EveryMenuPathAndShortcutAnArticleNamesIsTheMenus) {
  launch();
  auto* menus = app->delegate()->mainMenuManager();
  ASSERT_NE(menus, nullptr);
  // "File ▸ Open...": the menus' titles without mnemonics, each item with its shortcuts (Zoom In
  // stands twice, for Ctrl++ and Ctrl+=).
  std::map<QString, std::set<QString>> shortcuts;
  std::function<void(QMenu*, QString const&)> walk = [&](QMenu* menu, QString const& path) {
    for (QAction* item : menu->actions()) {
      if (item->isSeparator() || item->text().isEmpty()) {
        continue;
      }
      QString const here = path + QString::fromUtf8(" \u25b8 ") + QString(item->text()).remove('&').trimmed();
      if (item->menu()) {
        walk(item->menu(), here);
      }
      shortcuts[here].insert(item->shortcut().toString(QKeySequence::PortableText));
    }
  };
  for (QAction* top : menus->rootMenu()->actions()) {
    if (top->menu()) {
      walk(top->menu(), QString(top->text()).remove('&'));
    }
  }
  ASSERT_GT(shortcuts.size(), 30u);
  QString known;
  for (auto const& [path, keys] : shortcuts) {
    QStringList const all(keys.begin(), keys.end());
    known += "  " + path + "  " + all.join(' ') + "\n";
  }
  // A menu path in an article, and the shortcut written right after it or in the next cell.
  QRegularExpression const named(QStringLiteral("<span class=\"menu\">([^<]+)</span>((?:\\s|\\(|</td>|<td>)*<kbd>([^<]+)</kbd>)?"));
  int checked = 0;
  for (auto const& article : allArticles()) {
    QString const body = helpText(article->body());
    for (auto it = named.globalMatch(body); it.hasNext();) {
      auto const match = it.next();
      QString const path = match.captured(1).replace(QString::fromUtf8("\u2026"), QStringLiteral("...")).simplified();
      std::string const where = article->title().getStdString() + ": " + path.toStdString();
      auto const found = shortcuts.find(path);
      ++checked;
      if (found == shortcuts.end()) {
        ADD_FAILURE() << where << " is no menu item; the menus hold:\n" << known.toStdString();
        continue;
      }
      if (!match.captured(3).isEmpty()) {
        EXPECT_TRUE(found->second.count(match.captured(3))) << where << " is not " << match.captured(3).toStdString();
      }
    }
  }
  EXPECT_GT(checked, 40);
  // The shortcuts article names every menu key (the snippets' keys it leaves to their menu).
  std::set<QString> inShortcuts;
  for (auto const& article : allArticles()) {
    if (helpText(article->identifier()) != QStringLiteral("keyboard-shortcuts")) continue;
    QString const body = helpText(article->body());
    for (auto it = named.globalMatch(body); it.hasNext();) {
      inShortcuts.insert(it.next().captured(1).simplified());
    }
  }
  ASSERT_FALSE(inShortcuts.empty());
  QString const snippets = QStringLiteral("Edit") + QString::fromUtf8(" \u25b8 ") + QStringLiteral("Snippets");
  for (auto const& [path, keys] : shortcuts) {
    bool const hasKey = std::any_of(keys.begin(), keys.end(), [](QString const& key) { return !key.isEmpty(); });
    if (hasKey && !path.startsWith(snippets) && !inShortcuts.count(path)) {
      ADD_FAILURE() << path.toStdString() << " (" << QStringList(keys.begin(), keys.end()).join(' ').trimmed().toStdString()
                    << ") is missing from the keyboard shortcuts";
    }
  }
}
