// The Markdown parser: buffers, the first pass over reference definitions, block parsing and
// span parsing (Markdown.h).
#include "core/documents/Markdown.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace zd::md {

// ---- Buffers ----

buf* bufnew(size_t step) {
  buf* fresh = static_cast<buf*>(std::malloc(sizeof(buf)));
  if (fresh == nullptr) {
    return nullptr;
  }
  fresh->data = nullptr;
  fresh->size = 0;
  fresh->asize = 0;
  fresh->unit = step;
  fresh->ref = 1;
  return fresh;
}

int bufgrow(buf* buffer, size_t needed) {
  if (buffer == nullptr || buffer->unit == 0) {
    return 0;
  }
  if (buffer->asize >= needed) {
    return 1;
  }
  size_t capacity = buffer->asize;
  while (capacity < needed) {
    capacity += buffer->unit;
  }
  void* grown = std::realloc(buffer->data, capacity);
  if (grown == nullptr) {
    return 0;
  }
  buffer->data = static_cast<uint8_t*>(grown);
  buffer->asize = capacity;
  return 1;
}

void bufput(buf* buffer, void const* bytes, size_t length) {
  if (buffer == nullptr || length == 0) {
    return;
  }
  if (buffer->size + length > buffer->asize && !bufgrow(buffer, buffer->size + length)) {
    return;
  }
  std::memcpy(buffer->data + buffer->size, bytes, length);
  buffer->size += length;
}

void bufputs(buf* buffer, char const* text) { bufput(buffer, text, std::strlen(text)); }

void bufputc(buf* buffer, char byte) { bufput(buffer, &byte, 1); }

void bufrelease(buf* buffer) {
  if (buffer == nullptr || buffer->unit == 0) {
    return;
  }
  if (--buffer->ref <= 0) {
    std::free(buffer->data);
    std::free(buffer);
  }
}

namespace {

inline uint8_t mdFoldByte(uint8_t byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + 32) : byte; }

} // namespace

int bufcasecmp(buf const* a, buf const* b) {
  if (a == b) {
    return 0;
  }
  if (a == nullptr) {
    return -1;
  }
  if (b == nullptr) {
    return 1;
  }
  size_t i = 0;
  for (; i < a->size && i < b->size; ++i) {
    int const difference = mdFoldByte(a->data[i]) - mdFoldByte(b->data[i]);
    if (difference != 0) {
      return difference;
    }
  }
  if (i < a->size) {
    return 1;
  }
  if (i < b->size) {
    return -1;
  }
  return 0;
}

int bufcmps(buf const* a, char const* text) {
  if (a == nullptr || a->size == 0 || text == nullptr) {
    return 0;
  }
  size_t const textLength = std::strlen(text);
  size_t const span = std::max(a->size, textLength);
  for (size_t i = 0; i < span && i < textLength; ++i) {
    if (i >= a->size) {
      return -1;
    }
    int const difference = static_cast<int>(a->data[i]) - static_cast<int>(static_cast<uint8_t>(text[i]));
    if (difference != 0) {
      return difference;
    }
  }
  if (a->size < textLength) {
    return -1;
  }
  if (a->size > textLength) {
    return 1;
  }
  return 0;
}

// ---- Arrays ----

void arr_init(md_array* array, size_t unit) {
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
  array->unit = unit;
}

int arr_newitem(md_array* array) {
  if (array->count >= array->capacity) {
    void* grown = std::realloc(array->items, array->unit * static_cast<size_t>(array->capacity + 1));
    if (grown == nullptr) {
      return -1;
    }
    array->items = grown;
    ++array->capacity;
  }
  return array->count++;
}

void* arr_item(md_array* array, int index) {
  if (array == nullptr || index < 0 || index >= array->count) {
    return nullptr;
  }
  return static_cast<uint8_t*>(array->items) + array->unit * static_cast<size_t>(index);
}

void arr_free(md_array* array) {
  std::free(array->items);
  arr_init(array, array->unit);
}

void* arr_sorted_find(md_array* array, void const* key, int (*compare)(void const*, void const*)) {
  int low = -1;
  int high = array->count;
  while (high - low > 1) {
    int const middle = low + (high - low) / 2;
    void* item = arr_item(array, middle);
    int const compared = compare(key, item);
    if (compared == 0) {
      return item;
    }
    if (compared < 0) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return nullptr;
}

void parr_init(md_ptr_array* array) {
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
}

int parr_push(md_ptr_array* array, buf* item) {
  if (array->count >= array->capacity) {
    void* grown = std::realloc(array->items, sizeof(buf*) * static_cast<size_t>(array->capacity + 1));
    if (grown == nullptr) {
      return 0;
    }
    array->items = static_cast<buf**>(grown);
    ++array->capacity;
  }
  array->items[array->count++] = item;
  return 1;
}

void parr_free(md_ptr_array* array) {
  std::free(array->items);
  parr_init(array);
}

namespace {

// ---- Parse state ----

struct MdReference {
  buf* id = nullptr;
  buf* link = nullptr;
  buf* title = nullptr;
};

struct MdRender;
using MdTrigger = size_t (*)(buf* out, MdRender& render, uint8_t* data, size_t offset, size_t size);

// Where the link syntax of one inline span ends, found in one pass over the span: scanning
// forward from every "[" of a span that holds many (100,000 unclosed ones, a table of generated
// references) took time quadratic in its length.
// Where the link and code syntax of one inline span ends, found in a pass over the span when
// its first "[" or "`" is met: scanning forward from every "[" of a span that holds many
// (100,000 unclosed ones, a generated table of references), or from every backtick of a long
// run, took time quadratic in its length.
struct MdSpanIndex {
  static constexpr uint32_t kNone = UINT32_MAX;
  uint8_t const* base = nullptr;
  size_t size = 0;
  bool built = false;
  // By position: for a "[", the "]" that closes the text it starts (brackets after a backslash
  // do not count), else kNone; the first ")" at or after the position that no backslash
  // precedes; the first "]" at or after it.
  std::vector<uint32_t> textEnd;
  std::vector<uint32_t> nextParen;
  std::vector<uint32_t> nextBracket;

  void build() {
    uint8_t const* const data = base;
    size_t const length = size;
    built = true;
    textEnd.assign(length, kNone);
    nextParen.assign(length + 1, kNone);
    nextBracket.assign(length + 1, kNone);
    auto const escaped = [data](size_t i) { return i > 0 && data[i - 1] == '\\'; };
    // depth[i] counts the unescaped "[" less the unescaped "]" up to and including i: the "]"
    // closing the text of the "[" at q is the first i > q whose count is one below q's (the
    // scan from q counts what follows q alone). Walking back from the end, the nearest index at
    // each count is at hand.
    std::vector<int64_t> depth(length, 0);
    int64_t level = 0;
    for (size_t i = 0; i < length; ++i) {
      if (!escaped(i) && data[i] == '[') {
        ++level;
      } else if (!escaped(i) && data[i] == ']') {
        --level;
      }
      depth[i] = level;
    }
    std::vector<uint32_t> nearest(2 * length + 3, kNone);
    auto const slot = [length](int64_t count) { return static_cast<size_t>(count + static_cast<int64_t>(length) + 1); };
    for (size_t i = length; i-- > 0;) {
      if (data[i] == '[') {
        textEnd[i] = nearest[slot(depth[i] - 1)];
      }
      nearest[slot(depth[i])] = static_cast<uint32_t>(i);
      nextParen[i] = data[i] == ')' && !escaped(i) ? static_cast<uint32_t>(i) : nextParen[i + 1];
      nextBracket[i] = data[i] == ']' ? static_cast<uint32_t>(i) : nextBracket[i + 1];
    }
  }

  // The runs of backticks, in order, and by position of a backtick the run it is in.
  bool builtCode = false;
  std::vector<uint32_t> runStart;
  std::vector<uint32_t> runLength;
  std::vector<uint32_t> runOf;
  // A tree of the runs' greatest lengths over halves, quarters...: leaves from `leaves` on.
  std::vector<uint32_t> longest;
  size_t leaves = 1;

  void buildCode() {
    builtCode = true;
    runStart.clear();
    runLength.clear();
    runOf.assign(size, kNone);
    for (size_t i = 0; i < size;) {
      if (base[i] != '`') {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < size && base[end] == '`') {
        runOf[end++] = static_cast<uint32_t>(runStart.size());
      }
      runStart.push_back(static_cast<uint32_t>(i));
      runLength.push_back(static_cast<uint32_t>(end - i));
      i = end;
    }
    leaves = 1;
    while (leaves < runLength.size()) {
      leaves *= 2;
    }
    longest.assign(2 * leaves, 0);
    std::copy(runLength.begin(), runLength.end(), longest.begin() + static_cast<std::ptrdiff_t>(leaves));
    for (size_t node = leaves; node-- > 1;) {
      longest[node] = std::max(longest[2 * node], longest[2 * node + 1]);
    }
  }

  // For the tags and autolinks after a "<", by position: the first ">" at or after it, the first
  // of the bytes that end an autolink's address (">", quotes, blanks), and the first byte that
  // cannot be in an e-mail address; the "@" before it.
  bool builtTag = false;
  std::vector<uint32_t> nextAngle;
  std::vector<uint32_t> nextAddressEnd;
  std::vector<uint32_t> nextNonMail;
  std::vector<uint32_t> atsBefore;

  void buildTag() {
    builtTag = true;
    nextAngle.assign(size + 1, static_cast<uint32_t>(size));
    nextAddressEnd.assign(size + 1, static_cast<uint32_t>(size));
    nextNonMail.assign(size + 1, static_cast<uint32_t>(size));
    atsBefore.assign(size + 1, 0);
    for (size_t i = 0; i < size; ++i) {
      atsBefore[i + 1] = atsBefore[i] + (base[i] == '@' ? 1 : 0);
    }
    for (size_t i = size; i-- > 0;) {
      uint8_t const c = base[i];
      nextAngle[i] = c == '>' ? static_cast<uint32_t>(i) : nextAngle[i + 1];
      bool const addressEnd = c == '>' || c == '\'' || c == '"' || c == ' ' || c == '\t';
      nextAddressEnd[i] = addressEnd ? static_cast<uint32_t>(i) : nextAddressEnd[i + 1];
      bool const mail = c == '-' || c == '.' || c == '_' || c == '@' || (c >= '0' && c <= '9') ||
                        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      nextNonMail[i] = mail ? nextNonMail[i + 1] : static_cast<uint32_t>(i);
    }
  }

  // The first run from `first` on at least `length` long, or kNone.
  [[nodiscard]] uint32_t firstRunAtLeast(size_t first, uint32_t length) const {
    return first >= runLength.size() ? kNone : firstRunAtLeast(1, 0, leaves, first, length);
  }

private:
  [[nodiscard]] uint32_t firstRunAtLeast(size_t node, size_t from, size_t to, size_t first, uint32_t length) const {
    if (to <= first || longest[node] < length) {
      return kNone;
    }
    if (to - from == 1) {
      return static_cast<uint32_t>(from);
    }
    size_t const middle = from + (to - from) / 2;
    uint32_t const left = firstRunAtLeast(2 * node, from, middle, first, length);
    return left != kNone ? left : firstRunAtLeast(2 * node + 1, middle, to, first, length);
  }
};

struct MdRender {
  md_callbacks make;
  std::vector<MdReference> references;
  MdTrigger activeChar[256] = {};
  std::vector<buf*> work;
  size_t workUsed = 0;
  // One link index a span being parsed inline, innermost last (a link's or an emphasis's text
  // is parsed inside its paragraph's); the first spanDepth are in use.
  std::deque<MdSpanIndex> spanIndexes; // a deque: a nested span's index leaves the others in place
  size_t spanDepth = 0;
};

constexpr size_t kMdWorkStep = 64;

buf* mdNewWork(MdRender& render) {
  if (render.workUsed < render.work.size()) {
    buf* reused = render.work[render.workUsed++];
    reused->size = 0;
    return reused;
  }
  buf* fresh = bufnew(kMdWorkStep);
  render.work.push_back(fresh);
  ++render.workUsed;
  return fresh;
}

void mdReleaseWork(MdRender& render) { --render.workUsed; }

inline bool mdIsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }
inline bool mdIsAlnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void mdParseInline(buf* out, MdRender& render, uint8_t* data, size_t size);
void mdParseBlock(buf* out, MdRender& render, uint8_t* data, size_t size);

// ---- Reference ids ----

// The id without surrounding blanks, inner runs of blanks as one space; false when only blanks.
bool mdNormaliseId(buf* out, uint8_t const* data, size_t size) {
  size_t begin = 0;
  size_t end = size;
  while (begin < end && mdIsBlank(data[begin])) {
    ++begin;
  }
  while (end > begin && mdIsBlank(data[end - 1])) {
    --end;
  }
  if (begin == end) {
    return false;
  }
  for (size_t i = begin; i < end;) {
    if (mdIsBlank(data[i])) {
      bufputc(out, ' ');
      while (i < end && mdIsBlank(data[i])) {
        ++i;
      }
    } else {
      bufputc(out, static_cast<char>(data[i]));
      ++i;
    }
  }
  return true;
}

MdReference const* mdFindReference(MdRender& render, uint8_t const* data, size_t size) {
  buf* id = bufnew(kMdWorkStep);
  MdReference const* found = nullptr;
  if (id != nullptr && mdNormaliseId(id, data, size)) {
    // Bisection over the sorted references.
    std::ptrdiff_t low = -1;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(render.references.size());
    while (high - low > 1) {
      std::ptrdiff_t const middle = low + (high - low) / 2;
      int const compared = bufcasecmp(id, render.references[static_cast<size_t>(middle)].id);
      if (compared == 0) {
        found = &render.references[static_cast<size_t>(middle)];
        break;
      }
      if (compared < 0) {
        high = middle;
      } else {
        low = middle;
      }
    }
  }
  bufrelease(id);
  return found;
}

// A reference definition at beg: stored, with last set to its line end.
bool mdIsReference(uint8_t const* data, size_t beg, size_t end, size_t* last, std::vector<MdReference>* references) {
  size_t i = 0;
  if (beg + 3 >= end) {
    return false;
  }
  if (data[beg] == ' ') {
    i = 1;
    if (data[beg + 1] == ' ') {
      i = 2;
      if (data[beg + 2] == ' ') {
        i = 3;
        if (data[beg + 3] == ' ') {
          return false;
        }
      }
    }
  }
  i += beg;
  if (data[i] != '[') {
    return false;
  }
  ++i;
  size_t const idOffset = i;
  while (i < end && data[i] != '\n' && data[i] != '\r' && data[i] != ']') {
    ++i;
  }
  if (i >= end || data[i] != ']') {
    return false;
  }
  size_t const idEnd = i;
  ++i;
  if (i >= end || data[i] != ':') {
    return false;
  }
  ++i;
  while (i < end && (data[i] == ' ' || data[i] == '\t')) {
    ++i;
  }
  if (i < end && (data[i] == '\n' || data[i] == '\r')) {
    ++i;
    if (i < end && data[i] == '\r' && data[i - 1] == '\n') {
      ++i;
    }
  }
  while (i < end && (data[i] == ' ' || data[i] == '\t')) {
    ++i;
  }
  if (i >= end) {
    return false;
  }
  if (data[i] == '<') {
    ++i;
  }
  size_t const linkOffset = i;
  while (i < end && data[i] != ' ' && data[i] != '\t' && data[i] != '\n' && data[i] != '\r') {
    ++i;
  }
  size_t linkEnd = i;
  if (linkEnd > linkOffset && data[i - 1] == '>') {
    linkEnd = i - 1;
  }
  while (i < end && (data[i] == ' ' || data[i] == '\t')) {
    ++i;
  }
  if (i < end && data[i] != '\n' && data[i] != '\r' && data[i] != '\'' && data[i] != '"' && data[i] != '(') {
    return false;
  }
  size_t lineEnd = 0;
  bool haveLineEnd = false;
  if (i >= end || data[i] == '\r' || data[i] == '\n') {
    lineEnd = i;
    haveLineEnd = true;
  }
  if (i + 1 < end && data[i] == '\n' && data[i + 1] == '\r') {
    lineEnd = i + 1;
  }
  if (haveLineEnd) {
    i = lineEnd + 1;
    while (i < end && (data[i] == ' ' || data[i] == '\t')) {
      ++i;
    }
  }
  size_t titleOffset = 0;
  size_t titleEnd = 0;
  if (i + 1 < end && (data[i] == '\'' || data[i] == '"' || data[i] == '(')) {
    ++i;
    size_t const opened = i;
    while (i < end && data[i] != '\n' && data[i] != '\r') {
      ++i;
    }
    size_t const eol = (i + 1 < end && data[i] == '\n' && data[i + 1] == '\r') ? i + 1 : i;
    size_t back = i - 1;
    while (back > opened && (data[back] == ' ' || data[back] == '\t')) {
      --back;
    }
    if (back > opened && (data[back] == '\'' || data[back] == '"' || data[back] == ')')) {
      titleOffset = opened;
      titleEnd = back;
      lineEnd = eol;
      haveLineEnd = true;
    }
  }
  if (!haveLineEnd) {
    return false;
  }
  buf* id = bufnew(kMdWorkStep);
  if (id == nullptr) {
    return false;
  }
  if (!mdNormaliseId(id, data + idOffset, idEnd - idOffset)) {
    bufrelease(id);
    return false;
  }
  if (last != nullptr) {
    *last = lineEnd;
  }
  if (references != nullptr) {
    MdReference reference;
    reference.id = id;
    reference.link = bufnew(kMdWorkStep);
    bufput(reference.link, data + linkOffset, linkEnd - linkOffset);
    if (titleEnd > titleOffset) {
      reference.title = bufnew(kMdWorkStep);
      bufput(reference.title, data + titleOffset, titleEnd - titleOffset);
    }
    references->push_back(reference);
  } else {
    bufrelease(id);
  }
  return true;
}

// ---- Span triggers ----

// The next delimiter c from position 1, stepping over code spans and link constructs.
size_t mdFindEmphChar(uint8_t const* data, size_t size, uint8_t c) {
  size_t i = 1;
  while (i < size) {
    while (i < size && data[i] != c && data[i] != '`' && data[i] != '[') {
      ++i;
    }
    if (i == size) {
      return 0;
    }
    if (data[i] == c) {
      return i;
    }
    if (data[i - 1] == '\\') {
      ++i;
      continue;
    }
    if (data[i] == '`') {
      size_t spanCount = 0;
      size_t firstC = 0;
      while (i < size && data[i] == '`') {
        ++i;
        ++spanCount;
      }
      if (i >= size) {
        return 0;
      }
      size_t closing = 0;
      while (i < size && closing < spanCount) {
        if (firstC == 0 && data[i] == c) {
          firstC = i;
        }
        closing = data[i] == '`' ? closing + 1 : 0;
        ++i;
      }
      if (i >= size) {
        return firstC;
      }
    } else {
      size_t firstC = 0;
      ++i;
      while (i < size && data[i] != ']') {
        if (firstC == 0 && data[i] == c) {
          firstC = i;
        }
        ++i;
      }
      ++i;
      while (i < size && mdIsBlank(data[i])) {
        ++i;
      }
      if (i >= size) {
        return firstC;
      }
      if (data[i] != '[' && data[i] != '(') {
        if (firstC != 0) {
          return firstC;
        }
        continue;
      }
      uint8_t const closer = data[i] == '[' ? ']' : ')';
      ++i;
      while (i < size && data[i] != closer) {
        if (firstC == 0 && data[i] == c) {
          firstC = i;
        }
        ++i;
      }
      if (i >= size) {
        return firstC;
      }
      ++i;
    }
  }
  return 0;
}

size_t mdParseEmph1(buf* out, MdRender& render, uint8_t* data, size_t size, uint8_t c) {
  if (render.make.emphasis == nullptr) {
    return 0;
  }
  size_t i = 0;
  if (size > 1 && data[0] == c && data[1] == c) {
    i = 1;
  }
  while (i < size) {
    size_t const length = mdFindEmphChar(data + i, size - i, c);
    if (length == 0) {
      return 0;
    }
    i += length;
    if (i >= size) {
      return 0;
    }
    if (i + 1 < size && data[i + 1] == c) {
      ++i;
      continue;
    }
    if (data[i] == c && !mdIsBlank(data[i - 1])) {
      buf* work = mdNewWork(render);
      mdParseInline(work, render, data, i);
      int const handled = render.make.emphasis(out, work, static_cast<char>(c), render.make.context);
      mdReleaseWork(render);
      return handled ? i + 1 : 0;
    }
  }
  return 0;
}

size_t mdParseEmph2(buf* out, MdRender& render, uint8_t* data, size_t size, uint8_t c) {
  if (render.make.double_emphasis == nullptr) {
    return 0;
  }
  size_t i = 0;
  while (i < size) {
    size_t const length = mdFindEmphChar(data + i, size - i, c);
    if (length == 0) {
      return 0;
    }
    i += length;
    if (i + 1 < size && data[i] == c && data[i + 1] == c && i != 0 && !mdIsBlank(data[i - 1])) {
      buf* work = mdNewWork(render);
      mdParseInline(work, render, data, i);
      int const handled = render.make.double_emphasis(out, work, static_cast<char>(c), render.make.context);
      mdReleaseWork(render);
      return handled ? i + 2 : 0;
    }
    ++i;
  }
  return 0;
}

size_t mdParseEmph3(buf* out, MdRender& render, uint8_t* data, size_t size, uint8_t c) {
  size_t i = 0;
  while (i < size) {
    size_t const length = mdFindEmphChar(data + i, size - i, c);
    if (length == 0) {
      return 0;
    }
    i += length;
    if (data[i] != c || mdIsBlank(data[i - 1])) {
      continue;
    }
    if (i + 2 < size && data[i + 1] == c && data[i + 2] == c && render.make.triple_emphasis != nullptr) {
      buf* work = mdNewWork(render);
      mdParseInline(work, render, data, i);
      int const handled = render.make.triple_emphasis(out, work, static_cast<char>(c), render.make.context);
      mdReleaseWork(render);
      return handled ? i + 3 : 0;
    }
    if (i + 1 < size && data[i + 1] == c) {
      // Closed by two: single emphasis opened one byte later, holding a double one.
      size_t const handed = mdParseEmph1(out, render, data - 2, size + 2, c);
      return handed == 0 ? 0 : handed - 2;
    }
    // Closed by one: double emphasis whose inner text starts with a single one.
    size_t const handed = mdParseEmph2(out, render, data - 1, size + 1, c);
    return handed == 0 ? 0 : handed - 1;
  }
  return 0;
}

size_t mdCharEmphasis(buf* out, MdRender& render, uint8_t* data, size_t, size_t size) {
  uint8_t const c = data[0];
  size_t handled = 0;
  if (size > 2 && data[1] != c) {
    if (mdIsBlank(data[1]) || (handled = mdParseEmph1(out, render, data + 1, size - 1, c)) == 0) {
      return 0;
    }
    return handled + 1;
  }
  if (size > 3 && data[1] == c && data[2] != c) {
    if (mdIsBlank(data[2]) || (handled = mdParseEmph2(out, render, data + 2, size - 2, c)) == 0) {
      return 0;
    }
    return handled + 2;
  }
  if (size > 4 && data[1] == c && data[2] == c && data[3] != c) {
    if (mdIsBlank(data[3]) || (handled = mdParseEmph3(out, render, data + 3, size - 3, c)) == 0) {
      return 0;
    }
    return handled + 3;
  }
  return 0;
}

size_t mdCharLinebreak(buf* out, MdRender& render, uint8_t* data, size_t offset, size_t) {
  if (offset < 2 || data[-1] != ' ' || data[-2] != ' ') {
    return 0;
  }
  if (out->size != 0 && out->data[out->size - 1] == ' ') {
    --out->size;
  }
  return render.make.line_break(out, render.make.context) ? 1 : 0;
}

size_t mdCharCodespan(buf* out, MdRender& render, uint8_t* data, size_t offset, size_t) {
  // The backticks from here to the end of their run open the span; the first later run at
  // least as long closes it, with as many of its backticks.
  MdSpanIndex& index = render.spanIndexes[render.spanDepth - 1];
  if (!index.builtCode) {
    index.buildCode();
  }
  uint32_t const run = index.runOf[offset];
  size_t const count = index.runStart[run] + index.runLength[run] - offset;
  uint32_t const closingRun = index.firstRunAtLeast(run + 1, static_cast<uint32_t>(count));
  if (closingRun == MdSpanIndex::kNone) {
    return 0;
  }
  size_t const end = index.runStart[closingRun] - offset + count;
  size_t begin = count;
  while (begin < end && (data[begin] == ' ' || data[begin] == '\t')) {
    ++begin;
  }
  size_t last = end - count;
  while (last > count && (data[last - 1] == ' ' || data[last - 1] == '\t')) {
    --last;
  }
  int handled = 0;
  if (begin < last) {
    buf work{data + begin, last - begin, 0, 0, 0};
    handled = render.make.code_span(out, &work, render.make.context);
  } else {
    handled = render.make.code_span(out, nullptr, render.make.context);
  }
  return handled ? end : 0;
}

size_t mdCharEscape(buf* out, MdRender& render, uint8_t* data, size_t, size_t size) {
  if (size > 1) {
    if (render.make.normal_text != nullptr) {
      buf work{data + 1, 1, 0, 0, 0};
      render.make.normal_text(out, &work, render.make.context);
    } else {
      bufputc(out, static_cast<char>(data[1]));
    }
  }
  return 2;
}

size_t mdCharEntity(buf* out, MdRender& render, uint8_t* data, size_t, size_t size) {
  size_t end = 1;
  if (end < size && data[end] == '#') {
    ++end;
  }
  while (end < size && mdIsAlnum(data[end])) {
    ++end;
  }
  if (end < size && data[end] == ';') {
    ++end;
  } else {
    return 0;
  }
  if (render.make.entity != nullptr) {
    buf work{data, end, 0, 0, 0};
    render.make.entity(out, &work, render.make.context);
  } else {
    bufput(out, data, end);
  }
  return end;
}

bool mdCaseEqual(uint8_t const* data, char const* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (mdFoldByte(data[i]) != static_cast<uint8_t>(text[i])) {
      return false;
    }
  }
  return true;
}

// The length of the tag or autolink at a "<" `offset` into the span of the index, or 0; its
// kind. The scans for its end look their ends up in the index.
size_t mdTagLength(uint8_t const* data, size_t size, mkd_autolink* autolink, MdSpanIndex const& index, size_t offset) {
  if (size < 3 || data[0] != '<') {
    return 0;
  }
  size_t i = data[1] == '/' ? 2 : 1;
  if (!((data[i] >= 'a' && data[i] <= 'z') || (data[i] >= 'A' && data[i] <= 'Z'))) {
    return 0;
  }
  *autolink = MKDA_NOT_AUTOLINK;
  if (size > 6 && mdCaseEqual(data + 1, "http", 4) &&
      (data[5] == ':' || ((data[5] == 's' || data[5] == 'S') && data[6] == ':'))) {
    i = data[5] == ':' ? 6 : 7;
    *autolink = MKDA_NORMAL;
  } else if (size > 5 && mdCaseEqual(data + 1, "ftp:", 4)) {
    i = 5;
    *autolink = MKDA_NORMAL;
  } else if (size > 7 && mdCaseEqual(data + 1, "mailto:", 7)) {
    i = 8;
  }
  if (i >= size) {
    *autolink = MKDA_NOT_AUTOLINK;
    return 0;
  }
  if (*autolink != MKDA_NOT_AUTOLINK) {
    size_t const start = i;
    i = index.nextAddressEnd[offset + i] - offset;
    if (i >= size) {
      return 0;
    }
    if (i > start && data[i] == '>') {
      return i + 1;
    }
    *autolink = MKDA_NOT_AUTOLINK;
  } else {
    // An e-mail address: letters, digits, "-", ".", "_" and one "@", then ">".
    size_t const stop = index.nextNonMail[offset + i] - offset;
    if (stop < size && data[stop] == '>' && index.atsBefore[offset + stop] - index.atsBefore[offset + i] == 1) {
      *autolink = i == 8 ? MKDA_EXPLICIT_EMAIL : MKDA_IMPLICIT_EMAIL;
      return stop + 1;
    }
  }
  i = index.nextAngle[offset + i] - offset;
  if (i >= size) {
    return 0;
  }
  return i + 1;
}

size_t mdCharLangleTag(buf* out, MdRender& render, uint8_t* data, size_t offset, size_t size) {
  MdSpanIndex& index = render.spanIndexes[render.spanDepth - 1];
  if (!index.builtTag) {
    index.buildTag();
  }
  mkd_autolink kind = MKDA_NOT_AUTOLINK;
  size_t const end = mdTagLength(data, size, &kind, index, offset);
  int handled = 0;
  if (end > 2) {
    if (render.make.autolink != nullptr && kind != MKDA_NOT_AUTOLINK) {
      buf work{data + 1, end - 2, 0, 0, 0};
      handled = render.make.autolink(out, &work, kind, render.make.context);
    } else if (render.make.html_tag != nullptr) {
      buf work{data, end, 0, 0, 0};
      handled = render.make.html_tag(out, &work, render.make.context);
    }
  }
  return handled ? end : 0;
}

// The inline destination between the parentheses: link and optional quoted title.
void mdLinkInline(buf* link, buf* title, uint8_t const* data, size_t size) {
  size_t i = 0;
  while (i < size && mdIsBlank(data[i])) {
    ++i;
  }
  size_t linkBegin = i;
  while (i < size && data[i] != '\'' && data[i] != '"') {
    ++i;
  }
  size_t linkEnd = i;
  size_t titleBegin = 0;
  size_t titleEnd = 0;
  if (i < size && (data[i] == '\'' || data[i] == '"')) {
    ++i;
    titleBegin = i;
    titleEnd = size - 1;
    while (titleEnd > titleBegin && mdIsBlank(data[titleEnd])) {
      --titleEnd;
    }
    if (titleEnd < titleBegin || (data[titleEnd] != '\'' && data[titleEnd] != '"')) {
      titleBegin = titleEnd = 0;
      linkEnd = i;
    }
  }
  while (linkEnd > linkBegin && mdIsBlank(data[linkEnd - 1])) {
    --linkEnd;
  }
  if (linkBegin < linkEnd && data[linkBegin] == '<') {
    ++linkBegin;
  }
  if (linkEnd > linkBegin && data[linkEnd - 1] == '>') {
    --linkEnd;
  }
  for (i = linkBegin; i < linkEnd;) {
    size_t const mark = i;
    while (i < linkEnd && data[i] != '\\') {
      ++i;
    }
    bufput(link, data + mark, i - mark);
    while (i < linkEnd && data[i] == '\\') {
      ++i;
    }
  }
  if (titleEnd > titleBegin) {
    bufput(title, data + titleBegin, titleEnd - titleBegin);
  }
}

size_t mdCharLink(buf* out, MdRender& render, uint8_t* data, size_t offset, size_t size) {
  bool const isImage = offset != 0 && data[-1] == '!';
  if ((isImage && render.make.image == nullptr) || (!isImage && render.make.link == nullptr)) {
    return 0;
  }
  // Positions below are in the span being parsed, which starts `offset` before the trigger.
  MdSpanIndex& index = render.spanIndexes[render.spanDepth - 1];
  if (!index.built) {
    index.build();
  }
  auto const within = [offset](uint32_t position) {
    return position == MdSpanIndex::kNone ? SIZE_MAX : static_cast<size_t>(position) - offset;
  };
  size_t i = within(index.textEnd[offset]);
  if (i >= size) {
    return 0;
  }
  size_t const textEnd = i;
  ++i;
  while (i < size && mdIsBlank(data[i])) {
    ++i;
  }
  size_t const usedBefore = render.workUsed;
  buf* content = mdNewWork(render);
  buf* link = mdNewWork(render);
  buf* title = mdNewWork(render);
  bool found = false;
  if (i < size && data[i] == '(') {
    size_t const spanEnd = within(index.nextParen[offset + i]);
    if (spanEnd < size) {
      mdLinkInline(link, title, data + i + 1, spanEnd - (i + 1));
      i = spanEnd + 1;
      found = true;
    }
  } else if (i < size && data[i] == '[') {
    size_t const idEnd = within(index.nextBracket[offset + i]);
    if (idEnd < size) {
      MdReference const* reference = i + 1 == idEnd ? mdFindReference(render, data + 1, textEnd - 1)
                                                    : mdFindReference(render, data + i + 1, idEnd - (i + 1));
      if (reference != nullptr) {
        bufput(link, reference->link->data, reference->link->size);
        if (reference->title != nullptr) {
          bufput(title, reference->title->data, reference->title->size);
        }
        i = idEnd + 1;
        found = true;
      }
    }
  } else if (MdReference const* reference = mdFindReference(render, data + 1, textEnd - 1)) {
    bufput(link, reference->link->data, reference->link->size);
    if (reference->title != nullptr) {
      bufput(title, reference->title->data, reference->title->size);
    }
    i = textEnd + 1;
    found = true;
  }
  int handled = 0;
  if (found) {
    if (textEnd > 1) {
      if (isImage) {
        bufput(content, data + 1, textEnd - 1);
      } else {
        mdParseInline(content, render, data + 1, textEnd - 1);
      }
    }
    if (isImage) {
      if (out->size != 0 && out->data[out->size - 1] == '!') {
        --out->size;
      }
      handled = render.make.image(out, link, title, content, render.make.context);
      if (!handled) {
        bufputc(out, '!');
      }
    } else {
      handled = render.make.link(out, link, title, content, render.make.context);
    }
  }
  render.workUsed = usedBefore;
  return handled ? i : 0;
}

void mdParseInline(buf* out, MdRender& render, uint8_t* data, size_t size) {
  if (render.workUsed > static_cast<size_t>(render.make.max_nesting)) {
    bufput(out, data, size);
    return;
  }
  // The span's link index, built when a link trigger first needs it.
  if (render.spanIndexes.size() <= render.spanDepth) {
    render.spanIndexes.emplace_back();
  }
  MdSpanIndex& spanIndex = render.spanIndexes[render.spanDepth++];
  spanIndex.base = data;
  spanIndex.size = size;
  spanIndex.built = false;
  spanIndex.builtCode = false;
  spanIndex.builtTag = false;
  size_t i = 0;
  size_t end = 0;
  while (i < size) {
    MdTrigger action = nullptr;
    while (end < size && (action = render.activeChar[data[end]]) == nullptr) {
      ++end;
    }
    if (render.make.normal_text != nullptr) {
      buf work{data + i, end - i, 0, 0, 0};
      render.make.normal_text(out, &work, render.make.context);
    } else {
      bufput(out, data + i, end - i);
    }
    if (end >= size) {
      break;
    }
    i = end;
    size_t const consumed = action(out, render, data + i, i, size - i);
    if (consumed == 0) {
      end = i + 1;
    } else {
      i += consumed;
      end = i;
    }
  }
  --render.spanDepth;
}

// ---- Blocks ----

size_t mdIsEmpty(uint8_t const* data, size_t size) {
  size_t i = 0;
  for (; i < size && data[i] != '\n'; ++i) {
    if (data[i] != ' ' && data[i] != '\t') {
      return 0;
    }
  }
  return i + 1;
}

bool mdIsHrule(uint8_t const* data, size_t size) {
  if (size < 3) {
    return false;
  }
  size_t i = 0;
  if (data[0] == ' ') {
    ++i;
    if (data[1] == ' ') {
      ++i;
      if (data[2] == ' ') {
        ++i;
      }
    }
  }
  if (i + 2 >= size || (data[i] != '*' && data[i] != '-' && data[i] != '_')) {
    return false;
  }
  uint8_t const c = data[i];
  size_t count = 0;
  for (; i < size && data[i] != '\n'; ++i) {
    if (data[i] == c) {
      ++count;
    } else if (data[i] != ' ' && data[i] != '\t') {
      return false;
    }
  }
  return count >= 3;
}

int mdIsHeaderline(uint8_t const* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  for (uint8_t const c : {uint8_t('='), uint8_t('-')}) {
    if (data[0] != c) {
      continue;
    }
    size_t i = 1;
    while (i < size && data[i] == c) {
      ++i;
    }
    while (i < size && (data[i] == ' ' || data[i] == '\t')) {
      ++i;
    }
    if (i >= size || data[i] == '\n') {
      return c == '=' ? 1 : 2;
    }
    return 0;
  }
  return 0;
}

size_t mdPrefixQuote(uint8_t const* data, size_t size) {
  size_t i = 0;
  for (int n = 0; n < 3 && i < size && data[i] == ' '; ++n) {
    ++i;
  }
  if (i < size && data[i] == '>') {
    if (i + 1 < size && (data[i + 1] == ' ' || data[i + 1] == '\t')) {
      return i + 2;
    }
    return i + 1;
  }
  return 0;
}

size_t mdPrefixCode(uint8_t const* data, size_t size) {
  if (size > 0 && data[0] == '\t') {
    return 1;
  }
  if (size > 3 && data[0] == ' ' && data[1] == ' ' && data[2] == ' ' && data[3] == ' ') {
    return 4;
  }
  return 0;
}

size_t mdPrefixOli(uint8_t const* data, size_t size) {
  size_t i = 0;
  for (int n = 0; n < 3 && i < size && data[i] == ' '; ++n) {
    ++i;
  }
  if (i >= size || data[i] < '0' || data[i] > '9') {
    return 0;
  }
  while (i < size && data[i] >= '0' && data[i] <= '9') {
    ++i;
  }
  if (i + 1 >= size || data[i] != '.' || (data[i + 1] != ' ' && data[i + 1] != '\t')) {
    return 0;
  }
  i += 2;
  while (i < size && (data[i] == ' ' || data[i] == '\t')) {
    ++i;
  }
  return i;
}

size_t mdPrefixUli(uint8_t const* data, size_t size) {
  size_t i = 0;
  for (int n = 0; n < 3 && i < size && data[i] == ' '; ++n) {
    ++i;
  }
  if (i + 1 >= size || (data[i] != '*' && data[i] != '+' && data[i] != '-') ||
      (data[i + 1] != ' ' && data[i + 1] != '\t')) {
    return 0;
  }
  i += 2;
  while (i < size && (data[i] == ' ' || data[i] == '\t')) {
    ++i;
  }
  return i;
}

size_t mdParseParagraph(buf* out, MdRender& render, uint8_t* data, size_t size);

size_t mdParseAtxHeader(buf* out, MdRender& render, uint8_t* data, size_t size) {
  size_t level = 0;
  while (level < size && level < 6 && data[level] == '#') {
    ++level;
  }
  size_t i = level;
  while (i < size && (data[i] == ' ' || data[i] == '\t')) {
    ++i;
  }
  size_t const spanBegin = i;
  size_t end = i;
  while (end < size && data[end] != '\n') {
    ++end;
  }
  size_t const skip = end;
  while (end > i && data[end - 1] == '#') {
    --end;
  }
  while (end > i && (data[end - 1] == ' ' || data[end - 1] == '\t')) {
    --end;
  }
  if (end <= i) {
    return mdParseParagraph(out, render, data, size);
  }
  if (render.make.header != nullptr) {
    buf* span = mdNewWork(render);
    mdParseInline(span, render, data + spanBegin, end - spanBegin);
    render.make.header(out, span, static_cast<int>(level), render.make.context);
    mdReleaseWork(render);
  }
  return skip;
}

size_t mdParseParagraph(buf* out, MdRender& render, uint8_t* data, size_t size) {
  size_t i = 0;
  size_t end = 0;
  int level = 0;
  while (i < size) {
    end = i + 1;
    while (end < size && data[end - 1] != '\n') {
      ++end;
    }
    if (mdIsEmpty(data + i, size - i) != 0 || (level = mdIsHeaderline(data + i, size - i)) != 0) {
      break;
    }
    if (i != 0 && (data[i] == '#' || mdIsHrule(data + i, size - i))) {
      end = i;
      break;
    }
    i = end;
  }
  size_t textSize = i;
  while (textSize != 0 && data[textSize - 1] == '\n') {
    --textSize;
  }
  uint8_t* text = data;
  if (level == 0) {
    buf* rendered = mdNewWork(render);
    mdParseInline(rendered, render, text, textSize);
    if (render.make.paragraph != nullptr) {
      render.make.paragraph(out, rendered, render.make.context);
    }
    mdReleaseWork(render);
    return end;
  }
  if (textSize != 0) {
    // The underlined line is the header; the lines before it form a paragraph.
    size_t lastLine = textSize;
    while (lastLine != 0 && data[lastLine - 1] != '\n') {
      --lastLine;
    }
    if (lastLine != 0) {
      size_t before = lastLine;
      while (before != 0 && data[before - 1] == '\n') {
        --before;
      }
      buf* rendered = mdNewWork(render);
      mdParseInline(rendered, render, data, before);
      if (render.make.paragraph != nullptr) {
        render.make.paragraph(out, rendered, render.make.context);
      }
      mdReleaseWork(render);
      text = data + lastLine;
      textSize -= lastLine;
    }
  }
  if (render.make.header != nullptr) {
    buf* span = mdNewWork(render);
    mdParseInline(span, render, text, textSize);
    render.make.header(out, span, level, render.make.context);
    mdReleaseWork(render);
  }
  return end;
}

size_t mdParseBlockcode(buf* out, MdRender& render, uint8_t* data, size_t size) {
  buf* work = mdNewWork(render);
  size_t begin = 0;
  while (begin < size) {
    size_t end = begin + 1;
    while (end < size && data[end - 1] != '\n') {
      ++end;
    }
    size_t const prefix = mdPrefixCode(data + begin, end - begin);
    if (prefix != 0) {
      begin += prefix;
    } else if (mdIsEmpty(data + begin, end - begin) == 0) {
      break;
    }
    if (begin < end) {
      if (mdIsEmpty(data + begin, end - begin) != 0) {
        bufputc(work, '\n');
      } else {
        bufput(work, data + begin, end - begin);
      }
    }
    begin = end;
  }
  while (work->size != 0 && work->data[work->size - 1] == '\n') {
    --work->size;
  }
  bufputc(work, '\n');
  if (render.make.code_block != nullptr) {
    render.make.code_block(out, work, render.make.context);
  }
  mdReleaseWork(render);
  return begin;
}

size_t mdParseBlockquote(buf* out, MdRender& render, uint8_t* data, size_t size) {
  buf* rendered = mdNewWork(render);
  uint8_t* gathered = nullptr;
  size_t gatheredSize = 0;
  size_t begin = 0;
  size_t end = 0;
  while (begin < size) {
    end = begin + 1;
    while (end < size && data[end - 1] != '\n') {
      ++end;
    }
    size_t const prefix = mdPrefixQuote(data + begin, end - begin);
    if (prefix != 0) {
      begin += prefix;
    } else if (mdIsEmpty(data + begin, end - begin) != 0 &&
               (end >= size || (mdPrefixQuote(data + end, size - end) == 0 && mdIsEmpty(data + end, size - end) == 0))) {
      break;
    }
    if (begin < end) {
      if (gathered == nullptr) {
        gathered = data + begin;
      } else if (data + begin != gathered + gatheredSize) {
        std::memmove(gathered + gatheredSize, data + begin, end - begin);
      }
      gatheredSize += end - begin;
    }
    begin = end;
  }
  mdParseBlock(rendered, render, gathered, gatheredSize);
  if (render.make.quote != nullptr) {
    render.make.quote(out, rendered, render.make.context);
  }
  mdReleaseWork(render);
  return end;
}

size_t mdParseListItem(buf* out, MdRender& render, uint8_t* data, size_t size, int* flags) {
  size_t firstIndent = 0;
  if (size > 1 && data[0] == ' ') {
    firstIndent = 1;
    if (size > 2 && data[1] == ' ') {
      firstIndent = 2;
      if (size > 3 && data[2] == ' ') {
        firstIndent = 3;
      }
    }
  }
  size_t begin = mdPrefixUli(data, size);
  if (begin == 0) {
    begin = mdPrefixOli(data, size);
  }
  if (begin == 0) {
    return 0;
  }
  size_t end = begin;
  while (end < size && data[end - 1] != '\n') {
    ++end;
  }
  buf* work = mdNewWork(render);
  buf* inter = mdNewWork(render);
  bufput(work, data + begin, end - begin);
  begin = end;
  size_t sublist = 0;
  bool inEmpty = false;
  bool hasInsideEmpty = false;
  while (begin < size) {
    ++end;
    while (end < size && data[end - 1] != '\n') {
      ++end;
    }
    if (mdIsEmpty(data + begin, end - begin) != 0) {
      inEmpty = true;
      begin = end;
      continue;
    }
    size_t i = 0;
    if (end - begin > 1 && data[begin] == ' ') {
      i = 1;
      if (end - begin > 2 && data[begin + 1] == ' ') {
        i = 2;
        if (end - begin > 3 && data[begin + 2] == ' ') {
          i = 3;
          if (end - begin > 3 && data[begin + 3] == ' ') {
            i = 4;
          }
        }
      }
    }
    size_t indent = i;
    if (data[begin] == '\t') {
      i = 1;
      indent = 8;
    }
    if ((mdPrefixUli(data + begin + i, end - begin - i) != 0 && !mdIsHrule(data + begin + i, end - begin - i)) ||
        mdPrefixOli(data + begin + i, end - begin - i) != 0) {
      if (inEmpty) {
        hasInsideEmpty = true;
      }
      if (indent == firstIndent) {
        break;
      }
      if (sublist == 0) {
        sublist = work->size;
      }
    } else if (inEmpty && i < 4 && data[begin] != '\t') {
      *flags |= MKD_LI_END;
      break;
    } else if (inEmpty) {
      bufputc(work, '\n');
      hasInsideEmpty = true;
    }
    inEmpty = false;
    bufput(work, data + begin + i, end - begin - i);
    begin = end;
  }
  if (hasInsideEmpty) {
    *flags |= MKD_LI_BLOCK;
  }
  if (*flags & MKD_LI_BLOCK) {
    if (sublist != 0 && sublist < work->size) {
      mdParseBlock(inter, render, work->data, sublist);
      mdParseBlock(inter, render, work->data + sublist, work->size - sublist);
    } else {
      mdParseBlock(inter, render, work->data, work->size);
    }
  } else if (sublist != 0 && sublist < work->size) {
    mdParseInline(inter, render, work->data, sublist);
    mdParseBlock(inter, render, work->data + sublist, work->size - sublist);
  } else {
    mdParseInline(inter, render, work->data, work->size);
  }
  if (render.make.list_item != nullptr) {
    render.make.list_item(out, inter, *flags, render.make.context);
  }
  mdReleaseWork(render);
  mdReleaseWork(render);
  return begin;
}

size_t mdParseList(buf* out, MdRender& render, uint8_t* data, size_t size, int flags) {
  buf* work = mdNewWork(render);
  size_t i = 0;
  while (i < size) {
    size_t const used = mdParseListItem(work, render, data + i, size - i, &flags);
    i += used;
    if (used == 0 || (flags & MKD_LI_END)) {
      break;
    }
  }
  if (render.make.list != nullptr) {
    render.make.list(out, work, flags, render.make.context);
  }
  mdReleaseWork(render);
  return i;
}

// ---- HTML blocks ----

char const* const kMdBlockTags[] = {"p",    "dl",   "h1",    "h2",     "h3",     "h4",       "h5",       "h6",
                                    "ol",   "ul",   "del",   "div",    "ins",    "pre",      "form",     "math",
                                    "table", "iframe", "script", "fieldset", "noscript", "blockquote"};

char const* mdFindBlockTag(uint8_t const* data, size_t size) {
  size_t i = 0;
  while (i < size && mdIsAlnum(data[i])) {
    ++i;
  }
  if (i >= size) {
    return nullptr;
  }
  for (char const* tag : kMdBlockTags) {
    if (std::strlen(tag) == i && mdCaseEqual(data, tag, i)) {
      return tag;
    }
  }
  return nullptr;
}

size_t mdHtmlBlockEnd(char const* tag, uint8_t const* data, size_t size) {
  size_t const tagSize = std::strlen(tag);
  if (tagSize + 3 >= size || !mdCaseEqual(data + 2, tag, tagSize) || data[tagSize + 2] != '>') {
    return 0;
  }
  size_t i = tagSize + 3;
  size_t blank = 0;
  if (i < size && (blank = mdIsEmpty(data + i, size - i)) == 0) {
    return 0;
  }
  i += blank;
  blank = 0;
  if (i < size && (blank = mdIsEmpty(data + i, size - i)) == 0) {
    return 0;
  }
  return i + blank;
}

size_t mdParseHtmlBlock(buf* out, MdRender& render, uint8_t* data, size_t size) {
  if (size < 2 || data[0] != '<') {
    return 0;
  }
  char const* tag = mdFindBlockTag(data + 1, size - 1);
  if (tag == nullptr) {
    if (size > 5 && data[1] == '!' && data[2] == '-' && data[3] == '-') {
      size_t i = 5;
      while (i < size && !(data[i - 2] == '-' && data[i - 1] == '-' && data[i] == '>')) {
        ++i;
      }
      ++i;
      if (i < size) {
        if (size_t const blank = mdIsEmpty(data + i, size - i); blank != 0) {
          buf work{data, i + blank, 0, 0, 0};
          render.make.html_block(out, &work, render.make.context);
          return work.size;
        }
      }
    }
    if (size > 4 && (data[1] == 'h' || data[1] == 'H') && (data[2] == 'r' || data[2] == 'R')) {
      size_t i = 3;
      while (i < size && data[i] != '>') {
        ++i;
      }
      if (i + 1 < size) {
        ++i;
        if (size_t const blank = mdIsEmpty(data + i, size - i); blank != 0) {
          buf work{data, i + blank, 0, 0, 0};
          render.make.html_block(out, &work, render.make.context);
          return work.size;
        }
      }
    }
    return 0;
  }
  if (std::strcmp(tag, "ins") == 0 || std::strcmp(tag, "del") == 0) {
    return 0;
  }
  size_t const tagSize = std::strlen(tag);
  size_t i = 1;
  while (i < size) {
    ++i;
    while (i < size && !(data[i - 1] == '<' && data[i] == '/')) {
      ++i;
    }
    if (i + 2 + tagSize >= size) {
      break;
    }
    if (size_t const closing = mdHtmlBlockEnd(tag, data + i - 1, size - i + 1); closing != 0) {
      i += closing - 1;
      buf work{data, i, 0, 0, 0};
      render.make.html_block(out, &work, render.make.context);
      return i;
    }
  }
  return 0;
}

// ---- Tables ----

bool mdBarAt(uint8_t const* data, size_t i) { return data[i] == '|' && (i == 0 || data[i - 1] != '\\'); }

size_t mdTableColumns(uint8_t const* data, size_t size) {
  size_t end = 0;
  while (end < size && data[end] != '\n') {
    ++end;
  }
  size_t bars = 0;
  for (size_t i = 0; i < end; ++i) {
    if (mdBarAt(data, i)) {
      ++bars;
    }
  }
  if (bars == 0) {
    return 0;
  }
  size_t first = 0;
  while (first < end && (data[first] == ' ' || data[first] == '\t')) {
    ++first;
  }
  size_t last = end;
  while (last > first && (data[last - 1] == ' ' || data[last - 1] == '\t')) {
    --last;
  }
  size_t columns = bars + 1;
  if (first < end && mdBarAt(data, first)) {
    --columns;
  }
  if (last > first && mdBarAt(data, last - 1) && columns > 1) {
    --columns;
  }
  return columns;
}

size_t mdParseTableRow(buf* out, MdRender& render, uint8_t* data, size_t size, int rowFlags,
                       std::vector<int> const& alignments) {
  size_t end = 0;
  while (end < size && data[end] != '\n') {
    ++end;
  }
  buf* cells = mdNewWork(render);
  size_t i = 0;
  while (i < end && (data[i] == ' ' || data[i] == '\t')) {
    ++i;
  }
  if (i < end && mdBarAt(data, i)) {
    ++i;
  }
  size_t column = 0;
  while (i < end) {
    size_t cellBegin = i;
    while (i < end && !mdBarAt(data, i)) {
      ++i;
    }
    size_t cellEnd = i;
    if (i < end) {
      ++i;
    }
    while (cellBegin < cellEnd && (data[cellBegin] == ' ' || data[cellBegin] == '\t')) {
      ++cellBegin;
    }
    while (cellEnd > cellBegin && (data[cellEnd - 1] == ' ' || data[cellEnd - 1] == '\t')) {
      --cellEnd;
    }
    if (cellBegin == cellEnd && i >= end) {
      break;
    }
    int align = 0;
    if (cellBegin < cellEnd && data[cellBegin] == ':') {
      align |= MKD_CELL_ALIGN_LEFT;
      ++cellBegin;
    }
    if (cellEnd > cellBegin && data[cellEnd - 1] == ':') {
      align |= MKD_CELL_ALIGN_RIGHT;
      --cellEnd;
    }
    if (align == 0 && column < alignments.size()) {
      align = alignments[column];
    }
    buf* span = mdNewWork(render);
    mdParseInline(span, render, data + cellBegin, cellEnd - cellBegin);
    render.make.table_cell(cells, span, rowFlags | align, render.make.context);
    mdReleaseWork(render);
    ++column;
  }
  render.make.table_row(out, cells, rowFlags, render.make.context);
  mdReleaseWork(render);
  return end < size ? end + 1 : end;
}

size_t mdParseTable(buf* out, MdRender& render, uint8_t* data, size_t size) {
  size_t lineEnd = 0;
  while (lineEnd < size && data[lineEnd] != '\n') {
    ++lineEnd;
  }
  buf* header = nullptr;
  buf* body = mdNewWork(render);
  std::vector<int> alignments;
  size_t i = 0;
  if (lineEnd + 1 < size) {
    size_t const rulerBegin = lineEnd + 1;
    size_t rulerEnd = rulerBegin;
    bool ruler = true;
    bool colon = false;
    while (rulerEnd < size && data[rulerEnd] != '\n') {
      uint8_t const c = data[rulerEnd];
      if (c != ' ' && c != '\t' && c != '-' && c != ':' && c != '|') {
        ruler = false;
      }
      colon = colon || c == ':';
      ++rulerEnd;
    }
    if (ruler && rulerEnd > rulerBegin) {
      size_t bars = 0;
      for (size_t k = rulerBegin; k < rulerEnd; ++k) {
        if (data[k] == '|') {
          ++bars;
        }
      }
      alignments.assign(bars + 1, 0);
      if (colon) {
        size_t k = rulerBegin;
        while (k < rulerEnd && (data[k] == ' ' || data[k] == '\t')) {
          ++k;
        }
        if (k < rulerEnd && data[k] == '|') {
          ++k;
        }
        for (size_t column = 0; column < alignments.size() && k <= rulerEnd; ++column) {
          size_t next = k;
          while (next < rulerEnd && data[next] != '|') {
            ++next;
          }
          if (k < rulerEnd && data[k] == ':') {
            alignments[column] |= MKD_CELL_ALIGN_LEFT;
          }
          if (next > k && data[next - 1] == ':') {
            alignments[column] |= MKD_CELL_ALIGN_RIGHT;
          }
          k = next + 1;
        }
      }
      header = mdNewWork(render);
      mdParseTableRow(header, render, data, size, MKD_CELL_HEAD, alignments);
      i = rulerEnd < size ? rulerEnd + 1 : rulerEnd;
    }
  }
  while (i < size && mdTableColumns(data + i, size - i) != 0) {
    i += mdParseTableRow(body, render, data + i, size - i, 0, alignments);
  }
  render.make.table(out, header, body, render.make.context);
  if (header != nullptr) {
    mdReleaseWork(render);
  }
  mdReleaseWork(render);
  return i;
}

void mdParseBlock(buf* out, MdRender& render, uint8_t* data, size_t size) {
  if (render.workUsed > static_cast<size_t>(render.make.max_nesting)) {
    bufput(out, data, size);
    return;
  }
  bool const hasTable = render.make.table != nullptr && render.make.table_row != nullptr &&
                        render.make.table_cell != nullptr;
  size_t begin = 0;
  while (begin < size) {
    uint8_t* text = data + begin;
    size_t const left = size - begin;
    size_t used = 0;
    if (text[0] == '#') {
      begin += mdParseAtxHeader(out, render, text, left);
    } else if (text[0] == '<' && render.make.html_block != nullptr &&
               (used = mdParseHtmlBlock(out, render, text, left)) != 0) {
      begin += used;
    } else if ((used = mdIsEmpty(text, left)) != 0) {
      begin += used;
    } else if (mdIsHrule(text, left)) {
      if (render.make.rule != nullptr) {
        render.make.rule(out, render.make.context);
      }
      while (begin < size && data[begin] != '\n') {
        ++begin;
      }
      ++begin;
    } else if (mdPrefixQuote(text, left) != 0) {
      begin += mdParseBlockquote(out, render, text, left);
    } else if (mdPrefixCode(text, left) != 0) {
      begin += mdParseBlockcode(out, render, text, left);
    } else if (mdPrefixUli(text, left) != 0) {
      begin += mdParseList(out, render, text, left, 0);
    } else if (mdPrefixOli(text, left) != 0) {
      begin += mdParseList(out, render, text, left, MKD_LIST_ORDERED);
    } else if (hasTable && mdTableColumns(text, left) != 0) {
      begin += mdParseTable(out, render, text, left);
    } else {
      size_t const paragraph = mdParseParagraph(out, render, text, left);
      begin += paragraph == 0 ? 1 : paragraph;
    }
  }
}

} // namespace

// ---- The parser ----

void markdown(buf* out, buf const* input, md_callbacks const* callbacks) {
  if (callbacks == nullptr || input == nullptr || out == nullptr) {
    return;
  }
  MdRender render;
  render.make = *callbacks;
  if (render.make.max_nesting < 1) {
    render.make.max_nesting = 1;
  }
  if (render.make.emphasis != nullptr || render.make.double_emphasis != nullptr ||
      render.make.triple_emphasis != nullptr) {
    for (char const* c = render.make.emphasis_chars; c != nullptr && *c != '\0'; ++c) {
      render.activeChar[static_cast<uint8_t>(*c)] = mdCharEmphasis;
    }
  }
  if (render.make.code_span != nullptr) {
    render.activeChar[static_cast<uint8_t>('`')] = mdCharCodespan;
  }
  if (render.make.line_break != nullptr) {
    render.activeChar[static_cast<uint8_t>('\n')] = mdCharLinebreak;
  }
  if (render.make.link != nullptr || render.make.image != nullptr) {
    render.activeChar[static_cast<uint8_t>('[')] = mdCharLink;
  }
  render.activeChar[static_cast<uint8_t>('<')] = mdCharLangleTag;
  render.activeChar[static_cast<uint8_t>('\\')] = mdCharEscape;
  render.activeChar[static_cast<uint8_t>('&')] = mdCharEntity;

  // First pass: reference definitions out, line ends made LF.
  buf* text = bufnew(kMdWorkStep);
  uint8_t const* data = input->data;
  size_t const size = input->size;
  size_t begin = 0;
  while (begin < size) {
    size_t end = 0;
    if (mdIsReference(data, begin, size, &end, &render.references)) {
      begin = end;
      continue;
    }
    end = begin;
    while (end < size && data[end] != '\n' && data[end] != '\r') {
      ++end;
    }
    if (end > begin) {
      bufput(text, data + begin, end - begin);
    }
    while (end < size && (data[end] == '\n' || data[end] == '\r')) {
      if (data[end] == '\n' || (end + 1 < size && data[end + 1] != '\n')) {
        bufputc(text, '\n');
      }
      ++end;
    }
    begin = end;
  }
  std::sort(render.references.begin(), render.references.end(),
            [](MdReference const& a, MdReference const& b) { return bufcasecmp(a.id, b.id) < 0; });
  if (text != nullptr && text->size != 0 && text->data[text->size - 1] != '\n' && text->data[text->size - 1] != '\r') {
    bufputc(text, '\n');
  }
  if (render.make.document_start != nullptr) {
    render.make.document_start(out, render.make.context);
  }
  if (text != nullptr && text->size != 0) {
    mdParseBlock(out, render, text->data, text->size);
  }
  if (render.make.document_end != nullptr) {
    render.make.document_end(out, render.make.context);
  }
  bufrelease(text);
  for (MdReference& reference : render.references) {
    bufrelease(reference.id);
    bufrelease(reference.link);
    bufrelease(reference.title);
  }
  for (buf* work : render.work) {
    bufrelease(work);
  }
}

} // namespace zd::md
