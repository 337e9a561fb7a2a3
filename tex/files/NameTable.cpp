// hxt::NameTable: names and their folders as a hash table read in place.
//
// Ownership: as the header says; any thread.
#include "tex/files/NameTable.h"

#include <algorithm>
#include <cstring>

#include "common/core/Data.h"

namespace hxt {

namespace {

uint32_t nameTableHash(std::string_view text) {
  uint32_t hash = 2166136261u; // FNV-1a
  for (char const c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

void nameTableAppendWord(std::string& out, uint32_t word) {
  char bytes[4];
  std::memcpy(bytes, &word, 4);
  out.append(bytes, 4);
}

} // namespace

std::string NameTable::build(std::vector<std::string> const& folders,
                             std::vector<std::pair<std::string_view, uint32_t>> const& names) {
  uint64_t stringBytes = 0;
  for (std::string const& folder : folders) {
    stringBytes += folder.size();
  }
  for (auto const& [name, folder] : names) {
    stringBytes += name.size();
  }
  if (stringBytes >= UINT32_MAX / 2 || names.size() >= UINT32_MAX / 4 || folders.size() >= UINT32_MAX / 4) {
    return {};
  }
  uint32_t bucketCount = 1;
  while (bucketCount < names.size() / 2 + 1) {
    bucketCount *= 2;
  }
  // Entries grouped by bucket, in the order given within a bucket.
  std::vector<uint32_t> starts(bucketCount + 1, 0);
  std::vector<uint32_t> buckets(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    buckets[k] = nameTableHash(names[k].first) & (bucketCount - 1);
    ++starts[buckets[k] + 1];
  }
  for (uint32_t b = 0; b < bucketCount; ++b) {
    starts[b + 1] += starts[b];
  }
  std::vector<uint32_t> order(names.size());
  {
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
  if (!table->_attach(bytes->ptr() + offset, bytes->size() - offset)) {
    return nullptr;
  }
  table->_shared = std::move(bytes);
  return table;
}

std::shared_ptr<NameTable const> NameTable::ofBytes(std::string bytes) {
  auto table = std::shared_ptr<NameTable>(new NameTable());
  table->_own = std::move(bytes);
  if (!table->_attach(reinterpret_cast<uint8_t const*>(table->_own.data()), table->_own.size())) {
    return nullptr;
  }
  return table;
}

uint32_t NameTable::_word(uint64_t index) const {
  uint32_t word = 0;
  std::memcpy(&word, _base + index * 4, 4);
  return word;
}

std::string_view NameTable::_string(uint32_t offset, uint32_t length) const {
  return {reinterpret_cast<char const*>(_base) + _strings + offset, length};
}

bool NameTable::_attach(uint8_t const* base, uint64_t size) {
  if (size < 16) {
    return false;
  }
  _base = base;
  _size = size;
  _folderCount = _word(0);
  _bucketCount = _word(1);
  _entryCount = _word(2);
  _stringBytes = _word(3);
  _folderTable = 4;
  _bucketTable = _folderTable + 2 * uint64_t(_folderCount);
  _entryTable = _bucketTable + uint64_t(_bucketCount) + 1;
  _strings = (_entryTable + 3 * uint64_t(_entryCount)) * 4;
  if (_bucketCount == 0 || (_bucketCount & (_bucketCount - 1)) != 0 || _strings + _stringBytes != size) {
    return false;
  }
  if (_word(_bucketTable + _bucketCount) != _entryCount) {
    return false;
  }
  for (uint32_t k = 0; k < _folderCount; ++k) {
    if (uint64_t(_word(_folderTable + 2 * k)) + _word(_folderTable + 2 * k + 1) > _stringBytes) {
      return false;
    }
  }
  return true;
}

std::string_view NameTable::folder(uint32_t k) const {
  if (k >= _folderCount) {
    return {};
  }
  return _string(_word(_folderTable + 2 * k), _word(_folderTable + 2 * k + 1));
}

template <typename Visit> void NameTable::_visitHolders(std::string_view name, Visit const& visit) const {
  uint32_t const bucket = nameTableHash(name) & (_bucketCount - 1);
  uint32_t const last = std::min(_word(_bucketTable + bucket + 1), _entryCount);
  for (uint32_t e = _word(_bucketTable + bucket); e < last; ++e) {
    uint64_t const entry = _entryTable + 3 * uint64_t(e);
    uint32_t const length = _word(entry + 1);
    if (length != name.size() || uint64_t(_word(entry)) + length > _stringBytes || _word(entry + 2) >= _folderCount) {
      continue; // another name, or a damaged entry, which names nothing
    }
    if (_string(_word(entry), length) == name && !visit(_word(entry + 2))) {
      return;
    }
  }
}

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

void NameTable::forEachName(std::function<void(std::string_view name, uint32_t folder)> const& visit) const {
  for (uint32_t e = 0; e < _entryCount; ++e) {
    uint64_t const entry = _entryTable + 3 * uint64_t(e);
    if (uint64_t(_word(entry)) + _word(entry + 1) <= _stringBytes && _word(entry + 2) < _folderCount) {
      visit(_string(_word(entry), _word(entry + 1)), _word(entry + 2));
    }
  }
}

std::string_view NameTable::bytes() const {
  return {reinterpret_cast<char const*>(_base), _size};
}

} // namespace hxt
