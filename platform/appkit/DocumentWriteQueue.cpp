// zdui::appkit::DocumentWriteQueue: the documents' write thread.
#include "platform/appkit/DocumentWriteQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include "platform/appkit/AtomicFileWriter.h"

namespace zdui::appkit {

DocumentWriteQueue& DocumentWriteQueue::shared() {
  // Never destroyed: a write may still be running while the process ends.
  static auto* queue = new DocumentWriteQueue();
  return *queue;
}

// The thread member is declared last in the class, so the mutex, the condition and the job list
// are already built when _run starts using them. A member added after it might not be ready in
// time.
DocumentWriteQueue::DocumentWriteQueue() : _thread([this] { _run(); }) {}

// Jobs still queued are written before the join returns, because _run leaves its loop only when
// stopping is set and the list is empty. The destructor therefore blocks for as long as those
// writes take.
DocumentWriteQueue::~DocumentWriteQueue() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    _suspended = false;
  }
  _condition.notify_all();
  _thread.join();
}

void DocumentWriteQueue::enqueue(QString path, QByteArray bytes, bool overwrite, Completion completion) {
  GuardedCompletion answer;
  if (completion) {
    // Wrapped only when there is something to call: a lambda around an empty function would itself
    // count as a completion, and calling it would throw.
    answer = [completion = std::move(completion)](AtomicWriteOutcome const& outcome) { completion(outcome.error); };
  }
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(Job{std::move(path), std::move(bytes), overwrite, nullptr, false, std::move(answer)});
  }
  _condition.notify_all();
}

void DocumentWriteQueue::enqueueGuarded(QString path, QByteArray bytes, bool overwrite,
                                        std::shared_ptr<FileVersion> version, bool guarded,
                                        GuardedCompletion completion) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(
        Job{std::move(path), std::move(bytes), overwrite, std::move(version), guarded, std::move(completion)});
  }
  _condition.notify_all();
}

void DocumentWriteQueue::enqueueBarrier(std::function<void()> completion) {
  Job job;
  job.barrier = true;
  if (completion) {
    // The job takes its turn in the same list, so when the single thread reaches it, every earlier
    // write has ended and its completion has been posted.
    job.completion = [completion = std::move(completion)](AtomicWriteOutcome const&) { completion(); };
  }
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _condition.notify_all();
}

// Holds back only the taking of the next job; a write already taken runs to its end.
void DocumentWriteQueue::suspend() {
  std::lock_guard lock(_mutex);
  _suspended = true;
}

void DocumentWriteQueue::resume() {
  {
    std::lock_guard lock(_mutex);
    _suspended = false;
  }
  _condition.notify_all();
}

int DocumentWriteQueue::pending() const {
  std::lock_guard lock(_mutex);
  // Counts queued jobs, barriers included, and the one in hand. Zero does not mean that the
  // completions have run, since a job leaves the count before its completion is posted.
  return static_cast<int>(_jobs.size()) + _running;
}

void DocumentWriteQueue::_run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_mutex);
      _condition.wait(lock, [this] { return _stopping || (!_suspended && !_jobs.empty()); });
      if (_stopping && _jobs.empty()) {
        return;
      }
      job = std::move(_jobs.front());
      _jobs.pop_front();
      // Raised under the same lock as the removal, so pending never sees a moment when the job is
      // in neither count.
      ++_running;
    }
    AtomicWriteOutcome outcome;
    if (job.barrier) {
      // Nothing to write: the completion below follows those of the writes before it.
    } else if (!job.overwrite && QFileInfo::exists(job.path)) {
      outcome.error = hxc::makeError(hxc::String(("A file already exists at \"" + job.path + "\"").toStdString()));
    } else {
      outcome = writeFileAtomicallyOver(job.path, job.bytes, job.version.get(), job.guarded);
    }
    {
      std::lock_guard lock(_mutex);
      --_running;
    }
    if (auto* application = QCoreApplication::instance(); application && job.completion) {
      // Runs on the application object's thread, not here. Events posted to one receiver arrive in
      // posting order, which the barrier relies on. Without an application object the completion
      // is dropped.
      QMetaObject::invokeMethod(
          application, [completion = std::move(job.completion), outcome] { completion(outcome); }, Qt::QueuedConnection);
    }
  }
}

} // namespace zdui::appkit
