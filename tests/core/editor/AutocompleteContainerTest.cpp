// The command list and the item container: the file format, two-stage commands and identities,
// alias sets, merging with the user's copy, and the installed command list.
#include <gtest/gtest.h>

#include "common/system/AppFolders.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "tests/core/editor/AutocompleteTestSupport.h"

namespace zd {
namespace {

using test::AutocompleteCerrCapture;
using test::containerFromText;
using test::ScratchPriorityStore;

// Loads short command lists written in the tests and checks the items, alias sets and argument
// lists that the container builds from them. A plain entry becomes a command item, an entry with a
// colon becomes an argument item under its first stage, and a line that starts with "=" links two
// names. Priorities pass through a separate store, which loading both reads and fills. Most tests
// build a container straight from text, while the last two go through the database and load files.
std::shared_ptr<AutocompleteItem> containerTestCommand(std::shared_ptr<AutocompleteItemContainer> const& container,
                                                 char const* key) {
  for (auto const& item : container->commandItems()) {
    if (item->key() == key) {
      return item;
    }
  }
  return nullptr;
}

TEST(AutocompleteContainer, EntryLinesAndIgnoredLines) {
  ScratchPriorityStore scratch;
  // Blank lines and lines starting with "%" give no item. Each star adds 10 to the priority, so
  // *section gets 10 and **itemize 20, and the stars are not part of the key. The example after
  // "e.g." in a description becomes the template to insert.
  auto container = containerFromText(" \t \n   % comment\nbegin:**itemize|A bulleted list @pkg @@other\n"
                                     "*section|Start a section, e.g. \\section{title}\n*begin:x\nalpha|a\n",
                                     scratch.store);
  auto const section = containerTestCommand(container, "section");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->title(), hxc::String("\\section"));
  EXPECT_EQ(section->lookupKey(), hxc::String("section"));
  EXPECT_EQ(section->templateInsert(), hxc::String("\\section{title}"));
  EXPECT_EQ(section->priority(), 10);
  std::map<hxc::String, int64_t> stored;
  ASSERT_TRUE(scratch.store->lookupAllKeys(stored));
  // Loading also writes the priorities from stars to the store. An argument is stored under both
  // stages, begin:itemize, so it cannot clash with a command of the same name.
  EXPECT_EQ(stored["section"], 10);
  EXPECT_EQ(stored["begin:itemize"], 20);
  // Names that have arguments get their own command items, with an opening brace, in this step, so
  // the count is taken after it.
  container->rebuildAll();
  EXPECT_EQ(container->commandItems().size(), 4u); // section, alpha, and the new begin{ and *begin{

  auto const itemize = container->secondStageItemsForFirstStage("begin");
  ASSERT_EQ(itemize.size(), 1u);
  EXPECT_EQ(itemize[0]->key(), hxc::String("itemize"));
  EXPECT_EQ(itemize[0]->title(), hxc::String(""));
  EXPECT_EQ(itemize[0]->lookupKey(), hxc::String("begin:itemize"));
  EXPECT_EQ(itemize[0]->priority(), 20);
  EXPECT_TRUE(itemize[0]->insertGenerator());
  // The markers at the end of the description turn into lines of their own: @pkg names where the
  // command is defined, @@other where it is redefined.
  EXPECT_EQ(itemize[0]->displayedDescription().plainText(),
            hxc::String("A bulleted list\n\nDefined in: pkg\n\nRedefined in: other"));
  EXPECT_EQ(itemize[0]->displayedDescription().segments()[0].style, AutocompleteDescriptionSegment::Bold);
  // Stars before the colon belong to the first stage.
  EXPECT_EQ(container->secondStageItemsForFirstStage("*begin").size(), 1u);
  // The description of alpha is the single character "a", which gets the large style.
  EXPECT_EQ(containerTestCommand(container, "alpha")->displayedDescription().segments()[0].style,
            AutocompleteDescriptionSegment::LargeGlyph);
}

TEST(AutocompleteContainer, StoredPrioritiesWinAndDuplicatesMerge) {
  ScratchPriorityStore scratch;
  // Has to come before the list is loaded, since a priority already in the store wins over the
  // stars of the entry.
  scratch.store->setIntegerForKey(3, "section");
  auto container = containerFromText(
      "*section|First\nsection|Second\n**section|Third\nbegin:a|one\nbegin:a|two\n**chapter|Chapter\n*part|Part\n",
      scratch.store);
  // Three lines for section leave one item. It keeps the first description, and neither one star
  // nor two changes the stored 3.
  auto const section = containerTestCommand(container, "section");
  EXPECT_EQ(section->priority(), 3);
  EXPECT_EQ(section->displayedDescription().plainText(), hxc::String("First"));
  std::map<hxc::String, int64_t> stored;
  ASSERT_TRUE(scratch.store->lookupAllKeys(stored));
  EXPECT_EQ(stored["section"], 3);
  // Starred commands the store does not know yet are stored with their stars' priority.
  EXPECT_EQ(stored["chapter"], 20);
  EXPECT_EQ(stored["part"], 10);
  EXPECT_EQ(containerTestCommand(container, "chapter")->priority(), 20);
  auto const arguments = container->secondStageItemsForFirstStage("begin");
  ASSERT_EQ(arguments.size(), 1u);
  EXPECT_EQ(arguments[0]->displayedDescription().plainText(), hxc::String("one"));
  auto duplicate = std::make_shared<AutocompleteItem>();
  duplicate->safeInit();
  duplicate->setKey("section");
  duplicate->setType(AutocompleteItem::Command);
  duplicate->setPriority(50);
  // False means that no new item was added. The duplicate still has an effect: its priority of 50
  // replaces the 3 of the existing item.
  EXPECT_FALSE(container->addItem(duplicate));
  EXPECT_EQ(section->priority(), 50);
  duplicate->setType(static_cast<AutocompleteItem::Type>(3));
  EXPECT_FALSE(container->addItem(duplicate));
}

TEST(AutocompleteContainer, IdentitiesMakeAliasSetsAndTwoStageCommands) {
  // Set up before the list is loaded, because the message is written during loading. The broken
  // line is reported and passed over; the lines after it still count.
  AutocompleteCerrCapture capture;
  auto container = containerFromText("=citep:cite\n=cp:citep\n=mycite:citep\n=broken\n=input:include\n"
                                     "=documentstyle:documentclass\nbegin:itemize\nbegin\n",
                                     nullptr);
  EXPECT_NE(capture.text().find("couldn't find separator in the identity line: =broken"), std::string::npos);
  auto const& cite = container->citeAliases();
  // The set holds cite itself, citep, which names it, and mycite, which reaches it through citep,
  // so chains are followed. The whole set is compared, so an extra name such as cp would fail too.
  EXPECT_EQ(cite, (std::set<hxc::String>{"cite", "citep", "mycite"}));
  EXPECT_TRUE(container->texIncludeAliases().count("input"));
  EXPECT_TRUE(container->includeAliases().count("input"));
  EXPECT_TRUE(container->includeAliases().count("includegraphics"));
  EXPECT_TRUE(container->docclassAliases().count("documentstyle"));
  EXPECT_TRUE(container->twoStageCommandNames().count("citep"));
  // begin becomes begin{ with its title; names without an entry get a new item.
  auto const begin = containerTestCommand(container, "begin{");
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->title(), hxc::String("\\begin{"));
  // The item with the brace takes the place of the plain one, so the list does not offer begin
  // twice.
  EXPECT_EQ(containerTestCommand(container, "begin"), nullptr);
  ASSERT_NE(containerTestCommand(container, "citep{"), nullptr);
  // An alias shares its value's argument items.
  auto const viaAlias = containerFromText("=myenv:begin\nbegin:itemize\n", nullptr);
  EXPECT_EQ(viaAlias->secondStageItemsForFirstStage("myenv").size(), 1u);
  // A name without arguments gives an empty list, so callers need no check beforehand.
  EXPECT_TRUE(viaAlias->secondStageItemsForFirstStage("nothing").empty());
}

TEST(AutocompleteContainer, TheUsersCopyOverridesTheBuiltInOne) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("user.txt"), "section|Mine, e.g. \\section{mine}\n=cp:cite\nbegin:itemize|user list\n");
  test::writeFile(folder.path("builtin.txt"),
                  "**section|Built in\n=cp:ref\nbegin:itemize|built-in list\nbegin:enumerate\n");
  ScratchPriorityStore scratch;
  BaseAutocompleteDatabase database;
  // The order of the paths is the order of precedence, so the user's file must come first. The
  // file that does not exist is passed over, and the one after it is still loaded.
  database.loadAutocompleteTable({hxc::String(folder.path("user.txt")), hxc::String(folder.path("missing.txt")),
                                  hxc::String(folder.path("builtin.txt"))},
                                 scratch.store, nullptr);
  auto container = database.container();
  auto const section = containerTestCommand(container, "section");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->displayedDescription().plainText(), hxc::String("Mine, e.g. \\section{mine}"));
  EXPECT_EQ(section->templateInsert(), hxc::String("\\section{mine}"));
  // The two entries are merged part by part: text and template come from the user's line, while
  // the priority comes from the two stars of the built-in one, as the user's line has none.
  EXPECT_EQ(section->priority(), 20);
  // Both files define cp, and the first one loaded decides: it counts as a form of cite and not
  // also of ref.
  EXPECT_TRUE(container->citeAliases().count("cp"));
  EXPECT_FALSE(container->refAliases().count("cp"));
  auto const arguments = container->secondStageItemsForFirstStage("begin");
  // itemize is in both files and appears once, with the user's description; enumerate is added
  // from the built-in list.
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[0]->key(), hxc::String("itemize"));
  EXPECT_EQ(arguments[0]->displayedDescription().plainText(), hxc::String("user list"));
}

// The installed list: its alias sets recognise \input and \citep, its sorted command list holds
// the section family.
TEST(AutocompleteContainer, InstalledCommandList) {
  hxc::String const path = hxc::pathForResourceFile("autocompleted_commands.txt");
  // Without the installed file every check below would fail for the same reason, so the test stops
  // here.
  ASSERT_GT(path.length(), 0u);
  // Loading writes priorities, so they go to a scratch store of the test's own.
  ScratchPriorityStore scratch;
  BaseAutocompleteDatabase database;
  database.loadAutocompleteTable({path}, scratch.store, nullptr);
  auto container = database.container();
  for (char const* name : {"input", "include", "subfile"}) {
    EXPECT_TRUE(container->texIncludeAliases().count(name)) << name;
  }
  for (char const* name : {"citep", "citet", "autocite", "cite"}) {
    EXPECT_TRUE(container->citeAliases().count(name)) << name;
  }
  for (char const* name : {"autoref", "cref", "eqref"}) {
    EXPECT_TRUE(container->refAliases().count(name)) << name;
  }
  EXPECT_TRUE(container->usepackageAliases().count("RequirePackage"));
  EXPECT_TRUE(container->docclassAliases().count("documentstyle"));
  EXPECT_TRUE(container->bibIncludeAliases().count("addbibresource"));
  // Lower bounds instead of exact counts, so that adding entries to the list does not break the
  // test.
  EXPECT_GT(container->sortedCommandItems().size(), 1000u);
  EXPECT_GT(container->secondStageItemsForFirstStage("usepackage").size(), 50u);
  // An alias shares the arguments of the name it stands for, so the packages must be offered here
  // just as for usepackage.
  EXPECT_GT(container->secondStageItemsForFirstStage("RequirePackage").size(), 50u);
  EXPECT_NE(containerTestCommand(container, "section"), nullptr);
  EXPECT_NE(containerTestCommand(container, "frac"), nullptr);
}

} // namespace
} // namespace zd
