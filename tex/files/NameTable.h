// hxt::NameTable: file names and the folders that hold them, as one block of bytes that a lookup
// reads in place: a hash table of the names over a list of folders. Made once from a scan or a
// file database and stored in a cache file, it is read from there at the next start, so that
// neither the memory a process takes nor the time of a lookup grows with the number of files
// installed: a lookup reads one bucket and the names in it, nothing else. Read from a mapping,
// each page a lookup touches brings the system's neighbouring pages into the process with it
// (tens of kilobytes a fault), so that a few hundred lookups hold most of a large table; read
// from the file itself (overFile), a lookup is four small reads and holds nothing.
//
// The bytes, 32-bit little-endian words, then the strings:
//   folder count, bucket count (a power of two), entry count, string bytes;
//   each folder's (offset, length) in the strings;
//   the bucket starts: bucket b's entries are entries [start b, start b+1), bucket count + 1 words;
//   the entries, grouped by bucket and in the order given within one: (name offset, name length,
//   folder index);
//   the strings: the folders, then the names.
// A name's bucket is its FNV-1a hash masked by the bucket count.
//
// The layout's counts and the folders are checked when a table is opened; the buckets and
// entries as a lookup reads them (checking them all would read the whole table at every start),
// so damaged bytes give wrong answers or none, never a read outside the table.
//
// Ownership: shares the bytes it reads (a mapped file), owns them, or holds the file open (its
// folder places in memory, 8 bytes a folder); immutable, so any number of threads may look up at
// once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hxc {
class Data;
}

namespace hxt {

class NameTable {
public:
  // The bytes of a table of these folders and names (each name with the index of its folder);
  // a name may be held by several folders. Empty when the table would not fit its 32-bit
  // offsets.
  [[nodiscard]] static std::string build(std::vector<std::string> const& folders,
                                         std::vector<std::pair<std::string_view, uint32_t>> const& names);
  // The table in bytes [offset, end) of a Data it then shares (a mapped file), or in bytes of its
  // own; null when the bytes do not hold a table.
  [[nodiscard]] static std::shared_ptr<NameTable const> over(std::shared_ptr<hxc::Data const> bytes, uint64_t offset);
  [[nodiscard]] static std::shared_ptr<NameTable const> ofBytes(std::string bytes);
  // The table in bytes [offset, end) of the file, read from it at each lookup; null when the file
  // cannot be opened or does not hold a table there. The file must not change while the table
  // lives (a cache file replaced by a rename leaves the open one as it was).
  [[nodiscard]] static std::shared_ptr<NameTable const> overFile(std::string const& path, uint64_t offset);
  ~NameTable();
  NameTable(NameTable const&) = delete;
  NameTable& operator=(NameTable const&) = delete;

  [[nodiscard]] uint32_t folderCount() const { return _folderCount; }
  [[nodiscard]] uint32_t nameCount() const { return _entryCount; }
  // The length of the table's bytes.
  [[nodiscard]] uint64_t byteCount() const { return _size; }
  // Folder k (empty past the last).
  [[nodiscard]] std::string folder(uint32_t k) const;
  // The folders that hold a file of exactly this name, by index, in the order the table was
  // given them (a folder once per time it was given the name).
  [[nodiscard]] std::vector<uint32_t> holders(std::string_view name) const;
  // The first of them.
  [[nodiscard]] std::optional<uint32_t> firstHolder(std::string_view name) const;
  // Every name with its folder, bucket by bucket (for making a changed table).
  void forEachName(std::function<void(std::string_view name, uint32_t folder)> const& visit) const;
  // The hash a name's bucket is taken from (FNV-1a).
  [[nodiscard]] static uint32_t hashOf(std::string_view text);
  // The table's bytes, as build made them (to be stored).
  [[nodiscard]] std::string bytes() const;
  // Whether the bytes are the table's own (ofBytes) rather than shared (over) or a file's.
  [[nodiscard]] bool ownsBytes() const { return !_shared && _descriptor < 0; }

private:
  NameTable() = default;
  // Takes the layout's places from the first bytes; false when the bytes are not a table.
  [[nodiscard]] bool _attach(uint64_t size);
  // Copies count bytes at offset within the table; false when they are not there or cannot be
  // read.
  [[nodiscard]] bool _read(uint64_t offset, void* out, uint64_t count) const;
  [[nodiscard]] uint32_t _word(uint64_t index) const;
  [[nodiscard]] bool _stringIs(uint32_t offset, std::string_view text) const;
  [[nodiscard]] std::string _string(uint32_t offset, uint32_t length) const;
  [[nodiscard]] std::pair<uint32_t, uint32_t> _folderPlace(uint32_t k) const;
  // Calls visit with the folder of each entry of the name's bucket that is the name, in order,
  // until it returns false.
  template <typename Visit> void _visitHolders(std::string_view name, Visit const& visit) const;

  std::shared_ptr<hxc::Data const> _shared;
  std::string _own;
  uint8_t const* _base = nullptr; // the bytes in memory, or null for a file
  int _descriptor = -1;           // the file read at each lookup
  uint64_t _fileOffset = 0;       // where the table starts in it
  std::vector<std::pair<uint32_t, uint32_t>> _folderPlaces; // a file's folders, read once
  uint64_t _size = 0;
  uint32_t _folderCount = 0;
  uint32_t _bucketCount = 0;
  uint32_t _entryCount = 0;
  uint32_t _stringBytes = 0;
  uint64_t _folderTable = 0; // word index of the folders' (offset, length) pairs
  uint64_t _bucketTable = 0; // word index of the bucket starts
  uint64_t _entryTable = 0;  // word index of the entries
  uint64_t _strings = 0;     // byte offset of the strings
};

} // namespace hxt
