// The fixture of tests that meet the program as a person does: Zendri started by its own
// start-up (ZendriApplication, the code `zendri` runs) on the test's loop, offscreen, with its
// defaults store and autosaves in a private folder; projects opened through it as the desktop
// hands files over; the dialogs it puts up answered as a person would. TearDown closes what is
// open, answering any question about unsaved text with "Don't Save", and waits until every
// document is written and closed.
//
//   class MyTest : public ZendriApplicationFixture {};
//   TEST_F(MyTest, Something) {
//     auto* window = openProject(copyExampleProject());
//     ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "common/platform/UserDefaults.h"
#include "ui/shell/ZendriApplication.h"

class QDialog;
class QWidget;
class ZDOSXProjectWindow;
class ZDOSXProjectWindowController;
namespace zd {
class ZDOSXTextView;
}

class ZendriApplicationFixture : public ::testing::Test {
protected:
  ZendriApplicationFixture();
  // Out of line, where the dialog watch is complete: fixtures of other folders derive from it.
  ~ZendriApplicationFixture() override;
  void SetUp() override;
  void TearDown() override;
  // Changes the test's start-up options (ZendriApplication::testOptions) before the launch: a
  // case that needs what the program has and a test leaves out (its xdg-open, its alerts).
  virtual void adjustOptions(ZendriApplication::Options& options) { (void)options; }

  // Starts the application with these command-line arguments (once per test; openProject
  // starts it without any when it has not started) and waits until the launch has been acted on.
  void launch(QStringList const& arguments = {});
  // Quits as File > Quit does (the process's queues left to the tests after this one), waits
  // until the application has ended, and starts it again on the same store and folders, as a
  // person does after quitting: the projects open at the quit come back.
  void quitAndLaunchAgain();
  // The bundled example project copied into the test's folder; the path of its root file.
  QString copyExampleProject(QString const& name = QStringLiteral("project"));
  // A file of that text in the test's folder; its path.
  QString writeFile(QString const& relativePath, QByteArray const& text);
  // Opens the file as the desktop hands files over and waits for its project window, shown and
  // holding the text; null (with a failure) when none came.
  ZDOSXProjectWindowController* openProject(QString const& path);
  // A new untitled project from File > New; its window, shown, exposed and active (null, with a
  // failure, when none came).
  ZDOSXProjectWindowController* newDocument();
  // Waits for a project window beyond the first `before` ones to show, exposed; null (with a
  // failure) when none came.
  ZDOSXProjectWindowController* waitForNewProjectWindow(size_t before);
  // The project window whose project's root is the file, or null.
  ZDOSXProjectWindowController* projectWindowFor(QString const& path) const;
  // Every open project window, in the order the projects opened.
  std::vector<ZDOSXProjectWindowController*> projectWindows() const;
  // Makes the window the active one, its editor taking the keys (as a click into it does).
  static void activate(ZDOSXProjectWindowController& controller);
  // The editor's text view of the window.
  static zd::ZDOSXTextView* textView(ZDOSXProjectWindowController& controller);

  // Answers the next modal dialog once it shows: the function gets it and presses a button,
  // fills a field, accepts or rejects. The dialog's title and text are kept in shownDialogs.
  void answerNextDialog(std::function<void(QDialog&)> answer);
  // Presses the button of that text in the next alert.
  void pressInNextAlert(QString const& button);
  // Accepts the next file panel with that path typed into its name field.
  void chooseInNextFilePanel(QString const& path);
  // Waits until every answer given above has been used; false when one was not.
  bool waitForAnswers(int milliseconds = 10000);
  // The title and texts (message and informative text, or labels) of each dialog answered.
  std::vector<QString> shownDialogs;

  // Types the text at the end of the document in the window's editor, as keys (the window made
  // active first, as a person clicks into it).
  static void typeAtEnd(ZDOSXProjectWindowController& controller, QString const& text);
  // Presses the key in the window's editor, the window made active first (shortcuts go to it).
  static void pressKey(ZDOSXProjectWindowController& controller, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
  // Chooses the main menu's item of that name (the names of ZDOSXMainMenuManager), as a click on
  // it does; false when the item is disabled now (nothing happens then).
  bool chooseMenuItem(std::string const& name);
  // The file's bytes, or "<unreadable>".
  static QByteArray readFile(QString const& path);
  // The texts of the issues the window's issue list shows, a line each.
  static QString listedIssues(ZDOSXProjectWindowController const& controller);

  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::unique_ptr<ZendriApplication> app;

private:
  // The application object goes, and with it what it installed in the process.
  void _releaseApplication();
  std::vector<std::function<void(QDialog&)>> _answers;
  int _answered = 0;
  class DialogWatch;
  std::unique_ptr<DialogWatch> _watch;
};
