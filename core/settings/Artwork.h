// zd::Artwork: the interface's named pictures as the core reaches them, for core objects that
// carry an icon of their own (the outline's markers). A picture is named by its accessor in the
// interface's artwork catalogue ("tocMarkerAbstract", "citationsMarkerGeneric"). The interface
// sets the lookup once it has its artwork; until then, and for a name the lookup does not know,
// a picture is null.
//
// Threads: any. The lookup is set and read under one mutex and is called without it, so it must
// itself allow any thread.
#pragma once

#include <functional>
#include <memory>

#include "common/core/String.h"

namespace zd {

class Image;

class Artwork {
public:
  using Lookup = std::function<std::shared_ptr<Image>(hxc::String const& name)>;

  Artwork() = delete;

  // Replaces the lookup (an empty one answers null for every name).
  static void setLookup(Lookup lookup);
  [[nodiscard]] static std::shared_ptr<Image> imageNamed(hxc::String const& name);
};

} // namespace zd
