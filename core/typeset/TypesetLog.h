// zd::TypesetLog: everything one typesetting run reports: each step's outcome and plain log,
// the issues parsed from the last TeX log and from the DVI converters' logs, the issues the
// program creates itself, the files the run did not find and its elapsed time; with the issues
// filtered by the user's issue level and sorted into errors, non-errors and all issues.
//
// No lock: filled while its run works (on the job's thread) and handed to its readers with the
// run's result.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/typeset/LatexLogParser.h"
#include "core/typeset/TypesetOperationOutcome.h"
#include "core/typeset/TypesetVocabulary.h"
#include "core/typeset/ZendriTypesetIssue.h"

namespace zd {

class TypesetLog : public std::enable_shared_from_this<TypesetLog> {
public:
  using Issues = std::vector<std::shared_ptr<ZendriTypesetIssue>>;

  virtual ~TypesetLog() = default;

  // Level 0, then reset.
  void safeInit();
  // Empties requests, kept states, issues, missing files, outcomes and plain logs; keeps the
  // start state, the level and the elapsed time.
  void reset();

  // Keeps the outcome and a copy of its plain log; parses the TeX log after a TeX step, and the
  // step's own log after a DVI converter's.
  void logTypesetOperationOutcome(std::shared_ptr<TypesetOperationOutcome> const& outcome);
  // A "Typeset Manager" record (tool 1, one emphasised segment); nothing for an empty text.
  void addManagerLog(hxc::String const& text);
  void addZendriCreatedTypesetIssues(Issues const& issues);
  // Errors the built-in engine wrote into its transcript and knows a better place for than the
  // transcript's context line: an image refused at ship-out belongs to its \includegraphics line,
  // not to the line where the page happened to be shipped. The parsed error of the same type
  // whose text begins with such an issue's text is listed at the issue's file and line instead.
  void placeLoggedEngineIssues(Issues const& issues);
  // Leaves out of the lists the issues of the run the function picks (parsed from its logs, a
  // converter's, or made by its steps, such as a sandbox's refusal): ones a project lists in a
  // better form of its own. Issues created after the call are kept.
  void removeRunIssues(std::function<bool(ZendriTypesetIssue const&)> const& unwanted);
  // Parses the last TeX-type plain log from the start state.
  void parseLatexLog();

  virtual Issues errors();
  virtual Issues nonErrors();
  virtual Issues allIssues();
  // Whether the run raised any issue at all, errors, warnings and bad boxes alike, whatever
  // the issue level shows.
  [[nodiscard]] bool hasAnyIssue() const {
    return !_parsedIssues.empty() || !_converterIssues.empty() || !_createdIssues.empty();
  }
  virtual std::set<hxc::String> missingFiles();
  [[nodiscard]] std::set<hxc::String> requiredBundleIds();
  // The full text of the last plain log of that kind, or "".
  [[nodiscard]] hxc::String rawLogByType(ETypesetLogType type) const;
  [[nodiscard]] PlainTypesetLog& plainLog() { return _plainLogList; }
  [[nodiscard]] std::vector<std::shared_ptr<TypesetOperationOutcome>> outcomes() const { return _outcomes; }

  [[nodiscard]] double elapsedTime() const { return _elapsedSeconds; }
  void setElapsedTime(double seconds) { _elapsedSeconds = seconds; }
  // When the run ended (seconds since 1970, hxc::currentTimestampf); 0 before it ended.
  [[nodiscard]] double finishedAt() const { return _finishedAt; }
  void setFinishedAt(double timestamp) { _finishedAt = timestamp; }
  [[nodiscard]] TypesetIssueLevel typesetIssueLevel() const { return _issueLevel; }
  void setTypesetIssueLevel(TypesetIssueLevel level) { _issueLevel = level; }

  // The project's folder: absolute paths inside it count as project files when the parser
  // attributes issues (the run's home directory; kept by reset).
  void setProjectDirectory(hxc::String const& folder) { _projectDirectory = folder; }
  [[nodiscard]] std::shared_ptr<LatexLogParserState> startState() const { return _startState; }
  void setStartState(std::shared_ptr<LatexLogParserState> state) { _startState = std::move(state); }
  [[nodiscard]] std::map<uint64_t, uint64_t>& snapshotRequests() { return _snapshotRequests; }
  [[nodiscard]] std::map<uint64_t, std::shared_ptr<LatexLogParserState>> const& savedStates() const {
    return _savedStates;
  }

  [[nodiscard]] std::shared_ptr<TypesetLog> copy() const;
  // Same numbers of errors and non-errors, pairable one to one with equal issues.
  [[nodiscard]] bool isEqualForTestPurposes(std::shared_ptr<TypesetLog> const& other);

private:
  void sortIssues();

  std::shared_ptr<LatexLogParserState> _startState;
  std::map<uint64_t, uint64_t> _snapshotRequests;
  std::map<uint64_t, std::shared_ptr<LatexLogParserState>> _savedStates;
  Issues _parsedIssues;
  Issues _converterIssues;
  Issues _createdIssues;
  Issues _loggedIssuePlaces;
  Issues _errorList;
  Issues _nonErrorList;
  Issues _allIssueList;
  std::set<hxc::String> _missingFileSet;
  TypesetIssueLevel _issueLevel = TypesetIssueLevelErrors;
  std::vector<std::shared_ptr<TypesetOperationOutcome>> _outcomes;
  double _elapsedSeconds = 0;
  double _finishedAt = 0;
  PlainTypesetLog _plainLogList;
  hxc::String _projectDirectory;
};

} // namespace zd
