// The process's C allocator (glibc's malloc) as a long-running program steers it: blocks of a
// megabyte and more in mappings of their own, freed memory given back to the system on request,
// and the allocator's own counts of what it holds.
//
// Why the steering: left to itself, glibc raises the size from which a block gets a mapping of
// its own to that of the last such block freed (up to 32 MiB), and lets each arena keep twice
// that unused at its end; every thread that allocates has an arena. A program that makes buffers
// of megabytes for a moment on several threads (a large document's text encoded for each live
// run, autosaves) then takes them from the arenas, and what they leave there stays resident, arena
// by arena, interleaved with the blocks that live on. Freed memory inside an arena (not at its
// end) goes back to the system only when asked (returnFreeMemoryToSystem).
//
// Any thread. The settings and the counts are the whole process's.
#pragma once

#include <cstdint>

namespace hxc {

// A block of this many bytes or more gets a mapping of its own, returned to the system when it
// is freed; an arena keeps at most twice this unused at its end.
inline constexpr uint64_t kOwnMappingBlockBytes = uint64_t(1) << 20;

// Fixes the two sizes above for the rest of the process (glibc then stops moving them). Call
// early, before the threads start; calling again changes nothing.
void configureAllocatorForLargeTransientBlocks();

// One arena for every thread, for the rest of the process: for a program whose threads take turns
// at the work (a command-line typeset: the engine's thread runs while the main one waits for it),
// so that what one thread leaves free serves the next instead of staying resident in an arena of
// its own. Call early, before the threads start.
void useOneArenaForAllThreads();

// Gives back to the system every whole page that the allocator holds free, in every arena.
// Takes each arena's lock in turn while it works (some milliseconds with hundreds of megabytes
// in use): for a quiet moment, off the main thread. Answers whether any memory went back.
bool returnFreeMemoryToSystem();

struct AllocatorFigures {
  // Bytes of the blocks in use, those in mappings of their own included.
  uint64_t usedBytes = 0;
  // Bytes the arenas hold free (resident or not).
  uint64_t freeHeldBytes = 0;
};

// The allocator's counts now, summed over its arenas.
[[nodiscard]] AllocatorFigures allocatorFigures();

} // namespace hxc
