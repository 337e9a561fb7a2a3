// hxt::TypesetFontManager: its part of an engine snapshot (the TeX font table and the font
// cache with each font's parameter table).
#include "tex/fonts/TypesetFontManager.h"

#include <set>
#include <sstream>

#include "common/core/Data.h"
#include "common/core/Serialise.h"
#include "tex/fonts/TypesetFont.h"

namespace hxt {

namespace {

// The path travels as its UTF-8 bytes in a Data record of its own, and readPath is the mirror: a
// change to one needs the same change in the other.
std::shared_ptr<hxc::BaseError<>> writePath(hxc::String const& path, hxc::Writer& writer) {
  return path.utf8Data()->serialiseTo(writer);
}

// Decodes into a local first, so a failed read leaves the caller's path as it was.
std::shared_ptr<hxc::BaseError<>> readPath(hxc::String& path, hxc::Reader& reader) {
  hxc::Data bytes;
  if (auto error = bytes.initWithReader(reader)) {
    return error;
  }
  path = hxc::String(bytes);
  return nullptr;
}

} // namespace

// Writes the font table, then the font cache, each as a count followed by its entries. No tags or
// entry lengths are written here, so the restore must read the same fields in the same order. The
// first failure ends the walk and leaves what was already written in the writer.
std::shared_ptr<hxc::BaseError<>> TypesetFontManager::serialiseTo(hxc::Writer& writer) const {
  // Held against the cache-reset thread, which empties the font cache walked here.
  std::lock_guard lock(_mutex);
  // The cast fixes the count at eight bytes whatever the width of size_t, as the restore reads a
  // uint64_t.
  if (hxc::writeBinary(static_cast<uint64_t>(_texFontTable.size()), writer)) {
    return hxc::makeError("TypesetFontManager::serialiseTo: Failed to serialise _texFontTable.size()");
  }
  for (auto const& [fontNumber, identifier] : _texFontTable) {
    // Written in the key's own type but read back as int32_t, so the two widths must stay equal.
    if (hxc::writeBinary(fontNumber, writer)) {
      return hxc::makeError("TypesetFontManager::serialiseTo: Failed to serialise _texFontTable font number");
    }
    if (auto error = identifier.serialiseTo(writer)) {
      return hxc::makeError(
          "TypesetFontManager::serialiseTo: Failed to serialise _texFontTable typeset font identifier", error);
    }
    if (auto error = writePath(identifier.fontPath, writer)) {
      return hxc::makeError("TypesetFontManager::serialiseTo: Failed to serialise _texFontTable font path", error);
    }
  }
  if (hxc::writeBinary(static_cast<uint64_t>(_fontCache.size()), writer)) {
    return hxc::makeError("TypesetFontManager::serialiseTo: Error writing table count");
  }
  for (auto const& [identifier, font] : _fontCache) {
    if (auto error = identifier.serialiseTo(writer)) {
      return hxc::makeError("TypesetFontManager::serialiseTo: Error writing font identifier", error);
    }
    if (auto error = writePath(identifier.fontPath, writer)) {
      return hxc::makeError("TypesetFontManager::serialiseTo: Error writing font path", error);
    }
    // A null cache entry is kept as flag 0 with nothing after it; flag 1 announces the font's
    // state.
    if (hxc::writeBinary(static_cast<uint8_t>(font ? 1 : 0), writer)) {
      return hxc::makeError("TypesetFontManager::serialiseTo: Error writing font null flag");
    }
    if (font) {
      if (auto error = font->serialiseTo(writer)) {
        return hxc::makeError("TypesetFontManager::serialiseTo: Error writing font state", error);
      }
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> TypesetFontManager::restoreFrom(hxc::Reader& reader) {
  // Covers both helpers below, which take no lock themselves.
  std::lock_guard lock(_mutex);
  // Both memos may name fonts or numbers that the snapshot replaces.
  _memoFontNumber = -1;
  _memoFontNumberFont.reset();
  _fontsByNumber.clear();
  // Raised before anything is read, so the number changes even when the restore then fails.
  _fontNumberGeneration.fetch_add(1, std::memory_order_acq_rel);
  _resetFontPairCache();
  // An error here returns before the font cache is touched.
  if (auto error = _restoreFontTable(reader)) {
    return error;
  }
  return _restoreFontCache(reader);
}

// Replaces the table outright. If reading fails at the third of five entries, the first two stay
// in it.
std::shared_ptr<hxc::BaseError<>> TypesetFontManager::_restoreFontTable(hxc::Reader& reader) {
  _texFontTable.clear();
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError("TypesetFontManager::restoreFrom: Failed to deserialise _texFontTable.size()");
  }
  // Nothing is reserved from the count: a damaged one fails when the input runs out.
  for (uint64_t index = 0; index < count; ++index) {
    auto [fontNumber, numberError] = hxc::readBinary<int32_t>(reader);
    if (numberError) {
      return hxc::makeError("TypesetFontManager::restoreFrom: Failed to deserialise _texFontTable font number");
    }
    TypesetFontIdentifier identifier;
    if (auto error = identifier.initWithReader(reader)) {
      return hxc::makeError(
          "TypesetFontManager::restoreFrom: Failed to deserialise _texFontTable typeset font identifier", error);
    }
    if (auto error = readPath(identifier.fontPath, reader)) {
      return hxc::makeError("TypesetFontManager::restoreFrom: Failed to deserialise _texFontTable font path", error);
    }
    _texFontTable[fontNumber] = std::move(identifier);
  }
  return nullptr;
}

// Updates the cache entry by entry instead of clearing it. With fonts 1, 2 and 3 cached and a
// snapshot holding 1 and 4, fonts 1 and 4 are restored, and 2 and 3 are erased at the end.
std::shared_ptr<hxc::BaseError<>> TypesetFontManager::_restoreFontCache(hxc::Reader& reader) {
  std::set<TypesetFontIdentifier> candidates;
  for (auto const& entry : _fontCache) {
    candidates.insert(entry.first);
  }
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError("TypesetFontManager::restoreFrom: Error reading table count");
  }
  for (uint64_t index = 0; index < count; ++index) {
    TypesetFontIdentifier identifier;
    if (auto error = identifier.initWithReader(reader)) {
      return hxc::makeError("TypesetFontManager::restoreFrom: Error reading font identifier", error);
    }
    if (auto error = readPath(identifier.fontPath, reader)) {
      return hxc::makeError("TypesetFontManager::restoreFrom: Error reading font path", error);
    }
    // Done only once the path is read, since the identifier serves as a key from here on.
    candidates.erase(identifier);
    auto [present, flagError] = hxc::readBinary<uint8_t>(reader);
    if (flagError) {
      return hxc::makeError("TypesetFontManager::restoreFrom: Error reading font null flag");
    }
    if (present == 0) {
      // Replaces even a live font cached under this identifier.
      _fontCache[identifier] = nullptr;
      continue;
    }
    // The font must exist before its state can be read into it. A null one ends the restore,
    // because the state that follows has no length here by which to skip it.
    std::shared_ptr<TypesetFont> font = _cachedFontWithIdentifier(identifier);
    if (!font) {
      std::ostringstream text;
      text << identifier;
      return hxc::makeError(hxc::String("TypesetFontManager::restoreFrom: Cached font was nil for identifier: '") +
                            hxc::String(text.str()) + "'");
    }
    if (auto error = font->restoreFrom(reader)) {
      return hxc::makeError("TypesetFontManager::restoreFrom: Error reading font state", error);
    }
    _fontCache[identifier] = std::move(font);
  }
  // Reached only when every entry was read, so a failed restore erases none of the leftover fonts.
  for (TypesetFontIdentifier const& identifier : candidates) {
    _fontCache.erase(identifier);
  }
  return nullptr;
}

} // namespace hxt
