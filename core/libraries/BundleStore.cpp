// zd::BundleManager: the bundle stream, the bundles folder and the engine packfile over the
// blob stores.
#include <mutex>
#include <optional>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/BlobDB.h"
#include "common/system/FSBlobDB.h"
#include "common/system/FileUtilities.h"
#include "common/system/SqliteBlobDB.h"
#include "common/system/ServerTable.h"
#include "core/libraries/BundleManager.h"
#include "core/libraries/LocalBundleBlobDB.h"
#include "tex/files/BlobbedPackfile.h"
#include "tex/files/BlobbedPackfileIndex.h"
#include "tex/host/Tex.h"

namespace zd {

namespace {

constexpr std::size_t kHeaderDigits = 9;
// A record's bytes arrive in pieces of this size, so that a header promising more than the
// stream holds costs no more memory than the stream itself.
constexpr uint64_t kRecordChunk = uint64_t(1) << 20;

bool isIndexFileName(std::string const& name) {
  return name.size() == 40 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The length in a record's nine header bytes: a decimal number, padded with zeros or with
// blanks on either side, with an optional plus sign before it. A minus sign, any other byte
// among the nine, or no digit at all make the header malformed.
std::optional<uint64_t> recordLength(uint8_t const (&header)[kHeaderDigits + 1]) {
  auto const blank = [](uint8_t byte) { return byte == ' ' || byte == '\t'; };
  std::size_t i = 0;
  while (i < kHeaderDigits && blank(header[i])) {
    ++i;
  }
  if (i < kHeaderDigits && header[i] == '+') {
    ++i;
  }
  std::size_t const firstDigit = i;
  uint64_t length = 0;
  while (i < kHeaderDigits && header[i] >= '0' && header[i] <= '9') {
    length = length * 10 + (header[i] - '0');
    ++i;
  }
  if (i == firstDigit) {
    return std::nullopt;
  }
  while (i < kHeaderDigits && blank(header[i])) {
    ++i;
  }
  if (i != kHeaderDigits) {
    return std::nullopt;
  }
  return length;
}

// Reads count bytes into a fresh blob piece by piece; null when the stream ends first.
std::shared_ptr<hxc::Data> readRecord(hxc::Reader& reader, uint64_t count) {
  auto blob = std::make_shared<hxc::Data>();
  std::vector<uint8_t> chunk;
  while (count > 0) {
    uint64_t const piece = std::min(count, kRecordChunk);
    chunk.resize(piece);
    if (!reader.readData(chunk.data(), piece)) {
      return nullptr;
    }
    blob->appendBytes(chunk.data(), piece);
    count -= piece;
  }
  return blob;
}

} // namespace

std::vector<std::shared_ptr<hxc::Data>> BundleManager::splitIntoBlobs(std::shared_ptr<hxc::Reader> const& reader) {
  return splitIntoBlobs(reader, nullptr);
}

std::vector<std::shared_ptr<hxc::Data>> BundleManager::splitIntoBlobs(std::shared_ptr<hxc::Reader> const& reader,
                                                                      bool* wellFormed) {
  std::vector<std::shared_ptr<hxc::Data>> blobs;
  if (wellFormed) {
    *wellFormed = true;
  }
  auto fail = [&](char const* message) {
    hxc::cerr << "BundleManager::splitIntoBlobs() " << message << "\n" << std::flush;
    if (wellFormed) {
      *wellFormed = false;
    }
    return blobs;
  };
  if (!reader) {
    return blobs;
  }
  for (;;) {
    uint8_t header[kHeaderDigits + 1];
    if (!reader->readData(header, sizeof header)) {
      return blobs;
    }
    std::optional<uint64_t> const length = recordLength(header);
    if (!length || header[kHeaderDigits] != '\n') {
      return fail("read bad header");
    }
    std::shared_ptr<hxc::Data> blob = readRecord(*reader, *length);
    if (!blob) {
      return fail("not as much data as was promised");
    }
    blobs.push_back(blob);
    if (reader->eof() || reader->readByte() != '\n') {
      return fail("expected terminating newline");
    }
  }
}

hxc::String BundleManager::requestURL(hxc::String const& baseURL, std::set<std::string> const& hashes) {
  std::string joined;
  std::size_t count = 0;
  for (std::string const& hash : hashes) {
    if (count++ == kMaximumHashesPerRequest) {
      break;
    }
    joined += hash;
  }
  hxc::String url = baseURL;
  url.appendPathComponent("blob");
  url.appendPathComponent(hxc::String(joined));
  return url;
}

hxc::String BundleManager::texDBRootPath() {
  hxc::String const path = hxc::applicationSupportDirectory().stringByAppendingPathComponent("Bundles");
  (void)hxc::ensureFolderExists(path);
  return path;
}

std::shared_ptr<hxc::BlobDB> BundleManager::mutableTexBlobDB() {
  static std::once_flag once;
  static std::shared_ptr<hxc::BlobDB> store;
  std::call_once(once, [] {
    hxc::String const root = texDBRootPath();
    (void)hxc::deletePath(root.stringByAppendingPathComponent("bundleblobs.db"));
    auto blobs = std::make_shared<hxc::FSBlobDB>();
    if (auto error = blobs->init(root.stringByAppendingPathComponent("Blobs"))) {
      hxc::cerr << "BundleManager::mutableTexBlobDB(): Could not initialise blob db" << error->message
                << "\n"
                << std::flush;
      return;
    }
    store = blobs;
  });
  return store;
}

std::shared_ptr<hxt::BlobbedPackfile> BundleManager::sharedPackfile() {
  static std::once_flag once;
  static std::shared_ptr<hxt::BlobbedPackfile> packfile;
  std::call_once(once, [] {
    std::shared_ptr<hxc::BlobDB> mutableStore = mutableTexBlobDB();
    // Without a bundle server, the bundle folder beside the programs is read in place.
    hxc::String const local = hxc::BundleServerURL().length() == 0 ? localBundleFolderBesidePrograms() : hxc::String();
    if (mutableStore && local.length() > 0) {
      auto [folder, error] = sharedFolderBlobs(local);
      if (!folder) {
        hxc::cerr << "BundleManager: the bundles beside the programs cannot be read: " << error->message << "\n"
                  << std::flush;
      } else {
        mutableStore = std::make_shared<LocalBundleBlobDB>(mutableStore, folder);
      }
    }
    std::shared_ptr<hxt::BlobbedPackfileIndex> builtInIndex;
    std::shared_ptr<hxc::BlobDB> builtInStore;
    hxc::String const indexPath = hxc::pathForResourceFile("packinindex.db");
    hxc::String const blobPath = hxc::pathForResourceFile("packinblob.db");
    if (indexPath.length() == 0 || blobPath.length() == 0) {
      hxc::cerr << "Could not find packin blob databases\n" << std::flush;
    } else {
      auto index = std::make_shared<hxt::BlobbedPackfileIndex>();
      if (auto error = index->init(indexPath)) {
        hxc::cerr << "Error creating the packin index db for bundle manager: " << error->message << "\n"
                  << std::flush;
      } else {
        builtInIndex = index;
      }
      auto blobs = std::make_shared<hxc::SqliteBlobDB>();
      if (auto error = blobs->init(blobPath.getStdString())) {
        hxc::cerr << "Error creating the packin blob db for bundle manager: " << error->message << "\n"
                  << std::flush;
      } else {
        builtInStore = blobs;
      }
    }
    auto made = std::make_shared<hxt::BlobbedPackfile>();
    if (auto error = made->init(mutableStore, builtInStore, builtInIndex, hxt::Tex::packfilePath)) {
      // No packed TeX tree: the built-in engine finds no bundle files, and says so per run.
      hxc::cerr << "BundleManager: the packed TeX tree could not be set up: " << error->message << "\n" << std::flush;
    } else {
      packfile = made;
    }
  });
  return packfile;
}

std::vector<hxc::String> BundleManager::installedIndexPaths(hxc::String const& folder) {
  std::vector<hxc::String> paths;
  auto [entries, error] = hxc::contentsOfDirectoryAtPath(folder);
  if (error) {
    return paths;
  }
  for (hxc::String const& entry : entries) {
    if (isIndexFileName(hxc::blob_detail::upperCased(entry.lastPathComponent().getStdString()))) {
      paths.push_back(entry);
    }
  }
  return paths;
}

void BundleManager::_updateBundleIndices() {
  std::vector<std::pair<std::shared_ptr<hxt::BlobbedPackfileIndex>, std::string>> indices;
  for (hxc::String const& path : installedIndexPaths(_bundlesFolder)) {
    auto index = std::make_shared<hxt::BlobbedPackfileIndex>();
    if (index->init(path)) {
      hxc::cerr << "Bad index file found at path: " << path << "\n" << std::flush;
      continue;
    }
    indices.emplace_back(index, hxc::blob_detail::upperCased(path.lastPathComponent().getStdString()));
  }
  _packfile->updateIndices(indices);
}

bool BundleManager::_absorbObjects(std::shared_ptr<hxc::Reader> const& reader) {
  // A damaged answer keeps the records read before its fault: they are filed as any others, and
  // what it did not bring is asked for again by the next request. Every blob is filed under the
  // SHA-1 of its own bytes, computed here, so no record can stand under another blob's name.
  bool wellFormed = true;
  std::vector<std::shared_ptr<hxc::Data>> const blobs = splitIntoBlobs(reader, &wellFormed);
  std::set<std::string> const requiredIndices = _requiredIndexHashes();
  std::set<std::string> const installed = _packfile->containedIndexHashes();
  std::vector<std::shared_ptr<hxc::Data>> contents;
  for (std::shared_ptr<hxc::Data> const& blob : blobs) {
    std::string const hash = hxc::BlobDB::hashBlob(blob);
    if (requiredIndices.count(hash) != 0 && installed.count(hash) == 0) {
      hxc::String const path = _bundlesFolder.stringByAppendingPathComponent(hxc::String(hash));
      if (!hxc::writeAtomicallyToPath(blob, path)) {
        _updateBundleIndices();
        continue;
      }
      hxc::cerr << "Failed to write atomically to path: " << path << "\n" << std::flush;
    }
    contents.push_back(blob);
  }
  if (!contents.empty()) {
    // A blob no installed index names is stored all the same: the packfile's collection takes
    // away whatever no index names.
    std::set<hxc::String> stored;
    _packfile->insertBlobs(contents, stored);
  }
  return wellFormed;
}

} // namespace zd
