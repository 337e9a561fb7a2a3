// The document layer's platform side: atomic writes (links, mode, a kill during the write),
// saving, autosaving titled and untitled documents, closing that awaits the write, the
// time-out of a hung write, external changes, recent documents and exact path comparison.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <vector>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/platform/UserDefaults.h"
#include "common/system/FileUtilities.h"
#include "platform/appkit/AtomicFileWriter.h"
#include "platform/appkit/Document.h"
#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWriteQueue.h"
#include "platform/appkit/FileVersion.h"

using namespace zdui::appkit;

namespace {

class ShellTextDocument : public Document {
public:
  QByteArray text;
  int externalChanges = 0;
  Error dataOfType(QByteArray& bytes) override {
    bytes = text;
    return nullptr;
  }
  Error readFromData(QByteArray const& bytes) override {
    text = bytes;
    return nullptr;
  }
  void presentedItemDidChange() override { ++externalChanges; }
  void edit(QByteArray const& replacement) {
    text = replacement;
    updateChangeCount(ChangeKind::done);
  }
};

QByteArray shellReadFile(QString const& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void shellWriteFile(QString const& path, QByteArray const& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

} // namespace

struct ShellDocumentFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<DocumentController> controller;
  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String((folder.path() + "/defaults.json").toStdString()));
    controller = std::make_shared<DocumentController>(folder.path() + "/Autosave", defaults.get());
  }
  std::shared_ptr<ShellTextDocument> open(QString const& path) {
    auto document = std::make_shared<ShellTextDocument>();
    EXPECT_EQ(document->readFromPath(path), nullptr);
    controller->addDocument(document);
    return document;
  }
};

TEST(ShellAtomicWrite, KeepsSymbolicLinksHardLinksAndMode) {
  QTemporaryDir folder;
  QString const target = folder.filePath("real.tex");
  shellWriteFile(target, "old");
  ::chmod(QFile::encodeName(target).constData(), 0640);
  QString const link = folder.filePath("link.tex");
  ASSERT_TRUE(QFile::link(target, link));
  ASSERT_EQ(writeFileAtomically(link, "new through link"), nullptr);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(shellReadFile(target), "new through link");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  QString const other = folder.filePath("other-name.tex");
  ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData()), 0);
  ASSERT_EQ(writeFileAtomically(target, "shared by two names"), nullptr);
  EXPECT_EQ(shellReadFile(other), "shared by two names");
  EXPECT_FALSE(QFileInfo::exists(target + ".zendri-recovery"));

  // A new file, and the leftovers: no temporary file stays beside it.
  ASSERT_EQ(writeFileAtomically(folder.filePath("fresh.tex"), "x"), nullptr);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
  // A folder is not overwritten.
  QDir(folder.path()).mkdir("sub");
  EXPECT_NE(writeFileAtomically(folder.filePath("sub"), "x"), nullptr);
}

// Regression: a save replaced whatever the file held, another program's version included. A
// guarded write replaces only the version last read or written (or a file of the same bytes, or
// none), whatever the dates say, and becomes the version once it lands.
TEST(ShellAtomicWrite, AGuardedWriteReplacesOnlyTheVersionItKnows) {
  struct Case {
    char const* what;
    std::function<void(QString const&)> meanwhile;
    bool replaced;
  };
  auto const keepDate = [](QString const& from, QString const& to) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &info), 0);
    struct timespec const times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0), 0);
  };
  std::vector<Case> const cases = {
      {"nothing changed", [](QString const&) {}, true},
      {"touched, the same bytes", [](QString const& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
       }, true},
      {"removed", [](QString const& path) { ASSERT_TRUE(QFile::remove(path)); }, true},
      {"renamed over, keeping the date to the nanosecond", [&](QString const& path) {
         shellWriteFile(path + ".new", "theirs");
         keepDate(path, path + ".new");
         ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
       }, false},
      {"rewritten in place, keeping the date", [&](QString const& path) {
         shellWriteFile(path + ".date", "");
         keepDate(path, path + ".date");
         shellWriteFile(path, "theirs, longer");
         keepDate(path + ".date", path);
       }, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    QString const path = folder.filePath("main.tex");
    shellWriteFile(path, "ours");
    FileVersion version;
    version.set(hxc::fileStamp(hxc::String(path.toStdString())), "ours");
    c.meanwhile(path);
    QByteArray const before = shellReadFile(path);
    AtomicWriteOutcome const outcome = writeFileAtomicallyOver(path, "new", &version, true);
    EXPECT_EQ(outcome.changedElsewhere, !c.replaced);
    EXPECT_EQ(outcome.error == nullptr, c.replaced);
    if (c.replaced) {
      EXPECT_EQ(shellReadFile(path), "new");
      EXPECT_EQ(version.held().stamp, hxc::fileStamp(hxc::String(path.toStdString())));
      EXPECT_TRUE(version.held().holds("new"));
    } else {
      EXPECT_EQ(shellReadFile(path), before) << "another program's version stays";
      EXPECT_TRUE(version.held().holds("ours"));
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(".zendri-save").size(), 0);
  }
}

// A child process saves two texts in turn over the same file and is killed with SIGKILL at a
// different moment each round: the file always holds one whole text, never a part of one.
TEST(ShellAtomicWrite, KillDuringSaveLeavesOldOrNewFile) {
  QTemporaryDir folder;
  QString const path = folder.filePath("thesis.tex");
  std::string const first(4 << 20, 'a');
  std::string const second(3 << 20, 'b');
  shellWriteFile(path, QByteArray::fromStdString(first));
  QByteArray const nativePath = QFile::encodeName(path);
  QByteArray const nativeFolder = QFile::encodeName(folder.path());
  for (int round = 1; round <= 6; ++round) {
    QByteArray const nativeTemp = QFile::encodeName(folder.filePath(".thesis.tex.zendri-save-child"));
    int startPipe[2];
    ASSERT_EQ(::pipe(startPipe), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // System calls only from here on.
      ::close(startPipe[0]);
      for (int i = 0;; ++i) {
        std::string const& text = i % 2 == 0 ? second : first;
        char const marker = 'w';
        if (::write(startPipe[1], &marker, 1) != 1) {
          ::_exit(2);
        }
        if (rawReplaceFile(nativePath.constData(), nativeTemp.constData(), nativeFolder.constData(), text.data(),
                           text.size(), 0644) != 0) {
          ::_exit(3);
        }
      }
    }
    ::close(startPipe[1]);
    // Wait for the round's number of writes to have started, then kill during the last.
    char marker = 0;
    for (int started = 0; started < round; ++started) {
      ASSERT_EQ(::read(startPipe[0], &marker, 1), 1);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(startPipe[0]);
    EXPECT_TRUE(WIFSIGNALED(status));
    QByteArray const now = shellReadFile(path);
    EXPECT_TRUE(now.toStdString() == first || now.toStdString() == second)
        << "round " << round << ": " << now.size() << " bytes";
    QFile::remove(QFile::decodeName(nativeTemp));
  }
}

TEST_F(ShellDocumentFixture, SaveAutosaveAndCloseAwaitTheWrite) {
  QString const path = folder.filePath("paper.tex");
  shellWriteFile(path, "first");
  auto document = open(path);
  EXPECT_FALSE(document->isDocumentEdited());
  document->edit("second");
  EXPECT_TRUE(document->isDocumentEdited());

  // Titled: autosave writes in place.
  bool answered = false;
  document->autosave([&](auto error) {
    EXPECT_EQ(error, nullptr);
    answered = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
  EXPECT_EQ(shellReadFile(path), "second");
  EXPECT_FALSE(document->isDocumentEdited());

  // Closing while the write is held back: not closed until the write has happened.
  document->edit("third");
  DocumentWriteQueue::shared().suspend();
  bool closed = false;
  document->closeSavingChanges([&](bool didClose, auto error) {
    EXPECT_EQ(error, nullptr);
    closed = didClose;
  });
  QTest::qWait(50);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(document->isClosed());
  DocumentWriteQueue::shared().resume();
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
  EXPECT_EQ(shellReadFile(path), "third");
  EXPECT_TRUE(controller->documents().empty());
}

TEST_F(ShellDocumentFixture, UntitledDocumentsAutosaveIntoTheAutosaveFolder) {
  auto document = std::make_shared<ShellTextDocument>();
  controller->addDocument(document);
  document->edit("unsaved idea");
  bool closed = false;
  document->closeSavingChanges([&](bool didClose, auto) { closed = didClose; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
  auto const files = controller->autosavedUntitledFiles();
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(shellReadFile(files.front()), "unsaved idea");
}

// A restored text is given its old autosave file once its window is made; on a loaded machine
// it may have autosaved to a new file by then, be writing one, or have been let go. One file
// holds the text afterwards (none once let go), or it comes back twice at the next launch, or
// after "Don't Save".
TEST_F(ShellDocumentFixture, AGivenAutosaveFileReplacesOneWrittenBefore) {
  enum class Before { written, underWay, letGo, closed };
  for (Before const before : {Before::written, Before::underWay, Before::letGo, Before::closed}) {
    SCOPED_TRACE(static_cast<int>(before));
    auto document = std::make_shared<ShellTextDocument>();
    controller->addDocument(document);
    document->edit("restored idea");
    QString const given = folder.filePath("restored.tex");
    shellWriteFile(given, "restored idea");
    bool answered = true;
    QString early;
    if (before == Before::written || before == Before::underWay) {
      if (before == Before::underWay) {
        DocumentWriteQueue::shared().suspend();
      }
      answered = false;
      document->autosave([&](auto) { answered = true; });
      early = document->autosavedContentsPath();
      ASSERT_FALSE(early.isEmpty());
      if (before == Before::written) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        document->edit("restored idea, typed on");
        document->autosave({});
      }
    } else if (before == Before::letGo) {
      document->discardAutosave();
    } else {
      document->close();
    }
    document->setAutosavedContentsPath(given);
    DocumentWriteQueue::shared().resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && document->writesInFlight() == 0; }, 10000));
    QStringList files = controller->autosavedUntitledFiles();
    if (QFileInfo::exists(given)) {
      files.push_back(given);
    }
    switch (before) {
    case Before::written: // the later text stays where it was written
      EXPECT_EQ(files.join(' ').toStdString(), early.toStdString());
      EXPECT_EQ(shellReadFile(early), "restored idea, typed on");
      break;
    case Before::underWay: // the text goes to the given file
      EXPECT_EQ(files.join(' ').toStdString(), given.toStdString());
      EXPECT_TRUE(document->hasUnautosavedChanges());
      document->edit("restored idea, and more");
      answered = false;
      document->autosave([&](auto) { answered = true; });
      ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
      EXPECT_EQ(shellReadFile(given), "restored idea, and more");
      EXPECT_EQ(controller->autosavedUntitledFiles().join(' ').toStdString(), "");
      break;
    case Before::letGo:
    case Before::closed:
      EXPECT_EQ(files.join(' ').toStdString(), "");
      break;
    }
    document->discardAutosave();
    document->close();
    QFile::remove(given);
  }
}

TEST_F(ShellDocumentFixture, FailedSaveKeepsTheDocumentOpen) {
  // The document's folder disappears under it (an unmounted disk): the write cannot happen.
  QDir(folder.path()).mkdir("gone");
  QString const path = folder.filePath("gone/notes.tex");
  shellWriteFile(path, "kept");
  auto document = open(path);
  document->edit("changed");
  ASSERT_TRUE(QDir(folder.filePath("gone")).removeRecursively());
  bool answered = false;
  bool closed = true;
  Document::Error failure;
  document->closeSavingChanges([&](bool didClose, auto error) {
    answered = true;
    closed = didClose;
    failure = error;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
  EXPECT_FALSE(closed);
  EXPECT_NE(failure, nullptr);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_FALSE(document->isClosed());
  EXPECT_EQ(controller->documents().size(), 1u);
}

TEST_F(ShellDocumentFixture, SavingForTerminationTimesOutOnAHungWrite) {
  QString const path = folder.filePath("a.tex");
  shellWriteFile(path, "a");
  auto document = open(path);
  document->edit("a2");
  auto untitled = std::make_shared<ShellTextDocument>();
  controller->addDocument(untitled);
  untitled->edit("u");
  DocumentWriteQueue::shared().suspend();
  bool answered = false;
  int answers = 0;
  bool timedOut = false;
  size_t failures = 0;
  controller->saveAllForTermination(std::chrono::milliseconds(100), [&](auto failed, bool late) {
    answered = true;
    ++answers;
    timedOut = late;
    failures = failed.size();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(failures, 2u);
  DocumentWriteQueue::shared().resume();
  ASSERT_TRUE(QTest::qWaitFor([&] { return document->writesInFlight() == 0 && untitled->writesInFlight() == 0; }, 10000));
  // The writes and the wait behind them have all been answered since: the end still answered once.
  bool drained = false;
  DocumentWriteQueue::shared().enqueueBarrier([&] { drained = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return drained; }, 10000));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(shellReadFile(path), "a2");

  // Nothing hung: every write is awaited and answered once, not as timed out.
  document->edit("a3");
  answered = false;
  controller->saveAllForTermination(std::chrono::milliseconds(10000), [&](auto failed, bool late) {
    answered = true;
    timedOut = late;
    failures = failed.size();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(shellReadFile(path), "a3");
}

// "Don't Save" while the untitled text's autosave is being written, then the end: the write
// lands after the answer, and its file must go before the application does, or the text the
// user let go comes back at the next launch.
TEST_F(ShellDocumentFixture, SavingForTerminationWaitsForAnAutosaveLetGoWhileWritten) {
  auto untitled = std::make_shared<ShellTextDocument>();
  controller->addDocument(untitled);
  untitled->edit("a passing thought");
  DocumentWriteQueue::shared().suspend();
  untitled->autosave({});
  QString const autosave = untitled->autosavedContentsPath();
  ASSERT_FALSE(autosave.isEmpty());
  untitled->discardAutosave();
  bool answered = false;
  bool timedOut = true;
  bool fileThere = true;
  controller->saveAllForTermination(std::chrono::milliseconds(10000), [&](auto failed, bool late) {
    answered = true;
    timedOut = late;
    EXPECT_TRUE(failed.empty());
    fileThere = QFileInfo::exists(autosave);
  });
  QTest::qWait(50);
  EXPECT_FALSE(answered) << "the end did not wait for the write under way";
  DocumentWriteQueue::shared().resume();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(fileThere);
  EXPECT_EQ(controller->autosavedUntitledFiles().join(' ').toStdString(), "");
}

TEST_F(ShellDocumentFixture, ExternalChangeRecentDocumentsAndExactPaths) {
  QString const upper = folder.filePath("Foo.tex");
  QString const lower = folder.filePath("foo.tex");
  shellWriteFile(upper, "upper");
  shellWriteFile(lower, "lower");
  auto document = open(upper);
  EXPECT_EQ(controller->documentForPath(upper), document);
  EXPECT_EQ(controller->documentForPath(lower), nullptr);
  EXPECT_EQ(controller->documentForPath(folder.path() + "/./sub/../Foo.tex"), document);
  QFile::link(upper, folder.filePath("alias.tex"));
  EXPECT_EQ(controller->documentForPath(folder.filePath("alias.tex")), document);

  shellWriteFile(upper, "changed elsewhere");
  ASSERT_TRUE(QTest::qWaitFor([&] { return document->externalChanges > 0; }, 10000));

  controller->noteNewRecentDocument(*document);
  auto second = open(lower);
  controller->noteNewRecentDocument(*second);
  controller->noteNewRecentDocument(*document);
  EXPECT_EQ(controller->recentDocumentPaths(),
            QStringList({DocumentController::canonicalPath(upper), DocumentController::canonicalPath(lower)}));
  auto untitled = std::make_shared<ShellTextDocument>();
  controller->noteNewRecentDocument(*untitled);
  EXPECT_EQ(controller->recentDocumentPaths().size(), 2);
  controller->clearRecentDocuments();
  EXPECT_TRUE(controller->recentDocumentPaths().empty());
}

// Regression: the version of its file a document keeps for as long as it is open was a copy of
// the file's bytes (a 16 MB database's, beside its text), first in the buffer that reading the
// file had made, of twice their size. It is their length and digest: the file is still found
// holding the document's own bytes under another date, and not once another program changed
// a byte of it.
TEST_F(ShellDocumentFixture, TheFileVersionKeptIsTheBytesDigestNotACopy) {
  QString const path = folder.filePath("large.tex");
  QByteArray bytes(3 * 1000 * 1000 + 17, 'x');
  shellWriteFile(path, bytes);
  auto document = open(path);
  FileVersion::Held const kept = document->versionOnDisk();
  EXPECT_EQ(kept.length, bytes.size());
  EXPECT_EQ(kept.digest.size(), 32u);
  EXPECT_TRUE(kept.holds(bytes));
  ASSERT_TRUE(document->fileHoldsOwnBytes());
  // The same bytes written again (another date): still the document's own.
  shellWriteFile(path, bytes);
  EXPECT_TRUE(document->fileHoldsOwnBytes());
  EXPECT_EQ(document->stampOnDisk(), hxc::fileStamp(hxc::String(path.toStdString())));
  // One byte changed, the length the same: another program's version.
  bytes[1000] = 'y';
  shellWriteFile(path, bytes);
  EXPECT_FALSE(document->fileHoldsOwnBytes());
}
