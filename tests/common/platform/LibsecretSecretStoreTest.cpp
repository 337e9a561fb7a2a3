// Tests of hxc::LibsecretSecretStore and of hxc::Keychain over it, each in a child process of
// its own (GLib keeps one session-bus connection per process): against a private D-Bus session
// with an unlocked GNOME keyring, with no bus at all, and with a bus that goes away. Every home
// and runtime folder points into the test's temporary folder; the user's keyring is never
// touched.
//
// A child role reports each failed check on standard error and exits 1; it exits 77 when no
// Secret Service answered, which the parent turns into a skip.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/platform/LibsecretSecretStore.h"
#include "common/system/Keychain.h"
#include "tests/common/core/PeerProcess.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace hxc {
namespace {

constexpr int kNoSecretService = 77;
constexpr char const* kService = "org.zendri.test.keychain";

// ---- In the child ----

// Collects failed checks; the role's exit code.
class Checks {
public:
  void expect(bool condition, std::string const& what) {
    if (!condition) {
      std::cerr << "check failed: " << what << std::endl;
      _failed = true;
    }
  }
  template <typename A, typename B>
  void expectEqual(A const& actual, B const& expected, std::string const& what) {
    if (!(actual == expected)) {
      std::ostringstream text;
      text << what << ": got '" << actual << "', expected '" << expected << "'";
      expect(false, text.str());
    }
  }
  [[nodiscard]] int exitCode() const { return _failed ? 1 : 0; }

private:
  bool _failed = false;
};

std::string messageOf(std::shared_ptr<BaseError<>> const& error) {
  return error ? error->message.getStdString() : "<no error>";
}

// True when some file under the folder holds the bytes: a secret must never reach a file in
// clear text.
bool someFileHolds(std::string const& folder, std::string const& bytes) {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_regular_file(ignored) && test::readText(it->path().string()).find(bytes) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void checkStore(Checks& checks, SecretStore& store) {
  String const key = "usér@exämple.org";
  String const secret = "pässwörd ✓ 𝄞 with spaces";
  checks.expectEqual(store.saveSecret(kService, key, "first"), 0, "first save");
  checks.expectEqual(store.saveSecret(kService, key, secret), 0, "second save");
  checks.expectEqual(store.saveSecret("org.zendri.other", key, "other service"), 0, "save under another service");
  auto const [read, status] = store.retrieveSecret(kService, key);
  checks.expectEqual(status, 0, "retrieve status");
  checks.expectEqual(read.getStdString(), secret.getStdString(), "the second secret replaced the first");
  if (peer::peerAvailable("command -v secret-tool >/dev/null && cat")) {
    auto const looked = peer::runPeer(std::string("secret-tool lookup service '") + kService + "' account '" +
                                          key.getStdString() + "'",
                                      "");
    checks.expectEqual(looked.output, secret.getStdString(), "secret-tool reads the same item");
  }
  checks.expectEqual(store.saveSecret(kService, String("a\0b", 3), "x"), SecretStore::kStatusParameterError,
                     "a key holding U+0000 is refused");
  checks.expectEqual(store.retrieveSecret(kService, "a").second, SecretStore::kStatusItemNotFound,
                     "nothing was stored under the cut-short key");
  checks.expectEqual(store.forgetSecret(kService, key), 0, "forget");
  checks.expectEqual(store.forgetSecret(kService, key), SecretStore::kStatusItemNotFound, "forget again");
  checks.expectEqual(store.retrieveSecret(kService, key).second, SecretStore::kStatusItemNotFound, "read forgotten");
  checks.expectEqual(store.retrieveSecret("org.zendri.other", key).first.getStdString(), std::string("other service"),
                     "the other service's item is untouched");
}

void checkKeychain(Checks& checks) {
  Keychain keychain;
  (void)keychain.safeInit(kService);
  checks.expectEqual(messageOf(keychain.secretForKey("never stored").second),
                     std::string("Secret not found in the keychain (-25300)."), "not-found message");
  checks.expect(keychain.rememberSecretForKey("token", "s3cret-value") == nullptr, "remember");
  checks.expectEqual(keychain.secretForKey("token").first.getStdString(), std::string("s3cret-value"), "read back");
  checks.expect(keychain.forgetSecretForKey("token") == nullptr, "forget through the keychain");
  int32_t status = 1;
  checks.expectEqual(_saveSecretForKey(kService, "primitive", "p"), 0, "primitive save");
  checks.expectEqual(_retrieveSecretForKey(kService, "primitive", status).getStdString(), std::string("p"), "primitive read");
  checks.expectEqual(status, 0, "primitive read status");
  checks.expectEqual(_forgetSecretForKey(kService, "primitive"), 0, "primitive forget");
  checks.expectEqual(_retrieveSecretForKey(kService, "primitive", status).getStdString(), std::string(), "forgotten");
  checks.expectEqual(status, SecretStore::kStatusItemNotFound, "primitive not-found status");
}

int roundTripRole(std::string const& home) {
  LibsecretSecretStore store;
  int32_t const first = store.retrieveSecret(kService, "probe").second;
  if (first == SecretStore::kStatusUnavailable) {
    std::cerr << "no Secret Service answered on the private session bus" << std::endl;
    return kNoSecretService;
  }
  Checks checks;
  checks.expectEqual(first, SecretStore::kStatusItemNotFound, "an unknown item is not found");
  checkStore(checks, store);
  checkKeychain(checks);
  checks.expect(!someFileHolds(home, "pässwörd ✓ 𝄞"), "no file holds the secret in clear text");
  return checks.exitCode();
}
HXC_TEST_CHILD_ROLE_REGISTER("libsecret-round-trip", roundTripRole);

int noBusRole(std::string const& home) {
  Checks checks;
  LibsecretSecretStore store;
  checks.expectEqual(store.saveSecret(kService, "key", "x"), SecretStore::kStatusUnavailable, "save");
  checks.expectEqual(store.retrieveSecret(kService, "key").second, SecretStore::kStatusUnavailable, "retrieve");
  checks.expectEqual(store.forgetSecret(kService, "key"), SecretStore::kStatusUnavailable, "forget");

  Keychain keychain;
  (void)keychain.safeInit(kService);
  checks.expectEqual(messageOf(keychain.rememberSecretForKey("key", "only-in-memory-secret")),
                     std::string("Secret could not be saved to keychain (-25291). It is kept in memory until the "
                                 "application quits."),
                     "remember reports the failure");
  checks.expectEqual(keychain.secretForKey("key").first.getStdString(), std::string("only-in-memory-secret"),
                     "the session keeps the secret");
  checks.expect(!someFileHolds(home, "only-in-memory-secret"), "no clear-text file holds the secret");
  checks.expectEqual(messageOf(keychain.forgetSecretForKey("key")),
                     std::string("Secret could not be cleared from the keychain (-25291)."), "forget reports");
  checks.expectEqual(messageOf(keychain.secretForKey("key").second),
                     std::string("Secret could not be retrieved from the keychain (-25291)."), "forgotten");
  return checks.exitCode();
}
HXC_TEST_CHILD_ROLE_REGISTER("libsecret-no-bus", noBusRole);

// Starts a session message bus on a socket in the home folder, and an unlocked keyring daemon
// on it; the bus daemon's process id, or -1.
pid_t startSessionWithKeyring(std::string const& home) {
  std::string const socket = home + "/session-bus";
  std::string const addressArgument = "--address=unix:path=" + socket;
  char const* arguments[] = {"dbus-daemon", "--session", "--nofork", addressArgument.c_str(), nullptr};
  pid_t daemon = -1;
  if (posix_spawnp(&daemon, "dbus-daemon", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0) {
    return -1;
  }
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
  if (std::system("printf test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null") != 0) {
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
    return -1;
  }
  return daemon;
}

int busLostRole(std::string const& home) {
  pid_t const daemon = startSessionWithKeyring(home);
  if (daemon < 0) {
    return kNoSecretService;
  }
  LibsecretSecretStore store;
  // A working Secret Service first, so that libsecret holds a live connection to the bus.
  if (store.saveSecret(kService, "key", "value") != SecretStore::kStatusSuccess) {
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
    return kNoSecretService;
  }
  Checks checks;
  checks.expectEqual(store.retrieveSecret(kService, "key").second, 0, "read while the bus is there");
  ::kill(daemon, SIGTERM);
  ::waitpid(daemon, nullptr, 0);
  // Each call meets the closed connection and must say so, neither crashing nor hanging.
  for (int attempt = 0; attempt < 3; ++attempt) {
    checks.expectEqual(store.retrieveSecret(kService, "key").second, SecretStore::kStatusUnavailable,
                       "after the bus went away");
  }
  return checks.exitCode();
}
HXC_TEST_CHILD_ROLE_REGISTER("libsecret-bus-lost", busLostRole);

// ---- In the parent ----

bool programExists(std::string const& name) {
  return peer::runPeer("command -v " + name + " >/dev/null && cat", "").status == 0;
}

// Ends, by process id, every process still running with the test's home folder in its
// environment: the bus and keyring daemons a child started (a keyring daemon activated by the
// bus may outlive it), also when the child itself ended early.
void endProcessesOfHome(std::string const& home) {
  std::string const marker = "HOME=" + home + std::string(1, '\0');
  std::error_code ignored;
  for (auto const& entry : fs::directory_iterator("/proc", ignored)) {
    std::string const name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid()) {
      continue;
    }
    std::string const environment = std::string(1, '\0') + test::readText(entry.path().string() + "/environ");
    if (environment.find(std::string(1, '\0') + marker) != std::string::npos) {
      ::kill(std::stoi(name), SIGTERM);
    }
  }
}

struct ChildRun {
  int exitCode = -1; // 128 + the signal when one ended it
  std::string log;   // standard output and error
};

// Runs the arguments with this process's environment less any session bus and display, plus the
// role of the current test and the extra variables; collects everything the child writes.
ChildRun runChild(std::vector<std::string> arguments, std::string const& role, std::string const& home,
                  std::vector<std::pair<std::string, std::string>> const& extra = {}) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string const text(*entry);
    std::string const name = text.substr(0, text.find('='));
    if (name != "DBUS_SESSION_BUS_ADDRESS" && name != "DISPLAY" && name != "WAYLAND_DISPLAY" &&
        name != "TSAN_OPTIONS" && name != "LSAN_OPTIONS" && name.rfind("GTEST_", 0) != 0 &&
        name.rfind("HXC_TEST_CHILD_", 0) != 0) {
      variables.push_back(text);
    }
  }
  // GLib synchronises its threads with raw futexes, which the sanitizers cannot see: under
  // ThreadSanitizer every hand-over inside the uninstrumented GLib, GIO and libsecret would
  // read as a race, and their process-lifetime singletons as leaks. Those libraries' own
  // reports are left out; ours still count.
  std::string const suppressions = home + "/sanitizer-suppressions.txt";
  test::writeText(suppressions,
                  "race:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libgobject-2.0.so\nrace:libsecret-1.so\n"
                  "called_from_lib:libglib-2.0.so\ncalled_from_lib:libgio-2.0.so\n"
                  "called_from_lib:libgobject-2.0.so\ncalled_from_lib:libsecret-1.so\n");
  std::string const leakSuppressions = home + "/leak-suppressions.txt";
  test::writeText(leakSuppressions, "leak:libglib-2.0.so\nleak:libgio-2.0.so\nleak:libgobject-2.0.so\n"
                                    "leak:libsecret-1.so\n");
  char const* tsanOptions = std::getenv("TSAN_OPTIONS");
  char const* lsanOptions = std::getenv("LSAN_OPTIONS");
  variables.push_back(std::string("TSAN_OPTIONS=") + (tsanOptions != nullptr ? tsanOptions : "") +
                      " suppressions=" + suppressions);
  variables.push_back(std::string("LSAN_OPTIONS=") + (lsanOptions != nullptr ? lsanOptions : "") +
                      " suppressions=" + leakSuppressions);
  variables.push_back("HXC_TEST_CHILD_ROLE=" + role);
  variables.push_back("HXC_TEST_CHILD_ARGUMENT=" + home);
  for (auto const& [name, value] : extra) {
    variables.push_back(name + "=" + value);
  }
  std::vector<char*> environment;
  for (auto& variable : variables) {
    environment.push_back(variable.data());
  }
  environment.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  std::string const logPath = home + "/child.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t child = -1;
  ChildRun run;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data()) == 0) {
    auto const outcome = test::waitForChild(child);
    run.exitCode = outcome.exited ? outcome.exitCode : 128 + outcome.signal;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.log = test::readText(logPath);
  endProcessesOfHome(home);
  return run;
}

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

std::string currentTestFilter() {
  auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

TEST(LibsecretSecretStore, StoresReadsAndForgetsThroughAPrivateSecretService) {
  if (!programExists("dbus-run-session") || !programExists("gnome-keyring-daemon")) {
    GTEST_SKIP() << "no private Secret Service can be started here: dbus-run-session (Debian package dbus-bin) "
                    "and gnome-keyring-daemon (gnome-keyring) are needed";
  }
  test::TestHomeFolder home;
  fs::create_directories(home.path("run"));
  fs::permissions(home.path("run"), fs::perms::owner_all);
  // The keyring daemon unlocks (or creates) the login keyring with the password on its input,
  // then this executable runs the role on the same private bus.
  std::string const script =
      "printf '%s' \"$HXC_TEST_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets "
      ">/dev/null || exit 77; exec \"$0\" \"$1\"";
  std::string const dbusRunSession = fs::path(peer::runPeer("command -v dbus-run-session | tr -d '\\n'; cat", "").output);
  auto const run = runChild({dbusRunSession, "--", "/bin/sh", "-c", script, selfPath(), currentTestFilter()},
                            "libsecret-round-trip", home.root(), {{"HXC_TEST_KEYRING_PASSWORD", "test-password"}});
  if (run.exitCode == kNoSecretService) {
    GTEST_SKIP() << "no Secret Service could be started on a private session bus:\n" << run.log;
  }
  EXPECT_EQ(run.exitCode, 0) << run.log;
}

// Guards against a fallback to a clear-text file, or a lost secret, where no Secret Service
// can be reached.
TEST(LibsecretSecretStore, WithoutABusTheKeychainKeepsTheSecretInMemoryOnlyAndReportsIt) {
  test::TestHomeFolder home;
  fs::create_directories(home.path("run"));
  auto const run = runChild({selfPath(), currentTestFilter()}, "libsecret-no-bus", home.root(),
                            {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path("no-bus-here")}});
  EXPECT_EQ(run.exitCode, 0) << run.log;
}

// Guards against a keychain whose bus went away taking the process or the caller with it: every
// later call answers "unavailable".
TEST(LibsecretSecretStore, AfterTheSessionBusWentAwayCallsAnswerUnavailable) {
  if (!programExists("dbus-daemon") || !programExists("gnome-keyring-daemon")) {
    GTEST_SKIP() << "no Secret Service can be started here: dbus-daemon (Debian package dbus-daemon) and "
                    "gnome-keyring-daemon (gnome-keyring) are needed";
  }
  test::TestHomeFolder home;
  fs::create_directories(home.path("run"));
  fs::permissions(home.path("run"), fs::perms::owner_all);
  auto const run = runChild({selfPath(), currentTestFilter()}, "libsecret-bus-lost", home.root());
  if (run.exitCode == kNoSecretService) {
    GTEST_SKIP() << "no Secret Service could be started on a private session bus:\n" << run.log;
  }
  EXPECT_EQ(run.exitCode, 0) << run.log;
}

} // namespace
} // namespace hxc
