// hxt::ZendriBibTeXRuntime: file access, line reading, output and exit for the BibTeX program.
#include "tex/bibtex/ZendriBibTeXRuntime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Encoding.h"
#include "common/core/Streams.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/ZendriBibTeXState.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/FolderConfinement.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/MissingFileTracker.h"

namespace hxt {

// Must succeed before the other methods are used, since they go through the state, the search
// paths and the tracker set here. The result is the tracker's own error, passed on.
std::shared_ptr<hxc::BaseError<>> ZendriBibTeXRuntime::safeInit(std::shared_ptr<SearchPaths> searchPaths,
                                                                std::shared_ptr<ZendriBibTeXState> state) {
  _searchPaths = std::move(searchPaths);
  _state = std::move(state);
  _tracker = std::make_shared<MissingFileTracker>();
  return _tracker->safeInit();
}

// Resets the state first, so that the flags and line length set next are not undone by it. The
// file maps are emptied without closing their handles, so closeAllFiles has to run before a new
// job is prepared. A null job gives both flags 0, the default line length and no job folder.
void ZendriBibTeXRuntime::prepareForJob(std::shared_ptr<BibtexJob> job) {
  _job = std::move(job);
  _state->reset();
  _state->statsFlag = _job && _job->statsMode() ? 1 : 0;
  _state->traceFlag = _job && _job->traceMode() ? 1 : 0;
  _state->maxPrintLine = _job ? _job->outputLineLength() : bibtex::kMaxPrintLine;
  _tracker->reset();
  _inputs.clear();
  _outputs.clear();
  _jobFolder = _job ? _job->path().stringByDeletingLastPathComponent() : hxc::String();
}

// The buffer must have room for 1024 bytes: at most 1023 of the job's file name and a closing
// zero. The index plays no part, and without a job the result is an empty string.
void ZendriBibTeXRuntime::hxtexArgFmt(int /*index*/, uint8_t* buffer) {
  std::string const name = _job ? _job->path().lastPathComponent().getStdString() : std::string();
  std::size_t const length = std::min<std::size_t>(name.size(), 1023);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = 0;
}

hxc::String ZendriBibTeXRuntime::getNameOfFile() {
  // The clamp keeps a negative or oversized nameLength from reading outside nameOfFile.
  int32_t const length = std::clamp<int32_t>(_state->nameLength, 0, static_cast<int32_t>(_state->nameOfFile.size()));
  hxc::Data const bytes(_state->nameOfFile.data(), static_cast<uint64_t>(length));
  auto [name, decoded] = hxc::String::stringFromDataWithEncoding(bytes, hxc::Encoding::UTF8);
  if (!decoded) {
    hxc::cerr << "ZendriBibTeXRuntime::getNameOfFile: Unable to decode the filename as utf8\n";
    hxc::cerr.flush();
    name = hxc::String();
    // Bytes that are not valid UTF-8 become one character each, so the name can still be looked up
    // and reported.
    for (int32_t i = 0; i < length; ++i) {
      name.appendCharacter(static_cast<char32_t>(_state->nameOfFile[i]));
    }
  }
  return SearchPaths::getCleanNameOfFile(name);
}

hxc::String ZendriBibTeXRuntime::_inJobFolder(hxc::String const& relative) const {
  if (_jobFolder.length() == 0) {
    return relative;
  }
  return _jobFolder.stringByAppendingPathComponent(relative).stringBySimplifyingPath();
}

// Tries the folders of the set in order and returns the first hit, then falls back to the plain
// name. An absolute name, or a job without a folder, goes straight to the fallback.
std::pair<hxc::String, bool> ZendriBibTeXRuntime::_resolve(hxc::String const& name, ESearchPathSet set) const {
  if (name.length() == 0 || !_searchPaths) {
    return {hxc::String(), false};
  }
  if (!name.pathIsAbsolute() && _jobFolder.length() > 0) {
    // The set's folders in order, relative ones taken below the job's folder.
    for (std::string const& folder : _searchPaths->folders(set)) {
      hxc::String const base(folder);
      hxc::String candidate = base.pathIsAbsolute() ? base.stringByAppendingPathComponent(name)
                                                    : _inJobFolder(base.stringByAppendingPathComponent(name));
      // A folder's candidate is rewritten as the search paths rewrite it (an absolute name is
      // not rewritten by them).
      if (hxc::String const* rewritten = _searchPaths->rewrites().find(candidate)) {
        candidate = *rewritten;
      }
      auto found = _searchPaths->resolvePath(candidate, set);
      if (found.second) {
        return found;
      }
    }
  }
  // Providers that serve bare names (the distribution's tree, an in-memory layer).
  return _searchPaths->resolvePath(name, set);
}

bool ZendriBibTeXRuntime::a_open_in(Handle& file, ESearchPathSet set) {
  file = 0;
  hxc::String const name = getNameOfFile();
  auto [resolved, found] = _resolve(name, set);
  // A name that already had its extension may have been given a second one: "refs.bib.bib" is
  // tried again as "refs.bib".
  if (!found && (name.hasSuffix(".bib.bib") || name.hasSuffix(".bst.bst"))) {
    std::tie(resolved, found) = _resolve(name.stringByDeletingPathExtension(), ESearchPathSet::BibInputs);
  }
  if (!found) {
    // A refused read is kept apart from a missing file: its reason stays in _readRefusal, and the
    // name is recorded as a failed search only when there is no reason.
    _readRefusal = readRefusalReason(_searchPaths->readRefusal(name));
    if (*_readRefusal == '\0') {
      _tracker->recordFailedSearchPath(name);
    }
    return false;
  }
  _readRefusal = "";
  auto const& proxy = _searchPaths->fsProxy();
  file = proxy->fopen(resolved.getStdString().c_str(), EFileSystemProxyMode::Read);
  if (file == 0) {
    hxc::cerr << "ZendriBibTeXRuntime::a_open_in: File exists, but could not be opened: fnam = '"
              << name.getStdString() << "', resolved = '" << resolved.getStdString() << "'\n";
    hxc::cerr.flush();
    _tracker->recordFailedSearchPath(name);
    return false;
  }
  // Read a block at a time as the lines need it: lines are cut from memory, without a proxy
  // call (and its lock) per byte.
  InputFile& input = _inputs[file];
  input.bytes.clear();
  input.position = 0;
  input.ended = false;
  return true;
}

// Drops the bytes already read, then adds up to 65536 new ones behind the rest, so a line longer
// than a block still ends up whole. Positions and iterators into input.bytes are invalid
// afterwards. A read of zero bytes sets ended, and later calls return false without asking the
// proxy.
bool ZendriBibTeXRuntime::_readMore(Handle file, InputFile& input) const {
  if (input.ended) {
    return false;
  }
  constexpr uint64_t kBlock = uint64_t(1) << 16;
  input.bytes.erase(input.bytes.begin(), input.bytes.begin() + static_cast<std::ptrdiff_t>(input.position));
  input.position = 0;
  size_t const kept = input.bytes.size();
  input.bytes.resize(kept + kBlock);
  uint64_t const got = _searchPaths->fsProxy()->fread(input.bytes.data() + kept, 1, kBlock, file);
  input.bytes.resize(kept + got);
  input.ended = got == 0;
  return got > 0;
}

// A relative name is placed below the job's folder, an absolute one is used as given, and an empty
// one fails. The entry in _outputs turns on buffering for the handle.
bool ZendriBibTeXRuntime::a_open_out(Handle& file) {
  file = 0;
  hxc::String const name = getNameOfFile();
  if (name.length() == 0) {
    return false;
  }
  hxc::String const path = name.pathIsAbsolute() ? name : _inJobFolder(name);
  file = _searchPaths->fsProxy()->fopen(path.getStdString().c_str(), EFileSystemProxyMode::Write);
  if (file != 0) {
    _outputs[file].clear();
  }
  return file != 0;
}

// Puts the next line into the state's buffer and its length into last. LF, CR and CR LF each end a
// line and are consumed but not stored. The limit must be greater than the line's length: with
// "abc" and a limit of 3 the loop stops before the line end, and the next call returns an empty
// line.
void ZendriBibTeXRuntime::hxtexBibtexLineread(Handle file, uint32_t max) {
  _state->last = 0;
  auto it = _inputs.find(file);
  if (it == _inputs.end()) {
    return;
  }
  InputFile& input = it->second;
  uint32_t const limit = static_cast<uint32_t>(std::min<uint64_t>(max, _state->buffer.size()));
  while (static_cast<uint32_t>(_state->last) < limit) {
    if (input.position >= input.bytes.size() && !_readMore(file, input)) {
      return;
    }
    uint8_t const byte = input.bytes[input.position++];
    if (byte == '\n') {
      return;
    }
    if (byte == '\r') {
      // The CR may be the last byte in memory, so another block is fetched to see whether an LF
      // belongs to it; otherwise that LF would count as an extra empty line.
      if ((input.position < input.bytes.size() || _readMore(file, input)) && input.bytes[input.position] == '\n') {
        ++input.position;
      }
      return;
    }
    _state->buffer[_state->last++] = byte;
  }
}

// Measures the next line without consuming it, so a caller can make the buffer large enough before
// hxtexBibtexLineread. The line end is not counted.
int64_t ZendriBibTeXRuntime::hxtexBibtexLineLength(Handle file) const {
  auto it = _inputs.find(file);
  if (it == _inputs.end()) {
    return 0;
  }
  InputFile& input = it->second;
  auto const lineEnd = [](uint8_t byte) { return byte == '\n' || byte == '\r'; };
  // The window holds the whole line once it holds its end, or the file's.
  while (std::find_if(input.bytes.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(input.position, input.bytes.size())),
                      input.bytes.end(), lineEnd) == input.bytes.end() &&
         _readMore(file, input)) {
  }
  // Computed afresh, because _readMore moves the bytes and changes the position.
  auto const begin = input.bytes.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(input.position, input.bytes.size()));
  return std::find_if(begin, input.bytes.end(), lineEnd) - begin;
}

int ZendriBibTeXRuntime::hxtexEof(Handle file) {
  auto it = _inputs.find(file);
  if (it == _inputs.end()) {
    return 1;
  }
  InputFile& input = it->second;
  // The end is known only after a read that brings nothing, so this call may itself fetch a block;
  // those bytes stay for the next line.
  return input.position >= input.bytes.size() && !_readMore(file, input) ? 1 : 0;
}

void ZendriBibTeXRuntime::_flush(Handle file) {
  auto it = _outputs.find(file);
  if (it == _outputs.end() || it->second.empty()) {
    return;
  }
  // One item of the whole length: the proxy's files take each item in one call.
  (void)_searchPaths->fsProxy()->fwrite(it->second.data(), it->second.size(), 1, file);
  it->second.clear();
}

void ZendriBibTeXRuntime::a_close(Handle file) {
  if (file == 0) {
    return;
  }
  // Pending output has to be written while the entry and the handle still exist. For an input file
  // the flush finds nothing to do.
  _flush(file);
  _inputs.erase(file);
  _outputs.erase(file);
  (void)_searchPaths->fsProxy()->fclose(file);
}

void ZendriBibTeXRuntime::closeAllFiles() {
  for (auto const& [handle, input] : _inputs) {
    (void)_searchPaths->fsProxy()->fclose(handle);
  }
  _inputs.clear();
  for (auto const& [handle, pending] : _outputs) {
    // _flush empties the entry's bytes but does not erase the entry, so the loop over the map
    // stays valid.
    _flush(handle);
    (void)_searchPaths->fsProxy()->fclose(handle);
  }
  _outputs.clear();
}

void ZendriBibTeXRuntime::write(Handle file, char const* format, ...) {
  va_list args;
  va_start(args, format);
  writeCore(file, format, args, false);
  va_end(args);
}

void ZendriBibTeXRuntime::write_ln(Handle file, char const* format, ...) {
  va_list args;
  va_start(args, format);
  writeCore(file, format, args, true);
  va_end(args);
}

void ZendriBibTeXRuntime::writeCore(Handle file, char const* format, va_list args, bool lineEnd) {
  if (file == 0) {
    return;
  }
  char small[256];
  va_list copy;
  // Formatting uses up a va_list, so the first attempt works on a copy and args is left for the
  // second.
  va_copy(copy, args);
  int const length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) {
    return;
  }
  // The length leaves out the closing zero: 255 characters fit in the 256 bytes, while 256 need
  // the vector of 257.
  if (static_cast<std::size_t>(length) < sizeof small) {
    writeBytes(file, reinterpret_cast<uint8_t const*>(small), static_cast<uint64_t>(length));
  } else {
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    writeBytes(file, reinterpret_cast<uint8_t const*>(text.data()), static_cast<uint64_t>(length));
  }
  if (lineEnd) {
    uint8_t const newline = '\n';
    writeBytes(file, &newline, 1);
  }
}

// Bytes for a file opened by a_open_out are collected and passed on once 65536 or more are
// waiting; other handles are written directly. What is still waiting reaches the file in a_close
// or closeAllFiles.
void ZendriBibTeXRuntime::writeBytes(Handle file, uint8_t const* bytes, uint64_t count) {
  if (file == 0 || count == 0) {
    return;
  }
  auto it = _outputs.find(file);
  if (it == _outputs.end()) {
    (void)_searchPaths->fsProxy()->fwrite(bytes, 1, count, file);
    return;
  }
  it->second.insert(it->second.end(), bytes, bytes + count);
  if (it->second.size() >= (1u << 16)) {
    _flush(file);
  }
}

// Does not return: the exit code travels as a thrown int, which the code running the program has
// to catch. Open files stay open, with their pending output, until closeAllFiles.
void ZendriBibTeXRuntime::hxtexExit(int value) { throw value; }

std::vector<hxc::String> ZendriBibTeXRuntime::failedSearchPaths() const { return _tracker->failedSearchPaths(); }

} // namespace hxt
