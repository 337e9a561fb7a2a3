// hxt::coregraphics::PDFParsedDocument, PDFObject and PDFContentScanner: the platform's PDF
// parsing (the document's objects, dictionaries, arrays, strings and streams, its pages with
// their inherited attributes, and a content-stream scanner that calls back per operator), over
// libqpdf; drawing a page goes through poppler-glib (PDFDocument, opened on the first draw).
//
// Ownership: a document and every object read from it share one parsed file; an object keeps
// the document's file alive. Threads: a document and its objects are used by one thread at a
// time (the parser resolves objects lazily and is not synchronised); separate documents, even
// of the same file, may be used on separate threads at once. Drawing goes through poppler under
// its process-wide mutex.
//
// No exception of the parser leaves this layer: reads of malformed objects answer "absent"
// (null objects, empty optionals), and the scanner turns parse failures and exceptions thrown
// by its callbacks into an error, after calling back every operator read before the failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"

namespace hxt::coregraphics {

class GraphicsContext;
class PDFParsedDocument;

enum class PDFObjectType : int32_t {
  null = 0,
  boolean,
  integer,
  real,
  name,
  string,
  array,
  dictionary,
  stream,
};

// One object of a parsed document, indirect references resolved. A default object is null.
class PDFObject {
public:
  PDFObject();
  ~PDFObject();
  PDFObject(PDFObject const&);
  PDFObject& operator=(PDFObject const&);

  [[nodiscard]] PDFObjectType type() const;
  [[nodiscard]] bool isNull() const { return type() == PDFObjectType::null; }
  [[nodiscard]] bool isDictionary() const { return type() == PDFObjectType::dictionary; }
  [[nodiscard]] bool isArray() const { return type() == PDFObjectType::array; }
  [[nodiscard]] bool isStream() const { return type() == PDFObjectType::stream; }

  // An integer only (a real is not an integer).
  [[nodiscard]] std::optional<int64_t> integerValue() const;
  // An integer or a real.
  [[nodiscard]] std::optional<double> numberValue() const;
  [[nodiscard]] std::optional<bool> booleanValue() const;
  // A name, without its leading slash.
  [[nodiscard]] std::optional<std::string> nameValue() const;
  // A string's raw bytes.
  [[nodiscard]] std::optional<std::string> stringBytes() const;
  // A string as text: UTF-16BE with its byte-order mark, or else PDFDocEncoding; empty for
  // anything else.
  [[nodiscard]] hxc::String stringText() const;

  // Dictionary entries (a stream answers from its dictionary); the key without slash. Null for a
  // missing key or when this is no dictionary.
  [[nodiscard]] PDFObject valueForKey(std::string const& key) const;
  [[nodiscard]] std::vector<std::string> keys() const;

  // Array elements; count 0 for anything else, null outside the array.
  [[nodiscard]] size_t count() const;
  [[nodiscard]] PDFObject at(size_t index) const;

  // A stream's data with its filters applied; absent when it cannot be decoded.
  [[nodiscard]] std::optional<std::string> streamData() const;

  // True for the same indirect object of the same document.
  [[nodiscard]] bool isSameObject(PDFObject const& other) const;
  // An indirect object's number and generation; absent for direct objects.
  [[nodiscard]] std::optional<std::pair<int32_t, int32_t>> objectKey() const;

  struct Impl;
  explicit PDFObject(std::shared_ptr<Impl> impl);
  [[nodiscard]] Impl const* impl() const { return _impl.get(); }

private:
  std::shared_ptr<Impl> _impl;
};

// What a page shows and where: its boxes and rotation, inherited from the page tree when the
// page itself does not set them.
struct PDFParsedPage {
  int32_t pageNumber = 0; // 1-based
  PDFObject dictionary;
  PDFObject resources; // inherited; null when absent
  hxc::Rect mediaBox;  // inherited; US Letter when absent or malformed
  hxc::Rect cropBox;   // inherited; the media box when absent; NOT clipped to the media box
  int32_t rotationAngle = 0; // inherited /Rotate as 0, 90, 180 or 270 (clockwise)
};

class PDFParsedDocument {
public:
  // Errors: "PDFParsedDocument: cannot read <path>", "PDFParsedDocument: not a PDF document"
  // (with the parser's reason as cause), "PDFParsedDocument: the document is encrypted".
  [[nodiscard]] static std::pair<std::shared_ptr<PDFParsedDocument>, std::shared_ptr<hxc::BaseError<>>>
  createWithPath(hxc::String const& path);
  [[nodiscard]] static std::pair<std::shared_ptr<PDFParsedDocument>, std::shared_ptr<hxc::BaseError<>>>
  createWithData(std::shared_ptr<hxc::Data const> bytes);

  ~PDFParsedDocument();
  PDFParsedDocument(PDFParsedDocument const&) = delete;
  PDFParsedDocument& operator=(PDFParsedDocument const&) = delete;

  [[nodiscard]] int32_t pageCount() const;
  // Pages count from 1; absent outside the document.
  [[nodiscard]] std::optional<PDFParsedPage> page(int32_t pageNumber) const;
  [[nodiscard]] PDFObject catalog() const;

  // Draws the page in its own default user space (not turned by its rotation), clipped to its
  // crop box, annotations left out. An error when the page cannot be drawn.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> drawPage(int32_t pageNumber, GraphicsContext& context);

  struct Impl;
  explicit PDFParsedDocument(std::unique_ptr<Impl> impl);
  [[nodiscard]] Impl& impl() const { return *_impl; }

private:
  std::unique_ptr<Impl> _impl;
};

// The content-stream scanner: one callback per operator, in content order, with the operands
// on a stack that the callback pops (the last operand first). Operands a callback leaves are
// dropped before the next operator. Operators without a callback are skipped.
class PDFContentScanner {
public:
  using Callback = std::function<void(PDFContentScanner&)>;

  void setCallback(std::string const& operatorName, Callback callback);

  // Each pop removes the top operand, whatever its kind, and answers false (leaving the out
  // value alone) when the stack is empty or the operand has another kind.
  bool popNumber(double& value);
  bool popInteger(int64_t& value);
  bool popName(std::string& value);
  bool popString(std::string& bytes);
  bool popArray(PDFObject& array);
  bool popObject(PDFObject& object);

  // Runs over the page's content streams (several streams are read as one). Null when the whole
  // content was read; otherwise "PDFContentScanner::scan: " and the reason (a parse failure, or
  // the message of the exception a callback threw, which ends the scan).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> scan(PDFParsedPage const& page);

private:
  std::map<std::string, Callback> _callbacks;
  std::vector<PDFObject> _operands;
};

} // namespace hxt::coregraphics
