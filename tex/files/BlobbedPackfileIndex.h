// hxt::BlobbedPackfileIndex: one package index database of the packed TeX tree, a read-only
// SQLite table `files` mapping a path below the packfile root to the SHA-1 hash of its blob.
//
// Owns the database handle and its two prepared statements for its whole life. Every public
// operation holds the index's mutex for its whole run and the handle is used only under it, so
// any thread may call it. Always owned by a shared pointer: the setup hands a weak pointer to
// itself to the application queue.
//
// Invariants (under _mutex):
//   1. After a successful init the handle is open and both statements are compiled; a failed
//      init leaves neither (everything it opened is released again).
//   2. After every use a statement is reset and its bindings cleared, whatever its step gave,
//      so one failed lookup (a busy or broken database) never spoils the lookups after it.
//   3. Only hashes of exactly 40 bytes leave the index; any other row counts as absent.
//
// Lifecycle: created -> init -> set up (statements compiled, one notification queued on the
// application queue) -> destroyed (statements finalised, database closed).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/String.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hxt {

class BlobbedPackfileIndex : public std::enable_shared_from_this<BlobbedPackfileIndex> {
public:
  // The length of a well-formed hash: 40 hexadecimal characters of a SHA-1 digest.
  static constexpr std::size_t kHashLength = 40;

  BlobbedPackfileIndex() = default;
  BlobbedPackfileIndex(BlobbedPackfileIndex const&) = delete;
  BlobbedPackfileIndex& operator=(BlobbedPackfileIndex const&) = delete;
  ~BlobbedPackfileIndex();

  // Opens the database read-only and compiles the two statements. Errors: "BlobbedPackfileIndex/
  // Cannot open sqlite database (N)", "Could not compile enumerate statement for blobbed
  // packfile", "Could not prepare select statement for blobbed packfile".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& databasePath);

  // True when the table has the path with a 40-byte hash, which is then in `hash` as stored.
  // Step failures are logged on hxc::cerr and read as "not found".
  [[nodiscard]] bool lookupHashForPath(hxc::String const& path, std::string& hash);
  // Every well-formed hash of the table, upper-cased. A step failure midway is logged and gives
  // the hashes read until then.
  [[nodiscard]] std::set<std::string> allRequiredHashes();
  // Fires once, on the application queue, after each successful setup.
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable();

  [[nodiscard]] hxc::String const& databasePath() const { return _databasePath; }

private:
  // Reopening after an I/O error is allowed this many times; none, so a database that failed
  // once keeps its handle and lets the failing call report "not found".
  static constexpr int64_t _maximumResetTries = 0;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _setup();
  [[nodiscard]] bool _lookupHashForPath(hxc::String const& path, std::string& hash);
  [[nodiscard]] std::set<std::string> _allRequiredHashes();
  void _logLookupFailure(int code);
  void _logEnumerationFailure(int code);
  // Reopens the database when the reset budget allows; true when it did.
  bool _handleIOError();
  void _close();

  hxc::String _databasePath;
  std::mutex _mutex;
  sqlite3* _database = nullptr;             // guarded by _mutex, like both statements
  sqlite3_stmt* _enumerateStatement = nullptr;
  sqlite3_stmt* _lookupStatement = nullptr;
  std::shared_ptr<hxc::BaseObservable<>> _contentUpdateObservable; // set by init, then fixed
  int64_t _resetCounter = 0;                                        // guarded by _mutex
};

} // namespace hxt
