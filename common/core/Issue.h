// hxc::Issue, a problem outside typesetting shown to the user, and hxc::IssueSource, the
// base of objects that report a current list of issues and announce when it changes.
//
// Ownership: issues are held by shared pointers, made with hxc::makeShared, and are
// immutable after init, so they may be read on any thread. An issue source owns its issues
// observable, which lives exactly as long as the source.
// Threads: issuesDidChange may be called on any thread; the observers run on that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/String.h"

namespace hxc {

class Issue {
public:
  // The system's producers use Error (0) and Warning (1).
  enum class Severity : int32_t { Error = 0, Warning = 1 };

  // Stores the three fields; always succeeds.
  [[nodiscard]] std::shared_ptr<BaseError<>> init(Severity severity, String const& title,
                                                  String const& detail);

  [[nodiscard]] Severity severity() const { return _severity; }
  [[nodiscard]] String const& title() const { return _title; }
  [[nodiscard]] String const& detail() const { return _detail; }

private:
  String _title;
  String _detail;
  Severity _severity = Severity::Error;
};

class IssueSource {
public:
  virtual ~IssueSource() = default;

  // Creates the issues observable; an implementer calls it from its own init and returns
  // its error.
  [[nodiscard]] std::shared_ptr<BaseError<>> init();

  // Notifies the issues observable synchronously on the calling thread. Implementers call it
  // whenever the result of calculateIssues may have changed. Before init it does nothing.
  void issuesDidChange();

  // Appends the current issues (zero or more) to issues, keeping the entries already there.
  virtual void calculateIssues(std::vector<std::shared_ptr<Issue>>& issues) const = 0;

  // Where listeners register; null before init.
  [[nodiscard]] std::shared_ptr<BaseObservable<>> const& issuesObservable() const {
    return _issuesObservable;
  }

private:
  std::shared_ptr<BaseObservable<>> _issuesObservable;
};

} // namespace hxc
