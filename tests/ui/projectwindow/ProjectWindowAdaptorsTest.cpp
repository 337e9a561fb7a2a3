// The display adaptors: code-point ranges and indices reach the editor pane as UTF-16 and come
// back unchanged, also around characters outside the Basic Multilingual Plane; and once the
// views are gone every operation answers its empty value and nothing raises.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <vector>

#include "core/display/SyncDatabase.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/EditorController.h"
#include "core/workspace/GlobalSearchController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "tests/core/CoreTestSupport.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace zd {
namespace {

std::u16string pwaU16(char const* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

class AdaptorsRecordingSearchDisplay final : public GlobalSearchDisplay {
public:
  void updateSearchResults(std::shared_ptr<GlobalSearchOutcome> outcome) override { outcomes.push_back(outcome); }
  void clearSearchResults() override { ++clears; }
  void searchCompleted() override { ++completions; }
  std::vector<std::shared_ptr<GlobalSearchOutcome>> outcomes;
  int clears = 0;
  int completions = 0;
};

class AdaptorsTestHub final : public SyncTexHubProtocol {
public:
  void viewerDidScrollToPosition(ViewerPosition const&) override {}
  void syncTexJumpEditorToPoint(hxc::Point, uint64_t, hxc::String const&, hxc::String const&) override {}
};

} // namespace

TEST(ProjectWindowAdaptors, AstralRangesRoundTripThroughTheEditorPane) {
  ZDOSXEditor editor;
  editor.resize(500, 300);
  auto adaptor = std::make_shared<EditorDisplayProtocolCocoaAdaptor>(&editor);
  auto controller = std::make_shared<EditorController>();
  controller->safeInit(adaptor);
  controller->setTimersImmediate(false);
  // "a", an emoji (two UTF-16 units), " word ", a mathematical letter (two units), "x", then a
  // second line with another emoji.
  test::ScratchFolder folder;
  std::string const path = folder.path("astral.tex");
  test::writeFile(path, "a😀 word 𝔘x\nline 😀 end\n");
  auto [document, error] = FileDocumentBackend::open(hxc::String(path.c_str()));
  ASSERT_EQ(error, nullptr);
  controller->setCurrentDocument(document);
  ASSERT_EQ(editor.textStorage().string(), pwaU16("a😀 word 𝔘x\nline 😀 end\n"));

  struct Case {
    char const* name;
    hxc::Range codePoints;
    hxc::Range utf16;
    char const* selected;
  };
  for (Case const c : {Case{"word after an emoji", hxc::Range(3, 4), hxc::Range(4, 4), "word"},
                       Case{"the emoji itself", hxc::Range(1, 1), hxc::Range(1, 2), "😀"},
                       Case{"across two astral characters", hxc::Range(1, 8), hxc::Range(1, 10), "😀 word 𝔘"},
                       Case{"caret after the second line's emoji", hxc::Range(17, 0), hxc::Range(20, 0), ""},
                       Case{"word on the second line", hxc::Range(18, 3), hxc::Range(21, 3), "end"}}) {
    adaptor->setSelectedRange(c.codePoints);
    EXPECT_EQ(editor.selectedRange(), c.utf16) << c.name;
    EXPECT_EQ(editor.textView()->textCursor().selectedText().toStdString(), std::string(c.selected)) << c.name;
    EXPECT_EQ(adaptor->selectedRange(), c.codePoints) << c.name;
  }

  // The line of the last code point of each line, after astral characters earlier in the text.
  EXPECT_EQ(adaptor->lineForIndex(0), 0u);
  EXPECT_EQ(adaptor->lineForIndex(10), 0u); // the line feed of the first line
  EXPECT_EQ(adaptor->lineForIndex(11), 1u); // "l" of "line"
  EXPECT_EQ(adaptor->lineForIndex(20), 1u); // "d" of "end"
  EXPECT_EQ(adaptor->lineForIndex(21), 1u); // its line feed

  // A replacement by code points lands on the same characters, astral text included.
  adaptor->replaceTextInRangeWithString(hxc::Range(3, 4), "\xF0\x9F\x8E\x89");
  EXPECT_EQ(adaptor->displayedText().getStdString(), "a😀 🎉 𝔘x\nline 😀 end\n");
  EXPECT_EQ(controller->currentDocumentModel()->contents().getStdString(), "a😀 🎉 𝔘x\nline 😀 end\n");
  adaptor->setSelectedRange(hxc::Range(5, 1));
  EXPECT_EQ(editor.textView()->textCursor().selectedText().toStdString(), "𝔘");
  EXPECT_EQ(adaptor->selectedRange(), hxc::Range(5, 1));
  controller->setCurrentDocument(nullptr);
}

TEST(ProjectWindowAdaptors, ForwardToLiveViewsAndAnswerSafelyOnceTheyAreGone) {
  auto editor = std::make_unique<ZDOSXEditor>();
  auto manager = std::make_unique<ZDOSXPDFViewManager>();
  auto searchDisplay = std::make_shared<AdaptorsRecordingSearchDisplay>();
  auto editorAdaptor = std::make_shared<EditorDisplayProtocolCocoaAdaptor>(editor.get());
  auto outputAdaptor = std::make_shared<WorkspaceOutputViewDisplayCocoaAdaptor>(manager.get());
  auto searchAdaptor =
      std::make_shared<GlobalSearchDisplayCocoaAdaptor>(std::weak_ptr<GlobalSearchDisplay>(searchDisplay));
  auto hub = std::make_shared<AdaptorsTestHub>();

  // While the views live, calls reach them.
  editorAdaptor->setDisplayedText("\\section{One}\n");
  editorAdaptor->setSynctexController(hub);
  EXPECT_EQ(editorAdaptor->synctexController(), hub);
  EXPECT_EQ(editorAdaptor->displayedText().getStdString(), "\\section{One}\n");
  outputAdaptor->setSynctexController(hub);
  EXPECT_EQ(manager->synctexController(), hub);
  EXPECT_EQ(outputAdaptor->synctexController(), hub);
  int updates = 0;
  outputAdaptor->setDisplayUpdateHandler([&updates] { ++updates; });
  auto outcome = std::make_shared<GlobalSearchOutcome>();
  searchAdaptor->updateSearchResults(outcome);
  searchAdaptor->clearSearchResults();
  searchAdaptor->searchCompleted();
  EXPECT_EQ(searchDisplay->outcomes, std::vector<std::shared_ptr<GlobalSearchOutcome>>{outcome});
  EXPECT_EQ(searchDisplay->clears, 1);
  EXPECT_EQ(searchDisplay->completions, 1);

  // The window closes: its views go, the core still holds the adaptors.
  editor.reset();
  manager.reset();
  searchDisplay.reset();

  EXPECT_EQ(editorAdaptor->selectedRange(), hxc::Range(0, 0));
  EXPECT_EQ(editorAdaptor->displayedText().getStdString(), "");
  EXPECT_EQ(editorAdaptor->lineForIndex(12), 0u);
  EXPECT_EQ(editorAdaptor->interpolatedLineAtTopOfEditor(), 0.0);
  EXPECT_EQ(editorAdaptor->synctexController(), nullptr);
  EXPECT_EQ(editorAdaptor->controller(), nullptr);
  EXPECT_EQ(editorAdaptor->vanethDocumentMerger(), nullptr);
  EXPECT_EQ(editorAdaptor->infoBoxItem(), nullptr);
  EXPECT_FALSE(editorAdaptor->autocompleteVisible());
  EXPECT_FALSE(editorAdaptor->capableOfDisplayingTypesetErrors());
  EXPECT_FALSE(editorAdaptor->editorContainsProvisionalText());
  // Commands do nothing (and do not convert ranges against a storage that is gone).
  editorAdaptor->setSelectedRange(hxc::Range(3, 4));
  editorAdaptor->replaceTextInRangeWithString(hxc::Range(0, 1), "x");
  editorAdaptor->highlightRangeAs(hxc::Range(0, 5), 2);
  editorAdaptor->flashFindIndicatorForRange(hxc::Range(1, 1));
  editorAdaptor->setDisplayedText("gone");
  editorAdaptor->setSynctexController(hub);
  editorAdaptor->setController(std::weak_ptr<EditorController>());
  editorAdaptor->setInterpolatedLineAtTopOfEditor(4.5);
  editorAdaptor->willRehighlight();
  editorAdaptor->didRehighlight();
  editorAdaptor->initiateAutocompletesAtStage(AutocompleteItem::SecondStage);
  editorAdaptor->breakUndoCoalescing();
  editorAdaptor->updateTextViewAttributes();
  editorAdaptor->setLatexAutoCompleteEnabled(true);
  editorAdaptor->pushErrors({});
  editorAdaptor->displayInfoBoxItem(nullptr, nullptr);
  editorAdaptor->ensureAutocompleteInvisible();

  EXPECT_FALSE(outputAdaptor->showDisplayable(nullptr));
  ViewerPosition const position = outputAdaptor->currentInterpolatedPagePosition();
  EXPECT_EQ(position.rect, hxc::Rect());
  EXPECT_FALSE(position.interpolated);
  EXPECT_EQ(position.page, 0u);
  EXPECT_EQ(outputAdaptor->currentPDFState(), nullptr);
  EXPECT_EQ(outputAdaptor->synctexController(), nullptr);
  outputAdaptor->syncJump(ViewerPosition{}, false);
  outputAdaptor->restorePDFViewToState(nullptr);
  outputAdaptor->setDisplayUpdateHandler([&updates] { ++updates; });
  outputAdaptor->setSynctexController(hub);
  EXPECT_EQ(updates, 0);

  searchAdaptor->updateSearchResults(outcome);
  searchAdaptor->clearSearchResults();
  searchAdaptor->searchCompleted();
  // A sidebar adaptor whose sidebar never was (or is gone) does nothing either.
  GlobalSearchDisplayCocoaAdaptor noSidebar(static_cast<ZDOSXProjectSidebar*>(nullptr));
  noSidebar.updateSearchResults(outcome);
  noSidebar.clearSearchResults();
  noSidebar.searchCompleted();
}

} // namespace zd
