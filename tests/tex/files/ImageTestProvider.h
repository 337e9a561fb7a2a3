// A file-system provider over images held in memory, counting how often each path is read, for
// the image-size and bounding-box tests. Thread-safe, so the threaded suite can share one.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tex/files/FileSystemProxyProvider.h"

namespace hxt::imagetest {

// Serves file bytes from a map keyed by the exact path string and tallies each read under the same
// key. One mutex guards both maps and is held for the whole of each method that touches them; the
// remaining overrides hold no state.
class ImageTestProvider final : public FileSystemProxyProvider {
public:
  // Adding a path again replaces its bytes but leaves its read count as it was.
  void add(std::string const& path, std::vector<uint8_t> const& bytes) {
    std::lock_guard lock(_mutex);
    _files[path] = bytes;
  }

  [[nodiscard]] int readsOf(std::string const& path) {
    std::lock_guard lock(_mutex);
    // Indexing inserts a zero for a path not read yet, so even this query writes to the map and
    // needs the lock.
    return _reads[path];
  }

  ProxyReadResult readFileAtPath(hxc::String const& path) override {
    std::lock_guard lock(_mutex);
    std::string const key = path.getStdString();
    // Counted before the lookup, so two requests for an unknown path give a count of 2 though both
    // come back empty.
    ++_reads[key];
    auto const found = _files.find(key);
    if (found == _files.end()) {
      return {};
    }
    auto file = std::make_shared<ProxyDataFile>();
    if (file->safeInit(std::make_shared<hxc::Data>(found->second.data(), found->second.size())) != nullptr) {
      return {};
    }
    return {file, EDataCachePolicy::NoCache};
  }
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override { return nullptr; }
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const&) override { return nullptr; }
  std::shared_ptr<ProxyCallbackFileProvider> providerForId(ProxyCallbackFileRestorationId const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }

private:
  std::mutex _mutex;
  std::map<std::string, std::vector<uint8_t>> _files;
  std::map<std::string, int> _reads;
};

} // namespace hxt::imagetest
