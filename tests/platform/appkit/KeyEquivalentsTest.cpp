// Tests of the key-equivalent table: the modifier translation, no two commands on one
// combination, and none on a combination the desktop keeps for itself.
#include "platform/appkit/KeyEquivalents.h"

#include <gtest/gtest.h>

namespace {

using namespace zdui::appkit;

TEST(KeyEquivalents, ModifiersTranslateCommandToCtrlOptionToAltControlToMeta) {
  struct Case {
    char32_t key;
    uint64_t modifiers;
    char const* expected; // portable text, empty for none
  };
  Case const cases[] = {
      {U'd', kKeyModifierCommand, "Ctrl+D"},
      {U'd', kKeyModifierCommand | kKeyModifierShift, "Ctrl+Shift+D"},
      {U'S', kKeyModifierCommand | kKeyModifierShift, "Ctrl+Shift+S"},
      {U'S', kKeyModifierCommand, "Ctrl+Shift+S"}, // an upper-case letter is shifted
      {U't', kKeyModifierCommand | kKeyModifierControl, "Ctrl+Meta+T"},
      {U'x', kKeyModifierOption, "Alt+X"},
      {U'/', kKeyModifierCommand, "Ctrl+/"},
      {U']', kKeyModifierCommand, "Ctrl+]"},
      {kRightArrowCharacter, kKeyModifierCommand | kKeyModifierControl, "Ctrl+Meta+Right"},
      {kUpArrowCharacter, kKeyModifierOption, "Alt+Up"},
      {0x2603, kKeyModifierCommand, ""}, // no key of its own
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(translateKeyEquivalent(c.key, c.modifiers), QKeySequence::fromString(c.expected, QKeySequence::PortableText));
  }
}

TEST(KeyEquivalents, TheTableHasNoCollisionsAndNoReservedCombination) {
  auto const table = keyEquivalentTable();
  EXPECT_TRUE(keyEquivalentCollisions(table).empty());
  for (auto const& entry : table) {
    SCOPED_TRACE(std::string(entry.item));
    QKeySequence const shortcut = shortcutForKeyEquivalent(entry);
    EXPECT_FALSE(shortcut.isEmpty());
    EXPECT_FALSE(isReservedByDesktop(shortcut));
    // An entry differs from the plain translation only where that one is reserved.
    EXPECT_EQ(!entry.desktopShortcut.empty(), isReservedByDesktop(translateKeyEquivalent(entry.key, entry.modifiers)));
  }
  ASSERT_TRUE(keyEquivalentForItem("nextEditorLocationMenuItem"));
  EXPECT_EQ(shortcutForKeyEquivalent(*keyEquivalentForItem("nextEditorLocationMenuItem")).toString(), "Alt+Right");
  EXPECT_FALSE(keyEquivalentForItem("noSuchItem"));
}

TEST(KeyEquivalents, CollisionsAndReservedCombinationsAreFound) {
  KeyEquivalent const clashing[] = {
      {"a", "a:", U'd', kKeyModifierCommand, {}},
      {"b", "b:", U'D', kKeyModifierCommand, {}},
      {"c", "c:", U'd', kKeyModifierCommand | kKeyModifierShift, {}}, // the same as b
      {"d", "d:", U'x', kKeyModifierCommand, "Ctrl+D"},                 // the same as a
  };
  EXPECT_EQ(keyEquivalentCollisions(clashing), (std::vector<std::pair<size_t, size_t>>{{0, 3}, {1, 2}}));
  for (char const* text : {"Alt+Tab", "Alt+F4", "Ctrl+Alt+T", "Ctrl+Alt+Del", "Ctrl+Meta+Left", "Meta+E",
                           "Ctrl+Meta+T", "Meta+F11", "Alt+Meta+X", "Meta+Shift+U"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(isReservedByDesktop(QKeySequence::fromString(text, QKeySequence::PortableText)));
  }
  for (char const* text : {"Ctrl+T", "Alt+Left", "Ctrl+Shift+O", "Ctrl+Alt+Shift+T", "F11", "Ctrl+Shift+]", "Alt+Shift+U", "Alt+J", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(isReservedByDesktop(QKeySequence::fromString(text, QKeySequence::PortableText)));
  }
}

} // namespace
