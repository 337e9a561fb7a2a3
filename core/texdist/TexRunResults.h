// zd::TexRunResults: what a confined run of the TeX Live route wrote in the project's folder
// reaches it only as the route's results.
//
// With the project overlaid (TexSandbox), the run's writes are in its upper folder; after the
// run they are brought back into the project:
//   - a new regular file, folder or link is moved in (renamed, or copied to a temporary name
//     beside its place and renamed), never over something that appeared there meanwhile;
//   - a changed file replaces the project's when it is one of the job's (its name begins with
//     the job's name and ".", "-" or "_", or it is the aux file of one of the job's documents,
//     which \include writes) or one the route brought back before (the record);
//     any other is a file of the user's and is left as it was, with an issue (unless the run
//     left its bytes as they were);
//   - a deletion is made only where a change would have been;
//   - hidden entries are not brought back, nor the files the route's tools would run from the
//     project's folders ("latexmkrc", which latexmk reads beside ".latexmkrc" as Perl), nor
//     links leading out of the project or into a hidden place of it, nor pipes, sockets and
//     devices: each is listed; a file of that name the user had stays as it was.
// Without an overlay (bubblewrap cannot make one here) the folder is bound writable, and the
// hidden entries and tool configurations a run made there are removed after it
// (sweepHiddenEntries).
//
// The record is a small file per project in the user's cache folder ("zendri/run-results"),
// one relative path a line, written atomically; lost or unreadable, it counts as empty.
//
// Stateless apart from the record, which a mutex guards; any thread.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace zd {

class TexRunResults {
public:
  // What a bring-back or a sweep did: the issues to list (in the order met) and the files now
  // in the project that the run made or replaced (relative paths).
  struct Outcome {
    std::vector<std::string> issues;
    std::vector<std::string> broughtBack;
  };

  // The issue of a hidden entry (or a tool configuration) the run made, which is not kept.
  [[nodiscard]] static std::string hiddenEntryMadeText(std::string const& relative);
  // Whether an entry of that name in the project would be run by a tool of the route
  // ("latexmkrc"; the hidden ".latexmkrc" is hidden already), so that no run may leave one.
  [[nodiscard]] static bool isToolConfiguration(std::string const& name);

  // Brings the upper folder's entries back into the project for the job's name and the job's
  // other files (relative paths); the record is read first and updated after.
  [[nodiscard]] static Outcome bringBack(std::string const& upper, std::string const& project, std::string const& jobName,
                                         std::set<std::string> const& jobFiles = {});

  // The hidden entries and tool configurations below those of the folders lying in the project
  // (folders that do not count), as far as the sandbox's walk goes; links are not followed.
  [[nodiscard]] static std::set<std::string> hiddenEntriesIn(std::vector<std::string> const& folders,
                                                             std::string const& project);
  // Removes those of now that were not there before, and lists them.
  [[nodiscard]] static Outcome sweepHiddenEntries(std::set<std::string> const& before, std::set<std::string> const& now,
                                                  std::string const& project);

  // The record of the project: the relative paths of what the route brought back.
  [[nodiscard]] static std::set<std::string> recorded(std::string const& project);
  // Where it is kept (exposed for tests).
  [[nodiscard]] static std::string recordPath(std::string const& project);
};

} // namespace zd
