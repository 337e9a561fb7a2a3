// Timed backups: the purge's windows under a fake clock, and copies of the shown document.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/documents/BackupManager.h"
#include "core/documents/FileDocumentBackend.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/documents/DocumentTestDoubles.h"

namespace zd {
namespace {

constexpr double kBackupTestNow = 1700000000.0;

std::string backupCopyName(std::string const& base, double time, std::string const& extension) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", time);
  return base + "." + text + "." + extension;
}

TEST(BackupManagerTest, PurgeKeepsTheNewestCopyPerWindow) {
  test::ScratchFolder archive;
  auto copy = [&archive](std::string const& base, double time, std::string const& extension) {
    std::string const path = archive.path(backupCopyName(base, time, extension));
    test::writeFile(path, "x");
    return path;
  };
  std::vector<std::string> kept;
  std::vector<std::string> deleted;
  // Ten copies in the last hour: all stay.
  for (int i = 0; i < 10; ++i) {
    kept.push_back(copy("Users/me/main", kBackupTestNow - 60.0 - 300.0 * i, "tex"));
  }
  // Ten in one hourly window of the last day: the newest stays.
  double const windowStart = kBackupTestNow - 86400 + 3600 * 5;
  for (int i = 0; i < 10; ++i) {
    (i == 9 ? kept : deleted).push_back(copy("Users/me/main", windowStart + 10.5 * i, "tex"));
  }
  // Forty days old: gone. Exactly 28 days old: the only one in the first weekly window, kept.
  deleted.push_back(copy("Users/me/main", kBackupTestNow - 40 * 86400, "tex"));
  kept.push_back(copy("Users/me/main", kBackupTestNow - 2419200, "tex"));
  // Exactly an hour old: recent.
  kept.push_back(copy("Users/me/main", kBackupTestNow - 3600, "tex"));
  // Two copies in one daily window: the older goes.
  deleted.push_back(copy("Users/me/main", kBackupTestNow - 3 * 86400 - 100, "tex"));
  kept.push_back(copy("Users/me/main", kBackupTestNow - 3 * 86400 - 50, "tex"));
  // Another file's copies in the same hourly window do not thin main.tex's, and vice versa.
  kept.push_back(copy("Users/me/other", windowStart + 1.0, "tex"));
  // A file without extension is thinned too.
  deleted.push_back(copy("Users/me/README", windowStart + 2.0, ""));
  kept.push_back(copy("Users/me/README", windowStart + 3.0, ""));
  // Not a copy: left alone. A folder named like an old copy: left alone.
  test::writeFile(archive.path("Users/me/notes.txt"), "mine");
  kept.push_back(archive.path("Users/me/notes.txt"));
  std::filesystem::create_directories(archive.path(backupCopyName("Users/me/main", kBackupTestNow - 50 * 86400, "tex")));
  kept.push_back(archive.path(backupCopyName("Users/me/main", kBackupTestNow - 50 * 86400, "tex")));

  auto manager = std::make_shared<BackupManager>();
  manager->safeInit(hxc::String(archive.root()), nullptr);
  manager->setClock([] { return kBackupTestNow + 0.75; });
  manager->_purgeBackups();

  for (std::string const& path : kept) {
    EXPECT_TRUE(std::filesystem::exists(path)) << "should stay: " << path;
  }
  for (std::string const& path : deleted) {
    EXPECT_FALSE(std::filesystem::exists(path)) << "should go: " << path;
  }
}

TEST(BackupManagerTest, ArchiveWindows) {
  auto archive = std::make_shared<BackupArchive>();
  archive->safeInit("a/b.tex", "/archive", 10000000);
  ASSERT_EQ(archive->leaves().size(), 32u);
  EXPECT_EQ(archive->leaves()[0]->start, 10000000u - 2419200u);
  EXPECT_EQ(archive->leaves()[8]->end, 10000000u - 86400u);
  EXPECT_EQ(archive->leaves()[31]->end, 10000000u - 3600u);
  EXPECT_EQ(archive->backupPathFromTimestamp(12.5), "/archive/a/b.12.500000.tex");
  archive->registerTimestamp(10000000 - 5000);
  archive->registerTimestamp(10000000 - 4000);
  archive->registerTimestamp(10000000 - 4000);
  std::vector<hxc::String> const discard = archive->backupsForDiscarding();
  ASSERT_EQ(discard.size(), 1u);
  EXPECT_EQ(discard[0], "/archive/a/b.9995000.000000.tex");
  EXPECT_EQ(BackupManager::backupPathForDocument("/archive", "/home/me/notes", 1700000000.0),
            "/archive/home/me/notes.1700000000.000000.");
}

TEST(BackupManagerTest, PurgeWithoutArchiveDoesNothing) {
  test::ScratchFolder scratch;
  auto manager = std::make_shared<BackupManager>();
  manager->safeInit(hxc::String(scratch.path("missing")), nullptr);
  manager->_purgeBackups();
  EXPECT_FALSE(std::filesystem::exists(scratch.path("missing")));
}

TEST(BackupManagerTest, ShowingADocumentCopiesItAndStartsTheCycle) {
  test::ScratchFolder scratch;
  std::string const source = scratch.path("work/paper.tex");
  test::writeFile(source, "saved text");
  auto [document, error] = FileDocumentBackend::open(source);
  ASSERT_NE(document, nullptr);
  auto editor = std::make_shared<test::RecordingDocumentEditor>();
  editor->document = document;
  document->model()->replaceCharactersInRangeWithString(hxc::Range(0, 5), "shown");

  auto manager = std::make_shared<BackupManager>();
  manager->safeInit(hxc::String(scratch.path("archive")), editor);
  manager->setClock([] { return kBackupTestNow; });
  manager->didSetEditorControllerDocument();
  EXPECT_TRUE(manager->hasTicker());
  std::string const expected = scratch.path("archive") + backupCopyName(source.substr(0, source.size() - 4), kBackupTestNow, "tex");
  ASSERT_TRUE(test::runMainLoopUntil([&] { return std::filesystem::exists(expected); })) << expected;
  EXPECT_TRUE(test::runMainLoopUntil([&] { return test::readFile(expected) == "shown text"; }));

  manager->willRemoveEditorControllerDocument();
  EXPECT_FALSE(manager->hasTicker());

  // No document shown: no copy, no cycle.
  editor->document = nullptr;
  manager->didSetEditorControllerDocument();
  EXPECT_FALSE(manager->hasTicker());
}

} // namespace
} // namespace zd
