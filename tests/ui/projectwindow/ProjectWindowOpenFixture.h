// A project of the test's own opened in its project window by the application's start-up (the
// delegate launches, the document controller opens the root file as the File menu does), shown
// offscreen; with the window's typeset command run to its end, the PDF's text, and the closing
// and reopening of the project. Used by the end-to-end cases of the typesetting core.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXDocument.h"
#include "ui/shell/ZDOSXDocumentController.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

class ProjectWindowOpenFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String(folder.filePath("defaults.json").toStdString()));
    ZDOSXDocument::setSaveFailureQuestion([](QString const& name, QString const& problem) {
      ADD_FAILURE() << "saving " << name.toStdString() << " failed: " << problem.toStdString();
      return true;
    });
    ZDOSXAppDelegate::Options options;
    options.autosaveFolder = folder.filePath("Autosave");
    options.defaults = defaults.get();
    options.redirectLogs = false;
    options.backgroundTasks = false;
    options.installAlertRunner = false;
    options.showOrganiser = false;
    delegate = std::make_shared<ZDOSXAppDelegate>(options);
    delegate->init();
    application = std::make_unique<zdui::appkit::Application>();
    delegate->applicationDidFinishLaunching(*application);
  }

  void TearDown() override {
    closeProject();
    if (delegate && delegate->documentController()) {
      bool const closed = QTest::qWaitFor([&] { return delegate->documentController()->documents().empty(); }, 20000);
      EXPECT_TRUE(closed);
      if (closed) {
        ZDOSXDocument::setSaveFailureQuestion({});
      }
    }
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    zd::AppController::thisApplication()->registerDisplay(nullptr);
  }

  // A file of the scratch folder, written from bytes (any encoding); its path.
  QString writeProjectFile(QString const& relative, QByteArray const& bytes) {
    QString const path = folder.filePath(QStringLiteral("project/") + relative);
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
  }

  // Opens the root file through the document controller and shows its window; false when no
  // window came or its editor never showed the text.
  bool openProject(QString const& root, QString const& shownText) {
    controller.reset();
    ZDOSXProjectWindowController::setWindowCreatedObserver(
        [this](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
    delegate->documentController()->openDocumentWithContentsOfPath(root, {});
    bool const opened = QTest::qWaitFor([&] { return controller != nullptr; }, 20000);
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    if (!opened) {
      return false;
    }
    workspace = controller->workspaceController();
    window = controller->zdWindow();
    window->resize(1200, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 5000)) {
      return false;
    }
    text = window->editor()->textView();
    return QTest::qWaitFor([&] { return text->toPlainText().contains(shownText); }, 10000);
  }

  // Closes the window as the user does and waits for the project to be closed.
  void closeProject() {
    if (controller && controller->workspaceController()) {
      controller->performClose();
      EXPECT_TRUE(QTest::qWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000));
    }
    controller.reset();
    workspace.reset();
    window = nullptr;
    text = nullptr;
  }

  void editTypesetSettings(std::function<void(zd::TypesetSettings&, zd::TypesetParams&)> const& edit) {
    auto settings = workspace->typesetSettings();
    settings->groupChanges([&] { edit(*settings, *settings->params()); });
  }

  // Typesetting by hand with our engine (or the distribution's) from now on.
  void chooseRoute(bool distribution) {
    editTypesetSettings([distribution](zd::TypesetSettings& settings, zd::TypesetParams& params) {
      settings.setAutosenseRequirementsOn(false);
      params.setBehaviour(zd::TypesetBehaviourManual);
      params.setLocation(zd::TypesetLocationLocal);
      params.setFormat(zd::TypesetFormatLatex);
      params.setTypesetEngine(distribution ? zd::TypesetEnginePdf : zd::TypesetEngineZendriTeX);
    });
  }

  // The Typeset command run to its end: the PDF beside the root (empty when none came).
  QString typesetToPDF() {
    auto* views = window->pdfViews();
    auto before = controller->shownLog();
    controller->typesetMenuItemSelected();
    if (!QTest::qWaitFor(
            [&] {
              auto typesetter = workspace->typesetController();
              return controller->shownLog() != nullptr && controller->shownLog() != before && typesetter &&
                     !typesetter->typesetInProgress() && views->primaryPDFView()->displayingDocument();
            },
            120000)) {
      return {};
    }
    QString pdf;
    (void)QTest::qWaitFor(
        [&] {
          pdf = QString::fromStdString(workspace->associatedPDFPathIfExists().getStdString());
          return !pdf.isEmpty();
        },
        60000);
    return pdf;
  }

  // pdftotext's words of the file, white space taken out.
  static QString pdfWords(QString const& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(30000)) {
      return {};
    }
    QString words = QString::fromUtf8(process.readAllStandardOutput());
    words.remove(QRegularExpression(QStringLiteral("\\s")));
    return words;
  }

  // Synthesised keys typed at a place of the editor's text (just after the anchor).
  bool typeAfter(QString const& anchor, QString const& typed) {
    int const at = text->toPlainText().indexOf(anchor);
    if (at < 0) {
      return false;
    }
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(at + static_cast<int>(anchor.size()));
    text->setTextCursor(cursor);
    text->setFocus();
    for (QChar const c : typed) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(text, c.toLatin1());
      } else {
        // A key whose character has no key code of its own, as a keyboard layout sends it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(text, &press);
        QApplication::sendEvent(text, &release);
      }
    }
    return true;
  }

  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;
  std::unique_ptr<zdui::appkit::Application> application;
  std::shared_ptr<ZDOSXProjectWindowController> controller;
  std::shared_ptr<zd::WorkspaceController> workspace;
  ZDOSXProjectWindow* window = nullptr;
  zd::ZDOSXTextView* text = nullptr;
};
