// The help library over a scratch articles folder and over the application's own articles.
#include "core/libraries/HelpLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// The two cases beyond the plain one show what is lost. In "Using PDFs & SyncTeX 2" the ampersand
// vanishes while the spaces on both sides each become a hyphen, giving "pdfs--synctex", and the
// digit vanishes too, leaving a hyphen at the end. "Ça va" loses its first letter instead of
// having it turned into "c".
TEST(HelpLibrary, IdentifiersComeFromTheMarkerOrTheTitle) {
  std::pair<char const*, char const*> const titles[] = {
      {"Getting Started", "getting-started"},
      {"Using PDFs & SyncTeX 2", "using-pdfs--synctex-"},
      {"Ça va", "a-va"},
  };
  for (auto const& [title, identifier] : titles) {
    EXPECT_EQ(HelpArticle::identifierForTitle(title).getStdString(), identifier) << title;
  }
}

TEST(HelpLibrary, ReadsTopicsAndArticles) {
  test::ScratchFolder root;
  // This article carries no marker, so its identifier comes from its title, "getting-started".
  // Again.htm claims the same identifier by marker, which makes the duplicate looked up at the
  // end.
  test::writeFile(root.path("Basics/Getting Started.html"), "<p>hello</p>");
  test::writeFile(root.path("Basics/Marked.HTML"), "<!-- zd_helpcentre_identifier(typesetting-basics) -->");
  test::writeFile(root.path("Basics/notes.txt"), "not an article");
  test::writeFile(root.path("Basics/.hidden.html"), "hidden");
  // The marker counts without HTML comment signs around it, and the short extension .htm counts as
  // an article.
  test::writeFile(root.path("Other/Again.htm"), "zd_helpcentre_identifier(getting-started)");
  test::writeFile(root.path("Empty/readme.txt"), "no articles");
  test::writeFile(root.path("loose.html"), "not in a topic");
  test::writeFile(root.path(".Hidden/x.html"), "hidden topic");
  HelpLibrary library;
  library.safeInit(root.root());

  std::set<std::string> topics;
  std::size_t articles = 0;
  for (auto const& topic : library.topics()) {
    topics.insert(topic->title().getStdString());
    articles += topic->articles().size();
  }
  // A topic needs at least one article, so Empty, which holds a text file, is absent. The dotted
  // folder is passed over, and loose.html in the root makes no topic.
  EXPECT_EQ(topics, (std::set<std::string>{"Basics", "Other"}));
  // The three are Getting Started.html, Marked.HTML and Again.htm; notes.txt and .hidden.html are
  // not counted.
  EXPECT_EQ(articles, 3U);
  auto marked = library.articleWithIdentifier("typesetting-basics");
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(marked->title().getStdString(), "Marked");
  EXPECT_EQ(marked->basePath().getStdString(), root.path("Basics/Marked.HTML"));
  // Two articles of one identifier: one of them is found; neither case nor strangers match.
  ASSERT_NE(library.articleWithIdentifier("getting-started"), nullptr);
  EXPECT_EQ(library.articleWithIdentifier("Getting-Started"), nullptr);
  EXPECT_EQ(library.articleWithIdentifier("nothing"), nullptr);
}

TEST(HelpLibrary, AVanishedArticleIsLeftOut) {
  test::ScratchFolder root;
  HelpArticle article;
  // The file was never written, so safeInit reports false.
  EXPECT_FALSE(article.safeInit(hxc::String(root.path("Gone.html"))));
}

TEST(HelpLibrary, TheApplicationsArticlesAreFound) {
  auto library = HelpLibrary::sharedLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_GE(library->topics().size(), 2U);
  EXPECT_NE(library->articleWithIdentifier("package-bundles"), nullptr);
  EXPECT_NE(library->articleWithIdentifier("snippets-and-templates"), nullptr);
}

} // namespace
} // namespace zd
