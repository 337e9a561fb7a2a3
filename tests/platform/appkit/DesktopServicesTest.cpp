// Tests of the desktop services: only http, https and mailto links reach the desktop, files must
// exist, a failure to open is an error, revealing selects the file through the file manager on
// the bus and falls back to opening the folder when none answers, and says so when the desktop
// has no program for folders at all.
#include "platform/appkit/DesktopServices.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "tests/platform/appkit/PrivateBusSupport.h"

namespace {

using namespace zdui::appkit;

class DesktopServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    setUrlOpener([this](QUrl const& url) {
      opened.push_back(url);
      return openerSucceeds;
    });
    setFolderHandlerQuery([this] { return folderHandler; });
    setTypeHandlerQuery([](QString const&) { return true; }); // a desktop with every program
  }
  void TearDown() override {
    setUrlOpener({});
    setFolderHandlerQuery({});
    setTypeHandlerQuery({});
  }

  std::vector<QUrl> opened;
  bool openerSucceeds = true;
  bool folderHandler = true;
};

// The file manager's interface on a private bus: records what it is asked to show.
class RecordingFileManager : public QDBusVirtualObject {
public:
  QString introspect(QString const&) const override { return {}; }
  bool handleMessage(QDBusMessage const& message, QDBusConnection const& connection) override {
    if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems") {
      return false;
    }
    shown.push_back(message.arguments().value(0).toStringList());
    connection.send(message.createReply());
    return true;
  }
  std::vector<QStringList> shown;
};

TEST_F(DesktopServicesTest, OnlyWebAndMailLinksAreOpened) {
  struct Case {
    char const* link;
    bool opens;
  };
  Case const cases[] = {
      {"http://example.org/guide", true},
      {"https://example.org/releasenotes/osx/01", true},
      {"HTTPS://example.org/", true},
      {"mailto:support@example.org?subject=Help", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/file", false},
      {"zendri://projects/abc", false},
      {"smb://server/share", false},
      {"http://", false},
      {"mailto:", false},
      {"", false},
      {"/home/user/file.tex", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.link);
    opened.clear();
    auto const error = openLink(QUrl(c.link));
    EXPECT_EQ(error == nullptr, c.opens);
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
  }
}

TEST_F(DesktopServicesTest, AFailureOfTheDesktopIsReported) {
  openerSucceeds = false;
  EXPECT_NE(openLink(QUrl("https://example.org/")), nullptr);
  QTemporaryDir folder;
  QString const path = folder.filePath("paper.pdf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_NE(openFile(path), nullptr);
  auto const offline = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "zdui-test-no-bus");
  EXPECT_NE(revealFile(path, offline), nullptr);
  QDBusConnection::disconnectFromBus("zdui-test-no-bus");
}

// A regression test: with no browser, mail program or program for a file's type, the desktop's
// opener started and failed unseen, and the link or file did nothing visible.
TEST_F(DesktopServicesTest, WithoutAProgramForTheTypeNothingIsHandedOverAndTheErrorSaysWhy) {
  std::vector<QString> asked;
  setTypeHandlerQuery([&](QString const& type) {
    asked.push_back(type);
    return false;
  });
  QTemporaryDir folder;
  QString const path = folder.filePath("figure.xyz");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("\x00\x01\x02\xff", 4)); // bytes of no known type
  file.close();
  struct Case {
    std::function<std::shared_ptr<hxc::BaseError<>>()> open;
    char const* type;
    char const* says;
  } const cases[] = {
      {[] { return openLink(QUrl("https://www.latex-project.org/help/documentation/")); }, "x-scheme-handler/https",
       "No web browser"},
      {[] { return openLink(QUrl("mailto:help@deploy.test")); }, "x-scheme-handler/mailto", "No mail program"},
      {[&] { return openFile(path); }, "application/octet-stream", "No program of the desktop opens files"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.type);
    asked.clear();
    auto const error = c.open();
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->message.getStdString().find(c.says), std::string::npos) << error->message.getStdString();
    EXPECT_EQ(asked, std::vector<QString>{QString::fromLatin1(c.type)});
  }
  EXPECT_TRUE(opened.empty());
}

TEST_F(DesktopServicesTest, FilesMustExistAndRevealingFallsBackToTheFolder) {
  QTemporaryDir folder;
  QString const path = folder.filePath("paper.pdf");
  EXPECT_NE(openFile(path), nullptr);
  EXPECT_NE(openFile(""), nullptr);
  auto const offline = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "zdui-test-no-bus");
  EXPECT_NE(revealFile(path, offline), nullptr);
  EXPECT_TRUE(opened.empty());

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_EQ(openFile(path), nullptr);
  EXPECT_EQ(revealFile(path, offline), nullptr);
  QDBusConnection::disconnectFromBus("zdui-test-no-bus");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QDir(folder.path()).absoluteFilePath("paper.pdf")));
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(QDir(folder.path()).absolutePath()));
}

// A regression test: with no file manager at all, showing a file in it did nothing and said
// nothing (the folder went to an opener that had no program for folders).
TEST_F(DesktopServicesTest, RevealingSelectsTheFileOrSaysThatNoFileManagerCanShowIt) {
  QTemporaryDir folder;
  QString const path = folder.filePath("paper.pdf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  test::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "zdui-test-file-manager");
  ASSERT_TRUE(connection.isConnected());

  // No file manager on the bus and no program for folders: an error that says so.
  folderHandler = false;
  auto const missing = revealFile(path, connection);
  ASSERT_NE(missing, nullptr);
  EXPECT_NE(missing->message.getStdString().find("No file manager"), std::string::npos) << missing->message;
  EXPECT_TRUE(opened.empty());
  EXPECT_NE(openFile(folder.path()), nullptr); // a folder cannot be opened either
  EXPECT_TRUE(opened.empty());

  // A file manager on the bus selects the file; nothing else is opened.
  RecordingFileManager manager;
  ASSERT_TRUE(connection.registerService("org.freedesktop.FileManager1"));
  ASSERT_TRUE(connection.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
  EXPECT_EQ(revealFile(path, connection), nullptr);
  ASSERT_EQ(manager.shown.size(), 1u);
  EXPECT_EQ(manager.shown[0], QStringList{QUrl::fromLocalFile(QDir(folder.path()).absoluteFilePath("paper.pdf")).toString()});
  EXPECT_TRUE(opened.empty());
  connection.unregisterObject("/org/freedesktop/FileManager1");
  connection.unregisterService("org.freedesktop.FileManager1");
  QDBusConnection::disconnectFromBus("zdui-test-file-manager");
}

TEST(DesktopServices, MailLinksEncodeTheirSubjectAndBody) {
  QUrl const link = mailLink("support@example.org", "Zendri 0.1 & me", "Line one\nLine two?");
  EXPECT_EQ(link.toString(QUrl::FullyEncoded),
            "mailto:support@example.org?subject=Zendri%200.1%20%26%20me&body=Line%20one%0ALine%20two%3F");
  EXPECT_TRUE(isOpenableLink(link));
  EXPECT_EQ(mailLink("a@b.org", "", "").toString(QUrl::FullyEncoded), "mailto:a@b.org");
}

} // namespace
