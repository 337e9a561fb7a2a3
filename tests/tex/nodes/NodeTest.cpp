// The binary node form: every kind written byte for byte as stored, read back and written again
// identically; every truncation and every refused byte fails with the failing field's own text.
#include "tex/nodes/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/nodes/NodeFormLayout.h"
#include "tests/tex/pgf/PGFFormLayout.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/VBox.h"
#include "tex/nodes/WordNode.h"
#include "tex/pgf/PGFPicture.h"

namespace hxt {
namespace {

using test::FormLayout;
using test::chained;
using test::primitive;
using test::wrapped;

// The empty path and variant 0 are what outputFontIdForm() assumes. The TeX namespace appears in
// the expected forms as 1 and Native as 0.
OutputFontId texFont(char const* name, double size) {
  return OutputFontId(OutputFontNamespace::TeX, BackendFontIdentifier(name, "", size, 0));
}

// ---- Nodes and their hand-written forms ----

std::shared_ptr<Node> charNode() {
  // The values must stay in step with charForm(), which spells them out again rather than asking
  // the node. They differ from one another, so two swapped fields show up as a byte mismatch.
  auto node = std::make_shared<CharNode>();
  (void)node->safeInit(0x1D400, texFont("cmr10", 10), hxc::Colour(0.25, 0.5, 0.75, 1),
                       hxc::Size(5.5, 7.25));
  return node;
}

FormLayout charForm() {
  // safeInit takes the font second, but it is stored last. The character takes four bytes. Size
  // and font keep the nested text when reading and lose it when writing, whereas the colour chains
  // both ways.
  return test::nodeForm(
      0, primitive<uint32_t>(0x1D400, "CharNode::initWithReader: Unable to read _character",
                             "CharNode::serialiseNodeTo: Unable to write _character") +
             chained(test::colourForm(0.25, 0.5, 0.75, 1),
                     "CharNode::initWithReader: Unable to read _colour",
                     "CharNode::serialiseNodeTo: Unable to write _colour") +
             wrapped(test::sizeForm(5.5, 7.25),
                     {"CharNode::initWithReader: Unable to read _typesetFacingSize", true},
                     {"CharNode::serialiseNodeTo: Unable to write _typesetFacingSize", false}) +
             wrapped(test::outputFontIdForm(1, "cmr10", 10),
                     {"CharNode::initWithReader: Unable to read _fontId", true},
                     {"CharNode::serialiseNodeTo: Unable to write _fontId", false}));
}

std::shared_ptr<Node> wordNode(std::vector<char32_t> characters) {
  auto node = std::make_shared<WordNode>();
  (void)node->safeInit(std::move(characters), hxc::Size(20.5, 9),
                       OutputFontId(OutputFontNamespace::Native,
                                    BackendFontIdentifier("Pt", "", 12, 0)),
                       hxc::Colour(0, 0, 1, 0.5));
  return node;
}

// Every character as a whole 32-bit code point.
FormLayout wordForm(std::vector<char32_t> const& characters) {
  // The count is in characters, not bytes: {'A', 0x1D400, 0x10FFFF} gives a count of 3 followed by
  // 12 bytes. An empty word has no character fields, so the colour follows the count directly.
  FormLayout body = primitive<uint64_t>(characters.size(),
                                        "WordNode::initWithReader: Unable to read char count",
                                        "WordNode::serialiseNodeTo: Unable to write char count");
  for (char32_t c : characters) {
    body = body + primitive<uint32_t>(c, "WordNode::initWithReader: Unable to read char",
                                      "WordNode::serialiseNodeTo: Unable to write char");
  }
  body = body +
         chained(test::colourForm(0, 0, 1, 0.5), "WordNode::initWithReader: Unable to read _colour",
                 "WordNode::serialiseNodeTo: Unable to write _colour") +
         chained(test::sizeForm(20.5, 9), "WordNode::initWithReader: Unable to read _size",
                 "WordNode::serialiseNodeTo: Unable to write _size") +
         wrapped(test::outputFontIdForm(0, "Pt", 12),
                 {"WordNode::initWithReader: Unable to read _fontId", true},
                 {"WordNode::serialiseNodeTo: Unable to write _fontId", false});
  return test::nodeForm(11, body);
}

FormLayout ruleForm(double width, double height, double grey) {
  // One grey value fills all three channels with alpha 1, which is what hxc::Colour(grey) must
  // store for the rule and box cases to pass. The page background relies on the same.
  return test::nodeForm(
      5, primitive(width, "RuleNode::initWithReader: failed to read width",
                   "RuleNode::serialiseNodeTo: failed to write width") +
             primitive(height, "RuleNode::initWithReader: failed to read height",
                       "RuleNode::serialiseNodeTo: failed to write height") +
             chained(test::colourForm(grey, grey, grey, 1),
                     "RuleNode::initWithReader: failed to reda colour",
                     "RuleNode::serialiseNodeTo: failed to write colour"));
}

FormLayout skipForm(double width, double height) {
  return test::nodeForm(6, primitive(width, "SkipNode::initWithReader: failed to read width",
                                     "SkipNode::serialiseNodeTo: failed to write width") +
                               primitive(height, "SkipNode::initWithReader: failed to read height",
                                         "SkipNode::serialiseNodeTo: failed to write height"));
}

std::shared_ptr<Node> imageNode() {
  // The escape ends before P, which is no hex digit, so this is six bytes. None is zero, so
  // building the string from a literal keeps them all.
  std::string const bytes = "\x89PNG\r\n";
  auto node = std::make_shared<ImageNode>();
  (void)node->safeInit(std::make_shared<hxc::Data>(bytes.data(), bytes.size()), hxc::Size(12, 8),
                       "PDF", hxc::Rect(hxc::Point(1, 2), hxc::Size(10, 6)), 2);
  return node;
}

FormLayout imageForm() {
  // The extension is expected in lower case although imageNode() passes "PDF". The page index
  // takes eight bytes.
  return test::nodeForm(
      2, chained(test::sizeForm(12, 8), "ImageNode::initWithReader: unable to read size",
                 "ImageNode::serialiseNodeTo: unable to write size") +
             chained(test::rectForm(1, 2, 10, 6),
                     "ImageNode::initWithReader: unable to read source portion",
                     "ImageNode::serialiseNodeTo: unable to write source portion") +
             chained(test::dataForm("\x89PNG\r\n"), "ImageNode::initWithReader: unable to read data",
                     "ImageNode::serialiseNodeTo: unable to write data") +
             chained(test::dataForm("pdf"), "ImageNode::initWithReader: unable to read extension",
                     "ImageNode::serialiseNodeTo: unable to write extension") +
             primitive<uint64_t>(2, "ImageNode::initWithReader: unable to read page index",
                                 "ImageNode::serialiseNodeTo: unable to write page index"));
}

FormLayout transformForm(uint32_t type, std::vector<double> const& elements) {
  // The names follow the stored order of the nine doubles, row by row. `elements` must hold at
  // least nine values, as the loop indexes it unchecked. The push case stores 1 to 9, so a
  // transposed or shifted matrix can't match.
  char const* const names[9] = {"xx", "xy", "xw", "yx", "yy", "yw", "wx", "wy", "ww"};
  FormLayout matrix;
  for (int i = 0; i < 9; ++i) {
    matrix = matrix + primitive(elements[i],
                                std::string("Transform::initWithReader: could not read ") + names[i],
                                std::string("Transform::serialiseTo: could not write ") + names[i]);
  }
  return test::nodeForm(8, primitive(type, "TransformNode::initWithReader: unable to read type",
                                     "TransformNode::serialiseNodeTo: unable to write type") +
                               chained(matrix, "TransformNode::initWithReader: unable to read transform",
                                       "TransformNode::serialiseNodeTo: unable to write transform"));
}

std::shared_ptr<Node> transformNode(TransformNodeType type, Transform const& transform) {
  auto node = std::make_shared<TransformNode>();
  // The transform is ignored for Pop, whose expected form holds the identity matrix. A type
  // outside these three would leave the node as constructed.
  switch (type) {
  case TransformNodeType::Push:
    node->initPush(transform);
    break;
  case TransformNodeType::Pop:
    node->initPop();
    break;
  case TransformNodeType::OutOfLine:
    node->initOutOfLineTransform(transform);
    break;
  }
  return node;
}

// Box needs a default constructor and addNode(). The order of `children` is the order of the
// stored forms.
template <typename Box>
std::shared_ptr<Node> box(std::vector<std::shared_ptr<Node>> children) {
  auto node = std::make_shared<Box>();
  for (auto& child : children) {
    node->addNode(child);
  }
  return node;
}

std::shared_ptr<Node> page() {
  auto node = std::make_shared<PageNode>();
  node->setPageSize(hxc::Size(600, 800));
  node->setBackgroundColour(hxc::Colour(0.5));
  // Each of the three lists gets one entry, so the offset tests cut through its count and through
  // the entry's fields. The six numbers are left, base, width, height, file id and line number.
  node->addSyncRect(SyncRect{1, 2, 3, 4, 5, 6});
  node->addGotoRect(GotoRect{hxc::Rect(hxc::Point(10, 20), hxc::Size(30, 40)), "https://x.y",
                             GotoRectType::GotoHref});
  node->addDestination(NamedDestination{hxc::Point(7, 8), "sec:1"});
  // The content goes two levels deep, a word in an HBox in the page, so a read error in the word
  // comes out behind two box texts.
  node->addNode(box<HBox>({wordNode({'A', 'B', 'C'})}));
  return node;
}

FormLayout pageForm() {
  FormLayout syncRect =
      test::pairForm("SyncRect", "left", 1, "base", 2) + test::pairForm("SyncRect", "width", 3, "height", 4) +
      primitive<uint32_t>(5, "SyncRect::initWithReader: unable to read fileId",
                          "SyncRect::serialiseTo: unable to write fileId") +
      primitive<uint32_t>(6, "SyncRect::initWithReader: unable to read lineNumber",
                          "SyncRect::serialiseTo: unable to write lineNumber");
  FormLayout gotoRect =
      chained(test::rectForm(10, 20, 30, 40), "GotoRect::initWithReader: unable to deserialise the page rect",
              "GotoRect::serialiseTo: unable to serialise the page rect") +
      chained(test::dataForm("https://x.y"),
              "GotoRect::initWithReader: unable to deserialise the target identifier",
              "GotoRect::serialiseTo: unable to serialise the target identifier") +
      primitive<int64_t>(1, "GotoRect::initWithReader: unable to read type integer",
                         "GotoRect::serialiseTo: unable to write type");
  FormLayout destination =
      chained(test::pointForm(7, 8), "NamedDestination::initWithReader: unable to deserialise the page location",
              "NamedDestination::serialiseTo: unable to serialise the page location") +
      chained(test::dataForm("sec:1"), "NamedDestination::initWithReader: unable to deserialise the target name",
              "NamedDestination::serialiseTo: unable to serialise the target name");
  // The last part is a bare box body without an id of its own: the page ends in the same count and
  // children as a VBox, and reports them with the VBox texts. The HBox inside is a node in full
  // and does carry its id, 1.
  return test::nodeForm(
      3,
      chained(test::colourForm(0.5, 0.5, 0.5, 1), "PageNode::initWithReader: failed to read background colour",
              "PageNode::serialiseNodeTo: unable to write background colour") +
          chained(test::sizeForm(600, 800), "PageNode::initWithReader: failed to read page size",
                  "PageNode::serialiseNodeTo: unable to write page size") +
          primitive<uint64_t>(1, "PageNode::initWithReader: failed to read sync rect count",
                              "PageNode::serialiseNodeTo: unable to sync rect count") +
          chained(syncRect, "PageNode::initWithReader: unable to read sync rect",
                  "PageNode::serialiseNodeTo: unable to write sync rect") +
          primitive<uint64_t>(1, "PageNode::initWithReader: unable to deserialise goto rect count",
                              "PageNode::serialiseNodeTo: unable to serialise goto rect count") +
          chained(gotoRect, "PageNode::initWithReader: unable to deserialise goto rect",
                  "PageNode::serialiseNodeTo: unable to serialise goto rect") +
          primitive<uint64_t>(1, "PageNode::initWithReader: unable to deserialise named destination count",
                              "PageNode::serialiseNodeTo: unable to serialise named destination count") +
          chained(destination, "PageNode::initWithReader: unable to deserialise named destination",
                  "PageNode::serialiseNodeTo: unable to serialise named destination") +
          test::boxBody({test::nodeForm(1, test::boxBody({wordForm({'A', 'B', 'C'})}))}));
}

std::shared_ptr<Node> pictureNode() {
  PGFPath path;
  path.moveTo({1, 2});
  path.lineTo({3, 4});
  // Closing is stored as a component of its own, of kind 3 with the point (0, 0), so pictureForm()
  // lists three components for this path.
  path.closeSubpath();
  auto picture = std::make_shared<PGFPicture>();
  picture->addCommand(PGFPictureCommand::ofKind(PGFPictureCommandKind::BeginPicture));
  picture->addCommand(PGFPictureCommand::makeFillStrokeClip(path, true, false, false, false,
                                                            hxc::Colour(0.5), hxc::Colour::black()));
  picture->addCommand(PGFPictureCommand::ofKind(PGFPictureCommandKind::EndPicture));
  auto node = std::make_shared<PictureNode>();
  (void)node->safeInit(picture);
  return node;
}

// The picture's own form; the node reports any failure inside it with its own text alone.
FormLayout pictureForm() {
  FormLayout const path = test::pathForm(
      {test::subPathForm({test::componentForm(0, {1, 2}), test::componentForm(1, {3, 4}),
                          test::componentForm(3, {0, 0})})},
      true);
  FormLayout const picture = test::pictureForm({
      {.kind = 0},
      {.kind = 9, .path = path, .bools = {true, false, false, false}, .colours = {{0.5, 0.5, 0.5, 1}, {0, 0, 0, 1}}},
      {.kind = 1},
  });
  // Plain both ways, so the texts inside the picture are all overwritten: a cut anywhere past the
  // id expects the same message.
  return test::nodeForm(4, wrapped(picture, {"PictureNode::initWithReader: failed to deserialise picture", false},
                                   {"PictureNode::serialiseNodeTo: failed to serialise picture", false}));
}

// `make` and `form` are functions so that each use builds anew, and no test sees a node that
// another has touched. `name` labels failures through SCOPED_TRACE.
struct KindCase {
  char const* name;
  std::function<std::shared_ptr<Node>()> make;
  std::function<FormLayout()> form;
};

std::vector<KindCase> const& everyKind() {
  // Built on the first call and then shared, so the returned reference stays valid. A case added
  // here goes through the round trip, the truncation and the refusing sink tests without further
  // code.
  static std::vector<KindCase> const cases = {
      {"char", charNode, charForm},
      {"word", [] { return wordNode({'A', 0x1D400, 0x10FFFF}); },
       [] { return wordForm({'A', 0x1D400, 0x10FFFF}); }},
      {"empty word", [] { return wordNode({}); }, [] { return wordForm({}); }},
      {"rule", [] { return std::make_shared<RuleNode>(3.5, 0.4, hxc::Colour(0.25)); },
       [] { return ruleForm(3.5, 0.4, 0.25); }},
      {"skip", [] { return std::make_shared<SkipNode>(3.5, -2); }, [] { return skipForm(3.5, -2); }},
      {"image", imageNode, imageForm},
      {"push", [] { return transformNode(TransformNodeType::Push, Transform(1, 2, 3, 4, 5, 6, 7, 8, 9)); },
       [] { return transformForm(0, {1, 2, 3, 4, 5, 6, 7, 8, 9}); }},
      {"pop", [] { return transformNode(TransformNodeType::Pop, Transform()); },
       [] { return transformForm(1, {1, 0, 0, 0, 1, 0, 0, 0, 1}); }},
      {"out of line", [] { return transformNode(TransformNodeType::OutOfLine, Transform::createScale(2, 3)); },
       [] { return transformForm(2, {2, 0, 0, 0, 3, 0, 0, 0, 1}); }},
      {"vbox",
       [] { return box<VBox>({std::make_shared<SkipNode>(1, 2), std::make_shared<RuleNode>(3, 4, hxc::Colour(0.0))}); },
       [] { return test::nodeForm(9, test::boxBody({skipForm(1, 2), ruleForm(3, 4, 0)})); }},
      {"empty hbox", [] { return box<HBox>({}); }, [] { return test::nodeForm(1, test::boxBody({})); }},
      {"growing hbox", [] { return box<GrowingHBox>({charNode(), std::make_shared<SkipNode>(5.5, 0)}); },
       [] { return test::nodeForm(10, test::boxBody({charForm(), skipForm(5.5, 0)})); }},
      {"page", page, pageForm},
      {"picture", pictureNode, pictureForm},
  };
  return cases;
}

std::vector<uint8_t> write(Node const& node) {
  hxc::test::LimitedWriter writer;
  auto error = node.serialiseTo(writer);
  // EXPECT rather than ASSERT, since gtest's fatal macros only work in functions returning void.
  // After a failure the caller still gets the bytes written so far.
  EXPECT_EQ(error, nullptr) << error;
  return writer.bytes;
}

// Reads one node from exactly these bytes (a copy of their own, so that any read past the end is
// an out-of-bounds access the sanitiser reports). `atEnd` tells whether every byte was taken.
std::pair<std::shared_ptr<Node>, std::shared_ptr<hxc::BaseError<>>> read(std::vector<uint8_t> const& bytes,
                                                                         bool* atEnd = nullptr) {
  // Works for zero bytes too: an array of length 0 still gives a non-null pointer. The buffer is
  // freed on return, so a node must not keep pointing into it; the round trip writes the node
  // afterwards, which would show such a pointer under the sanitiser.
  auto owned = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), owned.get());
  hxc::BytesReader reader;
  (void)reader.safeInit(owned.get(), bytes.size());
  auto result = Node::deserialiseFromReader(reader);
  if (atEnd) {
    *atEnd = reader.eof();
  }
  return result;
}

std::string message(std::shared_ptr<hxc::BaseError<>> const& error) {
  // A null error means success. Turning it into text lets the tests compare without a null check
  // and print something readable when a failure was expected but none came.
  return error ? error->message.getStdString() : "(success)";
}

TEST(Node, EveryKindWritesItsStoredFormAndRoundTripsByteForByte) {
  for (auto const& kind : everyKind()) {
    SCOPED_TRACE(kind.name);
    std::shared_ptr<Node> const node = kind.make();
    std::vector<uint8_t> const expected = test::bytesOf(kind.form());
    std::vector<uint8_t> const written = write(*node);
    // Compared with the hand-written form before the round trip, because a reader and a writer
    // that share one mistake would still round-trip. ASSERT leaves the whole test, so after a
    // mismatch the later kinds are not tried.
    ASSERT_EQ(written, expected);

    bool atEnd = false;
    auto [back, error] = read(written, &atEnd);
    ASSERT_EQ(error, nullptr) << error;
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(back->serialisationId(), node->serialisationId());
    EXPECT_EQ(write(*back), written);
  }
}

TEST(Node, TruncatedInputFailsWithTheFieldsTextAtEveryOffset) {
  for (auto const& kind : everyKind()) {
    SCOPED_TRACE(kind.name);
    FormLayout const form = kind.form();
    std::vector<uint8_t> const bytes = test::bytesOf(form);
    // `cut` is the number of bytes kept and so also the offset of the first missing one, which is
    // why it selects the expected field. For a skip node, cut 3 expects the id's text and cut 4
    // the width's. The full length is left out, since there reading succeeds.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      auto [node, error] = read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
      EXPECT_EQ(node, nullptr) << "cut at " << cut;
      EXPECT_EQ(message(error), test::fieldAtOffset(form, cut).readError) << "cut at " << cut;
    }
  }
}

TEST(Node, RefusingSinkFailsWithTheFieldsTextAndKeepsTheBytesBefore) {
  for (auto const& kind : everyKind()) {
    SCOPED_TRACE(kind.name);
    FormLayout const form = kind.form();
    std::vector<uint8_t> const bytes = test::bytesOf(form);
    // One node serves all capacities, so a failed write must leave it fit to be written again.
    std::shared_ptr<Node> const node = kind.make();
    for (size_t capacity = 0; capacity < bytes.size(); ++capacity) {
      hxc::test::LimitedWriter writer(capacity);
      auto error = node->serialiseTo(writer);
      EXPECT_EQ(message(error), test::fieldAtOffset(form, capacity).writeError) << "capacity " << capacity;
      // The sink must hold exactly `capacity` bytes, so a field that only partly fits still leaves
      // its leading part behind.
      EXPECT_EQ(writer.bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + capacity));
    }
  }
}

TEST(Node, SmallFormsHaveTheirStoredSizes) {
  EXPECT_EQ(write(SkipNode(3.5, -2)).size(), 20u);
  std::vector<uint8_t> const emptyVBox = write(VBox());
  EXPECT_EQ(emptyVBox, (std::vector<uint8_t>{9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<uint8_t> emptyHBox = write(HBox());
  EXPECT_EQ(emptyHBox[0], 1);
  // Rewriting the low byte of the id must make the two forms equal: an empty HBox differs from an
  // empty VBox by its id alone.
  emptyHBox[0] = 9;
  EXPECT_EQ(emptyHBox, emptyVBox);
  // A default page: opaque white, zero size, three empty lists, no content.
  FormLayout const defaultPage = test::nodeForm(
      3, test::colourForm(1, 1, 1, 1) + test::sizeForm(0, 0) + primitive<uint64_t>(0, "", "") +
             primitive<uint64_t>(0, "", "") + primitive<uint64_t>(0, "", "") + primitive<uint64_t>(0, "", ""));
  // Only the bytes are compared, so the counts above can do with empty texts. The three list
  // counts are followed by the count of an empty box body.
  EXPECT_EQ(write(PageNode()), test::bytesOf(defaultPage));
}

// Regression: words kept 16 bits per character, so U+1D400 (mathematical bold A) came back from
// a snapshot as U+D400 (a Hangul syllable).
TEST(Node, WordKeepsCodePointsAboveTheBasicPlane) {
  // 0x10FFFF is the highest code point and 0xD7FF the last before the surrogates. 0xD7FF fits in
  // 16 bits, the other four do not: 0x1F600 cut to 16 bits would come back as 0xF600.
  std::vector<char32_t> const characters = {0x1D400, 0x1F600, 0x2000B, 0xD7FF, 0x10FFFF};
  auto [back, error] = read(write(*wordNode(characters)));
  ASSERT_EQ(error, nullptr) << error;
  auto const* word = dynamic_cast<WordNode const*>(back.get());
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->characters(), characters);
  hxc::String text;
  word->appendCharactersTo(text);
  // The length counts code points: 5 here, where UTF-16 units would make 9.
  EXPECT_EQ(text.length(), characters.size());
  EXPECT_EQ(text[0], char32_t(0x1D400));
}

TEST(Node, ReadingRefusesIdsThatNameNoClass) {
  // Four id bytes are the whole input, so the refusal has to come from the id itself, before any
  // body is read.
  for (uint32_t id : {7u, 13u, 0xFFFFFFFFu}) {
    auto [node, error] = read(test::littleEndian(id));
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(message(error),
              "Node::deserialiseFromReader: no node class has serialisation id " + std::to_string(id));
  }
}

// Damaged counts must fail when the input runs out, not allocate for the count or read past it.
TEST(Node, HugeCountsFailWhenTheInputEnds) {
  uint64_t const huge = ~uint64_t(0);
  // Each input holds less than its count claims, and the error names the first thing missing: the
  // word runs out after one character, the box after one skip node when the second child's id is
  // due, the image after eight bytes of data.
  struct Case {
    char const* name;
    std::vector<uint8_t> bytes;
    char const* error;
  } const cases[] = {
      {"word", test::bytesOf(primitive<uint32_t>(11, "", "") + primitive(huge, "", "") + primitive<uint32_t>('A', "", "")),
       "WordNode::initWithReader: Unable to read char"},
      {"box", test::bytesOf(primitive<uint32_t>(9, "", "") + primitive(huge, "", "") + skipForm(1, 1)),
       "VBox::initWithReader: unable to read node: Could not read serialisationid"},
      {"image data", test::bytesOf(primitive<uint32_t>(2, "", "") + test::sizeForm(1, 1) + test::rectForm(0, 0, 1, 1) +
                                   primitive(huge, "", "") + primitive<uint64_t>(0, "", "")),
       "ImageNode::initWithReader: unable to read data: Data::initWithReader: unable to read data"},
  };
  for (auto const& c : cases) {
    auto [node, error] = read(c.bytes);
    EXPECT_EQ(node, nullptr) << c.name;
    EXPECT_EQ(message(error), c.error) << c.name;
  }
}

// `levels` boxes each holding the next, the innermost empty.
std::vector<uint8_t> nestedBoxes(int levels) {
  std::vector<uint8_t> bytes;
  for (int level = 0; level < levels; ++level) {
    auto const id = test::littleEndian<uint32_t>(9);
    // Every level but the last announces one child: nestedBoxes(3) gives counts 1, 1, 0 in 36
    // bytes. The forms can simply follow each other, because a box's only child starts right after
    // its count.
    auto const count = test::littleEndian<uint64_t>(level + 1 < levels ? 1 : 0);
    bytes.insert(bytes.end(), id.begin(), id.end());
    bytes.insert(bytes.end(), count.begin(), count.end());
  }
  return bytes;
}

// A hostile stream of nested boxes recursed once per level until the stack overflowed.
TEST(Node, DeepNestingFailsCleanlyInsteadOfExhaustingTheStack) {
  // Exactly kMaxReadNesting levels must still be read, so the limit is inclusive.
  auto [atLimit, limitError] = read(nestedBoxes(Node::kMaxReadNesting));
  EXPECT_EQ(limitError, nullptr) << limitError;
  EXPECT_NE(atLimit, nullptr);

  // One level more, followed by as many again: reading stops at the limit.
  auto [tooDeep, error] = read(nestedBoxes(2 * Node::kMaxReadNesting));
  EXPECT_EQ(tooDeep, nullptr);
  // Each enclosing box puts its own text in front, so only the end of the long message is
  // compared. `error &&` keeps a missing error from being dereferenced.
  EXPECT_TRUE(error && error->message.hasSuffix(
                           "Node::deserialiseFromReader: nodes nested more than 1000 levels deep"));
  // The limit is per read: a later read on the same thread starts again from zero.
  auto [again, againError] = read(nestedBoxes(3));
  // The read before this one ended in failure, so the level count has to be undone on the error
  // path as well as on success.
  EXPECT_EQ(againError, nullptr);
}

TEST(Node, UnknownTransformTypeReadsBack) {
  // transformNode() has no case for type 5, so the input is built from the form alone. The reader
  // must keep the number rather than refuse or replace it, and writing must give back the same 80
  // bytes.
  std::vector<uint8_t> bytes = test::bytesOf(transformForm(5, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  auto [node, error] = read(bytes);
  ASSERT_EQ(error, nullptr) << error;
  auto const* transform = dynamic_cast<TransformNode const*>(node.get());
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(transform->type()), 5u);
  EXPECT_EQ(write(*node), bytes);
}

TEST(Node, BadGotoTypeFailsTheWholePage) {
  auto const original = std::static_pointer_cast<PageNode>(page());
  std::vector<uint8_t> bytes = write(*original);
  // The goto type sits after the id, colour, size, sync list, goto count, rect and target.
  size_t const typeOffset = 4 + 33 + 16 + 8 + 40 + 8 + 32 + 8 + 11;
  // Guards the sum: if the layout moves, the test is likely to stop here instead of damaging some
  // other field.
  ASSERT_EQ(bytes[typeOffset], 1);
  // The low byte of the 64-bit type, so the value becomes 2. The refusal must reach the page: no
  // node comes back, rather than a page without this entry.
  bytes[typeOffset] = 2;
  auto [node, error] = read(bytes);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(message(error), "PageNode::initWithReader: unable to deserialise goto rect: "
                            "GotoRect::initWithReader: bad value for type integer");
}

TEST(Node, ReadingReplacesWhatTheNodeHeld) {
  // Both nodes start out filled, so content left over from before reading would show in the checks
  // below.
  auto word = std::static_pointer_cast<WordNode>(wordNode({'x', 'y'}));
  auto vbox = std::static_pointer_cast<VBox>(box<VBox>({std::make_shared<SkipNode>(1, 1)}));
  std::vector<uint8_t> const emptyWord = write(*wordNode({}));
  std::vector<uint8_t> const emptyBox = write(VBox());
  // Both reads skip the first four bytes, the id, because initWithReader() reads the body alone.
  // safeInit() sets the one reader to each input in turn.
  hxc::BytesReader reader;
  (void)reader.safeInit(emptyWord.data() + 4, emptyWord.size() - 4);
  ASSERT_EQ(word->initWithReader(reader), nullptr);
  EXPECT_TRUE(word->characters().empty());
  (void)reader.safeInit(emptyBox.data() + 4, emptyBox.size() - 4);
  ASSERT_EQ(vbox->initWithReader(reader), nullptr);
  EXPECT_TRUE(vbox->nodes().empty());
}

// A picture node's body is the picture's own form; without the picture there is nothing to write,
// and a stream that ends after the id cannot hold a picture.
TEST(Node, PictureNodeWithoutPictureIsRefused) {
  PictureNode empty;
  hxc::test::LimitedWriter writer;
  EXPECT_EQ(message(empty.serialiseTo(writer)), "PictureNode::serialiseNodeTo: failed to serialise picture");
  // The box puts its own text in place of the picture's, as boxBody() expects for writing.
  EXPECT_EQ(message(box<VBox>({std::make_shared<PictureNode>()})->serialiseTo(writer)),
            "VBox::serialiseNodeTo: unable to write node");

  auto [node, error] = read(test::littleEndian<uint32_t>(4));
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(message(error), "PictureNode::initWithReader: failed to deserialise picture");
}

} // namespace
} // namespace hxt
