// zd::LatexLogParserState and zd::LatexLogParser: the text log of one TeX run, read line by
// line into typeset issues with file and line, the set of files and fonts the run did not find
// and the stack of files open at each point. A parse can start from a kept state and read only
// the lines that follow it.
//
// The matching rules are process-wide constants built once (on hxc::Regex, never <regex>) and
// may be searched by several parses at once; one parse, its state and its maps are used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/String.h"
#include "core/typeset/ZendriTypesetIssue.h"

namespace zd {

class LatexLogParserState {
public:
  void safeInit();
  // A new state with the same position and copies of the collections; the issue objects are
  // shared, not duplicated.
  [[nodiscard]] std::shared_ptr<LatexLogParserState> copy() const;

  // Lines already consumed: the index of the next line to read.
  int64_t lineIndex = 0;
  // Bytes of the log's original form (UTF-8, or the raw bytes of a log that is not UTF-8) at
  // which the next line starts.
  uint64_t byteOffset = 0;
  std::set<hxc::String> missingFiles;
  // Input files opened and not yet closed; the last element is the current file.
  std::vector<hxc::String> fileStack;
  std::vector<std::shared_ptr<ZendriTypesetIssue>> issues;
};

class LatexLogParser {
public:
  // A log's bytes as text: valid UTF-8 is decoded as such; every byte of an invalid sequence
  // is read as Latin-1 (pdflatex writes raw 8-bit bytes). byteOffsets, when given, receives for
  // each code point its length in the original bytes.
  [[nodiscard]] static hxc::String decodeLogBytes(char const* bytes, uint64_t length,
                                                  std::vector<uint8_t>* byteLengths = nullptr);

  // Reads the lines from the state's lineIndex to the end.
  void parse();
  // One line and its 1-based number; true when the next line is not to be parsed.
  bool parseLine(hxc::String const& line, int64_t lineNumber);
  // Updates fileStack from the parentheses of the text.
  void parseStructureLine(hxc::String const& text);

  hxc::String logText;
  // When not empty, the length in bytes of each code point of logText in the log's original
  // form (see decodeLogBytes); offsets are then counted on those bytes. Empty: UTF-8 lengths.
  std::vector<uint8_t> codepointByteLengths;
  std::shared_ptr<LatexLogParserState> state;
  std::map<uint64_t, uint64_t> snapshotRequests;
  std::map<uint64_t, std::shared_ptr<LatexLogParserState>> savedStates;
  // The project's folder, when known: absolute paths inside it count as the project's files.
  // Issues are attributed to the innermost project file on the stack (relative paths are the
  // project's), not to a file of the TeX tree.
  hxc::String projectDirectory;

private:
  bool parseLineBytes(std::string_view line, int64_t lineNumber);
  void parseStructureBytes(std::string_view text);
  void amendContinuation(std::string_view line, int64_t lineNumber);
  [[nodiscard]] bool isProjectPath(hxc::String const& path) const;
  // Whether the innermost open file (placeholders aside) is the project's.
  [[nodiscard]] bool topFileIsProject() const;
  void addIssue(hxt::ETypesetIssueType type, hxc::String const& text, int64_t texLine, int64_t logLine,
                hxc::String const& file);
  [[nodiscard]] hxc::String currentFile() const;
  // An error's text, or, when it says a file was not found ("File `x' not found", "I can't
  // find file `x'") that the read rule refuses (hxt::readRefusal, below the project's folder),
  // "I can't read from file `x' (why)." instead: the file is there, and the run, whichever
  // route, was not let read it.
  [[nodiscard]] hxc::String errorText(hxc::String const& text);

  std::optional<std::string> _realProjectDirectory; // projectDirectory's real path, once asked
};

} // namespace zd
