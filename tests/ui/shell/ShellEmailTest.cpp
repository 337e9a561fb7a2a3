// File > Email PDF... and Email Project as Zip... through the program's start-up, on a desktop
// whose mail tool finds no mail program: the user is told so in an alert, and nothing the tool
// says reaches the terminal (a failed run's last line goes to the program's log). The desktop's xdg-email is the edge: a stand-in that answers as the real one
// does without a mail program or browser (its complaints on its error stream, status 3), so that
// no test ever opens a person's mail composer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// What the process writes on its error stream (file descriptor 2, which children inherit)
// between making and reading it.
class ErrorStreamCapture {
public:
  ErrorStreamCapture() {
    if (_file.open()) {
      std::fflush(stderr);
      _saved = ::dup(2);
      ::dup2(_file.handle(), 2);
    }
  }
  ~ErrorStreamCapture() { (void)take(); }
  QString take() {
    if (_saved >= 0) {
      std::fflush(stderr);
      ::dup2(_saved, 2);
      ::close(_saved);
      _saved = -1;
    }
    QFile read(_file.fileName());
    return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
  }

private:
  QTemporaryFile _file;
  int _saved = -1;
};

class ShellEmail : public ZendriApplicationFixture {
protected:
  void adjustOptions(ZendriApplication::Options& options) override { options.delegate.installAlertRunner = true; }
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    _path = qgetenv("PATH");
    // xdg-email as it answers on a desktop without a mail program.
    QString const tools = folder.filePath(QStringLiteral("tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    QFile tool(tools + QStringLiteral("/xdg-email"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n"
               "echo \"grep: /usr/share/applications//: Is a directory\" >&2\n"
               "echo \"/usr/bin/xdg-email: 786: firefox: not found\" >&2\n"
               "echo \"xdg-email: no method available for opening 'mailto:?attach=$2'\" >&2\n"
               "exit 3\n");
    tool.close();
    ASSERT_TRUE(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", (tools + QLatin1Char(':')).toLocal8Bit() + _path);
    // The window's own ways to mail and save, not another suite's stand-ins.
    ZDOSXProjectWindowController::setServices({});
  }
  void TearDown() override {
    qputenv("PATH", _path);
    ZendriApplicationFixture::TearDown();
  }

private:
  QByteArray _path;
};

// Regression: each item let xdg-email's and xdg-open's complaints (a line of spaces, "grep:
// /usr/share/applications//: Is a directory", a "not found" for every browser they tried) through
// to the user's terminal.
TEST_F(ShellEmail, EachItemSaysNoMailProgramTookItAndWritesNothingOnTheErrorStream) {
  auto* controller = openProject(copyExampleProject());
  ASSERT_NE(controller, nullptr);
  ZDOSXPDFView* viewer = controller->zdWindow()->pdfViews()->primaryPDFView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->displayingDocument(); }, 60000)) << "the example is typeset";
  struct Case {
    char const* item;
    char const* alert;
  };
  Case const cases[] = {
      {"emailPdfMenuItem", "The PDF could not be e-mailed."},
      {"emailProjectAsZipMenuItem", "Failed to email zip."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.item);
    shownDialogs.clear();
    pressInNextAlert(QStringLiteral("OK"));
    activate(*controller);
    ErrorStreamCapture written;
    EXPECT_TRUE(chooseMenuItem(c.item));
    EXPECT_TRUE(waitForAnswers(30000));
    // The program's own log lines go there in a test (a launched program writes them to its log);
    // the tool's never.
    QString const terminal = written.take();
    EXPECT_FALSE(terminal.contains(QStringLiteral("Is a directory")) || terminal.contains(QStringLiteral("firefox: not found")))
        << terminal.toStdString();
    ASSERT_EQ(shownDialogs.size(), 1u);
    EXPECT_TRUE(shownDialogs.front().contains(QString::fromUtf8(c.alert))) << shownDialogs.front().toStdString();
    EXPECT_TRUE(shownDialogs.front().contains(QStringLiteral("failed to find the default mail client")))
        << shownDialogs.front().toStdString();
  }
}

// In live mode the PDF that leaves the program is the live document's, written for it whatever
// the disk holds. Regression: once written, a PDF removed since was taken as still there, and
// Email PDF said "PDF does not exist!" with the pages on screen.
TEST_F(ShellEmail, EmailPDFWritesTheLivePagesAgainWhenTheFileHasGone) {
  QString const main = copyExampleProject();
  auto* controller = openProject(main);
  ASSERT_NE(controller, nullptr);
  ZDOSXPDFView* viewer = controller->zdWindow()->pdfViews()->primaryPDFView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->displayingDocument(); }, 60000)) << "the example is typeset";
  QString const pdf = QFileInfo(main).dir().filePath(QStringLiteral("main.pdf"));
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    if (time == 2) {
      ASSERT_TRUE(QFile::remove(pdf));
    }
    shownDialogs.clear();
    pressInNextAlert(QStringLiteral("OK"));
    activate(*controller);
    EXPECT_TRUE(chooseMenuItem("emailPdfMenuItem"));
    EXPECT_TRUE(waitForAnswers(60000));
    ASSERT_EQ(shownDialogs.size(), 1u);
    // The PDF was there to mail; only the mail program was missing.
    EXPECT_TRUE(shownDialogs.front().contains(QStringLiteral("The PDF could not be e-mailed."))) << shownDialogs.front().toStdString();
    EXPECT_TRUE(QFileInfo(pdf).isFile());
  }
}

} // namespace
