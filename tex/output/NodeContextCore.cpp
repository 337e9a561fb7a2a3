// hxt::NodeContextCore: the per-kind back-end font tables of one typesetter's node contexts.
#include "tex/output/NodeContextCore.h"

#include "tex/output/NodeContextFont.h"
#include "tex/output/NodeContextFontSource.h"

namespace hxt {

std::shared_ptr<NodeContextFont> NodeContextCore::FontTable::fontForOutputFont(
    std::shared_ptr<OutputFont> const& font, Maker const& maker) {
  if (!font) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _fonts.find(font.get());
  if (found != _fonts.end()) {
    return found->second.backendFont;
  }
  // Held across the making, so two threads never make the same back-end font twice.
  std::shared_ptr<NodeContextFont> made = maker ? maker(font) : nullptr;
  _fonts.emplace(font.get(), Entry{font, made});
  return made;
}

std::size_t NodeContextCore::FontTable::entryCount() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _fonts.size();
}

std::shared_ptr<hxc::BaseError<>> NodeContextCore::safeInit(
    std::shared_ptr<NodeContextFontSource> outputFontManager) {
  _outputFontManager = std::move(outputFontManager);
  return nullptr;
}

std::shared_ptr<NodeContextCore::FontTable> NodeContextCore::fontTableForCacheId(std::uint64_t cacheId) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::shared_ptr<FontTable>& table = _fontTables[cacheId];
  if (!table) {
    table = std::make_shared<FontTable>();
  }
  return table;
}

} // namespace hxt
