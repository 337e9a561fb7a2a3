// The application as a person starts it, in a process of its own, for end-to-end tests: `zendri`
// from the build folder with a private home (its own configuration, data, cache and runtime
// folders, so two of them are two installations), in the release build mode, on the offscreen
// platform, with the driver preloaded (tools/ZendriDriver.cpp): commands go to its standard
// input and each answer comes back as one line. Optionally every network request it makes is
// refused and recorded (tests/support/NoNetwork.cpp).
//
// The process is asked to end (SIGTERM, the application's orderly end) when the object goes, and
// killed when it has not ended within the time given; it is also asked to end when the test
// process ends without ending it (killed outright). Main thread only.
//
// zdtest::LoopbackServicesProcess: the loopback services (zendri-loopback-services) for private
// homes, in a child process of a process group of its own, ended with the object or with the
// thread that made it (it also ends by itself).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace zdtest {

struct DriverAnswer {
  bool ok = false;
  QString text; // escapes undone
  [[nodiscard]] QStringList fields() const { return text.split('\t'); }
};

class ZendriDrivenProcess {
public:
  struct Options {
    QString home;                                  // made when missing
    QStringList arguments;                         // files and URLs to open
    bool refuseNetwork = false;                    // record and refuse every network request
    std::map<QString, QString> environment;        // more variables
  };

  explicit ZendriDrivenProcess(Options options);
  ~ZendriDrivenProcess();
  ZendriDrivenProcess(ZendriDrivenProcess const&) = delete;
  ZendriDrivenProcess& operator=(ZendriDrivenProcess const&) = delete;

  [[nodiscard]] bool started() const { return _started; }
  [[nodiscard]] qint64 processId() const { return _process ? _process->processId() : 0; }
  // One command (its fields joined by tabs, the last one escaped); the answer, or a failed one
  // naming the time-out or the end of the process.
  DriverAnswer command(QStringList const& fields, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // SIGTERM, then waits; the exit code, or -1 when it had to be killed.
  int terminate(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // SIGKILL, as a crash ends it: nothing of its own end runs. False when it was not running or
  // did not end.
  bool killAtOnce();
  // What the program wrote besides the driver's answers.
  [[nodiscard]] QString const& otherOutput() const { return _other; }
  // The lines of what the program wrote and of its error log in which Qt says that an object
  // or a timer was used from a thread it does not belong to.
  [[nodiscard]] QStringList qtThreadWarnings() const;
  // For a failed step: the alerts and windows shown now, what the program wrote, and the end of
  // its error log (where its own diagnostic lines go).
  [[nodiscard]] QString diagnostics();
  // The network requests recorded (refuseNetwork), one a line.
  [[nodiscard]] QStringList networkRequests() const;
  [[nodiscard]] QString const& home() const { return _options.home; }

  // The folder holding the programs (the test binary's own).
  [[nodiscard]] static QString programFolder();
  // The environment of a private home: HOME, the XDG folders and TMPDIR below it, nothing of the
  // caller's deployment (ZENDRI_*), no session bus, the release build mode.
  [[nodiscard]] static QProcessEnvironment homeEnvironment(QString const& home);
  // Text as the driver reads it: backslashes, line feeds and tabs escaped.
  [[nodiscard]] static QString escaped(QString text);

private:
  bool _readAnswer(DriverAnswer& answer, std::chrono::milliseconds timeout);

  Options _options;
  std::unique_ptr<QProcess> _process;
  QByteArray _buffer;
  QString _other;
  bool _started = false;
};

class LoopbackServicesProcess {
public:
  explicit LoopbackServicesProcess(QStringList const& homes, QStringList const& projects = {}, int seconds = 240);
  ~LoopbackServicesProcess();
  LoopbackServicesProcess(LoopbackServicesProcess const&) = delete;
  LoopbackServicesProcess& operator=(LoopbackServicesProcess const&) = delete;

  [[nodiscard]] bool ready() const { return _ready; }
  // "offline N" / "online N": the N-th home's collaboration connection goes down or up.
  bool command(QString const& line);
  // A signal to the services' process (SIGSTOP freezes every service at once, SIGCONT thaws it).
  bool signal(int number);
  // For a failed test: what the services printed, and whether and how they ended.
  [[nodiscard]] QString report();
  [[nodiscard]] QString const& output() const { return _output; }
  [[nodiscard]] qint64 processId() const { return _process.processId(); }
  // Waits up to the bound for the services to end; whether they ended in order (status 0).
  [[nodiscard]] bool endsInOrderWithin(int milliseconds);

private:
  bool _waitForLine(QString const& line, int milliseconds);

  QProcess _process;
  QString _output;
  bool _ready = false;
};

} // namespace zdtest
