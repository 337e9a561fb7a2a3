// zdui::appkit::DocumentWriteQueue: the one background thread on which documents' files are
// written, in the order the writes were queued; each completion comes back to the main thread
// (through Qt's loop) with how the write ended. A write may be guarded: it replaces the file only
// while the file still holds the version the guard names, compared just before the replacement.
//
// Threads: enqueue on the main thread; the writes on the queue's thread. suspend and resume hold
// the queue (tests use it to stand for a write that hangs).
#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/core/BaseError.h"
#include "platform/appkit/AtomicFileWriter.h"

namespace zdui::appkit {

class DocumentWriteQueue {
public:
  using Completion = std::function<void(std::shared_ptr<hxc::BaseError<>>)>;
  using GuardedCompletion = std::function<void(AtomicWriteOutcome const&)>;
  static DocumentWriteQueue& shared();

  DocumentWriteQueue();
  ~DocumentWriteQueue();
  DocumentWriteQueue(DocumentWriteQueue const&) = delete;
  DocumentWriteQueue& operator=(DocumentWriteQueue const&) = delete;

  // Writes the bytes atomically to the path (refusing an existing file unless overwrite).
  void enqueue(QString path, QByteArray bytes, bool overwrite, Completion completion);
  // Writes the bytes, when guarded only over the version (writeFileAtomicallyOver), which the
  // write becomes once it lands, and answers with the outcome.
  void enqueueGuarded(QString path, QByteArray bytes, bool overwrite, std::shared_ptr<FileVersion> version,
                      bool guarded, GuardedCompletion completion);
  // Writes nothing: the completion comes once every write queued before it has ended, after
  // their completions have been delivered (each has run, unless one of them is still inside a
  // loop of its own).
  void enqueueBarrier(std::function<void()> completion);
  void suspend();
  void resume();
  [[nodiscard]] int pending() const;

private:
  struct Job {
    QString path;
    QByteArray bytes;
    bool overwrite = true;
    std::shared_ptr<FileVersion> version;
    bool guarded = false;
    GuardedCompletion completion;
    bool barrier = false;
  };
  void _run();
  mutable std::mutex _mutex;
  std::condition_variable _condition;
  std::deque<Job> _jobs;
  int _running = 0;
  bool _suspended = false;
  bool _stopping = false;
  std::thread _thread;
};

} // namespace zdui::appkit
