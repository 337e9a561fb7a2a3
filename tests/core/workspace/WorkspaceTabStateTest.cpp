// Tab states: the history stacks with their cap, the change announcements, copies, labels and
// the JSON form with its error texts.
#include <gtest/gtest.h>

#include <limits>

#include "common/core/JSONObject.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/workspace/WorkspaceTabState.h"

namespace zd {
namespace {

// Checks a tab's editor and PDF view state through its public methods and its JSON form, using
// locations built on a small in-memory LaTeX model. Most tests start from a blank tab, push or set
// states on it, then compare stacks, titles or notification counts. The reading tests alter
// members in a blank tab's JSON and give it to a tab object that has had no other initialisation,
// so the outcome can be tied to the altered member. The last test reads a PDF view state by itself
// from literal JSON text.
class TabStateTestModel : public DocumentModelLatex {
public:
  hxc::String path;
  hxc::String modelPath() const override { return path; }
};

struct TabStateTestFixture {
  std::shared_ptr<TabStateTestModel> model;
  // Makes a new location object at each call, so two calls with the same start give different
  // pointers to the same place. Tests that need pointer identity have to keep one result and reuse
  // it.
  std::shared_ptr<DocumentModelLocation> location(int64_t start) const {
    auto result = std::make_shared<DocumentModelLocation>();
    result->safeInit(model, hxc::Range(start, 1));
    return result;
  }
};

TabStateTestFixture makeTabStateTestModel(hxc::String const& path) {
  auto model = std::make_shared<TabStateTestModel>();
  model->safeInit();
  model->path = path;
  // A hundred characters leave room for the starts used in these tests, which run from 0 to 10.
  model->setContents(hxc::String(std::string(100, 'x')));
  return {model};
}

// Only tabs built from nothing come through here. Tabs that are read from JSON skip safeInit,
// because initWithJSONRepresentation is their initialiser.
std::shared_ptr<WorkspaceTabState> makeBlankTabState() {
  auto tab = std::make_shared<WorkspaceTabState>();
  tab->safeInit();
  return tab;
}

TEST(WorkspaceTabState, PushingComparesOnlyTheTopAndAlwaysAnnounces) {
  auto const fixture = makeTabStateTestModel("/p/a.tex");
  auto tab = makeBlankTabState();
  int handlerCalls = 0;
  int fired = 0;
  // The handler and the observer block are separate channels, so each has its own counter.
  tab->setMutationHandler([&handlerCalls] { ++handlerCalls; });
  auto const token = tab->observable()->addObserverBlock([&fired] { ++fired; });
  auto const location = fixture.location(3);
  tab->safelyAddBackEditorState(TabEditorState(1.0, location));
  // The stack stays at one entry, yet both counters go from 1 to 2: a push announces itself even
  // when it adds nothing.
  tab->safelyAddBackEditorState(TabEditorState(1.0, location)); // equal to the top: not pushed
  EXPECT_EQ(tab->backwardEditorStates().size(), 1u);
  EXPECT_EQ(handlerCalls, 2);
  EXPECT_EQ(fired, 2);
  tab->safelyAddBackEditorState(TabEditorState(2.0, location)); // another line: pushed
  tab->safelyAddBackEditorState(TabEditorState(1.0, fixture.location(3))); // equal to the second: pushed
  EXPECT_EQ(tab->backwardEditorStates().size(), 3u);
  tab->removeLastBackwardEditorState();
  tab->clearForwardEditorStateStack();
  // Four pushes account for all four calls. Removing the last entry and clearing the forward stack
  // announce nothing, so an observer does not learn of them.
  EXPECT_EQ(fired, 4);
  tab->setCurrentEditorState(TabEditorState(5.0, nullptr));
  tab->setCurrentPDFState(TabPDFViewState());
  // Each setter announces once: 4 + 2 = 6.
  EXPECT_EQ(fired, 6);
}

TEST(WorkspaceTabState, StacksKeepTheTwentyNewest) {
  auto tab = makeBlankTabState();
  for (int line = 1; line <= 21; ++line) {
    tab->safelyAddForwardEditorState(TabEditorState(line, nullptr));
  }
  auto const forward = tab->forwardEditorStates();
  // Stops the test on a wrong size, since front() and back() on an empty vector are undefined.
  ASSERT_EQ(forward.size(), 20u);
  EXPECT_EQ(forward.front().line, 2.0);
  EXPECT_EQ(forward.back().line, 21.0);
}

TEST(WorkspaceTabState, ReadingDoesNotTrimButTheNextPushTrimsBothStacks) {
  auto tab = makeBlankTabState();
  auto json = std::static_pointer_cast<hxc::JSONDictionary>(tab->jsonRepresentation());
  auto forward = std::make_shared<hxc::JSONArray>();
  for (int line = 0; line < 25; ++line) {
    forward->elements.push_back(TabEditorState(line, nullptr).jsonRepresentation());
  }
  // Replaces one member and keeps the blank tab's others, since the reader fails when a field is
  // absent.
  json->members["forward_editor_states"] = forward;
  auto read = std::make_shared<WorkspaceTabState>();
  ASSERT_EQ(read->initWithJSONRepresentation(json), nullptr);
  EXPECT_EQ(read->forwardEditorStates().size(), 25u);
  read->safelyAddBackEditorState(TabEditorState(1.0, nullptr));
  EXPECT_EQ(read->forwardEditorStates().size(), 20u);
  EXPECT_EQ(read->forwardEditorStates().front().line, 5.0);
}

TEST(WorkspaceTabState, CopySharesLocationsButNotStacksOrObservers) {
  auto const fixture = makeTabStateTestModel("/p/a.tex");
  auto tab = makeBlankTabState();
  int handlerCalls = 0;
  tab->setMutationHandler([&handlerCalls] { ++handlerCalls; });
  tab->setCurrentEditorState(TabEditorState(4.0, fixture.location(1)));
  tab->safelyAddBackEditorState(TabEditorState(2.0, fixture.location(2)));
  auto const copy = tab->copy();
  // Compares the pointers, so the copy must hold the very same location object and not just an
  // equal one.
  EXPECT_EQ(copy->currentEditorState().location, tab->currentEditorState().location);
  EXPECT_TRUE(copy->backwardEditorStates() == tab->backwardEditorStates());
  EXPECT_NE(copy->observable(), tab->observable());
  // Taken after the copy was made, so the push below would raise the count if the copy had kept
  // the original's handler.
  int const before = handlerCalls;
  copy->safelyAddBackEditorState(TabEditorState(9.0, nullptr));
  EXPECT_EQ(handlerCalls, before);
  EXPECT_EQ(tab->backwardEditorStates().size(), 1u);
}

TEST(WorkspaceTabState, TitleAndTooltip) {
  auto tab = makeBlankTabState();
  // Without a location the title is empty. A location whose model has an empty path gives "(New
  // Tab)" instead, so the two cases must stay apart.
  EXPECT_EQ(tab->tabTitle(), hxc::String());
  EXPECT_EQ(tab->tabTooltip(), hxc::String());
  auto const unnamed = makeTabStateTestModel("");
  tab->setCurrentEditorState(TabEditorState(0, unnamed.location(0)));
  EXPECT_EQ(tab->tabTitle(), hxc::String("(New Tab)"));
  auto const named = makeTabStateTestModel("/home/u/thesis/chapter.tex");
  tab->setCurrentEditorState(TabEditorState(0, named.location(0)));
  EXPECT_EQ(tab->tabTitle(), hxc::String("chapter.tex"));
  EXPECT_EQ(tab->tabTooltip(), hxc::String("/home/u/thesis/chapter.tex"));
}

TEST(WorkspaceTabState, JsonRoundTripKeepsLinesLocationsAndOrder) {
  auto const fixture = makeTabStateTestModel("/p/round.tex");
  auto tab = makeBlankTabState();
  // The fractions used here, 7.25, 10.5 and 1.5, are exact in binary, so comparing for equality
  // after the round trip is sound.
  tab->setCurrentEditorState(TabEditorState(7.25, fixture.location(10)));
  tab->safelyAddBackEditorState(TabEditorState(1.0, fixture.location(1)));
  tab->safelyAddBackEditorState(TabEditorState(2.0, fixture.location(2)));
  tab->safelyAddForwardEditorState(TabEditorState(3.0, fixture.location(3)));
  TabPDFViewState pdf;
  pdf.pageNumber = 4;
  pdf.point = hxc::Point(10.5, 20);
  pdf.scaleFactor = 1.5;
  pdf.gridded = true;
  pdf.pageMode = 2;
  tab->setCurrentPDFState(pdf);
  auto const json = tab->jsonRepresentation();
  auto const dictionary = std::static_pointer_cast<hxc::JSONDictionary>(json);
  // Two current states and four stacks. The PDF stacks are written although nothing was pushed on
  // them, and the reader needs them there.
  EXPECT_EQ(dictionary->members.size(), 6u);
  // The key splits PDF into single letters. The reader looks for this spelling, so a tidier one
  // would make it report a missing field.
  EXPECT_TRUE(dictionary->members.count("current_p_d_f_state"));
  auto read = std::make_shared<WorkspaceTabState>();
  ASSERT_EQ(read->initWithJSONRepresentation(json), nullptr);
  EXPECT_EQ(read->currentEditorState().line, 7.25);
  ASSERT_TRUE(read->currentEditorState().location);
  EXPECT_EQ(read->currentEditorState().location->range(), hxc::Range(10, 1));
  ASSERT_EQ(read->backwardEditorStates().size(), 2u);
  // Index 1 is the state pushed last, so the array runs from oldest to newest.
  EXPECT_EQ(read->backwardEditorStates()[1].line, 2.0);
  EXPECT_EQ(read->backwardEditorStates()[1].location->range(), hxc::Range(2, 1));
  EXPECT_EQ(read->forwardEditorStates().size(), 1u);
  EXPECT_TRUE(read->currentPDFState() == pdf);
}

TEST(WorkspaceTabState, ReadingErrors) {
  // Builds a new dictionary for each case, so that one case's damage does not carry over into the
  // next.
  auto const valid = [] { return std::static_pointer_cast<hxc::JSONDictionary>(makeBlankTabState()->jsonRepresentation()); };
  std::string const prefix = "WorkspaceTabState::autogenInitWithJSONRepresentation: ";
  struct Case {
    char const* key;
    bool remove; // else replaced by a string
    std::string message;
  };
  // An absent member and a stack of the wrong type have different messages. The whole text is
  // compared, so rewording a message in the reader means changing it here too.
  Case const cases[] = {
      {"current_editor_state", true, "did not find field when deserialising currentEditorState"},
      {"forward_editor_states", true, "did not find field when deserialising forwardEditorStates"},
      {"backward_editor_states", false, "did not find array for backwardEditorStates"},
      {"forward_p_d_f_states", true, "did not find field when deserialising forwardPDFStates"},
      {"backward_p_d_f_states", false, "did not find array for backwardPDFStates"},
      {"current_p_d_f_state", true, "did not find field when deserialising currentPDFState"},
  };
  for (auto const& c : cases) {
    auto json = valid();
    if (c.remove) {
      json->members.erase(c.key);
    } else {
      json->members[c.key] = std::make_shared<hxc::JSONString>("x");
    }
    auto tab = std::make_shared<WorkspaceTabState>();
    auto const error = tab->initWithJSONRepresentation(json);
    // Leaves the test before a null error is dereferenced, and prints the key to show which case
    // it was.
    ASSERT_TRUE(error) << c.key;
    EXPECT_EQ(error->message.getStdString(), prefix + c.message);
  }
  auto tab = std::make_shared<WorkspaceTabState>();
  auto const error = tab->initWithJSONRepresentation(std::make_shared<hxc::JSONArray>());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message.getStdString(), prefix + "required dictionary");
}

TEST(WorkspaceTabState, BadThirdBackwardElementKeepsTheFirstTwo) {
  auto json = std::static_pointer_cast<hxc::JSONDictionary>(makeBlankTabState()->jsonRepresentation());
  auto backward = std::make_shared<hxc::JSONArray>();
  backward->elements.push_back(TabEditorState(1, nullptr).jsonRepresentation());
  backward->elements.push_back(TabEditorState(2, nullptr).jsonRepresentation());
  // Elements are appended as they are read, so the two good ones are already in the stack when
  // this string fails.
  backward->elements.push_back(std::make_shared<hxc::JSONString>("bad"));
  json->members["backward_editor_states"] = backward;
  TabPDFViewState changed;
  // Page 9 shows how far the reading got: the tab still has page 0 at the end, so the current PDF
  // state was not taken over after the failure.
  changed.pageNumber = 9;
  json->members["current_p_d_f_state"] = changed.jsonRepresentation();
  auto tab = std::make_shared<WorkspaceTabState>();
  auto const error = tab->initWithJSONRepresentation(json);
  ASSERT_TRUE(error);
  // Only the start is compared, because the element's own error text follows it.
  EXPECT_TRUE(error->message.hasPrefix(
      "WorkspaceTabState::autogenInitWithJSONRepresentation: failed to deserialise array instance backwardEditorStates: "));
  EXPECT_EQ(tab->backwardEditorStates().size(), 2u);
  EXPECT_EQ(tab->currentPDFState().pageNumber, 0);
}

} // namespace
} // namespace zd

namespace zd {
namespace {

TEST(WorkspaceTabState, HugeNumbersSaturateInsteadOfOverflowing) {
  // Both numbers are beyond int64_t, whose largest value is about 9.2e18. The page number stops at
  // that maximum, while the page mode, about 1e20, becomes 0; neither makes the reading fail.
  auto const json = hxc::parseJSONObjectFromString(
      R"({"page_number": 1e300, "point": {"x": 0, "y": 0}, "scale_factor": 1.0, "gridded": false,
          "page_mode": 99999999999999999999})");
  ASSERT_TRUE(json);
  TabPDFViewState state;
  ASSERT_EQ(state.initWithJSONRepresentation(json), nullptr);
  EXPECT_EQ(state.pageNumber, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(state.pageMode, 0);
}

} // namespace
} // namespace zd
