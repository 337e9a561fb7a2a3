// zd::ArtworkManager: the interface's bitmap artwork. Named images are PNG files under the
// application's artwork folder ("artwork-osx" among its resources), loaded at the pixel scale N
// of the screen ("<name>.png" for N below 2, "<name>@<N>x.png" otherwise, sized in points as
// pixels divided by N) and then kept for the life of the process; file icons come from the
// file's extension, then from the desktop's icon theme, then our own unknown-file icon.
//
// One process-wide instance (globalManager), made on first use from any thread; a missing
// artwork folder is reported once when it is made (checkArtworkFolder gives the error to the
// start-up code) and then every named image is simply empty. Its invariants:
//   1. the cache only grows: an entry is added once, for an image that loaded, and never
//      replaced, so every caller of a name shares one decoded picture;
//   2. N is fixed at the first image creation (a screen scale truncated toward zero, and 1 when
//      there is no screen yet and the scale reads 0) and never changes afterwards;
//   3. a name whose file is missing is looked for on disk again at every request, and logged at
//      the first miss only.
// The cache and the miss log are guarded by one mutex, so images may be asked for from any
// thread; iconForFile's theme lookup runs on the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zd {

class Image;

class ArtworkManager {
public:
  // The process-wide manager over the application's artwork folder; never null.
  [[nodiscard]] static ArtworkManager* globalManager();

  // A manager over the given folder; pixelScale 0 takes the screen's scale at the first image.
  explicit ArtworkManager(hxc::String artworkFolderPath, int64_t pixelScale = 0);

  // Null when the artwork folder is there; else the error that names it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> checkArtworkFolder() const;
  [[nodiscard]] hxc::String const& artworkFolderPath() const { return _artworkFolderPath; }

  // The cached image, or a newly loaded one (then cached), or null.
  [[nodiscard]] std::shared_ptr<Image> imageNamed(hxc::String const& name);
  // A newly loaded image, not cached, or null.
  [[nodiscard]] std::shared_ptr<Image> createImageNamed(hxc::String const& name);

  // The main screen's pixels per point; 0 when there is no screen (or no application) yet.
  [[nodiscard]] static double screenScale();
  // The file scale N of a screen scale: truncated toward zero, at least 1.
  [[nodiscard]] static int64_t pixelScaleForScreenScale(double scale);
  // N, fixed by the first call (see invariant 2).
  [[nodiscard]] int64_t pixelScale();

  // The icon of a document model or image kind for the extension (any case), or null.
  [[nodiscard]] std::shared_ptr<Image> iconForFileExtension(hxc::String extension);
  // iconForFileExtension of the path's extension, else the desktop's icon for the file (a new
  // image each call, main thread), else unknownFileIcon.
  [[nodiscard]] std::shared_ptr<Image> iconForFile(hxc::String path);

  // The picture of an accessor's name ("tocMarkerAbstract"), or null for a name with no accessor.
  // The core reaches the artwork through this (zd::Artwork), set up with the process-wide manager.
  [[nodiscard]] std::shared_ptr<Image> imageForAccessorName(hxc::String const& name);

  // The named images, one accessor per picture ("modules/<folder>/osx-<name>").
#define ZD_ARTWORK(name, folder)                                                                   \
  [[nodiscard]] std::shared_ptr<Image> name() {                                                    \
    return imageNamed(hxc::String("modules/" folder "/osx-" #name));                               \
  }
#include "ui/resources/ArtworkNames.def"
#undef ZD_ARTWORK

private:
  hxc::String const _artworkFolderPath;
  int64_t _pixelScale;
  std::once_flag _pixelScaleOnce;
  std::mutex _mutex;
  std::map<hxc::String, std::shared_ptr<Image>> _cache; // guarded by _mutex
  std::set<hxc::String> _reportedMissing;               // guarded by _mutex
};

} // namespace zd
