// hxt::PackTreeBuilder: builds the databases of the packed TeX tree (a package index database
// and the blobs it names) from chosen parts of a texmf tree on the disk, in place of the bundle
// server, which normally supplies them.
//
// The packed tree is flat below three folders, because the search paths look a name up only
// directly below each folder (and, for fonts, below a class folder named after the extension):
//   tex/<name>      for files under tex/ and makeindex/ of the texmf tree,
//   bibtex/<name>   for files under bibtex/,
//   fonts/<class>/<name> for font files with a class folder ("tfm", "vf", "gf", "k2u", "ttf";
//                   ".otf" goes to "ttf"), fonts/<name> for other font files.
// Two files of one name in one packed folder: the first added keeps the packed path, the later
// ones are listed as skipped.
//
// Owns the list of files gathered; used on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {
class BlobDB;
}

namespace hxt {

class PackTreeBuilder {
public:
  // The names the application gives its built-in tree, and the blob folder of a bundles folder.
  static constexpr char const kBuiltInIndexName[] = "packinindex.db";
  static constexpr char const kBuiltInBlobName[] = "packinblob.db";
  static constexpr char const kBundleBlobFolderName[] = "Blobs";

  struct Entry {
    hxc::String packedPath; // below the packfile root, e.g. "tex/article.cls"
    hxc::String sourcePath; // absolute path on the disk
  };

  struct Summary {
    uint64_t fileCount = 0;  // rows of the index
    uint64_t blobCount = 0;  // blobs newly stored
    uint64_t byteCount = 0;  // bytes of all files
    hxc::String indexPath;   // where the index went
    std::string indexHash;   // SHA-1 of the index file, upper-case hexadecimal
  };

  // The packed path of a file from its path relative to a texmf root; false for a file outside
  // tex/, makeindex/, bibtex/ and fonts/.
  [[nodiscard]] static std::pair<hxc::String, bool> packedPathForTexmfPath(hxc::String const& relativePath);

  // The texmf root must be a folder. Error: "PackTreeBuilder: not a folder: " and the path.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(hxc::String const& texmfRoot);

  // Adds a file, or every file below a folder (sorted by path, symbolic links followed), given
  // relative to the texmf root. Errors: "PackTreeBuilder: nothing at " and the path; "PackTreeBuilder:
  // no packed folder for " and the path (a single file only; inside a folder such files are
  // skipped and listed).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> addItem(hxc::String const& relativePath);

  [[nodiscard]] std::vector<Entry> const& entries() const { return _entries; }
  // Files left out: a duplicate packed path, or a file with no packed folder.
  [[nodiscard]] std::vector<hxc::String> const& skippedFiles() const { return _skipped; }

  // Writes the index database at the path (which must not exist yet; the file appears whole or
  // not at all) and stores every file's bytes in the store. Errors name the file or statement.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> build(hxc::String const& indexPath, hxc::BlobDB& store,
                                                      Summary& summary) const;

  // The application's built-in tree: "packinindex.db" and the SQLite blob store "packinblob.db"
  // in the folder (created when missing).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> buildBuiltIn(hxc::String const& folder, Summary& summary) const;
  // One downloaded bundle as the bundle manager keeps it: the index in the bundles folder,
  // named by its own SHA-1 (40 upper-case hexadecimal characters), and the blobs in the folder
  // blob store "Blobs" inside it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> buildBundle(hxc::String const& bundlesFolder,
                                                            Summary& summary) const;

private:
  void _addFile(hxc::String const& relativePath, hxc::String const& sourcePath);

  hxc::String _root;
  std::vector<Entry> _entries;
  std::vector<hxc::String> _skipped;
  std::set<std::string> _taken; // packed paths in use
};

} // namespace hxt
