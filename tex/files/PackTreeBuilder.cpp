// hxt::PackTreeBuilder: gathering texmf files under their packed paths and writing the index
// database and the blobs.
#include "tex/files/PackTreeBuilder.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "common/core/Data.h"
#include "common/system/BlobDB.h"
#include "common/system/FSBlobDB.h"
#include "common/system/FileUtilities.h"
#include "common/system/SqliteBlobDB.h"

namespace hxt {

namespace {

// Blobs are handed to the store in batches of about this many bytes, so that a large tree is
// never held in memory whole.
constexpr uint64_t kBatchBytes = uint64_t(32) << 20;

// The primary key makes a second row for one packed path fail. PackTreeBuilder's _taken set keeps
// such duplicates out of _entries, so a normal build does not meet that failure.
char const kCreateSQL[] = "CREATE TABLE files (path TEXT NOT NULL PRIMARY KEY, hash TEXT NOT NULL);";
char const kInsertSQL[] = "INSERT INTO files (path, hash) VALUES (?, ?);";

std::shared_ptr<hxc::BaseError<>> fail(char const* what, hxc::String const& subject) {
  return hxc::makeError(hxc::String("PackTreeBuilder: ") + hxc::String(what) + subject);
}

// The class folder of a font file's extension, as the search paths look for it; empty when the
// extension has none.
hxc::String fontClassFolder(hxc::String const& extension) {
  // Keys are compared exactly and carry no dot. An otf file shares the ttf folder, so
  // "lmroman10.otf" ends up as "fonts/ttf/lmroman10.otf".
  static std::map<std::string, char const*> const classes = {
      {"k2u", "k2u"}, {"tfm", "tfm"}, {"ttf", "ttf"}, {"otf", "ttf"}, {"vf", "vf"}, {"gf", "gf"}};
  auto const found = classes.find(extension.getStdString());
  return found == classes.end() ? hxc::String() : hxc::String(found->second);
}

// The index database being written: a new SQLite file with the table and one insert statement,
// inside one transaction. Released (and the partial file left to the caller) on every way out.
class IndexWriter {
public:
  IndexWriter() = default;
  IndexWriter(IndexWriter const&) = delete;
  IndexWriter& operator=(IndexWriter const&) = delete;
  // The statement goes first because SQLite refuses to close a connection that still has an
  // unfinalized statement. Both calls accept null, so this also serves a writer that failed in
  // open or was already closed. A transaction still open here is rolled back.
  ~IndexWriter() {
    sqlite3_finalize(_insert);
    sqlite3_close(_database);
  }

  std::shared_ptr<hxc::BaseError<>> open(hxc::String const& path) {
    std::string const file = path.getStdString();
    // SQLite usually hands back a handle even when opening fails. It stays in _database so that
    // _error can read its message and the destructor can release it.
    if (sqlite3_open_v2(file.c_str(), &_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      return _error("cannot create index database ");
    }
    if (sqlite3_exec(_database, kCreateSQL, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(_database, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return _error("cannot create the files table: ");
    }
    if (sqlite3_prepare_v2(_database, kInsertSQL, -1, &_insert, nullptr) != SQLITE_OK) {
      return _error("cannot prepare the insert statement: ");
    }
    return nullptr;
  }

  // Needs a successful open and must come before commitAndClose, which gives up the statement. One
  // prepared statement serves every row, so each call leaves it reset and unbound for the next.
  std::shared_ptr<hxc::BaseError<>> insert(std::string const& path, std::string const& hash) {
    // The bind call takes its length as an int, so a longer path would be cut or turn negative in
    // the cast. Only the first 200 bytes go into the error.
    if (path.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      return fail("path too long: ", hxc::String(path.substr(0, 200)));
    }
    sqlite3_bind_text(_insert, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(_insert, 2, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    // An insert yields no rows, so success is SQLITE_DONE, not SQLITE_ROW. The result is kept
    // because the statement is reset before it is examined.
    int const result = sqlite3_step(_insert);
    sqlite3_reset(_insert);
    sqlite3_clear_bindings(_insert);
    if (result != SQLITE_DONE) {
      return _error("cannot insert a row: ");
    }
    return nullptr;
  }

  // The last call on a writer. The pointers are nulled as they are released, so that the
  // destructor does not release them a second time.
  std::shared_ptr<hxc::BaseError<>> commitAndClose() {
    sqlite3_finalize(_insert);
    _insert = nullptr;
    if (sqlite3_exec(_database, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return _error("cannot commit the index: ");
    }
    if (sqlite3_close(_database) != SQLITE_OK) {
      return _error("cannot close the index: ");
    }
    _database = nullptr;
    return nullptr;
  }

private:
  // A null handle is what SQLite leaves when it could not allocate the connection, hence the fixed
  // text.
  std::shared_ptr<hxc::BaseError<>> _error(char const* what) {
    return fail(what, hxc::String(_database != nullptr ? sqlite3_errmsg(_database) : "out of memory"));
  }

  sqlite3* _database = nullptr;
  sqlite3_stmt* _insert = nullptr;
};

// Hands the batch to the store and checks that it kept every blob of it.
std::shared_ptr<hxc::BaseError<>> flushBatch(hxc::BlobDB& store, std::vector<std::shared_ptr<hxc::Data>>& batch,
                                             std::set<std::string>& batchHashes, std::set<std::string>& held) {
  if (batch.empty()) {
    return nullptr;
  }
  std::set<hxc::String> stored;
  store.insertBlobs(batch, stored);
  // insertBlobs reports through the set, not through a return value, so each hash of the batch is
  // looked up in it. Only confirmed hashes move to held, which lets later files with the same
  // contents skip the store.
  for (auto const& hash : batchHashes) {
    if (stored.count(hxc::String(hash)) == 0) {
      return fail("the blob store did not keep ", hxc::String(hash));
    }
    held.insert(hash);
  }
  batch.clear();
  batchHashes.clear();
  return nullptr;
}

} // namespace

// The first component picks the packed folder and the last gives the name; everything between is
// dropped. Thus "fonts/tfm/public/cm/cmr10.tfm" becomes "fonts/tfm/cmr10.tfm", and
// "fonts/type1/public/cm/cmr10.pfb", whose extension has no class, becomes "fonts/cmr10.pfb".
std::pair<hxc::String, bool> PackTreeBuilder::packedPathForTexmfPath(hxc::String const& relativePath) {
  std::vector<hxc::String> const components = relativePath.splitOnSeparator("/");
  // A file lying directly in the root has no top folder to choose by, and an empty last component
  // has no name.
  if (components.size() < 2 || components.back().length() == 0) {
    return {hxc::String(), false};
  }
  hxc::String const& top = components.front();
  hxc::String const& name = components.back();
  if (top == "tex" || top == "makeindex") {
    return {hxc::String("tex/") + name, true};
  }
  if (top == "bibtex") {
    return {hxc::String("bibtex/") + name, true};
  }
  if (top == "fonts") {
    hxc::String const classFolder = fontClassFolder(name.pathExtension());
    if (classFolder.length() == 0) {
      return {hxc::String("fonts/") + name, true};
    }
    return {hxc::String("fonts/") + classFolder + hxc::String("/") + name, true};
  }
  return {hxc::String(), false};
}

std::shared_ptr<hxc::BaseError<>> PackTreeBuilder::safeInit(hxc::String const& texmfRoot) {
  if (!hxc::folderExistsAtPath(texmfRoot)) {
    return fail("not a folder: ", texmfRoot);
  }
  _root = texmfRoot;
  // Stops at one character so that the root folder "/" itself survives.
  while (_root.length() > 1 && _root.hasSuffix("/")) {
    _root = _root.substringToIndex(_root.length() - 1);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> PackTreeBuilder::addItem(hxc::String const& relativePath) {
  namespace fs = std::filesystem;
  hxc::String relative = relativePath;
  // With a trailing slash left on, the last component would be empty and packedPathForTexmfPath
  // would reject the path.
  while (relative.hasSuffix("/")) {
    relative = relative.substringToIndex(relative.length() - 1);
  }
  fs::path const source = fs::path(_root.getStdString()) / relative.getStdString();
  std::error_code error;
  if (fs::is_regular_file(source, error)) {
    // Asked here as well as in _addFile, because a file named explicitly must give an error where
    // one found in a folder is merely listed as skipped. A duplicate still passes and is listed by
    // _addFile.
    if (!packedPathForTexmfPath(relative).second) {
      return fail("no packed folder for ", relative);
    }
    _addFile(relative, hxc::String(source.string()));
    return nullptr;
  }
  if (!fs::is_directory(source, error)) {
    return fail("nothing at ", hxc::String(source.string()));
  }
  // Paths are gathered first and added only after the walk has finished, so a listing that fails
  // midway leaves the builder's entries unchanged.
  std::vector<std::string> files;
  auto const options = fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator it(source, options, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) {
      // Relative to the texmf root, not to the item given, since the top folder decides the packed
      // place. The generic form has the forward slashes that the split relies on.
      files.push_back(fs::relative(it->path(), _root.getStdString(), error).generic_string());
    }
  }
  if (error) {
    return fail("cannot list ", hxc::String(source.string() + ": " + error.message()));
  }
  // Directory order is unspecified, and the first file of a name wins. Sorting makes the winner
  // repeatable: "tex/a/x.sty" is taken before "tex/b/x.sty".
  std::sort(files.begin(), files.end());
  for (auto const& file : files) {
    _addFile(hxc::String(file), _root.stringByAppendingPathComponent(hxc::String(file)));
  }
  return nullptr;
}

void PackTreeBuilder::_addFile(hxc::String const& relativePath, hxc::String const& sourcePath) {
  auto const [packedPath, packable] = packedPathForTexmfPath(relativePath);
  // The order of the tests matters: an unpackable file has an empty packed path, which must not
  // enter _taken.
  if (!packable || !_taken.insert(packedPath.getStdString()).second) {
    _skipped.push_back(relativePath);
    return;
  }
  _entries.push_back(Entry{packedPath, sourcePath});
}

std::shared_ptr<hxc::BaseError<>> PackTreeBuilder::build(hxc::String const& indexPath, hxc::BlobDB& store,
                                                         Summary& summary) const {
  summary = Summary();
  if (hxc::itemExistsAtPath(indexPath)) {
    return fail("index database already exists: ", indexPath);
  }
  // Written under another name and renamed when complete, so that a reader never opens half
  // an index.
  hxc::String const partialPath = indexPath + hxc::String(".partial");
  (void)hxc::deletePath(partialPath);
  // The writer lives inside this lambda so that its destructor has closed the database before the
  // partial file is renamed or deleted below, on errors too.
  auto result = [&]() -> std::shared_ptr<hxc::BaseError<>> {
    IndexWriter writer;
    if (auto error = writer.open(partialPath)) {
      return error;
    }
    // Starts with what the store already has, so a build into a filled store adds only new
    // contents and blobCount may be far below fileCount.
    std::set<std::string> held = store.allHashes();
    std::vector<std::shared_ptr<hxc::Data>> batch;
    std::set<std::string> batchHashes;
    uint64_t batchBytes = 0;
    for (Entry const& entry : _entries) {
      auto data = hxc::readFromPath(entry.sourcePath);
      if (!data) {
        return fail("cannot read ", entry.sourcePath);
      }
      std::string const hash = hxc::BlobDB::hashBlob(data);
      // The row may precede its blob, because the commit comes only after the last batch is
      // confirmed. A failed build leaves no index, though blobs of earlier batches stay in the
      // store.
      if (auto error = writer.insert(entry.packedPath.getStdString(), hash)) {
        return error;
      }
      ++summary.fileCount;
      summary.byteCount += data->size();
      if (held.count(hash) != 0 || batchHashes.count(hash) != 0) {
        continue; // same contents as a file already stored
      }
      batch.push_back(data);
      batchHashes.insert(hash);
      ++summary.blobCount;
      batchBytes += data->size();
      // Tested after adding, so a batch can exceed the limit by its last file: blobs of 20 and 15
      // MiB are flushed together at 35 MiB.
      if (batchBytes >= kBatchBytes) {
        if (auto error = flushBatch(store, batch, batchHashes, held)) {
          return error;
        }
        batchBytes = 0;
      }
    }
    // Stores the remainder below the limit; an empty batch returns at once.
    if (auto error = flushBatch(store, batch, batchHashes, held)) {
      return error;
    }
    return writer.commitAndClose();
  }();
  if (!result) {
    result = hxc::movePath(partialPath, indexPath, false);
  }
  if (result) {
    (void)hxc::deletePath(partialPath);
    return result;
  }
  // Hashed from the finished file, since the digest must cover the bytes SQLite actually wrote,
  // which are settled only once the database is closed.
  auto const bytes = hxc::readFromPath(indexPath);
  if (!bytes) {
    return fail("cannot read back ", indexPath);
  }
  summary.indexPath = indexPath;
  summary.indexHash = hxc::BlobDB::hashBlob(bytes);
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> PackTreeBuilder::buildBuiltIn(hxc::String const& folder, Summary& summary) const {
  if (auto error = hxc::ensureFolderExists(folder)) {
    return error;
  }
  auto store = std::make_shared<hxc::SqliteBlobDB>();
  if (auto error = store->init(folder.stringByAppendingPathComponent(kBuiltInBlobName).getStdString())) {
    return hxc::makeError("PackTreeBuilder: cannot open the blob database", error);
  }
  return build(folder.stringByAppendingPathComponent(kBuiltInIndexName), *store, summary);
}

std::shared_ptr<hxc::BaseError<>> PackTreeBuilder::buildBundle(hxc::String const& bundlesFolder, Summary& summary) const {
  if (auto error = hxc::ensureFolderExists(bundlesFolder)) {
    return error;
  }
  auto store = std::make_shared<hxc::FSBlobDB>();
  if (auto error = store->init(bundlesFolder.stringByAppendingPathComponent(kBundleBlobFolderName))) {
    return hxc::makeError("PackTreeBuilder: cannot open the blob folder", error);
  }
  // The final name is the hash of the contents and so is unknown until the index is written. It is
  // therefore built under a fixed working name, cleared first because build refuses an existing
  // file.
  hxc::String const building = bundlesFolder.stringByAppendingPathComponent("packtree-index.building");
  (void)hxc::deletePath(building);
  if (auto error = build(building, *store, summary)) {
    return error;
  }
  // The bundle manager recognises an installed index by its name: its own hash.
  hxc::String const installed = bundlesFolder.stringByAppendingPathComponent(hxc::String(summary.indexHash));
  if (hxc::itemExistsAtPath(installed)) {
    (void)hxc::deletePath(building); // the very same index is installed already
  } else if (auto error = hxc::movePath(building, installed, false)) {
    (void)hxc::deletePath(building);
    return error;
  }
  // Replaces the working path that build recorded.
  summary.indexPath = installed;
  return nullptr;
}

} // namespace hxt
