// hxt::Tex, the engine. For now only what file access and fonts need of it: the folder under
// which the packed TeX tree is served.
#pragma once

namespace hxt {

class Tex {
public:
  // The file-system proxy serves the packed TeX tree under this folder; search-path folder lists,
  // the Unicode input-encoding rewrite and the font fallback are built on it.
  static constexpr char const packfilePath[] = "/hxtpackfile/";
};

} // namespace hxt
