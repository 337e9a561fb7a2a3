// The process environment and its neighbours: the environment as a map, a variable of the
// user's login shell, the computer name, and the SIGPIPE switch for network threads.
//
// Stateless except the computer name, which is worked out once per process under a once-only
// initialiser and then shared read-only. Every function may run on any thread;
// environmentVariableValueForKey blocks its caller while a shell runs (use a background queue).
#pragma once

#include <map>

#include "common/core/String.h"

namespace hxc {

// Every variable the process has, name to value. Values are read as UTF-8, or as ISO Latin 1
// where the bytes are not UTF-8, so no variable is lost; entries without '=' are left out.
[[nodiscard]] std::map<String, String> processEnvironment();

// The variable's value in the user's login shell: "/bin/bash" sources "$HOME/.bash_profile"
// and prints the variable, whose name travels as the shell's argument, never as script text.
// The answer is trimmed of white space and line breaks. A variable that neither the inherited
// environment nor the profile sets, a name that is not a shell name ([A-Za-z_][A-Za-z0-9_]*),
// and a shell that cannot be started all give the empty String.
[[nodiscard]] String environmentVariableValueForKey(String const& key);

// environmentVariableValueForKey("PATH").
[[nodiscard]] String pathEnvironmentVariable();

// The host's name (gethostname, else uname), fixed at first use; "default" when there is none,
// after writing "computerName(): unable to determine computer name" to hxc::cerr.
[[nodiscard]] String const& computerName();

// Sets SIGPIPE to be ignored. The disposition belongs to the whole process: afterwards a write
// to a broken pipe or socket fails with EPIPE on every thread instead of ending the process.
// Child tasks (ZDTask) start with the default disposition all the same.
void ignoreSigPipeThisThread();

// True for names of the form [A-Za-z_][A-Za-z0-9_]*, the only ones a shell can look up.
[[nodiscard]] bool isShellVariableName(String const& name);

} // namespace hxc
