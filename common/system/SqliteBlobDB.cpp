// hxc::SqliteBlobDB: the SQLite blob store.
#include "common/system/SqliteBlobDB.h"

#include <sqlite3.h>

#include "common/core/Creation.h"
#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace hxc {

namespace {

// The table as every store of the system has created it; the odd spacing is part of the
// schema text SQLite keeps in the file.
constexpr char const* kCreateStatement =
    "CREATE TABLE IF NOT EXISTS \"blobs\" (\t\t\t\t\t\t\t   \"hash\"        TEXT NOT NULL,"
    "\t\t\t\t\t\t\t   \"contents\"    BLOB NOT NULL\t\t\t\t\t\t\t   );";
// Not part of the table: without it every read scans all rows (about 17 ms a read at 10,000
// blobs of 4 KiB, against some 45 us with it). Not unique, so that duplicate rows stay legal.
constexpr char const* kIndexStatement = "CREATE INDEX IF NOT EXISTS \"blobs_hash\" ON \"blobs\" (\"hash\");";
constexpr char const* kListStatement = "SELECT hash FROM blobs;";
constexpr char const* kRetrieveStatement = "SELECT contents FROM blobs WHERE hash = ?;";
constexpr char const* kBeginStatement = "BEGIN TRANSACTION;";
constexpr char const* kCommitStatement = "COMMIT;";
constexpr char const* kRollbackStatement = "ROLLBACK;";
constexpr char const* kDeleteStatement = "DELETE FROM blobs WHERE hash = ?;";
constexpr char const* kInsertStatement = "INSERT INTO `blobs` (hash, contents) VALUES (?, ?);";

// One use of a prepared statement: whatever happens in between, the statement is reset (which
// ends its read of the table) and its bindings cleared (so that no bound blob outlives the call)
// when the use ends.
class StatementUse {
public:
  explicit StatementUse(sqlite3_stmt* statement) : _statement(statement) {}
  ~StatementUse() {
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
  }
  StatementUse(StatementUse const&) = delete;
  StatementUse& operator=(StatementUse const&) = delete;

  [[nodiscard]] int step() { return sqlite3_step(_statement); }
  [[nodiscard]] bool bindText(int index, std::string const& text) {
    return sqlite3_bind_text64(_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) ==
           SQLITE_OK;
  }
  [[nodiscard]] bool bindBlob(int index, Data const& data) {
    return sqlite3_bind_blob64(_statement, index, data.ptr(), data.size(), SQLITE_STATIC) == SQLITE_OK;
  }

private:
  sqlite3_stmt* _statement;
};

} // namespace

SqliteBlobDB::~SqliteBlobDB() { _close(); }

void SqliteBlobDB::_close() {
  for (sqlite3_stmt** statement : {&_retrieveStatement, &_beginStatement, &_commitStatement, &_rollbackStatement,
                                   &_deleteStatement, &_insertStatement}) {
    sqlite3_finalize(*statement); // a null statement is a harmless no-op
    *statement = nullptr;
  }
  if (_database != nullptr) {
    sqlite3_close_v2(_database);
    _database = nullptr;
  }
}

std::shared_ptr<BaseError<>> SqliteBlobDB::init(std::string const& databasePath, int busyTimeoutMilliseconds) {
  _databasePath = databasePath;
  _observable = make<BaseObservable<>>();
  std::lock_guard<std::mutex> lock(_mutex);
  auto error = _setup(busyTimeoutMilliseconds);
  if (error) {
    _close();
    return error;
  }
  _notifyLater();
  return nullptr;
}

std::shared_ptr<BaseError<>> SqliteBlobDB::_setup(int busyTimeoutMilliseconds) {
  // A NUL would cut the name short and open some other file.
  if (_databasePath.find('\0') != std::string::npos) {
    return makeError(String("SqliteBlobDB/Cannot open sqlite database (") + String(SQLITE_CANTOPEN) + ")");
  }
  int const opened = sqlite3_open_v2(_databasePath.c_str(), &_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                     nullptr);
  if (opened != SQLITE_OK) {
    return makeError(String("SqliteBlobDB/Cannot open sqlite database (") + String(opened) + ")");
  }
  // Without a timeout a second connection (another store on the file, another process) makes
  // every statement fail at once with SQLITE_BUSY instead of waiting its turn.
  sqlite3_busy_timeout(_database, busyTimeoutMilliseconds);
  if (auto error = _createTable()) {
    return error;
  }
  if (auto error = _loadIndex()) {
    return error;
  }
  return _prepareStatements();
}

std::shared_ptr<BaseError<>> SqliteBlobDB::_createTable() {
  sqlite3_stmt* create = nullptr;
  if (!_prepareStatement(kCreateStatement, &create)) {
    return makeError("Cannot open sqlite database");
  }
  int const result = sqlite3_step(create);
  if (result != SQLITE_DONE) {
    cerr << "error executing create statement " << sqlite3_errmsg(_database) << '\n';
  }
  sqlite3_finalize(create);
  if (result != SQLITE_DONE) {
    return makeError("Could not create create statement");
  }
  // Only speed hangs on the lookup index, so a database that cannot take it (read-only) is
  // still used.
  if (sqlite3_exec(_database, kIndexStatement, nullptr, nullptr, nullptr) != SQLITE_OK) {
    cerr << "SqliteBlobDB::setup: no lookup index on hash: " << sqlite3_errmsg(_database) << '\n';
  }
  return nullptr;
}

std::shared_ptr<BaseError<>> SqliteBlobDB::_loadIndex() {
  sqlite3_stmt* list = nullptr;
  if (!_prepareStatement(kListStatement, &list)) {
    return makeError("Could not lookup all blobs");
  }
  _index.clear();
  _index.insert(emptyBlobHash());
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(list)) == SQLITE_ROW) {
    if (auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(list, 0))) {
      _index.insert(std::string(text, static_cast<size_t>(sqlite3_column_bytes(list, 0))));
    }
  }
  // A listing cut short by an error would leave blobs that are there out of the index.
  if (result != SQLITE_DONE) {
    cerr << "SqliteBlobDB::setup: listing the blobs failed: " << sqlite3_errmsg(_database) << '\n';
  }
  sqlite3_finalize(list);
  return result == SQLITE_DONE ? nullptr : makeError("Could not lookup all blobs");
}

std::shared_ptr<BaseError<>> SqliteBlobDB::_prepareStatements() {
  struct Wanted {
    char const* text;
    sqlite3_stmt** statement;
    char const* failure;
  };
  Wanted const wanted[] = {
      {kRetrieveStatement, &_retrieveStatement, "Could not create retrieve statement"},
      {kBeginStatement, &_beginStatement, "Could not create begin transaction statement"},
      {kCommitStatement, &_commitStatement, "Could not create commit statement"},
      {kRollbackStatement, &_rollbackStatement, "Could not create rollback statement"},
      {kDeleteStatement, &_deleteStatement, "Could not create delete statement"},
      {kInsertStatement, &_insertStatement, "Could not create insert statement"},
  };
  for (auto const& entry : wanted) {
    if (!_prepareStatement(entry.text, entry.statement)) {
      return makeError(entry.failure);
    }
  }
  return nullptr;
}

bool SqliteBlobDB::_prepareStatement(char const* text, sqlite3_stmt** statement) {
  if (sqlite3_prepare_v2(_database, text, -1, statement, nullptr) == SQLITE_OK) {
    return true;
  }
  cerr << "error compiling statement" << text << " " << sqlite3_errmsg(_database) << '\n';
  return false;
}

void SqliteBlobDB::_notifyLater() {
  std::weak_ptr<SqliteBlobDB> weakStore = weak_from_this();
  QueueManager::applicationQueue()->dispatch([weakStore]() {
    if (auto store = weakStore.lock()) {
      store->_observable->notify();
    }
  });
}

// ---- Reading ----

std::shared_ptr<Data> SqliteBlobDB::getBlob(std::string const& hash) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::string const upper = blob_detail::upperCased(hash);
  if (upper == emptyBlobHash()) {
    return std::make_shared<Data>();
  }
  if (_index.count(upper) == 0) {
    return nullptr;
  }
  return _readRow(upper);
}

std::shared_ptr<Data> SqliteBlobDB::_readRow(std::string const& hash) {
  StatementUse use(_retrieveStatement);
  if (!use.bindText(1, hash)) {
    cerr << "SqliteBlobDB::getBlob: " << sqlite3_errmsg(_database) << '\n';
    return nullptr;
  }
  int const result = use.step();
  switch (result) {
  case SQLITE_ROW: {
    Data const compressed(sqlite3_column_blob(_retrieveStatement, 0),
                          static_cast<uint64_t>(sqlite3_column_bytes(_retrieveStatement, 0)));
    return compressed.zlibInflate();
  }
  case SQLITE_DONE:
    // Another connection removed the rows: stop promising the blob.
    _index.erase(hash);
    return nullptr;
  case SQLITE_ERROR:
    cerr << "SqliteBlobDB::getBlob: " << sqlite3_errmsg(_database) << '\n';
    return nullptr;
  case SQLITE_BUSY:
    cerr << "SqliteBlobDB::getBlob: step returned busy" << '\n';
    return nullptr;
  case SQLITE_IOERR:
    cerr << "SqliteBlobDB::getBlob: step returned i/o error" << sqlite3_errmsg(_database) << '\n';
    return nullptr;
  case SQLITE_MISUSE:
    cerr << "SqliteBlobDB::getBlob: step returned misuse" << '\n';
    return nullptr;
  default: {
    char const* description = sqlite3_errstr(result);
    cerr << "SqliteBlobDB::getBlob: unknown code " << result << " for db at path '" << _databasePath << "'";
    if (description != nullptr) {
      cerr << " (" << description << ")." << '\n';
    } else {
      cerr << " (no description available)." << '\n';
    }
    return nullptr;
  }
  }
}

std::set<std::string> SqliteBlobDB::allHashes() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _index;
}

// ---- Writing ----

void SqliteBlobDB::insertBlobs(std::vector<std::shared_ptr<Data>> blobs, std::set<String>& hashes) {
  std::lock_guard<std::mutex> lock(_mutex);
  bool holdsEmpty = false; // the empty blob is always held and never a row
  std::vector<std::shared_ptr<Data>> toStore;
  for (auto& blob : blobs) {
    if (!blob) {
      cerr << "BlobDB::_insertBlob: Error during insert: no data was given" << '\n';
    } else if (blob->size() == 0) {
      holdsEmpty = true;
    } else {
      toStore.push_back(std::move(blob));
    }
  }
  if (!toStore.empty()) {
    for (auto const& hash : _storeInTransaction(toStore)) {
      _index.insert(hash);
      hashes.insert(String(hash));
    }
  }
  if (holdsEmpty) {
    hashes.insert(String(emptyBlobHash()));
  }
}

std::vector<std::string> SqliteBlobDB::_storeInTransaction(std::vector<std::shared_ptr<Data>> const& blobs) {
  std::vector<std::string> stored;
  if (!_beginTransaction("insertBlobs")) {
    return stored;
  }
  for (auto const& blob : blobs) {
    std::string const hash = hashBlob(blob);
    if (_insertBlob(*blob, hash)) {
      stored.push_back(hash);
    } else if (sqlite3_get_autocommit(_database) != 0) {
      // SQLite rolled the whole transaction back (disk full, I/O error, a trigger's
      // ROLLBACK): the rows inserted before are gone too.
      cerr << "SqliteBlobDB::insertBlobs: the transaction was rolled back; nothing of this call is stored" << '\n';
      return {};
    }
  }
  if (!_commitTransaction("insertBlobs")) {
    return {};
  }
  return stored;
}

bool SqliteBlobDB::_insertBlob(Data const& blob, std::string const& hash) {
  auto const compressed = blob.zlibDeflate();
  if (!compressed) {
    cerr << "BlobDB::_insertBlob: Error during insert: the blob could not be compressed" << '\n';
    return false;
  }
  StatementUse use(_insertStatement);
  if (use.bindText(1, hash) && use.bindBlob(2, *compressed) && use.step() == SQLITE_DONE) {
    return true;
  }
  cerr << "BlobDB::_insertBlob: Error during insert: " << sqlite3_errmsg(_database) << '\n';
  return false;
}

void SqliteBlobDB::removeBlobs(std::set<std::string> const& hashes) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<std::string> targets;
  for (auto const& hash : hashes) {
    if (hash != emptyBlobHash() && _index.count(hash) != 0) {
      targets.push_back(hash);
    }
  }
  if (targets.empty() || !_beginTransaction("removeBlobs")) {
    return;
  }
  std::vector<std::string> removed;
  for (auto const& hash : targets) {
    if (_deleteRows(hash)) {
      removed.push_back(hash);
    } else if (sqlite3_get_autocommit(_database) != 0) {
      cerr << "SqliteBlobDB::removeBlobs: the transaction was rolled back; nothing of this call is removed" << '\n';
      return;
    }
  }
  if (!_commitTransaction("removeBlobs")) {
    return;
  }
  for (auto const& hash : removed) {
    _index.erase(hash);
  }
}

bool SqliteBlobDB::_deleteRows(std::string const& hash) {
  StatementUse use(_deleteStatement);
  if (use.bindText(1, hash) && use.step() == SQLITE_DONE) {
    return true;
  }
  cerr << "SqliteBlobDB::removeBlobs: Error during delete: " << sqlite3_errmsg(_database) << '\n';
  return false;
}

// ---- Transactions ----

bool SqliteBlobDB::_beginTransaction(char const* caller) {
  // A transaction left open by a failed rollback would make BEGIN fail for ever after.
  _rollbackTransaction();
  StatementUse use(_beginStatement);
  if (use.step() == SQLITE_DONE) {
    return true;
  }
  cerr << "SqliteBlobDB::" << caller << ": could not begin a transaction: " << sqlite3_errmsg(_database) << '\n';
  return false;
}

bool SqliteBlobDB::_commitTransaction(char const* caller) {
  {
    StatementUse use(_commitStatement);
    if (use.step() == SQLITE_DONE) {
      return true;
    }
    cerr << "SqliteBlobDB::" << caller << ": could not commit: " << sqlite3_errmsg(_database) << '\n';
  }
  _rollbackTransaction();
  return false;
}

void SqliteBlobDB::_rollbackTransaction() {
  if (sqlite3_get_autocommit(_database) != 0) {
    return; // no transaction is open
  }
  StatementUse use(_rollbackStatement);
  if (use.step() != SQLITE_DONE) {
    cerr << "SqliteBlobDB: rollback failed: " << sqlite3_errmsg(_database) << '\n';
  }
}

} // namespace hxc
