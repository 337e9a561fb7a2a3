#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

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
    int64_t code;
  };
  for (auto const& c : std::vector<Case>{
           {[](ZDOSXVanetAddCollaboratorSheet& s) { QTest::mouseClick(s.okButton(), Qt::LeftButton); }, -1002},
           {[](ZDOSXVanetAddCollaboratorSheet& s) { QTest::mouseClick(s.cancelButton(), Qt::LeftButton); }, -1001},
           {[](ZDOSXVanetAddCollaboratorSheet& s) { QTest::keyClick(s.inputField(), Qt::Key_Escape); }, -1001}}) {
    ZDOSXVanetAddCollaboratorSheet sheet;
    int64_t code = 0;
    ASSERT_TRUE(sheet.beginOn(&window, [&code](int64_t returned) { code = returned; }));
    sheet.inputField()->setText(QStringLiteral("ada@example.org"));
    c.end(sheet);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(sheet.collaboratorHandle().getStdString(), "ada@example.org");
  }
}

TEST(VanethActionSheets, DescriptionsRoundTripExactly) {
  for (std::string const description : {"Line one\xC2\xA0with a no-break space\r\nline two\r\n", "plain\ntext", ""}) {
    ZDOSXVanethMetadataEditSheet sheet("", hxc::String(description));
    EXPECT_TRUE(sheet.titleInputField()->text().isEmpty());
    EXPECT_EQ(sheet.titleInputField()->placeholderText(), QStringLiteral("Enter project title..."));
    EXPECT_EQ(sheet.currentDescription().getStdString(), description);
    QTextCursor cursor(sheet.descriptionTextView()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("+"));
    EXPECT_EQ(sheet.currentDescription().getStdString(), description + "+");
  }
}
