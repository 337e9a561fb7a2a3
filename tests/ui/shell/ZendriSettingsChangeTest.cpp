// A project window while the settings change, in windows made by the program's own start-up:
// what the project opened for its included files closes with the window all the same.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

#include "core/settings/Settings.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace {

class ZendriSettingsChange : public ZendriApplicationFixture {
protected:
  [[nodiscard]] QStringList openDocuments() const {
    QStringList paths;
    for (auto const& document : app->delegate()->documentController()->documents()) {
      paths << document->filePath();
    }
    return paths;
  }
};

// Any change of settings resets the project's search paths, which let go of the included files'
// table without giving the files back; the parse that followed took them again, and the
// chapter and the bibliography stayed open (with their file watchers) after the window closed.
TEST_F(ZendriSettingsChange, TheIncludedFilesCloseWithTheWindowAfterASettingChanged) {
  QString const root = copyExampleProject();
  auto* controller = openProject(root);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return openDocuments().filter(QStringLiteral("typesetting.tex")).size() == 1; }, 20000))
      << openDocuments().join(' ').toStdString();
  auto settings = zd::Settings::sharedSettings();
  bool const shown = settings->showLineNumbersInEditor();
  for (bool const value : {!shown, shown}) {
    settings->setShowLineNumbersInEditor(value);
  }
  controller->performClose();
  ASSERT_TRUE(QTest::qWaitFor([&] { return projectWindows().empty(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return openDocuments().empty(); }, 20000))
      << "still open: " << openDocuments().join(' ').toStdString();
}

} // namespace
