// Printing through the program's start-up: File ▸ Print of the example project, printed to a PDF
// file (what a machine without printers offers), keeps the pages' text as text, with its fonts,
// and draws no page as a picture.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

class ShellPrint : public ZendriApplicationFixture {
protected:
  // What the poppler tool prints for the file.
  static QString toolOutput(QString const& tool, QStringList arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
      ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
      return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  // The rows under a tool's table header (the line of dashes).
  static QStringList tableRows(QString const& output) {
    QStringList const lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    qsizetype const rule = lines.indexOf(QRegularExpression(QStringLiteral("^-+( -+)*$")));
    return rule < 0 ? QStringList() : lines.mid(rule + 1);
  }
};

// Regression: every printed page was one page-sized JPEG, with no fonts and no text to find.
// Regression: on a machine without printers, Print PDF... asked for a file in a file panel where
// Print LaTeX Source... shows the print dialog; both show the dialog, which offers a PDF file.
TEST_F(ShellPrint, TheExamplePrintedToAPdfFileKeepsItsTextAndFonts) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) {
    GTEST_SKIP() << "this machine has printers: the dialog would print on one of them";
  }
  auto* controller = openProject(copyExampleProject());
  ASSERT_NE(controller, nullptr);
  ZDOSXPDFView* viewer = controller->zdWindow()->pdfViews()->primaryPDFView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->displayingDocument(); }, 60000)) << "the example is typeset";

  QString const pdf = folder.filePath(QStringLiteral("printed.pdf"));
  bool printDialog = false;
  answerNextDialog([&](QDialog& dialog) {
    printDialog = qobject_cast<QPrintDialog*>(&dialog) != nullptr;
    // The dialog's file name, as a person types it (the dialog prints to a file here).
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) {
      name->setText(pdf);
    }
    dialog.accept();
  });
  activate(*controller);
  ASSERT_TRUE(chooseMenuItem("printPdfMenuItem"));
  ASSERT_TRUE(waitForAnswers(60000)) << "Print asks where to print to";
  EXPECT_TRUE(printDialog) << "in the print dialog";
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pdf); }, 60000));

  QStringList const fonts = tableRows(toolOutput(QStringLiteral("pdffonts"), {pdf}));
  EXPECT_FALSE(fonts.isEmpty()) << "the text keeps its fonts";
  for (QString const& font : fonts) {
    EXPECT_TRUE(font.contains(QStringLiteral(" yes "))) << "embedded: " << font.toStdString();
  }
  QString const text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  // The root file's words and those of the chapter it reads.
  for (char const* words : {"A Walk Through Zendri", "Introduction", "the source on the left", "Conclusion",
                            "Paragraphs", "Mathematics"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words << " in\n" << text.toStdString();
  }
  EXPECT_TRUE(tableRows(toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})).isEmpty())
      << "no page is drawn as a picture";
}

// Regression: Page Setup wrote Qt's "QPageSetupDialog: Cannot be used on non-native printers" on
// the error stream (on a machine without printers, where the dialog sets the page all the same).
TEST_F(ShellPrint, PageSetupShowsItsDialogAndWritesNothingOnTheErrorStream) {
  static QStringList messages;
  messages.clear();
  QtMessageHandler const previous = qInstallMessageHandler(
      [](QtMsgType, QMessageLogContext const&, QString const& message) { messages << message; });
  auto* controller = openProject(copyExampleProject());
  ASSERT_NE(controller, nullptr);
  bool pageDialog = false;
  answerNextDialog([&](QDialog& dialog) {
    pageDialog = qobject_cast<QPageSetupDialog*>(&dialog) != nullptr;
    dialog.reject();
  });
  activate(*controller);
  messages.clear();
  EXPECT_TRUE(chooseMenuItem("pageSetupMenuItem"));
  EXPECT_TRUE(waitForAnswers(20000));
  qInstallMessageHandler(previous);
  EXPECT_TRUE(pageDialog);
  EXPECT_FALSE(messages.join(QLatin1Char('\n')).contains(QStringLiteral("QPageSetupDialog")))
      << messages.join(QLatin1Char('\n')).toStdString();
}

} // namespace
