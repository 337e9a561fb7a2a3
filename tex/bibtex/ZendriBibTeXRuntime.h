// hxt::ZendriBibTeXRuntime: everything of a BibTeX run that touches the outside world: file
// names, opening input through the search paths and output through the file-system proxy, line
// reading, formatted writing, and the program's exit.
//
// Names are resolved against the job's folder: a relative folder of a search-path set (".",
// above all) stands for that folder joined below the job's folder, and output files are created
// there, so a run never depends on, or changes, the process's working folder. Only a job path
// without a folder leaves names as they are for the proxy to place.
//
// Ownership: shares the search paths and the state record with the container and the program;
// owns the missing-file tracker and the read buffers of the input files it opened.
// Threads: no lock; one run at a time, on the caller's thread (the proxy locks itself).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/files/SearchPaths.h"

namespace hxt {

class BibtexJob;
class MissingFileTracker;
struct ZendriBibTeXState;

class ZendriBibTeXRuntime {
public:
  using Handle = uint64_t;

  // Keeps both and makes the missing-file tracker. Cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<SearchPaths> searchPaths,
                                                          std::shared_ptr<ZendriBibTeXState> state);

  // Keeps the job, fills the state with zeros, copies the switches and the line length into it
  // and empties the tracker.
  void prepareForJob(std::shared_ptr<BibtexJob> job);
  // The job name (last component of the job's path), at most 1023 bytes, NUL-terminated.
  void hxtexArgFmt(int index, uint8_t* buffer);
  // The name in the state's file-name area, decoded as UTF-8 (bytes one by one otherwise) and
  // cleaned of white space and enclosing double quotes.
  [[nodiscard]] hxc::String getNameOfFile();

  // Opens the named file for reading; false (and the name recorded as missing) when not found,
  // or false with readRefusal() telling why when the run's read rule refuses it.
  [[nodiscard]] bool a_open_in(Handle& file, ESearchPathSet set);
  // Why the last a_open_in that failed was refused: "" when the file was not found, else the
  // reason ("a hidden file").
  [[nodiscard]] char const* readRefusal() const { return _readRefusal; }
  // Creates the named file in the job's folder; false when the name is empty or refused.
  [[nodiscard]] bool a_open_out(Handle& file);
  // One line into the state's line buffer from index 0 (at most max bytes, which the buffer
  // holds); a line ends at a line feed, a carriage return, or both.
  void hxtexBibtexLineread(Handle file, uint32_t max);
  // The length of the line that hxtexBibtexLineread would read next (without its end).
  [[nodiscard]] int64_t hxtexBibtexLineLength(Handle file) const;
  // Non-zero when no byte remains.
  [[nodiscard]] int hxtexEof(Handle file);
  void a_close(Handle file);
  // Closes every file this run opened and has not closed.
  void closeAllFiles();

  // Formatted output (printf rules); write_ln adds a line feed.
  void write(Handle file, char const* format, ...) __attribute__((format(printf, 3, 4)));
  void write_ln(Handle file, char const* format, ...) __attribute__((format(printf, 3, 4)));
  void writeCore(Handle file, char const* format, va_list args, bool lineEnd);
  // Raw bytes, as they are.
  void writeBytes(Handle file, uint8_t const* bytes, uint64_t count);

  // Ends the run: throws the exit value.
  [[noreturn]] void hxtexExit(int value);

  [[nodiscard]] std::vector<hxc::String> failedSearchPaths() const;
  [[nodiscard]] std::shared_ptr<BibtexJob> const& job() const { return _job; }
  // The folder of the job's path ("" when the path has none).
  [[nodiscard]] hxc::String const& jobFolder() const { return _jobFolder; }

private:
  // An open input file as it is read: a window of its bytes, read from the file a block at a
  // time as the lines reach its end (a database of tens of megabytes is never held whole).
  struct InputFile {
    std::vector<uint8_t> bytes; // the window; what lies before position is read
    uint64_t position = 0;
    bool ended = false; // the file has no bytes after the window
  };
  // Reads the file's next block into the window, dropping what is read; false at the file's end.
  bool _readMore(Handle file, InputFile& input) const;

  // The first path the set's folders give for the name, relative folders taken below the job's
  // folder; (empty, false) when none.
  [[nodiscard]] std::pair<hxc::String, bool> _resolve(hxc::String const& name, ESearchPathSet set) const;
  [[nodiscard]] hxc::String _inJobFolder(hxc::String const& relative) const;

  std::shared_ptr<BibtexJob> _job;
  std::shared_ptr<SearchPaths> _searchPaths;
  std::shared_ptr<ZendriBibTeXState> _state; // filled with zeros when given
  std::shared_ptr<MissingFileTracker> _tracker;
  hxc::String _jobFolder;
  char const* _readRefusal = "";
  // Writes the bytes gathered for an output file through the proxy.
  void _flush(Handle file);

  mutable std::map<Handle, InputFile> _inputs; // each open input file as it is read
  // Bytes written to each open output file and not yet handed to the proxy: the program writes
  // a few bytes at a time, and each proxy call takes its lock.
  std::map<Handle, std::vector<uint8_t>> _outputs;
};

} // namespace hxt
