// The TeX log parser: issues, missing files and the stack of open files, line by line.
//
// Every pattern runs on hxc::Regex (PCRE2) over the UTF-8 bytes of one line, only after its
// literal pre-test has passed.
#include "core/typeset/LatexLogParser.h"

#include <string>
#include <string_view>

#include "common/core/Regex.h"
#include "common/system/FileUtilities.h"
#include "tex/files/FolderConfinement.h"

namespace zd {

namespace {

// The process-wide rules, compiled once.
struct LatexLogRules {
  hxc::Regex fileLineError;    // 1: file:line: message
  hxc::Regex contextLine;      // 2: l.<n> <context>
  hxc::Regex latexError;       // 3
  hxc::Regex warningLine;      // 4
  hxc::Regex inputLineWarning; // 5
  hxc::Regex badBox;           // 6
  hxc::Regex atLines;          // 7
  hxc::Regex fontNotLoadable;  // 10
  hxc::Regex noFile;           // 11
  hxc::Regex cantFindFile;     // 12
  hxc::Regex fileNotFound;     // 13
  hxc::Regex bangLine;         // 14
  hxc::Regex noTexFile;        // 15
  hxc::Regex packageContinuation;

  LatexLogRules() {
    compile(fileLineError, "^(.+):(\\d+): (.+)$");
    compile(contextLine, "^l\\.(\\d+) (.*)$");
    compile(latexError, "^! (LaTeX Error: .*)$");
    compile(warningLine, "^(.* Warning: .*)$");
    compile(inputLineWarning, "(.*Warning:.* on input line (\\d+))");
    compile(badBox, "^(?:Under|Over)full \\\\[vh]box \\([^\\)]+\\)");
    compile(atLines, "at line(?:s)? (\\d+)");
    compile(fontNotLoadable, "Font [^=]+=(\\w+) at [\\w\\.]+ not loadable");
    compile(noFile, "No [Ff]ile ([\\w\\.\\/\\-]+)\\.");
    compile(cantFindFile, "I can't find file `([\\w\\.\\-]+)'");
    compile(fileNotFound, "[Ff]ile\\s*[`']?([\\w\\.\\-]+)[`']?\\s*not\\s+found");
    compile(bangLine, "^! (.*)");
    compile(noTexFile, "No [Ff]ile ([\\w\\.\\/]+\\.tex).");
    // "(fontspec)   text", "(hyperref)  text": the continuation of a package's message.
    compile(packageContinuation, "^\\([A-Za-z][A-Za-z0-9@_\\-]*\\)[ \\t]");
  }

  static void compile(hxc::Regex& regex, char const* pattern) {
    (void)regex.safeInit(pattern);
  }
};

LatexLogRules const& latexLogRules() {
  static LatexLogRules const rules;
  return rules;
}

// Built before the program starts its work, like the rest of the process-wide constants.
[[maybe_unused]] LatexLogRules const& latexLogRulesAtStart = latexLogRules();

struct LatexLogMatch {
  std::vector<hxc::Regex::ByteSpan> spans;
  std::string_view text;

  bool search(hxc::Regex const& regex, std::string_view line) {
    text = line;
    return regex.search(line.data(), line.size(), spans);
  }
  [[nodiscard]] std::string_view group(size_t index) const {
    if (index >= spans.size() || spans[index].begin == hxc::Regex::ByteSpan::kUnset) {
      return {};
    }
    return text.substr(spans[index].begin, spans[index].end - spans[index].begin);
  }
  [[nodiscard]] hxc::String string(size_t index) const {
    auto view = group(index);
    return hxc::String(view.data(), view.size());
  }
  [[nodiscard]] int64_t integer(size_t index) const {
    int64_t value = 0;
    for (char c : group(index)) {
      if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10) {
        break;
      }
      value = value * 10 + (c - '0');
    }
    return value;
  }
};

bool latexLogIsSpace(char c) {
  return c == ' ' || c == '\t';
}

bool latexLogIsSpaceOrBreak(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view latexLogTrim(std::string_view text, bool breaksToo) {
  auto test = breaksToo ? latexLogIsSpaceOrBreak : latexLogIsSpace;
  while (!text.empty() && test(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && test(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool latexLogIsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool latexLogIsAlnum(char c) {
  return latexLogIsLetter(c) || (c >= '0' && c <= '9');
}

// Whether the text that follows "(" names a file: a path ("./", "../", "/", "~", a folder
// separator) or a name with an extension.
bool latexLogLooksLikePath(std::string_view token) {
  if (token.empty()) {
    return false;
  }
  if (token.front() == '/' || token.front() == '~' || token.starts_with("./") || token.starts_with("../")) {
    return true;
  }
  auto dot = token.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= token.size()) {
    return token.find('/') != std::string_view::npos && token.find(' ') == std::string_view::npos;
  }
  for (size_t i = dot + 1; i < token.size(); ++i) {
    if (!latexLogIsAlnum(token[i])) {
      return false;
    }
  }
  // A word and an extension with no spaces: "article.cls", "main.tex".
  return token.find(' ') == std::string_view::npos;
}

// The marker pushed for a "(" that opens no file, so that its ")" pops it and nothing else.
hxc::String const& latexLogPlaceholder() {
  static hxc::String const placeholder("\x01");
  return placeholder;
}

bool latexLogIsProjectPath(hxc::String const& path) {
  return path.length() > 0 && path != latexLogPlaceholder() && !path.pathIsAbsolute() && !path.hasPrefix("~");
}

} // namespace

void LatexLogParserState::safeInit() {
  lineIndex = 0;
  byteOffset = 0;
  missingFiles.clear();
  fileStack.clear();
  issues.clear();
}

std::shared_ptr<LatexLogParserState> LatexLogParserState::copy() const {
  auto state = std::make_shared<LatexLogParserState>();
  state->lineIndex = lineIndex;
  state->byteOffset = byteOffset;
  state->missingFiles = missingFiles;
  state->fileStack = fileStack;
  state->issues = issues;
  return state;
}

hxc::String LatexLogParser::decodeLogBytes(char const* bytes, uint64_t length, std::vector<uint8_t>* byteLengths) {
  return hxc::String::stringFromUTF8WithLatin1Fallback(bytes, length, byteLengths);
}

hxc::String LatexLogParser::currentFile() const {
  auto const& stack = state->fileStack;
  // The innermost file of the project; a file of the TeX tree is never where the user can act.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (isProjectPath(*it)) {
      return *it;
    }
  }
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (*it != latexLogPlaceholder()) {
      return *it;
    }
  }
  return hxc::String();
}

void LatexLogParser::addIssue(hxt::ETypesetIssueType type, hxc::String const& text, int64_t texLine, int64_t logLine,
                              hxc::String const& file) {
  hxc::String const shown = type == hxt::kError ? errorText(text) : text;
  // The project's files by their names from the root's folder, as our engine's log gives them:
  // TeX Live's "./main.tex" is "main.tex" in the list, the same issue on either route.
  hxc::String name = file;
  while (name.hasPrefix("./")) {
    name = name.stringByDeletingPrefix("./");
  }
  state->issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(type, shown, texLine, logLine, name));
}

hxc::String LatexLogParser::errorText(hxc::String const& text) {
  std::string const bytes = text.getStdString();
  std::string name;
  for (auto const& [opening, closing] : {std::pair<std::string_view, std::string_view>{"File `", "' not found"},
                                         std::pair<std::string_view, std::string_view>{"I can't find file `", "'"}}) {
    size_t const at = bytes.find(opening);
    if (at == std::string::npos) {
      continue;
    }
    size_t const start = at + opening.size();
    size_t const end = bytes.find(closing, start);
    if (end != std::string::npos && end > start) {
      name = bytes.substr(start, end - start);
      break;
    }
  }
  // pdfTeX's own words for a file it embeds (\pdfobj stream file, attachfile's \pdfannot):
  // "<name> not found.".
  constexpr std::string_view kNotFound = " not found.";
  if (name.empty() && bytes.size() > kNotFound.size() && bytes.ends_with(kNotFound) &&
      bytes.find_first_of(" \t") == bytes.size() - kNotFound.size()) {
    name = bytes.substr(0, bytes.size() - kNotFound.size());
  }
  if (name.empty()) {
    return text;
  }
  hxt::EReadRefusal refusal = hxt::EReadRefusal::None;
  if (projectDirectory.length() > 0) {
    if (!_realProjectDirectory) {
      _realProjectDirectory = hxt::realFolder(projectDirectory.getStdString());
    }
    refusal = hxt::documentReadRefusal(projectDirectory.getStdString(), *_realProjectDirectory, name);
    // LaTeX names the file with the ".tex" it added ("/dev/zero.tex"), where the engine, having
    // found no such file, refused the name as given ("/dev/zero", a device).
    if (refusal == hxt::EReadRefusal::None && name.size() > 4 && name.ends_with(".tex")) {
      refusal = hxt::documentReadRefusal(projectDirectory.getStdString(), *_realProjectDirectory,
                                         name.substr(0, name.size() - 4));
    }
  } else {
    // Without the folder only the name as written can be judged.
    for (hxc::String const& part : hxc::String(name).splitOnSeparator(hxc::String("/"))) {
      if (hxt::isHiddenComponent(part.getStdString())) {
        refusal = hxt::EReadRefusal::HiddenName;
      }
    }
  }
  if (refusal == hxt::EReadRefusal::None) {
    return text;
  }
  return hxc::String("I can't read from file `") + hxc::String(name) + hxc::String("' (") +
         hxc::String(hxt::readRefusalReason(refusal)) + hxc::String(").");
}

void LatexLogParser::parse() {
  if (!state) {
    state = std::make_shared<LatexLogParserState>();
    state->safeInit();
  }
  std::string const utf8 = logText.getStdString();
  bool const originalLengths = !codepointByteLengths.empty();
  // Line starts and ends (bytes of utf8), and the original byte length of each line.
  struct LineSpan {
    size_t begin;
    size_t end;
    uint64_t originalLength;
    bool hasCodepoint;
  };
  std::vector<LineSpan> lines;
  size_t lineStart = 0;
  uint64_t original = 0;
  size_t codepoint = 0;
  for (size_t i = 0; i <= utf8.size(); ++i) {
    if (i == utf8.size() || utf8[i] == '\n') {
      if (i < utf8.size() || i > lineStart) {
        lines.push_back({lineStart, i, original, i > lineStart});
      }
      if (i < utf8.size()) {
        ++codepoint;
      }
      lineStart = i + 1;
      original = 0;
      continue;
    }
    auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) != 0x80) {
      original += originalLengths ? (codepoint < codepointByteLengths.size() ? codepointByteLengths[codepoint] : 1)
                                  : 0;
      ++codepoint;
    }
    if (!originalLengths) {
      ++original;
    }
  }

  bool skip = false;
  while (state->lineIndex >= 0 && static_cast<size_t>(state->lineIndex) < lines.size()) {
    auto const k = static_cast<size_t>(state->lineIndex);
    auto const& span = lines[k];
    uint64_t running = state->byteOffset + span.originalLength;
    if (span.hasCodepoint) {
      while (!snapshotRequests.empty() && snapshotRequests.begin()->first <= running) {
        savedStates[snapshotRequests.begin()->second] = state->copy();
        snapshotRequests.erase(snapshotRequests.begin());
      }
    }
    if (k + 1 < lines.size()) {
      running += 1;
    }
    state->byteOffset = running;
    state->lineIndex = static_cast<int64_t>(k) + 1;
    if (skip) {
      skip = false;
      continue;
    }
    std::string_view line(utf8.data() + span.begin, span.end - span.begin);
    skip = parseLineBytes(line, static_cast<int64_t>(k) + 1);
  }
}

bool LatexLogParser::parseLine(hxc::String const& line, int64_t lineNumber) {
  if (!state) {
    state = std::make_shared<LatexLogParserState>();
    state->safeInit();
  }
  std::string const bytes = line.getStdString();
  return parseLineBytes(bytes, lineNumber);
}

void LatexLogParser::parseStructureLine(hxc::String const& text) {
  if (!state) {
    state = std::make_shared<LatexLogParserState>();
    state->safeInit();
  }
  std::string const bytes = text.getStdString();
  parseStructureBytes(bytes);
}

// The longest name after "(" that reads as one file: it ends right after an extension (before
// the end, a space, "(", ")" or "["), its own parentheses are balanced and it holds no further
// file opening. Names with spaces and parentheses ("./my dir/chap (1).tex") come out whole.
static size_t latexLogLongestName(std::string_view rest) {
  // No name is longer than a path can be, nor nests its parentheses deeper than two: the bounds
  // keep a line of many "(" linear.
  constexpr size_t kLongestPath = 4096;
  size_t best = 0;
  int depth = 0;
  for (size_t i = 0; i < rest.size() && i < kLongestPath; ++i) {
    char c = rest[i];
    if (c == '(') {
      if (i + 1 < rest.size() && (rest[i + 1] == '.' || rest[i + 1] == '/' || rest[i + 1] == '"')) {
        break; // another file opens here
      }
      if (++depth > 2) {
        break;
      }
    } else if (c == ')') {
      if (depth == 0) {
        break;
      }
      --depth;
    } else if (c == '[' || c == '\r') {
      break;
    }
    if (c == '.' && depth == 0) {
      size_t end = i + 1;
      while (end < rest.size() && latexLogIsAlnum(rest[end])) {
        ++end;
      }
      if (end > i + 1 && (end == rest.size() || rest[end] == ' ' || rest[end] == ')' || rest[end] == '(' ||
                          rest[end] == '[' || rest[end] == '\r')) {
        best = end;
      }
    }
  }
  return best;
}

void LatexLogParser::parseStructureBytes(std::string_view text) {
  text = latexLogTrim(text, false);
  auto& stack = state->fileStack;
  size_t lastPushEnd = std::string_view::npos;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '(') {
      bool afterWord = i > 0 && latexLogIsAlnum(text[i - 1]);
      size_t start = i + 1;
      if (!afterWord && start < text.size() && text[start] == '"') {
        size_t close = text.find('"', start + 1);
        if (close != std::string_view::npos) {
          stack.push_back(hxc::String(text.data() + start + 1, close - start - 1));
          i = close + 1;
          lastPushEnd = i;
          continue;
        }
      }
      size_t end = start;
      while (end < text.size() && text[end] != '(' && text[end] != ')' && text[end] != '[' && text[end] != ']' &&
             !latexLogIsSpaceOrBreak(text[end])) {
        ++end;
      }
      std::string_view token = text.substr(start, end - start);
      bool pathStart = token.starts_with("./") || token.starts_with("../") || token.starts_with("/");
      bool widened = false;
      if (!afterWord) {
        // A name with spaces or parentheses: whole when it starts as a path, when what the
        // longest reading gives holds a folder separator ("my dir/chap (1).tex"), or when it
        // names one of the project's files (our engine names them without "./": "(Übung 1.tex").
        size_t longest = latexLogLongestName(text.substr(start));
        if (longest > token.size()) {
          std::string_view wide = text.substr(start, longest);
          if (pathStart || wide.find('/') != std::string_view::npos ||
              (projectDirectory.length() > 0 && isProjectPath(hxc::String(wide.data(), wide.size())))) {
            end = start + longest;
            token = wide;
            widened = true;
          }
        }
      }
      if (!afterWord && (pathStart || widened || latexLogLooksLikePath(token))) {
        token = latexLogTrim(token, true);
        stack.push_back(hxc::String(token.data(), token.size()));
        lastPushEnd = end;
      } else {
        stack.push_back(latexLogPlaceholder());
        lastPushEnd = std::string_view::npos;
      }
      i = end;
      continue;
    }
    if (c == ')') {
      bool afterLetter = i > 0 && latexLogIsLetter(text[i - 1]);
      if (!stack.empty() && (!afterLetter || lastPushEnd == i || stack.back() == latexLogPlaceholder())) {
        stack.pop_back();
      }
      ++i;
      continue;
    }
    ++i;
  }
}

bool LatexLogParser::topFileIsProject() const {
  auto const& stack = state->fileStack;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (*it != latexLogPlaceholder()) {
      return isProjectPath(*it);
    }
  }
  return true;
}

bool LatexLogParser::isProjectPath(hxc::String const& path) const {
  if (path.length() == 0 || path == latexLogPlaceholder()) {
    return false;
  }
  if (projectDirectory.length() == 0) {
    return latexLogIsProjectPath(path);
  }
  hxc::String folder = projectDirectory.stringByDeletingSuffix("/") + "/";
  if (path.hasPrefix(folder)) {
    return true;
  }
  // A relative name is the project's when the project has it: our own engine names the files
  // of its TeX tree without a folder ("(size10.clo").
  return latexLogIsProjectPath(path) && hxc::fileExistsAtPath(folder + path);
}

namespace {

// "[<chunk name>]:<line>: <message>", as LuaTeX reports an error in Lua code.
bool latexLogIsLuaChunkError(std::string_view line) {
  size_t const close = line.find("]:");
  if (line.empty() || line.front() != '[' || close == std::string_view::npos) {
    return false;
  }
  size_t at = close + 2;
  size_t const digits = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    ++at;
  }
  return at > digits && line.substr(at).starts_with(": ");
}

} // namespace

bool LatexLogParser::parseLineBytes(std::string_view line, int64_t lineNumber) {
  auto const& rules = latexLogRules();
  LatexLogMatch match;
  std::string_view trimmed = latexLogTrim(line, true);

  // 1. Structure: a line whose first visible character opens or closes a file or a page; not
  // an error of a Lua chunk, whose name is bracketed ("[\directlua]:1: syntax error near 'is'.").
  if (!trimmed.empty() &&
      (trimmed.front() == '(' || trimmed.front() == ')' || trimmed.front() == ']' ||
       (trimmed.front() == '[' && !latexLogIsLuaChunkError(trimmed)))) {
    if (trimmed.front() == '(' && match.search(rules.packageContinuation, trimmed)) {
      // A package message's continuation: text. Its input line belongs to the message above.
      amendContinuation(trimmed, lineNumber);
      return false;
    }
    // The terminal puts a Lua error right after the files closed before it
    // ("(/usr/.../ts1cmr.fd)[\directlua]:1: syntax error near 'is'."): the files, then the error.
    // Found from each "]:" back to its "[", so that a line of many pages ("[1] [2] ...") costs
    // one look at each character, not one for each bracket.
    for (size_t close = line.find("]:"); close != std::string_view::npos; close = line.find("]:", close + 1)) {
      size_t const open = line.rfind('[', close);
      if (open != std::string_view::npos && open > 0 && latexLogIsLuaChunkError(line.substr(open))) {
        parseStructureBytes(line.substr(0, open));
        return parseLineBytes(line.substr(open), lineNumber);
      }
    }
    parseStructureBytes(line);
    return false;
  }
  // 2. expl3's banner hides a file opening after its ">".
  if (line.find("L3 programming layer") != std::string_view::npos) {
    auto angle = line.find('>');
    if (angle != std::string_view::npos) {
      parseStructureBytes(line.substr(angle + 1));
      return false;
    }
  }
  // 3, 4. Missing files and fonts.
  if (line.find("ile ") != std::string_view::npos) {
    for (auto const* regex : {&rules.noFile, &rules.cantFindFile, &rules.fileNotFound}) {
      if (match.search(*regex, line)) {
        state->missingFiles.insert(match.string(1));
      }
    }
  }
  if (line.find("not loadable") != std::string_view::npos && match.search(rules.fontNotLoadable, line)) {
    state->missingFiles.insert(match.string(1).stringByAppendingPathExtension("tfm"));
  }
  // 5. file:line: message (-file-line-error).
  if (line.find(": ") != std::string_view::npos && match.search(rules.fileLineError, line)) {
    std::string_view file = match.group(1);
    if (file.starts_with("? ")) {
      file.remove_prefix(2);
    }
    if (file.starts_with("Enter file name: ")) {
      file.remove_prefix(17);
    }
    file = latexLogTrim(file, true);
    hxc::String path(file.data(), file.size());
    int64_t sourceLine = match.integer(2);
    if (latexLogIsLuaChunkError(trimmed) || !isProjectPath(path)) {
      // An error inside a file of the TeX tree, or in Lua code (its line counts in the chunk):
      // the user acts in the innermost project file, at the line its context gives.
      hxc::String project = currentFile();
      if (project.length() > 0 && isProjectPath(project)) {
        path = project;
        sourceLine = -1;
      }
    }
    addIssue(hxt::kError, match.string(3), sourceLine, lineNumber, path);
    return false;
  }
  // 6. l.<n> <context>: the source line of the error above.
  if (line.starts_with("l.")) {
    if (match.search(rules.contextLine, line)) {
      int64_t n = match.integer(1);
      auto context = match.group(2);
      if (!context.empty() && !state->issues.empty()) {
        auto const& last = state->issues.back();
        int64_t distance = lineNumber - last->logLineNumber();
        // The context follows its error within six lines (LaTeX's own errors at 6, expl3's
        // at 5, TeX's at 1 to 3); every "!" line makes an issue, so the last one is its error.
        if ((last->texLineNumber() == n || last->texLineNumber() < 0) && distance >= 1 && distance <= 6 &&
            last->type() == hxt::kError) {
          last->setText(last->text() + " (" + hxc::String(context.data(), context.size()) + " ...)");
          // The line of a file of the TeX tree means nothing in the project file.
          if (last->texLineNumber() < 0 && topFileIsProject()) {
            last->setTexLineNumber(n);
          }
        }
      }
      return false;
    }
  }
  // 6b. "*** (job aborted, no legal \end found)": why TeX made the emergency stop above it, which
  // says nothing by itself.
  if (line.starts_with("*** (") && !state->issues.empty()) {
    auto const& last = state->issues.back();
    if (last->type() == hxt::kError && last->text().hasPrefix("Emergency stop") &&
        lineNumber - last->logLineNumber() <= 8) {
      std::string_view const reason = latexLogTrim(line.substr(4), true);
      last->setText(last->text() + " " + hxc::String(reason.data(), reason.size()));
    }
    return false;
  }
  // 7. LaTeX errors.
  if (line.starts_with("! LaTeX Error:") && match.search(rules.latexError, line)) {
    addIssue(hxt::kError, match.string(1), -1, lineNumber, currentFile());
    return false;
  }
  // 8. Warnings that name their input line.
  if (line.find("on input line") != std::string_view::npos && match.search(rules.inputLineWarning, line)) {
    addIssue(hxt::kWarning, match.string(1), match.integer(2), lineNumber, currentFile());
    return false;
  }
  // 9. A missing TeX file.
  if ((line.find("No File ") != std::string_view::npos || line.find("No file ") != std::string_view::npos) &&
      match.search(rules.noTexFile, line)) {
    addIssue(hxt::kError, match.string(0), -1, lineNumber, currentFile());
    return false;
  }
  // 10. Other warnings.
  if (line.find("Warning:") != std::string_view::npos && match.search(rules.warningLine, line)) {
    addIssue(hxt::kWarning, match.string(1), -1, lineNumber, currentFile());
    return false;
  }
  // 11. Other errors.
  if (line.starts_with("! ") && match.search(rules.bangLine, line)) {
    addIssue(hxt::kError, match.string(1), -1, lineNumber, currentFile());
    return false;
  }
  // 12. Bad boxes.
  if (line.starts_with("Underfull ") || line.starts_with("Overfull ")) {
    if (!match.search(rules.badBox, line)) {
      return false;
    }
    auto boxEnd = match.spans[0].end;
    hxc::String boxText = match.string(0);
    LatexLogMatch lines;
    if (!lines.search(rules.atLines, line)) {
      return false;
    }
    addIssue(hxt::kSplitHairs, boxText, lines.integer(1), lineNumber, currentFile());
    if (boxEnd < line.size()) {
      parseStructureBytes(line.substr(boxEnd));
    }
    return boxText.findSubstring("full \\hbox") >= 0;
  }
  return false;
}

void LatexLogParser::amendContinuation(std::string_view line, int64_t lineNumber) {
  if (state->issues.empty()) {
    return;
  }
  auto const& last = state->issues.back();
  // Only the message the continuation belongs to: a warning a few lines above without a line.
  if (last->type() != hxt::kWarning || last->texLineNumber() >= 0 || lineNumber - last->logLineNumber() > 8) {
    return;
  }
  auto at = line.find(" on input line ");
  if (at == std::string_view::npos) {
    return;
  }
  int64_t value = 0;
  bool digits = false;
  for (size_t i = at + 15; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    digits = true;
  }
  if (digits) {
    last->setTexLineNumber(value);
  }
}

} // namespace zd
