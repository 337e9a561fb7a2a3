// hxt::BlobbedPackfileIndex: path-to-hash lookups in one read-only package index database.
#include "tex/files/BlobbedPackfileIndex.h"

#include <sqlite3.h>

#include <limits>

#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace hxt {

namespace {

// Runs two fixed queries against one SQLite file: a lookup of a single path and a listing of all
// hashes. init opens the file and compiles both through _setup, and _close undoes that, also after
// a partial failure. The public methods lock _mutex and hand over to underscored twins that assume
// it is held. Each query borrows its compiled statement through StatementReset, reads the value
// with columnText and filters it by length. Step errors are logged and pass through
// _handleIOError, which decides whether to reopen.
char const kEnumerateSQL[] = "SELECT hash FROM files;";
char const kLookupSQL[] = "SELECT hash FROM `files` where path = ?";

// Resets a statement and clears its bindings when the scope ends, on every way out: a
// statement left mid-step would make every later bind on it fail (invariant 2).
class StatementReset {
public:
  explicit StatementReset(sqlite3_stmt* statement) : _statement(statement) {}
  ~StatementReset() {
    // sqlite3_reset leaves bindings in place, hence the second call. Its result is ignored because
    // it only repeats the error of the last step, which the caller has already seen.
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
  }
  StatementReset(StatementReset const&) = delete;
  StatementReset& operator=(StatementReset const&) = delete;

private:
  sqlite3_stmt* _statement;
};

// The first column's text with its byte count from SQLite (never strlen: the text may hold
// NULs); false for a NULL value.
bool columnText(sqlite3_stmt* statement, std::string& text) {
  unsigned char const* bytes = sqlite3_column_text(statement, 0);
  if (bytes == nullptr) {
    return false;
  }
  // Must follow sqlite3_column_text: that call may convert the value to UTF-8, and the count then
  // refers to the converted bytes. The bytes belong to SQLite and last only until the next step or
  // reset, so they are copied out.
  int const count = sqlite3_column_bytes(statement, 0);
  if (count < 0) {
    return false;
  }
  text.assign(reinterpret_cast<char const*>(bytes), static_cast<std::size_t>(count));
  return true;
}

} // namespace

BlobbedPackfileIndex::~BlobbedPackfileIndex() {
  // No lock is needed, since the last owner is gone; a notification still queued holds only a weak
  // pointer and finds nothing to lock.
  _close();
}

std::shared_ptr<hxc::BaseError<>> BlobbedPackfileIndex::init(hxc::String const& databasePath) {
  std::lock_guard<std::mutex> lock(_mutex);
  _databasePath = databasePath;
  _resetCounter = 0;
  _contentUpdateObservable = std::make_shared<hxc::BaseObservable<>>();
  // A failure here does not fail init: lookups work without an observable. contentUpdateObservable
  // then returns null, which the packfile's init and the queued notification both test for.
  if (_contentUpdateObservable->safeInit()) {
    _contentUpdateObservable.reset();
  }
  return _setup();
}

std::shared_ptr<hxc::BaseError<>> BlobbedPackfileIndex::_setup() {
  std::string const path = _databasePath.getStdString();
  // Read-only mode without the create flag makes a missing file an error instead of producing an
  // empty database.
  int const openResult = sqlite3_open_v2(path.c_str(), &_database, SQLITE_OPEN_READONLY, nullptr);
  if (openResult != SQLITE_OK) {
    // SQLite hands out a handle even when opening fails; it must still be closed.
    _close();
    return hxc::makeError(hxc::String("BlobbedPackfileIndex/Cannot open sqlite database (") +
                          hxc::String(std::to_string(openResult)) + hxc::String(")"));
  }
  if (sqlite3_prepare_v2(_database, kEnumerateSQL, -1, &_enumerateStatement, nullptr) != SQLITE_OK) {
    hxc::cerr << "error compiling enumerate statement " << sqlite3_errmsg(_database) << '\n';
    _close();
    return hxc::makeError("Could not compile enumerate statement for blobbed packfile");
  }
  if (sqlite3_prepare_v2(_database, kLookupSQL, -1, &_lookupStatement, nullptr) != SQLITE_OK) {
    hxc::cerr << "error compiling insert statement " << sqlite3_errmsg(_database) << '\n';
    _close();
    return hxc::makeError("Could not prepare select statement for blobbed packfile");
  }
  std::weak_ptr<BlobbedPackfileIndex> weakSelf = weak_from_this();
  // Queued rather than fired here because _mutex is held: an observer such as the packfile's takes
  // the packfile's mutex, which must come before an index's in the lock order.
  hxc::QueueManager::applicationQueue()->dispatch([weakSelf]() {
    if (auto self = weakSelf.lock()) {
      if (self->_contentUpdateObservable) {
        self->_contentUpdateObservable->notify();
      }
    }
  });
  return nullptr;
}

void BlobbedPackfileIndex::_close() {
  // Statements go before the handle, since sqlite3_close refuses to close a database that still
  // has unfinalised ones. Finalising null does nothing, and the pointers are nulled afterwards, so
  // _close may run on a half-finished setup and again from the destructor.
  sqlite3_finalize(_enumerateStatement);
  sqlite3_finalize(_lookupStatement);
  _enumerateStatement = nullptr;
  _lookupStatement = nullptr;
  if (_database != nullptr) {
    sqlite3_close(_database);
    _database = nullptr;
  }
}

bool BlobbedPackfileIndex::lookupHashForPath(hxc::String const& path, std::string& hash) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _lookupHashForPath(path, hash);
}

bool BlobbedPackfileIndex::_lookupHashForPath(hxc::String const& path, std::string& hash) {
  if (_lookupStatement == nullptr) {
    return false; // init failed: nothing to look in
  }
  // Created before the bind, so each exit below leaves the statement ready for the next lookup.
  StatementReset const reset(_lookupStatement);
  std::string const key = path.getStdString();
  if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return false; // SQLite takes the length as an int; no stored path is that long
  }
  // SQLITE_TRANSIENT makes SQLite copy the key. `key` is declared after `reset` and so destroyed
  // before it, which means the binding outlives the string for a moment.
  int const bindResult = sqlite3_bind_text(_lookupStatement, 1, key.data(), static_cast<int>(key.size()),
                                           SQLITE_TRANSIENT);
  if (bindResult != SQLITE_OK) {
    _logLookupFailure(bindResult);
    return false;
  }
  int const stepResult = sqlite3_step(_lookupStatement);
  if (stepResult == SQLITE_ROW) {
    std::string text;
    if (!columnText(_lookupStatement, text)) {
      return false; // a NULL hash names no blob
    }
    // `hash` is overwritten even when the length test then fails, so callers may use it only after
    // a true answer. The letter case stays as stored, unlike in _allRequiredHashes.
    hash = text;
    return text.size() == kHashLength;
  }
  if (stepResult == SQLITE_DONE) {
    return false;
  }
  _logLookupFailure(stepResult);
  // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 & 0xff
  // is 10, which is SQLITE_IOERR.
  if ((stepResult & 0xff) == SQLITE_IOERR) {
    _handleIOError();
  }
  return false;
}

void BlobbedPackfileIndex::_logLookupFailure(int code) {
  // Fetched before the statement is reset or the handle closed, while the message still describes
  // the failed call.
  char const* message = _database != nullptr ? sqlite3_errmsg(_database) : "";
  switch (code & 0xff) {
  case SQLITE_ERROR:
    hxc::cerr << "BlobbedPackfileIndex::getBlob(" << _databasePath << "):  " << message << '\n';
    break;
  case SQLITE_BUSY:
    hxc::cerr << "BlobbedPackfileIndex::getBlob(" << _databasePath << "): step returned busy: " << message << '\n';
    break;
  case SQLITE_IOERR:
    hxc::cerr << "BlobbedPackfileIndex::getBlob(" << _databasePath << "):  step returned i/o error: " << message
              << '\n';
    break;
  case SQLITE_MISUSE:
    hxc::cerr << "BlobbedPackfileIndex::getBlob(" << _databasePath << "):  step returned misuse: " << message
              << '\n';
    break;
  default:
    hxc::cerr << "BlobbedPackfileIndex::getBlob: unknown code: " << message << '\n';
    break;
  }
}

std::set<std::string> BlobbedPackfileIndex::allRequiredHashes() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _allRequiredHashes();
}

std::set<std::string> BlobbedPackfileIndex::_allRequiredHashes() {
  std::set<std::string> hashes;
  if (_enumerateStatement == nullptr) {
    return hashes;
  }
  StatementReset const reset(_enumerateStatement);
  int stepResult = SQLITE_ROW;
  std::string text;
  while ((stepResult = sqlite3_step(_enumerateStatement)) == SQLITE_ROW) {
    // A malformed hash can never be fetched: asking for it would keep the download and the
    // garbage collection waiting for a blob that does not exist.
    if (!columnText(_enumerateStatement, text) || text.size() != kHashLength) {
      continue;
    }
    // Brings hashes to one spelling for the packfile's exact comparisons: "ab12" becomes "AB12",
    // digits unchanged. The set then merges files with equal content, and rows differing only in
    // case, into one entry.
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    hashes.insert(text);
  }
  if (stepResult != SQLITE_DONE) {
    _logEnumerationFailure(stepResult);
    if ((stepResult & 0xff) == SQLITE_IOERR) {
      _handleIOError();
    }
  }
  return hashes;
}

void BlobbedPackfileIndex::_logEnumerationFailure(int code) {
  switch (code & 0xff) {
  case SQLITE_ERROR:
    hxc::cerr << "BlobbedPackfileIndex::allRequiredHashes: " << sqlite3_errmsg(_database) << '\n';
    break;
  case SQLITE_BUSY:
    hxc::cerr << "BlobbedPackfileIndex::allRequiredHashes: step returned busy" << '\n';
    break;
  case SQLITE_IOERR:
    hxc::cerr << "BlobbedPackfileIndex::allRequiredHashes: step returned i/o error" << '\n';
    break;
  case SQLITE_MISUSE:
    hxc::cerr << "BlobbedPackfileIndex::allRequiredHashes: step returned misuse" << '\n';
    break;
  default: {
    // Takes the full code, not the masked one, so an extended code gets its own description where
    // SQLite has one.
    char const* description = sqlite3_errstr(code);
    hxc::cerr << "BlobbedPackfileIndex::allRequiredHashes: unknown code " << code << " for db at path '"
              << _databasePath << "'";
    if (description != nullptr) {
      hxc::cerr << " (" << description << ")." << '\n';
    } else {
      hxc::cerr << " (no description available)." << '\n';
    }
    break;
  }
  }
}

bool BlobbedPackfileIndex::_handleIOError() {
  // With a budget of 0 the first test is 0 >= 0, so this returns before _close. Callers rely on
  // that: their StatementReset still holds the statement, which closing would finalise.
  if (_resetCounter >= _maximumResetTries) {
    return false;
  }
  // Counted before the attempt, so a reopening that fails uses up the budget too.
  ++_resetCounter;
  _close();
  if (auto error = _setup()) {
    hxc::cerr << "BlobbedPackfileIndex::_handleIOError: " << error << '\n';
    return false;
  }
  return true;
}

std::shared_ptr<hxc::BaseObservable<>> BlobbedPackfileIndex::contentUpdateObservable() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _contentUpdateObservable;
}

} // namespace hxt
