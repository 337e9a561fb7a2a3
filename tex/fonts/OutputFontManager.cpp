// hxt::OutputFontManager: loading and caching drawable fonts by output font id, and emptying the
// caches when the file-system proxy's contents change.
#include "tex/fonts/OutputFontManager.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/Streams.h"
#include "common/system/PlatformThread.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/FontMapFile.h"
#include "tex/fonts/NativeFontManager.h"
#include "tex/fonts/OutputFont.h"
#include "tex/fonts/TypesetFontIdentifier.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> OutputFontManager::safeInit(
    std::shared_ptr<SearchPaths> searchPaths, std::shared_ptr<NativeFontManagerPlatformBackend> backend) {
  // A manager outside a shared pointer could not hand its reset thread a reference to itself.
  std::weak_ptr<OutputFontManager> const weakSelf = weak_from_this();
  if (weakSelf.expired()) {
    return hxc::makeError("OutputFontManager::safeInit: not owned by a shared pointer");
  }
  if (!searchPaths || !searchPaths->fsProxy()) {
    return hxc::makeError("OutputFontManager::safeInit: no search paths");
  }
  if (!backend) {
    return hxc::makeError("OutputFontManager::safeInit: no native font back end");
  }
  auto nativeManager = std::make_shared<NativeFontManager>();
  if (auto error = nativeManager->safeInit(std::move(backend))) {
    return hxc::makeError("OutputFontManager::safeInit: unable to make the native font manager", error);
  }
  std::shared_ptr<hxc::BaseObservable<>> const resets = searchPaths->fsProxy()->cacheResetObservable();
  {
    std::lock_guard lock(_mutex);
    _searchPaths = std::move(searchPaths);
    _nativeManager = std::move(nativeManager);
  }
  // The callback holds the manager weakly: the proxy (through the search paths) is owned by the
  // manager, so a strong reference here would keep both alive for ever. The thread holds a
  // strong one for as long as it runs.
  _cacheResetToken = resets->addObserverBlock([weakSelf]() {
    auto self = weakSelf.lock();
    if (!self) {
      return;
    }
    try {
      std::thread([self]() { self->_resetCaches(); }).detach();
    } catch (std::system_error const& error) {
      // No thread to be had: reset here rather than keep fonts read from stale files. The
      // notifying thread holds none of the font managers' locks, so the order still holds.
      hxc::cerr << "OutputFontManager: no reset thread (" << error.what() << "), resetting inline" << std::endl;
      self->_resetCaches();
    }
  });
  return nullptr;
}

OutputFontManager::~OutputFontManager() {
  {
    std::lock_guard lock(_readAheadMutex);
    _stopReadingAhead = true;
  }
  _readAheadWake.wake(true);
  if (_readAheadThread.joinable()) {
    _readAheadThread.join();
  }
}

void OutputFontManager::prepareTeXFont(hxc::String const& texFontName) {
  // On one processor the thread would only take turns with the engine.
  if (hxc::PlatformThread::processorsAvailable() < 2) {
    return;
  }
  uint64_t generation = 0;
  {
    std::lock_guard lock(_readAheadMutex);
    if (_stopReadingAhead || !_preparedNames.insert(texFontName).second) {
      return;
    }
    generation = _readAheadGeneration;
  }
  // The files are found and read here, on the caller's thread, as loading the font would do: the
  // search paths' file-system proxy serves one call at a time, and a thread reading it there
  // would hold up the engine reading its input. What is made of them is handed over.
  std::optional<ReadAheadJob> job = _type1JobFor(texFontName);
  if (!job) {
    return;
  }
  job->generation = generation;
  bool wake = false;
  {
    std::lock_guard lock(_readAheadMutex);
    if (_stopReadingAhead || generation != _readAheadGeneration) {
      return;
    }
    if (!_readAheadThread.joinable()) {
      try {
        _readAheadThread = std::thread([this]() { _readAhead(); });
      } catch (std::system_error const&) {
        // No thread to be had: the font is made when it is first drawn, as without a read-ahead.
        return;
      }
    }
    // A thread that is still at work, or already woken, takes the job with the others: it is
    // woken only from its wait, and once.
    wake = !_readingAhead;
    _readingAhead = true;
    _namesInWork.insert(texFontName);
    _jobs.push_back(std::move(*job));
  }
  if (wake) {
    _readAheadWake.wake();
  }
}

std::optional<OutputFontManager::ReadAheadJob> OutputFontManager::_type1JobFor(hxc::String const& texFontName) {
  std::shared_ptr<SearchPaths> searchPaths;
  std::shared_ptr<FontMapFile const> fontMap;
  {
    // The manager's mutex only for its state: the drawing asks for fonts meanwhile.
    std::lock_guard lock(_mutex);
    searchPaths = _searchPaths;
    fontMap = _fontMapFile;
  }
  if (!searchPaths) {
    return std::nullopt;
  }
  if (!fontMap) {
    fontMap = _readFontMap(*searchPaths);
    std::lock_guard lock(_mutex);
    if (!_fontMapFile) {
      _fontMapFile = fontMap;
    }
  }
  // What _loadTeXFont and _loadType1Surrogate read, in their order; a font they would not make
  // of its Type 1 file (one with a mapping file; a file missing) is left to them.
  if (searchPaths
          ->resolvePath(texFontName.stringByAppendingPathExtension("k2u"), ESearchPathSet::Fonts)
          .second) {
    return std::nullopt;
  }
  ReadAheadJob job;
  job.name = texFontName;
  std::optional<FontMapFile::Entry> const entry = fontMap->entryForFont(texFontName);
  if (entry && !entry->encodingFile.empty()) {
    job.encoding = fontFileContents(*searchPaths, hxc::String(entry->encodingFile));
    if (!job.encoding) {
      return std::nullopt;
    }
  }
  hxc::String const fontFile = entry && !entry->fontFile.empty()
                                   ? hxc::String(entry->fontFile)
                                   : texFontName.stringByAppendingPathExtension("pfb");
  auto const [path, found] = searchPaths->resolvePath(fontFile, ESearchPathSet::Fonts);
  job.bytes = found ? searchPaths->fsProxy()->contentsAtPath(path) : nullptr;
  if (!job.bytes) {
    return std::nullopt;
  }
  job.path = path;
  return job;
}

std::shared_ptr<Type1SurrogateOutputFont> OutputFontManager::_makeType1Surrogate(
    hxc::String const& path, std::shared_ptr<hxc::Data const> bytes, double pointSize,
    hxc::Data const* encodingText) {
  std::optional<Type1SurrogateOutputFont::GlyphNames> encoding;
  if (encodingText) {
    auto [names, parsed] = parseEncodingVector(
        std::string(reinterpret_cast<char const*>(encodingText->ptr()), encodingText->size()));
    if (!parsed) {
      return nullptr;
    }
    encoding = std::move(names);
  }
  auto font = std::make_shared<Type1SurrogateOutputFont>();
  if (font->initWithType1Font(path, std::move(bytes), pointSize, encoding ? &*encoding : nullptr)) {
    return nullptr;
  }
  return font;
}

void OutputFontManager::_readAhead() {
  std::unique_lock lock(_readAheadMutex);
  for (;;) {
    if (_stopReadingAhead) {
      return;
    }
    if (_jobs.empty()) {
      // Asleep until woken: whoever finds the thread asleep wakes it, once, after releasing the
      // mutex.
      _readingAhead = false;
      _readAheadWake.sleep(lock);
      continue;
    }
    // Every job queued meanwhile, in one go.
    _readingAhead = true;
    std::deque<ReadAheadJob> jobs = std::exchange(_jobs, {});
    lock.unlock();
    for (ReadAheadJob& job : jobs) {
      // Any size: the manager gives each size a copy at that size.
      std::shared_ptr<Type1SurrogateOutputFont const> font =
          _makeType1Surrogate(job.path, std::move(job.bytes), 10, job.encoding.get());
      lock.lock();
      _namesInWork.erase(_namesInWork.find(job.name));
      if (job.generation == _readAheadGeneration) {
        _readAheadFonts[job.name] = std::move(font);
      }
      lock.unlock();
      _jobDone.notify_all();
    }
    lock.lock();
  }
}

std::optional<std::shared_ptr<Type1SurrogateOutputFont const>>
OutputFontManager::_takeReadAheadFont(hxc::String const& texFontName) {
  std::unique_lock lock(_readAheadMutex);
  // The jobs for the name that the thread has not started are taken back; one of the files as
  // they are now is done here rather than waited for (the others, of files read before a reset,
  // are dropped).
  std::optional<ReadAheadJob> mine;
  for (auto job = _jobs.begin(); job != _jobs.end();) {
    if (job->name != texFontName) {
      ++job;
      continue;
    }
    _namesInWork.erase(_namesInWork.find(texFontName));
    if (job->generation == _readAheadGeneration) {
      mine = std::move(*job);
    }
    job = _jobs.erase(job);
  }
  if (mine) {
    lock.unlock();
    return std::shared_ptr<Type1SurrogateOutputFont const>(
        _makeType1Surrogate(mine->path, std::move(mine->bytes), 10, mine->encoding.get()));
  }
  _jobDone.wait(lock, [&]() { return !_namesInWork.contains(texFontName); });
  auto const made = _readAheadFonts.find(texFontName);
  if (made == _readAheadFonts.end()) {
    return std::nullopt;
  }
  std::shared_ptr<Type1SurrogateOutputFont const> font = std::move(made->second);
  _readAheadFonts.erase(made);
  return font;
}

std::shared_ptr<NativeFontManager> OutputFontManager::nativeManager() const {
  std::lock_guard lock(_mutex);
  return _nativeManager;
}

void OutputFontManager::_resetCaches() {
  std::map<OutputFontId, std::shared_ptr<OutputFont>> released;
  std::shared_ptr<OutputFont> lastFont;
  std::map<hxc::String, std::shared_ptr<Type1SurrogateOutputFont const>> releasedSurrogates;
  {
    std::lock_guard lock(_mutex);
    if (_nativeManager) {
      _nativeManager->resetCache();
    }
    released.swap(_fonts);
    lastFont.swap(_lastFont);
    releasedSurrogates.swap(_type1Surrogates);
    _fontMapFile.reset();
  }
  std::map<hxc::String, std::shared_ptr<Type1SurrogateOutputFont const>> releasedAhead;
  {
    // Jobs still queued or at work were made of the old files: what they make is dropped.
    std::lock_guard lock(_readAheadMutex);
    _preparedNames.clear();
    releasedAhead.swap(_readAheadFonts);
    ++_readAheadGeneration;
  }
  releasedAhead.clear();
  // Fonts whose last holder was the cache die here, outside the mutex.
  released.clear();
  lastFont.reset();
  releasedSurrogates.clear();
  _cacheDidResetObservable->notify();
}

// ---- Lookups ----

OutputFontId OutputFontManager::_createFontKey(TypesetFontIdentifier const& identifier,
                                               OutputFontNamespace fontNamespace) const {
  return OutputFontId(fontNamespace, BackendFontIdentifier(identifier.fontName, identifier.fontPath,
                                                           identifier.pointSize(), identifier.variant));
}

std::pair<OutputFontId, OutputFontManager::MissingFileNames> OutputFontManager::getIdForFont(
    TypesetFontIdentifier const& identifier, OutputFontNamespace fontNamespace) {
  std::lock_guard lock(_mutex);
  return _getIdForFont(identifier, fontNamespace);
}

std::pair<OutputFontId, OutputFontManager::MissingFileNames> OutputFontManager::_getIdForFont(
    TypesetFontIdentifier const& identifier, OutputFontNamespace fontNamespace) {
  OutputFontId fontId = _createFontKey(identifier, fontNamespace);
  auto [font, missing] = _fontWithIdInternal(fontId);
  if (font) {
    missing.clear();
  }
  return {std::move(fontId), std::move(missing)};
}

std::shared_ptr<OutputFont> OutputFontManager::fontWithId(OutputFontId const& fontId) {
  std::lock_guard lock(_mutex);
  return _fontWithIdInternal(fontId).first;
}

char32_t OutputFontManager::unicodePointForCharacter(OutputFont const& font, char32_t character) const {
  return font.unicodePointForCharacter(character);
}

std::pair<std::shared_ptr<OutputFont>, OutputFontManager::MissingFileNames> OutputFontManager::_fontWithIdInternal(
    OutputFontId const& fontId) {
  if (_lastFont && _lastId == fontId) {
    return {_lastFont, {}};
  }
  if (auto cached = _fonts.find(fontId); cached != _fonts.end()) {
    _lastId = cached->first;
    _lastFont = cached->second;
    return {cached->second, {}};
  }
  switch (fontId.fontNamespace) {
  case OutputFontNamespace::TeX:
    return _loadTeXFont(fontId);
  case OutputFontNamespace::Native: {
    // Nothing is read here: the font file is loaded when a context first draws with it.
    auto font = std::make_shared<NativeOutputFont>();
    font->safeInit(fontId.fontId);
    _fonts.emplace(fontId, font);
    return {std::move(font), {}};
  }
  }
  return {nullptr, {}};
}

std::pair<std::shared_ptr<OutputFont>, OutputFontManager::MissingFileNames> OutputFontManager::_loadTeXFont(
    OutputFontId const& fontId) {
  hxc::String const& name = fontId.fontId.fontName;
  double const pointSize = fontId.fontId.pointSize;
  hxc::String const mappingName = name.stringByAppendingPathExtension("k2u");
  hxc::String const gfName = name.stringByAppendingPathExtension("gf");
  std::shared_ptr<OutputFont> font;
  if (_searchPaths) {
    font = _loadMappedSurrogate(mappingName, pointSize);
    if (!font) {
      font = _loadType1Surrogate(name, pointSize);
    }
    if (!font) {
      font = _loadGfFont(gfName, pointSize);
    }
  }
  if (!font) {
    return {nullptr, {mappingName, gfName}};
  }
  _fonts.emplace(fontId, font);
  return {std::move(font), {}};
}

std::shared_ptr<OutputFont> OutputFontManager::_loadMappedSurrogate(hxc::String const& fileName, double pointSize) {
  auto const [path, found] = _searchPaths->resolvePath(fileName, ESearchPathSet::Fonts);
  if (!found) {
    return nullptr;
  }
  std::shared_ptr<hxc::DataReader> reader = _searchPaths->fsProxy()->readerForPath(path.getStdString());
  if (!reader) {
    return nullptr;
  }
  auto font = std::make_shared<Type1SurrogateOutputFont>();
  // A mapping file that does not work only sends the lookup on to the next kind of font.
  if (font->init(*reader, pointSize, _searchPaths)) {
    return nullptr;
  }
  return font;
}

std::shared_ptr<hxc::Data> OutputFontManager::_fontFileContents(hxc::String const& fileName) {
  return fontFileContents(*_searchPaths, fileName);
}

std::shared_ptr<hxc::Data> OutputFontManager::fontFileContents(SearchPaths const& searchPaths,
                                                               hxc::String const& fileName) {
  auto const [path, found] = searchPaths.resolvePath(fileName, ESearchPathSet::Fonts);
  return found ? searchPaths.fsProxy()->contentsAtPath(path) : nullptr;
}

std::shared_ptr<FontMapFile const> OutputFontManager::_readFontMap(SearchPaths const& searchPaths) {
  // The distribution's map is the same for every engine of the process: parsed once.
  std::shared_ptr<hxc::Data> const text = fontFileContents(searchPaths, kFontMapFileName);
  return text ? FontMapFile::sharedForText(std::string_view(reinterpret_cast<char const*>(text->ptr()), text->size()))
              : std::make_shared<FontMapFile const>();
}

FontMapFile const& OutputFontManager::_fontMap() {
  if (!_fontMapFile) {
    _fontMapFile = _readFontMap(*_searchPaths);
  }
  return *_fontMapFile;
}

std::shared_ptr<OutputFont> OutputFontManager::_loadType1Surrogate(hxc::String const& texFontName, double pointSize) {
  if (auto made = _type1Surrogates.find(texFontName); made != _type1Surrogates.end()) {
    return made->second->atPointSize(pointSize);
  }
  // Made ahead of the same files (the read-ahead's jobs are dropped when the files change); a
  // font it could not make is tried here again, and fails as it did there.
  if (std::optional<std::shared_ptr<Type1SurrogateOutputFont const>> const ahead =
          _takeReadAheadFont(texFontName);
      ahead && *ahead) {
    _type1Surrogates.emplace(texFontName, *ahead);
    return (*ahead)->atPointSize(pointSize);
  }
  std::optional<FontMapFile::Entry> const entry = _fontMap().entryForFont(texFontName);
  hxc::String const fontFile = entry && !entry->fontFile.empty() ? hxc::String(entry->fontFile)
                                                                 : texFontName.stringByAppendingPathExtension("pfb");
  std::optional<Type1SurrogateOutputFont::GlyphNames> encoding;
  if (entry && !entry->encodingFile.empty()) {
    std::shared_ptr<hxc::Data> const text = _fontFileContents(hxc::String(entry->encodingFile));
    if (!text) {
      return nullptr;
    }
    auto [names, parsed] = parseEncodingVector(std::string(reinterpret_cast<char const*>(text->ptr()), text->size()));
    if (!parsed) {
      return nullptr;
    }
    encoding = std::move(names);
  }
  auto const [path, found] = _searchPaths->resolvePath(fontFile, ESearchPathSet::Fonts);
  std::shared_ptr<hxc::Data> bytes = found ? _searchPaths->fsProxy()->contentsAtPath(path) : nullptr;
  if (!bytes) {
    return nullptr;
  }
  auto font = std::make_shared<Type1SurrogateOutputFont>();
  if (font->initWithType1Font(path, std::move(bytes), pointSize, encoding ? &*encoding : nullptr)) {
    return nullptr;
  }
  _type1Surrogates.emplace(texFontName, font);
  return font;
}

std::shared_ptr<OutputFont> OutputFontManager::_loadGfFont(hxc::String const& fileName, double pointSize) {
  auto const [path, found] = _searchPaths->resolvePath(fileName, ESearchPathSet::Fonts);
  if (!found) {
    return nullptr;
  }
  std::shared_ptr<hxc::DataReader> reader = _searchPaths->fsProxy()->readerForPath(path.getStdString());
  if (!reader) {
    return nullptr;
  }
  auto font = std::make_shared<GfOutputFont>();
  if (font->init(*reader, pointSize)) {
    return nullptr;
  }
  return font;
}

} // namespace hxt
