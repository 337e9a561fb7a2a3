// hxt::TypesetFontManager: set-up, font lookup through the two memos and the font cache, the
// TeX font table, and the cache reset.
#include "tex/fonts/TypesetFontManager.h"

#include <thread>

#include "common/core/Streams.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/NativeFontManager.h"
#include "tex/fonts/NativeTypesetFont.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TFMManager.h"
#include "tex/fonts/TFMTypesetFont.h"
#include "tex/fonts/VFManager.h"
#include "tex/fonts/ZendriTeXFontCommands.h"
#include "tex/host/Tex.h"
#include "tex/nodes/Node.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> TypesetFontManager::safeInit(std::shared_ptr<OutputFontManager> outputFontManager,
                                                               std::shared_ptr<SearchPaths> searchPaths,
                                                               bool unicodeMode) {
  // Throws std::bad_weak_ptr outside a shared pointer: the commands and the reset thread need it.
  std::weak_ptr<TypesetFontManager> const weakSelf = shared_from_this();
  if (!outputFontManager) {
    return hxc::makeError("TypesetFontManager::safeInit: no output font manager");
  }
  if (!searchPaths || !searchPaths->fsProxy()) {
    return hxc::makeError("TypesetFontManager::safeInit: no search paths");
  }
  // Fetched before searchPaths is used under the lock; the subscription itself is made after the
  // lock is released.
  std::shared_ptr<hxc::BaseObservable<>> const resets = searchPaths->fsProxy()->cacheResetObservable();
  {
    std::lock_guard lock(_mutex);
    _outputFontManager = std::move(outputFontManager);
    _searchPaths = searchPaths;
    _fontTypeCommand = std::make_shared<ZendriTeXFontTypeCommand>(weakSelf);
    _characterInsetCommand = std::make_shared<ZendriTeXCharacterInsetCommand>(weakSelf);
    _layoutCommands = {
        std::make_shared<ZendriTeXFontLayoutCommand>(weakSelf, ZendriTeXFontLayoutCommand::kScript),
        std::make_shared<ZendriTeXFontLayoutCommand>(weakSelf, ZendriTeXFontLayoutCommand::kLanguage),
        std::make_shared<ZendriTeXFontLayoutCommand>(weakSelf, ZendriTeXFontLayoutCommand::kFeature)};
    _tfmManager = std::make_shared<TFMManager>();
    _tfmManager->safeInit(searchPaths);
    _vfManager = std::make_shared<VFManager>();
    _vfManager->safeInit(searchPaths);
    _unicodeMode = unicodeMode;
    // Puts the memo's placeholder identifier in place before the first lookup compares against it.
    _resetFontPairCache();
  }
  // The callback holds the manager weakly: the proxy's observable keeps the callback for as long
  // as the proxy lives, and the manager owns the proxy through its search paths, so a strong
  // reference would keep both alive for ever. The thread holds a strong one while it runs.
  _cacheResetToken = resets->addObserverBlock([weakSelf]() {
    // The lock fails once the last owner has let the manager go, and the reset is then skipped.
    if (auto self = weakSelf.lock()) {
      // _resetCaches waits for the mutex, which can be held through a whole font load. On a thread
      // of its own it does not hold up the notifier, and a reset raised while the mutex is held
      // cannot deadlock on it.
      std::thread([self]() { self->_resetCaches(); }).detach();
    }
  });
  return nullptr;
}

// Before safeInit has run, the list is two null pointers and no layout commands.
std::vector<std::shared_ptr<ReadonlyCommand>> TypesetFontManager::unicodeFontCommands() const {
  std::lock_guard lock(_mutex);
  std::vector<std::shared_ptr<ReadonlyCommand>> commands{_fontTypeCommand, _characterInsetCommand};
  commands.insert(commands.end(), _layoutCommands.begin(), _layoutCommands.end());
  return commands;
}

// Moves the cached fonts and nodes into locals under the mutex and destroys them after it is
// released, so that freeing a large cache does not block lookups. Fonts still shared elsewhere
// live on.
void TypesetFontManager::_resetCaches() {
  std::map<TypesetFontIdentifier, std::shared_ptr<TypesetFont>> releasedFonts;
  decltype(_characterNodes) releasedNodes;
  std::shared_ptr<TypesetFont> releasedMemo;
  {
    std::lock_guard lock(_mutex);
    releasedFonts.swap(_fontCache);
    releasedMemo = std::move(_memoFont);
    _fontsByNumber.clear();
    _fontNumberGeneration.fetch_add(1, std::memory_order_acq_rel);
    // The memo's font was just moved out; without this, the old identifier would still match and
    // be answered with null instead of being looked up again.
    _resetFontPairCache();
    _tfmManager->resetCache();
    _vfManager->resetCache();
    releasedNodes.swap(_characterNodes);
    // Points into the map just swapped out, which is destroyed below, so keeping it would leave a
    // dangling pointer.
    _memoNodes = nullptr;
  }
  // What only the caches held dies here, outside the mutex.
  releasedFonts.clear();
  releasedNodes.clear();
  releasedMemo.reset();
  // Notified without the mutex, so an observer may call back into the manager.
  _cacheDidResetObservable->notify();
}

// ---- Font table ----

void TypesetFontManager::setTexFontIdentifier(int32_t fontNumber, TypesetFontIdentifier const& identifier) {
  // Only records the binding; the font is looked up when fontWithTexIndex is first asked for the
  // number.
  std::lock_guard lock(_mutex);
  _texFontTable[fontNumber] = identifier;
  // A number given a new identifier must not go on answering its old font.
  if (fontNumber >= 0 && size_t(fontNumber) < _fontsByNumber.size()) {
    _fontsByNumber[size_t(fontNumber)].reset();
  }
  _fontNumberGeneration.fetch_add(1, std::memory_order_acq_rel);
  // The single-number memo is consulted before the table, so it too must forget a rebound number.
  if (fontNumber == _memoFontNumber) {
    _memoFontNumber = -1;
    _memoFontNumberFont.reset();
  }
}

// Tries the last number asked for, then the array by number, then the table and the identifier
// caches. A success fills the quicker levels for the next call.
std::shared_ptr<TypesetFont> TypesetFontManager::fontWithTexIndex(int32_t fontNumber) {
  std::lock_guard lock(_mutex);
  if (fontNumber == _memoFontNumber) {
    return _memoFontNumberFont;
  }
  // Keeps negative numbers from indexing the array and large ones from growing it: 70000 is above
  // the limit of 65536, so it uses only the single-number memo and the table.
  bool const remembered = fontNumber >= 0 && fontNumber < kMaxRememberedFontNumber;
  if (remembered && size_t(fontNumber) < _fontsByNumber.size() && _fontsByNumber[size_t(fontNumber)]) {
    _memoFontNumber = fontNumber;
    _memoFontNumberFont = _fontsByNumber[size_t(fontNumber)];
    return _memoFontNumberFont;
  }
  auto const entry = _texFontTable.find(fontNumber);
  if (entry == _texFontTable.end()) {
    hxc::cerr << "TypesetFontManager::fontWithTexIndex: could not find index: " << fontNumber << std::endl;
    return nullptr;
  }
  std::shared_ptr<TypesetFont> font = _twiceCachedFontWithIdentifier(entry->second);
  if (!font) {
    // A failure is not remembered by number, so this line appears on each such call, whereas the
    // line from _createFontWithIdentifier appears only when the creation is tried.
    hxc::cerr << "TypesetFontManager::fontWithTexIndex: could not find index " << fontNumber << ", or "
              << entry->second << std::endl;
    return nullptr;
  }
  if (remembered) {
    // Grows just far enough: number 40 on an empty array makes 41 slots. The slots skipped stay
    // null, which means not remembered yet.
    if (size_t(fontNumber) >= _fontsByNumber.size()) {
      _fontsByNumber.resize(size_t(fontNumber) + 1);
    }
    _fontsByNumber[size_t(fontNumber)] = font;
  }
  _memoFontNumber = fontNumber;
  _memoFontNumberFont = font;
  return font;
}

// The font cache survives, so the next run need not load its fonts again, but their parameters
// must be reset because the last run may have assigned them.
void TypesetFontManager::resetForRun() {
  std::lock_guard lock(_mutex);
  _texFontTable.clear();
  _fontsByNumber.clear();
  _fontNumberGeneration.fetch_add(1, std::memory_order_acq_rel);
  _memoFontNumber = -1;
  _memoFontNumberFont.reset();
  _missingVirtualCharacters.clear();
  _resetFontPairCache();
  for (auto& [identifier, font] : _fontCache) {
    // Identifiers that gave no font are cached as null.
    if (font) {
      font->resetForRun();
    }
  }
}

void TypesetFontManager::releaseFontParameters() {
  std::lock_guard lock(_mutex);
  for (auto& [identifier, font] : _fontCache) {
    if (font) {
      font->releaseParameters();
    }
  }
}

// ---- Font lookup ----

std::shared_ptr<TypesetFont> TypesetFontManager::fontWithIdentifier(TypesetFontIdentifier const& identifier) {
  // The mutex is not recursive, so members that already hold it call the underscored lookups and
  // not this method.
  std::lock_guard lock(_mutex);
  return _twiceCachedFontWithIdentifier(identifier);
}

// Uses a placeholder identifier with a null font. A default identifier would not do, since it
// equals a request with an empty name and size 0, which would then be answered without a lookup.
void TypesetFontManager::_resetFontPairCache() {
  _memoIdentifier = TypesetFontIdentifier();
  _memoIdentifier.fontName = "some-non-existent-name";
  _memoIdentifier.size = -1;
  _memoFont.reset();
}

std::shared_ptr<TypesetFont> TypesetFontManager::_twiceCachedFontWithIdentifier(
    TypesetFontIdentifier const& identifier) {
  // One comparison answers repeated requests for the same font without a walk of the map. A
  // remembered null is returned as well.
  if (identifier == _memoIdentifier) {
    return _memoFont;
  }
  _memoIdentifier = identifier;
  _memoFont = _cachedFontWithIdentifier(identifier);
  return _memoFont;
}

std::shared_ptr<TypesetFont> TypesetFontManager::_cachedFontWithIdentifier(TypesetFontIdentifier const& identifier) {
  if (auto cached = _fontCache.find(identifier); cached != _fontCache.end()) {
    return cached->second;
  }
  std::shared_ptr<TypesetFont> font = _createFontWithIdentifier(identifier);
  // Null is stored too, so a missing font costs one search and one message until the cache is
  // emptied. The key is the identifier as requested, even when the font came from the packed tree.
  _fontCache.emplace(identifier, font);
  return font;
}

// TFM fonts take precedence: a native font of the same name is tried only in Unicode mode and only
// when the TFM font could not be made.
std::shared_ptr<TypesetFont> TypesetFontManager::_createFontWithIdentifier(TypesetFontIdentifier const& identifier) {
  std::shared_ptr<TypesetFont> font = _createTFMFontWithIdentifier(identifier);
  if (!font && _unicodeMode) {
    font = _createNativeFontWithIdentifier(identifier);
  }
  if (!font) {
    hxc::cerr << "TypesetFontManager::fontWithIdentifier: Could not find typeset font: " << identifier << std::endl;
  }
  return font;
}

std::shared_ptr<TypesetFont> TypesetFontManager::_createTFMFontWithIdentifier(
    TypesetFontIdentifier const& identifier) {
  auto font = std::make_shared<TFMTypesetFont>();
  // A missing TFM file is the usual way to a native font: its error says nothing new.
  if (font->init(identifier, _tfmManager)) {
    return nullptr;
  }
  return font;
}

std::shared_ptr<TypesetFont> TypesetFontManager::_createNativeFontWithIdentifier(
    TypesetFontIdentifier const& identifier) {
  std::shared_ptr<NativeFontManager> const nativeManager = _outputFontManager->nativeManager();
  if (!nativeManager) {
    return nullptr;
  }
  if (auto font = nativeManager->fontNamed(identifier)) {
    return font;
  }
  // A request that names its file gets that file or nothing; the packed tree is searched only for
  // fonts requested by name.
  if (identifier.fontPath.length() > 0) {
    return nullptr;
  }
  // A font the platform does not know by name may still ship in the packed TeX tree, named
  // after the font; both kinds live in its "ttf" folder.
  for (char const* extension : {"otf", "ttf"}) {
    // Works on a copy, so the caller's identifier keeps its empty path. For the name "Foo" the
    // loop tries "fonts/ttf/Foo.otf" and then "fonts/ttf/Foo.ttf" under the packed tree, and the
    // first that gives a font wins.
    TypesetFontIdentifier packed = identifier;
    packed.fontPath = hxc::String(Tex::packfilePath) + "fonts/ttf/" + identifier.fontName + "." + extension;
    if (auto font = nativeManager->fontNamed(packed)) {
      return font;
    }
  }
  return nullptr;
}

} // namespace hxt
