// The preferences window in the program its own start-up made: the keys of "Go to next tab" and
// "Go to previous tab" move through its panes, in toolbar order and round, while it is the window
// in front.
//
// Regression: nothing in the preferences window answered the two commands, so their keys did
// nothing there (they reached only project windows).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/appkit/KeyEquivalents.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/preferences/ZDOSXPreferences.h"

namespace {

class PreferencesWindowKeys : public ZendriApplicationFixture {};

TEST_F(PreferencesWindowKeys, TheTabKeysMoveThroughThePanes) {
  auto* project = openProject(copyExampleProject());
  ASSERT_NE(project, nullptr);
  ASSERT_TRUE(chooseMenuItem("preferencesMenuItem"));
  auto& preferences = ZDOSXPreferences::sharedPreferences();
  QWidget* window = preferences.preferencesWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
  int64_t const start = preferences.currentTabIndex();
  ASSERT_GE(start, 0);
  int64_t const panes = 5;
  auto press = [window](char const* item) {
    auto const key = zdui::appkit::shortcutForKeyEquivalent(*zdui::appkit::keyEquivalentForItem(item));
    QTest::keySequence(window, key);
  };

  press("nextTabMenuItem");
  EXPECT_TRUE(QTest::qWaitFor([&] { return preferences.currentTabIndex() == (start + 1) % panes; }, 5000));
  press("previousTabMenuItem");
  press("previousTabMenuItem");
  EXPECT_TRUE(QTest::qWaitFor([&] { return preferences.currentTabIndex() == (start + panes - 1) % panes; }, 5000));
  preferences.preferencesWindow()->close();
}

} // namespace
