// zd::Lookup: read-only key and value lookup in SQLite dictionary files.
#include "core/settings/Lookup.h"

#include <map>
#include <set>

#include <sqlite3.h>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"

namespace zd {

namespace {

// Answers key lookups from SQLite files through one prepared statement per open database.
// lookupForResource turns a resource name into a path and passes it to lookupForPath, whose cache
// creates the object and runs safeInit on it. lookupKey then binds, steps and resets the statement
// under the instance mutex, so lookups on one file run one after another. A failed open or prepare
// leaves a null handle, which lookupKey reports just like a missing key.
char const kQuery[] = "SELECT value FROM 'dictionary' WHERE key=?";

} // namespace

std::shared_ptr<Lookup> Lookup::lookupForPath(hxc::String const& path) {
  // The mutex and the cache are allocated and not freed, so they stay usable for threads still
  // running during static destruction.
  static std::mutex* const cacheMutex = new std::mutex();
  static auto* const cache = new std::map<hxc::String, std::shared_ptr<Lookup>>();
  std::lock_guard<std::mutex> lock(*cacheMutex);
  if (auto it = cache->find(path); it != cache->end()) {
    return it->second;
  }
  auto lookup = std::make_shared<Lookup>();
  // Opening under the cache mutex keeps two threads from opening the same path twice. safeInit
  // takes the instance mutex meanwhile, so code that holds an instance mutex must not call
  // lookupForPath.
  lookup->safeInit(path);
  (*cache)[path] = lookup;
  return lookup;
}

std::shared_ptr<Lookup> Lookup::lookupForResource(hxc::String const& name) {
  hxc::String const path = hxc::pathForResourceFile(name);
  if (path.length() > 0) {
    return lookupForPath(path);
  }
  static std::mutex* const reportedMutex = new std::mutex();
  static auto* const reported = new std::set<hxc::String>();
  std::lock_guard<std::mutex> lock(*reportedMutex);
  // insert reports true just the first time a name is added, which limits the log to one line per
  // name.
  if (reported->insert(name).second) {
    hxc::cerr << "Lookup::lookupForResource: the lookup database " << name
              << " is missing from the application's resources" << "\n" << std::flush;
  }
  return nullptr;
}

Lookup::~Lookup() {
  std::lock_guard<std::mutex> lock(_mutex);
  // The statement goes first: sqlite3_close refuses to close a connection that still has
  // unfinalized statements. Both calls accept null, so a failed open needs no special case.
  sqlite3_finalize(_statement);
  sqlite3_close(_database);
  _statement = nullptr;
  _database = nullptr;
}

void Lookup::safeInit(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (path.length() == 0) {
    hxc::cerr << "Lookup::safeInit: no path to a lookup database" << "\n" << std::flush;
    return;
  }
  std::string const file = path.getStdString();
  sqlite3* database = nullptr;
  // A shipped dictionary is only ever read: opening it may not create or change a file.
  if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    hxc::cerr << "Lookup::safeInit: failure to open database at path " << path << "\n" << std::flush;
    sqlite3_close(database); // a failed open still hands out a handle
    return;
  }
  _database = database;
  // The length leaves out the terminating zero that sizeof counts. If preparing fails, the
  // database stays open until the destructor closes it.
  if (sqlite3_prepare_v2(_database, kQuery, sizeof kQuery - 1, &_statement, nullptr) != SQLITE_OK) {
    hxc::cerr << "Lookup::safeInit: failed to compile statement " << sqlite3_errmsg(_database) << "\n" << std::flush;
    _statement = nullptr;
  }
}

std::pair<hxc::String, bool> Lookup::lookupKey(hxc::String const& key) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_database == nullptr || _statement == nullptr) {
    return {hxc::String(), false};
  }
  std::string const text = key.getStdString();
  sqlite3_reset(_statement);
  // SQLITE_STATIC tells SQLite not to copy the key, so text must stay alive and unchanged until
  // the bindings are cleared below. The explicit length binds a key with an embedded zero byte
  // whole.
  if (sqlite3_bind_text(_statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) != SQLITE_OK) {
    hxc::cerr << "Lookup::lookupKey: lookup for key " << key << " failed : " << sqlite3_errmsg(_database) << "\n"
              << std::flush;
    return {hxc::String(), false};
  }
  std::pair<hxc::String, bool> result{hxc::String(), false};
  if (sqlite3_step(_statement) == SQLITE_ROW) {
    // A null value gives a null pointer and leaves the result at false, while an empty text gives
    // the empty string and true. The String is built before the reset below, which invalidates
    // SQLite's pointer.
    if (unsigned char const* value = sqlite3_column_text(_statement, 0)) {
      result = {hxc::String(reinterpret_cast<char const*>(value),
                            static_cast<uint64_t>(sqlite3_column_bytes(_statement, 0))),
                true};
    }
  }
  // Unbinds the key, whose text dies with this call.
  sqlite3_reset(_statement);
  sqlite3_clear_bindings(_statement);
  return result;
}

} // namespace zd
