// The Markdown parser's spans: the triggers of emphasis, code, line breaks, escapes, entities,
// tags and autolinks, and links and images, the inline parse that runs them, and the index of a
// span that tells them where their syntax ends.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/documents/MarkdownParse.h"

namespace zd::md::detail {

// ---- The span index ----

void MdSpanIndex::build() {
  uint8_t const* const data = base;
  size_t const length = size;
  built = true;
  // The index is reused for later spans, so each table is refilled, not merely resized. The two
  // "next" tables have one entry more than the span, a kNone that the last position can look up as
  // its successor.
  textEnd.assign(length, kNone);
  nextParen.assign(length + 1, kNone);
  nextBracket.assign(length + 1, kNone);
  // Looks at one byte back and no further: whatever precedes the backslash does not matter.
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
  // Counts run from -length to length, and the lookup asks for one less, so the lowest, -length -
  // 1, lands in slot 0 and the highest in slot 2 * length + 1, within the table.
  auto const slot = [length](int64_t count) { return static_cast<size_t>(count + static_cast<int64_t>(length) + 1); };
  // For "[a[b]c]" the counts are 1 1 2 2 1 1 0. At the "[" at 2 the nearest index with count 1 is
  // 4, and at the "[" at 0 the nearest with count 0 is 6. The lookup must come before this
  // position is entered, since it wants indexes after i.
  for (size_t i = length; i-- > 0;) {
    if (data[i] == '[') {
      textEnd[i] = nearest[slot(depth[i] - 1)];
    }
    nearest[slot(depth[i])] = static_cast<uint32_t>(i);
    nextParen[i] = data[i] == ')' && !escaped(i) ? static_cast<uint32_t>(i) : nextParen[i + 1];
    nextBracket[i] = data[i] == ']' ? static_cast<uint32_t>(i) : nextBracket[i + 1];
  }
}

// For "a``b`" the runs start at 1 and 4 with lengths 2 and 1, and positions 1 and 2 belong to run
// 0, position 4 to run 1.
void MdSpanIndex::buildCode() {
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
  // The leaves are rounded up to a power of two: three runs get four leaves, at nodes 4 to 7. The
  // spare leaf keeps length 0, which no search for at least one backtick can match. Without any
  // run there is one leaf of length 0.
  leaves = 1;
  while (leaves < runLength.size()) {
    leaves *= 2;
  }
  longest.assign(2 * leaves, 0);
  std::copy(runLength.begin(), runLength.end(), longest.begin() + static_cast<std::ptrdiff_t>(leaves));
  // From the last inner node down to the root at 1, so that both children are final before their
  // parent takes the greater.
  for (size_t node = leaves; node-- > 1;) {
    longest[node] = std::max(longest[2 * node], longest[2 * node + 1]);
  }
}

// Here "not found" is the span's size instead of kNone. mdTagLength subtracts its offset from an
// entry, and the result is then exactly the number of bytes left, which its comparisons with size
// reject.
void MdSpanIndex::buildTag() {
  builtTag = true;
  nextAngle.assign(size + 1, static_cast<uint32_t>(size));
  nextAddressEnd.assign(size + 1, static_cast<uint32_t>(size));
  nextNonMail.assign(size + 1, static_cast<uint32_t>(size));
  atsBefore.assign(size + 1, 0);
  for (size_t i = 0; i < size; ++i) {
    // A running count, so the "@" between two positions come from one subtraction: in "<a@b>",
    // atsBefore[4] - atsBefore[1] is 1.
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

uint32_t MdSpanIndex::firstRunAtLeast(size_t first, uint32_t length) const {
  // The run asked for may lie past the last one, when the opening run is the last of the span.
  return first >= runLength.size() ? kNone : firstRunAtLeast(1, 0, leaves, first, length);
}

// The node covers the runs from `from` up to but not including `to`. A part that ends before
// `first`, or whose longest run is too short, is skipped whole. The left half is tried first,
// which makes the answer the earliest run: with lengths 1, 3, 2, a search from run 1 for length 2
// skips leaf 0 and answers run 1.
uint32_t MdSpanIndex::firstRunAtLeast(size_t node, size_t from, size_t to, size_t first,
                                      uint32_t length) const {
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

namespace {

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
    // A backtick or bracket after a backslash opens nothing.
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
        // Counts backticks in a row, starting over at any other byte. In "a `*` b*" the star at 3
        // is passed over and 7 is the answer; in "a `* b" the scan runs to the end and 3 is given
        // back.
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
      // Brackets without a second part hide nothing: "[a*b] c" answers 2, while in "[a*b](u) c*"
      // the link is stepped over and the answer is 10. With no delimiter inside, the search goes
      // on from the byte just reached.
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

// The data starts after the opening delimiter, and the answer counts the text and the closing one.
// Its output goes to a work buffer first, so nothing reaches `out` before the closer is known.
size_t mdParseEmph1(buf* out, MdRender& render, uint8_t* data, size_t size, uint8_t c) {
  if (render.make.emphasis == nullptr) {
    return 0;
  }
  size_t i = 0;
  // mdParseEmph3 comes in with two delimiters in front of the text. Starting at the second one
  // keeps it from being taken for a closer.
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
    // A doubled delimiter belongs to a double emphasis inside this one, so both bytes are passed:
    // in "a **b** c*" the pairs at 2 and 5 are skipped and the star at 9 closes.
    if (i + 1 < size && data[i + 1] == c) {
      ++i;
      continue;
    }
    // A delimiter after a blank cannot close; the loop then searches on from it.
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
    // Closing takes two delimiters side by side with no blank before them. A single one is left
    // for the inner parse, which may find an emphasis there.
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

// Entered after three delimiters; the number found at the close decides how they are shared out.
// Stepping back into `data` below is valid because those three bytes lie before it.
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

// One, two or three delimiters select the parser, and a blank after them means they open nothing.
// Each size test leaves room for a byte of text and a closer. Four or more are refused at this
// byte, but mdParseInline then offers the next one, where the run is one shorter.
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
  // The offset test comes first, as it is what makes the two bytes before the trigger readable.
  if (offset < 2 || data[-1] != ' ' || data[-2] != ' ') {
    return 0;
  }
  // The text before the newline has already been appended, spaces included; one of them is removed
  // again.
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
  // The trigger need not be at the start of a run, since a refused backtick is followed by the
  // next one. In "```a``" three backticks find no closer; from offset 1 the count is 2, run 1
  // closes, and end is 4 - 1 + 2 = 5.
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
  // Blanks at both ends are trimmed. If nothing is left, the bounds meet or cross and the callback
  // gets null. Otherwise the text is a view on the source, not a copy.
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
    // The byte goes through the renderer as text, so one that is special in the output format
    // still gets its escaping there.
    if (render.make.normal_text != nullptr) {
      buf work{data + 1, 1, 0, 0, 0};
      render.make.normal_text(out, &work, render.make.context);
    } else {
      bufputc(out, static_cast<char>(data[1]));
    }
  }
  // Also 2 when the backslash is the last byte: nothing is written for it, and the loop in
  // mdParseInline ends because its position is past the span.
  return 2;
}

// Checks the form but not the name: "&", perhaps "#", letters and digits, then ";". Without the
// ";" it declines, so the "&" in "AT&T" stays text. Unknown names are the renderer's concern.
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
  // The size is tested before the bytes are read, as mdCaseEqual does no bounds check. i ends up
  // just past the scheme's colon.
  if (size > 6 && mdCaseEqual(data + 1, "http", 4) &&
      (data[5] == ':' || ((data[5] == 's' || data[5] == 'S') && data[6] == ':'))) {
    i = data[5] == ':' ? 6 : 7;
    *autolink = MKDA_NORMAL;
  } else if (size > 5 && mdCaseEqual(data + 1, "ftp:", 4)) {
    i = 5;
    *autolink = MKDA_NORMAL;
  } else if (size > 7 && mdCaseEqual(data + 1, "mailto:", 7)) {
    // The kind stays unset here. The value 8 itself marks the prefix, as without a scheme i is 1
    // or 2, and it selects the explicit kind further down.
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
  // Everything that is not an address ends at the next ">", whatever lies between.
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
    // "<" is a trigger even when the renderer has neither callback, so both are tested here. An
    // autolink is passed without its angle brackets, a tag with them; without an autolink
    // callback, addresses go to the tag callback.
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
  // The link runs up to the first quote of either kind, and the title from there to the last
  // quote, so quotes inside a title stay part of it.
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
  // Backslashes are left out of the link, so "a\)b" arrives as "a)b"; the escaped parenthesis did
  // not end the destination because nextParen passes over it. The title keeps its backslashes.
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
  // kNone becomes SIZE_MAX, which fails every comparison with size below. Other entries lie at or
  // after the trigger, so the subtraction cannot wrap.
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
  // Remembered so that the three buffers can be given back together at the end, after the callback
  // has read them.
  size_t const usedBefore = render.workUsed;
  buf* content = mdNewWork(render);
  buf* link = mdNewWork(render);
  buf* title = mdNewWork(render);
  bool found = false;
  // Three forms follow the text: "(destination)", "[id]", and nothing, where the text itself is
  // the id. Empty brackets also use the text. Once a "(" or "[" is met, its failure does not fall
  // back to the bare form.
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
      // An image's alternative text is handed over as typed; a link's text is parsed and may hold
      // further spans.
      if (isImage) {
        bufput(content, data + 1, textEnd - 1);
      } else {
        mdParseInline(content, render, data + 1, textEnd - 1);
      }
    }
    if (isImage) {
      // The "!" was appended as ordinary text before this trigger ran. It is removed before the
      // image is written and put back if the renderer declines.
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


} // namespace

// Folds the data but not the text, so the text must be in lower case. The caller makes sure that
// `length` bytes are there.
bool mdCaseEqual(uint8_t const* data, char const* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (mdFoldByte(data[i]) != static_cast<uint8_t>(text[i])) {
      return false;
    }
  }
  return true;
}

void mdParseInline(buf* out, MdRender& render, uint8_t* data, size_t size) {
  // The work buffers in use stand for the depth of nesting. Past the limit the bytes are appended
  // without being parsed, which ends the recursion.
  if (render.workUsed > static_cast<size_t>(render.make.max_nesting)) {
    bufput(out, data, size);
    return;
  }
  // The span's link index, built when a link trigger first needs it.
  if (render.spanIndexes.size() <= render.spanDepth) {
    render.spanIndexes.emplace_back();
  }
  // Slots are reused by later spans at the same depth, so the flags are cleared to make the
  // triggers rebuild the tables for the new bytes. The triggers find this entry as the last one in
  // use, and the decrement at the end gives the enclosing span its own back.
  MdSpanIndex& spanIndex = render.spanIndexes[render.spanDepth++];
  spanIndex.base = data;
  spanIndex.size = size;
  spanIndex.built = false;
  spanIndex.builtCode = false;
  spanIndex.builtTag = false;
  size_t i = 0;
  size_t end = 0;
  while (i < size) {
    // i is where unwritten text begins and end where the search for a trigger has got to. The text
    // between is written before the trigger runs, because line breaks and images alter the end of
    // the output.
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
      // A declined byte stays at i while the search moves past it, so it opens the next stretch of
      // text: "a & b" is written as "a " and "& b".
      end = i + 1;
    } else {
      i += consumed;
      end = i;
    }
  }
  --render.spanDepth;
}

void mdSetSpanTriggers(MdRender& render) {
  // One callback of the three is enough to set the trigger; the parse for each length tests its
  // own before calling it.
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
  // These three are set whatever the renderer offers, and their functions deal with callbacks that
  // are null. Coming last, they also win over an emphasis character that is the same byte.
  render.activeChar[static_cast<uint8_t>('<')] = mdCharLangleTag;
  render.activeChar[static_cast<uint8_t>('\\')] = mdCharEscape;
  render.activeChar[static_cast<uint8_t>('&')] = mdCharEntity;
}

} // namespace zd::md::detail
