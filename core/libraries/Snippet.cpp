/*
 * Parses a snippet file into a Snippet in one pass. snippetWithPath reads and decodes the bytes,
 * derives the name from the path and hands both to init, which cuts the text into non-blank lines
 * and reads them as headers until one opens the body. A file that cannot be used ends in a null
 * pointer, whereas a stray line without "=" is logged and skipped, and an unknown key is ignored
 * silently.
 */
#include "core/libraries/Snippet.h"

#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"

namespace zd {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The predicate lets one routine serve both full whitespace and the narrower blank-or-tab trimming
// of names. Text made up of dropped characters gives the empty string, as begin then meets end.
std::string trimmed(std::string const& text, bool (*drop)(char) = isSpace) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && drop(text[begin])) {
    ++begin;
  }
  while (end > begin && drop(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string lowerCased(std::string const& text) { return hxc::String(text).lowercase().getStdString(); }

} // namespace

hxc::String Snippet::nameForPath(hxc::String const& path) {
  std::string name = path.lastPathComponent().getStdString();
  std::size_t const dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) {
    name.resize(dot);
  }
  return hxc::String(trimmed(name, isBlankOrTab));
}

std::shared_ptr<Snippet> Snippet::snippetWithPath(hxc::String const& path, hxc::PlatformEncoding encoding) {
  std::shared_ptr<hxc::Data> const data = hxc::readFromPath(path);
  // A failed read is folded into the decoded flag, so unreadable and undecodable files leave by
  // the same branch below.
  auto [text, decoded] = data ? hxc::String::stringFromDataWithPlatformEncoding(data, encoding)
                              : std::pair<hxc::String, bool>(hxc::String(), false);
  if (!decoded) {
    hxc::cerr << "Snippet::snippetWithPath(): unable to open file at path " << path << "\n" << std::flush;
    return nullptr;
  }
  auto snippet = std::make_shared<Snippet>();
  if (auto error = snippet->init(nameForPath(path), text)) {
    hxc::cerr << "Snippet::snippetWithPath(): error in snippet at path " << path << ": " << error->message << "\n"
              << std::flush;
    return nullptr;
  }
  return snippet;
}

std::shared_ptr<hxc::BaseError<>> Snippet::init(hxc::String const& name, hxc::String const& contents) {
  if (name.length() == 0) {
    return hxc::makeError("Snippet::init(): name is of zero length");
  }
  if (contents.length() == 0) {
    return hxc::makeError("Snippet::init(): contents is of zero length");
  }
  // Lines cut at line feeds only, each keeping its own; blank lines go wherever they stand.
  std::string const text = contents.getStdString();
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t const feed = text.find('\n', start);
    // Keeping the feed in the piece lets the body be rebuilt by plain concatenation: "a\nb" is cut
    // into "a\n" and "b".
    std::size_t const end = feed == std::string::npos ? text.size() : feed + 1;
    std::string line = text.substr(start, end - start);
    if (!trimmed(line).empty()) {
      lines.push_back(std::move(line));
    }
    start = end;
  }
  std::string insert;
  std::string group;
  std::string hotkey;
  std::string autocomplete;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string const& line = lines[i];
    // Blank lines were dropped above, so a first character exists. Only the first column counts:
    // an indented "%" starts no comment.
    if (line[0] == '%') {
      continue;
    }
    std::size_t const equals = line.find('=');
    if (equals == std::string::npos) {
      hxc::cerr << "ZDSnippet: spare line found when parsing " << name << " " << line << (line.back() == '\n' ? "" : "\n") << std::flush;
      continue;
    }
    std::string key;
    // Separators and letter case do not matter in keys: "Insert-At Cursor" and "insert_at_cursor"
    // both end up as "insertatcursor".
    for (char c : line.substr(0, equals)) {
      if (c != ' ' && c != '-' && c != '_' && c != '\t') {
        key += c;
      }
    }
    key = trimmed(lowerCased(key));
    std::string value = trimmed(line.substr(equals + 1));
    bool const body = value.empty();
    if (body) {
      // Body lines are joined raw, so indentation, further "=" signs and lines starting with "%"
      // survive.
      for (std::size_t j = i + 1; j < lines.size(); ++j) {
        value += lines[j];
      }
    }
    if (key == "insertatcursor") {
      insert = value;
    } else if (key == "group") {
      group = value;
    } else if (key == "ctrlkey") {
      hotkey = value;
    } else if (key == "autocompletename") {
      autocomplete = value;
    }
    // The body has consumed the remaining lines, so headers must stand before it, even when its
    // key is unknown. Among repeated headers the last one wins.
    if (body) {
      break;
    }
  }
  group = trimmed(group);
  _groupName = hxc::String(group.empty() ? std::string("Other") : group);
  _name = hxc::String(trimmed(name.getStdString()));
  _hotkey = hxc::String(trimmed(lowerCased(hotkey)));
  // Not trimmed here, unlike the other fields: a body keeps its leading indentation and final line
  // feed.
  _insert = hxc::String(insert);
  _autocompleteName = hxc::String(trimmed(autocomplete));
  return nullptr;
}

} // namespace zd
