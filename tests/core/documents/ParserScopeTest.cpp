// The scope tree: re-parenting, pruning to the outline form, walks and descriptions.
#include <gtest/gtest.h>

#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/ParserScope.h"

namespace zd {
namespace {

// A scope that stays when the tree is pruned, like a sectioning scope.
class KeptTestScope : public ParserScope {
public:
  // Without a description the scope serves the pruning test; with one it also adds a line to
  // fullEnvironmentDescription.
  explicit KeptTestScope(hxc::String description = hxc::String()) : _description(std::move(description)) {}
  [[nodiscard]] bool canPruneScope() const override { return false; }
  [[nodiscard]] hxc::String scopeEnvironmentDescription() const override { return _description; }

private:
  hxc::String _description;
};

// Creates the scope and initialises it in a second step, once a shared pointer owns it. The null
// location means that these scopes have no text range, so they suit tests of the tree's shape. The
// result is a base pointer, so that kept and prunable scopes can go into one list.
template <typename Scope = ParserScope, typename... Arguments>
std::shared_ptr<ParserScope> makeParserTestScope(Arguments&&... arguments) {
  auto scope = std::make_shared<Scope>(std::forward<Arguments>(arguments)...);
  scope->safeInit(nullptr);
  return scope;
}

TEST(ParserScopeTest, ReplacingChildrenKeepsParentsRight) {
  auto root = makeParserTestScope();
  auto a = makeParserTestScope();
  auto b = makeParserTestScope();
  auto c = makeParserTestScope();
  root->addSubscopes({a, b, c});
  auto d = makeParserTestScope();
  root->addSubscope(d);
  ASSERT_EQ(root->subscopes().size(), 4u);
  EXPECT_EQ(root->subscopes()[3], d);
  EXPECT_EQ(d->superscope(), root);

  auto e = makeParserTestScope();
  // A range of length 0 inserts without removing: a, b, c, d becomes a, e, b, c, d.
  root->replaceScopesInRangeWith(hxc::Range(1, 0), {e});
  EXPECT_EQ(root->subscopes()[1], e);
  EXPECT_EQ(root->subscopes().size(), 5u);
  // Removes two scopes from index 1, e and b, and leaves a, c, d. Both must lose their parent, or
  // they would still point to a tree that no longer holds them.
  root->replaceScopesInRangeWith(hxc::Range(1, 2), {});
  EXPECT_EQ(root->subscopes().size(), 3u);
  EXPECT_EQ(e->superscope(), nullptr);
  EXPECT_EQ(b->superscope(), nullptr);

  root->setSubscopes({});
  EXPECT_TRUE(root->subscopes().empty());
  EXPECT_EQ(a->superscope(), nullptr);
}

TEST(ParserScopeTest, PruningLeavesTheOutline) {
  auto root = makeParserTestScope();
  auto command = makeParserTestScope();
  auto section = makeParserTestScope<KeptTestScope>();
  auto environment = makeParserTestScope();
  auto include = makeParserTestScope<KeptTestScope>();
  // Each kept scope sits below one that can be pruned. Pruning lifts it into the place of its
  // parent, so root ends with section and include in their old order, and their superscope must
  // follow.
  command->addSubscope(section);
  environment->addSubscope(include);
  root->addSubscopes({command, environment});
  root->pruneScope();
  auto const children = root->subscopes();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], section);
  EXPECT_EQ(children[1], include);
  EXPECT_EQ(section->superscope(), root);
}

TEST(ParserScopeTest, WalksStopAtTheFirstFalse) {
  auto root = makeParserTestScope();
  auto first = makeParserTestScope();
  auto second = makeParserTestScope();
  first->addSubscope(makeParserTestScope());
  root->addSubscopes({first, second});
  int visited = 0;
  // One false ends the whole walk and is passed on as its result, so a caller can tell a stopped
  // walk from a complete one.
  EXPECT_FALSE(root->callWithSubscopes([&](std::shared_ptr<ParserScope> const&) {
    ++visited;
    return false;
  }));
  EXPECT_EQ(visited, 1);
  visited = 0;
  EXPECT_TRUE(root->callWithSubscopes([&](std::shared_ptr<ParserScope> const&) {
    ++visited;
    return true;
  }));
  // The walk goes below the direct children but leaves out root: first, its child and second make
  // three.
  EXPECT_EQ(visited, 3);
}

TEST(ParserScopeTest, EnvironmentDescriptionOutermostFirst) {
  auto root = makeParserTestScope();
  auto section = makeParserTestScope<KeptTestScope>("Section: Intro");
  auto plain = makeParserTestScope();
  section->addSubscope(plain);
  root->addSubscope(section);
  // Scopes with an empty description add no line, so root and plain leave no trace.
  EXPECT_EQ(plain->fullEnvironmentDescription(), "Section: Intro\n");
}

TEST(ParserScopeTest, ScopesReadTheirRangeFromTheirLocation) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents("abc def");
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(model, hxc::Range(4, 3));
  auto scope = std::make_shared<ParserScope>();
  scope->safeInit(location);
  EXPECT_EQ(scope->modelText(), "def");
  // Three characters go in before the range, which moves from (4, 3) to (7, 3). The text read is
  // still "def", and position 8 lies inside it.
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "xx ");
  EXPECT_EQ(scope->modelText(), "def");
  EXPECT_TRUE(scope->containsRange(hxc::Range(8, 1)));
  EXPECT_EQ(scope->model(), model);

  // A sectioning scope's marker jumps to its first command, which follows edits.
  auto commandLocation = std::make_shared<DocumentModelLocation>();
  commandLocation->safeInit(model, hxc::Range(0, 2));
  auto command = std::make_shared<ParserScope>();
  command->safeInit(commandLocation);
  scope->addSubscope(command);
  auto marker = std::make_shared<DocumentModelLocation>();
  marker->safeInit(model, hxc::Range(3, 7));
  scope->addFirstCommandJumpRangeToLatexMarker(marker);
  // Made after the marker was linked, to show that the jump range is not a fixed copy. The
  // insertion falls exactly at the start of the command's range and pushes it along, from (0, 2)
  // to (1, 2), instead of widening it.
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "1");
  EXPECT_EQ(marker->jumpRange(), hxc::Range(1, 2));
}

} // namespace
} // namespace zd
