// zd::sandbox::DocumentStore: the process's store and the paths under its mount.
#include "platform/sandbox/DocumentStore.h"

#include <mutex>

namespace zd::sandbox {

namespace {

std::mutex storeMutex;
std::shared_ptr<DocumentStore> processStore; // guarded by storeMutex

} // namespace

void setDocumentStore(std::shared_ptr<DocumentStore> store) {
  std::lock_guard<std::mutex> lock(storeMutex);
  processStore = std::move(store);
}

std::shared_ptr<DocumentStore> documentStore() {
  std::lock_guard<std::mutex> lock(storeMutex);
  return processStore;
}

std::optional<DocumentPath> documentPathUnder(hxc::String const& mount, hxc::String const& path) {
  if (mount.length() == 0 || !mount.hasPrefix(hxc::String("/")) || !path.hasPrefix(hxc::String("/"))) {
    return std::nullopt;
  }
  auto const mountParts = mount.pathComponents();
  auto const parts = path.pathComponents();
  // Both begin with "/"; the document's id and its name follow the mount's components.
  if (parts.size() < mountParts.size() + 2) {
    return std::nullopt;
  }
  for (size_t i = 0; i < mountParts.size(); ++i) {
    if (!(parts[i] == mountParts[i])) {
      return std::nullopt;
    }
  }
  DocumentPath document;
  document.id = parts[mountParts.size()];
  for (size_t i = mountParts.size(); i < parts.size(); ++i) {
    if (parts[i] == hxc::String("..") || parts[i] == hxc::String(".") || parts[i].length() == 0) {
      return std::nullopt;
    }
    if (i > mountParts.size()) {
      document.relative = document.relative.length() == 0 ? parts[i] : document.relative.stringByAppendingPathComponent(parts[i]);
    }
  }
  return document;
}

hxc::String hostPathOf(hxc::String const& path) {
  auto const store = documentStore();
  if (!store) {
    return path;
  }
  auto const document = documentPathUnder(store->mountPoint(), path);
  if (!document) {
    return path;
  }
  auto const [hosts, error] = store->hostPaths({document->id});
  auto const found = hosts.find(document->id);
  if (error || found == hosts.end() || found->second.length() == 0) {
    return path;
  }
  // The document's folder under the mount holds the document under its own name: the path
  // below that folder goes below the folder that holds the document outside.
  hxc::String const folder = found->second.stringByDeletingLastPathComponent();
  return (folder.length() > 0 ? folder : hxc::String("/")).stringByAppendingPathComponent(document->relative);
}

} // namespace zd::sandbox
