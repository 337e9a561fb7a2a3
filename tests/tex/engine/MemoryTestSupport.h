// The main memory an initialisation run starts from, for tests of the allocators and of the
// node procedures built on them.
#pragma once

#include "tex/host/HXTexCore.h"

namespace hxt::test {

// The memory an initialisation run starts from: the five static glue specifications, one free
// block of 1000 words at 20, the barrier at 1020 and the static heads at the top.
inline void setUpInitexMemory(HXTexCore& core) {
  core.initStaticMemory();
}

} // namespace hxt::test
