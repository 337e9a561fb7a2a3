// hxt::OutputFontManager: finds the drawable font behind an output font id (a native font, or a
// TeX font drawn through an outline surrogate or GF bitmaps) and caches it; also owns the native
// font manager that the typeset font manager measures native fonts with.
//
// Ownership: one per file-access set, made and held through a shared pointer; shares the search
// paths and the native font manager; owns its font cache.
// Threads: the engine's thread and drawing threads call it at once. One mutex guards the cache
// and is held for a whole lookup, file reading included. Lock order: the typeset font manager's
// mutex, then this one, then the native font manager's (this manager never calls back into the
// typeset font manager, and the native one never calls this one); the file-system proxy's mutex
// is taken inside this one. On every cache reset of the file-system proxy a detached thread
// empties both caches under this mutex. The thread that makes Type 1 surrogates ahead
// (prepareTeXFont) takes none of the manager's locks but its queue's own, which a load takes
// after this one to wait for the surrogate being made; the manager stops and joins the thread
// when it dies.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "common/system/WakeWord.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/output/NodeContextFontSource.h"

namespace hxt {

class FontMapFile;
class NativeFontManager;
class NativeFontManagerPlatformBackend;
class OutputFont;
class SearchPaths;
class Type1SurrogateOutputFont;
class TypesetFontIdentifier;

class OutputFontManager : public NodeContextFontSource,
                          public std::enable_shared_from_this<OutputFontManager> {
public:
  // File names looked for and not found, as they were asked for (not paths).
  using MissingFileNames = std::set<hxc::String>;

  // Keeps the search paths, makes the native font manager over the back end, and subscribes to
  // the proxy's cache resets. Called once, right after creation. Errors: "OutputFontManager::
  // safeInit: " and "not owned by a shared pointer", "no search paths", "no native font back
  // end", or the native font manager's error as cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<SearchPaths> searchPaths, std::shared_ptr<NativeFontManagerPlatformBackend> backend);

  // The native font manager made by safeInit (emptied with this manager's cache).
  [[nodiscard]] std::shared_ptr<NativeFontManager> nativeManager() const;

  // The id for a typeset font in that namespace, always; loads (and caches) its font. The names
  // not found are given only when no font came back.
  [[nodiscard]] std::pair<OutputFontId, MissingFileNames> getIdForFont(TypesetFontIdentifier const& identifier,
                                                                      OutputFontNamespace fontNamespace);
  // Reads the files that a TeX font of that name would be drawn with when it has no mapping file
  // (its Type 1 font file and the font map's encoding), and has a thread of the manager's own
  // make its surrogate of them, which loading the font at any size then takes. No answer
  // changes: a load only goes faster. Once per name between cache resets; nothing on a single
  // processor.
  void prepareTeXFont(hxc::String const& texFontName);

  ~OutputFontManager() override;

  // The font for the id, loaded on first request; null when there is none.
  [[nodiscard]] std::shared_ptr<OutputFont> fontWithId(OutputFontId const& fontId) override;
  [[nodiscard]] char32_t unicodePointForCharacter(OutputFont const& font, char32_t character) const override;

  // Fires on the reset thread after a cache reset has emptied the caches (outside the mutex),
  // so that viewers may redraw and tests may wait for it.
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& cacheDidResetObservable() const {
    return _cacheDidResetObservable;
  }

  // The font map read for Type 1 surrogates, found as this name in the font search paths.
  static constexpr char const kFontMapFileName[] = "pdftex.map";

  // ---- The caller holds the mutex ----
  // A TeX font: its "k2u" mapping file, else its Type 1 font, else its "gf" file, each found in
  // the font search paths. The Type 1 font and its re-encoding are those of the font's line in
  // the font map when it has one, else "<name>.pfb" in its own encoding. A native font: made
  // from the id without reading any file. Only fonts that load are cached; failed TeX lookups
  // are tried again next time and give the "k2u" and "gf" names as missing. Other namespaces:
  // no font, no names.
  [[nodiscard]] std::pair<std::shared_ptr<OutputFont>, MissingFileNames> _fontWithIdInternal(
      OutputFontId const& fontId);
  // getIdForFont without the lock.
  [[nodiscard]] std::pair<OutputFontId, MissingFileNames> _getIdForFont(TypesetFontIdentifier const& identifier,
                                                                       OutputFontNamespace fontNamespace);
  // Namespace as given; name, path and variant of the identifier; its size in points.
  [[nodiscard]] OutputFontId _createFontKey(TypesetFontIdentifier const& identifier,
                                            OutputFontNamespace fontNamespace) const;

private:
  [[nodiscard]] std::pair<std::shared_ptr<OutputFont>, MissingFileNames> _loadTeXFont(OutputFontId const& fontId);
  [[nodiscard]] std::shared_ptr<OutputFont> _loadMappedSurrogate(hxc::String const& fileName, double pointSize);
  [[nodiscard]] std::shared_ptr<OutputFont> _loadType1Surrogate(hxc::String const& texFontName, double pointSize);
  // The font map, read on first use after each reset (empty when there is none).
  [[nodiscard]] FontMapFile const& _fontMap();
  // The file's bytes when it resolves in the font search paths and reads; else null.
  [[nodiscard]] std::shared_ptr<hxc::Data> _fontFileContents(hxc::String const& fileName);
  [[nodiscard]] static std::shared_ptr<hxc::Data> fontFileContents(SearchPaths const& searchPaths,
                                                                   hxc::String const& fileName);
  // The font map the search paths give (empty when there is none); takes no lock of the manager.
  [[nodiscard]] static std::shared_ptr<FontMapFile const> _readFontMap(SearchPaths const& searchPaths);
  [[nodiscard]] std::shared_ptr<OutputFont> _loadGfFont(hxc::String const& fileName, double pointSize);
  // Runs on a detached thread that holds a shared reference.
  void _resetCaches();
  // What the read-ahead thread makes a Type 1 surrogate of, read by prepareTeXFont.
  struct ReadAheadJob {
    hxc::String name;
    hxc::String path;
    std::shared_ptr<hxc::Data> bytes;
    std::shared_ptr<hxc::Data> encoding; // the font map's encoding file, null when it gives none
    uint64_t generation = 0;             // _readAheadGeneration when the files were read
  };
  // The files that _loadType1Surrogate would read for a TeX font of that name, read through the
  // search paths; none when it would not make the font of them (it has a mapping file, or a
  // file is missing).
  [[nodiscard]] std::optional<ReadAheadJob> _type1JobFor(hxc::String const& texFontName);
  // The surrogate of the files (the encoding file's text, when given, re-encodes the font); null
  // when they do not make one.
  [[nodiscard]] static std::shared_ptr<Type1SurrogateOutputFont> _makeType1Surrogate(
      hxc::String const& path, std::shared_ptr<hxc::Data const> bytes, double pointSize,
      hxc::Data const* encodingText);
  // The read-ahead thread: makes the surrogates of the jobs prepareTeXFont queued, a batch at a
  // time, until the manager goes.
  void _readAhead();
  // The surrogate the read-ahead made of the font's files since the last reset (null: they made
  // none), waiting for it while it is being made, made here from its job when the thread has not
  // started it, and taken from the read-ahead; nothing when it was not asked to make one.
  [[nodiscard]] std::optional<std::shared_ptr<Type1SurrogateOutputFont const>> _takeReadAheadFont(
      hxc::String const& texFontName);

  mutable std::mutex _mutex;
  std::shared_ptr<SearchPaths> _searchPaths;
  std::shared_ptr<NativeFontManager> _nativeManager;
  std::map<OutputFontId, std::shared_ptr<OutputFont>> _fonts;
  // The entry of _fonts found last (null font: none): consecutive characters mostly ask for the
  // same font, and comparing with it is cheaper than ordering the map's keys.
  OutputFontId _lastId;
  std::shared_ptr<OutputFont> _lastFont;
  std::shared_ptr<FontMapFile const> _fontMapFile;
  // The Type 1 surrogate first made for each TeX font name since the last reset: the same font
  // at another size is a copy of it with that size, without reading the font file again.
  std::map<hxc::String, std::shared_ptr<Type1SurrogateOutputFont const>> _type1Surrogates;
  // The read-ahead's own state, under a mutex of its own, taken after the manager's when both are
  // held (a load waiting for the read-ahead's font; the read-ahead's thread takes no other lock
  // of the manager's): the names handed to prepareTeXFont since the last reset, the jobs its
  // thread has still to start, the names of those queued or at work, the surrogates it made
  // (null: the files made none) that no load has taken yet, the count of resets, and whether
  // the thread is at work or woken to be (not waiting for jobs).
  std::mutex _readAheadMutex;
  std::set<hxc::String> _preparedNames;
  std::deque<ReadAheadJob> _jobs;
  std::multiset<hxc::String> _namesInWork;
  std::map<hxc::String, std::shared_ptr<Type1SurrogateOutputFont const>> _readAheadFonts;
  uint64_t _readAheadGeneration = 0;
  // Changed to wake the thread from its wait (_readAhead).
  hxc::WakeWord _readAheadWake;
  std::condition_variable _jobDone;
  bool _stopReadingAhead = false;
  bool _readingAhead = false; // at work, or woken to be
  std::thread _readAheadThread;
  std::shared_ptr<hxc::BaseObservable<>> _cacheDidResetObservable = std::make_shared<hxc::BaseObservable<>>();
  // Declared last so that it dies first: no reset is started once the members are going.
  std::shared_ptr<hxc::Deferred> _cacheResetToken;
};

} // namespace hxt
