/*
 * Checks the input sheets for a cloud project: their button texts, the code each ending hands to
 * the callback, and that text reads back byte for byte. Most sheets are built and read without
 * being shown; one test starts them on a shown window with beginOn and ends them by mouse or key.
 * The catalogue test builds its sheets while French texts are installed and reads them afterwards.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <map>
#include <memory>

#include "tests/ui/resources/CatalogueTranslations.h"
#include "ui/sidebar/ZDOSXVanethActionSheets.h"

TEST(VanethActionSheets, SizesTitlesAndEndings) {
  ZDOSXVanethActionSheet plain(QStringLiteral("Title"), 0, QString(), QString());
  EXPECT_EQ(plain.okButton()->text(), QStringLiteral("OK"));
  EXPECT_EQ(plain.cancelButton()->text(), QStringLiteral("Cancel"));
  ZDOSXVanetAddCollaboratorSheet add;
  EXPECT_EQ(add.okButton()->text(), QStringLiteral("Add"));
  QWidget window;
  window.resize(600, 400);
  window.show();
  struct Case {
    std::function<void(ZDOSXVanetAddCollaboratorSheet&)> end;
    // The value the sheet passes to its callback: -1002 when ended by the OK button, -1001 when
    // ended by Cancel or by Escape in the input field.
    int64_t code;
  };
  for (auto const& c : std::vector<Case>{
           {[](ZDOSXVanetAddCollaboratorSheet& s) { QTest::mouseClick(s.okButton(), Qt::LeftButton); }, -1002},
           {[](ZDOSXVanetAddCollaboratorSheet& s) { QTest::mouseClick(s.cancelButton(), Qt::LeftButton); }, -1001},
           {[](ZDOSXVanetAddCollaboratorSheet& s) { QTest::keyClick(s.inputField(), Qt::Key_Escape); }, -1001}}) {
    ZDOSXVanetAddCollaboratorSheet sheet;
    // Zero matches none of the expected codes, so a callback that never ran fails the comparison.
    // Nothing pumps events between the ending and the check, so the callback has to run within the
    // click or key press.
    int64_t code = 0;
    ASSERT_TRUE(sheet.beginOn(&window, [&code](int64_t returned) { code = returned; }));
    sheet.inputField()->setText(QStringLiteral("ada@example.org"));
    c.end(sheet);
    EXPECT_EQ(code, c.code);
    // The handle can still be read once the sheet has ended, and a cancelled sheet keeps it too. A
    // caller must therefore go by the code, not by whether there is text.
    EXPECT_EQ(sheet.collaboratorHandle().getStdString(), "ada@example.org");
  }
}

TEST(VanethActionSheets, DescriptionsRoundTripExactly) {
  // The first string is the hard one: Qt's toPlainText turns no-break spaces into plain spaces,
  // and a text document does not keep \r\n as typed, so a plain read of the widget would alter it.
  for (std::string const description : {"Line one\xC2\xA0with a no-break space\r\nline two\r\n", "plain\ntext", ""}) {
    ZDOSXVanethMetadataEditSheet sheet("", hxc::String(description));
    EXPECT_TRUE(sheet.titleInputField()->text().isEmpty());
    EXPECT_EQ(sheet.titleInputField()->placeholderText(), QStringLiteral("Enter project title..."));
    EXPECT_EQ(sheet.currentDescription().getStdString(), description);
    // The insertion goes through the document, so the sheet can no longer hand back the string it
    // was given. The first case must now end in "\r\n+", with its earlier line ends still \r\n.
    QTextCursor cursor(sheet.descriptionTextView()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("+"));
    EXPECT_EQ(sheet.currentDescription().getStdString(), description + "+");
  }
}

// Regression: the buttons were titled in fixed English whatever the user's language; they, and
// the handle field's accessibility title, are the catalogue's, while the sheets' own titles stay.
TEST(VanethActionSheets, ButtonTitlesAreTheCatalogues) {
  auto french = std::make_unique<CatalogueTranslations>(std::map<hxc::String, hxc::String>{
      {"ZD:add", "Ajouter"},
      {"ZD:update", "Mettre \xC3\xA0 jour"},
      {"ZD:cancel", "Annuler"},
      {"ZD:ok", "D'accord"},
      {"ZD:username", "Nom d'utilisateur"}});
  ZDOSXVanethActionSheet plain(QStringLiteral("Title"), 0, QString(), QString());
  ZDOSXVanetAddCollaboratorSheet add;
  ZDOSXVanethMetadataEditSheet edit("t", "d");
  // The French catalogue object is gone before the checks, so the sheets must have taken their
  // texts while they were built.
  french.reset();

  struct Case {
    ZDOSXVanethActionSheet const* sheet;
    QString ok;
    QString title;
  };
  // The OK button differs per sheet: the plain one takes ZD:ok, the other two ZD:add and
  // ZD:update. Cancel comes from ZD:cancel in all three.
  for (auto const& c : std::vector<Case>{{&plain, QStringLiteral("D'accord"), QStringLiteral("Title")},
                                         {&add, QStringLiteral("Ajouter"), QStringLiteral("Added a collaborator to this project...")},
                                         {&edit, QString::fromUtf8("Mettre \xC3\xA0 jour"),
                                          QStringLiteral("Update the project title and description...")}}) {
    EXPECT_EQ(c.sheet->okButton()->text(), c.ok);
    EXPECT_EQ(c.sheet->cancelButton()->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(c.sheet->titleLabel()->text(), c.title);
  }
  EXPECT_EQ(add.inputField()->accessibleName(), QStringLiteral("Nom d'utilisateur"));
}
