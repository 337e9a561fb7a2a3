// Fixed facts about the application (version texts, the platform's name, the build-script
// extension, the object placeholder) and two small services: splitting a list of paths typed
// by the user, and waiting in the run loop for an asynchronous completion.
//
// Free functions; any thread (startRunLoop blocks its caller until the matching stop).
#pragma once

#include <vector>

#include "common/core/String.h"

namespace zd {

// U+FFFC, which the text system puts where an attachment sits.
[[nodiscard]] char32_t ZDObjectPlaceholderCharacter();
[[nodiscard]] hxc::String ZDObjectPlaceholderString();

[[nodiscard]] hxc::String platformDisplayName();
// "<version> (<build>)", both given by the build.
[[nodiscard]] hxc::String versionString();
// "Zendri <platform> v<version (build)>".
[[nodiscard]] hxc::String zendriPlatformVersionString();
// "© <first year>-<this year> <maker>".
[[nodiscard]] hxc::String shortCopyrightString();
[[nodiscard]] hxc::String zendriBuildScriptExtension();

// Splits on the first of ",", ";" and ":" whose split does not give exactly one piece (empty
// pieces dropped, nothing trimmed); a single path stays one entry, "" gives none.
[[nodiscard]] std::vector<hxc::String> pathsFromPathString(hxc::String const& paths);

// Waits until the matching stopRunLoop (a stop that came first lets the start return at once);
// the main thread keeps serving the application queue meanwhile.
void startRunLoop();
void stopRunLoop();

} // namespace zd
