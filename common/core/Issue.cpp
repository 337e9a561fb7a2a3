// hxc::Issue and hxc::IssueSource: issues shown to the user and their producers.
#include "common/core/Issue.h"

#include "common/core/Creation.h"

namespace hxc {

std::shared_ptr<BaseError<>> Issue::init(Severity severity, String const& title,
                                         String const& detail) {
  _severity = severity;
  _title = title;
  _detail = detail;
  return nullptr;
}

std::shared_ptr<BaseError<>> IssueSource::init() {
  std::shared_ptr<BaseError<>> error;
  _issuesObservable = makeShared<BaseObservable<>>(error);
  return error;
}

void IssueSource::issuesDidChange() {
  if (_issuesObservable) {
    _issuesObservable->notify();
  }
}

} // namespace hxc
