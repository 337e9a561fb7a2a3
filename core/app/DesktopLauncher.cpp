/*
 * Looks a program up by name, runs it on a thread of its own and reports what came of it within a
 * limited wait. openLink filters the link's scheme and passes it to run, which resolves the name
 * with executableInPath before any thread is started. The worker thread and the waiting caller
 * meet in one shared Outcome, guarded by its mutex. In run's result an error means no start, a
 * status means the program ended in time, and neither means it is still running.
 */
#include "core/app/DesktopLauncher.h"

#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "common/core/Streams.h"
#include "common/platform/ZDTask.h"

namespace zd {

hxc::String DesktopLauncher::executableInPath(hxc::String const& name) {
  std::string const wanted = name.getStdString();
  if (wanted.empty() || wanted.find('/') != std::string::npos) {
    return hxc::String();
  }
  char const* const variable = std::getenv("PATH");
  std::string const folders = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
  // For "/usr/bin:/bin" the first end is 8 and start becomes 9; then no colon is left, end is the
  // size 13, and start 14 ends the loop. An empty PATH yields one empty folder, which is skipped.
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t const end = std::min(folders.find(':', start), folders.size());
    std::string const folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder.front() != '/') {
      continue; // a relative entry would depend on the current folder
    }
    std::string const candidate = folder + "/" + wanted;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return hxc::String(candidate);
    }
  }
  return hxc::String();
}

std::pair<std::optional<int32_t>, std::shared_ptr<hxc::BaseError<>>> DesktopLauncher::run(
    hxc::String const& program, std::vector<hxc::String> const& arguments, std::chrono::milliseconds wait) {
  hxc::String const executable = executableInPath(program);
  if (executable.length() == 0) {
    return {std::nullopt, hxc::makeError(hxc::String("The program '") + program + "' was not found.")};
  }
  // What the tool writes (xdg-open and xdg-email try one browser after another, saying so) is the
  // tool's, not ours: it is kept from the terminal, and a failed run's last line goes to our log.
  auto const task = std::make_shared<hxc::ZDTask>(executable, hxc::String(), true, std::nullopt, arguments);
  task->setOutputLimit(4096);
  struct Outcome {
    std::mutex mutex;
    std::condition_variable condition;
    bool ended = false;
    int32_t status = 0;
  };
  // Shared between both threads because run may return at the timeout while the worker still has
  // to lock the mutex and store the status; locals of run would be gone by then.
  auto const outcome = std::make_shared<Outcome>();
  std::thread([task, outcome] {
    // Executed before the lock is taken, so the caller can time out while the program runs.
    int32_t const answer = task->execute();
    std::lock_guard lock(outcome->mutex);
    outcome->ended = true;
    // A negative answer from execute is kept as the mark of a failed start, which the caller tests
    // for below.
    outcome->status = answer < 0 ? answer : task->terminationStatus();
    outcome->condition.notify_all();
  }).detach();
  std::unique_lock lock(outcome->mutex);
  // The ended flag covers a program that finished before the wait began, and spurious wake-ups.
  if (!outcome->condition.wait_for(lock, wait, [&outcome] { return outcome->ended; })) {
    return {std::nullopt, nullptr};
  }
  if (outcome->status < 0) {
    auto const cause = task->launchError();
    return {std::nullopt, hxc::makeError(hxc::String("The program '") + program + "' could not be started" +
                                         (cause ? hxc::String(": ") + cause->message : hxc::String(".")))};
  }
  if (outcome->status != 0) {
    std::string const said = task->output().getStdString();
    // Picks the last line that is not blank: for "a\nbad link\n" end is 9, newline 1 and start 2,
    // which gives "bad link".
    std::size_t const end = said.find_last_not_of(" \t\r\n");
    if (end != std::string::npos) {
      std::size_t const newline = said.find_last_of('\n', end);
      std::size_t const start = newline == std::string::npos ? 0 : newline + 1;
      hxc::cerr << "DesktopLauncher::run(): " << program << " ended with status " << outcome->status << ": "
                << said.substr(start, end + 1 - start) << std::endl;
    }
  }
  return {outcome->status, nullptr};
}

bool DesktopLauncher::isOpenableLink(hxc::String const& url) {
  std::string text = url.getStdString();
  for (char const* scheme : {"http://", "https://", "mailto:"}) {
    std::string const head(scheme);
    if (text.size() > head.size()) {
      std::string lowered = text.substr(0, head.size());
      for (char& character : lowered) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
      }
      if (lowered == head) {
        return true;
      }
    }
  }
  return false;
}

std::shared_ptr<hxc::BaseError<>> DesktopLauncher::openLink(hxc::String const& url) {
  if (!isOpenableLink(url)) {
    return hxc::makeError(hxc::String("Only http, https and mailto links are opened: ") + url);
  }
  auto const [status, error] = run(hxc::String("xdg-open"), {url});
  if (error) {
    return hxc::makeError(hxc::String("Failed to open the link: ") + error->message);
  }
  // No status means xdg-open is still running, which counts as success here.
  if (status && *status != 0) {
    return hxc::makeError(hxc::String("Failed to open the link: xdg-open ended with status ") +
                          hxc::String(std::to_string(*status)));
  }
  return nullptr;
}

} // namespace zd
