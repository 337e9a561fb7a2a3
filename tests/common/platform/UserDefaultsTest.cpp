// Tests of hxc::UserDefaults: values of each type survive a new store over the file,
// wrong types and missing keys answer the fallback, and an unreadable file is kept aside.
#include "common/platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/system/TestHomeFolder.h"

namespace {

using hxc::UserDefaults;

std::string userDefaultsFileText(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(UserDefaults, ValuesSurviveANewStoreOverTheFile) {
  hxc::test::TestHomeFolder folder;
  hxc::String const path(folder.path("support/user-defaults.json")); // the folder is made
  {
    UserDefaults defaults(path);
    defaults.setBool("ZDIOSAdvertisementSuppressIfTrue", true);
    defaults.setString("SavePanel", "/home/user/papers");
    defaults.setInteger("count", -42);
    defaults.setInteger("gone", 1);
    defaults.removeKey("gone");
    ASSERT_EQ(defaults.synchronize(), nullptr);
    defaults.setString("unsaved until destroyed", "yes");
  }
  UserDefaults again(path);
  EXPECT_TRUE(again.boolForKey("ZDIOSAdvertisementSuppressIfTrue"));
  EXPECT_EQ(again.stringForKey("SavePanel"), "/home/user/papers");
  EXPECT_EQ(again.integerForKey("count"), -42);
  EXPECT_EQ(again.integerForKey("gone", 7), 7);
  EXPECT_EQ(again.stringForKey("unsaved until destroyed"), "yes");
  // Another type or a missing key answers the fallback.
  EXPECT_EQ(again.integerForKey("SavePanel", 3), 3);
  EXPECT_TRUE(again.boolForKey("count", true));
  EXPECT_EQ(again.stringForKey("missing", "fallback"), "fallback");
}

TEST(UserDefaults, AnUnreadableFileIsKeptAside) {
  for (std::string const& content : {std::string("{ not json"), std::string("[1, 2]"), std::string()}) {
    SCOPED_TRACE(content);
    hxc::test::TestHomeFolder folder;
    std::string const file = folder.path("user-defaults.json");
    hxc::String const path(file);
    std::ofstream(file, std::ios::binary) << content;
    {
      UserDefaults defaults(path);
      EXPECT_FALSE(defaults.boolForKey("flag"));
      EXPECT_EQ(defaults.synchronize(), nullptr); // nothing changed: the file stays as it is
      EXPECT_EQ(userDefaultsFileText(file), content);
      defaults.setBool("flag", true);
      ASSERT_EQ(defaults.synchronize(), nullptr);
    }
    EXPECT_EQ(userDefaultsFileText(file + ".unreadable"), content);
    EXPECT_TRUE(UserDefaults(path).boolForKey("flag"));
  }
}

} // namespace
