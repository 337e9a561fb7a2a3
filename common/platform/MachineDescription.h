// The machine and operating-system descriptions that the error log's header prints: the
// kernel's machine class (uname) and a human-readable system version built from
// /etc/os-release and the kernel release.
//
// Stateless; any thread. Files are read afresh at each call.
#pragma once

#include <string_view>

#include "common/core/String.h"

namespace hxc {

// The kernel's machine class, for example "x86_64"; empty when the kernel does not say.
[[nodiscard]] String platformMachineClass();

// "<system name> (Linux <kernel release>)", for example
// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)". The system name comes from
// /etc/os-release, or /usr/lib/os-release when that is missing; without either the result is
// "Linux <kernel release>".
[[nodiscard]] String platformOSVersionDescription();

// The system name an os-release text gives: PRETTY_NAME, else NAME and VERSION joined by a
// blank, else NAME; empty when none is set. Values may be bare or quoted with ' or " (with
// the shell's backslash escapes inside double quotes); lines starting with '#' are comments.
[[nodiscard]] String osReleaseSystemName(std::string_view osReleaseText);

} // namespace hxc
