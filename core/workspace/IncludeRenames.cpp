// zd::includeRenamesInText: the include lines that name a moved file, and their new names.
#include "core/workspace/IncludeRenames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

namespace zd {

namespace {

namespace fs = std::filesystem;

// The characters (code points) of UTF-8 text before the byte offset.
unsigned long includeRenamesCharacters(std::string const& text, size_t end) {
  unsigned long count = 0;
  for (size_t i = 0; i < end && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

// Where a comment starts on the line that holds the offset: an unescaped %, or npos.
bool includeRenamesInComment(std::string const& text, size_t at) {
  size_t const start = text.rfind('\n', at == 0 ? 0 : at - 1);
  size_t i = start == std::string::npos ? 0 : start + 1;
  for (; i < at; ++i) {
    if (text[i] == '\\') {
      ++i; // \% is a per cent sign
    } else if (text[i] == '%') {
      return true;
    }
  }
  return false;
}

// The name as a path of the moved file, or empty when it names something else.
fs::path includeRenamesTarget(fs::path const& named, fs::path const& from, bool fromIsFolder) {
  std::array<fs::path, 2> const candidates{named, fs::path(named.string() + ".tex")};
  for (auto const& candidate : candidates) {
    fs::path const normal = candidate.lexically_normal();
    if (!fromIsFolder && normal == from) {
      return normal;
    }
    if (fromIsFolder) {
      fs::path const inside = normal.lexically_relative(from);
      if (!inside.empty() && *inside.begin() != ".." && inside != ".") {
        return normal;
      }
    }
  }
  return {};
}

} // namespace

std::vector<IncludeRename> includeRenamesInText(hxc::String const& text, hxc::String const& folder,
                                                hxc::String const& from, hxc::String const& to, bool fromIsFolder) {
  std::vector<IncludeRename> renames;
  std::string const source = text.getStdString();
  fs::path const base = fs::path(folder.getStdString()).lexically_normal();
  fs::path const oldPath = fs::path(from.getStdString()).lexically_normal();
  fs::path const newPath = fs::path(to.getStdString()).lexically_normal();
  if (base.empty() || oldPath.empty() || newPath.empty() || oldPath == newPath) {
    return renames;
  }
  for (std::string_view const command : {std::string_view("\\input"), std::string_view("\\include"),
                                         std::string_view("\\subfile")}) {
    for (size_t at = source.find(command); at != std::string::npos; at = source.find(command, at + 1)) {
      size_t open = at + command.size();
      // \input is not \inputencoding, \include not \includegraphics.
      if (open < source.size() && std::isalpha(static_cast<unsigned char>(source[open]))) {
        continue;
      }
      while (open < source.size() && (source[open] == ' ' || source[open] == '\t')) {
        ++open;
      }
      if (open >= source.size() || source[open] != '{') {
        continue;
      }
      size_t const close = source.find_first_of("}\n", open + 1);
      if (close == std::string::npos || source[close] != '}' || includeRenamesInComment(source, at)) {
        continue;
      }
      std::string const name = source.substr(open + 1, close - open - 1);
      if (name.empty() || name.find_first_of("\\#{") != std::string::npos) {
        continue; // a name made by a macro is not ours to rewrite
      }
      fs::path const named = fs::path(name).is_absolute() ? fs::path(name) : base / name;
      fs::path const target = includeRenamesTarget(named, oldPath, fromIsFolder);
      if (target.empty()) {
        continue;
      }
      fs::path moved = fromIsFolder ? newPath / target.lexically_relative(oldPath) : newPath;
      // The name keeps its form: absolute or relative, with or without ".tex".
      bool const bare = fs::path(name).extension().empty() && target.extension() == ".tex";
      if (bare && moved.extension() == ".tex") {
        moved.replace_extension();
      }
      std::string replacement = fs::path(name).is_absolute() ? moved.string() : moved.lexically_relative(base).string();
      if (replacement.empty() || replacement.find_first_of("{}%#\\") != std::string::npos) {
        continue;
      }
      IncludeRename rename;
      unsigned long const start = includeRenamesCharacters(source, open + 1);
      rename.range = hxc::Range(start, includeRenamesCharacters(source, close) - start);
      rename.oldName = hxc::String(name);
      rename.newName = hxc::String(replacement);
      rename.line = 1;
      for (size_t i = 0; i < at; ++i) {
        rename.line += source[i] == '\n' ? 1 : 0;
      }
      renames.push_back(rename);
    }
  }
  std::sort(renames.begin(), renames.end(),
            [](IncludeRename const& a, IncludeRename const& b) { return a.range.location < b.range.location; });
  return renames;
}

} // namespace zd
