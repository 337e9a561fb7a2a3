/*
 * Holds the process-wide link in a function-local static, with one mutex guarding both its
 * replacement and its reading.
 */
#include "core/documents/DocumentLinks.h"

#include <mutex>

namespace zd {

namespace {

std::mutex& documentApplicationLinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<DocumentApplicationLink>& documentApplicationLinkSlot() {
  static std::shared_ptr<DocumentApplicationLink> link;
  return link;
}

} // namespace

void DocumentApplicationLink::setShared(std::shared_ptr<DocumentApplicationLink> link) {
  std::lock_guard<std::mutex> lock(documentApplicationLinkMutex());
  // A replaced link may be destroyed here, under the lock, so its destructor must not call back
  // into either method.
  documentApplicationLinkSlot() = std::move(link);
}

std::shared_ptr<DocumentApplicationLink> DocumentApplicationLink::shared() {
  std::lock_guard<std::mutex> lock(documentApplicationLinkMutex());
  // The copy is made before the lock goes, so the caller's link outlives a later replacement.
  return documentApplicationLinkSlot();
}

} // namespace zd
