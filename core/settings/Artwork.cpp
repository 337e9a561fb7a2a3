// zd::Artwork: the lookup of the interface's named pictures.
#include "core/settings/Artwork.h"

#include <mutex>

namespace zd {

namespace {

// Holds one process-wide picture lookup behind a mutex and answers each name through a copy of it.
std::mutex& artworkLookupMutex() {
  static std::mutex mutex;
  return mutex;
}

Artwork::Lookup& artworkLookup() {
  static Artwork::Lookup lookup;
  return lookup;
}

} // namespace

void Artwork::setLookup(Lookup lookup) {
  std::lock_guard<std::mutex> lock(artworkLookupMutex());
  artworkLookup() = std::move(lookup);
}

std::shared_ptr<Image> Artwork::imageNamed(hxc::String const& name) {
  Lookup lookup;
  {
    std::lock_guard<std::mutex> lock(artworkLookupMutex());
    // Calling a copy after unlocking lets the lookup itself call setLookup or imageNamed without
    // deadlock.
    lookup = artworkLookup();
  }
  return lookup ? lookup(name) : nullptr;
}

} // namespace zd
