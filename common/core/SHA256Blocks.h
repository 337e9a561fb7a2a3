// The SHA-256 block functions behind hxc::SHA2Stream: a portable one, and on x86 one built on the
// processor's SHA instructions, which a stream takes where the processor has them (the choice is
// made once per process). Both run the compression over many 64-byte blocks per call, the chaining
// words kept in registers from one block to the next.
//
// Only SHA2Stream, its tests and its benchmarks include this header: SHA256PathOverride is how a
// test digests the same bytes through both functions on one machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hxc {

// Compresses `count` consecutive 64-byte blocks at `blocks` (any alignment) into the eight
// chaining words `hash` (A to H).
using SHA256BlockFunction = void (*)(uint32_t* hash, uint8_t const* blocks, size_t count);

void sha256PortableBlocks(uint32_t* hash, uint8_t const* blocks, size_t count);

// Whether this processor has the SHA instructions and the SSE4.1 shuffles sha256InstructionBlocks
// needs; always false on a processor other than x86.
bool sha256ProcessorHasInstructions();

#if defined(__x86_64__) || defined(__i386__)
// Only where sha256ProcessorHasInstructions() (elsewhere it stops with an illegal instruction).
void sha256InstructionBlocks(uint32_t* hash, uint8_t const* blocks, size_t count);
#endif

enum class SHA256Path {
  Automatic,   // the instructions where the processor has them, else the portable function
  Portable,    // the portable function everywhere
  Instructions // the instructions; where the processor lacks them, the portable function
};

// The block function a SHA-256 stream made now on this thread takes (a stream keeps the one it
// was made with).
SHA256BlockFunction sha256BlockFunction();

// While one lives, the SHA-256 streams made on its thread take the given path. For the tests and
// benchmarks; nests.
class SHA256PathOverride {
public:
  explicit SHA256PathOverride(SHA256Path path);
  ~SHA256PathOverride();
  SHA256PathOverride(SHA256PathOverride const&) = delete;
  SHA256PathOverride& operator=(SHA256PathOverride const&) = delete;

private:
  SHA256Path _previous;
};

} // namespace hxc
