// The route a project's typesetting takes (our engine, the installed distribution, the cloud or a
// build script; the engine, its mode and the bibliography program), read from a sensed
// configuration, and the two routes a user can force in place of sensing. Plain functions of
// their arguments; callable on any queue that owns the settings it is given.
#pragma once

#include <memory>

#include "common/core/String.h"
#include "core/typeset/TypesetVocabulary.h"

namespace zd {

class TypesetConfig;
class TypesetSettings;
class TypesetTraits;

enum class TypesetRouteKind { BuiltInEngine, InstalledDistribution, Cloud, BuildScript };

// What a configuration does with the project, in the terms a user compares routes by.
struct TypesetRoute {
  TypesetRouteKind kind = TypesetRouteKind::BuiltInEngine;
  TypesetEngine engine = TypesetEngineZendriTeX;
  bool unicode = false; // the engine reads Unicode input (our engine's Unicode mode, XeTeX, LuaTeX)
  // The program the bibliography runs go through; BibliographyEngineAutoSense when the
  // configuration has no bibliography runs.
  BibliographyEngine bibliography = BibliographyEngineAutoSense;

  [[nodiscard]] static TypesetRoute ofConfiguration(TypesetConfig const& config);
  // One line, e.g. "installed distribution, pdfTeX, 8-bit, bibliography by Biber".
  [[nodiscard]] hxc::String description() const;
  bool operator==(TypesetRoute const&) const = default;
};

// The routes a tool or a user forces instead of the sensed one.
enum class TypesetRouteOverride {
  Sensed,                // leave the settings as the project has them: sensing decides
  BuiltInEngine,         // our engine, in the mode the document needs, with our BibTeX and index processor
  InstalledDistribution, // the installed distribution, with the engine and programs sensing picks there
};

// Sets `settings` for `route`. `sensed` are the root's typesetting traits (null before its first
// parse): for the built-in engine they give the Unicode mode and the bibliography and index runs,
// which a route chosen by hand keeps.
void overrideTypesetRoute(TypesetSettings& settings, TypesetRouteOverride route,
                          std::shared_ptr<TypesetTraits> const& sensed);

} // namespace zd
