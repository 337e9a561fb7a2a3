// HXTexCore's opening and closing of files through the engine file system: reading opens resolve
// the packed name with the search paths, writing opens take it as it is, and every byte moves
// through the file-system proxy of the search paths, never through the operating system.
//
// The proxy's providers decide what a relative name means (the job's folder); nothing here
// looks at, or changes, the process's current folder. The proxy is asked for anew on every
// call, so a core never holds on to a file system the host has replaced.
// Runs on the run thread only; the proxy locks its own open-file table.
#include <string>

#include "common/core/Streams.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/FolderConfinement.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/EngineUtilities.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/MissingFileTracker.h"

namespace hxt {

namespace {

// The engine's own PGF driver lives in the packed tree under this path; a request that names
// it there explicitly must never be resolved, so that the driver is only found by its plain
// name.
constexpr char kShadowedDriverPath[] = "InstalledTexBundles/tex/pgfsys-hxtex.def";

// The name the open operations ask for: blanks and line ends trimmed, enclosing double quotes
// removed, and the double quotes of each path component removed.
hxc::String requestedName(hxc::String const& packed) {
  return unquotePath(SearchPaths::getCleanNameOfFile(packed));
}

} // namespace

bool HXTexCore::Openin(TexFileHandle* f, int32_t set) {
  _fullNameOfFile = hxc::String();
  _readRefusal = EReadRefusal::None;
  *f = 0;
  hxc::String const name = requestedName(_nameOfFile);
  if (!_searchPaths) {
    return false;
  }
  hxc::String const shadowed(kShadowedDriverPath);
  SearchPaths::Check const accept = [name, shadowed](hxc::String const&) {
    int64_t const at = name.findSubstring(shadowed);
    return !(at >= 0 && static_cast<uint64_t>(at) + shadowed.length() == name.length());
  };
  auto const [resolved, found] =
      _searchPaths->resolvePath(name, static_cast<ESearchPathSet>(set), accept);
  if (!found) {
    // A file the read rule refuses is not missing: its callers say why it was not read.
    _readRefusal = _searchPaths->readRefusal(name);
    if (_readRefusal == EReadRefusal::None && _missingFileTracker) {
      _missingFileTracker->recordFailedSearchPath(name);
    }
    return false;
  }
  TexFileHandle const handle = hxtFOpenRead(resolved);
  if (handle == 0) {
    hxc::cerr << "HXTexCore::Openin: File exists, but could not be opened: fnam = '"
              << name.getStdString() << "', resolved = '" << resolved.getStdString() << "'"
              << std::endl;
    if (_missingFileTracker) {
      _missingFileTracker->recordFailedSearchPath(name);
    }
    return false;
  }
  *f = handle;
  _fullNameOfFile = name;
  _fullNameOfFileIsLatin1Bytes = _nameOfFileIsLatin1Bytes;
  return true;
}

void HXTexCore::reportReadRefusal() {
  print_err(BuiltinString{kStrEmpty});
  printString(hxc::String("I can't read from file `"));
  print_file_name(st().cur_name, st().cur_area, st().cur_ext);
  printString(hxc::String("' (") + hxc::String(readRefusalReason(_readRefusal)) + hxc::String(")"));
}

bool HXTexCore::Openout(TexFileHandle* f) {
  *f = 0;
  _fullNameOfFile = hxc::String();
  hxc::String const name = requestedName(_nameOfFile);
  if (name.length() == 0) {
    return false;
  }
  // A name whose bytes were not UTF-8 is written by those bytes, as pdfTeX writes it.
  TexFileHandle const handle =
      hxtFOpenWrite(name, _nameOfFileIsLatin1Bytes ? EWrittenNameForm::Latin1Bytes : EWrittenNameForm::Text);
  if (handle == 0) {
    return false;
  }
  *f = handle;
  _fullNameOfFile = name;
  _fullNameOfFileIsLatin1Bytes = _nameOfFileIsLatin1Bytes;
  return true;
}

void HXTexCore::a_close(TexFileHandle f) {
  if (f == 0 || !_searchPaths || !_searchPaths->fsProxy()) {
    return;
  }
  (void)_searchPaths->fsProxy()->fclose(f);
}

TexFileHandle HXTexCore::hxtFOpenRead(hxc::String const& path) {
  if (!_searchPaths || !_searchPaths->fsProxy()) {
    return 0;
  }
  std::string const text = path.getStdString();
  return _searchPaths->fsProxy()->fopen(text.c_str(), EFileSystemProxyMode::Read);
}

TexFileHandle HXTexCore::hxtFOpenWrite(hxc::String const& path, EWrittenNameForm form) {
  if (!_searchPaths || !_searchPaths->fsProxy()) {
    return 0;
  }
  std::string const text = path.getStdString();
  return _searchPaths->fsProxy()->fopen(text.c_str(), EFileSystemProxyMode::Write, form);
}

uint64_t HXTexCore::hxtFread(void* buffer, uint64_t size, uint64_t count, TexFileHandle f) {
  if (!_searchPaths || !_searchPaths->fsProxy()) {
    return 0;
  }
  return _searchPaths->fsProxy()->fread(buffer, size, count, f);
}

uint64_t HXTexCore::hxtFwrite(void const* buffer, uint64_t size, uint64_t count, TexFileHandle f) {
  if (!_searchPaths || !_searchPaths->fsProxy()) {
    return 0;
  }
  return _searchPaths->fsProxy()->fwrite(buffer, size, count, f);
}

bool HXTexCore::eof(TexFileHandle f) {
  if (!_searchPaths || !_searchPaths->fsProxy()) {
    return true;
  }
  FileSystemProxy& proxy = *_searchPaths->fsProxy();
  // The proxy's own end flag ignores pushed-back bytes: after an earlier test pushed the last
  // byte back it would already say "end" with that byte still unread. Reading one byte (pushed
  // back bytes first) settles it, also for a handle without a readable file (-1).
  int const c = proxy.fgetc(f);
  if (c == -1) {
    return true;
  }
  (void)proxy.ungetc(c, f);
  return false;
}

} // namespace hxt
