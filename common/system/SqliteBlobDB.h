// hxc::SqliteBlobDB: a blob store keeping one row per blob in the table "blobs" of an SQLite 3
// database, the hash as text and the contents as a zlib stream.
//
// Owns the database handle, its prepared statements (compiled once, reused), the index and the
// observable. Every operation but contentUpdateObservable holds the store's mutex for its whole
// run, and the handle is only used under it, so any thread may call the store. Always owned by
// a shared pointer (the setup hands a weak pointer to itself to the application queue).
//
// Invariants (under _mutex):
//   1. The index always holds the empty blob's hash, which never has a row.
//   2. Every other hash in the index has at least one committed row: the writes of one
//      insertBlobs or removeBlobs call run in one transaction, and the index changes only once
//      its COMMIT has succeeded. A call whose transaction fails (BEGIN or COMMIT refused, or
//      rolled back by SQLite midway) is rolled back whole and leaves the index as it was.
//   3. After every use a statement is reset and its bindings cleared, whatever the step gave,
//      so no statement keeps a read lock or a blob alive between calls.
//
// Lifecycle: init -> set up (statements compiled, index loaded, one notification queued on
// the application queue) -> destroyed (statements finalised, database closed).
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "common/system/BlobDB.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hxc {

class SqliteBlobDB final : public BlobDB, public std::enable_shared_from_this<SqliteBlobDB> {
public:
  // How long a statement waits for another connection's lock before it gives up.
  static constexpr int kDefaultBusyTimeoutMilliseconds = 5000;

  SqliteBlobDB() = default;
  SqliteBlobDB(SqliteBlobDB const&) = delete;
  SqliteBlobDB& operator=(SqliteBlobDB const&) = delete;
  ~SqliteBlobDB();

  // Opens (creating when missing) the database, creates the table and a lookup index on its
  // hash column when missing, loads the index and compiles the statements; sets how long a
  // statement waits for another connection's lock. Errors: "SqliteBlobDB/Cannot open sqlite database (N)",
  // "Cannot open sqlite database", "Could not create create statement", "Could not lookup all
  // blobs", "Could not create retrieve statement" and the like for each statement.
  [[nodiscard]] std::shared_ptr<BaseError<>> init(std::string const& databasePath,
                                                  int busyTimeoutMilliseconds = kDefaultBusyTimeoutMilliseconds);

  [[nodiscard]] std::shared_ptr<Data> getBlob(std::string const& hash) override;
  // Hashes are matched exactly as given (upper case).
  void removeBlobs(std::set<std::string> const& hashes) override;
  [[nodiscard]] std::set<std::string> allHashes() override;
  // A blob already held is stored again as a second row.
  void insertBlobs(std::vector<std::shared_ptr<Data>> blobs, std::set<String>& hashes) override;
  // Fires once, on the application queue, after a successful setup.
  [[nodiscard]] std::shared_ptr<BaseObservable<>> contentUpdateObservable() override { return _observable; }

private:
  [[nodiscard]] std::shared_ptr<BaseError<>> _setup(int busyTimeoutMilliseconds);
  [[nodiscard]] std::shared_ptr<BaseError<>> _createTable();
  [[nodiscard]] std::shared_ptr<BaseError<>> _loadIndex();
  [[nodiscard]] std::shared_ptr<BaseError<>> _prepareStatements();
  [[nodiscard]] bool _prepareStatement(char const* text, sqlite3_stmt** statement);
  void _notifyLater();

  [[nodiscard]] bool _beginTransaction(char const* caller);
  // Commits; on failure rolls back and answers false.
  [[nodiscard]] bool _commitTransaction(char const* caller);
  void _rollbackTransaction();
  // Inserts every blob in one transaction; the hashes of the rows committed.
  [[nodiscard]] std::vector<std::string> _storeInTransaction(std::vector<std::shared_ptr<Data>> const& blobs);
  [[nodiscard]] bool _insertBlob(Data const& blob, std::string const& hash);
  [[nodiscard]] bool _deleteRows(std::string const& hash);
  [[nodiscard]] std::shared_ptr<Data> _readRow(std::string const& hash);
  void _close();

  std::string _databasePath;
  std::mutex _mutex;
  sqlite3* _database = nullptr; // guarded by _mutex, like the statements
  sqlite3_stmt* _retrieveStatement = nullptr;
  sqlite3_stmt* _beginStatement = nullptr;
  sqlite3_stmt* _commitStatement = nullptr;
  sqlite3_stmt* _rollbackStatement = nullptr;
  sqlite3_stmt* _deleteStatement = nullptr;
  sqlite3_stmt* _insertStatement = nullptr;
  std::set<std::string> _index; // guarded by _mutex
  std::shared_ptr<BaseObservable<>> _observable;
};

} // namespace hxc
