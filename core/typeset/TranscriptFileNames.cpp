// zd::forEachTranscriptFileName: the names of the files a TeX transcript says its run opened.
#include "core/typeset/TranscriptFileNames.h"

#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/core/RegularFile.h"

namespace zd {

namespace {

// Where a name ends for good, and where a reading through blanks may go on.
bool transcriptNameEnds(char c) {
  return std::string_view("()<>[]{},\r\n\t\"").find(c) != std::string_view::npos;
}
constexpr int kMostBlanksInAName = 8;

} // namespace

bool forEachTranscriptFileName(hxc::String const& transcriptPath,
                               std::function<void(hxc::String const& name)> const& visit,
                               bool throughBlanks) {
  std::string const path = transcriptPath.getStdString();
  if (!hxc::nonRegularFileKindAtPath(path.c_str()).empty()) {
    return false; // a named pipe there would block the open
  }
  std::ifstream log(path, std::ios::binary);
  if (!log) {
    return false;
  }
  // A name runs from "(" or "<" to its hard end (or the blank past the most a name may hold);
  // its readings end before each blank and at its end. A name ends at an ASCII character, so its
  // bytes decode alone as they would in the whole text.
  std::string name;
  int blanks = 0;
  bool naming = false;
  auto const named = [&] {
    naming = false;
    std::string_view whole(name);
    if (whole.starts_with("use ")) {
      whole.remove_prefix(4); // "<use pic.png>": an image used again
    }
    while (!whole.empty() && whole.back() == ' ') {
      whole.remove_suffix(1);
    }
    for (size_t at = 0; at <= whole.size(); ++at) {
      if (at == whole.size() || whole[at] == ' ') {
        if (at > 0) {
          visit(hxc::String::stringFromUTF8WithLatin1Fallback(whole.data(), at));
        }
        if (!throughBlanks) {
          return;
        }
      }
    }
  };
  std::vector<char> block(size_t(1) << 16);
  while (log.read(block.data(), static_cast<std::streamsize>(block.size())) || log.gcount() > 0) {
    for (char const c : std::span<char const>(block.data(), static_cast<size_t>(log.gcount()))) {
      if (naming) {
        bool const blank = c == ' ';
        if (!transcriptNameEnds(c) && !(blank && ++blanks > kMostBlanksInAName)) {
          name += c;
          continue;
        }
        named();
      }
      if (c == '(' || c == '<') {
        naming = true;
        name.clear();
        blanks = 0;
      }
    }
  }
  if (naming) {
    named();
  }
  return !log.bad();
}

bool forEachRecordedInput(hxc::String const& recorderPath,
                          std::function<void(hxc::String const& name)> const& visit) {
  std::ifstream recorder(recorderPath.getStdString(), std::ios::binary);
  if (!recorder) {
    return false;
  }
  for (std::string line; std::getline(recorder, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.starts_with("INPUT ") && line.size() > 6) {
      visit(hxc::String::stringFromUTF8WithLatin1Fallback(line.data() + 6, line.size() - 6));
    }
  }
  return !recorder.bad();
}

bool forEachBibliographyInput(hxc::String const& transcriptPath,
                              std::function<void(hxc::String const& name)> const& visit) {
  std::ifstream transcript(transcriptPath.getStdString(), std::ios::binary);
  if (!transcript) {
    return false;
  }
  auto const named = [&](std::string const& name) {
    if (!name.empty() && name.find("://") == std::string::npos) {
      visit(hxc::String::stringFromUTF8WithLatin1Fallback(name.data(), name.size()));
    }
  };
  for (std::string line; std::getline(transcript, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // bibtex: "The style file: plain.bst", "Database file #1: refs.bib".
    if (line.starts_with("The style file: ")) {
      named(line.substr(16));
    } else if (line.starts_with("Database file #")) {
      if (std::size_t const colon = line.find(": "); colon != std::string::npos) {
        named(line.substr(colon + 2));
      }
    } else if (std::size_t const source = line.find(" data source '");
               source != std::string::npos && line.find("> INFO - Found ") != std::string::npos &&
               line.size() > source + 15 && line.back() == '\'') {
      // biber: "[183] bibtex.pm:1518> INFO - Found BibTeX data source 'refs.bib'".
      named(line.substr(source + 14, line.size() - source - 15));
    }
  }
  return !transcript.bad();
}

} // namespace zd
