// The Markdown parser through a recording renderer that marks every callback: the edge cases
// byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "core/documents/Markdown.h"

namespace zd::md {
namespace {

// Renders Markdown through callbacks that write each construct as a bracketed mark, so one string
// shows the structure, the nesting and the arguments passed. Inner content reaches a callback
// already rendered, which is why marks nest, as in [quote:[p:quoted]]. The edge table uses the
// full set of callbacks, and two further tests change a copy of it to reach the nesting limit and
// absent callbacks. The last two tests exercise the parser's buffers and arrays directly, without
// parsing.
void mdTestPut(buf* out, char const* text) { bufputs(out, text); }
// Writes nothing for a null buffer, since the parser may pass one: the code span that holds
// nothing but spaces does so.
void mdTestPutBuf(buf* out, buf const* text) {
  if (text != nullptr) {
    bufput(out, text->data, text->size);
  }
}

// Returned by value, so a test can lower the limit or remove a callback without affecting others.
// The lambdas capture nothing and leave the trailing pointer unused; their whole effect is what
// they append to out. Those for spans that have a result return 1, which reports the span as
// handled.
md_callbacks recordingMarkdownCallbacks() {
  md_callbacks c;
  c.document_start = [](buf* out, void*) { mdTestPut(out, "[start]"); };
  c.document_end = [](buf* out, void*) { mdTestPut(out, "[end]"); };
  c.code_block = [](buf* out, buf* text, void*) {
    mdTestPut(out, "[code:");
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
  };
  c.quote = [](buf* out, buf* text, void*) {
    mdTestPut(out, "[quote:");
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
  };
  c.html_block = [](buf* out, buf* text, void*) {
    mdTestPut(out, "[html:");
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
  };
  c.header = [](buf* out, buf* text, int level, void*) {
    mdTestPut(out, ("[h" + std::to_string(level) + ":").c_str());
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
  };
  c.rule = [](buf* out, void*) { mdTestPut(out, "[hr]"); };
  c.list = [](buf* out, buf* text, int flags, void*) {
    mdTestPut(out, ("[list" + std::to_string(flags) + ":").c_str());
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
  };
  c.list_item = [](buf* out, buf* text, int flags, void*) {
    mdTestPut(out, ("[li" + std::to_string(flags) + ":").c_str());
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
  };
  c.paragraph = [](buf* out, buf* text, void*) {
    mdTestPut(out, "[p:");
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
  };
  c.table = [](buf* out, buf* header, buf* body, void*) {
    mdTestPut(out, "[table:");
    // The header is marked apart from the body, so a table without one can be told from a table
    // whose first row is plain.
    if (header != nullptr) {
      mdTestPut(out, "head=");
      mdTestPutBuf(out, header);
      mdTestPut(out, ";");
    }
    mdTestPutBuf(out, body);
    mdTestPut(out, "]");
  };
  c.table_cell = [](buf* out, buf* text, int flags, void*) {
    // The number combines alignment and header. In the table's example a centred column gives 3 in
    // the body and 7 in the header, while a column without colons gives 0 and 4.
    mdTestPut(out, ("(" + std::to_string(flags) + ":").c_str());
    mdTestPutBuf(out, text);
    mdTestPut(out, ")");
  };
  c.table_row = [](buf* out, buf* cells, int, void*) {
    mdTestPut(out, "<");
    mdTestPutBuf(out, cells);
    mdTestPut(out, ">");
  };
  c.autolink = [](buf* out, buf* link, mkd_autolink kind, void*) {
    // The kind shows how the address was recognised: in the table, 1 for a web address, 2 for one
    // written with mailto: and 3 for a bare mail address.
    mdTestPut(out, ("[auto" + std::to_string(static_cast<int>(kind)) + ":").c_str());
    mdTestPutBuf(out, link);
    mdTestPut(out, "]");
    return 1;
  };
  c.code_span = [](buf* out, buf* text, void*) {
    mdTestPut(out, "[cs:");
    // Marks null explicitly, because mdTestPutBuf writes nothing for null and for empty alike.
    mdTestPut(out, text == nullptr ? "(null)" : "");
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
    return 1;
  };
  c.double_emphasis = [](buf* out, buf* text, char, void*) {
    mdTestPut(out, "[strong:");
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
    return 1;
  };
  c.emphasis = [](buf* out, buf* text, char, void*) {
    mdTestPut(out, "[em:");
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
    return 1;
  };
  c.image = [](buf* out, buf* link, buf* title, buf* alt, void*) {
    mdTestPut(out, "[img:");
    mdTestPutBuf(out, link);
    mdTestPut(out, "|");
    mdTestPutBuf(out, title);
    mdTestPut(out, "|");
    mdTestPutBuf(out, alt);
    mdTestPut(out, "]");
    return 1;
  };
  c.line_break = [](buf* out, void*) {
    mdTestPut(out, "[br]");
    return 1;
  };
  c.link = [](buf* out, buf* link, buf* title, buf* content, void*) {
    mdTestPut(out, "[a:");
    mdTestPutBuf(out, link);
    mdTestPut(out, "|");
    mdTestPutBuf(out, title);
    mdTestPut(out, "|");
    mdTestPutBuf(out, content);
    mdTestPut(out, "]");
    return 1;
  };
  c.html_tag = [](buf* out, buf* tag, void*) {
    mdTestPut(out, "[tag:");
    mdTestPutBuf(out, tag);
    mdTestPut(out, "]");
    return 1;
  };
  c.triple_emphasis = [](buf* out, buf* text, char, void*) {
    mdTestPut(out, "[strongem:");
    mdTestPutBuf(out, text);
    mdTestPut(out, "]");
    return 1;
  };
  c.entity = [](buf* out, buf* entity, void*) {
    mdTestPut(out, "[ent:");
    mdTestPutBuf(out, entity);
    mdTestPut(out, "]");
  };
  // Higher than the nesting of any input in the edge table, so the limit plays no part there.
  c.max_nesting = 16;
  c.emphasis_chars = "*_";
  return c;
}

// Passes the input by length, so it need not end in a zero byte. The result is copied out before
// the buffers are released, as the bytes belong to out.
std::string renderMarkdownForTest(std::string const& input, md_callbacks const& callbacks) {
  buf* in = bufnew(64);
  bufput(in, input.data(), input.size());
  buf* out = bufnew(64);
  markdown(out, in, &callbacks);
  std::string result(reinterpret_cast<char const*>(out->data), out->size);
  bufrelease(in);
  bufrelease(out);
  return result;
}

// An input and the complete output expected for it, from [start] to [end], so stray or lost text
// fails the case too.
struct MarkdownCase {
  char const* input;
  char const* expected;
};

TEST(MarkdownTest, EdgeTable) {
  md_callbacks const callbacks = recordingMarkdownCallbacks();
  // Some cases, traced: "#######x" has seven hashes, six are the deepest level and the seventh
  // stays as text, giving [h6:#x]. In "a\nb\n---" the underline takes just the line above it, so a
  // remains a paragraph. In "``` a `` b" no run of three closes the span, so the first backtick is
  // plain text and the other two open it. The definition "[y ]: /z" does not start its line, so it
  // defines nothing and all of it stays text.
  std::vector<MarkdownCase> const cases{
      {"", "[start][end]"},
      {"plain", "[start][p:plain][end]"},
      {"# Title ##", "[start][h1:Title][end]"},
      {"#######x", "[start][h6:#x][end]"},
      {"###", "[start][p:###][end]"},
      {"Setext\n===\n", "[start][h1:Setext][end]"},
      {"a\nb\n---\n", "[start][p:a][h2:b][end]"},
      {"one\n\ntwo\r\nthree\rfour", "[start][p:one][p:two\nthree\nfour][end]"},
      // A reference definition leaves an empty line, so the paragraphs around it part.
      {"a\n[x]: /u\nb", "[start][p:a][p:b][end]"},
      {"[Foo]\n\n[foo]: /url \"T\"", "[start][p:[a:/url|T|Foo]][end]"},
      {"[a  b][]\n\n[a b]: /u", "[start][p:[a:/u||a  b]][end]"},
      {"[text](</x y> 'tt')", "[start][p:[a:/x y|tt|text]][end]"},
      {"[t](a\\_b)", "[start][p:[a:a_b||t]][end]"},
      {"![alt *x*](p.png)", "[start][p:[img:p.png||alt *x*]][end]"},
      {"[missing]", "[start][p:[missing]][end]"},
      {"*a*", "[start][p:[em:a]][end]"},
      {"* a*", "[start][list0:[li0:a*\n]][end]"},
      {"x * a*", "[start][p:x * a*][end]"},
      {"a * b *", "[start][p:a * b *][end]"},
      {"**b** and __c__", "[start][p:[strong:b] and [strong:c]][end]"},
      {"***x***", "[start][p:[strongem:x]][end]"},
      {"`` a ` b ``", "[start][p:[cs:a ` b]][end]"},
      {"`  `", "[start][p:[cs:(null)]][end]"},
      {"`open", "[start][p:`open][end]"},
      // One of the two spaces before the line break stays.
      {"a  \nb", "[start][p:a [br]b][end]"},
      {"a \nb", "[start][p:a \nb][end]"},
      {"<http://x.org/a>", "[start][p:[auto1:http://x.org/a]][end]"},
      {"<mailto:a@b.c>", "[start][p:[auto2:mailto:a@b.c]][end]"},
      {"<a@b.c>", "[start][p:[auto3:a@b.c]][end]"},
      {"x <b> y", "[start][p:x [tag:<b>] y][end]"},
      {"x <1> y", "[start][p:x <1> y][end]"},
      {"<div>\nx\n</div>\n\ntext", "[start][html:<div>\nx\n</div>\n\n][p:text][end]"},
      {"<div>\nx\n</div>\ntext", "[start][p:[tag:<div>]\nx\n[tag:</div>]\ntext][end]"},
      {"<!-- c -->\nafter", "[start][html:<!-- c -->\n][p:after][end]"},
      {"\\*x\\* end\\", "[start][p:*x* end][end]"},
      {"&amp; &#169; & x", "[start][p:[ent:&amp;] [ent:&#169;] & x][end]"},
      {"> quoted\nlazy\n\n> more", "[start][quote:[p:quoted\nlazy][p:more]][end]"},
      {"    code\n\n    more\n\ntext", "[start][code:code\n\nmore\n][p:text][end]"},
      {"- a\n- b", "[start][list0:[li0:a\n][li0:b\n]][end]"},
      {"1. a\n2. b", "[start][list1:[li1:a\n][li1:b\n]][end]"},
      {"- a\n\nb", "[start][list8:[li8:a\n]][p:b][end]"},
      {"- a\n\n- b", "[start][list2:[li2:[p:a]][li2:[p:b]]][end]"},
      {"- a\n    - b", "[start][list0:[li0:a\n[list0:[li0:b\n]]]][end]"},
      {"***\n", "[start][hr][end]"},
      {"a | b\n--|:-:\n1 | 2", "[start][table:head=<(4:a)(7:b)>;<(0:1)(3:2)>][end]"},
      // Where a link's text, a code span and a tag end (looked up in an index of the span): an
      // unclosed opening before a closed one, escaped brackets and parentheses, a run of
      // backticks whose tail opens the span, a tag or address cut short by a later one.
      {"[ [a](b)", "[start][p:[ [a:b||a]][end]"},
      {"[a \\] b](u)", "[start][p:[a:u||a ] b]][end]"},
      {"[a [b] c](u) [d]](v)", "[start][p:[a:u||a [b] c] [d]](v)][end]"},
      {"[a](b \\) c) e)", "[start][p:[a:b ) c||a] e)][end]"},
      {"[x][y ] [y ]: /z", "[start][p:[x][y ] [y ]: /z][end]"},
      {"``` `` a `` ```", "[start][p:[cs:`` a ``]][end]"},
      {"``` a `` b", "[start][p:`[cs:a] b][end]"},
      {"<a <http://x.org>", "[start][p:[tag:<a <http://x.org>]][end]"},
      {"<x@y <a@b.c> <p@q@r>", "[start][p:[tag:<x@y <a@b.c>] [tag:<p@q@r>]][end]"},
      {"<http://a b> <mailto:m@n.o>", "[start][p:[tag:<http://a b>] [auto2:mailto:m@n.o]][end]"},
  };
  for (MarkdownCase const& c : cases) {
    EXPECT_EQ(renderMarkdownForTest(c.input, callbacks), c.expected) << "input: " << c.input;
  }
}

// With a limit of 1 the quote uses up the one level. The paragraph inside is still marked, but its
// text is copied as typed, so *a* keeps its stars. Without the quote, the emphasis itself is the
// first level and is rendered.
TEST(MarkdownTest, NestingLimitCopiesDeeperConstructs) {
  md_callbacks callbacks = recordingMarkdownCallbacks();
  callbacks.max_nesting = 1;
  EXPECT_EQ(renderMarkdownForTest("> *a*", callbacks), "[start][quote:[p:*a*]][end]");
  callbacks.max_nesting = 0; // counts as 1
  EXPECT_EQ(renderMarkdownForTest("*a*", callbacks), "[start][p:[em:a]][end]");
}

TEST(MarkdownTest, MissingCallbacks) {
  md_callbacks none;
  // With no callbacks at all no block has a renderer, so even the plain text disappears and the
  // output is empty.
  EXPECT_EQ(renderMarkdownForTest("# x\n\n*y* <b>", none), "");
  md_callbacks onlyText = recordingMarkdownCallbacks();
  // Removing a span callback differs from removing them all: the paragraph is still rendered, and
  // the emphasis and the image inside it come out as their source text.
  onlyText.emphasis = nullptr;
  onlyText.image = nullptr;
  EXPECT_EQ(renderMarkdownForTest("*a* ![x](y)", onlyText), "[start][p:*a* ![x](y)][end]");
  // Passes by returning: null arguments must be turned away before any of them is read.
  markdown(nullptr, nullptr, nullptr);
}

TEST(MarkdownTest, Buffers) {
  buf* a = bufnew(4);
  bufputs(a, "Hello");
  // The buffer grows in units of 4, so the five bytes of "Hello" need at least two units, that is
  // 8.
  EXPECT_GE(a->asize, 5u);
  EXPECT_EQ(a->asize % 4, 0u);
  buf* b = bufnew(4);
  bufputs(b, "hello");
  EXPECT_EQ(bufcasecmp(a, b), 0);
  bufputs(b, "!");
  // Once the shared part is equal, the longer text is the greater one.
  EXPECT_LT(bufcasecmp(a, b), 0);
  // Null sorts before a real buffer, on whichever side it stands.
  EXPECT_EQ(bufcasecmp(nullptr, b), -1);
  EXPECT_EQ(bufcasecmp(a, nullptr), 1);
  EXPECT_EQ(bufcmps(a, "Hello"), 0);
  EXPECT_NE(bufcmps(a, "Help"), 0);
  uint8_t bytes[3] = {'x', 'y', 'z'};
  // A view over an array on the stack, which the buffer functions must neither enlarge nor free.
  // Asking it to grow gives 0, the added character is dropped and the size stays 3. Releasing it
  // must leave the array alone.
  buf view{bytes, 3, 3, 0, 1};
  EXPECT_EQ(bufgrow(&view, 2), 0);
  bufputc(&view, 'q');
  EXPECT_EQ(view.size, 3u);
  bufrelease(&view);
  bufrelease(a);
  bufrelease(b);
}

TEST(MarkdownTest, Arrays) {
  md_array numbers;
  arr_init(&numbers, sizeof(int));
  for (int value : {2, 4, 6, 8}) {
    int const index = arr_newitem(&numbers);
    // Stops before the index is used: arr_item returns null for an index out of range, as checked
    // below, and the store would then go through null.
    ASSERT_GE(index, 0);
    *static_cast<int*>(arr_item(&numbers, index)) = value;
  }
  EXPECT_EQ(numbers.capacity, 4);
  EXPECT_EQ(arr_item(&numbers, 4), nullptr);
  EXPECT_EQ(arr_item(&numbers, -1), nullptr);
  // Takes the key first and the stored item second. Subtracting gives the sign that the search
  // needs, and these small values cannot overflow.
  auto compare = [](void const* key, void const* item) {
    return *static_cast<int const*>(key) - *static_cast<int const*>(item);
  };
  int const six = 6;
  int const five = 5;
  // The search relies on the items being in ascending order, as they were added above. Asserted
  // because the next line dereferences the result.
  ASSERT_NE(arr_sorted_find(&numbers, &six, compare), nullptr);
  EXPECT_EQ(*static_cast<int*>(arr_sorted_find(&numbers, &six, compare)), 6);
  // Five would lie between 4 and 6; the search must return null, not a neighbour.
  EXPECT_EQ(arr_sorted_find(&numbers, &five, compare), nullptr);
  arr_free(&numbers);
  EXPECT_EQ(numbers.count, 0);

  md_ptr_array buffers;
  parr_init(&buffers);
  buf* one = bufnew(8);
  EXPECT_EQ(parr_push(&buffers, one), 1);
  EXPECT_EQ(buffers.count, 1);
  EXPECT_EQ(buffers.items[0], one);
  parr_free(&buffers);
  // The array held just the pointer, so freeing the array leaves the buffer to be released here.
  bufrelease(one);
}

} // namespace
} // namespace zd::md
