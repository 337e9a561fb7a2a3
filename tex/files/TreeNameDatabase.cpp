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

// Reads the trees' databases into one block of bytes, keeps that block as a cache file and answers
// lookups from the name table inside it. open() computes the stamp, tries the cache file, and only
// when the stamp differs or the file does not open builds the bytes anew and stores them. The
// block is these 8 bytes, a 4-byte stamp length, the stamp, zero padding up to a multiple of 4,
// then the table. build() writes this layout and _attach() reads it, so the two must change
// together.
constexpr char kMagic[8] = {'Z', 'D', 'T', 'R', 'N', 'M', '0', '1'};

// Opened at its end, so the first position told is the size. A missing, empty or half-read file
// gives an empty text, which build() then refuses for its missing first line.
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

// The word is stored in the machine's own byte order, and _attach() reads it back the same way.
void appendWord(std::string& out, uint32_t word) {
  char bytes[4];
  std::memcpy(bytes, &word, 4);
  out.append(bytes, 4);
}

// The "/" after the subtree keeps whole folder names apart: "tfm" takes in "tfm" and "tfm/public",
// but not "tfmx".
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

// The paths, tops and subtrees are part of the stamp as well as the file identities. An empty list
// of sources also gives an empty stamp, which open() takes as a failure.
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
  // The room is reserved because names holds views into these strings: if the vector grew, a short
  // text kept inside its string object would move and leave its views dangling.
  texts.reserve(sources.size());
  for (Source const& source : sources) {
    texts.push_back(readWhole(source.database));
    std::string_view const all(texts.back());
    if (!all.starts_with("% ls-R")) {
      return {};
    }
    // With "\r\n" line ends a blank line is not "\n\n", so the skip below would run past it; such
    // a database is read line by line instead.
    bool const withReturns = all.find('\r') != std::string_view::npos;
    bool inSubtree = false;
    uint32_t current = 0;
    // The search starts at the first line's end, so the "% ls-R" line is never taken for a name.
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
        // With top "./fonts/", the line "./fonts/tfm/public/cm:" leaves "tfm/public/cm" below the
        // top, and the folder is kept as "/tfm/public/cm".
        inSubtree = path.starts_with(source.top) && inSubtrees(path.substr(source.top.size()), source.subtrees);
        if (inSubtree) {
          std::string folder = "/" + std::string(path.substr(source.top.size()));
          // A folder found in two trees keeps its first number, so the names of both trees are
          // gathered under it.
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
  std::string table = NameTable::build(folders, names);
  if (table.empty()) {
    return {};
  }
  std::string out(kMagic, sizeof kMagic);
  appendWord(out, static_cast<uint32_t>(stamp.size()));
  out += stamp;
  // A stamp of 70 bytes ends at 82, so 2 zeros bring the table to 84; the outer remainder adds
  // none when the size is already a multiple of 4.
  out.append((4 - out.size() % 4) % 4, '\0');
  return out + table;
}

bool TreeNameDatabase::_attach(std::shared_ptr<hxc::Data const> bytes, std::string ownBytes, std::string const& stamp) {
  std::string_view const all = bytes ? std::string_view(reinterpret_cast<char const*>(bytes->ptr()), bytes->size())
                                     : std::string_view(ownBytes);
  if (all.size() < 12 || all.compare(0, sizeof kMagic, std::string_view(kMagic, sizeof kMagic)) != 0) {
    return false;
  }
  uint32_t stampLength = 0;
  std::memcpy(&stampLength, all.data() + 8, 4);
  // Summed in 64 bits, so that a damaged length near the 32-bit limit cannot wrap round and pass
  // the check.
  uint64_t const stampEnd = 12 + uint64_t(stampLength);
  if (stampEnd > all.size() || all.substr(12, stampLength) != stamp) {
    return false;
  }
  // The same rounding as in build(): 82 becomes 84. It can pass the end of a cut file by up to 3
  // bytes, so the start is compared with the size before substr, which would throw.
  uint64_t const tableStart = (stampEnd + 3) / 4 * 4;
  _table = bytes ? NameTable::over(std::move(bytes), tableStart)
                 : tableStart <= ownBytes.size() ? NameTable::ofBytes(ownBytes.substr(tableStart)) : nullptr;
  return _table != nullptr;
}

std::shared_ptr<TreeNameDatabase> TreeNameDatabase::open(std::vector<Source> const& sources,
                                                         std::filesystem::path const& cacheFolder) {
  // Taken before the databases are read: if one is rewritten in between, the stored stamp is
  // already out of date and the next run builds again.
  std::string const stamp = stampOf(sources);
  if (stamp.empty()) {
    return nullptr;
  }
  // One file for each set of trees and subtrees; its content says which databases it was made of.
  std::string key;
  // The key leaves out sizes and times, so a changed database replaces its old cache file instead
  // of adding another. Should two keys share a hash, the stamp, which holds the paths, tells them
  // apart.
  for (Source const& source : sources) {
    key += source.database.string() + "\t" + source.top;
    for (std::string const& subtree : source.subtrees) {
      key += "\t" + subtree;
    }
    key += "\n";
  }
  char name[32];
  std::snprintf(name, sizeof name, "trees-%08x.names", NameTable::hashOf(key));
  std::filesystem::path const file = cacheFolder.empty() ? std::filesystem::path() : cacheFolder / name;
  auto database = std::shared_ptr<TreeNameDatabase>(new TreeNameDatabase());
  if (!file.empty()) {
    if (std::shared_ptr<hxc::Data> mapped = hxc::Data::mapFile(hxc::String(file.string()))) {
      if (database->_attach(std::move(mapped), std::string(), stamp)) {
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
    // In the same folder as the final file, because a rename is one step only within a file
    // system.
    std::filesystem::path const fresh = cacheFolder / ("." + std::string(name) + "." + std::to_string(::getpid()) + ".tmp");
    bool written = false;
    {
      std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
      written = out.is_open() && out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
    }
    if (written && ::rename(fresh.c_str(), file.c_str()) == 0) {
      if (std::shared_ptr<hxc::Data> mapped = hxc::Data::mapFile(hxc::String(file.string()))) {
        if (database->_attach(std::move(mapped), std::string(), stamp)) {
          return database;
        }
      }
    } else {
      std::filesystem::remove(fresh, ec);
    }
  }
  // Reached when there is no cache folder, or when storing or mapping failed: the table is then
  // read from the bytes just built.
  return database->_attach(nullptr, std::move(bytes), stamp) ? database : nullptr;
}

std::vector<std::string> TreeNameDatabase::folders() const {
  std::vector<std::string> all;
  all.reserve(_table->folderCount());
  for (uint32_t k = 0; k < _table->folderCount(); ++k) {
    all.emplace_back(_table->folder(k));
  }
  return all;
}

std::vector<std::string> TreeNameDatabase::holders(std::string_view name) const {
  // A folder shared by two trees can be listed twice for one name. Sorting by number restores the
  // order of folders() and lets unique drop the repeats: 5, 2, 5 becomes 2, 5.
  std::vector<uint32_t> found = _table->holders(name);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> folders;
  folders.reserve(found.size());
  for (uint32_t const k : found) {
    folders.emplace_back(_table->folder(k));
  }
  return folders;
}

} // namespace hxt
