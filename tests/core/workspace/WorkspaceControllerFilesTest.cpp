// Offering to create a missing included file: which includes are offered, once per path; what
// the question names; and the file made empty with O_EXCL, inside the project or, when the user
// was shown the full path, outside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/AppState.h"
#include "core/settings/AlertInstance.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"

namespace zd::test {
namespace {

// Answers every question with one button and keeps its texts.
class AutocreateTestPresenter : public AlertPresenter {
public:
  AlertResponse runModal(AlertInstance const& alert, std::vector<hxc::String> const&, bool,
                         hxc::String const&) override {
    texts.push_back(alert.text.getStdString());
    AlertResponse response;
    response.code = answer;
    return response;
  }
  int64_t answer = AlertResponse::kFirstButton;
  std::vector<std::string> texts;
};

// The controller's own offer instead of the headless record of requests.
class AutocreateTestController : public WorkspaceTestController {
public:
  void offer(hxc::String const& path, int64_t type) {
    MissingParserFile file;
    file.path = path;
    file.includeFileType = type;
    WorkspaceController::handleAutocreateMissingParserFile(file);
  }
};

class WorkspaceAutocreate : public ::testing::Test {
protected:
  void SetUp() override {
    presenter = std::make_shared<AutocreateTestPresenter>();
    AlertInstance::setPresenter(presenter);
    root = folder.path("project/main.tex");
    writeFile(root, "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n");
    controller = openWorkspaceTestController<AutocreateTestController>(root);
    ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
    state = std::make_shared<AppState>();
    state->safeInit();
    controller->setAutocreateAppState(state);
  }
  void TearDown() override {
    closeWorkspaceTestController(controller);
    AlertInstance::setPresenter(nullptr);
  }
  // Offers the path and lets the question be answered; returns the question's text, empty when
  // none was asked.
  std::string offer(std::string const& path, int64_t type = 0) {
    size_t const before = presenter->texts.size();
    controller->offer(hxc::String(path), type);
    runMainLoopFor(std::chrono::milliseconds(30));
    return presenter->texts.size() > before ? presenter->texts.back() : std::string();
  }

  ScratchFolder folder;
  std::string root;
  std::shared_ptr<AutocreateTestPresenter> presenter;
  std::shared_ptr<AutocreateTestController> controller;
  std::shared_ptr<AppState> state;
};

TEST_F(WorkspaceAutocreate, OfferTable) {
  struct Case {
    char const* path;
    int64_t type;
    char const* shown;   // in the question; null: no question
    char const* created; // below the scratch folder; null: nothing made
  };
  std::vector<Case> const cases = {
      {"./chapters/intro", 0, "'chapters/intro'", "project/chapters/intro.tex"},
      {"refs", 1, "'refs'", "project/refs.bib"},
      {"upper.TEX", 0, "'upper.TEX'", "project/upper.TEX"},
      {"style.sty", 0, nullptr, nullptr},
      {"figure.pdf", 0, nullptr, nullptr},
      {"notes.txt", 0, nullptr, nullptr},
      {"a$b", 0, nullptr, nullptr},
      {"a#b", 0, nullptr, nullptr},
      {"a@b", 0, nullptr, nullptr},
      {"a\\b", 0, nullptr, nullptr},
      {"package", 3, nullptr, nullptr},
      {"image", 8, nullptr, nullptr},
      {"CHAPTERS/INTRO.tex", 0, nullptr, nullptr}, // the same path in other case: asked already
  };
  for (auto const& c : cases) {
    std::string const text = offer(c.path, c.type);
    if (c.shown) {
      EXPECT_NE(text.find(c.shown), std::string::npos) << c.path << ": " << text;
    } else {
      EXPECT_EQ(text, "") << c.path;
    }
    if (c.created) {
      ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(folder.path(c.created)); })) << c.path;
      EXPECT_EQ(std::filesystem::file_size(folder.path(c.created)), 0u) << c.path;
    }
  }
  // Asked once: a second offer of the same path raises nothing.
  EXPECT_EQ(offer("refs", 1), "");
}

// A file that the project's file system has by the time the question would come (a cloud file
// whose contents came down after the parse that missed it) is not offered, and its contents stay;
// the path is not marked as asked, so once it is really gone it is offered again.
TEST_F(WorkspaceAutocreate, AFileTheFileSystemHasIsNotOffered) {
  writeFile(folder.path("project/arrived.tex"), "Arrived.\n");
  EXPECT_EQ(offer("arrived"), "");
  EXPECT_EQ(readFile(folder.path("project/arrived.tex")), "Arrived.\n");
  std::filesystem::remove(folder.path("project/arrived.tex"));
  EXPECT_NE(offer("arrived").find("'arrived'"), std::string::npos);
}

TEST_F(WorkspaceAutocreate, OutsideTheProjectTheQuestionShowsTheFullPath) {
  std::string const text = offer("../elsewhere/notes");
  std::string const full = std::filesystem::weakly_canonical(folder.path("project/../elsewhere/notes.tex")).string();
  EXPECT_EQ(text.find("'../elsewhere/notes'"), std::string::npos) << text;
  EXPECT_TRUE(text.find(folder.path("project/../elsewhere/notes.tex")) != std::string::npos ||
              text.find(full) != std::string::npos)
      << text;
  EXPECT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(folder.path("elsewhere/notes.tex")); }));

  // A folder link inside the project that leads out counts as outside.
  std::filesystem::create_directories(folder.path("outside"));
  std::filesystem::create_directory_symlink(folder.path("outside"), folder.path("project/linked"));
  EXPECT_TRUE(WorkspaceController::pathIsInsideFolder(hxc::String(folder.path("project/a/b.tex")),
                                                      hxc::String(folder.path("project"))));
  EXPECT_FALSE(WorkspaceController::pathIsInsideFolder(hxc::String(folder.path("project/linked/b.tex")),
                                                       hxc::String(folder.path("project"))));
  EXPECT_FALSE(WorkspaceController::pathIsInsideFolder(hxc::String(folder.path("projectx/b.tex")),
                                                       hxc::String(folder.path("project"))));
  EXPECT_EQ(offer("linked/b").find("'linked/b'"), std::string::npos);
}

TEST_F(WorkspaceAutocreate, CreationNeverReplacesOrFollows) {
  // A file made by hand meanwhile keeps its contents.
  writeFile(folder.path("project/kept.tex"), "by hand\n");
  EXPECT_EQ(WorkspaceController::createMissingIncludedFile(hxc::String(folder.path("project/kept.tex"))), nullptr);
  EXPECT_EQ(readFile(folder.path("project/kept.tex")), "by hand\n");
  // A dangling link in the file's place is not followed to create its target.
  std::filesystem::create_symlink(folder.path("target.tex"), folder.path("project/dangling.tex"));
  EXPECT_EQ(WorkspaceController::createMissingIncludedFile(hxc::String(folder.path("project/dangling.tex"))), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder.path("target.tex")));
  // A folder that cannot be made: an error, nothing pretended.
  writeFile(folder.path("project/blocker"), "a file\n");
  EXPECT_NE(WorkspaceController::createMissingIncludedFile(hxc::String(folder.path("project/blocker/x.tex"))), nullptr);
}

TEST_F(WorkspaceAutocreate, IgnoreAllStopsFurtherQuestions) {
  presenter->answer = AlertResponse::kSecondButton; // "Ignore All" shows second
  EXPECT_NE(offer("first"), "");
  EXPECT_FALSE(std::filesystem::exists(folder.path("project/first.tex")));
  EXPECT_EQ(offer("second"), "");
}

} // namespace
} // namespace zd::test
