// The crossing between hxc::String and QString: every storage kind gives the same UTF-16 text,
// astral characters as surrogate pairs, and a QString comes back as the same code points.
#include "platform/appkit/StringBridge.h"

#include <gtest/gtest.h>

namespace {

using zdui::appkit::toHXString;
using zdui::appkit::toQString;

TEST(StringBridge, EveryStorageKindCrossesToTheSameText) {
  // U+1D538 (mathematical double-struck A) takes two UTF-16 units.
  char const* utf8 = "caf\xC3\xA9 \xF0\x9D\x94\xB8 \xE2\x88\x91";
  QString const expected = QString::fromUtf8(utf8);
  ASSERT_EQ(expected.size(), 9);

  hxc::String const fromBytes(utf8);
  hxc::String mutated(utf8);
  mutated.appendCharacter(U'!'); // a mutable UTF-32 storage
  hxc::String const part = hxc::String(std::string("<") + utf8 + ">").substring(1, 8);
  hxc::String const single(U'\U0001D538');
  struct Case {
    hxc::String text;
    QString shown;
  } const cases[] = {
      {hxc::String(), QString()},
      {hxc::String(""), QString()},
      {fromBytes, expected},
      {mutated, expected + QStringLiteral("!")},
      {part, expected},
      {single, QString::fromUtf8("\xF0\x9D\x94\xB8")},
      {hxc::String(std::string("a\0b", 3)), QString::fromUtf8("a\0b", 3)},
  };
  for (auto const& c : cases) {
    QString const shown = toQString(c.text);
    EXPECT_EQ(shown, c.shown) << c.text.getStdString();
    EXPECT_EQ(toHXString(shown), c.text) << c.text.getStdString();
    EXPECT_EQ(toHXString(shown).length(), c.text.length());
  }
}

// Qt's UTF-8 encoding writes a lone surrogate as a question mark; the text around it is kept.
TEST(StringBridge, ALoneSurrogateBecomesOneCharacterAndTheRestIsKept) {
  QString broken = QStringLiteral("a");
  broken.append(QChar(0xD800));
  broken.append(QLatin1Char('b'));
  hxc::String const text = toHXString(broken);
  ASSERT_EQ(text.length(), 3u);
  EXPECT_EQ(text.at(0), U'a');
  EXPECT_EQ(text.at(1), U'?');
  EXPECT_EQ(text.at(2), U'b');
  EXPECT_TRUE(toHXString(QString()).length() == 0);
}

} // namespace
