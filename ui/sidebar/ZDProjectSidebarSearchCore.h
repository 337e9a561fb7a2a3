// The core's project search for the interface's files. (Qt's `foreach` macro, which would
// rewrite the result classes' operation of that name, is switched off for the whole build.)
#pragma once

#include "core/workspace/GlobalSearchController.h"
#include "core/workspace/GlobalSearchResult.h"
