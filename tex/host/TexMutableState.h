// hxt::TexMutableState, the engine's main state block: every variable of the TeX program (the
// fixed-size ntexstate bulk, the paged main memory, the string pool and the growable stacks),
// with the serialised form that engine snapshots are made of; and hxt::InitexMutableState, the
// second block with the hyphenation trie and the pattern tables.
//
// Ownership: one of each per engine core (HXTexCore::_state, _initexState), made at engine
// assembly, never replaced; a run initialises or restores them in place. Both are large
// (about 7 MB and 18 MB): they are made by create(), which maps them zero-filled without
// writing them (tex/host/ZeroedBlock.h).
// Threads: used only by the thread that runs the engine's job; serialiseTo and restoreFrom run
// inside a run, under the facade's run mutex.
//
// States: made (all zero, empty vectors) -> ready: safeInit (creates the string pool)
//         ready -> ready: restoreFrom (overwrites everything it reads; memory pages the image
//         does not mention keep their contents).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/engine/MemoryWord.h"
#include "tex/engine/NTexState.h"
#include "tex/engine/Sparsevector.h"
#include "tex/engine/constants/Nodes.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class StringPool;

class TexMutableState : public std::enable_shared_from_this<TexMutableState> {
public:
  using ErrorCallback = std::function<void(hxc::String const&)>;

  // A new state: the bulk all zeros, the vectors empty.
  static std::shared_ptr<TexMutableState> create();

  ~TexMutableState();
  TexMutableState(TexMutableState const&) = delete;
  TexMutableState& operator=(TexMutableState const&) = delete;

  // Creates the string pool and hands it the callback (the engine's fatal-error path).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(ErrorCallback errorCallback);

  // The bulk, then mem, free and was_free, the string pool, the five stacks (count u64, then
  // raw elements), and the hash extension's entries in use (bulk.hash_high equivalents, then as
  // many hash entries). logLength is not part of the form.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

  // The pages of main memory: every word up to mem_max lies in the fixed pages, so the engine
  // reaches a word as mem.fixedBase()[p] (marking the pages in use before an image is made).
  static constexpr int64_t kMainMemoryPages = (int64_t(mem_max) >> Sparsevector<memory_word>::pageShift) + 1;

  ntexstate bulk;
  // The names beyond the hash's own (positions after eqtb_size), zero-filled when made; entries
  // up to bulk.hash_high are in use, and only those are part of the serialised form.
  std::shared_ptr<EquivalentsExtension> hashExtension;
  Sparsevector<memory_word> mem{kMainMemoryPages};
  Sparsevector<uint8_t> free;
  Sparsevector<uint8_t> was_free;
  std::shared_ptr<StringPool> stringPool;
  std::vector<int32_t> param_stack;
  std::vector<TexFontRecord> fontStack;
  std::vector<in_state_record> input_stack;
  std::vector<InputFileRecord> inputFileStack;
  std::vector<memory_word> save_stack;
  uint64_t logLength = 0;

private:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseHashExtension(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreHashExtension(hxc::Reader& reader);
  template <typename T, typename... Args> friend std::shared_ptr<T> makeZeroedShared(Args&&...);
  // Leaves the bulk as its storage holds it: create() hands it zero-filled storage.
  TexMutableState();
};

// The hyphenation trie and the tables used while patterns are built (INITEX only), zero-filled
// when made. Filled by a format load or by \patterns in an initialisation run; never part of an
// engine image: a run restored from a snapshot uses the trie the engine already has.
struct InitexMutableState {
  // A new block, all zeros.
  static std::shared_ptr<InitexMutableState> create();

  two_halves trie[trie_size + 1];         // trie_link = rh, trie_char = b1, trie_op = b0
  uint8_t hyf_distance[trie_op_size + 1]; // 1..trie_op_size
  uint8_t hyf_num[trie_op_size + 1];
  uint16_t hyf_next[trie_op_size + 1];
  int32_t trie_op_hash[2 * trie_op_size + 1]; // -trie_op_size..trie_op_size, offset by size
  uint16_t trie_op_lang[trie_op_size + 1];
  uint16_t trie_op_val[trie_op_size + 1];
  uint16_t trie_c[trie_size + 1]; // 16-bit character codes
  uint16_t trie_o[trie_size + 1];
  int32_t trie_l[trie_size + 1];
  int32_t trie_r[trie_size + 1];
  int32_t trie_hash[trie_size + 1];
  bool trie_taken[trie_size + 1];
};

} // namespace hxt
