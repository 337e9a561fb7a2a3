// zd::AutocompleteLookup: the SQLite usage-priority store (see AutocompleteLookup.h).
#include "core/editor/AutocompleteLookup.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"

namespace zd {

namespace {

// An existing table and its priorities are kept. The primary key on key is what lets the replace
// statement overwrite a key's row instead of adding a second one.
constexpr char const* kAutocompleteLookupCreate =
    "CREATE TABLE IF NOT EXISTS 'dictionary' (priority INT, key TEXT, PRIMARY KEY (key));";
// lookupAllKeys reads these columns by position, key as 0 and priority as 1. _open_private passes
// the text's length as a literal (39 here, 56 for the replace statement), so a change to either
// text needs its count changed too, or SQLite compiles a cut-off statement.
constexpr char const* kAutocompleteLookupSelect = "SELECT key, priority FROM 'dictionary';";
constexpr char const* kAutocompleteLookupReplace = "replace into 'dictionary' (key, priority) values (?, ?);";

} // namespace

AutocompleteLookup::~AutocompleteLookup() {
  std::lock_guard<std::mutex> lock(_mutex);
  _close_private();
}

std::shared_ptr<AutocompleteLookup> AutocompleteLookup::sharedLookup() {
  static std::once_flag once;
  static std::shared_ptr<AutocompleteLookup> shared;
  std::call_once(once, [] {
    shared = lookupForPath(hxc::applicationSupportDirectory().stringByAppendingPathComponent("priority.db"));
  });
  return shared;
}

// Paths are compared as text, so two spellings of one file give two stores, each with its own
// connection. The registry lock is held across the open, so two threads asking for a new path
// cannot both open it. A store that failed to open stays registered, and later requests get it
// back without another try.
std::shared_ptr<AutocompleteLookup> AutocompleteLookup::lookupForPath(hxc::String const& path) {
  static std::mutex registryMutex;
  static std::map<hxc::String, std::shared_ptr<AutocompleteLookup>> registry;
  std::lock_guard<std::mutex> lock(registryMutex);
  auto const found = registry.find(path);
  if (found != registry.end()) {
    return found->second;
  }
  auto store = std::make_shared<AutocompleteLookup>();
  store->safeInit(path);
  registry.emplace(path, store);
  return store;
}

void AutocompleteLookup::safeInit(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  // Set before the open, because both _open_private and _replaceDamagedDatabase_private take the
  // file name from here.
  _path = path;
  _usable = _open_private();
}

bool AutocompleteLookup::isUsable() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _usable;
}

hxc::String AutocompleteLookup::movedAsidePath() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _movedAsidePath;
}

// Extended result codes keep their primary code in the low eight bits: 267 (SQLITE_CORRUPT_VTAB) &
// 0xFF is 11, SQLITE_CORRUPT.
bool AutocompleteLookup::_isDamageCode_private(int code) const {
  int const primary = code & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// May run repeatedly or on a store that never opened: finalizing null does nothing, and each
// pointer is cleared once released. The statements go first, since sqlite3_close_v2 keeps a
// connection alive while statements on it remain.
void AutocompleteLookup::_close_private() {
  sqlite3_finalize(_selectStatement);
  _selectStatement = nullptr;
  sqlite3_finalize(_replaceStatement);
  _replaceStatement = nullptr;
  if (_database != nullptr) {
    sqlite3_close_v2(_database);
    _database = nullptr;
  }
}

bool AutocompleteLookup::_open_private() {
  _close_private();
  std::string const path = _path.getStdString();
  // A NUL would cut the name short and open some other file.
  int const opened = path.find('\0') == std::string::npos
                         ? sqlite3_open_v2(path.c_str(), &_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                         : SQLITE_CANTOPEN;
  if (opened != SQLITE_OK) {
    hxc::cerr << "[ZDAutocompleteLookup initWithPath:]: failure to open database " << _path << std::endl;
    return false;
  }
  // A statement that meets another connection's lock retries for up to two seconds before it fails
  // as busy.
  sqlite3_busy_timeout(_database, 2000);
  // SQLite reads the file lazily, so a file that is no database usually opens without error and is
  // first found out here. Other failures are not handled at this point; if the table is missing as
  // a result, preparing the select fails below.
  int const created = sqlite3_exec(_database, kAutocompleteLookupCreate, nullptr, nullptr, nullptr);
  if (_isDamageCode_private(created)) {
    return _replaceDamagedDatabase_private(sqlite3_errmsg(_database));
  }
  // A file with a valid header may still hold damaged pages.
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(_database, "PRAGMA quick_check;", -1, &check, nullptr) == SQLITE_OK) {
    int const stepped = sqlite3_step(check);
    std::string verdict;
    // The first row is enough: it reads "ok" for a sound file and otherwise describes a problem.
    if (stepped == SQLITE_ROW && sqlite3_column_text(check, 0) != nullptr) {
      verdict = reinterpret_cast<char const*>(sqlite3_column_text(check, 0));
    }
    // Must come before the replacement: _close_private knows only the two member statements, and
    // this one would keep the old connection open while its file is moved.
    sqlite3_finalize(check);
    if (_isDamageCode_private(stepped) || (stepped == SQLITE_ROW && verdict != "ok")) {
      return _replaceDamagedDatabase_private(verdict.empty() ? sqlite3_errmsg(_database) : verdict.c_str());
    }
  } else if (_isDamageCode_private(sqlite3_errcode(_database))) {
    return _replaceDamagedDatabase_private(sqlite3_errmsg(_database));
  }
  if (sqlite3_prepare_v2(_database, kAutocompleteLookupSelect, 39, &_selectStatement, nullptr) != SQLITE_OK) {
    if (_isDamageCode_private(sqlite3_errcode(_database))) {
      return _replaceDamagedDatabase_private(sqlite3_errmsg(_database));
    }
    hxc::cerr << "[ZDAutocompleteLookup initWithPath:]: failed to compile select statement: "
              << sqlite3_errmsg(_database) << std::endl;
    return false;
  }
  if (sqlite3_prepare_v2(_database, kAutocompleteLookupReplace, 56, &_replaceStatement, nullptr) != SQLITE_OK) {
    hxc::cerr << "[ZDAutocompleteLookup initWithPath:]: failed to compile replace statement (%@)"
              << sqlite3_errmsg(_database) << std::endl;
    return false;
  }
  return true;
}

// Works in mutual recursion with _open_private, which calls it on damage and is called by it for
// the fresh file. _replacing limits this to one round.
bool AutocompleteLookup::_replaceDamagedDatabase_private(char const* reason) {
  // Copied first, because the reason may be sqlite3_errmsg text owned by the connection that the
  // next line closes.
  std::string const why = reason != nullptr ? reason : "";
  _close_private();
  if (_replacing) {
    // The fresh database is damaged as well: give up rather than move files in a loop.
    hxc::cerr << "[ZDAutocompleteLookup initWithPath:]: new database " << _path << " is damaged too: " << why
              << std::endl;
    return false;
  }
  std::string const original = _path.getStdString();
  std::string target = original + ".corrupt";
  for (int attempt = 2; std::filesystem::exists(target) && attempt < 1000; ++attempt) {
    target = original + ".corrupt-" + std::to_string(attempt);
  }
  std::error_code error;
  std::filesystem::rename(original, target, error);
  if (error) {
    hxc::cerr << "[ZDAutocompleteLookup initWithPath:]: damaged database " << _path << " (" << why
              << ") could not be moved aside: " << error.message() << std::endl;
    return false;
  }
  // SQLite's side files belong to the damaged database.
  for (char const* suffix : {"-journal", "-wal", "-shm"}) {
    // Left under the old name, a journal could be replayed into the fresh database. Often there is
    // no such file, so the error is not looked at.
    std::filesystem::rename(original + suffix, target + suffix, error);
  }
  _movedAsidePath = hxc::String(target);
  hxc::cerr << "[ZDAutocompleteLookup initWithPath:]: damaged database " << _path << " (" << why
            << ") moved to " << _movedAsidePath << "; a new one is made" << std::endl;
  _replacing = true;
  bool const reopened = _open_private();
  _replacing = false;
  return reopened;
}

void AutocompleteLookup::setIntegerForKey(int64_t priority, hxc::String const& key) {
  std::lock_guard<std::mutex> lock(_mutex);
  _setIntegerForKey_private(priority, key);
}

void AutocompleteLookup::setIntegersForKeys(std::vector<std::pair<hxc::String, int64_t>> const& priorities) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (priorities.empty()) {
    return;
  }
  // Outside a transaction every row would be a transaction of its own, each synced to the disk.
  bool const inTransaction = _usable && sqlite3_exec(_database, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (auto const& [key, priority] : priorities) {
    _setIntegerForKey_private(priority, key);
  }
  // If a damaged database was replaced during the loop, the new connection has no open
  // transaction, and the keys after that point were each committed on their own. SQLite can also
  // roll back by itself after some errors. Autocommit being on shows both cases, and there is then
  // nothing to commit.
  if (inTransaction && _database != nullptr && sqlite3_get_autocommit(_database) == 0 &&
      sqlite3_exec(_database, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    hxc::cerr << "AutocompleteLookup::setIntegersForKeys: commit failed: " << sqlite3_errmsg(_database) << std::endl;
    (void)sqlite3_exec(_database, "ROLLBACK;", nullptr, nullptr, nullptr);
  }
}

// Expects _mutex to be held: it is not recursive, so the batch method could not call the public
// setter.
void AutocompleteLookup::_setIntegerForKey_private(int64_t priority, hxc::String const& key) {
  if (!_usable) {
    hxc::cerr << "AutocompleteLookup::setIntegerForKey: db is bad" << std::endl;
    return;
  }
  if (key.length() == 0) {
    return;
  }
  // The second pass runs only after damage led to a fresh database. It binds everything again
  // because _replaceStatement is then a new statement.
  for (int attempt = 0; attempt < 2; ++attempt) {
    sqlite3_reset(_replaceStatement);
    sqlite3_clear_bindings(_replaceStatement);
    std::string const bytes = key.getStdString();
    // SQLite copies the key: nothing it keeps points into this call's memory.
    if (sqlite3_bind_text64(_replaceStatement, 1, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK) {
      hxc::cerr << "[ZDAutocompleteLookup setInteger:forKey:]: lookup for key " << key
                << " failed when binding string: " << sqlite3_errmsg(_database) << std::endl;
      return;
    }
    // Keeps the low 32 bits as a signed number: 4294967306 (2^32 + 10) is stored as 10, and -1
    // stays -1.
    if (sqlite3_bind_int(_replaceStatement, 2, static_cast<int>(static_cast<uint32_t>(priority))) != SQLITE_OK) {
      hxc::cerr << "[ZDAutocompleteLookup setInteger:forKey:]: lookup for key " << key
                << " failed when binding int: " << sqlite3_errmsg(_database) << std::endl;
      sqlite3_reset(_replaceStatement);
      sqlite3_clear_bindings(_replaceStatement);
      return;
    }
    int const stepped = sqlite3_step(_replaceStatement);
    sqlite3_reset(_replaceStatement);
    sqlite3_clear_bindings(_replaceStatement);
    if (stepped == SQLITE_DONE) {
      return;
    }
    hxc::cerr << "[ZDAutocompleteLookup setInteger:forKey:]: lookup for key " << key
              << " failed when running step: " << sqlite3_errmsg(_database) << std::endl;
    // Errors other than damage, such as a full disk or a lock that outlasts the timeout, drop this
    // one write and leave the store usable.
    if (attempt > 0 || !_isDamageCode_private(stepped)) {
      return;
    }
    _usable = _replaceDamagedDatabase_private(sqlite3_errmsg(_database));
    if (!_usable) {
      return;
    }
  }
}

// On a false result the map may hold the rows read before the failure, or nothing if the store was
// unusable.
bool AutocompleteLookup::lookupAllKeys(std::map<hxc::String, int64_t>& keys) {
  std::lock_guard<std::mutex> lock(_mutex);
  keys.clear();
  if (!_usable) {
    hxc::cerr << "AutocompleteLookup::lookupKey: db is bad" << std::endl;
    return false;
  }
  sqlite3_reset(_selectStatement);
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(_selectStatement)) == SQLITE_ROW) {
    auto const priority = static_cast<int64_t>(sqlite3_column_int(_selectStatement, 1));
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(_selectStatement, 0));
    // SQLite allows NULL in a non-integer primary key, so a row may have no key text; it is
    // skipped.
    if (text != nullptr) {
      // The byte count is asked for after the text, so it is the length of the UTF-8 form, and a
      // key containing a NUL is read whole.
      keys[hxc::String(text, static_cast<uint64_t>(sqlite3_column_bytes(_selectStatement, 0)))] = priority;
    }
  }
  sqlite3_reset(_selectStatement);
  if (stepped == SQLITE_DONE) {
    return true;
  }
  hxc::cerr << "zd::AutocompleteLookup::lookupKeys(): lookup failed : " << sqlite3_errmsg(_database) << std::endl;
  if (_isDamageCode_private(stepped)) {
    // Unlike a write, the read is not repeated: this call still answers false, and the next one
    // reads the fresh table.
    _usable = _replaceDamagedDatabase_private(sqlite3_errmsg(_database));
  }
  return false;
}

} // namespace zd
