// hxt::coregraphics::qpdf: the one place that includes libqpdf's headers. Private to
// platform/coregraphics/.
//
// qpdf's headers do not compile as C++20 under clang with GCC 12's standard library (a
// std::vector of a class still incomplete inside its own definition), so the bridge
// (platform/qpdf/QPDFBridge.cpp) is compiled alone as C++17, and this header holds nothing but
// the standard library: every other file reaches qpdf through it. The bridge is a module the
// programs load when they first call it (QPDFBridgeTable.h).
//
// Nothing qpdf throws leaves the bridge: reads of malformed objects answer "absent" (null
// objects, empty optionals), and operations that can fail answer an error text (empty when
// they succeed). Threads: as qpdf, an object and its document are used by one thread at a time.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hxt::coregraphics::qpdf {

class Document;

// One object of a parsed document (indirect references resolved), or a content stream's
// operand. Copies share the object; an object keeps its document's file alive.
class Object {
public:
  enum class Kind : int32_t { null, boolean, integer, real, name, string, array, dictionary, stream, other };

  Object();
  ~Object();
  Object(Object const&);
  Object& operator=(Object const&);

  [[nodiscard]] Kind kind() const;
  [[nodiscard]] bool isNull() const { return kind() == Kind::null; }
  [[nodiscard]] bool isOperator() const;

  [[nodiscard]] std::optional<int64_t> integerValue() const;
  // An integer or a real, finite.
  [[nodiscard]] std::optional<double> numberValue() const;
  [[nodiscard]] std::optional<bool> booleanValue() const;
  // A name with its leading slash, as qpdf gives it.
  [[nodiscard]] std::optional<std::string> name() const;
  [[nodiscard]] std::optional<std::string> stringBytes() const;
  // A string as UTF-8 (UTF-16BE with its byte-order mark, or else PDFDocEncoding).
  [[nodiscard]] std::optional<std::string> stringUTF8() const;
  [[nodiscard]] std::string operatorName() const;

  // Dictionary entries; a stream answers from its dictionary. Keys with their slash.
  [[nodiscard]] Object valueForKey(std::string const& key) const;
  [[nodiscard]] std::vector<std::string> keys() const;
  [[nodiscard]] size_t count() const;
  [[nodiscard]] Object at(size_t index) const;
  // A stream's data, its filters applied; absent when it cannot be decoded.
  [[nodiscard]] std::optional<std::string> streamData() const;

  // The four numbers of a rectangle array (llx, lly, urx, ury); absent for anything else.
  [[nodiscard]] std::optional<std::array<double, 4>> rectangle() const;

  // An indirect object's number and generation.
  [[nodiscard]] std::optional<std::pair<int32_t, int32_t>> objectKey() const;
  // True for the same indirect object of the same document.
  [[nodiscard]] bool isSameObject(Object const& other) const;

  struct Impl;
  explicit Object(std::shared_ptr<Impl> impl);
  [[nodiscard]] Impl const* impl() const { return _impl.get(); }

private:
  std::shared_ptr<Impl> _impl;
};

// A page's attribute, inherited from the page tree when the page does not set it.
[[nodiscard]] Object inheritedPageAttribute(Object const& page, std::string const& key);

// Calls back for each operand and operator of the page's content streams, in order; the
// operator callback answers false to end the scan. The error text of a parse failure, empty
// when the whole content was read (or the scan was ended).
[[nodiscard]] std::string parsePageContents(Object const& page, std::function<void(Object const&)> const& operand,
                                            std::function<bool(std::string const&)> const& op);

class Document {
public:
  // The bytes are copied (objects read from the document keep them). On failure, null and qpdf's
  // reason, or the page tree's fault (see pageTreeFault), which is found before qpdf walks it.
  [[nodiscard]] static std::pair<std::shared_ptr<Document>, std::string> open(char const* bytes, size_t size,
                                                                              std::string const& description);
  ~Document();
  Document(Document const&) = delete;
  Document& operator=(Document const&) = delete;

  [[nodiscard]] std::vector<Object> const& pages() const;
  [[nodiscard]] Object catalog() const;

  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);

private:
  std::unique_ptr<Impl> _impl;
};

// A page of a parsed document copied into another document as a form: the objects its content
// needs (fonts, images, shadings, forms ... reachable from its resources) as texts to write
// with new object numbers, and the form's own entries and content.
struct CopiedObject {
  std::pair<int32_t, int32_t> source; // its number and generation in the parsed document
  bool known = false;                 // copied before (the caller said so): no text, no data
  // The value; of a stream, its dictionary's entries without "<<", ">>" and /Length. A
  // reference to another copied object goes at each offset given (" <n> 0 R" written there).
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> references; // offset in text, index in objects
  bool isStream = false;
  std::string data; // a stream's bytes as the document holds them (its filters kept)
};
struct CopiedPage {
  std::vector<CopiedObject> objects;
  // The form's /Resources and /Group entries (references as above), then its /Filter and
  // /DecodeParms; `data` is the page's content as one stream, never inflated whole: a single
  // content stream's bytes as the document holds them (its filters kept), or the content streams
  // decoded and deflated anew as they are read.
  CopiedObject form;
  bool contentFiltered = false; // the form's text names its data's filters (else it has none)
};
// Whether the page's content streams, with those of the forms and tiling patterns its resources
// name (and theirs, each once), decoded, are longer than `limit` bytes together: counted as they
// are decoded, never held, and the decoding stopped once the limit is passed. False when they
// cannot be read. (A form drawn many times is counted once: what it costs to draw is not bounded
// here.)
[[nodiscard]] bool pageContentLongerThan(Object const& page, size_t limit);

// Copies the page (of a Document) into `copy`. `known` tells the objects copied already (by
// their number and generation), which are neither read nor followed again. A page object or a
// page tree node met on the way is written as null (a page's resources need none). The error
// text when something cannot be read or written as it is (an external stream, content that
// cannot be decoded, a damaged object); empty on success.
[[nodiscard]] std::string copyPage(Object const& page, std::function<bool(std::pair<int32_t, int32_t>)> const& known,
                                   CopiedPage& copy);

// A page tree deeper than this below its root is refused before qpdf walks it (qpdf's walk
// recurses once per level: 50,000 levels overflowed an 8 MiB stack). Real files nest a few
// levels; a balanced tree of a million pages needs fewer than twenty.
inline constexpr int kDeepestPageTree = 256;

// Why the document's page tree cannot be walked: a node deeper than kDeepestPageTree, or a
// node met twice (a tree that loops, or a node hung in two places). Empty for a sound tree, and
// for a document qpdf cannot read at all (the readers then say why). Walked here with a stack
// of our own, never by recursion; what the walk reads is the catalog and the /Kids arrays.
[[nodiscard]] std::string pageTreeFault(char const* bytes, size_t size);

// A page's media box and crop box (llx, lly, urx, ury; absent when not a rectangle), inherited
// where the page does not set them, and its /Rotate number as written (absent when not a
// number).
struct PageGeometry {
  std::optional<std::array<double, 4>> mediaBox;
  std::optional<std::array<double, 4>> cropBox;
  std::optional<double> rotate;
};
// Every page's geometry; empty when qpdf cannot read the document or its page tree has a fault,
// which then goes to *treeFault when given (see pageTreeFault).
[[nodiscard]] std::vector<PageGeometry> readPageGeometry(char const* bytes, size_t size,
                                                         std::string* treeFault = nullptr);

// Rewrites the ToUnicode map of an embedded Type 1 font, given the font's program (whose
// encoding names its glyphs) and the font's name (its subset tag removed: "txsy"), so that each
// code reads as its glyph name's text; answers the map unchanged when it has nothing to give.
using ToUnicodeMapRewriter =
    std::function<std::string(std::string const& map, std::string const& fontProgram, std::string const& fontName)>;

// Where a rewritten document's bytes go, piece by piece as qpdf writes them.
using PDFOutputSink = std::function<void(unsigned char const* bytes, std::size_t count)>;

// Gives pages of `document` what cairo drew for them in `cairo`: for each pair (page of the
// document, page of cairo's), the page's /Contents, /Resources and /Group become copies of
// cairo's page's (a key cairo's page lacks is removed); the rest of the document (its links,
// destinations, information) stays. cairo's fonts get the ligature letters and the rewriter's
// maps, as cairo's own maps would not. The new document's bytes go to the sink; answers an
// empty text on success, otherwise qpdf's complaint (or either page tree's fault).
[[nodiscard]] std::string mergeCairoPages(std::string const& document, std::string const& cairo,
                                          std::vector<std::pair<int32_t, int32_t>> const& pages,
                                          ToUnicodeMapRewriter const& mapRewriter, PDFOutputSink const& output);

} // namespace hxt::coregraphics::qpdf
