// Helpers for the packed TeX tree's tests: index databases written row by row, blob stores in a
// temporary folder, waiting for detached threads, and the installed TeX tree as a peer.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "common/system/BlobDB.h"
#include "tests/common/TestSupport.h"

namespace hxt::test {

inline std::shared_ptr<hxc::Data> dataOf(std::string const& bytes) {
  return std::make_shared<hxc::Data>(bytes.data(), bytes.size());
}

inline std::string textOf(std::shared_ptr<hxc::Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "<null>";
}

inline std::string hashOf(std::string const& bytes) {
  return hxc::BlobDB::hashBlob(dataOf(bytes));
}

// Runs SQL on a database (created when missing); fails the test on an error.
inline void runSQL(std::string const& path, std::string const& sql) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK) << path;
  char* message = nullptr;
  int const result = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message);
  std::string const text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(database);
  ASSERT_EQ(result, SQLITE_OK) << text << " in: " << sql;
}

// An index database with a table `files` holding these (path, hash) rows; a hash of nullopt is
// stored as NULL.
inline void writeIndex(std::string const& path,
                       std::vector<std::pair<std::string, std::optional<std::string>>> const& rows) {
  std::string sql = "CREATE TABLE files (path TEXT, hash TEXT);";
  for (auto const& [file, hash] : rows) {
    sql += "INSERT INTO files VALUES ('" + file + "', " + (hash ? "'" + *hash + "'" : std::string("NULL")) + ");";
  }
  runSQL(path, sql);
}

// Waits until the object is gone: every detached thread that held it has let go.
template <typename T>
bool waitUntilReleased(std::weak_ptr<T> const& weak, std::chrono::seconds patience = std::chrono::seconds(20)) {
  auto const deadline = std::chrono::steady_clock::now() + patience;
  while (!weak.expired()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds patience = std::chrono::seconds(20)) {
  auto const deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Everything a shell command prints on its standard output, less the final line feeds.
inline std::string commandOutput(std::string const& command) {
  return hxc::test::commandOutput(command, true);
}

// The installed distribution's root of that kpsewhich variable (TEXMFDIST ...); empty when
// kpsewhich is missing.
inline std::string kpsewhichVariable(char const* name) {
  return hxc::test::commandLine((std::string("kpsewhich -var-value ") + name + " 2>/dev/null").c_str());
}

} // namespace hxt::test
