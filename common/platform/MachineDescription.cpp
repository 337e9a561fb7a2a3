// The kernel and os-release look-ups behind MachineDescription.h.
#include "common/platform/MachineDescription.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace hxc {

namespace {

// One value of an os-release assignment, unquoted and unescaped.
std::string unquotedValue(std::string_view raw) {
  // Only a quote in first position starts quoting; a bare value is returned as it stands,
  // backslashes included.
  if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) {
    return std::string(raw);
  }
  char const quote = raw.front();
  std::string value;
  for (size_t i = 1; i < raw.size(); ++i) {
    char const c = raw[i];
    // The first unescaped matching quote ends the value and whatever follows it is dropped; with
    // no closing quote the value runs to the end of the line.
    if (c == quote) {
      break;
    }
    // Inside double quotes a backslash vanishes only before these four characters: a\$b gives a$b,
    // while a\nb keeps its backslash. The bounds check leaves a backslash in last place as a
    // literal.
    if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
      char const next = raw[i + 1];
      if (next == '"' || next == '\\' || next == '$' || next == '`') {
        value.push_back(next);
        ++i;
        continue;
      }
    }
    value.push_back(c);
  }
  return value;
}

// The map owns copies of keys and values, so it may outlive the text.
std::map<std::string, std::string> osReleaseAssignments(std::string_view text) {
  std::map<std::string, std::string> assignments;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    // Advanced before the checks below, so that a skipped line cannot stall the loop; after a last
    // line without a newline it passes the size and ends it.
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      line.remove_prefix(1);
    }
    // Dropping '\r' keeps CRLF text from leaving it at the end of a bare value.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    size_t const equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos || equals == 0) {
      continue;
    }
    // The first assignment of a key wins, as it would for a reader that stops at the first.
    assignments.emplace(std::string(line.substr(0, equals)),
                        unquotedValue(line.substr(equals + 1)));
  }
  return assignments;
}

// A file that cannot be opened and an empty one both give an empty string, which is what sends the
// caller on to its second path.
std::string fileText(char const* path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    return std::string();
  }
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

} // namespace

String osReleaseSystemName(std::string_view osReleaseText) {
  auto const assignments = osReleaseAssignments(osReleaseText);
  // An absent key and an empty value look alike here, so PRETTY_NAME="" also falls through to
  // NAME.
  auto const value = [&assignments](char const* key) {
    auto const found = assignments.find(key);
    return found == assignments.end() ? std::string() : found->second;
  };
  std::string const pretty = value("PRETTY_NAME");
  if (!pretty.empty()) {
    return String(pretty);
  }
  std::string const name = value("NAME");
  std::string const version = value("VERSION");
  if (!name.empty() && !version.empty()) {
    return String(name + " " + version);
  }
  // A VERSION without a NAME is not used: the result is then empty.
  return String(name);
}

String platformMachineClass() {
  utsname names{};
  if (uname(&names) != 0) {
    return String();
  }
  return String(names.machine);
}

String platformOSVersionDescription() {
  utsname names{};
  // Stands alone when uname fails, giving "<system name> (Linux)" or just "Linux".
  std::string kernel = "Linux";
  if (uname(&names) == 0) {
    kernel = std::string(names.sysname) + " " + names.release;
  }
  std::string text = fileText("/etc/os-release");
  if (text.empty()) {
    text = fileText("/usr/lib/os-release");
  }
  String const system = osReleaseSystemName(text);
  if (system.length() == 0) {
    return String(kernel);
  }
  String description = system;
  description.appendString(String(" (" + kernel + ")"));
  return description;
}

} // namespace hxc
