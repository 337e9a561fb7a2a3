// hxt::coregraphics::PDFParsedDocument, PDFObject and PDFContentScanner over libqpdf (through
// the qpdf bridge); drawing through PDFDocument (poppler-glib).
#include "platform/coregraphics/PDFParsedDocument.h"

#include <cmath>
#include <exception>
#include <mutex>

#include "common/system/FileUtilities.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/PDFDocument.h"
#include "platform/coregraphics/QPDFBridge.h"

namespace hxt::coregraphics {

// Answers questions about a PDF by wrapping handles of the qpdf bridge, and draws through a
// second, separate poppler document of the same bytes. Opening parses the bytes once; pages,
// dictionaries and array elements are then handed out as PDFObject values, each holding one handle
// behind a shared pointer. An empty pointer stands for the null object, so each reader tests it
// before asking the handle. The content scanner builds its operands the same way, stacks them, and
// lets the callback of each operator pop them.
struct PDFObject::Impl {
  qpdf::Object object;
};

// The two libraries never exchange objects; a page is matched between them by its number alone.
struct PDFParsedDocument::Impl {
  // Kept after parsing because the first draw opens poppler's document from them.
  std::shared_ptr<hxc::Data const> bytes;
  std::shared_ptr<qpdf::Document> pdf;
  // Drawing: poppler's document of the same bytes, opened on the first draw.
  std::shared_ptr<PDFDocument> drawing;
  // Keyed by the 1-based page number. A null result is stored as well, so a number without a page
  // is looked up once.
  std::map<int32_t, std::shared_ptr<PDFPage const>> drawingPages;
};

namespace {

// Turns a null handle into an empty PDFObject, so a missing key or entry looks the same to callers
// as a default object.
PDFObject parsedObjectOf(qpdf::Object object) {
  if (object.isNull()) {
    return PDFObject();
  }
  auto impl = std::make_shared<PDFObject::Impl>();
  impl->object = std::move(object);
  return PDFObject(std::move(impl));
}

// A PDF rectangle may name any two opposite corners, so the smaller coordinates become the origin
// and the differences lose their sign: [612 792 0 0] gives origin (0, 0) and size 612 by 792.
hxc::Rect parsedBoxRect(qpdf::Object const& box, hxc::Rect const& fallback) {
  std::optional<std::array<double, 4>> const r = box.rectangle();
  if (!r) {
    return fallback;
  }
  auto const [llx, lly, urx, ury] = *r;
  hxc::Rect const rect(std::fmin(llx, urx), std::fmin(lly, ury), std::fabs(urx - llx), std::fabs(ury - lly));
  // Checked on the result rather than on the corners, because the difference of two finite but
  // huge corners can itself overflow to infinity.
  if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) ||
      !std::isfinite(rect.size.height)) {
    return fallback;
  }
  return rect;
}

// Rounds to a whole number and accepts multiples of 90 only: 450 gives 90, -90 gives 270, and 45
// counts as no rotation.
int32_t parsedRotation(qpdf::Object const& rotate) {
  std::optional<double> const value = rotate.numberValue();
  // The limit comes before lround, whose result is unspecified for values that do not fit a long.
  if (!value || std::fabs(*value) > 1e6) {
    return 0;
  }
  long const whole = std::lround(*value);
  if (whole % 90 != 0) {
    return 0;
  }
  // The remainder of a negative number is negative in C++, hence the added turn: -90 % 360 is -90,
  // plus 360 is 270.
  return int32_t(((whole % 360) + 360) % 360);
}

} // namespace

// ---- PDFObject ----

PDFObject::PDFObject() = default;
PDFObject::~PDFObject() = default;
// Copies share one Impl, so copying an object copies a pointer and not the PDF data.
PDFObject::PDFObject(PDFObject const&) = default;
PDFObject& PDFObject::operator=(PDFObject const&) = default;
PDFObject::PDFObject(std::shared_ptr<Impl> impl) : _impl(std::move(impl)) {}

PDFObjectType PDFObject::type() const {
  if (!_impl) {
    return PDFObjectType::null;
  }
  switch (_impl->object.kind()) {
  case qpdf::Object::Kind::boolean:
    return PDFObjectType::boolean;
  case qpdf::Object::Kind::integer:
    return PDFObjectType::integer;
  case qpdf::Object::Kind::real:
    return PDFObjectType::real;
  case qpdf::Object::Kind::name:
    return PDFObjectType::name;
  case qpdf::Object::Kind::string:
    return PDFObjectType::string;
  case qpdf::Object::Kind::array:
    return PDFObjectType::array;
  case qpdf::Object::Kind::dictionary:
    return PDFObjectType::dictionary;
  case qpdf::Object::Kind::stream:
    return PDFObjectType::stream;
  // Besides null itself, this takes in each parser kind that has no counterpart in PDFObjectType.
  // An object can therefore hold an Impl and still report null.
  default:
    return PDFObjectType::null;
  }
}

std::optional<int64_t> PDFObject::integerValue() const {
  return _impl ? _impl->object.integerValue() : std::nullopt;
}

std::optional<double> PDFObject::numberValue() const { return _impl ? _impl->object.numberValue() : std::nullopt; }

std::optional<bool> PDFObject::booleanValue() const { return _impl ? _impl->object.booleanValue() : std::nullopt; }

// The bridge gives names with their slash; exactly one is removed, so a further slash that belongs
// to the name stays.
std::optional<std::string> PDFObject::nameValue() const {
  std::optional<std::string> name = _impl ? _impl->object.name() : std::nullopt;
  if (name && !name->empty() && (*name)[0] == '/') {
    name->erase(0, 1);
  }
  return name;
}

std::optional<std::string> PDFObject::stringBytes() const {
  return _impl ? _impl->object.stringBytes() : std::nullopt;
}

// An empty result does not tell an empty string from an object of another kind; stringBytes()
// does.
hxc::String PDFObject::stringText() const {
  std::optional<std::string> const text = _impl ? _impl->object.stringUTF8() : std::nullopt;
  return text ? hxc::String(*text) : hxc::String();
}

// Adds the slash that the bridge's keys carry, so callers pass "Type" and not "/Type". keys()
// strips it again, and its results can be passed straight back here.
PDFObject PDFObject::valueForKey(std::string const& key) const {
  return _impl ? parsedObjectOf(_impl->object.valueForKey("/" + key)) : PDFObject();
}

std::vector<std::string> PDFObject::keys() const {
  std::vector<std::string> result;
  if (_impl) {
    for (std::string const& key : _impl->object.keys()) {
      result.push_back(!key.empty() && key[0] == '/' ? key.substr(1) : key);
    }
  }
  return result;
}

size_t PDFObject::count() const { return _impl ? _impl->object.count() : 0; }

PDFObject PDFObject::at(size_t index) const {
  return _impl ? parsedObjectOf(_impl->object.at(index)) : PDFObject();
}

std::optional<std::string> PDFObject::streamData() const {
  return _impl ? _impl->object.streamData() : std::nullopt;
}

// Two empty objects are not the same object: both sides need a handle.
bool PDFObject::isSameObject(PDFObject const& other) const {
  return _impl && other._impl && _impl->object.isSameObject(other._impl->object);
}

std::optional<std::pair<int32_t, int32_t>> PDFObject::objectKey() const {
  return _impl ? _impl->object.objectKey() : std::nullopt;
}

// ---- PDFParsedDocument ----

PDFParsedDocument::PDFParsedDocument(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
PDFParsedDocument::~PDFParsedDocument() = default;

std::pair<std::shared_ptr<PDFParsedDocument>, std::shared_ptr<hxc::BaseError<>>>
PDFParsedDocument::createWithPath(hxc::String const& path) {
  std::shared_ptr<hxc::Data> const bytes = hxc::readFromPath(path);
  if (!bytes) {
    return {nullptr, hxc::makeError(hxc::String("PDFParsedDocument: cannot read ") + path)};
  }
  return createWithData(bytes);
}

std::pair<std::shared_ptr<PDFParsedDocument>, std::shared_ptr<hxc::BaseError<>>>
PDFParsedDocument::createWithData(std::shared_ptr<hxc::Data const> bytes) {
  // Answers with the same outer message as a parse failure, so callers see one error for unusable
  // bytes and find the difference in its cause.
  if (!bytes || bytes->size() == 0) {
    return {nullptr, hxc::makeError("PDFParsedDocument: not a PDF document", hxc::makeError("no bytes"))};
  }
  auto impl = std::make_unique<Impl>();
  impl->bytes = bytes;
  auto [pdf, failure] =
      qpdf::Document::open(reinterpret_cast<char const*>(bytes->ptr()), size_t(bytes->size()), "PDF document");
  if (!pdf) {
    return {nullptr, hxc::makeError("PDFParsedDocument: not a PDF document", hxc::makeError(hxc::String(failure)))};
  }
  impl->pdf = pdf;
  return {std::make_shared<PDFParsedDocument>(std::move(impl)), nullptr};
}

int32_t PDFParsedDocument::pageCount() const { return int32_t(_impl->pdf->pages().size()); }

// The range is tested before the 1-based number becomes an index into the parser's page list.
std::optional<PDFParsedPage> PDFParsedDocument::page(int32_t pageNumber) const {
  if (pageNumber < 1 || pageNumber > pageCount()) {
    return std::nullopt;
  }
  qpdf::Object const& handle = _impl->pdf->pages()[size_t(pageNumber - 1)];
  PDFParsedPage page;
  page.pageNumber = pageNumber;
  page.dictionary = parsedObjectOf(handle);
  qpdf::Object const resources = qpdf::inheritedPageAttribute(handle, "/Resources");
  // Anything but a dictionary leaves the page's resources null, so callers need not test for other
  // kinds.
  if (resources.kind() == qpdf::Object::Kind::dictionary) {
    page.resources = parsedObjectOf(resources);
  }
  // The media box has to be settled first, since it is the fallback for a crop box that is absent
  // or malformed.
  page.mediaBox = parsedBoxRect(qpdf::inheritedPageAttribute(handle, "/MediaBox"), hxc::Rect(0, 0, 612, 792));
  page.cropBox = parsedBoxRect(qpdf::inheritedPageAttribute(handle, "/CropBox"), page.mediaBox);
  page.rotationAngle = parsedRotation(qpdf::inheritedPageAttribute(handle, "/Rotate"));
  return page;
}

PDFObject PDFParsedDocument::catalog() const { return parsedObjectOf(_impl->pdf->catalog()); }

// Opens poppler's document on the first call and keeps it with its pages, so later draws skip both
// steps.
std::shared_ptr<hxc::BaseError<>> PDFParsedDocument::drawPage(int32_t pageNumber, GraphicsContext& context) {
  if (!_impl->drawing) {
    auto [drawing, error] = PDFDocument::createWithData(_impl->bytes);
    // A failed opening stores nothing, so the next call tries again.
    if (error) {
      return hxc::makeError("PDFParsedDocument::drawPage: cannot open the document for drawing", error);
    }
    _impl->drawing = drawing;
  }
  auto found = _impl->drawingPages.find(pageNumber);
  if (found == _impl->drawingPages.end()) {
    found = _impl->drawingPages.emplace(pageNumber, _impl->drawing->page(pageNumber)).first;
  }
  if (!found->second) {
    return hxc::makeError("PDFParsedDocument::drawPage: no such page");
  }
  context.drawPDFPage(*found->second);
  return nullptr;
}

// ---- PDFContentScanner ----

void PDFContentScanner::setCallback(std::string const& operatorName, Callback callback) {
  // A second callback for the same operator replaces the first.
  _callbacks[operatorName] = std::move(callback);
}

// The other pops go through this one, which is why an operand of the wrong kind is gone even when
// they answer false.
bool PDFContentScanner::popObject(PDFObject& object) {
  if (_operands.empty()) {
    return false;
  }
  object = _operands.back();
  _operands.pop_back();
  return true;
}

// Operands come back in reverse: for "10 20 30 40 re" four calls give 40, 30, 20 and 10, that is
// height, width, y and x.
bool PDFContentScanner::popNumber(double& value) {
  PDFObject object;
  if (!popObject(object)) {
    return false;
  }
  std::optional<double> const number = object.numberValue();
  if (number) {
    value = *number;
  }
  return number.has_value();
}

// A real operand fails here even when its value is whole; popNumber takes both kinds.
bool PDFContentScanner::popInteger(int64_t& value) {
  PDFObject object;
  if (!popObject(object)) {
    return false;
  }
  std::optional<int64_t> const number = object.integerValue();
  if (number) {
    value = *number;
  }
  return number.has_value();
}

bool PDFContentScanner::popName(std::string& value) {
  PDFObject object;
  if (!popObject(object)) {
    return false;
  }
  std::optional<std::string> const name = object.nameValue();
  if (name) {
    value = *name;
  }
  return name.has_value();
}

bool PDFContentScanner::popString(std::string& bytes) {
  PDFObject object;
  if (!popObject(object)) {
    return false;
  }
  std::optional<std::string> const string = object.stringBytes();
  if (string) {
    bytes = *string;
  }
  return string.has_value();
}

bool PDFContentScanner::popArray(PDFObject& array) {
  PDFObject object;
  if (!popObject(object)) {
    return false;
  }
  if (!object.isArray()) {
    return false;
  }
  array = object;
  return true;
}

std::shared_ptr<hxc::BaseError<>> PDFContentScanner::scan(PDFParsedPage const& page) {
  // The stack belongs to the scanner and not to the scan, so each run starts by emptying it.
  _operands.clear();
  PDFObject::Impl const* dictionary = page.dictionary.impl();
  if (dictionary == nullptr) {
    return hxc::makeError("PDFContentScanner::scan: no page");
  }
  std::shared_ptr<hxc::BaseError<>> failure;
  std::string const parseFailure = qpdf::parsePageContents(
      dictionary->object,
      [this](qpdf::Object const& operand) {
        auto impl = std::make_shared<PDFObject::Impl>();
        impl->object = operand;
        // Null operands are pushed too, so the others keep their positions on the stack.
        _operands.push_back(PDFObject(std::move(impl)));
      },
      [this, &failure](std::string const& name) {
        auto const callback = _callbacks.find(name);
        if (callback != _callbacks.end()) {
          // Nothing a callback throws may cross the parser: it ends the scan here.
          try {
            callback->second(*this);
          } catch (std::exception const& thrown) {
            failure = hxc::makeError(hxc::String("PDFContentScanner::scan: ") + hxc::String(thrown.what()));
          } catch (...) {
            failure = hxc::makeError("PDFContentScanner::scan: unknown exception");
          }
        }
        // Runs for operators without a callback as well; otherwise their operands would lie
        // beneath those of the next operator.
        _operands.clear();
        // False tells the parser to stop, so no callback runs after one that threw.
        return failure == nullptr;
      });
  // Operands after the last operator have no operator call to clear them.
  _operands.clear();
  // Tested before the parser's own message, so a callback's exception is what the caller gets if
  // both are set.
  if (failure) {
    return failure;
  }
  if (!parseFailure.empty()) {
    return hxc::makeError(hxc::String("PDFContentScanner::scan: ") + hxc::String(parseFailure));
  }
  return nullptr;
}

} // namespace hxt::coregraphics
