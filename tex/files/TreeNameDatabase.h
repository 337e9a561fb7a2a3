// hxt::TreeNameDatabase: which folders of a distribution's trees hold a file of a given name,
// read from the distribution's own file databases ("ls-R") and kept on the disk in a form that a
// lookup reads in place, so that neither the time of a lookup nor the memory it takes grows with
// the installed tree.
//
// The distribution rewrites an ls-R database whenever packages come and go. The first run after
// that reads the databases (the parts below the chosen subtrees of each tree) and writes the
// cache file; every run after it maps the file and, for a name, reads one bucket of its name
// table (hxt::NameTable) and the few names in it. The cache is keyed by the databases' identities (device, inode,
// size, modification time) and the subtrees asked for: a changed database makes it again.
//
// Ownership: shares the mapped file; immutable once opened, so any number of threads may look up.
// Thread perf-engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tex/files/NameTable.h"

namespace hxc {
class Data;
}

namespace hxt {

class TreeNameDatabase {
public:
  // One tree: its file database, the tree's folder as the database names it ("./fonts/"), and
  // the subtrees below it that are searched ("tfm", "vf" ...). Folders are named below the tree,
  // as a walk of it names them ("/tfm/public/cm").
  struct Source {
    std::filesystem::path database;
    std::string top;
    std::vector<std::string> subtrees;
  };

  // The cached database of these trees from `cacheFolder`, made again (and stored, atomically)
  // when it is missing or no longer matches the databases. Null when a tree has no readable
  // database (the caller then walks the trees). A cache that cannot be written is no failure:
  // the database is then used from memory.
  [[nodiscard]] static std::shared_ptr<TreeNameDatabase> open(std::vector<Source> const& sources,
                                                              std::filesystem::path const& cacheFolder);

  // Every folder of the trees below their subtrees, each once, in the order of the sources and of
  // their databases.
  [[nodiscard]] std::vector<std::string> folders() const;
  // The folders that hold a file of exactly this name, in the order of folders().
  [[nodiscard]] std::vector<std::string> holders(std::string_view name) const;
  [[nodiscard]] uint32_t folderCount() const { return _table->folderCount(); }
  [[nodiscard]] uint32_t nameCount() const { return _table->nameCount(); }

  // The file's bytes for these sources, made from their databases; empty when one is unreadable.
  // (Exposed for tests.)
  [[nodiscard]] static std::string build(std::vector<Source> const& sources, std::string const& stamp);
  // What identifies the sources' databases as they are now; empty when one cannot be read.
  [[nodiscard]] static std::string stampOf(std::vector<Source> const& sources);

private:
  // Checks the header (the stamp) and opens the table behind it; false when the bytes are not a
  // database of this stamp.
  bool _attach(std::shared_ptr<hxc::Data const> bytes, std::string ownBytes, std::string const& stamp);

  std::shared_ptr<NameTable const> _table;
};

} // namespace hxt
