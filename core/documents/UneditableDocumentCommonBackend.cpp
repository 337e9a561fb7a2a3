#include "core/documents/UneditableDocumentCommonBackend.h"

#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zd {

void UneditableDocumentCommonBackend::safeInit(hxc::String const& path) {
  _path = path;
  auto [date, known] = hxc::fileModificationDate(path);
  _modificationDate = known && date > 0 ? static_cast<uint64_t>(date) : 0;
}

void UneditableDocumentCommonBackend::saveUnsavedChangesCompletion(
    std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) {
  if (completion) {
    hxc::QueueManager::applicationQueue()->dispatch([completion = std::move(completion)] { completion(nullptr); });
  }
}

void UneditableDocumentCommonBackend::closeDocumentCompletion(std::function<void(bool)> completion) {
  if (completion) {
    hxc::QueueManager::applicationQueue()->dispatch([completion = std::move(completion)] { completion(true); });
  }
}

} // namespace zd
