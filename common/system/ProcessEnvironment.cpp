// The process environment, login-shell variables through a ZDTask, the computer name and the
// SIGPIPE disposition.
#include "common/system/ProcessEnvironment.h"

#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "common/core/CharacterSet.h"
#include "common/core/Encoding.h"
#include "common/core/Streams.h"
#include "common/platform/ZDTask.h"

extern char** environ;

namespace hxc {

namespace {

// The name arrives as "$1", so no text of it is ever read as shell syntax; the quotes keep the
// value's own spaces and wildcard characters from being split or expanded.
constexpr char const* kLoginShellScript =
    "source \"$HOME/.bash_profile\" > /dev/null; printf '%s\\n' \"${!1}\"";

// The system hands out bytes; UTF-8 is the rule, and ISO Latin 1 takes any byte, so text in
// another encoding still arrives (altered) rather than vanishing.
String stringFromSystemBytes(char const* bytes, std::size_t count) {
  auto decoded = String::stringFromBytesWithEncoding(bytes, count, Encoding::UTF8);
  if (decoded.second) {
    return decoded.first;
  }
  return String::stringFromBytesWithEncoding(bytes, count, Encoding::ISOLatin1).first;
}

String hostName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) == 0 && buffer[0] != '\0') {
    return stringFromSystemBytes(buffer, std::strlen(buffer));
  }
  struct utsname names {};
  if (::uname(&names) == 0 && names.nodename[0] != '\0') {
    return stringFromSystemBytes(names.nodename, ::strnlen(names.nodename, sizeof names.nodename));
  }
  return String();
}

bool isNameStart(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'_'; }

} // namespace

std::map<String, String> processEnvironment() {
  std::map<String, String> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    char const* text = *entry;
    char const* equals = std::strchr(text, '=');
    if (equals == nullptr) {
      continue;
    }
    environment[stringFromSystemBytes(text, static_cast<std::size_t>(equals - text))] =
        stringFromSystemBytes(equals + 1, std::strlen(equals + 1));
  }
  return environment;
}

bool isShellVariableName(String const& name) {
  if (name.length() == 0 || !isNameStart(name.at(0))) {
    return false;
  }
  for (uint64_t i = 1; i < name.length(); ++i) {
    char32_t const c = name.at(i);
    if (!isNameStart(c) && !(c >= U'0' && c <= U'9')) {
      return false;
    }
  }
  return true;
}

String environmentVariableValueForKey(String const& key) {
  if (!isShellVariableName(key)) {
    return String();
  }
  ZDTask task(String("/bin/bash"), String(), false, std::nullopt,
              std::vector<String>{String("-c"), String(kLoginShellScript), String("bash"), key});
  (void)task.execute(); // a failing profile still lets the printf run; only the text counts
  if (task.launchError()) {
    return String();
  }
  return task.output().stringByTrimming(CharacterSet::whitespaceNewlineSet());
}

String pathEnvironmentVariable() { return environmentVariableValueForKey(String("PATH")); }

String const& computerName() {
  static String const name = [] {
    String found = hostName();
    if (found.length() == 0) {
      cerr << "computerName(): unable to determine computer name\n";
      cerr.flush();
      return String("default");
    }
    return found;
  }();
  return name;
}

void ignoreSigPipeThisThread() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  (void)::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace hxc
