// The argument shapes of the command families and what a parsed argument answers: presence,
// text, and the key-value reading of option lists such as \makeindex[name=...].
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/commands/ParserCommandTemplate.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParserCommandArgument.h"
#include "core/parser/ParserScopes.h"

namespace zd {
namespace {

// Checks the argument shapes that command families share, first by themselves and then as carried
// by parsed commands. This helper wraps a text in an optional square argument and copies its
// key-value reading into a map of standard strings, so that a table of expected maps can be
// compared directly. The last test runs the parser over a short LaTeX text and follows each
// command it finds back to its family, comparing shapes by pointer and argument texts by value.
std::map<std::string, std::string> parserArgumentDictionary(char const* text) {
  ParserCommandArgument const argument(ParserCommandArgumentTemplate::optionalSquareArgument(), hxc::String(text), {});
  std::map<std::string, std::string> entries;
  for (auto const& [key, value] : argument.argumentAsKeyValueDictionary()) {
    entries[key.getStdString()] = value.getStdString();
  }
  return entries;
}

// The text is split at commas first and at equals signs second, and a part counts only if exactly
// two non-empty pieces remain. "x,y=1=2" gives "x" with one piece and "y=1=2" with three, so
// nothing is kept.
TEST(ParserCommandArgument, KeyValueDictionaryTakesPartsOfExactlyOneKeyAndValue) {
  struct Case {
    char const* text;
    std::map<std::string, std::string> expected;
  } const cases[] = {
      {"a=1,b=2,a=3", {{"a", "3"}, {"b", "2"}}}, // a later key wins
      {"x,y=1=2", {}},                           // no equals sign; three pieces
      {"a=1,,b=2", {{"a", "1"}, {"b", "2"}}},    // the empty part is left out
      {"x==y", {{"x", "y"}}},                    // so is the empty piece between the signs
      {"a=", {}},
      {"=b", {}},
      {" key = value ", {{" key ", " value "}}}, // nothing trimmed
      {"name=names, title=Names", {{"name", "names"}, {" title", "Names"}}},
      {"", {}},
  };
  for (auto const& testCase : cases) {
    EXPECT_EQ(parserArgumentDictionary(testCase.text), testCase.expected) << testCase.text;
  }
  // An absent argument reads as no entries.
  EXPECT_TRUE(ParserCommandArgument(ParserCommandArgumentTemplate::optionalSquareArgument())
                  .argumentAsKeyValueDictionary()
                  .empty());
}

// Shared pointers compare by address, so the equality checks on shapes below ask for the very same
// object and not merely for one with equal type and optional flag.
TEST(ParserCommandArgument, ShapesAreSharedAndCarriedByParsedArguments) {
  struct Shape {
    std::shared_ptr<ParserCommandArgumentTemplate> const& shape;
    int64_t type;
    bool optional;
  } const shapes[] = {
      {ParserCommandArgumentTemplate::squareArgument(), 0, false},
      {ParserCommandArgumentTemplate::curlyArgument(), 1, false},
      {ParserCommandArgumentTemplate::curlyOrSimpleArgument(), 2, false},
      {ParserCommandArgumentTemplate::optionalSquareArgument(), 0, true},
      {ParserCommandArgumentTemplate::optionalCurlyArgument(), 1, true},
  };
  for (auto const& [shape, type, optional] : shapes) {
    EXPECT_EQ(shape->type(), type);
    EXPECT_EQ(shape->optional(), optional);
  }
  std::shared_ptr<ParserCommandArgumentTemplate> fromThread;
  // The accessor must hand another thread the same object as this one. The join comes before the
  // comparison, so fromThread is no longer being written when it is read.
  std::thread other([&fromThread] { fromThread = ParserCommandArgumentTemplate::curlyOrSimpleArgument(); });
  other.join();
  EXPECT_EQ(fromThread, ParserCommandArgumentTemplate::curlyOrSimpleArgument());

  // The families name the shared shapes, and each parsed argument keeps its family's shape,
  // present or not.
  auto const caption = ParserCommandTemplate::captionCommand();
  // An assertion and not an expectation, because the next lines index both arguments.
  ASSERT_EQ(caption->arguments().size(), 2u);
  EXPECT_EQ(caption->arguments()[0], ParserCommandArgumentTemplate::optionalSquareArgument());
  EXPECT_EQ(caption->arguments()[1], ParserCommandArgumentTemplate::curlyArgument());
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  // One caption without its optional argument, one with it, and an \input whose argument has no
  // braces, which give three commands in the parse result.
  model->setContents(hxc::String("\\caption{Long} \\caption[Short]{Long} \\input chap1.tex"));
  auto parser = std::make_shared<LatexParser>();
  parser->safeInit(model, false);
  auto const items = parser->parseResult()->subscopes();
  ASSERT_EQ(items.size(), 3u);
  std::string read;
  for (auto const& item : items) {
    auto const command = std::dynamic_pointer_cast<ParserCommand>(item);
    ASSERT_NE(command, nullptr);
    auto const& family = command->commandTemplate()->arguments();
    // The sizes must match before the loop uses one index for both lists. An absent optional
    // argument still takes its place in the command's list.
    ASSERT_EQ(command->arguments().size(), family.size());
    for (size_t index = 0; index < family.size(); ++index) {
      auto const& argument = command->arguments()[index];
      EXPECT_EQ(argument.argumentTemplate(), family[index]);
      // An absent argument is written as "[-]", so the first caption reads "[-][Long]" and the
      // second "[Short][Long]". The position of the mandatory argument stays the same in both.
      read += argument.argumentPresent() ? "[" + argument.argumentAsString().getStdString() + "]" : "[-]";
    }
    read += " ";
  }
  EXPECT_EQ(read, "[-][Long] [Short][Long] [chap1.tex] ");
}

} // namespace
} // namespace zd
