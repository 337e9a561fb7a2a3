// The string table files among the application's resources: which files serve a locale, and
// reading one. A locale's own table is "<language>_<REGION>.lproj/Localizable.json", then
// "<language>.lproj/Localizable.json"; "Localizable.json" at the top serves every locale. Each
// file is a JSON dictionary from "ZD:<key>" to the translation. Stateless; any thread.
#pragma once

#include <map>
#include <vector>

#include "common/core/String.h"

namespace zd {

// The relative names to try, most specific first, for a POSIX locale name such as
// "de_CH.UTF-8@euro"; "C", "POSIX" and the empty name have only the shared table.
[[nodiscard]] std::vector<hxc::String> stringTableNamesForLocale(hxc::String const& locale);

// The locale whose messages the user reads: the first set of LC_ALL, LC_MESSAGES and LANG.
[[nodiscard]] hxc::String userMessagesLocale();

// The string members of the JSON dictionary in the file; empty when the file is missing or does
// not read as a dictionary (non-string members are skipped).
[[nodiscard]] std::map<hxc::String, hxc::String> readStringTableFile(hxc::String const& path);

} // namespace zd
