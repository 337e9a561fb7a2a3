// The path members of hxc::String ("Path strings" in String.h) and the free functions of
// StringPath.h: taking paths apart and putting them together by their text alone.
//
// Only the home-folder lookup touches the system (the password database). The members
// follow the String threading rules; the free functions are stateless.
#include "common/core/StringPath.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace hxc {

namespace {

constexpr char32_t kSeparator = String::kDirectorySeparatorCharacter;

// Offsets of the last separator and of the last full stop; -1 when there is none.
struct LastMarks {
  int64_t separator = -1;
  int64_t dot = -1;
};

LastMarks lastMarks(String const& path) {
  LastMarks marks;
  path.iterateOverCodepoints(Range(0, path.length()), [&marks](uint64_t offset, char32_t c) {
    if (c == kSeparator) {
      marks.separator = static_cast<int64_t>(offset);
    } else if (c == U'.') {
      marks.dot = static_cast<int64_t>(offset);
    }
    return true;
  });
  return marks;
}

bool isDots(String const& component, uint64_t count) {
  if (component.length() != count) {
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (component.at(i) != U'.') {
      return false;
    }
  }
  return true;
}

bool startsWithSeparator(String const& path) {
  return path.length() > 0 && path.at(0) == kSeparator;
}

bool endsWithSeparator(String const& path) {
  return path.length() > 0 && path.at(path.length() - 1) == kSeparator;
}

} // namespace

String stringByJoiningPathComponents(std::vector<String> const& components) {
  String joined;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) {
      joined.appendCharacter(kSeparator);
    }
    joined.appendString(components[i]);
  }
  return joined;
}

String homeFolderPath() {
  long const suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (size_t(1) << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (error == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return String(found->pw_dir);
  }
  // A user id without an entry (a container run under an arbitrary id): the environment is
  // the only other witness. Without either, callers leave "~" unexpanded.
  char const* home = std::getenv("HOME");
  return home != nullptr ? String(home) : String();
}

void String::appendPathComponent(String const& component) {
  // A copy, so that appending a String to itself reads the text as it was.
  String const other = component;
  if (length() == 0) {
    *this = other;
    return;
  }
  if (other.length() == 0) {
    return;
  }
  bool const trailing = endsWithSeparator(*this);
  bool const leading = startsWithSeparator(other);
  if (trailing && leading) {
    appendString(other.substring(1, other.length() - 1));
  } else if (trailing || leading) {
    appendString(other);
  } else {
    appendCharacter(kSeparator);
    appendString(other);
  }
}

String String::stringByAppendingPathComponent(String const& component) const {
  String result = *this;
  result.appendPathComponent(component);
  return result;
}

std::vector<String> String::pathComponents() const {
  std::vector<String> components;
  int64_t runStart = -1;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t offset, char32_t c) {
    if (c != kSeparator) {
      if (runStart < 0) {
        runStart = static_cast<int64_t>(offset);
      }
    } else if (runStart >= 0) {
      components.push_back(
          substring(static_cast<uint64_t>(runStart), offset - static_cast<uint64_t>(runStart)));
      runStart = -1;
    }
    return true;
  });
  if (runStart >= 0) {
    components.push_back(
        substring(static_cast<uint64_t>(runStart), length() - static_cast<uint64_t>(runStart)));
  }
  return components;
}

String String::lastPathComponent() const {
  auto const start = static_cast<uint64_t>(lastMarks(*this).separator + 1);
  return start == 0 ? *this : substring(start, length() - start);
}

String String::stringByDeletingLastPathComponent() const {
  int64_t const separator = lastMarks(*this).separator;
  return separator > 0 ? substring(0, static_cast<uint64_t>(separator)) : String();
}

String String::pathExtension() const {
  LastMarks const marks = lastMarks(*this);
  if (marks.dot <= marks.separator) {
    return String();
  }
  auto const start = static_cast<uint64_t>(marks.dot + 1);
  return substring(start, length() - start);
}

String String::stringByDeletingPathExtension() const {
  LastMarks const marks = lastMarks(*this);
  // Scanning back, the separator was met first, or there is no dot, or the dot is the very
  // first code point of the path (a bare ".bashrc" keeps its name).
  if (marks.dot <= marks.separator || marks.dot == 0) {
    return *this;
  }
  return substring(0, static_cast<uint64_t>(marks.dot));
}

String String::stringByAppendingPathExtension(String const& extension) const {
  String result = *this;
  result.appendCharacter(U'.');
  result.appendString(extension);
  return result;
}

bool String::pathIsAbsolute() const {
  return startsWithSeparator(*this);
}

String String::stringByExpandingTilde() const {
  if (length() < 2 || at(0) != U'~' || at(1) != kSeparator) {
    return *this;
  }
  String expanded = homeFolderPath();
  if (expanded.length() == 0) {
    return *this;
  }
  expanded.appendPathComponent(substring(2, length() - 2));
  return expanded;
}

String String::stringBySimplifyingPath() const {
  if (length() == 1 && at(0) == kSeparator) {
    return *this;
  }
  String working = *this;
  if (length() > 0 && at(0) == U'~') {
    String home = homeFolderPath();
    if (home.length() > 0) {
      home.appendString(substring(1, length() - 1));
      working = home;
    }
  }
  // Dropping "." and cancelling each ".." against the nearest name before it gives what
  // removing the first ("name", "..") pair over and over gives.
  std::vector<String> kept;
  for (String const& component : working.pathComponents()) {
    if (isDots(component, 1)) {
      continue;
    }
    if (isDots(component, 2) && !kept.empty() && !isDots(kept.back(), 2)) {
      kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  String simplified = stringByJoiningPathComponents(kept);
  if (startsWithSeparator(working) && !startsWithSeparator(simplified)) {
    String rooted = String::directorySeparatorString();
    rooted.appendString(simplified);
    simplified = rooted;
  }
  if (endsWithSeparator(*this)) {
    simplified.appendCharacter(kSeparator);
  }
  return simplified;
}

String String::relativePathWithRespectTo(String const& path) const {
  // Components already ignore leading and trailing separators, so no trimming is needed.
  std::vector<String> const base = pathComponents();
  std::vector<String> const target = path.pathComponents();
  size_t common = 0;
  while (common < base.size() && common < target.size() && base[common] == target[common]) {
    ++common;
  }
  if (common == 0) {
    return path;
  }
  String relative;
  String const up("..");
  for (size_t k = common; k < base.size(); ++k) {
    relative.appendPathComponent(up);
  }
  for (size_t k = common; k < target.size(); ++k) {
    relative.appendPathComponent(target[k]);
  }
  return relative;
}

} // namespace hxc
