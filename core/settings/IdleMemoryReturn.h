// zd::IdleMemoryReturn: once the program has been quiet for a while (no edit, no typeset run
// starting or ending, no parse adopted), the memory that the allocator holds free goes back to
// the system. Typing into a large document with live typesetting makes and frees tens of
// megabytes a second on several threads; the blocks that live on (the live pages, the saved
// states, the parse) end up among the holes the others left, and the allocator keeps those holes
// resident for the rest of the process unless it is told to give them back. Giving them back is
// slow enough (it walks every arena under its lock) to wait for a quiet moment.
//
// The program has one (shared(), never destroyed); a test may make its own, with std::make_shared
// and safeInit. noteActivity from any thread; the quiet time is counted on a timer queue of its
// own, and the memory goes back on a background queue. Closures hold the object weakly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zd {

class ExpiryTimer;

class IdleMemoryReturn : public std::enable_shared_from_this<IdleMemoryReturn> {
public:
  // The quiet time after the last activity before the memory goes back.
  static constexpr double kQuietSeconds = 5.0;

  // The program's one.
  [[nodiscard]] static IdleMemoryReturn& shared();

  IdleMemoryReturn() = default;
  IdleMemoryReturn(IdleMemoryReturn const&) = delete;
  IdleMemoryReturn& operator=(IdleMemoryReturn const&) = delete;

  // Makes the quiet timer; call once, before the first noteActivity.
  void safeInit(double quietSeconds = kQuietSeconds);
  // Something that makes or frees much memory happened (or is about to): the quiet time starts
  // again.
  void noteActivity();
  // Times the quiet time ended and the free memory was given back.
  [[nodiscard]] uint64_t returnCount() const { return _returns.load(); }

private:
  std::shared_ptr<ExpiryTimer> _timer;
  std::atomic<uint64_t> _returns{0};
};

} // namespace zd
