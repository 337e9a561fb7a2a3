/*
 * Checks the display name of each issue type, and that an issue keeps its type and text whether
 * they come through the constructor or init.
 */
#include "tex/host/TypesetIssue.h"

#include <gtest/gtest.h>

namespace hxt {
namespace {

TEST(TypesetIssue, TypeStringNamesEachKindAndSplitHairsForUnknownValues) {
  struct Case {
    int32_t type;
    char const* name;
  } const cases[] = {{0, "Error"},        {1, "Warning"},
                     {2, "Split Hairs"},  {3, "Missing Bundle"},
                     {4, "Folder not Accessible"}, {5, "Split Hairs"},
                     {7, "Split Hairs"},  {-1, "Split Hairs"}};
  // The cast lets in values such as 7 and -1, which must fall back to the name of type 2.
  for (auto const& c : cases) {
    EXPECT_EQ(TypesetIssueTypeString(static_cast<ETypesetIssueType>(c.type)), c.name) << c.type;
  }
}

TEST(TypesetIssue, KeepsTypeAndTextWhenMadeFromAText) {
  auto issue = std::make_shared<TypesetIssue>(kMissingBundle, "Bundle \"tikz\" is missing");
  EXPECT_EQ(issue->type(), kMissingBundle);
  EXPECT_EQ(issue->text(), "Bundle \"tikz\" is missing");

  // Default construction followed by init is the second way to fill an issue; nullptr means it
  // succeeded.
  TypesetIssue other;
  EXPECT_EQ(other.init(kWarning, "w"), nullptr);
  EXPECT_EQ(other.type(), kWarning);
  EXPECT_EQ(other.text(), "w");
}

} // namespace
} // namespace hxt
