// hxt::PathRewrites: the default rewrites of a typesetter configuration.
#include "tex/files/PathRewrites.h"

#include "tex/host/Tex.h"

namespace hxt {

PathRewrites PathRewrites::defaultPathRewrites(bool unicodeMode) {
  PathRewrites rewrites;
  if (!unicodeMode) {
    return rewrites;
  }
  // Original and variant are joined to the same folder, so keys and values are both full paths.
  // PathRewrites::find compares exactly, and a bare "inputenc.sty" as key would not match a full
  // candidate path.
  hxc::String const texFolder = hxc::String(Tex::packfilePath).stringByAppendingPathComponent("tex");
  for (auto const& [original, variant] : kUnicodeVariants) {
    rewrites.add(texFolder.stringByAppendingPathComponent(original),
                 texFolder.stringByAppendingPathComponent(variant));
  }
  return rewrites;
}

} // namespace hxt
