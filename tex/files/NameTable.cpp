// hxt::NameTable: names and their folders as a hash table read in place.
//
// Ownership: as the header says; any thread.
#include "tex/files/NameTable.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/core/Data.h"

namespace hxt {

namespace {

// The word goes out in the machine's own byte order, and the readers copy it back the same way, so
// a table is read correctly only on a machine with the byte order of the one that built it.
void nameTableAppendWord(std::string& out, uint32_t word) {
  char bytes[4];
  std::memcpy(bytes, &word, 4);
  out.append(bytes, 4);
}

} // namespace

// build places names by this hash and _visitHolders looks them up by it, so a change here would
// make lookups miss in tables already stored.
uint32_t NameTable::hashOf(std::string_view text) {
  uint32_t hash = 2166136261u; // FNV-1a
  for (char const c : text) {
    // The cast matters where char is signed: a byte above 0x7F would otherwise be sign-extended
    // and flip the hash's upper bits too.
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

// Layout: four header words, an (offset, length) pair per folder, bucketCount + 1 bucket starts,
// three words per entry (name offset, name length, folder), then the text of folders and names.
// The folder "/a" with the names "x.tex" and "y.sty" gives 2 buckets and 16 + 8 + 12 + 24 + 12 =
// 72 bytes.
std::string NameTable::build(std::vector<std::string> const& folders,
                             std::vector<std::pair<std::string_view, uint32_t>> const& names) {
  uint64_t stringBytes = 0;
  for (std::string const& folder : folders) {
    stringBytes += folder.size();
  }
  for (auto const& [name, folder] : names) {
    stringBytes += name.size();
  }
  // Offsets and counts are stored in 32 bits, so larger input is turned away. The empty result is
  // shorter than a header, and _attach refuses it.
  if (stringBytes >= UINT32_MAX / 2 || names.size() >= UINT32_MAX / 4 || folders.size() >= UINT32_MAX / 4) {
    return {};
  }
  // A power of two, so that a mask picks the bucket, and more than half the number of names, so
  // that a bucket holds fewer than two entries on average: 5 names ask for at least 3 buckets and
  // get 4.
  uint32_t bucketCount = 1;
  while (bucketCount < names.size() / 2 + 1) {
    bucketCount *= 2;
  }
  // Entries grouped by bucket, in the order given within a bucket.
  std::vector<uint32_t> starts(bucketCount + 1, 0);
  std::vector<uint32_t> buckets(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    buckets[k] = NameTable::hashOf(names[k].first) & (bucketCount - 1);
    // Counted one place further on, so that the running sum below turns counts into starts:
    // buckets of 1 and 2 entries give {0, 1, 2}, then {0, 1, 3}. The last value is the entry
    // count, which _attach checks.
    ++starts[buckets[k] + 1];
  }
  for (uint32_t b = 0; b < bucketCount; ++b) {
    starts[b + 1] += starts[b];
  }
  std::vector<uint32_t> order(names.size());
  {
    // A copy is advanced, since starts itself is still to be written out. Going through the names
    // in order keeps equal names in the order given, on which firstHolder depends.
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t k = 0; k < names.size(); ++k) {
      order[next[buckets[k]]++] = static_cast<uint32_t>(k);
    }
  }
  std::string out;
  out.reserve(16 + 8 * folders.size() + 4 * (bucketCount + 1) + 12 * names.size() + stringBytes);
  nameTableAppendWord(out, static_cast<uint32_t>(folders.size()));
  nameTableAppendWord(out, bucketCount);
  nameTableAppendWord(out, static_cast<uint32_t>(names.size()));
  nameTableAppendWord(out, static_cast<uint32_t>(stringBytes));
  uint32_t offset = 0;
  for (std::string const& folder : folders) {
    nameTableAppendWord(out, offset);
    nameTableAppendWord(out, static_cast<uint32_t>(folder.size()));
    offset += static_cast<uint32_t>(folder.size());
  }
  for (uint32_t const start : starts) {
    nameTableAppendWord(out, start);
  }
  // Entries are written in bucket order but the text in the order given, so each name's offset is
  // fixed here first, continuing after the folders' text.
  std::vector<uint32_t> nameOffsets(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    nameOffsets[k] = offset;
    offset += static_cast<uint32_t>(names[k].first.size());
  }
  for (uint32_t const k : order) {
    nameTableAppendWord(out, nameOffsets[k]);
    nameTableAppendWord(out, static_cast<uint32_t>(names[k].first.size()));
    nameTableAppendWord(out, names[k].second);
  }
  for (std::string const& folder : folders) {
    out += folder;
  }
  for (auto const& [name, folder] : names) {
    out.append(name);
  }
  return out;
}

std::shared_ptr<NameTable const> NameTable::over(std::shared_ptr<hxc::Data const> bytes, uint64_t offset) {
  if (!bytes || offset > bytes->size()) {
    return nullptr;
  }
  auto table = std::shared_ptr<NameTable>(new NameTable());
  // Set before _attach, whose reads go to memory only when _base is set. The data needs no
  // alignment, as words are copied out bytewise.
  table->_base = bytes->ptr() + offset;
  if (!table->_attach(bytes->size() - offset)) {
    return nullptr;
  }
  // Keeps the bytes that _base points into alive as long as the table.
  table->_shared = std::move(bytes);
  return table;
}

std::shared_ptr<NameTable const> NameTable::ofBytes(std::string bytes) {
  auto table = std::shared_ptr<NameTable>(new NameTable());
  table->_own = std::move(bytes);
  // Taken from _own after the move: a short string keeps its characters inside the object, so a
  // pointer into the parameter would dangle.
  table->_base = reinterpret_cast<uint8_t const*>(table->_own.data());
  if (!table->_attach(table->_own.size())) {
    return nullptr;
  }
  return table;
}

std::shared_ptr<NameTable const> NameTable::overFile(std::string const& path, uint64_t offset) {
  auto table = std::shared_ptr<NameTable>(new NameTable());
  // O_NOFOLLOW makes the open fail when the last component of the path is a symbolic link; links
  // in earlier components are still followed. On each early return below, the destructor closes
  // the descriptor.
  table->_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat status {};
  if (table->_descriptor < 0 || ::fstat(table->_descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<uint64_t>(status.st_size) < offset) {
    return nullptr;
  }
  table->_fileOffset = offset;
  if (!table->_attach(static_cast<uint64_t>(status.st_size) - offset)) {
    return nullptr;
  }
  // The folders' places are read once: a lookup then reads the bucket, its entries, the name and
  // the folder's text.
  std::vector<uint8_t> places(8 * uint64_t(table->_folderCount));
  // _folderTable counts words, hence the factor 4. _attach has already matched the folder count
  // against the file's size, so a false count cannot make the buffer larger than the file.
  if (!table->_read(table->_folderTable * 4, places.data(), places.size())) {
    return nullptr;
  }
  table->_folderPlaces.resize(table->_folderCount);
  for (uint32_t k = 0; k < table->_folderCount; ++k) {
    std::memcpy(&table->_folderPlaces[k].first, places.data() + 8 * uint64_t(k), 4);
    std::memcpy(&table->_folderPlaces[k].second, places.data() + 8 * uint64_t(k) + 4, 4);
  }
  return table;
}

NameTable::~NameTable() {
  if (_descriptor >= 0) {
    ::close(_descriptor);
  }
}

// Offsets count from the table's start. The range test subtracts rather than adds, so that a huge
// count cannot wrap around and pass.
bool NameTable::_read(uint64_t offset, void* out, uint64_t count) const {
  if (offset > _size || count > _size - offset) {
    return false;
  }
  if (_base != nullptr) {
    std::memcpy(out, _base + offset, count);
    return true;
  }
  auto* into = static_cast<uint8_t*>(out);
  while (count > 0) {
    // pread leaves the descriptor's file position alone, so lookups on several threads do not
    // disturb each other. It may deliver less than asked, hence the loop; 0 means the file has
    // become shorter since it was opened.
    ssize_t const got = ::pread(_descriptor, into, count, static_cast<off_t>(_fileOffset + offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    into += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<uint64_t>(got);
  }
  return true;
}

// A failed read also gives 0, which callers cannot tell from a stored 0.
uint32_t NameTable::_word(uint64_t index) const {
  uint32_t word = 0;
  return _read(index * 4, &word, 4) ? word : 0;
}

// Compares only text.size() bytes; the caller has already matched the entry's length, without
// which a mere prefix would pass.
bool NameTable::_stringIs(uint32_t offset, std::string_view text) const {
  if (_base != nullptr) {
    return _strings + offset + text.size() <= _size &&
           std::memcmp(_base + _strings + offset, text.data(), text.size()) == 0;
  }
  char held[256];
  std::string longer;
  char* into = text.size() <= sizeof held ? held : (longer.resize(text.size()), longer.data());
  return _read(_strings + offset, into, text.size()) && std::memcmp(into, text.data(), text.size()) == 0;
}

std::string NameTable::_string(uint32_t offset, uint32_t length) const {
  std::string text(length, '\0');
  return _read(_strings + offset, text.data(), length) ? text : std::string();
}

std::pair<uint32_t, uint32_t> NameTable::_folderPlace(uint32_t k) const {
  if (!_folderPlaces.empty()) {
    return _folderPlaces[k];
  }
  return {_word(_folderTable + 2 * uint64_t(k)), _word(_folderTable + 2 * uint64_t(k) + 1)};
}

// Table positions are in words, _strings in bytes, all in 64 bits so that no stored count can
// overflow them. For the 72-byte example at build: folders at word 4, buckets at 6, entries at 9,
// text at byte 60, and 60 + 12 = 72.
bool NameTable::_attach(uint64_t size) {
  _size = size;
  if (size < 16) {
    return false;
  }
  _folderCount = _word(0);
  _bucketCount = _word(1);
  _entryCount = _word(2);
  _stringBytes = _word(3);
  _folderTable = 4;
  _bucketTable = _folderTable + 2 * uint64_t(_folderCount);
  _entryTable = _bucketTable + uint64_t(_bucketCount) + 1;
  _strings = (_entryTable + 3 * uint64_t(_entryCount)) * 4;
  // Zero needs its own test, because it passes the power-of-two one and would turn the bucket mask
  // into all ones.
  if (_bucketCount == 0 || (_bucketCount & (_bucketCount - 1)) != 0 || _strings + _stringBytes != size) {
    return false;
  }
  if (_word(_bucketTable + _bucketCount) != _entryCount) {
    return false;
  }
  // For a file this is left to folder(), which checks a place when it is asked for.
  if (_base != nullptr) {
    for (uint32_t k = 0; k < _folderCount; ++k) {
      auto const [offset, length] = _folderPlace(k);
      if (uint64_t(offset) + length > _stringBytes) {
        return false;
      }
    }
  }
  return true;
}

std::string NameTable::folder(uint32_t k) const {
  if (k >= _folderCount) {
    return {};
  }
  auto const [offset, length] = _folderPlace(k);
  if (uint64_t(offset) + length > _stringBytes) {
    return {}; // a damaged place names nothing
  }
  return _string(offset, length);
}

// Calls visit with the folder of each entry that has this name, until visit returns false.
template <typename Visit> void NameTable::_visitHolders(std::string_view name, Visit const& visit) const {
  uint32_t const bucket = NameTable::hashOf(name) & (_bucketCount - 1);
  uint32_t range[2] = {0, 0};
  // Reads the bucket's start and the next one's, which is its end; the extra start written by
  // build serves the last bucket.
  if (!_read((_bucketTable + bucket) * 4, range, sizeof range)) {
    return;
  }
  // Only the last start was checked on attaching, so a damaged end is cut off here; a damaged
  // start at or beyond it leaves the loop empty.
  uint32_t const last = std::min(range[1], _entryCount);
  uint32_t entries[3 * 16];
  for (uint32_t e = range[0]; e < last;) {
    // Up to 16 entries are fetched per read, so a bucket of usual size costs a file-backed table a
    // single one.
    uint32_t const count = std::min<uint32_t>(last - e, 16);
    if (!_read((_entryTable + 3 * uint64_t(e)) * 4, entries, 12 * uint64_t(count))) {
      return;
    }
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t const offset = entries[3 * k];
      uint32_t const length = entries[3 * k + 1];
      uint32_t const folder = entries[3 * k + 2];
      if (length != name.size() || uint64_t(offset) + length > _stringBytes || folder >= _folderCount) {
        continue; // another name, or a damaged entry, which names nothing
      }
      if (_stringIs(offset, name) && !visit(folder)) {
        return;
      }
    }
    e += count;
  }
}

// Folders come in the order their names were given to build; a pair given twice appears twice.
std::vector<uint32_t> NameTable::holders(std::string_view name) const {
  std::vector<uint32_t> found;
  _visitHolders(name, [&](uint32_t folder) {
    found.push_back(folder);
    return true;
  });
  return found;
}

std::optional<uint32_t> NameTable::firstHolder(std::string_view name) const {
  std::optional<uint32_t> first;
  _visitHolders(name, [&](uint32_t folder) {
    first = folder;
    return false;
  });
  return first;
}

// Goes in bucket order, not the order given to build. The name passed to visit is a temporary, so
// a visitor that keeps it must copy it.
void NameTable::forEachName(std::function<void(std::string_view name, uint32_t folder)> const& visit) const {
  for (uint32_t e = 0; e < _entryCount; ++e) {
    uint64_t const entry = _entryTable + 3 * uint64_t(e);
    uint32_t const offset = _word(entry);
    uint32_t const length = _word(entry + 1);
    uint32_t const folder = _word(entry + 2);
    if (uint64_t(offset) + length <= _stringBytes && folder < _folderCount) {
      visit(_string(offset, length), folder);
    }
  }
}

// The table alone, without whatever precedes its offset, in a form that ofBytes accepts; empty
// when the read fails.
std::string NameTable::bytes() const {
  std::string all(_size, '\0');
  return _read(0, all.data(), _size) ? all : std::string();
}

} // namespace hxt
