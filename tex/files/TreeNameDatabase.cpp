// hxt::TreeNameDatabase: the trees' file databases, read once and kept as a mapped hash table.
//
// Ownership: as the header says; thread perf-engine.
#include "tex/files/TreeNameDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#include "common/core/Data.h"
#include "common/core/String.h"

namespace hxt {

namespace {

constexpr char kMagic[8] = {'Z', 'D', 'T', 'R', 'N', 'M', '0', '1'};

uint32_t hashOf(std::string_view text) {
  uint32_t hash = 2166136261u; // FNV-1a
  for (char const c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string readWhole(std::filesystem::path const& path) {
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream.is_open()) {
    return {};
  }
  auto const size = static_cast<std::streamoff>(stream.tellg());
  if (size <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  stream.seekg(0);
  if (!stream.read(text.data(), size)) {
    return {};
  }
  return text;
}

void appendWord(std::string& out, uint32_t word) {
  char bytes[4];
  std::memcpy(bytes, &word, 4);
  out.append(bytes, 4);
}

bool inSubtrees(std::string_view below, std::vector<std::string> const& subtrees) {
  for (std::string const& subtree : subtrees) {
    if (below == subtree ||
        (below.size() > subtree.size() && below.starts_with(subtree) && below[subtree.size()] == '/')) {
      return true;
    }
  }
  return false;
}

} // namespace

std::string TreeNameDatabase::stampOf(std::vector<Source> const& sources) {
  std::string stamp;
  for (Source const& source : sources) {
    struct stat status {};
    if (::stat(source.database.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return {};
    }
    stamp += std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
             std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
             std::to_string(status.st_mtim.tv_nsec) + "\t" + source.database.string() + "\t" + source.top;
    for (std::string const& subtree : source.subtrees) {
      stamp += "\t" + subtree;
    }
    stamp += "\n";
  }
  return stamp;
}

std::string TreeNameDatabase::build(std::vector<Source> const& sources, std::string const& stamp) {
  std::vector<std::string> folders;
  std::unordered_map<std::string, uint32_t> folderIndex;
  std::vector<std::pair<std::string_view, uint32_t>> names; // views into the texts below
  std::vector<std::string> texts;
  texts.reserve(sources.size());
  for (Source const& source : sources) {
    texts.push_back(readWhole(source.database));
    std::string_view const all(texts.back());
    if (!all.starts_with("% ls-R")) {
      return {};
    }
    bool const withReturns = all.find('\r') != std::string_view::npos;
    bool inSubtree = false;
    uint32_t current = 0;
    std::size_t start = all.find('\n');
    while (start != std::string_view::npos && start < all.size()) {
      ++start;
      std::size_t const end = all.find('\n', start);
      std::string_view line = all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      start = end;
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      if (line.empty()) {
        continue;
      }
      if (line.back() == ':') {
        std::string_view const path = line.substr(0, line.size() - 1);
        inSubtree = path.starts_with(source.top) && inSubtrees(path.substr(source.top.size()), source.subtrees);
        if (inSubtree) {
          std::string folder = "/" + std::string(path.substr(source.top.size()));
          auto const [place, added] = folderIndex.emplace(folder, static_cast<uint32_t>(folders.size()));
          if (added) {
            folders.push_back(std::move(folder));
          }
          current = place->second;
        } else if (!withReturns) {
          // On to the blank line that ends the folder's names, without looking at them.
          start = all.find("\n\n", start);
        }
      } else if (inSubtree) {
        names.emplace_back(line, current);
      }
    }
  }
  uint32_t bucketCount = 1;
  while (bucketCount < names.size() / 2 + 1) {
    bucketCount *= 2;
  }
  // Entries grouped by bucket, in database order within a bucket.
  std::vector<uint32_t> starts(bucketCount + 1, 0);
  std::vector<uint32_t> hashes(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    hashes[k] = hashOf(names[k].first) & (bucketCount - 1);
    ++starts[hashes[k] + 1];
  }
  for (uint32_t b = 0; b < bucketCount; ++b) {
    starts[b + 1] += starts[b];
  }
  std::vector<uint32_t> order(names.size());
  {
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t k = 0; k < names.size(); ++k) {
      order[next[hashes[k]]++] = static_cast<uint32_t>(k);
    }
  }
  std::string strings;
  std::vector<std::pair<uint32_t, uint32_t>> folderPlaces;
  for (std::string const& folder : folders) {
    folderPlaces.emplace_back(static_cast<uint32_t>(strings.size()), static_cast<uint32_t>(folder.size()));
    strings += folder;
  }
  std::vector<uint32_t> nameOffsets(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    nameOffsets[k] = static_cast<uint32_t>(strings.size());
    strings.append(names[k].first);
  }
  if (strings.size() >= UINT32_MAX / 2 || names.size() >= UINT32_MAX / 4) {
    return {};
  }
  std::string out(kMagic, sizeof kMagic);
  appendWord(out, static_cast<uint32_t>(stamp.size()));
  out += stamp;
  out.append((4 - out.size() % 4) % 4, '\0');
  appendWord(out, static_cast<uint32_t>(folders.size()));
  appendWord(out, bucketCount);
  appendWord(out, static_cast<uint32_t>(names.size()));
  appendWord(out, static_cast<uint32_t>(strings.size()));
  for (auto const& [offset, length] : folderPlaces) {
    appendWord(out, offset);
    appendWord(out, length);
  }
  for (uint32_t const start : starts) {
    appendWord(out, start);
  }
  for (uint32_t const k : order) {
    appendWord(out, nameOffsets[k]);
    appendWord(out, static_cast<uint32_t>(names[k].first.size()));
    appendWord(out, names[k].second);
  }
  out += strings;
  return out;
}

uint32_t TreeNameDatabase::_word(uint64_t index) const {
  uint32_t word = 0;
  std::memcpy(&word, _base + index * 4, 4);
  return word;
}

std::string_view TreeNameDatabase::_string(uint32_t offset, uint32_t length) const {
  return {reinterpret_cast<char const*>(_base) + _strings + offset, length};
}

bool TreeNameDatabase::_attach(std::shared_ptr<hxc::Data const> bytes, std::string const& stamp) {
  uint8_t const* base = bytes ? bytes->ptr() : reinterpret_cast<uint8_t const*>(_ownBytes.data());
  uint64_t const size = bytes ? bytes->size() : _ownBytes.size();
  if (size < 12 || std::memcmp(base, kMagic, sizeof kMagic) != 0) {
    return false;
  }
  _base = base;
  _size = size;
  uint32_t const stampLength = _word(2);
  uint64_t const stampEnd = 12 + uint64_t(stampLength);
  if (stampEnd > size || std::string_view(reinterpret_cast<char const*>(base) + 12, stampLength) != stamp) {
    return false;
  }
  uint64_t word = (stampEnd + 3) / 4;
  if ((word + 4) * 4 > size) {
    return false;
  }
  _folderCount = _word(word);
  _bucketCount = _word(word + 1);
  _entryCount = _word(word + 2);
  uint32_t const stringBytes = _word(word + 3);
  _folderTable = word + 4;
  _bucketTable = _folderTable + 2 * uint64_t(_folderCount);
  _entryTable = _bucketTable + uint64_t(_bucketCount) + 1;
  _strings = (_entryTable + 3 * uint64_t(_entryCount)) * 4;
  if (_bucketCount == 0 || (_bucketCount & (_bucketCount - 1)) != 0 || _strings + stringBytes != size) {
    return false;
  }
  // Every place the tables name lies inside the file.
  if (_word(_bucketTable + _bucketCount) != _entryCount) {
    return false;
  }
  for (uint32_t k = 0; k < _folderCount; ++k) {
    if (uint64_t(_word(_folderTable + 2 * k)) + _word(_folderTable + 2 * k + 1) > stringBytes) {
      return false;
    }
  }
  // The buckets and entries are checked as a lookup reads them: checking them all here would
  // read the whole file at every start.
  _stringBytes = stringBytes;
  _bytes = std::move(bytes);
  return true;
}

std::shared_ptr<TreeNameDatabase> TreeNameDatabase::open(std::vector<Source> const& sources,
                                                         std::filesystem::path const& cacheFolder) {
  std::string const stamp = stampOf(sources);
  if (stamp.empty()) {
    return nullptr;
  }
  // One file for each set of trees and subtrees; its content says which databases it was made of.
  std::string key;
  for (Source const& source : sources) {
    key += source.database.string() + "\t" + source.top;
    for (std::string const& subtree : source.subtrees) {
      key += "\t" + subtree;
    }
    key += "\n";
  }
  char name[32];
  std::snprintf(name, sizeof name, "trees-%08x.names", hashOf(key));
  std::filesystem::path const file = cacheFolder.empty() ? std::filesystem::path() : cacheFolder / name;
  auto database = std::shared_ptr<TreeNameDatabase>(new TreeNameDatabase());
  if (!file.empty()) {
    if (std::shared_ptr<hxc::Data> mapped = hxc::Data::mapFile(hxc::String(file.string()))) {
      if (database->_attach(std::move(mapped), stamp)) {
        return database;
      }
    }
  }
  std::string bytes = build(sources, stamp);
  if (bytes.empty()) {
    return nullptr;
  }
  // Stored beside its place under a name of this process, then put in place in one step: a run
  // that maps the old file meanwhile keeps reading the old one.
  if (!file.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(cacheFolder, ec);
    std::filesystem::path const fresh = cacheFolder / ("." + std::string(name) + "." + std::to_string(::getpid()) + ".tmp");
    bool written = false;
    {
      std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
      written = out.is_open() && out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
    }
    if (written && ::rename(fresh.c_str(), file.c_str()) == 0) {
      if (std::shared_ptr<hxc::Data> mapped = hxc::Data::mapFile(hxc::String(file.string()))) {
        if (database->_attach(std::move(mapped), stamp)) {
          return database;
        }
      }
    } else {
      std::filesystem::remove(fresh, ec);
    }
  }
  database->_ownBytes = std::move(bytes);
  return database->_attach(nullptr, stamp) ? database : nullptr;
}

std::vector<std::string> TreeNameDatabase::folders() const {
  std::vector<std::string> all;
  all.reserve(_folderCount);
  for (uint32_t k = 0; k < _folderCount; ++k) {
    all.emplace_back(_string(_word(_folderTable + 2 * k), _word(_folderTable + 2 * k + 1)));
  }
  return all;
}

std::vector<std::string> TreeNameDatabase::holders(std::string_view name) const {
  uint32_t const bucket = hashOf(name) & (_bucketCount - 1);
  std::vector<uint32_t> found;
  uint32_t const last = std::min(_word(_bucketTable + bucket + 1), _entryCount);
  for (uint32_t e = _word(_bucketTable + bucket); e < last; ++e) {
    uint64_t const entry = _entryTable + 3 * uint64_t(e);
    if (uint64_t(_word(entry)) + _word(entry + 1) > _stringBytes || _word(entry + 2) >= _folderCount) {
      continue; // a damaged entry names nothing
    }
    if (_string(_word(entry), _word(entry + 1)) == name) {
      found.push_back(_word(entry + 2));
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> folders;
  folders.reserve(found.size());
  for (uint32_t const k : found) {
    folders.emplace_back(_string(_word(_folderTable + 2 * k), _word(_folderTable + 2 * k + 1)));
  }
  return folders;
}

} // namespace hxt
