// Projects of the test's own opened in their project windows by the program's own start-up (the
// application fixture), with the window's typeset command run to its end, the PDF's words, keys
// typed at a place of the text, and a project closed as the user closes its window. Used by the
// end-to-end cases of the typesetting core.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

class ProjectWindowOpenFixture : public ZendriApplicationFixture {
protected:
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    // Held until the fixture has closed everything (the controller must not go inside its own
    // window's close).
    controller.reset();
  }

  // A file of the test's project folder, written from bytes (any encoding); its path.
  QString writeProjectFile(QString const& relative, QByteArray const& bytes) {
    return writeFile(QStringLiteral("project/") + relative, bytes);
  }

  // Opens the root file as the desktop hands files over; false when no window came or its
  // editor never showed the text.
  bool openProject(QString const& root, QString const& shownText) {
    auto* made = ZendriApplicationFixture::openProject(root);
    if (!made) {
      return false;
    }
    controller = made->shared_from_this();
    workspace = controller->workspaceController();
    window = controller->zdWindow();
    text = textView(*controller);
    return QTest::qWaitFor([&] { return text->toPlainText().contains(shownText); }, 10000);
  }

  // Closes the window as the user does and waits for the project to be closed.
  void closeProject() {
    if (controller && controller->workspaceController()) {
      controller->performClose();
      EXPECT_TRUE(QTest::qWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000));
    }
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

  // The Typeset command run to its end: the PDF beside the root (empty when none came). The
  // file must be a new one: a live typeset's log can satisfy the wait before the full typeset
  // has written its PDF, and the old file was then read as the new one.
  QString typesetToPDF() {
    auto* views = window->pdfViews();
    auto before = controller->shownLog();
    auto const writtenAt = [](QString const& path) {
      std::error_code error;
      auto const time = std::filesystem::last_write_time(path.toStdString(), error);
      return error ? std::filesystem::file_time_type::min() : time;
    };
    QString const oldPdf = QString::fromStdString(workspace->associatedPDFPathIfExists().getStdString());
    auto const oldTime = oldPdf.isEmpty() ? std::filesystem::file_time_type::min() : writtenAt(oldPdf);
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
          return !pdf.isEmpty() && (pdf != oldPdf || writtenAt(pdf) != oldTime);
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

  std::shared_ptr<ZDOSXProjectWindowController> controller;
  std::shared_ptr<zd::WorkspaceController> workspace;
  ZDOSXProjectWindow* window = nullptr;
  zd::ZDOSXTextView* text = nullptr;
};
