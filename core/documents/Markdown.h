// A self-contained Markdown parser: it reads a byte buffer block by block and span by span and
// drives a table of renderer callbacks, which append their output to another byte buffer. Only
// ASCII bytes have syntactic meaning; UTF-8 sequences pass through untouched. Plain procedural
// code over growable byte buffers; every call of markdown() owns its state, so calls on different
// buffers may run on any threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zd::md {

// A growable byte buffer. A buffer with step 0 is a view on someone else's bytes: it never
// grows and bufrelease leaves it alone.
struct buf {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t asize = 0;
  size_t unit = 0;
  int ref = 0;
};

[[nodiscard]] buf* bufnew(size_t step);
[[nodiscard]] int bufgrow(buf* buffer, size_t needed);
void bufput(buf* buffer, void const* bytes, size_t length);
void bufputs(buf* buffer, char const* text);
void bufputc(buf* buffer, char byte);
void bufrelease(buf* buffer);
[[nodiscard]] int bufcasecmp(buf const* a, buf const* b);
[[nodiscard]] int bufcmps(buf const* a, char const* text);

// A growable array of fixed-size items, and one of buffer pointers; both grow by one slot.
struct md_array {
  void* items = nullptr;
  int count = 0;
  int capacity = 0;
  size_t unit = 0;
};
struct md_ptr_array {
  buf** items = nullptr;
  int count = 0;
  int capacity = 0;
};

void arr_init(md_array* array, size_t unit);
// Appends one uninitialised item: its index, or -1 when memory is short.
[[nodiscard]] int arr_newitem(md_array* array);
// The item, or null outside 0 to count - 1.
[[nodiscard]] void* arr_item(md_array* array, int index);
void arr_free(md_array* array);
// Bisection over an array sorted by the comparison (called with the key and an item).
[[nodiscard]] void* arr_sorted_find(md_array* array, void const* key, int (*compare)(void const*, void const*));
void parr_init(md_ptr_array* array);
// 1, or 0 when memory is short (the array unchanged).
[[nodiscard]] int parr_push(md_ptr_array* array, buf* item);
void parr_free(md_ptr_array* array);

// List flags.
inline constexpr int MKD_LIST_ORDERED = 1;
inline constexpr int MKD_LI_BLOCK = 2;
inline constexpr int MKD_LI_END = 8;
// Table cell flags.
inline constexpr int MKD_CELL_ALIGN_LEFT = 1;
inline constexpr int MKD_CELL_ALIGN_RIGHT = 2;
inline constexpr int MKD_CELL_HEAD = 4;
// Autolink kinds.
enum mkd_autolink { MKDA_NOT_AUTOLINK = 0, MKDA_NORMAL = 1, MKDA_EXPLICIT_EMAIL = 2, MKDA_IMPLICIT_EMAIL = 3 };

// The renderer: block and document callbacks return nothing; span callbacks return 0 when they
// decline (the span's first byte is then ordinary text).
struct md_callbacks {
  void (*document_start)(buf* out, void* context) = nullptr;
  void (*document_end)(buf* out, void* context) = nullptr;
  void (*code_block)(buf* out, buf* text, void* context) = nullptr;
  void (*quote)(buf* out, buf* text, void* context) = nullptr;
  void (*html_block)(buf* out, buf* text, void* context) = nullptr;
  void (*header)(buf* out, buf* text, int level, void* context) = nullptr;
  void (*rule)(buf* out, void* context) = nullptr;
  void (*list)(buf* out, buf* text, int flags, void* context) = nullptr;
  void (*list_item)(buf* out, buf* text, int flags, void* context) = nullptr;
  void (*paragraph)(buf* out, buf* text, void* context) = nullptr;
  void (*table)(buf* out, buf* header, buf* body, void* context) = nullptr;
  void (*table_cell)(buf* out, buf* text, int flags, void* context) = nullptr;
  void (*table_row)(buf* out, buf* cells, int flags, void* context) = nullptr;
  int (*autolink)(buf* out, buf* link, mkd_autolink kind, void* context) = nullptr;
  int (*code_span)(buf* out, buf* text, void* context) = nullptr;
  int (*double_emphasis)(buf* out, buf* text, char c, void* context) = nullptr;
  int (*emphasis)(buf* out, buf* text, char c, void* context) = nullptr;
  int (*image)(buf* out, buf* link, buf* title, buf* alt, void* context) = nullptr;
  int (*line_break)(buf* out, void* context) = nullptr;
  int (*link)(buf* out, buf* link, buf* title, buf* content, void* context) = nullptr;
  int (*html_tag)(buf* out, buf* tag, void* context) = nullptr;
  int (*triple_emphasis)(buf* out, buf* text, char c, void* context) = nullptr;
  void (*entity)(buf* out, buf* entity, void* context) = nullptr;
  void (*normal_text)(buf* out, buf* text, void* context) = nullptr;
  int max_nesting = 0;
  char const* emphasis_chars = nullptr;
  void* context = nullptr;
};

// Appends the rendering of the whole input to out; a null table does nothing.
void markdown(buf* out, buf const* input, md_callbacks const* callbacks);

} // namespace zd::md
