// HXT_INLINE_ACCESSOR: marks the engine's smallest and most called accessors of its state (a
// word of main memory, the link and info fields, the equivalents' fields, token reference
// counts) and the inline paths taken once or more per token (the token reader's, the input
// stack's push and pop, the one-word allocator's). Clang at -O1 with the sanitizers' checks (the
// sanitised builds compile the engine so) prices each above its inlining threshold and calls
// them out of line, which a sanitised run of a LaTeX document pays for millions of times; the
// mark has them inlined there. Optimised builds without sanitizers inline them anyway, and
// unoptimised builds keep their calls.
#pragma once

#if defined(__clang__) && defined(__OPTIMIZE__)
#define HXT_INLINE_ACCESSOR [[gnu::always_inline]]
#else
#define HXT_INLINE_ACCESSOR
#endif
