// hxt::HXTexCore's pseudo files: \scantokens shows its token list into the string pool, cuts the
// text into lines at \newlinechar and reads the lines as a file would be read. Each line is a
// node of main memory: its first word holds the node's size and the link to the next line, the
// other words four 16-bit character codes each (so every Unicode-mode code fits), the last one
// padded with blanks. A line node is freed as soon as its line is in the buffer.
//
// Runs on the run thread only.
#include "common/core/Streams.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {

constexpr int32_t kBlank = ' ';

// The four codes of a line word, stored as unsigned 16-bit values.
void storeCodes(memory_word& w, int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
  w.qqqq.b0 = static_cast<int16_t>(static_cast<uint16_t>(c0));
  w.qqqq.b1 = static_cast<int16_t>(static_cast<uint16_t>(c1));
  w.qqqq.b2 = static_cast<int16_t>(static_cast<uint16_t>(c2));
  w.qqqq.b3 = static_cast<int16_t>(static_cast<uint16_t>(c3));
}

int32_t code(int16_t b) {
  return static_cast<int32_t>(static_cast<uint16_t>(b));
}

} // namespace

void HXTexCore::pseudo_start() {
  ntexstate& s = st();
  StringPool& pool = stringPool();
  scan_general_text();
  int32_t const oldSetting = s.selector;
  s.selector = new_string;
  token_show(temp_head);
  s.selector = oldSetting;
  flush_list(link(temp_head));
  str_room(1);
  int32_t const str = make_string();
  // A blank just past the text, so that the scan below never takes the end for a separator.
  str_room(1);
  pool.setPoolCharacter(pool_ptr(), kBlank);

  int32_t const nl = new_line_char();
  int32_t const p = get_avail();
  int32_t q = p;
  int32_t l = stringStartPointer(str);
  int32_t const end = pool_ptr();
  while (l < end) {
    int32_t m = l;
    while (l < end && static_cast<int32_t>(pool.poolCharacter(l)) != nl) {
      ++l;
    }
    int32_t sz = (l - m + 7) / 4;
    if (sz == 1) {
      sz = 2;
    }
    int32_t r = get_node(sz);
    link(q) = r;
    q = r;
    info(q) = sz;
    while (sz > 2) {
      --sz;
      ++r;
      storeCodes(mem(r), static_cast<int32_t>(pool.poolCharacter(m)),
                 static_cast<int32_t>(pool.poolCharacter(m + 1)),
                 static_cast<int32_t>(pool.poolCharacter(m + 2)),
                 static_cast<int32_t>(pool.poolCharacter(m + 3)));
      m += 4;
    }
    int32_t last[4] = {kBlank, kBlank, kBlank, kBlank};
    for (int32_t k = 0; k < 4 && l > m + k; ++k) {
      last[k] = static_cast<int32_t>(pool.poolCharacter(m + k));
    }
    storeCodes(mem(r + 1), last[0], last[1], last[2], last[3]);
    // The separator itself is dropped (past the end stands the blank stored above).
    if (static_cast<int32_t>(pool.poolCharacter(l)) == nl) {
      ++l;
    }
  }
  info(p) = link(p);
  link(p) = s.pseudo_files;
  s.pseudo_files = p;
  flush_string();

  begin_file_reading();
  s.line = 0;
  limit() = start();
  loc() = limit() + 1;
  if (tracing_scan_tokens() > 0) {
    if (s.term_offset > max_print_line - 3) {
      print_ln();
    } else if (s.term_offset > 0 || s.file_offset > 0) {
      print_char(' ');
    }
    name() = kScannedPseudoFileName;
    print(BuiltinString{kStrPseudoFileOpen});
    ++s.open_parens;
    update_terminal();
  } else {
    name() = kPseudoFileName;
  }
}

bool HXTexCore::pseudo_input() {
  ntexstate& s = st();
  LineInput& input = *_lineInput;
  input.last = input.first;
  int32_t const p = info(s.pseudo_files);
  if (p == null) {
    return false;
  }
  info(s.pseudo_files) = link(p);
  int32_t const sz = info(p);
  if (4 * sz - 3 >= buf_size - input.last) {
    if (s.format_ident == 0) {
      hxc::cout << "Buffer size exceeded!" << std::endl;
      do_final_end();
    }
    loc() = input.first;
    limit() = input.last - 1;
    overflow(BuiltinString{kStrBufferSize}, buf_size);
  }
  LineInput::Buffer& buffer = input.buffer;
  input.last = input.first;
  for (int32_t r = p + 1; r <= p + sz - 1; ++r) {
    memory_word const w = mem(r);
    buffer[static_cast<size_t>(input.last)] = code(w.qqqq.b0);
    buffer[static_cast<size_t>(input.last + 1)] = code(w.qqqq.b1);
    buffer[static_cast<size_t>(input.last + 2)] = code(w.qqqq.b2);
    buffer[static_cast<size_t>(input.last + 3)] = code(w.qqqq.b3);
    input.last += 4;
  }
  if (input.last >= input.max_buf_stack) {
    input.max_buf_stack = input.last + 1;
  }
  while (input.last > input.first && buffer[static_cast<size_t>(input.last - 1)] == kBlank) {
    --input.last;
  }
  free_node(p, sz);
  return true;
}

void HXTexCore::pseudo_close() {
  ntexstate& s = st();
  int32_t const p = link(s.pseudo_files);
  int32_t q = info(s.pseudo_files);
  free_avail(s.pseudo_files);
  s.pseudo_files = p;
  while (q != null) {
    int32_t const r = q;
    q = link(r);
    free_node(r, info(r));
  }
}

} // namespace hxt
