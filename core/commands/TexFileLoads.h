// zd::TexFileLoads: what a class or package file loads whatever the document and the engine
// are: the packages it requires, the class it builds on, the files it inputs and the options it
// passes to packages, read from its text in the order they stand.
//
// The file is read as text only, never run. Only what stands at the file's top level counts:
// outside braces (the argument of \DeclareOption, \IfFileExists, \bool_if:NTF ... loads only
// sometimes), and outside any conditional (\ifxetex ... \fi loads for one engine only, and both
// branches are passed over), but for a switch the file declares itself (\newif): the branch its
// value takes is read, the value being false, or what the file sets at its top level and in the
// options it is given (\DeclareOption{biber}{\fallBackToBibtexfalse}, at \ProcessOptions). The braces of the hooks that run once the class or the preamble
// has been read (\AtEndOfClass, \AtEndOfPackage, \AtBeginDocument, \AtEndPreamble, \AddToHook)
// are no condition and are read through. \endinput at the top level ends the reading.
//
// A value type; scan() is a plain function of its text, callable on any thread.
#pragma once

#include <string_view>
#include <vector>

#include "common/core/String.h"

namespace zd {

struct TexFileLoad {
  enum class Kind : int32_t {
    Package = 0,        // \RequirePackage, \usepackage, \RequirePackageWithOptions
    Class = 1,          // \LoadClass, \LoadClassWithOptions
    Input = 2,          // \input{file} or \input file
    PassedOptions = 3,  // \PassOptionsToPackage{options}{packages}
  };
  Kind kind = Kind::Package;
  // The names as written (trimmed), one per package of a list.
  std::vector<hxc::String> names;
  // The bracketed options of a load, or the options passed; empty when none.
  hxc::String options;

  bool operator==(TexFileLoad const&) const = default;
};

struct TexFileLoads {
  std::vector<TexFileLoad> loads;

  // The top-level loads of a file's text (bytes in any ASCII-compatible encoding), loaded with
  // the options given (the names of a class's or package's options, as the document passes
  // them): at \ProcessOptions the options the file declared and was given set its switches.
  [[nodiscard]] static TexFileLoads scan(std::string_view text, std::vector<std::string> const& options = {});
};

} // namespace zd
