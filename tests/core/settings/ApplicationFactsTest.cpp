// Application facts, typed path lists and the run-loop wait.
#include "core/settings/ApplicationFacts.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

// A comma is preferred to a colon, so "/a:b,/c" keeps the colon inside its first path, while
// "/a:/b" has no comma and splits at the colon. Empty pieces are dropped and spaces are kept.
TEST(ApplicationFacts, PathListsSplitOnTheFirstSeparatorThatSplits) {
  struct Case {
    char const* text;
    std::vector<hxc::String> paths;
  } const cases[] = {
      {"", {}},
      {"/a:b,/c", {"/a:b", "/c"}},
      {"/a;/b", {"/a", "/b"}},
      {"/only/one", {"/only/one"}},
      {"/a,,/b", {"/a", "/b"}},
      {",,,", {}},
      {"/a, /b", {"/a", " /b"}},
      {"/a:/b", {"/a", "/b"}},
      {";", {}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(pathsFromPathString(hxc::String(c.text)), c.paths) << c.text;
  }
}

TEST(ApplicationFacts, FixedFacts) {
  EXPECT_EQ(ZDObjectPlaceholderString().length(), 1u);
  EXPECT_EQ(ZDObjectPlaceholderString()[0], ZDObjectPlaceholderCharacter());
  EXPECT_EQ(ZDObjectPlaceholderCharacter(), U'\uFFFC');
  EXPECT_EQ(zendriBuildScriptExtension(), "zdbuild");
  EXPECT_TRUE(versionString().hasPrefix("0.1 ("));
  EXPECT_TRUE(versionString().hasSuffix(")"));
  EXPECT_EQ(zendriPlatformVersionString(), "Zendri " + platformDisplayName() + hxc::String(" v") + versionString());
  // Stops after "20" so that the check holds whatever the last two digits of the year are.
  EXPECT_TRUE(shortCopyrightString().hasPrefix("\u00A9 2016-20"));
}

// Both calls run on this one thread, so nothing could end the wait later: the stop has to be
// remembered until the start.
TEST(ApplicationFacts, StopBeforeStartLetsTheStartReturnAtOnce) {
  stopRunLoop();
  startRunLoop(); // would wait for ever without the earlier stop
  SUCCEED();
}

} // namespace
} // namespace zd
