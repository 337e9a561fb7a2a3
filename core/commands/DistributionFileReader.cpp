// The distribution's classes and packages read for the package sensing, with the cache of
// their scans.
#include "core/commands/DistributionFileReader.h"

#include <algorithm>
#include <fstream>

#include "core/commands/TexFileLoads.h"
#include "core/texdist/TexDistributionIndex.h"
#include "tex/files/TexMFCacheManager.h"

namespace zd {

namespace {

// Guards both the pointer below and the reader it points to.
std::mutex distributionReaderMutex;
// Never destroyed: a parse on the reparse queue may still ask while the process exits.
std::shared_ptr<DistributionFileReader>* distributionReaderInstead = nullptr;

// The default lookup: it may block for up to kIndexWait until the index has its files. Without an
// index, a state or a match it returns an empty path, which loadsOfPath answers with null.
std::filesystem::path distributionIndexLookup(std::string const& name) {
  auto const index = TexDistributionIndex::shared();
  if (!index || !index->waitForFilesFor(DistributionFileReader::kIndexWait)) {
    return {};
  }
  auto const set = index->stateSet();
  auto const state = set ? set->currentState() : nullptr;
  if (!state) {
    return {};
  }
  auto const [path, found] = state->lookupPath(hxc::String(name));
  return found ? std::filesystem::path(path.getStdString()) : std::filesystem::path();
}

} // namespace

// A reader set through useAsShared goes first; passing null there brings the default reader back.
// The lock is released before the default is built.
std::shared_ptr<DistributionFileReader> DistributionFileReader::shared() {
  {
    std::lock_guard<std::mutex> lock(distributionReaderMutex);
    if (distributionReaderInstead != nullptr && *distributionReaderInstead) {
      return *distributionReaderInstead;
    }
  }
  static auto const* const reader =
      new std::shared_ptr<DistributionFileReader>(std::make_shared<DistributionFileReader>(distributionIndexLookup));
  return *reader;
}

// Affects later calls of shared only; callers that already hold the former reader keep it alive
// and go on using it.
void DistributionFileReader::useAsShared(std::shared_ptr<DistributionFileReader> reader) {
  std::lock_guard<std::mutex> lock(distributionReaderMutex);
  if (distributionReaderInstead == nullptr) {
    distributionReaderInstead = new std::shared_ptr<DistributionFileReader>();
  }
  *distributionReaderInstead = std::move(reader);
}

DistributionFileReader::Lookup DistributionFileReader::folderLookup(std::vector<std::filesystem::path> folders) {
  return [folders = std::move(folders)](std::string const& name) -> std::filesystem::path {
    for (auto const& folder : folders) {
      std::error_code error;
      std::filesystem::path const candidate = folder / name;
      // The error_code overload makes a folder that cannot be examined count as no match instead
      // of throwing. The first folder with a regular file of that name wins.
      if (std::filesystem::is_regular_file(candidate, error)) {
        return candidate;
      }
    }
    return {};
  };
}

// The name is joined to folders by folderLookup, so separators and leading dots are refused to
// keep it a single file in that folder. Bytes 0x21 to 0x7E pass otherwise: "article.cls" is
// accepted, "../x.sty" and "my file.sty" are not.
bool DistributionFileReader::plainFileName(std::string const& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == ".." || name[0] == '.') {
    return false;
  }
  for (char const c : name) {
    unsigned char const byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x21 || byte >= 0x7F) {
      return false;
    }
  }
  return true;
}

std::shared_ptr<TexFileLoads const> DistributionFileReader::loadsOf(hxc::String const& name,
                                                                   std::vector<std::string> const& options) {
  std::string const plain = name.getStdString();
  // Calling an empty std::function would throw, so a reader without a lookup answers null.
  if (!plainFileName(plain) || !_lookup) {
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_statistics.lookups;
  }
  // Runs after the lock is released, because the lookup may wait a long time and other threads
  // need the cache meanwhile.
  return loadsOfPath(_lookup(plain), options);
}

std::shared_ptr<TexFileLoads const> DistributionFileReader::loadsOfPath(std::filesystem::path const& path,
                                                                       std::vector<std::string> const& options) {
  if (path.empty() || !path.is_absolute()) {
    return nullptr;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return nullptr;
  }
  // Size and time are taken before the contents are read, so a later change to either no longer
  // matches the stored entry and the file is read again.
  auto const size = std::filesystem::file_size(path, error);
  if (error) {
    return nullptr;
  }
  auto const time = std::filesystem::last_write_time(path, error);
  if (error) {
    return nullptr;
  }
  int64_t const modified = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  // The options are part of the key because the scan depends on them: "/t/a.sty" with x and y
  // gives "/t/a.sty\nx\ny". Their order counts too, so y and x make a second entry.
  std::string key = path.string();
  for (std::string const& option : options) {
    key += '\n' + option;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto const found = _files.find(key);
    if (found != _files.end() && found->second.modified == modified && found->second.size == size) {
      return found->second.loads;
    }
  }
  // Read outside the lock: two threads that ask for the same new file both read it, once each.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return nullptr;
  }
  // At most kMostBytes are scanned; anything after that in a longer file is ignored. The resize
  // below drops the unread rest when fewer bytes arrive than the size promised.
  std::string text(static_cast<size_t>(std::min<uintmax_t>(size, kMostBytes)), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  auto loads = std::make_shared<TexFileLoads const>(TexFileLoads::scan(text, options));
  std::lock_guard<std::mutex> lock(_mutex);
  ++_statistics.reads;
  // A full cache is emptied whole rather than entry by entry. Results already handed out stay
  // valid, since callers share ownership of them.
  if (_files.size() >= kMostCachedFiles) {
    _files.clear();
  }
  _files[key] = Entry{modified, size, loads};
  return loads;
}

// Returns a copy made under the lock, so both counters belong to the same moment.
DistributionFileReader::Statistics DistributionFileReader::statistics() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _statistics;
}

} // namespace zd
