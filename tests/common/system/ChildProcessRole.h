// Child processes for tests that need a second process (a decision made once per process, a
// process killed at a random point, two processes sharing a folder). The child is this test
// executable itself, started with posix_spawn (safe in a threaded process, and under the
// thread sanitizer, unlike a bare fork) and the variable HXC_TEST_CHILD_ROLE naming a role; a
// global test environment runs that role before any test and exits with its result.
//
// A role is registered at static-initialisation time with HXC_TEST_CHILD_ROLE_REGISTER; it runs
// in a fresh process with the environment the parent handed over.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace hxc::test {

using ChildRoleFunction = int (*)(std::string const& argument);

inline std::map<std::string, ChildRoleFunction>& childRoles() {
  static std::map<std::string, ChildRoleFunction> roles;
  return roles;
}

struct ChildRoleRegistration {
  ChildRoleRegistration(char const* name, ChildRoleFunction function) {
    childRoles()[name] = function;
  }
};

#define HXC_TEST_CHILD_ROLE_REGISTER(name, function)                                               \
  static ::hxc::test::ChildRoleRegistration const childRoleRegistration_##function(name, function)

class ChildRoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    char const* const role = std::getenv("HXC_TEST_CHILD_ROLE");
    if (role == nullptr) {
      return;
    }
    auto const found = childRoles().find(role);
    char const* const argument = std::getenv("HXC_TEST_CHILD_ARGUMENT");
    int const code =
        found == childRoles().end() ? 125 : found->second(argument != nullptr ? argument : "");
    std::fflush(nullptr);
    _exit(code);
  }
};

inline ::testing::Environment* const childRoleEnvironment =
    ::testing::AddGlobalTestEnvironment(new ChildRoleEnvironment);

struct ChildOutcome {
  bool exited = false; // ended by exit or return
  int exitCode = -1;   // when exited
  int signal = 0;      // when ended by a signal
};

// Starts this executable in the role, with the current environment plus the role's variables and
// the extra ones given (which replace variables of the same name). Standard output is discarded;
// standard error is kept for diagnosis. Answers the child's process id, or -1.
inline pid_t spawnChildRole(std::string const& role, std::string const& argument,
                            std::vector<std::pair<std::string, std::string>> const& extra = {}) {
  // Replaced by the role's and the extra ones; the child runs the one current test, so
  // sharding must not filter it out.
  std::vector<std::string> dropped = {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS",
                                      "HXC_TEST_CHILD_ROLE", "HXC_TEST_CHILD_ARGUMENT"};
  for (auto const& variable : extra) {
    dropped.push_back(variable.first);
  }
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string const text(*entry);
    std::string const name = text.substr(0, text.find('='));
    if (std::find(dropped.begin(), dropped.end(), name) == dropped.end()) {
      variables.push_back(text);
    }
  }
  variables.push_back("HXC_TEST_CHILD_ROLE=" + role);
  variables.push_back("HXC_TEST_CHILD_ARGUMENT=" + argument);
  for (auto const& [name, value] : extra) {
    variables.push_back(name + "=" + value);
  }
  std::vector<char*> environment;
  for (std::string& variable : variables) {
    environment.push_back(variable.data());
  }
  environment.push_back(nullptr);

  ::testing::TestInfo const* const current =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = "--gtest_filter=";
  filter +=
      current != nullptr ? std::string(current->test_suite_name()) + "." + current->name() : "*";
  std::string program = "/proc/self/exe";
  std::vector<char*> arguments = {program.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int const result =
      posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? child : -1;
}

inline ChildOutcome waitForChild(pid_t child) {
  ChildOutcome outcome;
  int status = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != child) {
    return outcome;
  }
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

inline ChildOutcome
runChildRole(std::string const& role, std::string const& argument,
             std::vector<std::pair<std::string, std::string>> const& extra = {}) {
  pid_t const child = spawnChildRole(role, argument, extra);
  if (child < 0) {
    return ChildOutcome{};
  }
  return waitForChild(child);
}

} // namespace hxc::test
