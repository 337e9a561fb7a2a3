// The typeset controller's runs of the built-in engine end by themselves, however the document
// loops: a Typeset (a manual run, with no bound on computing) of a plain TeX document that makes
// an error in every paragraph for ever, or ships pages for ever, ends with TeX's capacity error
// in the issue list and an error at the looping line, and a later run of the mended text
// typesets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/typeset/TypesetLog.h"
#include "tests/core/typeset/ControllerEngineToolboxes.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"

namespace zd::test {
namespace {

class TypesetControllerBounds : public ::testing::Test {
protected:
  void start(std::string const& source) {
    root = folder.path("doc.tex");
    writeFile(root, source);
    overlay->addTextFile(hxc::String(source), "doc.tex");
    toolboxes = std::make_shared<ControllerEngineToolboxes>(folder.root(), overlay);
    controller = std::make_shared<TypesetController>();
    TypesetControllerEnvironment environment;
    environment.toolboxFactory = [t = toolboxes](TypesetterSpec const& spec) { return t->make(spec); };
    environment.texliveAvailable = [] { return true; };
    ASSERT_EQ(controller->safeInit(controllerTestSettings(), delegate, environment), nullptr);
    TypesetControllerConfig config;
    config.typesetConfig = typesetTestConfig([](TypesetParams& p) {
      p.setFormat(TypesetFormatPlainTex);
      p.setTypesetEngine(TypesetEngineZendriTeX);
      p.setBehaviour(TypesetBehaviourManual);
    });
    config.fileSet = typesetTestFileSet(workspace, {hxc::String(root)});
    config.workspaceFolder = hxc::String(folder.root());
    config.typesetFileName = "doc.tex";
    controller->setConfiguration(config);
  }

  void edit(std::string const& source) { overlay->addTextFile(hxc::String(source), "doc.tex"); }

  std::shared_ptr<TypesetJob> typeset() {
    std::shared_ptr<TypesetJob> finished;
    bool done = false;
    controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](std::shared_ptr<TypesetJob> const& job) {
      finished = job;
      done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, std::chrono::milliseconds(120000)));
    controller->waitForResultHandling();
    runMainLoopFor(std::chrono::milliseconds(20));
    return finished;
  }

  std::shared_ptr<TypesetLog> shownLog() {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->logs.empty() ? nullptr : delegate->logs.back();
  }

  ScratchFolder folder;
  std::string root;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> overlay = [] {
    auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
    (void)layer->safeInit();
    return layer;
  }();
  std::shared_ptr<ControllerRecordingDelegate> delegate = std::make_shared<ControllerRecordingDelegate>();
  std::shared_ptr<ControllerHashWorkspace> workspace = std::make_shared<ControllerHashWorkspace>();
  std::shared_ptr<ControllerEngineToolboxes> toolboxes;
  std::shared_ptr<TypesetController> controller;
};

// Regression: such a run had no bound (an error per paragraph, TeX's count of 100 starting afresh
// with each; or pages shipped, each of which counts as progress), and took 8 GB in five minutes.
TEST_F(TypesetControllerBounds, ALoopingDocumentEndsWithTheCapacityErrorListed) {
  struct Case {
    char const* name;
    std::string loop; // line 2 of the document
    char const* message;
  };
  for (Case const& c : {Case{"an error in every paragraph",
                             "\\count1=0 \\loop Some text. \\advanc\\count1 by 1 \\endgraf\\ifnum\\count1<10 \\repeat",
                             "TeX capacity exceeded, sorry [errors=10000]"},
                        Case{"a page shipped in every turn",
                             "\\loop A page.\\endgraf\\penalty-10000 \\iftrue\\repeat",
                             "TeX capacity exceeded, sorry [pages=50000]"}}) {
    SCOPED_TRACE(c.name);
    start("A first paragraph.\\par\n" + c.loop + "\nA last paragraph.\\par\n\\bye\n");
    auto job = typeset();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
    auto log = shownLog();
    ASSERT_NE(log, nullptr);
    bool listed = false;
    bool atTheLine = false;
    for (auto const& issue : log->errors()) {
      listed = listed || issue->text().getStdString().find(c.message) != std::string::npos;
      atTheLine = atTheLine || issue->texLineNumber() == 2;
    }
    EXPECT_TRUE(listed) << "no \"" << c.message << "\" among " << log->errors().size() << " errors";
    EXPECT_TRUE(atTheLine);

    edit("A first paragraph.\\par\nA mended paragraph.\\par\n\\bye\n");
    job = typeset();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(shownLog() && shownLog()->errors().empty());
    controller.reset();
  }
}

} // namespace
} // namespace zd::test
