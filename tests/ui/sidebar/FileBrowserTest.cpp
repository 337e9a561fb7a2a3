/*
 * Drives the project sidebar's file browser against a real temporary folder and a fake host, and
 * checks both what the tree shows and what ends up on disk. A test builds a FileBrowserProject,
 * expands the folders whose rows it needs, acts through the browser, its table or its menus, then
 * reads the files back along with the alerts, moves, jumps and windows the host recorded. Rows
 * exist just for what the tree currently shows, so expanding comes before looking up a nested row.
 * Changes made behind the browser's back need a reload or a turn of the event loop before rows
 * follow. Copies, folder watchers and sandbox grants finish through the event loop, so those tests
 * pump it with a time limit.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <mutex>
#include <thread>
#include <QLineEdit>
#include <QPushButton>

#include "platform/appkit/Pasteboard.h"

#include "common/platform/Trash.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/sidebar/FileBrowserTestSupport.h"
#include "ui/shared/ZDOSXSSBUtils.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserControls.h"

namespace {

// Gives null when the tree has no row for the path, which is also the case for a file whose folder
// is collapsed: "chapters/intro.tex" has a cell once "chapters" is expanded. Callers that are not
// sure of the row check the result before using it.
std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> fileBrowserCell(FileBrowserProject const& project,
                                                                     std::string const& relative) {
  auto const row = project.row(relative);
  return row ? row->fileCell() : nullptr;
}

// Separators become "-", so one list comparison covers the titles, their order and their grouping
// at once.
QStringList fileBrowserMenuTitles(QMenu* menu) {
  QStringList titles;
  for (auto* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return titles;
}

} // namespace

TEST(FileBrowserListing, HidesBackupsAndDotFilesAndMarksTheProject) {
  FileBrowserProject project;
  project.expand("chapters");
  // The temporary folder gets a new name on each run, so the title expected for the top row is
  // read from its path. The other expected titles carry two spaces of indent per level: "chapters"
  // has two, "intro.tex" inside it four.
  std::string const folder = QFileInfo(project.dir.path()).fileName().toStdString();
  EXPECT_EQ(project.shownTitles(), (std::vector<std::string>{folder, "  .zendritmp", "  chapters", "    intro.tex",
                                                             "  main.pdf", "  main.tex"}));
  struct Case {
    std::string path, badge;
    bool greyed, deletable, folder;
  };
  // The flags vary independently: .zendritmp is greyed yet deletable, while main.tex is not greyed
  // and yet may not be deleted because it is the root. intro.tex carries the same SUB badge as the
  // folder that holds it.
  for (auto const& c : std::vector<Case>{{".zendritmp", "TEMP", true, true, true},
                                         {"chapters", "SUB", false, true, true},
                                         {"chapters/intro.tex", "SUB", false, true, false},
                                         {"main.pdf", "OUTPUT", false, true, false},
                                         {"main.tex", "ROOT", false, false, false}}) {
    auto const cell = fileBrowserCell(project, c.path);
    ASSERT_NE(cell, nullptr) << c.path;
    EXPECT_EQ(cell->badge().toStdString(), c.badge) << c.path;
    EXPECT_EQ(cell->greyedOut(), c.greyed) << c.path;
    EXPECT_EQ(cell->deletable(), c.deletable) << c.path;
    EXPECT_EQ(cell->isFolder(), c.folder) << c.path;
    EXPECT_TRUE(cell->mayRevealInFinder()) << c.path;
  }
  // The project folder row can be neither selected nor collapsed nor deleted.
  auto const top = project.browser->rootItemRow();
  EXPECT_FALSE(top->selectable());
  EXPECT_FALSE(top->fileCell()->deletable());
  // Items inside .zendritmp are greyed out; a file "chap" beside chapters/ is no project file.
  project.write("chap", "x");
  // Writing the file touches the disk alone; without this call the row for "chap" would appear
  // only after the event loop had run.
  project.browser->reloadTable();
  project.expand(".zendritmp");
  EXPECT_TRUE(fileBrowserCell(project, ".zendritmp/main.log")->greyedOut());
  // "chap" is a leading part of the string "chapters", so a comparison of path prefixes that
  // ignored the separator would give it the SUB badge. The empty badge shows that whole path
  // components count.
  EXPECT_EQ(fileBrowserCell(project, "chap")->badge(), QString());
}

TEST(FileBrowserListing, ContextMenusFollowTheItem) {
  FileBrowserProject project;
  project.expand(".zendritmp");
  auto* outline = project.browser->table()->underlyingOutlineView();
  // Reads the menu from the row's own cell view, as a right-click would meet it, so a mix-up
  // between rows and items shows here too. A row without a view gives an empty list, which fails
  // the comparison instead of crashing.
  auto menuOf = [&](std::string const& relative) {
    auto const row = project.row(relative);
    auto const index = outline->rowForItem(row);
    auto* rowView = outline->rowViewAtRow(static_cast<size_t>(index));
    return rowView ? fileBrowserMenuTitles(rowView->cellViews().front()->contextMenu()) : QStringList{};
  };
  EXPECT_EQ(menuOf("main.tex"), (QStringList{"Open in New Tab", "Create a Snapshot", "-", "Show in File Manager",
                                             "Copy Full Path", "-", "Duplicate"}));
  EXPECT_EQ(menuOf("main.pdf"), (QStringList{"Create a Snapshot", "-", "Show in File Manager", "Copy Full Path", "-",
                                             "Rename", "Move To\u2026", "Duplicate", "-", "Move to Trash"}));
  EXPECT_EQ(menuOf("chapters"), (QStringList{"Create a new folder", "Create a new file", "-", "Show in File Manager",
                                             "Copy Full Path", "-", "Rename", "Move To\u2026", "Duplicate", "-",
                                             "Move to Trash"}));
  EXPECT_EQ(menuOf(".zendritmp"), (QStringList{"Show in File Manager", "Copy Full Path", "-", "Rename", "Move To\u2026",
                                               "Duplicate", "-", "Move to Trash"}));
  EXPECT_EQ(menuOf(".zendritmp/main.log").first(), QStringLiteral("Open in New Window"));
}

TEST(FileBrowserNames, RefusesNamesThatLeaveTheFolder) {
  FileBrowserProject project;
  auto const folder = project.item("chapters");
  struct Case {
    std::string name;
    bool accepted;
  };
  // The length is passed for "a\0b" because a string built from the bare literal would stop at the
  // zero byte and become "a", an acceptable name, and the case would test nothing.
  for (auto const& c : std::vector<Case>{{"", false},
                                         {".", false},
                                         {"..", false},
                                         {"../escape.tex", false},
                                         {"a/b.tex", false},
                                         {std::string("a\0b", 3), false},
                                         {"new.tex", true},
                                         {"new folder", true}}) {
    project.host->alerts.clear();
    // The last argument is the kind of item, 0 for a file and 1 for a folder, and a null result
    // means success. The alerts are emptied at the start of each round, so an alert must go with
    // each refusal and with no success.
    auto const error = project.browser->createItemNamed(folder, hxc::String(c.name), 0);
    EXPECT_EQ(error == nullptr, c.accepted) << c.name;
    EXPECT_EQ(project.host->alerts.empty(), c.accepted) << c.name;
  }
  EXPECT_TRUE(project.exists("chapters/new.tex"));
  // Created inside chapters, "../escape.tex" would land one level up, in the project folder
  // itself, so that is where its absence is checked.
  EXPECT_FALSE(project.exists("escape.tex"));
  // An existing name is refused and the file keeps its text.
  EXPECT_NE(project.browser->createItemNamed(folder, "intro.tex", 0), nullptr);
  EXPECT_EQ(project.read("chapters/intro.tex"), "Intro\n");
  // Asks for a folder under the name of an existing file: the clash counts whatever the kind of
  // the new item.
  EXPECT_NE(project.browser->createItemNamed(folder, "intro.tex", 1), nullptr);
  // A folder.
  EXPECT_EQ(project.browser->createItemNamed(project.item("chapters"), "figures", 1), nullptr);
  EXPECT_TRUE(QFileInfo(QString::fromStdString(project.path("chapters/figures"))).isDir());
  // A name the disk refuses (longer than a name may be): the storage's own message under the
  // title of a failed creation, for a file and for a folder alike; a blank name keeps its own.
  for (int32_t const type : {0, 1}) {
    project.host->alerts.clear();
    // 300 bytes is beyond the 255 that the usual Linux file systems allow for one name, while the
    // name itself has no forbidden character. It therefore passes the checks on the text and fails
    // at the storage, which is the path wanted here.
    EXPECT_NE(project.browser->createItemNamed(folder, hxc::String(std::string(300, 'n')), type), nullptr);
    ASSERT_EQ(project.host->alerts.size(), 1U) << type;
    EXPECT_EQ(project.host->alerts[0].first, "Failed to create the file.") << type;
    EXPECT_FALSE(project.host->alerts[0].second.empty()) << type;
  }
  // Drops the alert of the last overlong name, so that the count of one below belongs to the blank
  // name alone.
  project.host->alerts.clear();
  (void)project.browser->createItemNamed(folder, hxc::String(), 0);
  ASSERT_EQ(project.host->alerts.size(), 1U);
  EXPECT_EQ(project.host->alerts[0], std::make_pair(std::string("Failed to create the file or folder."),
                                                    std::string("Given file or folder name is blank.")));
}

TEST(FileBrowserActions, RenameFollowsOpenDocumentsAndNeverOverwrites) {
  FileBrowserProject project;
  project.expand("chapters");
  project.write("chapters/other.tex", "Other\n");
  // The same cell is used for all the renames of intro.tex. The refused ones come first and must
  // leave it standing for the old file; the accepted one then updates its title in place, without
  // a new lookup.
  auto cell = fileBrowserCell(project, "chapters/intro.tex");
  ASSERT_NE(cell, nullptr);
  EXPECT_NE(project.browser->renameItem(cell, "other.tex"), nullptr);
  EXPECT_EQ(project.read("chapters/other.tex"), "Other\n");
  EXPECT_EQ(project.read("chapters/intro.tex"), "Intro\n");
  EXPECT_NE(project.browser->renameItem(cell, "../up.tex"), nullptr);
  EXPECT_EQ(project.browser->renameItem(cell, "start.tex"), nullptr);
  EXPECT_EQ(project.read("chapters/start.tex"), "Intro\n");
  EXPECT_FALSE(project.exists("chapters/intro.tex"));
  // A count of one shows that the two refused renames before it were not reported to the host;
  // open documents would otherwise be pointed at files that do not exist.
  ASSERT_EQ(project.host->moves.size(), 1U);
  // The host records paths without their leading slash, so one is added before the comparison with
  // the full path.
  EXPECT_EQ("/" + project.host->moves[0].second, project.path("chapters/start.tex"));
  EXPECT_EQ(cell->title(), QStringLiteral("start.tex"));
  // The root file and the project folder stay where they are.
  EXPECT_NE(project.browser->renameItem(fileBrowserCell(project, "main.tex"), "renamed.tex"), nullptr);
  EXPECT_NE(project.browser->renameItem(project.browser->rootItemRow()->fileCell(), "moved"), nullptr);
  EXPECT_TRUE(project.exists("main.tex"));
  EXPECT_EQ(project.host->moves.size(), 1U);
}

TEST(FileBrowserActions, DuplicateTrashAndCopyPath) {
  FileBrowserProject project;
  // The copy's number goes before the extension, main.tex becoming main-1.tex. Its row is expected
  // straight away, with no reload by the test, so the browser must refresh the tree itself after
  // duplicating.
  EXPECT_EQ(project.browser->duplicateItem(project.item("main.tex")), nullptr);
  EXPECT_EQ(project.read("main-1.tex"), "\\documentclass{article}\n");
  EXPECT_NE(project.row("main-1.tex"), nullptr);

  // Cancelling the confirmation changes nothing; confirming moves the file into the desktop trash.
  project.host->confirmAnswer = false;
  project.browser->moveItemOfRowToTrash(project.row("main-1.tex"), project.item("main-1.tex"));
  EXPECT_TRUE(project.exists("main-1.tex"));
  project.host->confirmAnswer = true;
  project.browser->moveItemOfRowToTrash(project.row("main-1.tex"), project.item("main-1.tex"));
  EXPECT_FALSE(project.exists("main-1.tex"));
  // The desktop trash keeps the file under files/ and its record under info/, with the same name
  // plus ".trashinfo". The search goes by the beginning of the name because a trash may alter a
  // name it already holds, and the record is then looked up under the name found.
  QString const trash = QString::fromStdString(hxc::homeTrashFolder().getStdString());
  QDir const files(trash + QStringLiteral("/files"));
  bool found = false;
  for (auto const& name : files.entryList(QDir::Files)) {
    if (!name.startsWith(QStringLiteral("main-1"))) continue;
    QFile kept(files.filePath(name));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    found = kept.readAll() == "\\documentclass{article}\n" &&
            QFileInfo::exists(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(project.row("main-1.tex"), nullptr);
  // The root file and the project folder are never trashed.
  EXPECT_NE(project.browser->moveItemToTrash(project.item("main.tex")), nullptr);
  EXPECT_TRUE(project.exists("main.tex"));

  project.browser->copyFullPathOfItem(project.item("chapters/intro.tex"));
  // An empty pasteboard turns into an empty string here, so it fails the comparison instead of
  // being read as a missing value.
  EXPECT_EQ(zdui::appkit::Pasteboard::string().value_or(QString()).toStdString(), project.path("chapters/intro.tex"));
}

TEST(FileBrowserDrops, OwnRowsAreMovedNeverImported) {
  FileBrowserProject project;
  project.expand("chapters");
  QDir(project.dir.path()).mkpath(QStringLiteral("chapters/parts"));
  project.browser->reloadTable();
  project.expand("chapters");
  auto* table = project.browser->table();
  // Plays a whole drag through the table: the row is written to the pasteboard data, the target
  // validated, the drop accepted and the drag ended. The drop is accepted even when validation
  // said no, so the checks after a refused drop also show that accepting it changes nothing. The
  // result is what validation answered.
  auto drop = [&](std::string const& dragged, std::shared_ptr<ZDOSXTableRowData> const& target) {
    QMimeData data;
    EXPECT_TRUE(table->writeItemsToPasteboard({project.row(dragged)}, data));
    bool const valid = table->validateDrop(data, target, -1);
    table->acceptDrop(data, target, -1);
    table->dragEnded();
    return valid;
  };
  // Onto its own folder: nothing happens, and nothing is copied in again (no intro-1.tex).
  drop("chapters/intro.tex", project.row("chapters"));
  // Lists files alone, so the subfolder "parts" does not appear. Comparing the whole list, not
  // just looking for intro.tex, is what would reveal a second copy.
  EXPECT_EQ(QDir(QString::fromStdString(project.path("chapters"))).entryList(QDir::Files),
            QStringList{QStringLiteral("intro.tex")});
  // A folder into its own subfolder, or onto itself, and the root file anywhere are refused.
  EXPECT_FALSE(drop("chapters", project.row("chapters/parts")));
  EXPECT_FALSE(drop("chapters", project.row("chapters")));
  EXPECT_FALSE(drop("main.tex", project.row("chapters")));
  EXPECT_TRUE(project.exists("chapters/parts"));
  EXPECT_TRUE(project.exists("main.tex"));
  // Onto a file row: into that file's folder; the open document follows.
  EXPECT_TRUE(drop("chapters/intro.tex", project.row("main.pdf")));
  // main.pdf lies directly in the project folder, so dropping intro.tex on its row takes the file
  // from chapters/intro.tex to intro.tex at the top.
  EXPECT_EQ(project.read("intro.tex"), "Intro\n");
  EXPECT_FALSE(project.exists("chapters/intro.tex"));
  ASSERT_EQ(project.host->moves.size(), 1U);
  // A name already in the destination is never replaced.
  project.write("chapters/intro.tex", "Second\n");
  project.browser->reloadTable();
  project.host->alerts.clear();
  // The answer of the validation is left out on purpose of the checks: what counts is that both
  // files keep their text and that the user gets exactly one alert.
  drop("intro.tex", project.row("chapters"));
  EXPECT_EQ(project.read("chapters/intro.tex"), "Second\n");
  EXPECT_EQ(project.read("intro.tex"), "Intro\n");
  EXPECT_EQ(project.host->alerts.size(), 1U);
}

TEST(FileBrowserDrops, OutsideFilesAreCopiedInSafely) {
  FileBrowserProject project;
  QTemporaryDir outside;
  QDir out(outside.path());
  out.mkpath(QStringLiteral("data/sub"));
  out.mkpath(QStringLiteral("data/.cache"));
  out.mkpath(QStringLiteral("elsewhere"));
  // The file closes when the lambda returns, so its text is on disk before the drop begins. An
  // assertion that fails in here leaves the lambda and not the test, though it is still recorded
  // as a failure.
  auto put = [&](QString const& relative, QByteArray const& text) {
    QFile file(out.filePath(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  put(QStringLiteral("data/a.csv"), "a");
  put(QStringLiteral("data/sub/b.csv"), "b");
  put(QStringLiteral("data/.cache/c"), "c");
  put(QStringLiteral("data/.hidden"), "h");
  put(QStringLiteral("elsewhere/linked.csv"), "l");
  put(QStringLiteral("main.tex"), "outside");
  put(QStringLiteral(".profile"), "p");
  // Two links to the same folder cover both ways in: one found while walking through the dropped
  // folder, the other dropped itself. Neither may be followed, or linked.csv would be brought into
  // the project from a place the user did not drop.
  ASSERT_TRUE(QFile::link(out.filePath(QStringLiteral("elsewhere")), out.filePath(QStringLiteral("data/link"))));
  ASSERT_TRUE(QFile::link(out.filePath(QStringLiteral("elsewhere")), out.filePath(QStringLiteral("linkedfolder"))));

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(out.filePath(QStringLiteral("data"))),
                QUrl::fromLocalFile(out.filePath(QStringLiteral("main.tex"))),
                QUrl::fromLocalFile(out.filePath(QStringLiteral(".profile"))),
                QUrl::fromLocalFile(out.filePath(QStringLiteral("linkedfolder"))),
                QUrl(QStringLiteral("https://example.org/remote.tex"))});
  project.browser->table()->acceptDrop(data, project.row("main.pdf"), -1);
  // The copies run on a worker; the tree and the alert follow when they are done.
  QTRY_VERIFY_WITH_TIMEOUT(project.browser->importsInProgress() == 0, 10000);
  ASSERT_NE(project.browser->currentImport(), nullptr);
  // The three are data/a.csv, data/sub/b.csv and main.tex. The count is of files dealt with, not
  // of files copied: main.tex is among them although its name was taken. Hidden entries, links and
  // the remote address are not counted at all.
  EXPECT_EQ(project.browser->currentImport()->done.load(), 3U);
  EXPECT_NE(project.row("data"), nullptr);
  EXPECT_EQ(project.read("data/a.csv"), "a");
  EXPECT_EQ(project.read("data/sub/b.csv"), "b");
  for (auto const* skipped : {"data/.cache", "data/.hidden", "data/link", ".profile", "linkedfolder", "remote.tex"}) {
    EXPECT_FALSE(project.exists(skipped)) << skipped;
  }
  // The existing main.tex is kept, and the one failure is alerted.
  EXPECT_EQ(project.read("main.tex"), "\\documentclass{article}\n");
  ASSERT_EQ(project.host->alerts.size(), 1U);
  // rfind with position 0 tests whether the message starts with this text; whatever follows the
  // file name is left open.
  EXPECT_EQ(project.host->alerts[0].second.rfind("1 of 3 files not copied: main.tex", 0), 0U)
      << project.host->alerts[0].second;
}

// Entries of a drop that were not copied were summed up in the alert only; the error log had
// nothing of them. Each now has its line there, naming the source item and the destination.
TEST(FileBrowserDrops, EachEntryNotCopiedHasItsLineInTheErrorLog) {
  FileBrowserProject project;
  // A plain file takes the name the dropped folder needs, so that everything inside the folder
  // fails, at different depths and for different reasons, while main.tex fails because the project
  // already has one.
  project.write("data", "a file where the dropped folder would go");
  QTemporaryDir outside;
  QDir out(outside.path());
  out.mkpath(QStringLiteral("data/sub"));
  for (char const* name : {"data/a.csv", "data/sub/b.csv", "main.tex"}) {
    QFile file(out.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  // Must exist before the drop, since the worker writes its errors while the copies run, and is
  // read only once no import is in progress.
  hxc::test::CerrCapture capture;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(out.filePath(QStringLiteral("data"))), QUrl::fromLocalFile(out.filePath(QStringLiteral("main.tex")))});
  project.browser->table()->acceptDrop(data, project.row("main.pdf"), -1);
  QTRY_VERIFY_WITH_TIMEOUT(project.browser->importsInProgress() == 0, 10000);
  std::string const log = capture.text();
  std::string const from = "' to '";
  struct Line {
    char const* source;
    char const* ending;
  };
  // For data/a.csv the parent would be "data", which exists as a file. For data/sub/b.csv the
  // parent "data/sub" does not exist and cannot be made below a file. The third has a usable
  // parent and meets an existing item. The second ending stops at the colon because the system's
  // own reason follows it.
  for (Line const& line : {Line{"data/a.csv", "' as destination parent is a file, not a directory."},
                           Line{"data/sub/b.csv", "' as destination parent could not be created: "},
                           Line{"main.tex", "': an item of that name exists."}}) {
    SCOPED_TRACE(line.source);
    std::string const source = QDir::cleanPath(out.filePath(QString::fromUtf8(line.source))).toStdString();
    // The leading slash is cut from the source because the log gives paths without it. Adding "'
    // to '" makes sure the match is the path in the place of the source, not the same text
    // elsewhere in the log.
    size_t const at = log.find(source.substr(1) + from);
    ASSERT_NE(at, std::string::npos) << log;
    // Cuts out the single line that holds the match, so the reason has to stand in the line of its
    // own entry; found anywhere in the log, one entry's reason could pass for another's. With no
    // line end, the cut runs to the end of the log.
    size_t const end = log.find('\n', at);
    std::string const text = log.substr(at, end - at);
    EXPECT_NE(text.find(line.ending), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(line.source) + "'"), std::string::npos) << text;
  }
  EXPECT_NE(log.find("Cannot copy '["), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to copy '["), std::string::npos) << log;
  EXPECT_EQ(project.read("data"), "a file where the dropped folder would go");
}

TEST(FileBrowserSnapshots, NamesUnderAFixedClock) {
  FileBrowserProject project;
  project.write("Makefile", "all:\n");
  project.write("ZendriSnapshotsX", "");
  // Sorted by name, so the expected order is fixed: capitals come before small letters, and the
  // space in "07 2.tex" before the dot in "07.tex".
  auto snapshotNames = [&] {
    return QDir(QString::fromStdString(project.path("ZendriSnapshots"))).entryList(QDir::Files, QDir::Name);
  };
  project.browser->createSnapshotFormItem(project.item("chapters/intro.tex"));
  project.browser->createSnapshotFormItem(project.item("chapters/intro.tex"));
  project.browser->createSnapshotFormItem(project.item("main.tex"));
  project.browser->createSnapshotFormItem(project.item("Makefile"));
  // A nested path is flattened with two underscores, chapters/intro.tex becoming chapters__intro.
  // The time is put between name and extension, and a second snapshot in the same second gets " 2"
  // rather than replacing the first. Makefile has no extension, and its snapshot's name ends in
  // the bare dot.
  EXPECT_EQ(snapshotNames(), (QStringList{"Makefile 2024-05-01 at 14.03.07.", "chapters__intro 2024-05-01 at 14.03.07 2.tex",
                                          "chapters__intro 2024-05-01 at 14.03.07.tex", "main 2024-05-01 at 14.03.07.tex"}));
  EXPECT_EQ(project.read("ZendriSnapshots/chapters__intro 2024-05-01 at 14.03.07 2.tex"), "Intro\n");
  EXPECT_TRUE(project.host->alerts.empty());

  // A file in the way of the snapshots folder is reported.
  FileBrowserProject blocked;
  // Needs a project of its own, because the first one already has a real ZendriSnapshots folder.
  blocked.write("ZendriSnapshots", "in the way");
  blocked.browser->createSnapshotFormItem(blocked.item("main.tex"));
  ASSERT_EQ(blocked.host->alerts.size(), 1U);
  EXPECT_EQ(blocked.host->alerts[0].first, "Failed to create a snapshot directory: ");
  EXPECT_EQ(blocked.read("ZendriSnapshots"), "in the way");
}

TEST(FileBrowserWatching, AnOutsideChangeReloadsOnceAndKeepsTheSelection) {
  FileBrowserProject project;
  project.expand("chapters");
  project.browser->recordExpansionOfRow(project.row("chapters"));
  project.browser->selectRow(project.row("chapters/intro.tex"));
  // Both files are written before the event loop turns again, so the changes are to be gathered
  // into one reload: from a count of 3, say, the result must be 4 and not 5.
  uint64_t const before = project.browser->reloadCount();
  project.write("chapters/touched.tex", "t");
  project.write("chapters/touched2.tex", "t");
  QTRY_VERIFY_WITH_TIMEOUT(project.row("chapters/touched2.tex") != nullptr, 10000);
  EXPECT_EQ(project.browser->reloadCount(), before + 1);
  auto const selected = project.browser->selectedItem();
  ASSERT_NE(selected, nullptr);
  // Compares paths rather than objects, as the selection is restored by the reload and need not be
  // the same item object.
  EXPECT_EQ(selected->path, project.item("chapters/intro.tex")->path);
  EXPECT_TRUE(project.host->jumps.empty()); // restoring the selection moves no editor
}

// A local disk whose folder watchers the test fires itself, from another thread, as a cloud
// project's watchers fire on the thread that handles the web service's answers.
class FileBrowserFiringFileSystem final : public zd::LocalFileSystem {
public:
  // The real watcher is made first and the lock taken only to record it. A failed creation leaves
  // no entry, and its error goes to the caller unchanged.
  std::pair<std::shared_ptr<FolderWatcher>, Error> watcherForFolderAtPath(hxc::String const& path) override {
    auto made = LocalFileSystem::watcherForFolderAtPath(path);
    std::lock_guard lock(mutex);
    if (made.first) watchers.push_back(made.first);
    return made;
  }
  // Guards the list of watchers, which the browser fills while the firing thread reads it.
  std::mutex mutex;
  // Weak, so that the test does not keep a watcher alive after the browser has let it go.
  std::vector<std::weak_ptr<FolderWatcher>> watchers;
};

// Turns the main loop until the condition holds or the seconds are up; whether it held.
bool fileBrowserPumpUntil(std::function<bool()> const& condition, int seconds = 10) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that holds already returns true without
  // handling any event. Each turn handles events for at most about 20 ms, which keeps the time
  // limit close to the seconds asked for.
  while (!condition()) {
    if (clock.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Fault guarded: a watcher firing off the main thread started the view's reload timer there
// ("QObject::startTimer: Timers cannot be started from another thread"), and the view never
// reloaded.
TEST(FileBrowserWatching, AWatcherFiringOnAnotherThreadReloadsOnTheViewsOwn) {
  auto disk = std::make_shared<FileBrowserFiringFileSystem>();
  FileBrowserProject project(disk);
  project.expand("chapters");
  // Watchers may be made after the project is built, so the test waits for the first one; with an
  // empty list the thread below would fire nothing.
  ASSERT_TRUE(fileBrowserPumpUntil([&] {
    std::lock_guard lock(disk->mutex);
    return !disk->watchers.empty();
  }));
  uint64_t const before = project.browser->reloadCount();
  std::thread([disk] {
    // Takes strong references under the lock and notifies after releasing it. Notifying with the
    // lock held could block for good if an observer asked the file system for a watcher, since
    // that takes the same mutex.
    std::vector<std::shared_ptr<zd::FileSystem::FolderWatcher>> live;
    {
      std::lock_guard lock(disk->mutex);
      for (auto const& weak : disk->watchers) {
        if (auto watcher = weak.lock()) live.push_back(watcher);
      }
    }
    for (auto const& watcher : live) watcher->observable()->notify();
  }).join();
  // The thread has already ended here, so the reload still has to be carried out by the main loop
  // that this call turns.
  EXPECT_TRUE(fileBrowserPumpUntil([&] { return project.browser->reloadCount() > before; }));
}

TEST(FileBrowserStates, PlaceholdersForMissingAccessOrStorage) {
  FileBrowserProject project;
  EXPECT_TRUE(project.browser->placeholderTitle().isEmpty());
  // The host's flags are plain switches that announce nothing, so the browser is told to look
  // again after each change.
  project.host->fileSystemGone = true;
  project.browser->updateTableForRootItem();
  EXPECT_EQ(project.browser->placeholderTitle(), QStringLiteral("Folder Unavailable"));
  EXPECT_TRUE(project.browser->table()->isHidden());
  // Actions on items of the missing storage alert instead of ending the process.
  EXPECT_NE(project.browser->duplicateItem(project.item("main.tex")), nullptr);
  project.host->fileSystemGone = false;
  project.host->inaccessible = true;
  project.browser->updateTableForRootItem();
  EXPECT_EQ(project.browser->placeholderTitle(), QStringLiteral("No Folder Access"));
  project.host->inaccessible = false;
  project.browser->updateTableForRootItem();
  EXPECT_FALSE(project.browser->table()->isHidden());
  EXPECT_NE(project.row("main.tex"), nullptr);
}

TEST(FileBrowserControls, CreateMenuSheetAndUtilityBar) {
  ZDOSXProjectSidebarFileBrowserCreateMenuManager manager;
  manager.createFolderButtonPressed(); // no handler: nothing
  std::vector<std::pair<std::string, int32_t>> requests;
  manager.setCreateNewItemRequestHandler([&](std::shared_ptr<zd::FileSystemItem> folder, int32_t type) {
    // A request without a folder is written as "(none)", so it shows up in the comparison instead
    // of being read through a null pointer.
    requests.emplace_back(folder ? folder->path.getStdString() : "(none)", type);
  });
  // Hands the manager the folder that its later requests carry; both requests below name "x/y".
  // The first action asks for a folder, type 1, the second for a file, type 0.
  manager.showOnWindow(nullptr, hxc::Rect(), zd::makeFileSystemItem("x/y", "local"), false);
  auto actions = manager.createMenu()->actions();
  ASSERT_EQ(actions.size(), 2);
  actions[0]->trigger();
  actions[1]->trigger();
  EXPECT_EQ(requests, (std::vector<std::pair<std::string, int32_t>>{{"x/y", 1}, {"x/y", 0}}));

  // The browser: with a file row selected, "Create a new file" opens the sheet for its folder;
  // OK creates what was typed there, Cancel and Escape nothing.
  FileBrowserProject project;
  project.expand("chapters");
  project.browser->selectRow(project.row("chapters/intro.tex"));
  struct Case {
    std::function<void(ZDOSXFileBrowserSheet*)> close;
    bool created;
  };
  int n = 0;
  for (auto const& c : std::vector<Case>{
           {[](ZDOSXFileBrowserSheet* sheet) { QTest::mouseClick(sheet->okButton(), Qt::LeftButton); }, true},
           {[](ZDOSXFileBrowserSheet* sheet) { QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); }, false},
           {[](ZDOSXFileBrowserSheet* sheet) { QTest::keyClick(sheet, Qt::Key_Escape); }, false}}) {
    project.browser->utilityBar()->createItemPressed(false);
    project.browser->utilityBar()->createMenuManager()->createFileButtonPressed();
    auto* sheet = project.browser->currentSheet();
    ASSERT_NE(sheet, nullptr);
    // Checked in each round, so the name typed into the sheet before must not come back as the
    // suggestion.
    EXPECT_EQ(sheet->currentTextFieldValue(), QStringLiteral("Untitled.tex"));
    // A new name per round, made1.tex to made3.tex: the file created by OK in the first round
    // cannot be mistaken for one created by Cancel or Escape.
    std::string const name = "made" + std::to_string(++n) + ".tex";
    sheet->textField()->setText(QString::fromStdString(name));
    c.close(sheet);
    EXPECT_EQ(project.browser->currentSheet(), nullptr);
    EXPECT_EQ(project.exists("chapters/" + name), c.created) << name;
  }
}

TEST(FileBrowserListing, ExpansionMemoryClicksAndFolderCells) {
  FileBrowserProject project;
  QDir(project.dir.path()).mkpath(QStringLiteral("chapters/parts"));
  project.write("chapters/parts/p1.tex", "p");
  project.browser->reloadTable();
  auto* outline = project.browser->table()->underlyingOutlineView();
  // Expanding chapters, then parts, survives a reload; collapsing chapters is remembered too.
  project.expand("chapters");
  project.expand("chapters/parts");
  project.browser->reloadTable();
  EXPECT_NE(project.row("chapters/parts/p1.tex"), nullptr);
  outline->collapseItem(project.row("chapters"), false);
  project.browser->reloadTable();
  EXPECT_EQ(project.row("chapters/intro.tex"), nullptr);
  // A single click on a row moves the editor to its item; restoring a selection does not.
  outline->selectRowIndexes({static_cast<size_t>(outline->rowForItem(project.row("main.pdf")))}, false);
  // Exactly one jump, although the tree was reloaded several times before: the list has held
  // nothing until this selection.
  ASSERT_EQ(project.host->jumps.size(), 1U);
  EXPECT_EQ("/" + project.host->jumps[0], project.path("main.pdf"));
  project.browser->reloadTable();
  EXPECT_EQ(project.host->jumps.size(), 1U);
  // A folder row's own "Create a new folder" asks for a name for that folder.
  auto* rowView = outline->rowViewAtRow(static_cast<size_t>(outline->rowForItem(project.row("chapters"))));
  ASSERT_NE(rowView, nullptr);
  // The cast gives null for any cell that is not a folder's, so the assertion after it also checks
  // that a folder row gets the folder kind of cell.
  auto* folderCell = dynamic_cast<ZDOSXProjectSidebarFolderCellView*>(rowView->cellViews().front());
  ASSERT_NE(folderCell, nullptr);
  folderCell->createNewFolderSelected();
  auto* sheet = project.browser->currentSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->currentTextFieldValue(), QStringLiteral("Folder name"));
  sheet->textField()->setText(QStringLiteral("appendix"));
  sheet->okButtonPressed();
  EXPECT_TRUE(QFileInfo(QString::fromStdString(project.path("chapters/appendix"))).isDir());
}

// With the sandbox switch forced on: "Grant Access" on the no-access placeholder asks the project
// window for the root file's folder, and a grant registered anywhere (told on another thread)
// replaces the placeholder by the tree on the main queue once the folder is accessible.
TEST(FileBrowserStates, InTheSandboxAGrantReplacesTheNoAccessPlaceholder) {
  ZDOSXSSBUtils::Environment environment;
  environment.sandboxed = [] { return true; };
  // The environment is shared by the whole process, so it is put back to the default at the end;
  // otherwise later tests would run as if sandboxed. The project lives in an inner scope and is
  // gone before that happens.
  ZDOSXSSBUtils::setEnvironment(environment);
  {
    FileBrowserProject project;
    project.host->inaccessible = true;
    project.browser->updateTableForRootItem();
    ASSERT_EQ(project.browser->placeholderTitle(), QStringLiteral("No Folder Access"));
    project.browser->ssbSolicitationButtonPressed();
    ASSERT_EQ(project.host->folderRequests.size(), 1U);
    EXPECT_EQ(project.host->folderRequests[0], QDir(project.dir.path()).absolutePath().toStdString());

    project.host->inaccessible = false;
    QTemporaryDir grants;
    // The grants go to a file in a temporary folder, which keeps the test away from the grants of
    // the account it runs under.
    auto cache = std::make_shared<zd::LocalSharedFileSystemCache>();
    ASSERT_EQ(cache->init(hxc::String(grants.filePath("grants.json").toStdString())), nullptr);
    std::thread worker([&] {
      auto const [data, error] = zd::LocalSharedFileSystem::createBookmarkDataForURL(
          zd::sandbox::URL::fileURLWithPath(hxc::String(project.dir.path().toStdString())));
      ASSERT_EQ(error, nullptr);
      EXPECT_EQ(zd::LocalSharedFileSystem::registerSecurityScopedURLData(data, cache).second, nullptr);
    });
    worker.join();
    // No events have been handled since the worker was joined, so a placeholder that had already
    // changed would mean the view was altered from the worker's thread.
    EXPECT_EQ(project.browser->placeholderTitle(), QStringLiteral("No Folder Access")) << "nothing happens on the registering thread";
    QElapsedTimer timer;
    timer.start();
    while (!project.browser->placeholderTitle().isEmpty() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(project.browser->placeholderTitle().isEmpty());
    EXPECT_FALSE(project.browser->table()->isHidden());
  }
  ZDOSXSSBUtils::setEnvironment({});
}

// A double-click on a file's row did nothing: it opens the file, as its menu's first item would.
TEST(FileBrowserListing, ADoubleClickOpensTheFile) {
  FileBrowserProject project;
  project.write("notes.tex", "not part of the project\n");
  project.browser->reloadTable();
  auto* outline = project.browser->table()->underlyingOutlineView();
  struct Case {
    char const* file;
    // A pointer to member picks the host's list to watch: a file of the project is expected among
    // the jumps, any other among the windows.
    std::vector<std::string> FileBrowserFakeHost::*list; // where the open lands
  };
  for (Case const& test : {Case{"main.tex", &FileBrowserFakeHost::jumps},
                           Case{"notes.tex", &FileBrowserFakeHost::windows}}) {
    SCOPED_TRACE(test.file);
    outline->selectRowIndexes({static_cast<size_t>(outline->rowForItem(project.row(test.file)))}, false);
    auto& landed = (*project.host).*test.list;
    // Taken after the row is selected, because selecting main.tex already makes one jump. Counted
    // from before the selection, the double-click would seem to add two.
    size_t const before = landed.size();
    project.browser->table()->handleDoubleClick();
    ASSERT_EQ(landed.size(), before + 1);
    EXPECT_EQ("/" + landed.back(), project.path(test.file));
  }
  // A folder's double-click is the outline's own: it opens nothing.
  outline->selectRowIndexes({static_cast<size_t>(outline->rowForItem(project.row("chapters")))}, false);
  // Adds up both lists, so an open of either kind would be noticed, and again counts only after
  // the selection has had its effect.
  size_t const opened = project.host->jumps.size() + project.host->windows.size();
  project.browser->table()->handleDoubleClick();
  EXPECT_EQ(project.host->jumps.size() + project.host->windows.size(), opened);
}
