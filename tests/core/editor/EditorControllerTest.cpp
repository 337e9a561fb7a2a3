// The editor controller's life: every edit reaching the model, the workspaces and the live
// session; re-edits after the outermost edit; document switching; the editing pause; the
// highlight pushed through the display.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/documents/DocumentModel.h"
#include "core/editor/EditorController.h"
#include "core/editor/HighlightStepper.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/editor/EditorTestDisplay.h"

namespace zd {
namespace {

using test::EditorTestDisplay;
using test::EditorTestRig;
using test::EditorTestSyncSession;
using test::EditorTestWorkspace;

// A signed-in account whose every project file gets a recording editor session.
class EditorTestCloudAccount : public DocumentCloudAccount {
public:
  bool signedIn() override { return true; }
  DocumentCloudLookup search(hxc::String const&) override {
    DocumentCloudLookup found;
    found.hasProject = true;
    found.projectIdentifier = "p1";
    found.projectPubId = "pub";
    found.hasFile = true;
    found.fileIdentifier = "f1";
    found.fileName = "main.tex";
    found.fileAccessKey = "key";
    return found;
  }
  std::pair<std::shared_ptr<DocumentSyncSession>, std::shared_ptr<hxc::BaseError<>>>
  obtainSyncController(hxc::String const&, hxc::String const&, std::shared_ptr<DocumentSyncMediator> const&) override {
    session = std::make_shared<EditorTestSyncSession>();
    return {session, nullptr};
  }
  std::shared_ptr<hxc::BaseError<>> surrenderSyncController(std::shared_ptr<DocumentSyncSession> const&) override {
    return nullptr;
  }
  std::shared_ptr<EditorTestSyncSession> session;
};

struct EditorLiveRig {
  EditorLiveRig() {
    account = std::make_shared<EditorTestCloudAccount>();
    std::string const path = folder.path("main.tex");
    test::writeFile(path, "one\ntwo\n");
    auto [opened, error] = FileDocumentBackend::open(hxc::String(path.c_str()), nullptr, account);
    EXPECT_EQ(error, nullptr);
    document = opened;
    workspace = std::make_shared<EditorTestWorkspace>();
    document->addWorkspaceController(workspace);
    display = std::make_shared<EditorTestDisplay>();
    controller = std::make_shared<EditorController>();
    controller->safeInit(display);
    controller->setTimersImmediate(false);
    controller->setCurrentDocument(document);
  }
  ~EditorLiveRig() {
    controller->setCurrentDocument(nullptr);
    document->removeWorkspaceController(workspace);
  }

  test::ScratchFolder folder;
  std::shared_ptr<EditorTestCloudAccount> account;
  std::shared_ptr<DocumentCommon> document;
  std::shared_ptr<EditorTestWorkspace> workspace;
  std::shared_ptr<EditorTestDisplay> display;
  std::shared_ptr<EditorController> controller;
};

TEST(EditorControllerTest, TypedEditReachesModelWorkspaceAndSession) {
  EditorLiveRig rig;
  ASSERT_NE(rig.account->session, nullptr);
  EXPECT_GE(rig.account->session->mergers, 1);
  EXPECT_GE(rig.account->session->overwrites, 1);
  EXPECT_EQ(rig.display->str(), "one\ntwo\n");

  rig.display->select(5);
  rig.display->type("X");
  EXPECT_EQ(rig.document->model()->contents().getStdString(), "one\ntXwo\n");
  EXPECT_EQ(rig.display->str(), "one\ntXwo\n");
  EXPECT_EQ(rig.display->replacements, 1); // no re-edit in a soft-wrap mode
  EXPECT_EQ(rig.workspace->lines, std::vector<uint64_t>{1});
  ASSERT_EQ(rig.account->session->sent.size(), 1u);
  EXPECT_EQ(rig.account->session->sent[0].replaced, "");
  EXPECT_EQ(rig.account->session->sent[0].location, 5);
  EXPECT_EQ(rig.account->session->sent[0].text, "X");
  EXPECT_EQ(rig.account->session->sent[0].hash, hxc::String("one\ntXwo\n").fnvHash());
  EXPECT_TRUE(rig.controller->userHasMadeEdit());

  // A deletion reaches the model and the session with the text it removed.
  rig.display->select(0, 4);
  rig.display->type("");
  EXPECT_EQ(rig.document->model()->contents().getStdString(), "tXwo\n");
  ASSERT_EQ(rig.account->session->sent.size(), 2u);
  EXPECT_EQ(rig.account->session->sent[1].replaced, "one\n");
  EXPECT_EQ(rig.account->session->sent[1].text, "");

  // A refused change hands the whole text to the session; the edit stays.
  rig.account->session->answer = 0;
  rig.display->select(0);
  rig.display->type("A");
  EXPECT_EQ(rig.account->session->panics, std::vector<std::string>{"AtXwo\n"});
  EXPECT_EQ(rig.document->model()->contents().getStdString(), "AtXwo\n");

  // Changes applied while incoming changes are frozen are not sent back.
  rig.account->session->answer = 1;
  size_t const before = rig.account->session->sent.size();
  rig.document->executeWhilstFreezingVanethChanges([&] { rig.display->type("B"); });
  EXPECT_EQ(rig.account->session->sent.size(), before);
  EXPECT_EQ(rig.document->model()->contents().getStdString(), "ABtXwo\n");

  // The pause sends what is queued and asks for an automatic typeset.
  rig.controller->editorDidPause();
  EXPECT_EQ(rig.account->session->syncs, 1);
  EXPECT_EQ(rig.workspace->autotypesets, 1);
}

TEST(EditorControllerTest, ReeditsRunOnceAfterTheOutermostBlockAndQueueNothing) {
  EditorTestRig rig("");
  Settings::sharedSettings()->setEditorWrapMode(EditorWrapModeHard80CharacterWrap);
  std::string const words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp";
  ASSERT_EQ(words.size(), 79u);
  rig.controller->suppressReeditsDuringBlock([&] {
    rig.controller->suppressReeditsDuringBlock([&] { rig.display->type(words + " qq"); });
    // The inner block has ended but the outer has not: nothing re-broken yet.
    EXPECT_EQ(rig.display->str(), words + " qq");
  });
  EXPECT_EQ(rig.display->str(), words + "\nqq");
  EXPECT_EQ(rig.model(), words + "\nqq");
  // One typed edit and one break: the break's own edit queued no further re-edit.
  EXPECT_EQ(rig.display->replacements, 2);
  EXPECT_THROW(rig.controller->suppressReeditsDuringBlock(std::function<void()>()), std::bad_function_call);
}

// Hard wrap holds for every shown text, not only for the lines typed. Regression: a document
// shown, or the switch to hard wrap, left lines of any length.
TEST(EditorControllerTest, HardWrapRewrapsADocumentAsItIsShownAndTheWholeTextWhenASettingChanges) {
  std::string const words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp";
  ASSERT_EQ(words.size(), 79u);
  EditorTestRig rig(words + " qq\nshort\n" + words + " ss");
  EXPECT_EQ(rig.display->str(), words + " qq\nshort\n" + words + " ss") << "a soft wrap shows the text as it is";
  // Switching to hard wrap re-breaks the whole shown text, as edits of the editor.
  Settings::sharedSettings()->setEditorWrapMode(EditorWrapModeHard80CharacterWrap);
  EXPECT_EQ(rig.model(), words + "\nqq\nshort\n" + words + "\nss");
  EXPECT_EQ(rig.display->str(), rig.model());
  // A document shown in hard-wrap mode has its long lines broken as a typed line is: the
  // indentation and the comment marker go on, a verbatim body stays as it is.
  std::string const verbatim = "\\begin{verbatim}\n  " + words + " vv\n\\end{verbatim}\n";
  auto other = FileDocumentBackend::makeUntitled("tex");
  other->model()->setContents(hxc::String(("  % " + words + " rr\n" + verbatim).c_str()));
  rig.controller->setCurrentDocument(other);
  std::string const shown = other->model()->contents().getStdString();
  EXPECT_EQ(shown.substr(0, shown.find("\\begin")), "  % aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo\n  % pppp rr\n");
  EXPECT_NE(shown.find(verbatim), std::string::npos) << "verbatim lines keep their length";
  EXPECT_EQ(rig.display->str(), shown);
}

TEST(EditorControllerTest, ControllerNeedsAnOwningSharedPointer) {
  EditorController unowned;
  EXPECT_THROW(unowned.safeInit(std::make_shared<EditorTestDisplay>()), std::bad_weak_ptr);
}

TEST(EditorControllerTest, SwitchingDocuments) {
  EditorTestRig rig("first text");
  EXPECT_EQ(rig.display->setControllerCalls, 1);
  EXPECT_EQ(rig.display->str(), "first text");
  EXPECT_TRUE(rig.display->latexCompletion);
  EXPECT_EQ(rig.document->editorController(), rig.controller);

  // The same document again only breaks undo coalescing.
  int const breaks = rig.display->undoBreaks;
  int const sets = rig.display->displayedTextSets;
  rig.controller->markPreferentialDelete(hxc::Range(0, 2));
  rig.controller->setCurrentDocument(rig.document);
  EXPECT_EQ(rig.display->undoBreaks, breaks + 1);
  EXPECT_EQ(rig.display->displayedTextSets, sets);
  EXPECT_EQ(rig.controller->preferentialDeleteRange(), hxc::Range::kNotFound);

  // Another document: shown, the old one detached, the box hidden and the gutter cleared.
  auto other = FileDocumentBackend::makeUntitled("md");
  other->model()->setContents("# Heading");
  other->setLastSelectedRange(hxc::Range(3, 0));
  rig.display->select(4); // stored in the first document
  EXPECT_EQ(rig.document->lastSelectedRange(), hxc::Range(4, 0));
  rig.display->infoBoxCalls.clear();
  rig.display->pushedErrorLists.clear();
  rig.controller->setCurrentDocument(other);
  EXPECT_EQ(rig.display->str(), "# Heading");
  EXPECT_FALSE(rig.display->latexCompletion);
  EXPECT_EQ(rig.document->editorController(), nullptr);
  EXPECT_EQ(rig.document->model()->editor(), nullptr);
  EXPECT_EQ(other->editorController(), rig.controller);
  ASSERT_FALSE(rig.display->infoBoxCalls.empty());
  EXPECT_EQ(rig.display->infoBoxCalls.front(), nullptr);
  EXPECT_EQ(rig.display->pushedErrorLists, std::vector<size_t>{0});
  // The selection the display reported while the new text went in was not stored.
  EXPECT_EQ(other->lastSelectedRange(), hxc::Range(3, 0));

  rig.controller->setCurrentDocument(nullptr);
  EXPECT_EQ(other->editorController(), nullptr);
  EXPECT_EQ(rig.controller->currentDocumentModel(), nullptr);
  // Without a document the pause and the highlight do nothing.
  rig.controller->editorDidPause();
  rig.controller->refreshHighlight();
}

TEST(EditorControllerTest, HighlightIsPushedThroughTheDisplay) {
  EditorTestRig rig("plain % note");
  // Showing pushes the whole text: plain up to the comment, then the comment.
  ASSERT_FALSE(rig.display->highlighted.empty());
  EXPECT_EQ(rig.display->highlighted.front().first.location, 0);
  EXPECT_EQ(rig.display->highlighted.back().second, 1); // comment
  rig.display->highlighted.clear();

  rig.display->select(0);
  rig.display->type("\\x ");
  ASSERT_FALSE(rig.display->highlighted.empty());
  EXPECT_EQ(rig.display->highlighted.front(), std::make_pair(hxc::Range(0, 2), uint8_t{2})); // the command
  // Incremental: the pass stopped long before the end of the text.
  hxc::Range const last = rig.display->highlighted.back().first;
  EXPECT_LT(last.location + static_cast<int64_t>(last.length), 8);

  rig.display->highlighted.clear();
  rig.controller->fullRehighlight();
  ASSERT_FALSE(rig.display->highlighted.empty());
  hxc::Range const whole = rig.display->highlighted.back().first;
  EXPECT_EQ(whole.location + static_cast<int64_t>(whole.length), 15);
}

TEST(EditorControllerTest, HighlightAfterRandomEditsEqualsAFullPass) {
  EditorTestRig rig("\\section{A} text $x^2$ % c\n\\begin{verbatim}\nraw \\x\n\\end{verbatim}\nmore {b} text\n");
  std::vector<std::string> const pieces{"\\", "$", "%", "{", "}", "\n", "x", " ", "\\begin{verbatim}", "\\end{verbatim}",
                                        "\\emph{e}", "$$", ""};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int i = 0; i < 400; ++i) {
    uint64_t const length = rig.display->text.length();
    int64_t const at = static_cast<int64_t>(next() % (length + 1));
    uint64_t const removed = std::min<uint64_t>(next() % 3, length - static_cast<uint64_t>(at));
    rig.display->select(at, removed);
    rig.display->type(pieces[next() % pieces.size()]);
    if (i % 50 == 49) {
      SCOPED_TRACE(i);
      StringTextSource const source(rig.document->model()->contents());
      EXPECT_EQ(rig.document->model()->debugHighlightState(), highlightWholeText(source, 1, ZDHighlighterFileContext()));
    }
  }
}

} // namespace
} // namespace zd
