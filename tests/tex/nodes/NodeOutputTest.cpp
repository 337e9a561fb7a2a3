// The page sink: order of the calls around one page, counting, and a missing context.
#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"
#include "tests/tex/output/RecordingNodeContext.h"
#include "tex/nodes/NodeOutput.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/RuleNode.h"

namespace hxt {
namespace {

// Writes what happens into one shared log, the contexts' drawing included.
class LoggingOutput : public NodeOutput {
public:
  // Hook names go in as the calls come, but a context's lines are copied only in didOutputPage,
  // just before "did".
  std::vector<std::string> log;
  bool giveContext = true;

  void willOutputPage(std::shared_ptr<PageNode> const&) override { log.push_back("will"); }
  void didOutputPage(std::shared_ptr<PageNode> const&) override {
    // Stays null when no context was handed out. The reset keeps one page's lines from being
    // logged again under the next.
    if (_context) {
      log.insert(log.end(), _context->lines.begin(), _context->lines.end());
      _context.reset();
    }
    log.push_back("did");
  }
  std::shared_ptr<NodeContext> createNewPageContext() override {
    // Logged before the refusal, so the log shows that a context was asked for even when none is
    // given.
    log.push_back("context");
    if (!giveContext) {
      return nullptr;
    }
    // A fresh context per page; the member keeps it reachable so that its lines can be read once
    // the drawing is done.
    _context = std::make_shared<test::RecordingNodeContext>();
    (void)_context->safeInit(nullptr);
    return _context;
  }

private:
  std::shared_ptr<test::RecordingNodeContext> _context;
};

TEST(NodeOutput, AddPageAnnouncesMakesAContextDrawsAndCountsInOrder) {
  auto page = std::make_shared<PageNode>();
  page->addNode(std::make_shared<RuleNode>(2.0, 3.0, hxc::Colour::black()));
  LoggingOutput output;
  ASSERT_EQ(output.init(nullptr), nullptr);
  output.addPage(page);
  output.addPage(std::make_shared<PageNode>()); // draws nothing but the box pair, still counted
  EXPECT_EQ(output.pagesAdded(), 2u);
  EXPECT_EQ(output.log, (std::vector<std::string>{"will", "context", "preamble", "save", "rule 2x3 @(0,0)",
                                                  "restore", "did", "will", "context", "preamble", "save",
                                                  "restore", "did"}));
  // A second init() must bring the count back to zero.
  ASSERT_EQ(output.init(nullptr), nullptr);
  EXPECT_EQ(output.pagesAdded(), 0u);
}

TEST(NodeOutput, MissingContextOrPageSkipsTheDrawingButCountsThePage) {
  LoggingOutput output;
  ASSERT_EQ(output.init(nullptr), nullptr);
  output.giveContext = false;
  hxc::test::CerrCapture cerr;
  output.addPage(std::make_shared<PageNode>());
  output.addPage(nullptr);
  // Both pages count, yet the log holds a single will/context/did group: the null page reaches
  // none of the hooks.
  EXPECT_EQ(output.pagesAdded(), 2u);
  EXPECT_EQ(output.log, (std::vector<std::string>{"will", "context", "did"}));
  EXPECT_EQ(cerr.text(), "NodeOutput::addPage: no context to draw the page on\n"
                         "NodeOutput::addPage: null page not drawn\n");
}

} // namespace
} // namespace hxt
