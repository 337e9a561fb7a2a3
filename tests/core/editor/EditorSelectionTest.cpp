// What follows the caret: the flash of the matching bracket, the info box of the citation, label
// or image at the caret, and the process-wide notice of a selection change.
#include <gtest/gtest.h>

#include <atomic>

#include "core/editor/AutocompleteManager.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystemItem.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/editor/AutocompleteTestSupport.h"
#include "tests/core/editor/EditorTestDisplay.h"

namespace zd {
namespace {

using test::EditorTestRig;

TEST(EditorSelectionTest, MatchingBracket) {
  struct BracketCase {
    char const* text; // "|" marks the caret
    int64_t flashed;  // -1: nothing
  };
  std::vector<BracketCase> const cases{
      {"a{b}|{c}", 1},        // the closing brace before the caret wins
      {"x}|", -1},            // unmatched
      {"{a{b}c}|", 0},        // passes over the nested pair
      {"|{a}", 2},            // forward
      {"|{a{b}", -1},         // the text ends first
      {"(a[)]|", 2},          // other kinds between are ignored
      {"(a)|", 0},
      {"|(a(b))", 5},
      {"[a]|", 0},
      {"|[x]", 2},
      {"\\{a}|", 1},          // a brace after a backslash counts like any other
      {"% {a}|", 2},          // nor are comments skipped
      {"a|b", -1},
      {"|", -1},
  };
  for (BracketCase const& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    size_t const caret = text.find('|');
    text.erase(caret, 1);
    EditorTestRig rig(text);
    rig.display->flashes.clear();
    rig.display->select(static_cast<int64_t>(caret));
    if (c.flashed < 0) {
      EXPECT_TRUE(rig.display->flashes.empty());
    } else {
      ASSERT_EQ(rig.display->flashes.size(), 1u);
      EXPECT_EQ(rig.display->flashes[0], hxc::Range(c.flashed, 1));
    }
  }
  // With a selection its start counts.
  EditorTestRig rig("ab{c}");
  rig.display->flashes.clear();
  rig.display->select(2, 2);
  EXPECT_EQ(rig.display->flashes, std::vector<hxc::Range>{hxc::Range(4, 1)});
}

class EditorSelectionImageDelegate : public EditorControllerDelegate {
public:
  std::shared_ptr<FileSystemItem> fullItemForImage(hxc::String const& argument) override {
    asked.push_back(argument.getStdString());
    if (argument == "plot") {
      return makeFileSystemItem("/nowhere/plot.png", "local");
    }
    return nullptr;
  }
  std::vector<std::string> asked;
};

std::shared_ptr<AutocompleteItem> selectionTestCiteItem(char const* key) {
  auto item = std::make_shared<AutocompleteCiteItem>();
  item->safeInit(key, "article", nullptr, {{"title", key}});
  return item;
}

struct InfoBoxRig : EditorTestRig {
  InfoBoxRig()
      : EditorTestRig("\\cite{Smith} \\cite{Jones} \\cite{None} \\ref{sec} \\includegraphics{plot} "
                      "\\includegraphics{gone} \\textbf{bold}") {
    auto base = test::containerFromText("=citep:cite\n", scratch.store);
    base->rebuildAll();
    manager = std::make_shared<AutocompleteManager>();
    manager->safeInit(nullptr, base, scratch.store);
    auto found = std::make_shared<AutocompleteItemContainer>();
    found->safeInit();
    smith = selectionTestCiteItem("Smith");
    jones = selectionTestCiteItem("Jones");
    found->addItem(smith);
    found->addItem(jones);
    label = std::make_shared<AutocompleteItem>();
    label->safeInit();
    label->setKey("sec");
    label->setType(AutocompleteItem::Ref);
    found->addItem(label);
    manager->absorbParseResultsGraphicsPathsForPath(found, {}, "");
    controller->setAutocompleteManager(manager);
    delegate = std::make_shared<EditorSelectionImageDelegate>();
    controller->setDelegate(delegate);
  }
  int64_t at(char const* needle) const { return static_cast<int64_t>(model().find(needle)); }

  test::ScratchPriorityStore scratch;
  std::shared_ptr<AutocompleteManager> manager;
  std::shared_ptr<AutocompleteItem> smith;
  std::shared_ptr<AutocompleteItem> jones;
  std::shared_ptr<AutocompleteItem> label;
  std::shared_ptr<EditorSelectionImageDelegate> delegate;
};

TEST(EditorSelectionTest, InfoBoxItems) {
  InfoBoxRig rig;
  struct InfoCase {
    char const* name;
    int64_t caret;
    std::shared_ptr<AutocompleteItem> expected; // null: none
  };
  std::vector<InfoCase> const cases{
      {"a citation key", rig.at("Smith") + 2, rig.smith},
      {"another key", rig.at("Jones") + 1, rig.jones},
      {"a key the project does not hold", rig.at("None") + 1, nullptr},
      {"a label", rig.at("sec") + 1, rig.label},
      {"an image the delegate cannot resolve", rig.at("gone") + 1, nullptr},
      {"a command in no set", rig.at("bold") + 1, nullptr},
      {"the end of the text", static_cast<int64_t>(rig.model().size()), nullptr},
  };
  for (InfoCase const& c : cases) {
    SCOPED_TRACE(c.name);
    rig.display->selection = hxc::Range(c.caret, 0);
    EXPECT_EQ(rig.controller->currentInfoboxItem(), c.expected);
  }
  // An image the delegate resolves: the include item of that file, the same one each time.
  rig.display->selection = hxc::Range(rig.at("plot") + 1, 0);
  auto const image = rig.controller->currentInfoboxItem();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(rig.controller->currentInfoboxItem(), image);
  EXPECT_EQ(rig.delegate->asked.back(), "plot");

  // With the completion list on screen no box is computed, and the timer's update hides it.
  rig.display->selection = hxc::Range(rig.at("Smith") + 1, 0);
  rig.display->completionVisible = true;
  EXPECT_EQ(rig.controller->currentInfoboxItem(), nullptr);
  rig.display->shownInfoItem = rig.smith;
  rig.controller->updateInfobox();
  EXPECT_EQ(rig.display->shownInfoItem, nullptr);
}

TEST(EditorSelectionTest, MovingBetweenKeysHidesAtOnceAndShowsWhenTheTimerFires) {
  InfoBoxRig rig;
  rig.display->select(rig.at("Smith") + 1);
  EXPECT_EQ(rig.display->shownInfoItem, nullptr); // only the timer shows a box
  rig.controller->updateInfobox();
  EXPECT_EQ(rig.display->shownInfoItem, rig.smith);
  ASSERT_NE(rig.display->shownInfoPartial, nullptr);

  // Still on the same key: the box stays.
  rig.display->infoBoxCalls.clear();
  rig.display->select(rig.at("Smith") + 3);
  EXPECT_TRUE(rig.display->infoBoxCalls.empty());

  // To another key: hidden at once, the new one shown by the timer.
  rig.display->select(rig.at("Jones") + 1);
  ASSERT_EQ(rig.display->infoBoxCalls.size(), 1u);
  EXPECT_EQ(rig.display->infoBoxCalls[0], nullptr);
  rig.controller->updateInfobox();
  EXPECT_EQ(rig.display->shownInfoItem, rig.jones);
}

TEST(EditorSelectionTest, SelectionChangesAreAnnouncedAndRemembered) {
  EditorTestRig rig("some text");
  std::atomic<int> heard{0};
  auto token = EditorController::selectionChangeObservable()->addObserverBlock([&heard] { ++heard; });
  EXPECT_EQ(EditorController::selectionChangeObservable(), EditorController::selectionChangeObservable());
  rig.controller->markPreferentialDelete(hxc::Range(0, 1));
  rig.display->select(5, 2);
  EXPECT_EQ(rig.controller->preferentialDeleteRange(), hxc::Range::kNotFound);
  EXPECT_EQ(rig.document->lastSelectedRange(), hxc::Range(5, 2));
  // Observers hear of it after the call, on the application queue.
  EXPECT_TRUE(test::runMainLoopUntil([&heard] { return heard.load() >= 1; }));
}

} // namespace
} // namespace zd
