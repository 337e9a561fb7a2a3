// The snippet submenu: groups in the strings' order (shorter names first) under disabled headers, the library's order within
// a group, and the snippets' own hotkeys under the base hotkey setting: none without one, the
// first of two equal hotkeys only, never one of the main menu's shortcuts, rebuilt when the
// setting changes.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "core/libraries/Snippet.h"
#include "core/libraries/SnippetHotkey.h"
#include "core/libraries/SnippetManager.h"
#include "core/settings/Settings.h"
#include "platform/appkit/KeyEquivalents.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

struct ShellSnippetRow {
  QString title;
  bool enabled;
  QKeySequence shortcut;
};

std::vector<ShellSnippetRow> shellSnippetRows(QMenu* menu) {
  std::vector<ShellSnippetRow> rows;
  for (QAction* each : menu->actions()) {
    if (!each->isSeparator()) {
      rows.push_back({each->text().trimmed(), each->isEnabled(), each->shortcut()});
    }
  }
  return rows;
}

} // namespace

TEST(ShellSnippetMenu, GroupsHeadersAndHotkeysFollowTheBaseSetting) {
  QTemporaryDir folder;
  auto writeSnippet = [&](char const* name, char const* group, char const* key) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("% ") + name + "\ngroup = " + group + "\nctrlkey = " + key + "\ninsertatcursor =\n\\x\n");
  };
  writeSnippet("A.snippet", "Beta", "x");
  writeSnippet("B.snippet", "Alpha", "x");
  writeSnippet("C.snippet", "Alpha", "j");
  writeSnippet("D.snippet", "Gamma", "s");
  auto library = zd::SnippetManager::managerForFolder(hxc::String(folder.path().toStdString()), hxc::String(),
                                                      hxc::kPlatformEncodingUTF8);
  ASSERT_EQ(library->allSnippets().size(), 4u);

  auto settings = zd::Settings::sharedSettings();
  auto const saved = settings->osxSnippetsBaseHotkey();
  settings->setOsxSnippetsBaseHotkey(zd::SnippetBaseHotkeyNone);
  ZDOSXMainMenuManager menus;
  menus.createMenuItems();
  menus.setSnippetManager(library);
  menus.createSnippetMenu();
  auto rows = shellSnippetRows(menus.snippetMenu());
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].title, "Add/Edit Snippets...");
  std::vector<QString> titles;
  for (auto const& row : rows) {
    titles.push_back(row.title);
    EXPECT_TRUE(row.shortcut.isEmpty()) << row.title.toStdString();
  }
  // The Alpha group keeps the library's order of B and C (the order its folder listed them).
  std::vector<QString> alpha;
  for (auto const& snippet : library->allSnippets()) {
    if (snippet->groupName() == "Alpha") {
      alpha.push_back(QString::fromStdString(snippet->name().getStdString()));
    }
  }
  ASSERT_EQ(alpha.size(), 2u);
  // Shorter group names first, then by code points (regression: the groups were in byte order,
  // Alpha before Beta).
  EXPECT_EQ(titles, (std::vector<QString>{"Add/Edit Snippets...", "Beta", "A", "Alpha", alpha[0], alpha[1], "Gamma", "D"}));
  EXPECT_FALSE(rows[1].enabled);
  EXPECT_FALSE(rows[3].enabled);
  EXPECT_TRUE(rows[2].enabled);
  int const b = alpha[0] == "B" ? 4 : 5;
  int const c = 9 - b;

  // The platform's Control as base, which is Alt here (regression: it was the Super key, which
  // the desktop keeps): the submenu is rebuilt by the setting's change.
  settings->setOsxSnippetsBaseHotkey(zd::SnippetBaseHotkeyCtrl);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shellSnippetRows(menus.snippetMenu())[2].shortcut.isEmpty(); }, 5000));
  rows = shellSnippetRows(menus.snippetMenu());
  EXPECT_EQ(rows[2].shortcut, QKeySequence(QStringLiteral("Alt+X")));
  EXPECT_EQ(rows[c].shortcut, QKeySequence(QStringLiteral("Alt+J")));
  EXPECT_TRUE(rows[b].shortcut.isEmpty()); // B: x was taken by A, earlier in menu order
  for (auto const& row : rows) {
    for (auto const& entry : zdui::appkit::keyEquivalentTable()) {
      if (!row.shortcut.isEmpty()) {
        EXPECT_NE(row.shortcut, zdui::appkit::shortcutForKeyEquivalent(entry)) << row.title.toStdString();
      }
    }
  }
  // The default base, with Shift; no hotkey the desktop keeps.
  settings->setOsxSnippetsBaseHotkey(zd::SnippetBaseHotkeyCtrlShift);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shellSnippetRows(menus.snippetMenu())[c].shortcut == QKeySequence(QStringLiteral("Alt+Shift+J")); }, 5000));
  for (auto const& row : shellSnippetRows(menus.snippetMenu())) {
    EXPECT_FALSE(zdui::appkit::isReservedByDesktop(row.shortcut)) << row.title.toStdString();
  }
  settings->setOsxSnippetsBaseHotkey(saved);
}
