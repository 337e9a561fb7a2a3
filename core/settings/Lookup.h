// zd::Lookup: the value of a key in a read-only SQLite dictionary file that ships with the
// application (table "dictionary", text columns "key" and "value"), as the missing-package
// lookup needs it.
//
// One instance per path for the life of the process, handed out from a process-wide cache;
// each keeps its database open read-only and its one query prepared.
// Threads: any. The cache mutex guards the cache; the instance mutex every use of the database
// handle and the statement. Neither is held while the other is taken.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "common/core/String.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zd {

class Lookup : public std::enable_shared_from_this<Lookup> {
public:
  Lookup() = default;
  Lookup(Lookup const&) = delete;
  Lookup& operator=(Lookup const&) = delete;
  ~Lookup();

  // The instance of that path, made and cached on first request (also when it failed to open,
  // so a missing database is not retried).
  [[nodiscard]] static std::shared_ptr<Lookup> lookupForPath(hxc::String const& path);
  // The instance of the application's resource file of that name; null, with the file named in
  // the error log once, when the application has no such file.
  [[nodiscard]] static std::shared_ptr<Lookup> lookupForResource(hxc::String const& name);

  // Opens the file read-only (never creating it) and prepares the query; failures are logged
  // and leave the instance empty. An empty path opens nothing (SQLite would make a temporary
  // database of it).
  void safeInit(hxc::String const& path);
  // The value and true; the empty string and false when the key is missing, its value is
  // null, or anything fails.
  [[nodiscard]] std::pair<hxc::String, bool> lookupKey(hxc::String const& key);

private:
  std::mutex _mutex;
  sqlite3* _database = nullptr;        // guarded by _mutex; null when the open failed
  sqlite3_stmt* _statement = nullptr; // guarded by _mutex; null when compiling failed
};

} // namespace zd
