// hxt::TexMutableState: making the state block and its serialised form, the first piece of
// every engine image. Runs on the engine's run thread (or at engine assembly).
#include "tex/host/TexMutableState.h"

#include <cstring>
#include <vector>

#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Writer.h"
#include "tex/engine/StringPool.h"
#include "tex/host/ZeroedBlock.h"

namespace hxt {

namespace {

// A stack as its element count (u64) and the elements' raw bytes in one write.
template <typename T>
[[nodiscard]] std::shared_ptr<hxc::BaseError<>>
writeStack(std::vector<T> const& stack, hxc::Writer& writer, char const* sizeMessage,
           char const* blobMessage) {
  // The two writers signal in opposite ways: writeBinary answers an error, so true means failure,
  // while writeData answers true on success.
  if (hxc::writeBinary<uint64_t>(stack.size(), writer)) {
    return hxc::makeError(sizeMessage);
  }
  // An empty stack is its zero count alone. data() of an empty vector may be null, so it is not
  // handed to the writer.
  if (!stack.empty() && !writer.writeData(stack.data(), sizeof(T) * stack.size())) {
    return hxc::makeError(blobMessage);
  }
  return nullptr;
}

// Resizes the stack to exactly the stored count (new elements zero) and reads its bytes.
template <typename T>
[[nodiscard]] std::shared_ptr<hxc::BaseError<>>
readStack(std::vector<T>& stack, hxc::Reader& reader, char const* sizeMessage,
          char const* dataMessage) {
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError(sizeMessage);
  }
  // Read in bounded chunks so a corrupt count cannot make us allocate gigabytes before the
  // reader runs dry.
  constexpr uint64_t kChunk = (uint64_t(1) << 20) / sizeof(T);
  stack.clear();
  // The stack grows only as bytes arrive. With 16-byte elements a chunk is 65536 elements, so a
  // count of 100000 takes two rounds, of 65536 and 34464. A count of 0 skips the loop and leaves
  // the stack empty.
  for (uint64_t done = 0; done < count;) {
    uint64_t const n = std::min(kChunk, count - done);
    stack.resize(static_cast<size_t>(done + n), T{});
    // On failure the stack keeps the chunks read before, plus the chunk just added, whose contents
    // can't be relied on.
    if (!reader.readData(stack.data() + done, sizeof(T) * n)) {
      return hxc::makeError(dataMessage);
    }
    done += n;
  }
  return nullptr;
}

} // namespace

// The bulk is default-initialised: its bytes are the zero-filled mapping create() makes (padding
// included, which keeps images free of uninitialised bytes).
TexMutableState::TexMutableState() {}

// Makes the block and its hash extension as two separate zero-filled allocations. The string pool
// is still null here; safeInit has to run before the state can be serialised or restored, since
// both refuse a missing pool.
std::shared_ptr<TexMutableState> TexMutableState::create() {
  auto state = makeZeroedShared<TexMutableState>();
  state->hashExtension = makeZeroedShared<EquivalentsExtension>();
  return state;
}

// Needs no second step, unlike TexMutableState::create: the one zero-filled block is the whole
// object.
std::shared_ptr<InitexMutableState> InitexMutableState::create() {
  return makeZeroedShared<InitexMutableState>();
}

TexMutableState::~TexMutableState() = default;

// The pool is built in a local and stored only once it has initialised, so a failure leaves
// stringPool as it was.
std::shared_ptr<hxc::BaseError<>> TexMutableState::safeInit(ErrorCallback errorCallback) {
  auto pool = std::make_shared<StringPool>();
  if (auto error = pool->safeInit(std::move(errorCallback))) {
    return hxc::makeError("TexMutableState::safeInit: unable to initialise the string pool", error);
  }
  stringPool = std::move(pool);
  return nullptr;
}

// Writes the pieces one after another with no tags between them, so restoreFrom must read them in
// exactly this order; a piece added or moved here has to be added or moved there too. An error can
// come after earlier pieces have been written, so a failed image is incomplete and must be
// dropped.
std::shared_ptr<hxc::BaseError<>> TexMutableState::serialiseTo(hxc::Writer& writer) const {
  // The bulk goes out as raw memory, which ties an image to builds with the same layout of this
  // struct. It also carries hash_high, the count that the hash extension at the end of the image
  // depends on.
  if (!writer.writeData(&bulk, sizeof(bulk))) {
    return hxc::makeError("Unable to serialise the bulk of the ntexstate");
  }
  if (auto error = mem.serialiseTo(writer)) {
    return hxc::makeError("Unable to serialise main memory block", error);
  }
  if (auto error = free.serialiseTo(writer)) {
    return hxc::makeError("Unable to serialise free block", error);
  }
  if (auto error = was_free.serialiseTo(writer)) {
    return hxc::makeError("Unable to serialise was_free block", error);
  }
  if (!stringPool) {
    return hxc::makeError("Unable to serialise string pool",
                          hxc::makeError("TexMutableState::serialiseTo: no string pool"));
  }
  if (auto error = stringPool->serialiseTo(writer)) {
    return hxc::makeError("Unable to serialise string pool", error);
  }
  // The five stacks share one form and differ only in element type and messages. Their elements
  // are copied as bytes, so a pointer or an owning member in one of them would not survive the
  // round trip.
  if (auto error = writeStack(param_stack, writer, "Unable to serialise parameter stack size",
                              "Unable to serialise parameter stack blob")) {
    return error;
  }
  if (auto error = writeStack(fontStack, writer, "Unable to serialise font stack size",
                              "Unable to serialise font stack blob")) {
    return error;
  }
  if (auto error = writeStack(input_stack, writer, "Unable to serialise input stack size",
                              "Unable to serialise input stack blob")) {
    return error;
  }
  if (auto error = writeStack(inputFileStack, writer, "Unable to serialise input file stack size",
                              "Unable to serialise input file stack blob")) {
    return error;
  }
  if (auto error = writeStack(save_stack, writer, "Unable to serialise save stack size",
                              "Unable to serialise save stack blob")) {
    return error;
  }
  return serialiseHashExtension(writer);
}

// Writes only the entries in use, first those of eqtb, then those of hash. With hash_high at 3
// that is three memory_word values followed by three two_halves values. No count is written,
// because the reader takes it from the bulk.
std::shared_ptr<hxc::BaseError<>> TexMutableState::serialiseHashExtension(hxc::Writer& writer) const {
  int32_t const used = bulk.hash_high;
  // A full extension, used equal to hash_extra, is accepted. The extension must exist even when
  // used is 0.
  if (used < 0 || used > hash_extra || !hashExtension) {
    return hxc::makeError("Unable to serialise the hash extension",
                          hxc::makeError("TexMutableState::serialiseTo: hash_high out of range"));
  }
  // With nothing in use the piece takes no bytes at all, and the image ends with the save stack.
  if (used > 0 && (!writer.writeData(hashExtension->eqtb, sizeof(memory_word) * static_cast<size_t>(used)) ||
                   !writer.writeData(hashExtension->hash, sizeof(two_halves) * static_cast<size_t>(used)))) {
    return hxc::makeError("Unable to serialise the hash extension");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> TexMutableState::restoreHashExtension(hxc::Reader& reader) {
  // This is the hash_high that restoreFrom has just read with the bulk, not the one from before
  // the restore. It is checked before it sizes the reads below, since a damaged value would
  // otherwise run past the arrays.
  int32_t const used = bulk.hash_high;
  if (used < 0 || used > hash_extra || !hashExtension) {
    return hxc::makeError("Unable to deserialise the hash extension",
                          hxc::makeError("TexMutableState::restoreFrom: hash_high out of range"));
  }
  // The entries past hash_high keep what they held: each is set up again when it is handed out.
  if (used > 0 && (!reader.readData(hashExtension->eqtb, sizeof(memory_word) * static_cast<size_t>(used)) ||
                   !reader.readData(hashExtension->hash, sizeof(two_halves) * static_cast<size_t>(used)))) {
    return hxc::makeError("Unable to deserialise the hash extension");
  }
  return nullptr;
}

// Restores in place, piece by piece, with no rollback: after an error the pieces already read hold
// the image's values and the later ones still hold the old state. The caller can't go on with such
// a mixture and needs a complete restore first.
std::shared_ptr<hxc::BaseError<>> TexMutableState::restoreFrom(hxc::Reader& reader) {
  // Has to come first, as in serialiseTo; restoreHashExtension relies on the hash_high it brings
  // in.
  if (!reader.readData(&bulk, sizeof(bulk))) {
    return hxc::makeError("Unable to deserialise the bulk of the ntexstate");
  }
  if (auto error = mem.initWithReader(reader)) {
    return hxc::makeError("Unable to deserialise main memory block", error);
  }
  if (auto error = free.initWithReader(reader)) {
    return hxc::makeError("Unable to deserialise free block", error);
  }
  if (auto error = was_free.initWithReader(reader)) {
    return hxc::makeError("Unable to deserialise was_free block", error);
  }
  // The pool is refilled, not made, here, so safeInit must have succeeded on this state
  // beforehand.
  if (!stringPool) {
    return hxc::makeError("Unable to deserialise string pool",
                          hxc::makeError("TexMutableState::restoreFrom: no string pool"));
  }
  if (auto error = stringPool->restoreFrom(reader)) {
    return hxc::makeError("Unable to deserialise string pool", error);
  }
  // readStack clears each stack before filling it, so nothing of the run before the restore is
  // left on them, even when the stored count is smaller.
  if (auto error = readStack(param_stack, reader, "Unable to deserialise parameter stack size",
                             "Unable to deserialise parameter stack data")) {
    return error;
  }
  if (auto error = readStack(fontStack, reader, "Unable to deserialise font stack size",
                             "Unable to deserialise font stack data")) {
    return error;
  }
  if (auto error = readStack(input_stack, reader, "Unable to deserialise input stack size",
                             "Unable to deserialise input stack blob")) {
    return error;
  }
  if (auto error = readStack(inputFileStack, reader, "Unable to deserialise input file stack size",
                             "Unable to deserialise input file stack blob")) {
    return error;
  }
  if (auto error = readStack(save_stack, reader, "Unable to deserialise save stack size",
                             "Unable to deserialise save stack blob")) {
    return error;
  }
  // Comes last to match the order of writing; its result is the result of the whole restore.
  return restoreHashExtension(reader);
}

} // namespace hxt
