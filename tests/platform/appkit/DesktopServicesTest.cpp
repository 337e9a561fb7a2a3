// Tests of the desktop services: only http, https and mailto links reach the desktop, files must
// exist, a failure to open is an error, and revealing falls back to opening the folder when no
// file manager answers on the bus.
#include "platform/appkit/DesktopServices.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

namespace {

using namespace zdui::appkit;

class DesktopServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    setUrlOpener([this](QUrl const& url) {
      opened.push_back(url);
      return openerSucceeds;
    });
  }
  void TearDown() override { setUrlOpener({}); }

  std::vector<QUrl> opened;
  bool openerSucceeds = true;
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

TEST(DesktopServices, MailLinksEncodeTheirSubjectAndBody) {
  QUrl const link = mailLink("support@example.org", "Zendri 0.1 & me", "Line one\nLine two?");
  EXPECT_EQ(link.toString(QUrl::FullyEncoded),
            "mailto:support@example.org?subject=Zendri%200.1%20%26%20me&body=Line%20one%0ALine%20two%3F");
  EXPECT_TRUE(isOpenableLink(link));
  EXPECT_EQ(mailLink("a@b.org", "", "").toString(QUrl::FullyEncoded), "mailto:a@b.org");
}

} // namespace
