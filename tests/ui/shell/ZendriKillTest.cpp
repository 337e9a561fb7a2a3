// The application under kill -9: Zendri, started by its own start-up in a child process
// (zendri_kill_typist, offscreen, with a home of its own), types into a project and into an
// untitled document and presses Ctrl+S now and then; it is killed with SIGKILL at seeded moments
// and started again. After every kill each file on disk is whole (the text it had at some moment,
// never part of a write), all but the last second of what was typed before the kill is in it (and
// what a loaded machine held back from the program besides), and the next
// launch opens the project again and offers back every untitled text the autosave kept. A last
// launch quits in order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a child said, each line with the moment it arrived.
struct TypistRun {
  QProcess process;
  std::vector<std::pair<Clock::time_point, QString>> lines;
  QByteArray pending;

  void start(QStringList const& arguments, QProcessEnvironment const& environment) {
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // ZENDRI_KILL_STDERR names a file that gathers what the children print on their error output.
    process.setStandardErrorFile(qEnvironmentVariableIsSet("ZENDRI_KILL_STDERR") ? qEnvironmentVariable("ZENDRI_KILL_STDERR")
                                                                                : QProcess::nullDevice(),
                                 QIODevice::Append);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    std::error_code error;
    auto const program = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "zendri_kill_typist";
    process.start(QString::fromStdString(program.string()), arguments);
  }
  // Each line comes behind the moment the child said it, in milliseconds of the steady clock
  // (the system's monotonic clock, the same in both processes): a line the pipe held until after
  // the kill is still placed before it.
  void collect() {
    pending += process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = pending.indexOf('\n')) >= 0) {
      QString const line = QString::fromUtf8(pending.left(end));
      pending.remove(0, end + 1);
      qsizetype const space = line.indexOf(' ');
      bool stamped = false;
      long long const said = space > 0 ? line.left(space).toLongLong(&stamped) : 0;
      lines.emplace_back(stamped ? Clock::time_point(std::chrono::milliseconds(said))
                                 : Clock::now(),
                         stamped ? line.mid(space + 1) : line);
    }
  }
  bool waitForLine(QString const& line, int milliseconds) {
    return QTest::qWaitFor([&] { return said(line) || process.state() == QProcess::NotRunning; }, milliseconds) &&
           said(line);
  }
  bool said(QString const& line) const {
    return std::any_of(lines.begin(), lines.end(), [&](auto const& each) { return each.second == line; });
  }
  QStringList withPrefix(QString const& prefix) const {
    QStringList found;
    for (auto const& [when, line] : lines) {
      if (line.startsWith(prefix)) {
        found.push_back(line.mid(prefix.size()));
      }
    }
    return found;
  }
  // How long before the moment the first word of the kind that the text of that length lacks
  // was said (the typing a kill lost), in milliseconds; 0 when none is lacking.
  long long lostBefore(QString const& kind, Clock::time_point moment, int length,
                       std::function<QByteArray(int)> const& words) const {
    int kept = 0;
    while (words(kept + 1).size() <= length) {
      ++kept;
    }
    for (auto const& [when, line] : lines) {
      if (line == kind + " " + QString::number(kept + 1)) {
        return when < moment ? std::chrono::duration_cast<std::chrono::milliseconds>(moment - when).count() : 0;
      }
    }
    return 0;
  }
  // What the machine withheld from the typist in the span before the moment: the time its event
  // loop came late (a hold-up still going on at the moment, when it had said nothing for longer
  // than it takes to type a word, 60 ms and a little more, included), and the time the last two
  // writes of the kind's text were under way (one still under way at the moment counting up to it).
  // Text typed just after a write began goes to disk with the next one, so a kill during that one
  // loses both writes' time. A kill on a loaded machine may lose that much more than the autosave's
  // promise. (A write that never ends is not excused for long: the next launch waits for its
  // untitled text's write, and the orderly quit would ask about documents still being saved.)
  std::chrono::milliseconds withheld(QString const& kind, Clock::time_point moment,
                                     std::chrono::milliseconds span) const {
    long long late = 0;
    std::vector<Clock::duration> writes;
    std::optional<Clock::time_point> writing;
    Clock::time_point lastSaid = moment;
    for (auto const& [when, line] : lines) {
      if (when > moment) {
        continue;
      }
      lastSaid = when;
      if (line.startsWith("late ") && when >= moment - span) {
        late += line.mid(5).toLongLong();
      } else if (line == "writing " + kind) {
        writing = when;
      } else if (line == "wrote " + kind && writing) {
        if (when >= moment - span) {
          writes.push_back(when - *writing);
        }
        writing.reset();
      }
    }
    // A hold-up still going on at the moment: from a little after the child last said anything,
    // up to the write still under way then (counted below), at most the span.
    Clock::time_point const heldFrom = lastSaid + std::chrono::milliseconds(100);
    Clock::time_point const heldTo = writing ? std::min(*writing, moment) : moment;
    auto const stillHeld = std::clamp<Clock::duration>(heldTo - heldFrom, Clock::duration{}, span);
    if (writing) {
      writes.push_back(moment - *writing);
    }
    Clock::duration lastTwo{};
    for (size_t n = writes.size() > 2 ? writes.size() - 2 : 0; n < writes.size(); ++n) {
      lastTwo += writes[n];
    }
    return std::chrono::milliseconds(late) +
           std::chrono::duration_cast<std::chrono::milliseconds>(lastTwo + stillHeld);
  }
  // What the child said besides its words, each line with its time from the moment, to show
  // with a failure.
  std::string story(Clock::time_point moment) const {
    std::string told;
    for (auto const& [when, line] : lines) {
      if (!line.startsWith("main ") && !line.startsWith("note ")) {
        told += "\n  " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(when - moment).count()) +
                " ms: " + line.toStdString();
      }
    }
    return told;
  }
  // The last count of "<kind> <n>" said at or before the moment.
  int countBy(QString const& kind, Clock::time_point moment) const {
    int count = 0;
    for (auto const& [when, line] : lines) {
      if (when <= moment && line.startsWith(kind + " ")) {
        count = line.mid(kind.size() + 1).toInt();
      }
    }
    return count;
  }
};

QByteArray killReadFile(QString const& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The words typed in a round up to the count, as the typist types them.
QByteArray killWords(char kind, int round, int count, bool spaceBefore) {
  QByteArray words;
  for (int n = 1; n <= count; ++n) {
    QByteArray const word = kind + QByteArray::number(round) + '_' + QByteArray::number(n);
    words += spaceBefore ? " " + word : word + " ";
  }
  return words;
}

// Whether the text is what the round's typing made of the text at some moment: the head, a
// prefix of the typed words, the tail.
::testing::AssertionResult killWhole(QByteArray const& text, QByteArray const& head, QByteArray const& typed,
                                     QByteArray const& tail, int* typedLength) {
  if (!text.startsWith(head) || !text.endsWith(tail) || text.size() < head.size() + tail.size()) {
    return ::testing::AssertionFailure() << "not whole: " << text.size() << " bytes, ending "
                                         << text.right(60).toStdString();
  }
  QByteArray const middle = text.mid(head.size(), text.size() - head.size() - tail.size());
  if (!typed.startsWith(middle)) {
    return ::testing::AssertionFailure() << "the typed words are not as typed: " << middle.right(60).toStdString();
  }
  *typedLength = static_cast<int>(middle.size());
  return ::testing::AssertionSuccess();
}

TEST(ZendriKillRounds, KilledWhileTypingAndSavingLosesNothing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const home = folder.filePath("home");
  QDir().mkpath(home);
  QDir().mkpath(folder.filePath("run"));
  QFile::setPermissions(folder.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  std::filesystem::path const example = hxc::test::exampleProjectFolder();
  std::filesystem::copy(example, std::filesystem::path(folder.filePath("project").toStdString()),
                        std::filesystem::copy_options::recursive);
  QString const main = folder.filePath("project/main.tex");
  // The application's own folder there is named by its build mode (tests run in the test mode).
  auto applicationFolder = [&] {
    QStringList const found = QDir(home + "/.local/share").entryList({"Zendri*"}, QDir::Dirs);
    return found.isEmpty() ? QString() : home + "/.local/share/" + found.front();
  };

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_DATA_HOME", home + "/.local/share");
  environment.insert("XDG_CONFIG_HOME", home + "/.config");
  environment.insert("XDG_CACHE_HOME", home + "/.cache");
  environment.insert("XDG_RUNTIME_DIR", folder.filePath("run"));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // A killed child has no leak report to give, and the orderly end's is not this test's subject.
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");

  // Seeded moments: early, while the first autosaves are under way, and late enough that the
  // words typed long before the kill must be on disk.
  unsigned const seed = std::getenv("ZENDRI_KILL_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("ZENDRI_KILL_SEED"))) : 20261215u;
  std::mt19937 random(seed);
  std::vector<int> const delays{std::uniform_int_distribution<int>(200, 1500)(random),
                                std::uniform_int_distribution<int>(1500, 3500)(random),
                                std::uniform_int_distribution<int>(5000, 6500)(random)};
  // What a kill may lose: the last second of typing (the autosave's promise, its looks and its
  // write included), however steadily the typist types, and what the machine withheld from the
  // typist over the last seconds (its loop held up, a write kept waiting by the disk).
  auto const margin = std::chrono::milliseconds(1000);
  auto const withheldSpan = std::chrono::milliseconds(4000);
  SCOPED_TRACE("seed " + std::to_string(seed));

  QStringList offeredBack; // untitled texts the last kill left in the autosave folder
  for (int round = 1; round <= static_cast<int>(delays.size()) + 1; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    bool const last = round == static_cast<int>(delays.size()) + 1;
    QByteArray const before = killReadFile(main);
    int const anchor = static_cast<int>(before.indexOf("\\bibliographystyle"));
    ASSERT_GE(anchor, 0);
    QStringList const earlierAutosaves = QDir(applicationFolder() + "/Autosave Information").entryList(QDir::Files);
    TypistRun run;
    QStringList arguments{QString::number(round), last ? "quit" : "type"};
    if (round == 1) {
      arguments.push_back(main); // later launches reopen it by themselves
    }
    run.start(arguments, environment);
    ASSERT_TRUE(run.waitForLine("ready", 60000)) << run.withPrefix("").join('\n').toStdString();

    // What the launch opened: the project (after the first round), and every untitled text
    // the autosave kept.
    if (round > 1) {
      EXPECT_EQ(run.withPrefix("restored "), QStringList{main});
    }
    QStringList untitled;
    for (QString const& text : run.withPrefix("untitled ")) {
      untitled.push_back(QUrl::fromPercentEncoding(text.toUtf8()));
    }
    untitled.sort();
    offeredBack.sort();
    EXPECT_EQ(untitled, offeredBack) << run.withPrefix("").filter(QRegularExpression("^(restored|untitled|ready|dialog|error)")).join('\n').toStdString();
    EXPECT_TRUE(run.withPrefix("error ").isEmpty()) << run.withPrefix("error ").join('\n').toStdString();

    if (last) {
      ASSERT_TRUE(run.process.waitForFinished(30000));
      run.collect();
      // The only question is the one about each untitled text ("Don't Save").
      EXPECT_EQ(run.withPrefix("dialog ").size(), untitled.size());
      for (QString const& dialog : run.withPrefix("dialog ")) {
        EXPECT_TRUE(dialog.contains("Do you want to save the changes")) << dialog.toStdString();
      }
      EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(run.process.exitCode(), 0);
      EXPECT_EQ(killReadFile(main), before);
      // "Don't Save" let the untitled texts go; the project stays for the next launch.
      QStringList left;
      for (QString const& name : QDir(applicationFolder() + "/Autosave Information").entryList({"Untitled-*"}, QDir::Files)) {
        left.push_back(name + ": " + QString::fromUtf8(killReadFile(applicationFolder() + "/Autosave Information/" + name)));
      }
      EXPECT_EQ(left.join('\n').toStdString(), "") << run.withPrefix("").join('\n').toStdString();
      EXPECT_TRUE(killReadFile(applicationFolder() + "/user-defaults.json").contains(main.toUtf8()));
      break;
    }

    QTest::qWait(delays[static_cast<size_t>(round - 1)]);
    run.collect();
    EXPECT_TRUE(run.withPrefix("dialog ").isEmpty()) << run.withPrefix("dialog ").join('\n').toStdString();
    Clock::time_point const killed = Clock::now();
    run.process.kill();
    ASSERT_TRUE(run.process.waitForFinished(10000));
    run.collect();
    // Everything it said was said before it died; one more word may be typed and not yet said.
    int const typed = run.countBy("main", Clock::time_point::max()) + 1;
    auto const mainWithheld = run.withheld("main", killed, withheldSpan);
    int const safe = run.countBy("main", killed - margin - mainWithheld);

    // main.tex: whole, and holding every word typed well before the kill.
    int length = 0;
    QByteArray const words = killWords('m', round, typed, true);
    EXPECT_TRUE(killWhole(killReadFile(main), before.left(anchor), words, before.mid(anchor), &length));
    EXPECT_GE(length, killWords('m', round, safe, true).size())
        << "round " << round << " of seed " << seed << ": typed " << typed << ", safe " << safe
        << ", the machine withheld " << mainWithheld.count() << " ms; lost the last "
        << run.lostBefore("main", killed, length,
                          [round](int n) { return killWords('m', round, n, true); })
        << " ms" << run.story(killed);

    // The untitled documents' autosaves: this round's note whole and recent, the texts offered
    // back at this launch kept as they were.
    offeredBack.clear();
    QString const autosaves = applicationFolder() + "/Autosave Information";
    QByteArray const noteWords = killWords('u', round, run.countBy("note", Clock::time_point::max()) + 1, false);
    auto const noteWithheld = run.withheld("note", killed, withheldSpan);
    int const noteSafe = run.countBy("note", killed - margin - noteWithheld);
    bool sawNote = false;
    for (QString const& name : QDir(autosaves).entryList({"Untitled-*"}, QDir::Files)) {
      QByteArray const text = killReadFile(autosaves + "/" + name);
      offeredBack.push_back(QString::fromUtf8(text));
      if (!earlierAutosaves.contains(name)) {
        sawNote = true;
        int noteLength = 0;
        EXPECT_TRUE(killWhole(text, {}, noteWords, "END.", &noteLength));
        EXPECT_GE(noteLength, killWords('u', round, noteSafe, false).size())
            << "round " << round << " of seed " << seed << ": the machine withheld "
            << noteWithheld.count() << " ms; lost the last "
            << run.lostBefore("note", killed, noteLength,
                              [round](int n) { return killWords('u', round, n, false); })
            << " ms" << run.story(killed);
      }
    }
    EXPECT_TRUE(sawNote) << "the new untitled document's autosave is missing";
  }
}

} // namespace
