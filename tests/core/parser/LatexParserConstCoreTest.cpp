// The LaTeX parser's process-wide table: which families it reads by name, which it tries as
// includes and in what order, and the families and names its rules hold apart.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/commands/ParserCommandTemplate.h"
#include "core/parser/LatexParserConstCore.h"
#include "core/settings/ApplicationFacts.h"

namespace zd {
namespace {

// Checks how the shared table divides the command templates between a lookup by name, an ordered
// list of includes and four separate fields, and then which characters and environment names its
// sets hold. Templates are compared as shared pointers, so the table must hold the very instances
// that the ParserCommandTemplate accessors return.
TEST(LatexParserConstCore, SplitsTheFamiliesIntoIncludesNamesAndTheFourHeldApart) {
  std::shared_ptr<LatexParser::ConstCore const> fromThread;
  std::thread other([&fromThread] { fromThread = LatexParser::ConstCore::singleton(); });
  auto const core = LatexParser::ConstCore::singleton();
  // The join must come before the comparison: it makes the other thread's write to fromThread
  // visible here. Both threads may ask for the table first, yet must get one object.
  other.join();
  ASSERT_EQ(fromThread, core);

  auto const& byName = core->templatesByCommand;
  // Stops the test if the name is absent, before at() looks it up. Keys carry no backslash.
  ASSERT_EQ(byName.count(hxc::String("label")), 1u);
  EXPECT_EQ(byName.at(hxc::String("label")), ParserCommandTemplate::labelCommand());
  EXPECT_EQ(byName.at(hxc::String("PassOptionsToPackage")), ParserCommandTemplate::passOptionsToPackageCommand());
  for (char const* apart : {"input", "include", "usepackage", "bibliography", "begin", "end", "section", "detokenize"}) {
    EXPECT_EQ(byName.count(hxc::String(apart)), 0u) << apart;
  }
  // Vector equality is by position, so a reordered list fails as well as a missing or added
  // template.
  std::vector<std::shared_ptr<ParserCommandTemplate>> const includes{
      ParserCommandTemplate::bibliographyCommand(),  ParserCommandTemplate::photoCommand(),
      ParserCommandTemplate::subfileCommand(),       ParserCommandTemplate::inputCommand(),
      ParserCommandTemplate::cvSection(),            ParserCommandTemplate::loadProblemCommandsA(),
      ParserCommandTemplate::loadProblemCommandsB(), ParserCommandTemplate::importCommand()};
  EXPECT_EQ(core->includeTemplates, includes);
  EXPECT_EQ(core->beginTemplate, ParserCommandTemplate::beginCommand());
  EXPECT_EQ(core->endTemplate, ParserCommandTemplate::endCommand());
  EXPECT_EQ(core->structureTemplate, ParserCommandTemplate::structureCommand());
  EXPECT_EQ(core->detokenizeTemplate, ParserCommandTemplate::detokenizeCommand());

  EXPECT_EQ(core->verbatimEnvironments.count(hxc::String("comment")), 1u);
  EXPECT_EQ(core->verbatimEnvironments.count(hxc::String("lstlisting")), 1u);
  EXPECT_EQ(core->verbatimEnvironments.count(hxc::String("itemize")), 0u);
  EXPECT_EQ(core->inlineVerbatimCommands.size(), 6u);
  // The cast prints a failing character as its code point, such as 35 for '#'.
  for (char32_t const character : {U'#', U'\\', ZDObjectPlaceholderCharacter()}) {
    EXPECT_TRUE(core->illegalIncludeCharacters.isMember(character)) << static_cast<uint32_t>(character);
  }
  // The slash has to stay legal, since include paths use it between folders.
  EXPECT_FALSE(core->illegalIncludeCharacters.isMember(U'/'));
}

} // namespace
} // namespace zd
