// zd::AutocompleteLookup: the usage-priority store of completion, a key-to-integer table kept in
// the SQLite database "priority.db" (table "dictionary") in the application-support folder. The
// command list reads it whole once; the completion manager writes an item's new priority each
// time the user picks it.
//
// One store per database path, held for the life of the process in a registry; the application
// uses the shared store of "priority.db". The store's mutex guards the database handle and both
// prepared statements, so any thread may call it; the registry has a mutex of its own and the two
// are never held together.
//
// A database that SQLite reports as damaged (not a database, corrupt, failing its quick check) is
// moved aside beside itself (".corrupt", then ".corrupt-2" ...) and a fresh one is made, so
// completion goes on remembering priorities; a database that cannot be opened at all leaves the
// store unusable, and every call then reports "db is bad".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/String.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zd {

class AutocompleteLookup : public std::enable_shared_from_this<AutocompleteLookup> {
public:
  AutocompleteLookup() = default;
  AutocompleteLookup(AutocompleteLookup const&) = delete;
  AutocompleteLookup& operator=(AutocompleteLookup const&) = delete;
  ~AutocompleteLookup();

  // The store of "priority.db" in the application-support folder, made once.
  [[nodiscard]] static std::shared_ptr<AutocompleteLookup> sharedLookup();
  // The registered store of exactly this path, made and registered on the first request (even
  // when it could not be opened).
  [[nodiscard]] static std::shared_ptr<AutocompleteLookup> lookupForPath(hxc::String const& path);

  // Opens the database, creates the table when missing and prepares both statements.
  void safeInit(hxc::String const& path);
  [[nodiscard]] bool isUsable();

  // Stores the priority (its low 32 bits) under the key; an empty key writes nothing.
  void setIntegerForKey(int64_t priority, hxc::String const& key);
  // Stores each priority under its key in one transaction (one write to the disk, not one a key).
  void setIntegersForKeys(std::vector<std::pair<hxc::String, int64_t>> const& priorities);
  // Replaces the map's content with every row; true when the whole table was read.
  [[nodiscard]] bool lookupAllKeys(std::map<hxc::String, int64_t>& keys);

  // Where a damaged database at the path was moved (empty when none was).
  [[nodiscard]] hxc::String movedAsidePath();

private:
  // Each runs with _mutex held.
  bool _open_private();
  void _close_private();
  // Moves the damaged file aside and opens a fresh database; true when the new one is usable.
  bool _replaceDamagedDatabase_private(char const* reason);
  [[nodiscard]] bool _isDamageCode_private(int code) const;
  void _setIntegerForKey_private(int64_t priority, hxc::String const& key);

  sqlite3* _database = nullptr;
  sqlite3_stmt* _selectStatement = nullptr;
  sqlite3_stmt* _replaceStatement = nullptr;
  bool _usable = false;
  bool _replacing = false; // a damaged database is being replaced
  std::mutex _mutex;
  hxc::String _path;
  hxc::String _movedAsidePath;
};

} // namespace zd
