// The typeset log of a run: outcomes, plain logs, parsed and created issues, sorted lists.
#include "core/typeset/TypesetLog.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/typeset/ConverterLogIssues.h"

namespace zd {

void TypesetLog::safeInit() {
  _issueLevel = TypesetIssueLevelErrors;
  reset();
}

void TypesetLog::reset() {
  _snapshotRequests.clear();
  _savedStates.clear();
  _parsedIssues.clear();
  _converterIssues.clear();
  _createdIssues.clear();
  _loggedIssuePlaces.clear();
  _missingFileSet.clear();
  _outcomes.clear();
  _plainLogList.clear();
}

static bool typesetLogIsTexTool(TexTool tool) {
  switch (tool) {
  case TexToolLatex:
  case TexToolPdflatex:
  case TexToolXelatex:
  case TexToolPlatex:
  case TexToolLualatex:
  case TexToolTexexec:
  case TexToolZendriTeX: return true;
  default: return false;
  }
}

void TypesetLog::logTypesetOperationOutcome(std::shared_ptr<TypesetOperationOutcome> const& outcome) {
  if (!outcome) {
    return;
  }
  _outcomes.push_back(outcome);
  _plainLogList.push_back(outcome->plainLog());
  if (typesetLogIsTexTool(outcome->tool())) {
    parseLatexLog();
  } else if (outcome->plainLog().logType() == TypesetLogTypeConverter) {
    // What a converter says never reaches the TeX log; its figures that were not found are
    // listed from its own.
    auto const issues = converterLogIssues(outcome->tool(), outcome->plainLog().fullText());
    _converterIssues.insert(_converterIssues.end(), issues.begin(), issues.end());
  }
}

void TypesetLog::addManagerLog(hxc::String const& text) {
  if (text.length() == 0) {
    return;
  }
  PlainTypesetOperationLog record;
  record.tool = TexToolPdflatex;
  record.title = hxc::String("Typeset Manager");
  record.segments.push_back({PlainTypesetOperationLogSegment::kStyleEmphasised, text});
  _plainLogList.push_back(record);
}

void TypesetLog::addZendriCreatedTypesetIssues(Issues const& issues) {
  _createdIssues.insert(_createdIssues.end(), issues.begin(), issues.end());
}

void TypesetLog::removeRunIssues(std::function<bool(ZendriTypesetIssue const&)> const& unwanted) {
  for (Issues* list : {&_parsedIssues, &_converterIssues, &_createdIssues}) {
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&unwanted](auto const& issue) { return issue && unwanted(*issue); }),
                list->end());
  }
}

void TypesetLog::placeLoggedEngineIssues(Issues const& issues) {
  for (auto const& issue : issues) {
    if (issue && issue->texLineNumber() > 0 && issue->file().length() > 0) {
      _loggedIssuePlaces.push_back(issue);
    }
  }
}

void TypesetLog::parseLatexLog() {
  hxc::String text;
  bool found = false;
  for (auto it = _plainLogList.rbegin(); it != _plainLogList.rend(); ++it) {
    if (it->logType() == TypesetLogTypeTex) {
      text = it->fullText();
      found = true;
      break;
    }
  }
  if (!found || text.length() == 0) {
    return;
  }
  LatexLogParser parser;
  parser.logText = text;
  if (_startState) {
    parser.state = _startState->copy();
  } else {
    parser.state = std::make_shared<LatexLogParserState>();
    parser.state->safeInit();
  }
  parser.snapshotRequests = _snapshotRequests;
  parser.projectDirectory = _projectDirectory;
  parser.parse();
  for (auto const& [key, state] : parser.savedStates) {
    _savedStates[key] = state;
  }
  _missingFileSet = parser.state->missingFiles;
  _parsedIssues = parser.state->issues;
}

namespace {

// The file a refusal names ("I can't read from file `./.env' (a hidden file)."), as one name
// however it is written (".env", "./.env", "figs/../.env"; "chap" for "chap.tex", as \input names
// it), with whether it was a write; empty for another text.
std::string typesetLogRefusedFile(hxc::String const& text, bool* normal = nullptr) {
  std::string const bytes = text.getStdString();
  for (std::string_view const start : {std::string_view("I can't read from file `"), std::string_view("I can't write on file `")}) {
    if (!bytes.starts_with(start)) {
      continue;
    }
    size_t const close = bytes.find('\'', start.size());
    if (close == std::string::npos || close == start.size()) {
      return std::string();
    }
    std::string const written = bytes.substr(start.size(), close - start.size());
    std::string name = std::filesystem::path(written).lexically_normal().string();
    if (normal != nullptr) {
      *normal = name == written;
    }
    if (name.ends_with(".tex") && name.size() > 4) {
      name.resize(name.size() - 4);
    }
    return std::string(start.substr(8, 1)) + name;
  }
  return std::string();
}

// One refusal of a file is one issue: the first at a line (one whose name is written plainly
// before one with "./" or ".."), else the first; the others, of the same file, are left out.
TypesetLog::Issues typesetLogWithOneIssuePerRefusal(TypesetLog::Issues const& issues) {
  std::map<std::string, ZendriTypesetIssue const*> chosen;
  auto const better = [](ZendriTypesetIssue const& issue, ZendriTypesetIssue const& other) {
    bool issueNormal = false;
    bool otherNormal = false;
    (void)typesetLogRefusedFile(issue.text(), &issueNormal);
    (void)typesetLogRefusedFile(other.text(), &otherNormal);
    return std::pair(issue.texLineNumber() > 0, issueNormal) > std::pair(other.texLineNumber() > 0, otherNormal);
  };
  for (auto const& issue : issues) {
    if (!issue || issue->type() != hxt::kError) {
      continue;
    }
    std::string const key = typesetLogRefusedFile(issue->text());
    if (key.empty()) {
      continue;
    }
    auto const [place, added] = chosen.emplace(key, issue.get());
    if (!added && better(*issue, *place->second)) {
      place->second = issue.get();
    }
  }
  TypesetLog::Issues kept;
  for (auto const& issue : issues) {
    if (issue && issue->type() == hxt::kError) {
      std::string const key = typesetLogRefusedFile(issue->text());
      if (!key.empty() && chosen[key] != issue.get()) {
        continue;
      }
    }
    kept.push_back(issue);
  }
  return kept;
}

// One error is one issue. Left out: an error without a line whose text begins another error's
// that has one (LaTeX's "File ... not found" of a file the engine refused, read as the refusal,
// whose context names no line), and the emergency stop at the line of the error that caused it.
TypesetLog::Issues typesetLogWithoutRepeatedErrors(TypesetLog::Issues const& issues) {
  std::vector<std::shared_ptr<ZendriTypesetIssue>> errors;
  for (auto const& issue : issues) {
    if (issue && issue->type() == hxt::kError) {
      errors.push_back(issue);
    }
  }
  constexpr size_t kMostCompared = 2000; // pairs of errors compared: a pathological log is left as it is
  if (errors.size() < 2 || errors.size() > kMostCompared) {
    return issues;
  }
  auto const isStop = [](ZendriTypesetIssue const& issue) {
    return issue.text().hasPrefix("Emergency stop") ||
           issue.text().getStdString().find("==> Fatal error occurred") != std::string::npos;
  };
  // LaTeX's "File `x' not found." (or the refusal it is read as) asks for another name before
  // its context, so the line it happened at comes with the stop it ends in (pdflatex's log and
  // ours alike): the error takes that line, and the stop, at the same line, is left out below.
  for (size_t i = 0; i + 1 < errors.size(); ++i) {
    ZendriTypesetIssue& missing = *errors[i];
    ZendriTypesetIssue const& next = *errors[i + 1];
    constexpr int64_t kMostLogLinesBetween = 16;
    bool const notFound = (missing.text().hasPrefix("LaTeX Error: File `") && missing.text().hasSuffix("' not found.")) ||
                          !typesetLogRefusedFile(missing.text()).empty(); // the same, of a file refused
    if (missing.texLineNumber() <= 0 && notFound && isStop(next) && next.texLineNumber() > 0 &&
        next.logLineNumber() >= missing.logLineNumber() &&
        next.logLineNumber() - missing.logLineNumber() <= kMostLogLinesBetween &&
        next.file().lastPathComponent() == missing.file().lastPathComponent()) {
      missing.setTexLineNumber(next.texLineNumber());
    }
  }
  auto const isNoOutputSummary = [](ZendriTypesetIssue const& issue) {
    return issue.text().getStdString().find("==> Fatal error occurred") != std::string::npos;
  };
  auto const redundant = [&](ZendriTypesetIssue const& issue) {
    if (isNoOutputSummary(issue)) {
      // pdflatex's closing "no output PDF file produced" after the error that stopped it.
      return std::any_of(errors.begin(), errors.end(),
                         [&](auto const& other) { return other.get() != &issue && !isNoOutputSummary(*other); });
    }
    bool const lined = issue.texLineNumber() > 0;
    for (auto const& other : errors) {
      if (other.get() == &issue || other->texLineNumber() <= 0) {
        continue;
      }
      if (!lined && other->text().hasPrefix(issue.text())) {
        return true;
      }
      if (lined && isStop(issue) && !isStop(*other) && other->texLineNumber() == issue.texLineNumber() &&
          other->file().lastPathComponent() == issue.file().lastPathComponent()) {
        return true;
      }
    }
    return false;
  };
  TypesetLog::Issues kept;
  for (auto const& issue : issues) {
    if (issue && issue->type() == hxt::kError && redundant(*issue)) {
      continue;
    }
    kept.push_back(issue);
  }
  return kept;
}

} // namespace

void TypesetLog::sortIssues() {
  _errorList.clear();
  _nonErrorList.clear();
  Issues working;
  for (auto const& issue : _parsedIssues) {
    int64_t severity = issue->severity();
    if (severity == 1 && _issueLevel == TypesetIssueLevelErrors) {
      continue;
    }
    if (severity == 2 && _issueLevel != TypesetIssueLevelAll) {
      continue;
    }
    auto const place = std::find_if(_loggedIssuePlaces.begin(), _loggedIssuePlaces.end(), [&issue](auto const& placed) {
      return placed->type() == issue->type() && issue->text().hasPrefix(placed->text());
    });
    if (place != _loggedIssuePlaces.end()) {
      // A copy: parsed issues are shared with the parser's saved states.
      working.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
          issue->type(), issue->text(), (*place)->texLineNumber(), issue->logLineNumber(), (*place)->file()));
      continue;
    }
    working.push_back(issue);
  }
  working.insert(working.end(), _converterIssues.begin(), _converterIssues.end());
  working.insert(working.end(), _createdIssues.begin(), _createdIssues.end());
  working = typesetLogWithOneIssuePerRefusal(typesetLogWithoutRepeatedErrors(working));
  auto sortKey = [](hxt::ETypesetIssueType type) -> int {
    switch (type) {
    case hxt::kFolderNotAccessible: return 0;
    case hxt::kMissingBundle: return 1;
    case hxt::kError: return 5;
    case hxt::kWarning: return 6;
    case hxt::kSplitHairs: return 7;
    default: return 8;
    }
  };
  _allIssueList.clear();
  for (int key = 0; key <= 8; ++key) {
    for (auto const& issue : working) {
      if (sortKey(issue->type()) != key) {
        continue;
      }
      (issue->severity() == 0 ? _errorList : _nonErrorList).push_back(issue);
      _allIssueList.push_back(issue);
    }
  }
}

TypesetLog::Issues TypesetLog::errors() {
  sortIssues();
  return _errorList;
}

TypesetLog::Issues TypesetLog::nonErrors() {
  sortIssues();
  return _nonErrorList;
}

TypesetLog::Issues TypesetLog::allIssues() {
  sortIssues();
  return _allIssueList;
}

std::set<hxc::String> TypesetLog::missingFiles() {
  return _missingFileSet;
}

std::set<hxc::String> TypesetLog::requiredBundleIds() {
  std::set<hxc::String> identifiers;
  for (auto const& issue : allIssues()) {
    if (issue->type() == hxt::kMissingBundle) {
      identifiers.insert(issue->bundleId());
    }
  }
  return identifiers;
}

hxc::String TypesetLog::rawLogByType(ETypesetLogType type) const {
  for (auto it = _plainLogList.rbegin(); it != _plainLogList.rend(); ++it) {
    if (it->logType() == type) {
      return it->fullText();
    }
  }
  return hxc::String();
}

std::shared_ptr<TypesetLog> TypesetLog::copy() const {
  auto log = std::make_shared<TypesetLog>();
  log->safeInit();
  log->_createdIssues = _createdIssues;
  log->_loggedIssuePlaces = _loggedIssuePlaces;
  log->_parsedIssues = _parsedIssues;
  log->_converterIssues = _converterIssues;
  log->_missingFileSet = _missingFileSet;
  log->_outcomes = _outcomes;
  log->_plainLogList = _plainLogList;
  log->_snapshotRequests = _snapshotRequests;
  log->_savedStates = _savedStates;
  log->_issueLevel = _issueLevel;
  log->_projectDirectory = _projectDirectory;
  log->_elapsedSeconds = _elapsedSeconds;
  log->_finishedAt = _finishedAt;
  log->sortIssues();
  return log;
}

static bool typesetLogPairable(TypesetLog::Issues const& a, TypesetLog::Issues const& b) {
  if (a.size() != b.size()) {
    return false;
  }
  std::vector<bool> used(b.size(), false);
  for (auto const& issue : a) {
    bool paired = false;
    for (size_t i = 0; i < b.size(); ++i) {
      if (!used[i] && *issue == *b[i]) {
        used[i] = true;
        paired = true;
        break;
      }
    }
    if (!paired) {
      return false;
    }
  }
  return true;
}

bool TypesetLog::isEqualForTestPurposes(std::shared_ptr<TypesetLog> const& other) {
  if (!other) {
    return false;
  }
  return typesetLogPairable(errors(), other->errors()) && typesetLogPairable(nonErrors(), other->nonErrors());
}

} // namespace zd
