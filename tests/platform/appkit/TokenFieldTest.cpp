// The token field with synthesised keys and clicks: a tokenizing character or Return turns the
// typed text into tokens (the factory may refuse a piece), Backspace in an empty editor and a
// chip's remove button take a token away, each change by the user commits once, tokens set from
// code commit nothing and leave the typing alone, and the plain style draws a token as text.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "platform/appkit/TokenField.h"

namespace {

class TokenFieldFixture : public ::testing::Test {
protected:
  void SetUp() override {
    field.setTokenizingCharacters(QStringLiteral(",;"));
    field.setCommitHandler([this] { ++commits; });
    field.resize(300, 50);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.editor()->setFocus();
  }

  zdui::appkit::TokenField field;
  int commits = 0;
};

TEST_F(TokenFieldFixture, TypingMakesTokensAndBackspaceAndTheRemoveButtonTakeThemAway) {
  QTest::keyClicks(field.editor(), QStringLiteral("alpha,beta"));
  EXPECT_EQ(field.tokens(), QStringList{QStringLiteral("alpha")}) << "the comma ended the first";
  EXPECT_EQ(field.editor()->text(), QStringLiteral("beta"));
  EXPECT_EQ(commits, 1);
  QTest::keyClick(field.editor(), Qt::Key_Return);
  EXPECT_EQ(field.tokens(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
  EXPECT_TRUE(field.editor()->text().isEmpty());
  EXPECT_EQ(commits, 2);
  // Blank pieces make nothing, and commit nothing.
  QTest::keyClicks(field.editor(), QStringLiteral(" ; "));
  QTest::keyClick(field.editor(), Qt::Key_Return);
  EXPECT_EQ(field.tokens().size(), 2);
  EXPECT_EQ(commits, 2);

  QTest::keyClick(field.editor(), Qt::Key_Backspace);
  EXPECT_EQ(field.tokens(), QStringList{QStringLiteral("alpha")});
  EXPECT_EQ(commits, 3);
  QTest::keyClicks(field.editor(), QStringLiteral("gamma;"));
  ASSERT_NE(field.removeButtonOfToken(0), nullptr);
  QTest::mouseClick(field.removeButtonOfToken(0), Qt::LeftButton);
  EXPECT_EQ(field.tokens(), QStringList{QStringLiteral("gamma")});
  EXPECT_EQ(commits, 5);
}

TEST_F(TokenFieldFixture, TheFactoryDecidesAndCodeSetsTokensQuietly) {
  field.setFactory([](QString const& typed) -> std::optional<QString> {
    QString const token = typed.trimmed().toLower();
    return token.isEmpty() || token == QStringLiteral("no") ? std::nullopt : std::optional<QString>(token);
  });
  field.setPlainStyle([](QString const& token) { return token.startsWith(QLatin1Char('x')); });
  QTest::keyClicks(field.editor(), QStringLiteral("Yes, No, xray,"));
  EXPECT_EQ(field.tokens(), (QStringList{QStringLiteral("yes"), QStringLiteral("xray")}));
  EXPECT_FALSE(field.tokenIsDrawnPlain(0));
  EXPECT_TRUE(field.tokenIsDrawnPlain(1));
  // Set from code: no commit, and the text being typed stays.
  int const before = commits;
  QTest::keyClicks(field.editor(), QStringLiteral("part"));
  field.setTokens({QStringLiteral("one")});
  EXPECT_EQ(commits, before);
  EXPECT_EQ(field.editor()->text(), QStringLiteral("part"));
  EXPECT_EQ(field.joinedTokens(QStringLiteral("; ")), QStringLiteral("one"));
}

} // namespace
