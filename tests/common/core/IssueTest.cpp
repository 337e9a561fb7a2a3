// Tests of hxc::Issue and hxc::IssueSource.
#include "common/core/Issue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "common/core/Creation.h"

namespace {

class FixedIssueSource : public hxc::IssueSource {
public:
  // The base is named explicitly because an unqualified init() here would call itself without end.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init() { return hxc::IssueSource::init(); }

  // Appends without clearing, so entries already in the list survive, and builds a fresh Issue on
  // each call.
  void calculateIssues(std::vector<std::shared_ptr<hxc::Issue>>& issues) const override {
    std::shared_ptr<hxc::BaseError<>> error;
    issues.push_back(hxc::makeShared<hxc::Issue>(hxc::Issue::Severity::Warning,
                                                 hxc::String("Cellular Data Disabled"),
                                                 hxc::String("Downloads are paused"), error));
  }
};

TEST(Issue, ReadsBackFieldsWhenInitSucceeds) {
  // Starts non-null so the null check below shows that a successful creation clears the error, not
  // that nothing touched it.
  std::shared_ptr<hxc::BaseError<>> error = hxc::makeError("stale");
  auto issue = hxc::makeShared<hxc::Issue>(hxc::Issue::Severity::Error,
                                           hxc::String("Download Failed"),
                                           hxc::String("Unable to download, will retry"), error);
  ASSERT_NE(issue, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(issue->severity(), hxc::Issue::Severity::Error);
  // Pins the number behind Error, so reordering the enumerators fails here.
  EXPECT_EQ(static_cast<int32_t>(issue->severity()), 0);
  EXPECT_EQ(issue->title().getStdString(), "Download Failed");
  EXPECT_EQ(issue->detail().getStdString(), "Unable to download, will retry");
}

TEST(IssueSource, AppendsIssuesWhenListAlreadyHasEntries) {
  auto source = hxc::make<FixedIssueSource>();
  std::vector<std::shared_ptr<hxc::Issue>> issues;
  source->calculateIssues(issues);
  source->calculateIssues(issues);
  ASSERT_EQ(issues.size(), 2u);
  // Compares pointers: the two calls must yield two distinct objects, even though their text is
  // equal.
  EXPECT_NE(issues[0], issues[1]);
  EXPECT_EQ(issues[1]->title().getStdString(), "Cellular Data Disabled");
}

TEST(IssueSource, NotifiesOnCallingThreadWhenIssuesChange) {
  auto source = hxc::make<FixedIssueSource>();
  ASSERT_NE(source->issuesObservable(), nullptr);
  std::thread::id caller;
  int calls = 0;
  auto token = source->issuesObservable()->addObserverBlock([&]() {
    ++calls;
    caller = std::this_thread::get_id();
  });
  // join() finishes the other thread before the checks, so calls and caller need no lock.
  std::thread([&]() { source->issuesDidChange(); }).join();
  EXPECT_EQ(calls, 1);
  // An unset id would differ from this thread's too; the count of 1 above shows that caller was
  // assigned.
  EXPECT_NE(caller, std::this_thread::get_id());
}

} // namespace
