// zd::TexDistributionIndexRecord: what the distribution index knows and what it was made from,
// as kept on disk between runs, and the checks that tell whether it still holds. Owned by one
// zd::TexDistributionIndex; a plain value, used on the index's own thread.
//
// What it was made from (the machine state):
//  - kpsewhich's program (its path, time stamp, size and file number);
//  - the variables of the environment kpsewhich reads (the search-path variables, HOME);
//  - the configuration files kpsewhich reads (texmf.cnf, as "kpsewhich -all texmf.cnf" lists
//    them) and their folders (a new file there is a new configuration);
//  - every folder the file map was scanned from, with its time stamp (a folder's time stamp
//    changes when a file is added to it, removed or renamed), and the search folders that did
//    not exist (made later, they hold files).
// The file map itself is a name table (hxt::NameTable), shared by every copy of the record.
// The answers hold while the first three are as recorded; the file map while the answers hold
// and every folder is. A record made in one home can serve another (forHome).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt {
class NameTable;
}

namespace zd {

// A file or folder as the system describes it, enough to see that it changed.
struct TexDistributionStamp {
  std::string path;
  bool folder = false;
  bool exists = false;
  int64_t modified = 0; // nanoseconds
  int64_t size = 0;     // files only
  uint64_t inode = 0;

  bool operator==(TexDistributionStamp const& other) const = default;
  // The path as it is now (following links, as reading it does); a file where a folder is
  // looked for (or the reverse) does not exist.
  [[nodiscard]] static TexDistributionStamp of(std::string const& path, bool folder);
  // Whether the path is still as stamped.
  [[nodiscard]] bool holds() const { return of(path, folder) == *this; }
};

// What kpsewhich printed for one question, and how it ended (0: it answered).
struct TexDistributionAnswer {
  int status = -1;
  std::string output;

  bool operator==(TexDistributionAnswer const& other) const = default;
};

struct TexDistributionIndexRecord {
  TexDistributionStamp program;
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<TexDistributionStamp> configuration;
  std::map<std::string, TexDistributionAnswer> answers; // by kind ("tex", "type1 fonts" ...)

  bool hasFiles = false;
  std::vector<TexDistributionStamp> folders; // scanned, or searched and missing
  // Every file by name, each name once (the first folder that holds it), with its folder: read
  // from the cache file at each lookup when the record was read from one (the memory it takes
  // does not grow with the installed tree), or as the scan made it. Null without files.
  std::shared_ptr<hxt::NameTable const> files;

  // The environment's variables that kpsewhich reads, by name.
  [[nodiscard]] static std::vector<std::pair<std::string, std::string>> kpathseaEnvironment(char** environment);
  // Whether the program, environment and configuration are as recorded.
  [[nodiscard]] bool answersHold(TexDistributionStamp const& program,
                                 std::vector<std::pair<std::string, std::string>> const& environment) const;
  // Whether every recorded folder is as it was (to be asked once the answers hold).
  [[nodiscard]] bool filesHold() const;

  // The home the record was made in (its HOME, without a trailing "/"); empty without one.
  [[nodiscard]] std::string home() const;
  // The record as it would have been made in another home, when the one it was made in reached
  // kpsewhich only through its "~" (HOME): no configuration file, no other variable's value and
  // not the program name it. Kpathsea then answers alike in any home but for the folders under
  // it, which become the same folders under the other home (their stamps are checked there, so
  // a tree of the other home's own is scanned). Empty otherwise, and when the file map holds a
  // file under the home it was made in.
  [[nodiscard]] std::optional<TexDistributionIndexRecord> forHome(std::string const& home) const;
  // Whether the record's home holds none of its search folders (each one under it is missing):
  // the record then serves any other home that has none either, as it stands.
  [[nodiscard]] bool homeHoldsNoSearchFolder() const;

  // The record as bytes and back; a damaged, cut or older record is an error, never a crash. The
  // file map is the bytes' last part: a record decoded from a file (`file`, the bytes being
  // those before the map) reads the map from the file at each lookup rather than holding it;
  // without a file the bytes hold the map too, and it is copied.
  // A file's record is read in two steps: its first startBytes() bytes tell where the file map
  // starts (fileMapOffset; 0 when they are not a record of this version), and the bytes before
  // that offset are decoded with the file's name.
  [[nodiscard]] std::string encode() const;
  [[nodiscard]] static std::pair<TexDistributionIndexRecord, std::shared_ptr<hxc::BaseError<>>> decode(
      std::string_view bytes, std::string const& file = std::string());
  [[nodiscard]] static size_t startBytes();
  [[nodiscard]] static uint64_t fileMapOffset(std::string_view first);
};

} // namespace zd
