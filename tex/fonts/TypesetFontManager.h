// hxt::TypesetFontManager: the engine's single door to fonts. Keeps TeX's font table (which
// identifier each font number stands for), finds or makes the typeset font of an identifier
// (a TFM font first, then, in Unicode mode, a native font), builds the shared character nodes
// of ship-out (expanding virtual fonts into boxes), snapshots its state for live typesetting and
// supplies the two read-only font primitives.
//
// Ownership: one per engine, made and held through a shared pointer. Shares the output font
// manager and the search paths; owns the TFM and VF managers, every font and node it made, and
// the two commands (which hold it weakly).
// Threads: the engine's thread calls everything. On every cache reset of the file-system proxy a
// detached thread empties the caches. One mutex guards all state and is held for each whole
// public operation (snapshots and font-table changes included), font loading and calls into the
// output and native font managers too: lock order this manager, then the output font manager,
// then the native font manager; neither calls back into this one.
//
// Caches and their invariants (under the mutex):
//  1. The font cache holds every identifier tried in this cache generation, with a null font for
//     one that gave none; it is emptied only by a cache reset or by a restore.
//  2. The identifier memo's font is what the font cache held (or made) for the memo's identifier
//     at the time it was set; any operation that drops or replaces cache entries resets it.
//  3. A character node, and its spaced box, are shared by every occurrence of its (output font,
//     code, RGBA colour).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "tex/fonts/MissingVirtualCharacter.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/fonts/TypesetFontIdentifier.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class Node;
class OutputFontManager;
class ReadonlyCommand;
class SearchPaths;
class TFMManager;
class TypesetFont;
class VFFile;
class VFManager;
class ZendriTeXCharacterInsetCommand;
class ZendriTeXFontTypeCommand;
class ZendriTeXFontLayoutCommand;

class TypesetFontManager : public std::enable_shared_from_this<TypesetFontManager> {
public:
  // File names the output font manager looked for and did not find.
  using MissingFileNames = std::set<hxc::String>;
  // A character's node, or null with the names that were missing (filled only when null), or
  // null because the virtual fonts it is made of nest deeper than kMaxVirtualFontDepth.
  struct CharacterNodeResult {
    std::shared_ptr<Node> node;
    MissingFileNames missing;
    bool virtualFontsTooDeep = false;
  };

  // Virtual fonts naming each other (or themselves) in their packets would recurse for ever: a
  // character made of more virtual fonts nested than this has no node (pdftex's bound and its
  // capacity error, "max level recursion of virtual fonts"; a chain of ten virtual fonts over a
  // real one is set). Real virtual fonts nest one or two levels.
  static constexpr int kMaxVirtualFontDepth = 10;
  // A packet's pushes nest the boxes of its character this deep at most; the pushes beyond (and
  // the pops that match them) move nothing, so that a damaged or hostile packet of countless
  // pushes does not make a page too deep to draw, write or free. Real packets push a few levels.
  static constexpr size_t kMaxVirtualPushDepth = 64;

  // Keeps the managers and the flag, makes the two commands, the TFM and VF managers, and
  // subscribes to the proxy's cache resets. Throws std::bad_weak_ptr when the manager is not
  // owned through a shared pointer (a programming error). Errors: "TypesetFontManager::
  // safeInit: no output font manager", "TypesetFontManager::safeInit: no search paths".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<OutputFontManager> outputFontManager,
                                                          std::shared_ptr<SearchPaths> searchPaths,
                                                          bool unicodeMode);

  // The font-type command, the character-insets command, then the layout commands (script,
  // language, feature).
  [[nodiscard]] std::vector<std::shared_ptr<ReadonlyCommand>> unicodeFontCommands() const;

  // The characters left out of virtual-font packets since the last call, for lack of their fonts
  // (the engine's error, as pdftex's), in the order met. A packet that left one out is not kept:
  // its node is made afresh (and the character reported again) each time it is asked for.
  [[nodiscard]] std::vector<MissingVirtualCharacter> takeMissingVirtualCharacters();

  // The font of the identifier, from the caches or made; null when there is none (reported on
  // hxc::cerr the first time only).
  [[nodiscard]] std::shared_ptr<TypesetFont> fontWithIdentifier(TypesetFontIdentifier const& identifier);
  // Which identifier TeX font number n stands for, replacing any earlier one.
  void setTexFontIdentifier(int32_t fontNumber, TypesetFontIdentifier const& identifier);
  // The font of TeX font number n; null (with a line on hxc::cerr) when n has no identifier or
  // its identifier gives no font.
  [[nodiscard]] std::shared_ptr<TypesetFont> fontWithTexIndex(int32_t fontNumber);
  // A counter that changes whenever the font a number gives may change (a number bound anew,
  // the font table emptied or restored, the caches reset), so that a caller may keep
  // fontWithTexIndex's answers while it stays the same. Read from any thread; no mutex.
  [[nodiscard]] std::atomic<uint64_t> const& fontNumberGeneration() const {
    return _fontNumberGeneration;
  }
  // Empties the font table and both memos and returns every cached font's parameters to the
  // font's own; fonts and character nodes stay.
  void resetForRun();
  // Gives back the memory of every cached font's parameter table, as resetForRun would leave
  // the values; the table and fonts stay (for an engine between runs).
  void releaseFontParameters();

  // Asks the output font manager to read ahead the file that will draw the font (nothing for a
  // virtual or a native font): the engine calls it when the font first sets a character, and the
  // character nodes made when its page is shipped then find the file already parsed.
  void prepareOutputOfFont(TypesetFont& font);

  // The shared node of the character in that font and colour, followed by a skip of its advance.
  [[nodiscard]] CharacterNodeResult spacedNodeForCharacter(char32_t character, hxc::Colour const& colour,
                                                           TypesetFont& font);

  // ---- Engine snapshot ----
  // The font table (count; per entry by ascending number: number, identifier, font path), then
  // the font cache (count; per entry in identifier order: identifier, font path, presence flag,
  // parameter table when present). The paths follow the identifiers because an identifier's own
  // form leaves its path out, and a font given by path could not be found again without it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Replaces the font table, makes (or keeps) every font of the snapshot with its parameters,
  // stores its null entries and drops cached fonts it does not name. Stops at the first error,
  // keeping what was read.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

  // Fires on the reset thread once a cache reset has emptied the caches (outside the mutex).
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& cacheDidResetObservable() const {
    return _cacheDidResetObservable;
  }

private:
  using CharacterKey = std::pair<uint32_t, uint32_t>; // code, RGBA
  // A character's shared node and, once asked for, its shared spaced box: the node followed by
  // a skip of `advance`. Neither changes once made (see Node.h), so every occurrence of the
  // character in that font and colour shares both.
  struct CharacterNodes {
    std::shared_ptr<Node> node;
    std::shared_ptr<Node> spaced;
    double advance = 0.0;
  };
  // Ship-out looks a character up for every one it sets: hashed, not a walk of a tree.
  struct CharacterKeyHash {
    std::size_t operator()(CharacterKey const& key) const noexcept {
      return static_cast<std::size_t>(((uint64_t(key.first) << 32) | key.second) * 0x9E3779B97F4A7C15ull >> 16);
    }
  };
  using CharacterNodeTable = std::unordered_map<CharacterKey, CharacterNodes, CharacterKeyHash>;

  // ---- The caller holds the mutex ----
  [[nodiscard]] std::shared_ptr<TypesetFont> _twiceCachedFontWithIdentifier(TypesetFontIdentifier const& identifier);
  [[nodiscard]] std::shared_ptr<TypesetFont> _cachedFontWithIdentifier(TypesetFontIdentifier const& identifier);
  [[nodiscard]] std::shared_ptr<TypesetFont> _createFontWithIdentifier(TypesetFontIdentifier const& identifier);
  [[nodiscard]] std::shared_ptr<TypesetFont> _createTFMFontWithIdentifier(TypesetFontIdentifier const& identifier);
  [[nodiscard]] std::shared_ptr<TypesetFont> _createNativeFontWithIdentifier(
      TypesetFontIdentifier const& identifier);
  void _resetFontPairCache();
  [[nodiscard]] CharacterNodeResult _spacedNodeForCharacter(char32_t character, hxc::Colour const& colour,
                                                            TypesetFont& font);
  // The character's node, from the cache or made (null, with the names looked for, when it
  // cannot be), and the cache entry holding that very node, when one does (entries stay where
  // they are for the cache's life).
  struct CharacterNodeInFont {
    std::shared_ptr<Node> node;
    CharacterNodes* cached = nullptr;
    MissingFileNames missing;
  };
  [[nodiscard]] CharacterNodeInFont _nodeForCharacterInFont(char32_t character, hxc::Colour const& colour,
                                                           TypesetFont& font);
  [[nodiscard]] CharacterNodeResult _nodeForCharacter(char32_t character, TypesetFontIdentifier const& identifier,
                                                      hxc::Colour const& colour, OutputFontNamespace fontNamespace,
                                                      double width, double height);
  [[nodiscard]] std::shared_ptr<Node> _nodeForVirtualCharacter(char32_t character, VFFile const& virtualFont,
                                                               TypesetFontIdentifier const& identifier,
                                                               hxc::Colour const& colour);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _restoreFontTable(hxc::Reader& reader);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _restoreFontCache(hxc::Reader& reader);

  // Runs on a detached thread that holds a shared reference.
  void _resetCaches();

  mutable std::mutex _mutex;
  std::shared_ptr<TFMManager> _tfmManager;
  std::shared_ptr<VFManager> _vfManager;
  // By the font's output identifier (namespace set aside).
  std::map<TypesetFontIdentifier, CharacterNodeTable> _characterNodes;
  // The identifier whose character nodes were looked up last and its map (maps stay where they
  // are until the cache is emptied, which clears the memo), so that a run of characters in one
  // font costs a few comparisons instead of a walk of the font map.
  TypesetFontIdentifier _memoNodesIdentifier;
  CharacterNodeTable* _memoNodes = nullptr;
  // The components of the concrete colour whose RGBA key was made last, and that key: a page's
  // characters come in one colour, and the key is four roundings.
  double _memoKeyRed = 0.0, _memoKeyGreen = 0.0, _memoKeyBlue = 0.0, _memoKeyAlpha = 0.0;
  uint32_t _memoKeyRgba = 0;
  bool _memoKeyValid = false;
  [[nodiscard]] uint32_t _rgbaKey(hxc::Colour const& colour);
  std::shared_ptr<SearchPaths> _searchPaths;
  bool _unicodeMode = false;
  TypesetFontIdentifier _memoIdentifier;
  std::shared_ptr<TypesetFont> _memoFont;
  std::shared_ptr<OutputFontManager> _outputFontManager;
  std::map<TypesetFontIdentifier, std::shared_ptr<TypesetFont>> _fontCache;
  std::map<int32_t, TypesetFontIdentifier> _texFontTable;
  int32_t _memoFontNumber = -1;
  std::shared_ptr<TypesetFont> _memoFontNumberFont;
  // The font each TeX font number last gave, by number (fonts only, never null results), so that
  // alternating between fonts costs an index instead of identifier comparisons. Cleared with
  // anything it is derived from: a number's identifier, the font table, the font cache.
  std::vector<std::shared_ptr<TypesetFont>> _fontsByNumber;
  // Advanced wherever _fontsByNumber is cleared or loses an entry (fontNumberGeneration).
  std::atomic<uint64_t> _fontNumberGeneration{0};
  std::shared_ptr<ZendriTeXFontTypeCommand> _fontTypeCommand;
  std::shared_ptr<ZendriTeXCharacterInsetCommand> _characterInsetCommand;
  std::vector<std::shared_ptr<ZendriTeXFontLayoutCommand>> _layoutCommands;
  // Font numbers from 0 below this are remembered in _fontsByNumber (TeX's own limit is far
  // lower; a larger number only skips the shortcut).
  static constexpr int32_t kMaxRememberedFontNumber = 1 << 16;
  // How many virtual-font packets are being expanded inside one another, and whether the
  // expansion under way went past kMaxVirtualFontDepth (no node of it is kept then).
  int _virtualFontDepth = 0;
  bool _virtualFontsTooDeep = false;
  // takeMissingVirtualCharacters's list.
  std::vector<MissingVirtualCharacter> _missingVirtualCharacters;
  std::shared_ptr<hxc::BaseObservable<>> _cacheDidResetObservable = std::make_shared<hxc::BaseObservable<>>();
  // Declared last so that it dies first: no reset is started once the members are going.
  std::shared_ptr<hxc::Deferred> _cacheResetToken;
};

} // namespace hxt
