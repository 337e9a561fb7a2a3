// zdtest::ZendriDrivenProcess: the application in a child process, driven through its standard
// input.
#include "tests/ui/cloud/ZendriDrivenProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>


namespace zdtest {

QString ZendriDrivenProcess::programFolder() { return QCoreApplication::applicationDirPath(); }

QProcessEnvironment ZendriDrivenProcess::homeEnvironment(QString const& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (QString const& name : environment.keys()) {
    if (name.startsWith("ZENDRI_") || name.startsWith("XDG_") || name.startsWith("HXTEST_")) environment.remove(name);
  }
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  environment.insert("HOME", home);
  environment.insert("PWD", home);
  environment.insert("TMPDIR", home + "/tmp");
  environment.insert("XDG_CONFIG_HOME", home + "/.config");
  environment.insert("XDG_DATA_HOME", home + "/.local/share");
  environment.insert("XDG_CACHE_HOME", home + "/.cache");
  environment.insert("XDG_STATE_HOME", home + "/.local/state");
  environment.insert("XDG_RUNTIME_DIR", home + "/run");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  return environment;
}

QString ZendriDrivenProcess::escaped(QString text) {
  text.replace('\\', QStringLiteral("\\\\"));
  text.replace('\n', QStringLiteral("\\n"));
  text.replace('\t', QStringLiteral("\\t"));
  return text;
}

ZendriDrivenProcess::ZendriDrivenProcess(Options options) : _options(std::move(options)) {
  QDir().mkpath(_options.home + "/tmp");
  QDir().mkpath(_options.home + "/run");
  QFile::setPermissions(_options.home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment environment = homeEnvironment(_options.home);
  QString preload = programFolder() + "/libzendri-driver.so";
  if (_options.refuseNetwork) {
    preload = programFolder() + "/libzendri-nonetwork.so:" + preload;
    environment.insert("ZENDRI_NETWORK_LOG", _options.home + "/network-requests.txt");
  }
  environment.insert("LD_PRELOAD", preload);
  environment.insert("ZENDRI_DRIVER", "1");
  for (auto const& [name, value] : _options.environment) environment.insert(name, value);
  _process = std::make_unique<QProcess>();
  _process->setProcessEnvironment(environment);
  _process->setWorkingDirectory(_options.home);
  _process->setProcessChannelMode(QProcess::MergedChannels);
  // A test binary killed outright (a ctest time-out) leaves no application running: it is told
  // to end in order (SIGTERM) when the thread that started it ends, the main thread.
  pid_t const starter = ::getpid();
  _process->setChildProcessModifier([starter] {
    (void)::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != starter) ::_exit(127); // the starter ended before the line above
  });
  _process->start(programFolder() + "/zendri", _options.arguments);
  _started = _process->waitForStarted(10000);
}

ZendriDrivenProcess::~ZendriDrivenProcess() {
  if (_process && _process->state() != QProcess::NotRunning) (void)terminate();
}

bool ZendriDrivenProcess::_readAnswer(DriverAnswer& answer, std::chrono::milliseconds timeout) {
  static QByteArray const marker("zendri-driver: ");
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    qsizetype end;
    while ((end = _buffer.indexOf('\n')) >= 0) {
      QByteArray const line = _buffer.left(end);
      _buffer.remove(0, end + 1);
      if (!line.startsWith(marker)) {
        _other += QString::fromUtf8(line) + '\n';
        continue;
      }
      QString const rest = QString::fromUtf8(line.mid(marker.size()));
      answer.ok = rest.startsWith("ok");
      QString text = rest.section(' ', 1);
      QString plain;
      for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
          QChar const next = text[++i];
          plain += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
        } else {
          plain += text[i];
        }
      }
      answer.text = plain;
      return true;
    }
    qint64 const left = timeout.count() - clock.elapsed();
    if (left <= 0 || _process->state() == QProcess::NotRunning) return false;
    if (_process->waitForReadyRead(static_cast<int>(std::min<qint64>(left, 200)))) _buffer += _process->readAll();
  }
}

DriverAnswer ZendriDrivenProcess::command(QStringList const& fields, std::chrono::milliseconds timeout) {
  DriverAnswer answer;
  if (!_started || _process->state() == QProcess::NotRunning) {
    answer.text = QStringLiteral("the application is not running");
    return answer;
  }
  // A waiting command answers only once its own bound (its last field, in seconds) is up: its
  // answer is awaited that long and a minute more, for a main loop kept busy meanwhile.
  if (fields.value(0).startsWith("wait-")) {
    bool number = false;
    double const seconds = fields.constLast().toDouble(&number);
    if (number) {
      timeout = std::max(timeout, std::chrono::milliseconds(static_cast<int64_t>((seconds + 60) * 1000)));
    }
  }
  _process->write((fields.join('\t') + '\n').toUtf8());
  _process->waitForBytesWritten(5000);
  if (!_readAnswer(answer, timeout)) {
    answer.ok = false;
    answer.text = _process->state() == QProcess::NotRunning ? QStringLiteral("the application ended")
                                                             : QStringLiteral("no answer in time");
  }
  return answer;
}

QString ZendriDrivenProcess::diagnostics() {
  QString text;
  if (_process && _process->state() != QProcess::NotRunning) {
    text += "alerts: " + command({"alerts"}, std::chrono::seconds(10)).text + '\n';
    text += "windows: " + command({"windows"}, std::chrono::seconds(10)).text + '\n';
    _buffer += _process->readAll();
  }
  text += "output:\n" + _other + QString::fromUtf8(_buffer);
  QFile log(_options.home + "/.local/share/Zendri/zendri-error-log.txt");
  if (log.open(QIODevice::ReadOnly)) {
    QStringList const lines = QString::fromUtf8(log.readAll()).split('\n');
    text += "error log (last lines):\n" + lines.mid(std::max<qsizetype>(0, lines.size() - 60)).join('\n');
  }
  return text;
}

int ZendriDrivenProcess::terminate(std::chrono::milliseconds timeout) {
  if (!_process || _process->state() == QProcess::NotRunning) return _process ? _process->exitCode() : -1;
  ::kill(static_cast<pid_t>(_process->processId()), SIGTERM);
  if (!_process->waitForFinished(static_cast<int>(timeout.count()))) {
    _process->kill();
    _process->waitForFinished(5000);
    return -1;
  }
  _other += QString::fromUtf8(_process->readAll());
  return _process->exitStatus() == QProcess::NormalExit ? _process->exitCode() : -1;
}

QStringList ZendriDrivenProcess::qtThreadWarnings() const {
  // Qt's own words for an object, timer or notifier touched off its thread.
  static QStringList const marks{"another thread", "different thread", "Timers cannot", "QObject::startTimer",
                                 "QObject::killTimer", "Socket notifiers cannot", "Cannot create children for a parent",
                                 "Cannot move objects", "Cannot send events to objects owned by a different thread"};
  QString text = _other + QString::fromUtf8(_buffer);
  QFile log(_options.home + "/.local/share/Zendri/zendri-error-log.txt");
  if (log.open(QIODevice::ReadOnly)) text += '\n' + QString::fromUtf8(log.readAll());
  QStringList found;
  for (QString const& line : text.split('\n')) {
    for (QString const& mark : marks) {
      if (line.contains(mark)) {
        found << line;
        break;
      }
    }
  }
  return found;
}

bool ZendriDrivenProcess::killAtOnce() {
  if (!_process || _process->state() == QProcess::NotRunning) return false;
  _process->kill(); // SIGKILL
  return _process->waitForFinished(30000);
}

QStringList ZendriDrivenProcess::networkRequests() const {
  QFile file(_options.home + "/network-requests.txt");
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

LoopbackServicesProcess::LoopbackServicesProcess(QStringList const& homes, QStringList const& projects, int seconds) {
  QStringList arguments;
  for (QString const& home : homes) arguments << "--home" << home;
  for (QString const& project : projects) arguments << "--project" << project;
  arguments << "--seconds" << QString::number(seconds);
  _process.setProcessChannelMode(QProcess::MergedChannels);
  // Tests freeze the services (SIGSTOP), so they run in a process group of their own. When a
  // group loses its last parent outside it in the session (the shell that started the test run
  // ends while the run goes on) and a process in it is stopped, the kernel hangs the group up
  // (SIGHUP, then SIGCONT): frozen in this process's group, the services ended by SIGHUP. In a
  // group of their own, this process is that parent for as long as they live. Out of its group,
  // they miss the signals sent to it (a terminal's Ctrl+C): they are told to end in order
  // (SIGTERM) when the thread that started them ends instead.
  pid_t const starter = ::getpid();
  _process.setChildProcessModifier([starter] {
    (void)::setpgid(0, 0);
    (void)::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != starter) ::_exit(127); // the starter ended before the line above
  });
  _process.start(ZendriDrivenProcess::programFolder() + "/zendri-loopback-services", arguments);
  _ready = _process.waitForStarted(10000) && _waitForLine("ready", 20000);
}

LoopbackServicesProcess::~LoopbackServicesProcess() {
  _process.write("quit\n");
  if (!_process.waitForFinished(10000)) {
    _process.kill();
    _process.waitForFinished(5000);
  }
}

QString LoopbackServicesProcess::report() {
  bool const ended = _process.state() == QProcess::NotRunning || _process.waitForFinished(200);
  QString text = "The loopback services said:\n" + _output + QString::fromUtf8(_process.readAll());
  if (ended) {
    // For a crash, Qt gives the number of the signal as the exit code: SIGKILL from outside, a
    // fault of their own or an abort tell different stories.
    int const code = _process.exitCode();
    text += _process.exitStatus() == QProcess::CrashExit
                ? QString("and ended before the test, by signal %1 (%2)\n").arg(code).arg(QString::fromUtf8(::strsignal(code)))
                : QString("and ended before the test, with status %1\n").arg(code);
  }
  return text;
}

bool LoopbackServicesProcess::endsInOrderWithin(int milliseconds) {
  if (_process.state() != QProcess::NotRunning && !_process.waitForFinished(milliseconds)) {
    return false;
  }
  _output += QString::fromUtf8(_process.readAll());
  return _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
}

bool LoopbackServicesProcess::signal(int number) {
  return _process.state() == QProcess::Running && ::kill(static_cast<pid_t>(_process.processId()), number) == 0;
}

bool LoopbackServicesProcess::command(QString const& line) {
  _process.write((line + '\n').toUtf8());
  return _waitForLine(line, 5000);
}

bool LoopbackServicesProcess::_waitForLine(QString const& line, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    while (_process.canReadLine()) {
      QString const read = QString::fromUtf8(_process.readLine()).trimmed();
      _output += read + '\n';
      if (read == line) return true;
    }
    if (!_process.waitForReadyRead(200) && _process.state() == QProcess::NotRunning) return false;
  }
  return false;
}

} // namespace zdtest
