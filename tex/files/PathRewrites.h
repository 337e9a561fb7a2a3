// hxt::PathRewrites, the exact-path substitutions of the search paths: a candidate path that is
// a key is looked up under its mapped path instead.
//
// A plain value: copied into the search paths at configuration time and never changed there, so
// reading it from several threads at once is safe.
#pragma once

#include <cstddef>
#include <map>
#include <utility>

#include "common/core/String.h"

namespace hxt {

class PathRewrites {
public:
  using Map = std::map<hxc::String, hxc::String>;

  // The engine's own Unicode variants of the distribution's packages, served from the packed
  // tree's "tex" folder beside the originals: the input-encoding package and the font-selection
  // package (whose original accepts only the XeTeX and LuaTeX engines).
  static constexpr char const kInputencName[] = "inputenc.sty";
  static constexpr char const kUnicodeInputencName[] = "zendritex-unicode-inputenc.sty";
  static constexpr char const kFontspecName[] = "fontspec.sty";
  static constexpr char const kUnicodeFontspecName[] = "zendritex-unicode-fontspec.sty";
  // Each original's name with the name of our variant, in the order above.
  static constexpr std::pair<char const*, char const*> kUnicodeVariants[] = {
      {kInputencName, kUnicodeInputencName}, {kFontspecName, kUnicodeFontspecName}};

  PathRewrites() = default;
  explicit PathRewrites(Map entries) : _entries(std::move(entries)) {}

  // Empty without the Unicode-mode flag; with it, each of the packed tree's originals of
  // kUnicodeVariants maps to our variant in the same folder ("inputenc.sty" to
  // "zendritex-unicode-inputenc.sty"). Built anew on every call.
  [[nodiscard]] static PathRewrites defaultPathRewrites(bool unicodeMode);

  // A later rewrite of the same path replaces the earlier one.
  void add(hxc::String const& from, hxc::String const& to) { _entries.insert_or_assign(from, to); }
  // The path to use instead of the candidate when it is a key (compared exactly), else null.
  [[nodiscard]] hxc::String const* find(hxc::String const& candidate) const {
    auto found = _entries.find(candidate);
    return found == _entries.end() ? nullptr : &found->second;
  }

  [[nodiscard]] bool empty() const { return _entries.empty(); }
  [[nodiscard]] std::size_t size() const { return _entries.size(); }
  [[nodiscard]] Map const& entries() const { return _entries; }

private:
  Map _entries;
};

} // namespace hxt
