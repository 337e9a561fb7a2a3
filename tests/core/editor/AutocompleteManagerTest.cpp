// The completion manager: suggestions for command names and arguments, citations and labels of
// the project's documents, priorities raised by accepted items, and answers that never change the
// items the containers share.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/system/AppFolders.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteManager.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/Parser.h"
#include "tests/core/editor/AutocompleteTestSupport.h"
#include "tests/core/editor/EditableTextSource.h"

namespace zd {
namespace {

using test::containerFromText;
using test::EditableTextSource;
using test::ScratchPriorityStore;

// Puts the caret at the very end of the text, so each test spells out just what has been typed so
// far.
std::shared_ptr<AutocompletePartial> managerTestPartial(char const* text) {
  EditableTextSource const source{hxc::String(text)};
  return AutocompletePartial::createAutocompletePartial(source.contentsLength(), source);
}

std::vector<std::string> managerTestTitles(std::vector<std::shared_ptr<AutocompleteItem>> const& items) {
  std::vector<std::string> titles;
  for (auto const& item : items) {
    titles.push_back(item->title().getStdString());
  }
  return titles;
}

// Gives the item its key as title field. Two items with the same key can be told apart only by
// their address, which the tests on duplicates make use of.
std::shared_ptr<AutocompleteItem> managerTestCiteItem(char const* key) {
  auto item = std::make_shared<AutocompleteCiteItem>();
  item->safeInit(key, "article", nullptr, {{"title", key}});
  return item;
}

// Gives each test a fresh store, a small command table and a manager without a delegate. There is
// no project tree behind it, so files play no part in these answers.
class AutocompleteManagerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // `citep` and `eqref` are aliases that complete like `cite` and `ref`. `itemize` and `Itemize`
    // differ only in case, for the checks on matching and order.
    base = containerFromText("***section|Section\n*subsection\nsectionmark\nsecdef\n=citep:cite\n=eqref:ref\n"
                             "begin:itemize\nbegin:enumerate\nbegin:Itemize\nbegin\nusepackage:amsmath\n"
                             "textbf|Bold\n",
                             scratch.store);
    // The container is rebuilt after loading and before the manager receives it.
    base->rebuildAll();
    manager = std::make_shared<AutocompleteManager>();
    manager->safeInit(nullptr, base, scratch.store);
  }

  ScratchPriorityStore scratch;
  std::shared_ptr<AutocompleteItemContainer> base;
  std::shared_ptr<AutocompleteManager> manager;
};

TEST_F(AutocompleteManagerFixture, CommandNameSuggestions) {
  auto const answer = manager->suggestionsForPartialAtStage(managerTestPartial("\\sec"), AutocompleteItem::FirstStage);
  // The names come in alphabetical order, not by priority. `subsection` is left out because only
  // the start of a name is matched.
  EXPECT_EQ(managerTestTitles(answer), (std::vector<std::string>{"\\secdef", "\\section", "\\sectionmark"}));
  EXPECT_TRUE(manager->suggestionsForPartialAtStage(managerTestPartial("\\zzz"), AutocompleteItem::FirstStage).empty());
  // The text is still a command name, so nothing can be offered for the second stage.
  EXPECT_TRUE(manager->suggestionsForPartialAtStage(managerTestPartial("\\sec"), AutocompleteItem::SecondStage).empty());
  // Commands that take an argument from completion are offered with their brace.
  EXPECT_EQ(managerTestTitles(manager->suggestionsForPartialAtStage(managerTestPartial("\\beg"), AutocompleteItem::FirstStage)),
            (std::vector<std::string>{"\\begin{"}));
}

TEST_F(AutocompleteManagerFixture, ArgumentSuggestionsAreCopies) {
  auto const answer = manager->suggestionsForPartialAtStage(managerTestPartial("\\begin{it"), AutocompleteItem::FirstStage);
  // `Itemize` is not offered for `it`: the fragment is matched by case.
  EXPECT_EQ(managerTestTitles(answer), (std::vector<std::string>{"\\begin{itemize}"}));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]->stage(), AutocompleteItem::SecondStage);
  // The copy carries a generator so that accepting it can insert the matching `\end`.
  EXPECT_TRUE(answer[0]->insertGenerator());
  // The container's own item is untouched.
  auto const shared = base->secondStageItemsForFirstStage("begin");
  // The title and stage seen in the answer were set on the copy. Were they written to the shared
  // items, the titles made for one command would turn up in later queries.
  for (auto const& item : shared) {
    EXPECT_EQ(item->title(), hxc::String("")) << item->key();
    EXPECT_EQ(item->stage(), AutocompleteItem::FirstStage);
  }
  // Every environment for an empty fragment, upper case first.
  auto const all = manager->autocompletesForFirstStagePartialSecondStage("begin", "");
  EXPECT_EQ(all.size(), 3u);
  // The order goes by character code, where `I` comes before `i`.
  EXPECT_EQ(all[0]->key(), hxc::String("Itemize"));
  // An unknown environment is offered as a new one.
  auto const fresh = manager->suggestionsForPartialAtStage(managerTestPartial("\\begin{myenv"), AutocompleteItem::FirstStage);
  ASSERT_EQ(fresh.size(), 1u);
  // The title has no closing brace: the name may still be growing as the user types, so the
  // argument stays open.
  EXPECT_EQ(fresh[0]->title(), hxc::String("\\begin{myenv"));
  EXPECT_TRUE(fresh[0]->unfinishedSecondStage());
  // Only the command name and the first brace argument complete.
  EXPECT_TRUE(manager->suggestionsForPartialAtStage(managerTestPartial("\\frac{a}{b"), AutocompleteItem::FirstStage).empty());
  // The caret is in the optional argument in square brackets, which is not completed. The same
  // fragment in braces, checked next, finds the package.
  EXPECT_TRUE(manager->suggestionsForPartialAtStage(managerTestPartial("\\usepackage[am"), AutocompleteItem::FirstStage).empty());
  EXPECT_EQ(managerTestTitles(manager->suggestionsForPartialAtStage(managerTestPartial("\\usepackage{am"), AutocompleteItem::FirstStage)),
            (std::vector<std::string>{"\\usepackage{amsmath}"}));
}

// A database's entries make no completion item while no completion lists its citations (a
// database of a hundred thousand entries that nothing cites held an item for each): the key
// asked for makes its own item alone, the tag search has every key with its place, and the
// first listing makes the rest, in the database's order, the first entry of a key winning.
TEST_F(AutocompleteManagerFixture, ADatabaseMakesItsCitationItemsWhenTheyAreFirstListed) {
  auto model = std::make_shared<DocumentModelBibtex>();
  model->safeInit();
  // `alpha` appears twice with different titles, so the checks below can tell which of the two
  // entries was used.
  model->setContents(hxc::String("@book{alpha, title = {One}}\n@article{beta, title = {Two}}\n"
                                 "@misc{alpha, title = {Again}}\n@misc{alps, title = {Three}}\n"));
  auto const parser = model->createParser(model);
  parser->setTolerant(true);
  auto results = std::make_shared<ParseResults>();
  results->safeInit();
  parser->actOnParseResults(results);
  auto const entries = results->markers(); // each entry's place
  // Every entry has a marker, the repeated key included. The indices used below follow the order
  // in the text: 0 is the first `alpha`, 1 is `beta`.
  ASSERT_EQ(entries.size(), 4U);
  auto const container = results->autocompleteItems();
  EXPECT_EQ(container->waitingCiteEntryCount(), 4U);
  // Absorbing the container makes no items either; the waiting count stays at 4 through the steps
  // that follow, until the first listing.
  manager->absorbParseResultsGraphicsPathsForPath(container, {}, "/p/d.bib");

  auto const beta = manager->itemForCiteKey("beta");
  ASSERT_NE(beta, nullptr);
  // The item made for a single key already knows its place in the database, so jumping to the
  // entry needs no listing.
  EXPECT_EQ(beta->modelLocation(), std::shared_ptr<DocumentModelLocation>(entries[1]));
  EXPECT_NE(beta->displayedDescription().plainText().findSubstring(hxc::String("Title: Two")), -1);
  EXPECT_EQ(container->waitingCiteEntryCount(), 4U) << "one key asked for files nothing";

  std::vector<std::string> keys;
  std::vector<std::shared_ptr<DocumentModelLocation>> places;
  container->forEachCitation([&](hxc::String const& key, std::shared_ptr<DocumentModelLocation> const& place) {
    keys.push_back(key.getStdString());
    places.push_back(place);
  });
  // Four entries give three keys, in the order of the database: the second `alpha` is passed over,
  // and the place reported for that key is that of the first.
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "beta", "alps"}));
  EXPECT_EQ(places[0], std::shared_ptr<DocumentModelLocation>(entries[0]));
  EXPECT_EQ(container->waitingCiteEntryCount(), 4U) << "the tag search's keys make no item";

  auto const cites = manager->suggestionsForPartialAtStage(managerTestPartial("\\citep{al"), AutocompleteItem::FirstStage);
  EXPECT_EQ(managerTestTitles(cites), (std::vector<std::string>{"\\citep{alpha}", "\\citep{alps}"}));
  // The first listing turns all waiting entries into items, not just those that match `al`. Three
  // remain from four entries because the second `alpha` adds none.
  EXPECT_EQ(container->waitingCiteEntryCount(), 0U);
  EXPECT_EQ(container->citeItems().size(), 3U);
  EXPECT_NE(manager->itemForCiteKey("alpha")->displayedDescription().plainText().findSubstring(hxc::String("Title: One")), -1);
  // The listing must reuse the item handed out earlier for `beta`. A second one would have its own
  // priority, and uses recorded on one would be missing from the other.
  EXPECT_EQ(manager->itemForCiteKey("beta"), beta);
}

TEST_F(AutocompleteManagerFixture, CitationsAndLabelsOfTheProjectsDocuments) {
  auto first = std::make_shared<AutocompleteItemContainer>();
  first->safeInit();
  first->addItem(managerTestCiteItem("Smith2001"));
  first->addItem(managerTestCiteItem("Jones"));
  auto label = std::make_shared<AutocompleteItem>();
  label->safeInit();
  label->setKey("sec:intro");
  label->setType(AutocompleteItem::Ref);
  first->addItem(label);
  auto second = std::make_shared<AutocompleteItemContainer>();
  second->safeInit();
  // Same key as in the first container but a different object, so the pointer check below can tell
  // whose item was found.
  auto const secondSmith = managerTestCiteItem("Smith2001");
  second->addItem(secondSmith);

  manager->absorbParseResultsGraphicsPathsForPath(first, {"images/"}, "");
  // Without a container the call is ignored altogether: `ignored/` is missing from the graphics
  // paths below, and the items absorbed before can still be found.
  manager->absorbParseResultsGraphicsPathsForPath(nullptr, {"ignored/"}, "/p/x.tex");
  EXPECT_NE(manager->itemForCiteKey("Jones"), nullptr);
  // The same container is absorbed again, now under a path. Its citations must not be listed twice
  // because of that, while its graphics paths are added to the earlier ones.
  manager->absorbParseResultsGraphicsPathsForPath(first, {"figures/"}, "/p/b.tex");
  manager->absorbParseResultsGraphicsPathsForPath(second, {}, "/p/a.tex");
  EXPECT_EQ(manager->graphicsPaths(), (std::set<hxc::String>{"images/", "figures/"}));

  auto const cites = manager->suggestionsForPartialAtStage(managerTestPartial("\\citep{Smi"), AutocompleteItem::FirstStage);
  // Each of the two containers contributes its own `Smith2001`. A key defined in two documents is
  // offered once for each of them, not merged.
  EXPECT_EQ(managerTestTitles(cites), (std::vector<std::string>{"\\citep{Smith2001}", "\\citep{Smith2001}"}));
  EXPECT_EQ(manager->itemForCiteKey("Smith2001"), secondSmith); // "/p/a.tex" sorts first
  EXPECT_EQ(manager->itemForLabel("sec:intro"), label);
  EXPECT_EQ(manager->itemForLabel("none"), nullptr);
  EXPECT_EQ(managerTestTitles(manager->suggestionsForPartialAtStage(managerTestPartial("\\eqref{sec"), AutocompleteItem::FirstStage)),
            (std::vector<std::string>{"\\eqref{sec:intro}"}));
  EXPECT_TRUE(manager->citeCommands().count("citep"));
  EXPECT_TRUE(manager->refCommands().count("eqref"));
  EXPECT_TRUE(manager->imageIncludeCommands().count("includegraphics"));
  // Three citation items were added under two different keys. The full container holds one per
  // key, unlike the suggestions above.
  EXPECT_EQ(manager->fullContainer()->citeItems().size(), 2u);
}

TEST_F(AutocompleteManagerFixture, BumpingWritesThroughToTheStore) {
  auto const answer = manager->suggestionsForPartialAtStage(managerTestPartial("\\begin{enu"), AutocompleteItem::FirstStage);
  ASSERT_EQ(answer.size(), 1u);
  manager->bumpItemPriority(answer[0]);
  manager->bumpItemPriority(answer[0]);
  // The accepted copy shares its priority with the container's item.
  for (auto const& item : base->secondStageItemsForFirstStage("begin")) {
    // Both bumps went to the copy in the answer, yet the container's item shows 2. The other
    // environments stay at 0.
    EXPECT_EQ(item->priority(), item->key() == "enumerate" ? 2 : 0) << item->key();
  }
  std::map<hxc::String, int64_t> stored;
  ASSERT_TRUE(scratch.store->lookupAllKeys(stored));
  // The store uses the lookup key, which joins command and argument with a colon. The same name
  // after another command would be a separate entry.
  EXPECT_EQ(stored["begin:enumerate"], 2);
  // An item found by parsing has no lookup key: memory only.
  auto const parsed = managerTestCiteItem("K");
  manager->bumpItemPriority(parsed);
  EXPECT_EQ(parsed->priority(), 1);
  ASSERT_TRUE(scratch.store->lookupAllKeys(stored));
  // The lookup refills the map from the store, so this sees the current contents. `count` is used
  // because indexing would itself add the key.
  EXPECT_EQ(stored.count("K"), 0u);
}

// With the installed command list: \sec offers the section family, and after recorded uses the
// preselection order (by priority) follows them, in this project and after the next launch.
TEST(AutocompleteManager, SectionFamilyInPriorityOrderAfterRecordedUses) {
  ScratchPriorityStore scratch;
  hxc::String const path = hxc::pathForResourceFile("autocompleted_commands.txt");
  // Takes the list by value, so sorting leaves the manager's answer alone. The stable sort keeps
  // the manager's order among equal priorities, and only the first three titles are compared.
  auto const byPriority = [](std::vector<std::shared_ptr<AutocompleteItem>> items) {
    std::stable_sort(items.begin(), items.end(), [](auto const& a, auto const& b) { return a->priority() > b->priority(); });
    std::vector<std::string> titles;
    for (size_t i = 0; i < 3 && i < items.size(); ++i) {
      titles.push_back(items[i]->title().getStdString());
    }
    return titles;
  };
  std::vector<std::string> before;
  {
    BaseAutocompleteDatabase database;
    database.loadAutocompleteTable({path}, scratch.store, nullptr);
    auto manager = std::make_shared<AutocompleteManager>();
    manager->safeInit(nullptr, database.container(), scratch.store);
    auto const answer = manager->suggestionsForPartialAtStage(managerTestPartial("\\sec"), AutocompleteItem::FirstStage);
    auto const titles = managerTestTitles(answer);
    for (char const* wanted : {"\\section", "\\section*", "\\sectionmark"}) {
      EXPECT_NE(std::find(titles.begin(), titles.end(), wanted), titles.end()) << wanted;
    }
    before = byPriority(answer);
    EXPECT_EQ(before[0], "\\section");
    EXPECT_EQ(before[1], "\\section*");
    // The iterator points into `answer`, which has to stay alive and unchanged while the item is
    // bumped through it.
    auto const mark = std::find_if(answer.begin(), answer.end(), [](auto const& item) { return item->key() == "sectionmark"; });
    ASSERT_NE(mark, answer.end());
    // The uses must lift `\sectionmark` above `\section`, which leads before. If the installed
    // list gives `\section` a much higher priority, this number has to grow with it.
    for (int i = 0; i < 31; ++i) {
      manager->bumpItemPriority(*mark);
    }
    // A fresh query must already show the new order, without reloading the table.
    EXPECT_EQ(byPriority(manager->suggestionsForPartialAtStage(managerTestPartial("\\sec"), AutocompleteItem::FirstStage)),
              (std::vector<std::string>{"\\sectionmark", "\\section", "\\section*"}));
  }
  // The first database and manager are gone with their block. The table file still has the old
  // priorities, so the new order can come only from the values kept in `scratch.store`.
  BaseAutocompleteDatabase relaunched;
  relaunched.loadAutocompleteTable({path}, scratch.store, nullptr);
  auto manager = std::make_shared<AutocompleteManager>();
  manager->safeInit(nullptr, relaunched.container(), scratch.store);
  EXPECT_EQ(byPriority(manager->suggestionsForPartialAtStage(managerTestPartial("\\sec"), AutocompleteItem::FirstStage)),
            (std::vector<std::string>{"\\sectionmark", "\\section", "\\section*"}));
}

} // namespace
} // namespace zd
