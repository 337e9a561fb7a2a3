// The core's project search for the interface's files: its result classes have an operation
// named `foreach`, which Qt defines as a macro; the macro is set aside while they are declared.
#pragma once

#ifdef foreach
#pragma push_macro("foreach")
#undef foreach
#include "core/workspace/GlobalSearchController.h"
#include "core/workspace/GlobalSearchResult.h"
#pragma pop_macro("foreach")
#else
#include "core/workspace/GlobalSearchController.h"
#include "core/workspace/GlobalSearchResult.h"
#endif
