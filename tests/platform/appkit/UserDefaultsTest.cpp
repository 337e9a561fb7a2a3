// Tests of zdui::appkit::UserDefaults: values of each type survive a new store over the file,
// wrong types and missing keys answer the fallback, and an unreadable file is kept aside.
#include "platform/appkit/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using zdui::appkit::UserDefaults;

hxc::String pathIn(QTemporaryDir const& folder, char const* name) { return hxc::String(folder.filePath(name).toStdString()); }

TEST(UserDefaults, ValuesSurviveANewStoreOverTheFile) {
  QTemporaryDir folder;
  hxc::String const path = pathIn(folder, "support/user-defaults.json"); // the folder is made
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
  for (QByteArray const& content : {QByteArray("{ not json"), QByteArray("[1, 2]"), QByteArray()}) {
    SCOPED_TRACE(content.toStdString());
    QTemporaryDir folder;
    hxc::String const path = pathIn(folder, "user-defaults.json");
    QFile file(folder.filePath("user-defaults.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    {
      UserDefaults defaults(path);
      EXPECT_FALSE(defaults.boolForKey("flag"));
      EXPECT_EQ(defaults.synchronize(), nullptr); // nothing changed: the file stays as it is
      QFile unchanged(folder.filePath("user-defaults.json"));
      ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
      EXPECT_EQ(unchanged.readAll(), content);
      defaults.setBool("flag", true);
      ASSERT_EQ(defaults.synchronize(), nullptr);
    }
    QFile aside(folder.filePath("user-defaults.json.unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), content);
    EXPECT_TRUE(UserDefaults(path).boolForKey("flag"));
  }
}

} // namespace
