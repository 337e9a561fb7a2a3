// The Markdown parser: buffers, the first pass over reference definitions and block parsing
// (Markdown.h); the spans are parsed in MarkdownSpans.cpp.
#include "core/documents/Markdown.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/documents/MarkdownParse.h"

namespace zd::md {

// ---- Buffers ----

buf* bufnew(size_t step) {
  // A null return means out of memory. The buffer starts with no storage; bufgrow allocates on the
  // first write, in multiples of step. A step of 0 would give a buffer that bufgrow refuses to
  // grow and bufrelease does not free, so heap buffers need a nonzero one.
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

// Returns 1 when the capacity covers needed, 0 when it cannot. Capacity rises in whole units: with
// a unit of 64, an empty buffer asked for 100 bytes gets 128. Growth may move the storage, so
// pointers into data taken earlier are stale after a successful growth.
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
  // The result goes into a separate pointer because a failed realloc leaves the old block alive;
  // data and asize then still describe it, and bufrelease can free it later.
  void* grown = std::realloc(buffer->data, capacity);
  if (grown == nullptr) {
    return 0;
  }
  buffer->data = static_cast<uint8_t*>(grown);
  buffer->asize = capacity;
  return 1;
}

// Appends, and drops the bytes without a report if the buffer cannot grow, so the contents stay
// what they were. The bytes must not come from this buffer's own storage: bufgrow may move that
// storage before the copy.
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

// Drops one reference and frees the storage and the struct when none is left. Null is accepted, so
// optional buffers such as a reference's title need no check. Unit 0 marks the stack views that
// mdParseHtmlBlock builds over the input; those own nothing and must not reach free.
void bufrelease(buf* buffer) {
  if (buffer == nullptr || buffer->unit == 0) {
    return;
  }
  if (--buffer->ref <= 0) {
    std::free(buffer->data);
    std::free(buffer);
  }
}

// Gives a full order, ignoring case as mdFoldByte does: null comes first, and a buffer that is a
// prefix of another comes before it, so "ab" sorts before "ABC". The sort in markdown() and the
// bisection in mdFindReference both depend on this one order.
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
    int const difference = detail::mdFoldByte(a->data[i]) - detail::mdFoldByte(b->data[i]);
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

// Returns the index of the new slot, or -1 when memory runs out. The slot's bytes are not
// initialised. An index is given because growing may move the whole block, which also makes
// pointers from earlier arr_item calls stale.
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

// Frees the slots but not what they may point to. The array is reset with its unit kept, so it can
// be filled again.
void arr_free(md_array* array) {
  std::free(array->items);
  arr_init(array, array->unit);
}

// The array must already be sorted by the same compare, which gets the key first and the item
// second. low and high stand just outside the range still open, so an empty array (-1 and 0) skips
// the loop and gives null.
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

// Releases the pointer table alone; the buffers in it keep their references and stay with whoever
// holds them.
void parr_free(md_ptr_array* array) {
  std::free(array->items);
  parr_init(array);
}

namespace detail {

// ---- Work buffers ----

buf* mdNewWork(MdRender& render) {
  // Work buffers form a stack: the first workUsed entries are in use, and those after them wait
  // for reuse with their storage kept. The vector holds pointers, so a buffer handed out earlier
  // stays valid when a nested call adds more. Resetting size is enough to empty a reused one.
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

// Gives back the buffer taken last, so each mdNewWork needs exactly one release, in reverse order
// of use. An extra release would hand a buffer still in use to the next caller; a missing one
// would raise workUsed for good, and mdParseBlock reads that as nesting depth.
void mdReleaseWork(MdRender& render) { --render.workUsed; }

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
  // The normalised id is appended to out, with its letter case kept; bufcasecmp folds the case
  // when ids are compared. For example, "  Foo   Bar " becomes "Foo Bar", which then matches a
  // definition written as "foo bar".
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

// The id is normalised the same way as when the definition was stored, so both sides compare
// equal. The references must be sorted first, which markdown() does before any block is parsed.
// The result points into render.references and is valid while that vector is unchanged; it is null
// for an unknown or blank id.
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
  // This guarantees that the four bytes read by the indent check below exist. Up to three leading
  // spaces are allowed; a fourth makes the line indented code instead of a definition.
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
  // The link may stand on the line after the colon, so one line end is stepped over here, with
  // blanks allowed on both sides of it.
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
  // After the link, the line may hold nothing more than a title opener. Any other text means this
  // is an ordinary line, so "[a]: url more words" stays in the document.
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
  // With the link's line complete, the title may still follow on the next line, so the scan moves
  // there. lineEnd keeps the end of the link's line in case no title is found.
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
    // The title is closed by the last nonblank byte of its line, so quotes inside it are kept:
    // "say "hi"" gives say "hi". An unclosed title on the link's own line leaves haveLineEnd false
    // and the whole definition is refused; on the next line it leaves that line as text and the
    // definition still holds.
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
  // The id is built even when no list is given, because an id of blanks alone makes the definition
  // invalid. When references is set, the id, link and title buffers pass to that vector, and
  // markdown() releases them at the end.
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

// ---- Blocks ----

size_t mdIsEmpty(uint8_t const* data, size_t size) {
  // Returns 0 for a line with text, else the blank line's length with its newline: two spaces and
  // a newline give 3. The newline is counted even if the data stops before one, so the result can
  // be size + 1, and empty data gives 1. Callers that add it to an offset must allow for that.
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
  // Up to three spaces of indent are skipped above. The marker found here fixes the character for
  // the whole line: "* * *" and "-----" are rules, while "*-*" is not, as mixed markers are
  // refused.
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

// Returns the header level: 1 for a line of '=', 2 for a line of '-', else 0. One character is
// enough, and blanks may follow it. "- b" gives 0 because of the text after the dash, so a list
// item does not turn the line above it into a header.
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

// Returns the length of the quote marker: up to three spaces, the '>' and at most one blank after
// it. Further blanks stay in the text, so code indented inside a quote keeps its indent.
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

// Returns the offset of the item's text, or 0 when the line is no numbered item. The number must
// be followed by a dot and a blank, so "3.14" is plain text. For "  1. x" it is two spaces, a
// digit, a dot and a blank: 5.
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
  // For "## Title ##" the level is 2 and the text starts at 3; the end moves from 11 back over the
  // closing hashes to 9, then over the blank to 8, leaving "Title". skip keeps the untrimmed end,
  // so the closing hashes are consumed too.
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
  // Hashes without any text are no header and are rendered as a paragraph. mdParseParagraph does
  // not test its first line for '#', so it takes this line and parsing moves on.
  if (end <= i) {
    return mdParseParagraph(out, render, data, size);
  }
  if (render.make.header != nullptr) {
    buf* span = mdNewWork(render);
    mdParseInline(span, render, data + spanBegin, end - spanBegin);
    render.make.header(out, span, static_cast<int>(level), render.make.context);
    mdReleaseWork(render);
  }
  // The newline itself is not consumed; mdParseBlock meets it next as an empty line.
  return skip;
}

size_t mdParseParagraph(buf* out, MdRender& render, uint8_t* data, size_t size) {
  size_t i = 0;
  size_t end = 0;
  int level = 0;
  // Lines are gathered until an empty line, a header underline, a '#' line or a rule. At the
  // break, end lies past an empty line or an underline, which are consumed, but at the start of a
  // '#' line or a rule, which are left for the next block. The test for i != 0 makes sure the
  // first line is taken.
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
    // For "a", "b" and "===" on three lines, textSize is 3 and lastLine is 2: "a" is sent out as a
    // paragraph and "b" becomes the header.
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
  // Empty lines at the end are trimmed and exactly one newline is put back, so the callback gets
  // the same ending however many blank lines follow the code.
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
      // A line without '>' still belongs to the quote, so a wrapped paragraph needs only one
      // marker. The quote ends at an empty line that is followed by the end of the data or by text
      // without a marker.
      begin += prefix;
    } else if (mdIsEmpty(data + begin, end - begin) != 0 &&
               (end >= size || (mdPrefixQuote(data + end, size - end) == 0 && mdIsEmpty(data + end, size - end) == 0))) {
      break;
    }
    if (begin < end) {
      // The quote's lines are joined in place, without their markers, so the caller's data is
      // overwritten. For "> a" and "> b" on two lines, the text at offset 6 moves to offset 4. The
      // write position stays at or behind the read position because only markers are removed;
      // memmove is needed as the two ranges can overlap.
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
  // Either kind of marker is accepted for each item; the kind of the whole list comes from the
  // flags that mdParseBlock passes for its first line. 0 tells mdParseList that no item starts
  // here.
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
    // Empty lines are only noted at first, since what they mean depends on the next line with
    // text: they may separate items, sit inside the item or end the list.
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
    // A tab takes one byte off the line but counts as an indent of 8. The first marker's indent is
    // at most 3, so a marker after a tab is read as a nested list, not as the next item.
    if (data[begin] == '\t') {
      i = 1;
      indent = 8;
    }
    if ((mdPrefixUli(data + begin + i, end - begin - i) != 0 && !mdIsHrule(data + begin + i, end - begin - i)) ||
        mdPrefixOli(data + begin + i, end - begin - i) != 0) {
      if (inEmpty) {
        hasInsideEmpty = true;
      }
      // The same indent as this item's marker means a sibling, so the item ends before that line.
      // Any other indent starts a nested list, and sublist records where it begins in work;
      // further nested lines are just appended.
      if (indent == firstIndent) {
        break;
      }
      if (sublist == 0) {
        sublist = work->size;
      }
    } else if (inEmpty && i < 4 && data[begin] != '\t') {
      *flags |= MKD_LI_END;
      // Text with less than four spaces of indent after an empty line is outside the list. begin
      // still points at it, and MKD_LI_END makes mdParseList stop, so it is parsed as a new block.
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
  // An item with empty lines around its parts is parsed as blocks, so its text gets paragraphs;
  // otherwise its text goes out as spans. For "- a" followed by "  - b", work holds "a" and "- b"
  // on two lines with sublist at 2, so "a" is parsed as spans and the rest as a block, which makes
  // the inner list.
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
    // All items share one flags value: once an item sets MKD_LI_BLOCK, the later items are parsed
    // as blocks too, while earlier ones keep their form. The list callback gets the final flags.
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

// Matches the whole name, so "prefix" does not match "pre". A name that runs to the end of the
// data is refused, as nothing closes the tag. The result points into kMdBlockTags, so callers do
// not free it.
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

// data points at the '<' of a closing tag. The rest of its line must be blank, and so must the
// next line unless the data ends there. For "</div>" with two newlines the result is 6 + 1 + 1 =
// 8, which takes the blank line into the block.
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

// Returns the bytes consumed, or 0 to let mdParseBlock try the other kinds of block. The
// html_block callback is used without a check, so the caller must have tested it. The block is
// passed as a view over the input, to be read during the callback only.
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
  // These two tags can also stand inside running text, so they are left to the paragraph and span
  // parsing.
  if (std::strcmp(tag, "ins") == 0 || std::strcmp(tag, "del") == 0) {
    return 0;
  }
  size_t const tagSize = std::strlen(tag);
  size_t i = 1;
  while (i < size) {
    ++i;
    // Here i is at the slash and i - 1 at the '<'. A closing tag that is not followed by a blank
    // line is passed over and the search goes on, so inner tags of the same name can close inside
    // the block. closing counts from the '<', hence the - 1 that turns it into an offset from
    // data.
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

// Returns 0 when the line has no unescaped bar, which is how mdParseTable finds the table's end.
// Bars at the edges do not add columns: "| a | b |" has 3 bars, so 4 less the two edges gives 2,
// the same as "a | b".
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
    // Blanks after the closing bar would otherwise count as one more empty cell.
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
    // A colon at the edge of the cell itself wins over the column's alignment from the ruler line.
    // Columns beyond the ruler's have no alignment.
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
    // The second line decides whether the first one is a header: it must hold nothing but blanks,
    // dashes, colons and bars. Without such a ruler, i stays 0 and the first line becomes an
    // ordinary row of the body.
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
        // For "|:--|--:|" the 3 bars give 4 slots. The leading bar is skipped, so slot 0 becomes
        // left and slot 1 right, and the spare slots stay 0. k may equal rulerEnd so that an empty
        // last column still counts as a step; the next step goes past it and ends the loop.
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
  // header is null when the table has no ruler line, so the callback must accept that.
  render.make.table(out, header, body, render.make.context);
  if (header != nullptr) {
    mdReleaseWork(render);
  }
  mdReleaseWork(render);
  return i;
}

void mdParseBlock(buf* out, MdRender& render, uint8_t* data, size_t size) {
  // The number of work buffers in use serves as the nesting depth. A quote holds one, and a list
  // with its item holds three, so with a limit of 16 the blocks inside a sixth nested list (18
  // buffers) are copied out as plain bytes. This bounds the recursion on deeply nested input.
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
    // The order of the tests matters. "* * *" also passes mdPrefixUli, so rules are tried before
    // lists; a line of four spaces also passes mdPrefixCode, so empty lines come before code. The
    // paragraph accepts whatever is left.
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
      // At least one byte is consumed, so the loop ends whatever the paragraph parser returns.
      begin += paragraph == 0 ? 1 : paragraph;
    }
  }
}

} // namespace detail

// ---- The parser ----

void markdown(buf* out, buf const* input, md_callbacks const* callbacks) {
  using namespace detail;
  if (callbacks == nullptr || input == nullptr || out == nullptr) {
    return;
  }
  MdRender render;
  render.make = *callbacks;
  // mdParseBlock compares the limit as an unsigned number; a negative one would become huge and
  // switch the limit off.
  if (render.make.max_nesting < 1) {
    render.make.max_nesting = 1;
  }
  mdSetSpanTriggers(render);

  // First pass: reference definitions out, line ends made LF.
  buf* text = bufnew(kMdWorkStep);
  uint8_t const* data = input->data;
  size_t const size = input->size;
  size_t begin = 0;
  while (begin < size) {
    size_t end = 0;
    // Each pass starts at the beginning of a line or at a line end. A definition stops at its own
    // line end, which is then copied as a newline, so a definition between two lines of text
    // leaves an empty line there and splits them into two paragraphs.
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
      // CRLF gives one newline, as its CR is skipped and its LF is written; a lone CR followed by
      // another byte is written as LF. So "a", CRLF, "b", CR, "c" becomes three lines ended by LF.
      // A CR that is the very last byte is covered by the newline added after the loop.
      if (data[end] == '\n' || (end + 1 < size && data[end + 1] != '\n')) {
        bufputc(text, '\n');
      }
      ++end;
    }
    begin = end;
  }
  // Must come before mdParseBlock, since spans look references up by bisection, and must use the
  // same comparison as mdFindReference.
  std::sort(render.references.begin(), render.references.end(),
            [](MdReference const& a, MdReference const& b) { return bufcasecmp(a.id, b.id) < 0; });
  // The block functions look for LF to find where a line stops, and mdIsEmpty counts it even if it
  // is absent, so the text is given a final one.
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
  // The references and all the work buffers live for one call, so a callback must copy whatever it
  // wants to keep. Every entry of render.work is released, not just those in use, because finished
  // buffers stay there for reuse.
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
