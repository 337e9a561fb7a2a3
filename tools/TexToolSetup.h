// hxt::tool::TexToolSetup: the engine set-up shared by the command-line tools that typeset a
// document on the disk (hxt-tex, hxt-live): the search paths over the document's folder, our own
// macro folder (resources/tex beside the programs) and the installed distribution's trees (found
// through kpsewhich), an in-memory write layer for everything the runs write, and one engine core
// of the requested character mode, made from a format's bytes or for initialisation runs.
//
// Used from one thread; one set-up serves every run of its tool. With a live transcript, a thread
// of the set-up's own flushes the proxy's open files (under the proxy's mutex) until the set-up
// goes. kpsewhich is started when the set-up
// is made, so that it runs while the caller reads the format; for the pdfTeX-like engine the
// distribution's trees are made from its answers only when a lookup first gets to them, so that
// it also runs while the engine loads the format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "tex/files/FolderConfinement.h"

namespace hxc {
class Data;
} // namespace hxc

namespace hxt {
class FileAccessSet;
class FileSystemProxy;
class NodeDocument;
class FileSystemProxyProvider;
class HXTexCore;
class ReadWriteFileSystemProxy;
} // namespace hxt

namespace hxt::tool {

class KpsewhichQuery;
class FormatFileProvider;
class LiveTranscriptProvider;

class TexToolSetup {
public:
  TexToolSetup();
  ~TexToolSetup();
  TexToolSetup(TexToolSetup const&) = delete;
  TexToolSetup& operator=(TexToolSetup const&) = delete;

  // The folder of the resources built with the programs ("resources" beside this program).
  [[nodiscard]] static std::filesystem::path resourcesFolder();
  // Asks, once at the start of a tool's process, that the heap grow in large steps backed by
  // large pages: a run builds its pages' nodes in tens of megabytes of small blocks, and one
  // page fault per 4 KiB of them is a large share of a run's time. Large blocks stay in the
  // heap, and its top is not given back while the process runs. Only advice: without large
  // pages the heap behaves as before.
  static void useLargePagesForTheHeap();
  // A format's bytes: the name as given, or, for a bare name that is not there, beside the
  // document, then among the formats built with the programs. Null, with *problem set, when it
  // cannot be read whole. Mapped (Data::mapFile) rather than read for a process that makes one
  // run: the engine then gives the format's pages back as it reads them, so the format does not
  // stay in memory beside the tables it fills.
  [[nodiscard]] static std::shared_ptr<hxc::Data> readFormat(std::string const& name,
                                                             std::filesystem::path const& documentFolder,
                                                             std::string* problem, bool mapped = false);

  // Makes the file access over the document's folder and the engine core (format null: an
  // initialisation engine). A source overlay, when given, serves files in front of the
  // document's folder, right after the write layer: sources changed in memory (restoring a
  // snapshot replaces the write layer's files, never the overlay's). The first error stops it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> setUp(
      std::filesystem::path const& documentFolder, bool unicodeMode, std::shared_ptr<hxc::Data> format,
      std::shared_ptr<FileSystemProxyProvider> sourceOverlay = nullptr);

  // Set before setUp: the transcript ("<job>.log" and any other top-level ".log" file the run
  // writes) goes straight to this folder as the run writes it, in blocks flushed a few times a
  // second (by a thread of the set-up's own), so that a run that is killed or never ends leaves
  // its transcript so far; the layer does not hold it. Empty: the transcript stays in the layer,
  // and nothing reaches the disk before the tool writes the layer's files.
  std::filesystem::path liveTranscriptFolder;
  // Sends what the open files hold back on its way (the live transcript's last block): before
  // the process ends without closing them.
  void flushWrites();
  // Set before setUp: the folder the layer's files will be written to. A name that cannot be
  // written there (it leaves the folder, is a folder there, or lies beyond a symbolic link that
  // leads outside) is refused when the run opens it, so the run reports it at once. Empty: no
  // such check.
  std::filesystem::path outputFolder;

  // Set before setUp: the folder that formats (top-level ".dgst" files) the runs write go to,
  // each written there under a fresh name as the run writes it, and moved into place by
  // commitFormatFiles (the layer does not hold them). Empty: formats stay in the layer.
  std::filesystem::path formatFolder;
  // Moves the formats the runs wrote into place; the files that could not be, with what went
  // wrong.
  [[nodiscard]] std::vector<std::pair<std::filesystem::path, std::string>> commitFormatFiles();
  // Where the distribution's glyph list (glyphtounicode.tex) is, from the one kpsewhich run the
  // set-up makes anyway (waits for it); empty when kpsewhich did not find it.
  [[nodiscard]] std::string distributionGlyphListPath();

  // What the runs write, read back from here first.
  std::shared_ptr<ReadWriteFileSystemProxy> layer;
  std::shared_ptr<FileAccessSet> fileAccessSet;
  std::shared_ptr<HXTexCore> core;

private:
  // Starts the thread that flushes the open transcripts every fraction of a second; it stops
  // when the set-up goes.
  void _startFlusher();

  std::shared_ptr<KpsewhichQuery> _kpsewhich; // shared with the trees made from its answers
  std::shared_ptr<FormatFileProvider> _formatFiles;
  std::shared_ptr<LiveTranscriptProvider> _transcripts;
  std::shared_ptr<FileSystemProxy> _proxy;
  std::thread _flusher;
  // An event descriptor (-1 before the flusher starts) that the flusher waits on between its
  // flushes, with a timeout, and that the set-up signals to stop it: one call a flush, where a
  // condition variable's timed wait costs two (its wait, and a wake for the mutex it takes back).
  int _flusherStop = -1;
};

// Whether the layer's file of that relative name can be written into the output folder (the
// engine's own rule, which the application follows too).
using hxt::mayWriteBelow;

// The zero-based index of the first page that shows a line (zero-based) of the named file or a
// later line of it, after its sync areas; the last page when no page does, 0 for a document
// without pages. What a viewer that follows the caret would show after an edit there.
[[nodiscard]] uint64_t pageShowingLine(NodeDocument const& document, std::string const& fileName,
                                       uint64_t line);

} // namespace hxt::tool
