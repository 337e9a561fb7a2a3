#include "core/documents/UneditableDocumentCommonBackend.h"

#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zd {

void UneditableDocumentCommonBackend::safeInit(hxc::String const& path) {
  _path = path;
  _stamp = hxc::fileStamp(path);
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
