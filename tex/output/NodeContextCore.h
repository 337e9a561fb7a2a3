// hxt::NodeContextCore: the back-end font tables shared by the node contexts of one typesetter,
// one table per context kind, over the typesetter's output font manager.
//
// Thread safety: contexts of one core draw on several threads at once. The core's mutex guards
// its map of tables; each table's mutex guards its fonts and is held while a missing back-end
// font is made, so no font is ever made twice for one kind. Lock order: core, then table (the
// core never holds its own mutex while calling into a table).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"

namespace hxt {

class NodeContextFont;
class NodeContextFontSource;
class OutputFont;

class NodeContextCore {
public:
  // The back-end fonts of one context kind, keyed by output font object. Entries are never
  // removed; a null back-end font records a failed creation, which is not tried again.
  class FontTable {
  public:
    using Maker = std::function<std::shared_ptr<NodeContextFont>(std::shared_ptr<OutputFont> const&)>;

    // The entry for the font, made with the maker (under the table's mutex) when missing.
    // A null font has no entry and answers null.
    [[nodiscard]] std::shared_ptr<NodeContextFont> fontForOutputFont(
        std::shared_ptr<OutputFont> const& font, Maker const& maker);
    [[nodiscard]] std::size_t entryCount() const;

  private:
    struct Entry {
      // Held so the key (the font's address, its uniqueId) can never be reused by another
      // font while the entry exists, a failed (null) entry included.
      std::shared_ptr<OutputFont> outputFont;
      std::shared_ptr<NodeContextFont> backendFont;
    };

    mutable std::mutex _mutex;
    std::map<OutputFont const*, Entry> _fonts;
  };

  // Keeps the manager; a null manager makes a core whose contexts draw no characters.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<NodeContextFontSource> outputFontManager);

  // The table for the context kind, made empty on first request and kept for the core's life.
  [[nodiscard]] std::shared_ptr<FontTable> fontTableForCacheId(std::uint64_t cacheId);
  [[nodiscard]] std::shared_ptr<NodeContextFontSource> const& outputFontManager() const {
    return _outputFontManager;
  }

private:
  std::mutex _mutex;
  std::map<std::uint64_t, std::shared_ptr<FontTable>> _fontTables;
  std::shared_ptr<NodeContextFontSource> _outputFontManager;
};

} // namespace hxt
