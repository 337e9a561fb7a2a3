// hxt::coregraphics::PDFParsedDocument, PDFObject and PDFContentScanner over libqpdf; drawing
// through PDFDocument (poppler-glib).
#include "platform/coregraphics/PDFParsedDocument.h"

#include <cmath>
#include <exception>
#include <mutex>

// qpdf 11 asks its users to say they no longer need its old PointerHolder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "common/system/FileUtilities.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/PDFDocument.h"

namespace hxt::coregraphics {

struct PDFObject::Impl {
  std::shared_ptr<QPDF> owner; // keeps the parsed file alive; null for content-stream operands
  QPDFObjectHandle handle;
};

struct PDFParsedDocument::Impl {
  std::shared_ptr<hxc::Data const> bytes;
  std::shared_ptr<QPDF> pdf;
  std::vector<QPDFObjectHandle> pages;
  // Drawing: poppler's document of the same bytes, opened on the first draw.
  std::shared_ptr<PDFDocument> drawing;
  std::map<int32_t, std::shared_ptr<PDFPage const>> drawingPages;
};

namespace {

PDFObject parsedObjectOf(std::shared_ptr<QPDF> const& owner, QPDFObjectHandle handle) {
  auto impl = std::make_shared<PDFObject::Impl>();
  impl->owner = owner;
  impl->handle = std::move(handle);
  return PDFObject(std::move(impl));
}

hxc::Rect parsedBoxRect(QPDFObjectHandle box, hxc::Rect const& fallback) {
  try {
    if (!box.isRectangle()) {
      return fallback;
    }
    QPDFObjectHandle::Rectangle const r = box.getArrayAsRectangle();
    hxc::Rect const rect(std::fmin(r.llx, r.urx), std::fmin(r.lly, r.ury), std::fabs(r.urx - r.llx),
                         std::fabs(r.ury - r.lly));
    if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
        !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height)) {
      return fallback;
    }
    return rect;
  } catch (std::exception const&) {
    return fallback;
  }
}

int32_t parsedRotation(QPDFObjectHandle rotate) {
  if (!rotate.isNumber()) {
    return 0;
  }
  double const value = rotate.getNumericValue();
  if (!std::isfinite(value) || std::fabs(value) > 1e6) {
    return 0;
  }
  long const whole = std::lround(value);
  if (whole % 90 != 0) {
    return 0;
  }
  return int32_t(((whole % 360) + 360) % 360);
}

} // namespace

// ---- PDFObject ----

PDFObject::PDFObject() = default;
PDFObject::~PDFObject() = default;
PDFObject::PDFObject(PDFObject const&) = default;
PDFObject& PDFObject::operator=(PDFObject const&) = default;
PDFObject::PDFObject(std::shared_ptr<Impl> impl) : _impl(std::move(impl)) {}

PDFObjectType PDFObject::type() const {
  if (!_impl) {
    return PDFObjectType::null;
  }
  try {
    switch (_impl->handle.getTypeCode()) {
    case ::ot_boolean:
      return PDFObjectType::boolean;
    case ::ot_integer:
      return PDFObjectType::integer;
    case ::ot_real:
      return PDFObjectType::real;
    case ::ot_name:
      return PDFObjectType::name;
    case ::ot_string:
      return PDFObjectType::string;
    case ::ot_array:
      return PDFObjectType::array;
    case ::ot_dictionary:
      return PDFObjectType::dictionary;
    case ::ot_stream:
      return PDFObjectType::stream;
    default:
      return PDFObjectType::null;
    }
  } catch (std::exception const&) {
    return PDFObjectType::null;
  }
}

std::optional<int64_t> PDFObject::integerValue() const {
  if (type() != PDFObjectType::integer) {
    return std::nullopt;
  }
  return int64_t(_impl->handle.getIntValue());
}

std::optional<double> PDFObject::numberValue() const {
  PDFObjectType const kind = type();
  if (kind != PDFObjectType::integer && kind != PDFObjectType::real) {
    return std::nullopt;
  }
  try {
    double const value = _impl->handle.getNumericValue();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

std::optional<bool> PDFObject::booleanValue() const {
  if (type() != PDFObjectType::boolean) {
    return std::nullopt;
  }
  return _impl->handle.getBoolValue();
}

std::optional<std::string> PDFObject::nameValue() const {
  if (type() != PDFObjectType::name) {
    return std::nullopt;
  }
  std::string name = _impl->handle.getName();
  if (!name.empty() && name[0] == '/') {
    name.erase(0, 1);
  }
  return name;
}

std::optional<std::string> PDFObject::stringBytes() const {
  if (type() != PDFObjectType::string) {
    return std::nullopt;
  }
  return _impl->handle.getStringValue();
}

hxc::String PDFObject::stringText() const {
  if (type() != PDFObjectType::string) {
    return hxc::String();
  }
  try {
    return hxc::String(_impl->handle.getUTF8Value());
  } catch (std::exception const&) {
    return hxc::String();
  }
}

PDFObject PDFObject::valueForKey(std::string const& key) const {
  try {
    PDFObjectType const kind = type();
    if (kind == PDFObjectType::dictionary) {
      return parsedObjectOf(_impl->owner, _impl->handle.getKey("/" + key));
    }
    if (kind == PDFObjectType::stream) {
      return parsedObjectOf(_impl->owner, _impl->handle.getDict().getKey("/" + key));
    }
  } catch (std::exception const&) {
  }
  return PDFObject();
}

std::vector<std::string> PDFObject::keys() const {
  std::vector<std::string> result;
  try {
    PDFObjectType const kind = type();
    if (kind != PDFObjectType::dictionary && kind != PDFObjectType::stream) {
      return result;
    }
    QPDFObjectHandle dictionary = kind == PDFObjectType::stream ? _impl->handle.getDict() : _impl->handle;
    for (std::string const& key : dictionary.getKeys()) {
      result.push_back(!key.empty() && key[0] == '/' ? key.substr(1) : key);
    }
  } catch (std::exception const&) {
    result.clear();
  }
  return result;
}

size_t PDFObject::count() const {
  if (type() != PDFObjectType::array) {
    return 0;
  }
  int const items = _impl->handle.getArrayNItems();
  return items > 0 ? size_t(items) : 0;
}

PDFObject PDFObject::at(size_t index) const {
  if (index >= count()) {
    return PDFObject();
  }
  try {
    return parsedObjectOf(_impl->owner, _impl->handle.getArrayItem(int(index)));
  } catch (std::exception const&) {
    return PDFObject();
  }
}

std::optional<std::string> PDFObject::streamData() const {
  if (type() != PDFObjectType::stream) {
    return std::nullopt;
  }
  try {
    std::shared_ptr<Buffer> const data = _impl->handle.getStreamData(qpdf_dl_all);
    if (!data) {
      return std::string();
    }
    return std::string(reinterpret_cast<char const*>(data->getBuffer()), data->getSize());
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

bool PDFObject::isSameObject(PDFObject const& other) const {
  if (!_impl || !other._impl || _impl->owner != other._impl->owner) {
    return false;
  }
  QPDFObjGen const mine = _impl->handle.getObjGen();
  return mine.isIndirect() && mine == other._impl->handle.getObjGen();
}

std::optional<std::pair<int32_t, int32_t>> PDFObject::objectKey() const {
  if (!_impl) {
    return std::nullopt;
  }
  QPDFObjGen const key = _impl->handle.getObjGen();
  if (!key.isIndirect()) {
    return std::nullopt;
  }
  return std::make_pair(int32_t(key.getObj()), int32_t(key.getGen()));
}

// ---- PDFParsedDocument ----

PDFParsedDocument::PDFParsedDocument(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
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
  if (!bytes || bytes->size() == 0) {
    return {nullptr, hxc::makeError("PDFParsedDocument: not a PDF document", hxc::makeError("no bytes"))};
  }
  auto impl = std::make_unique<Impl>();
  impl->bytes = bytes;
  try {
    impl->pdf = std::make_shared<QPDF>();
    impl->pdf->setSuppressWarnings(true);
    impl->pdf->processMemoryFile("PDF document", reinterpret_cast<char const*>(bytes->ptr()),
                                 size_t(bytes->size()));
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*impl->pdf).getAllPages()) {
      impl->pages.push_back(page.getObjectHandle());
    }
  } catch (std::exception const& failure) {
    return {nullptr, hxc::makeError("PDFParsedDocument: not a PDF document", hxc::makeError(failure.what()))};
  }
  return {std::make_shared<PDFParsedDocument>(std::move(impl)), nullptr};
}

int32_t PDFParsedDocument::pageCount() const { return int32_t(_impl->pages.size()); }

std::optional<PDFParsedPage> PDFParsedDocument::page(int32_t pageNumber) const {
  if (pageNumber < 1 || pageNumber > pageCount()) {
    return std::nullopt;
  }
  QPDFObjectHandle handle = _impl->pages[size_t(pageNumber - 1)];
  PDFParsedPage page;
  page.pageNumber = pageNumber;
  page.dictionary = parsedObjectOf(_impl->pdf, handle);
  try {
    QPDFPageObjectHelper helper(handle);
    QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
    if (resources.isDictionary()) {
      page.resources = parsedObjectOf(_impl->pdf, resources);
    }
    page.mediaBox = parsedBoxRect(helper.getAttribute("/MediaBox", false), hxc::Rect(0, 0, 612, 792));
    page.cropBox = parsedBoxRect(helper.getAttribute("/CropBox", false), page.mediaBox);
    page.rotationAngle = parsedRotation(helper.getAttribute("/Rotate", false));
  } catch (std::exception const&) {
    page.mediaBox = hxc::Rect(0, 0, 612, 792);
    page.cropBox = page.mediaBox;
  }
  return page;
}

PDFObject PDFParsedDocument::catalog() const {
  try {
    return parsedObjectOf(_impl->pdf, _impl->pdf->getRoot());
  } catch (std::exception const&) {
    return PDFObject();
  }
}

std::shared_ptr<hxc::BaseError<>> PDFParsedDocument::drawPage(int32_t pageNumber, GraphicsContext& context) {
  if (!_impl->drawing) {
    auto [drawing, error] = PDFDocument::createWithData(_impl->bytes);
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

struct PDFContentScannerCallbacks : QPDFObjectHandle::ParserCallbacks {
  PDFContentScanner& scanner;
  std::shared_ptr<hxc::BaseError<>> failure;

  explicit PDFContentScannerCallbacks(PDFContentScanner& owner) : scanner(owner) {}

  void handleObject(QPDFObjectHandle object) override {
    if (failure) {
      return;
    }
    if (!object.isOperator()) {
      scanner._operands.push_back(parsedObjectOf(nullptr, object));
      return;
    }
    std::string const name = object.getOperatorValue();
    auto const callback = scanner._callbacks.find(name);
    if (callback != scanner._callbacks.end()) {
      // Nothing a callback throws may cross the parser: it ends the scan here.
      try {
        callback->second(scanner);
      } catch (std::exception const& thrown) {
        failure = hxc::makeError(hxc::String("PDFContentScanner::scan: ") + hxc::String(thrown.what()));
      } catch (...) {
        failure = hxc::makeError("PDFContentScanner::scan: unknown exception");
      }
    }
    scanner._operands.clear();
    if (failure) {
      terminateParsing();
    }
  }

  void handleEOF() override {}
};

void PDFContentScanner::setCallback(std::string const& operatorName, Callback callback) {
  _callbacks[operatorName] = std::move(callback);
}

bool PDFContentScanner::popObject(PDFObject& object) {
  if (_operands.empty()) {
    return false;
  }
  object = _operands.back();
  _operands.pop_back();
  return true;
}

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
  _operands.clear();
  PDFObject::Impl const* dictionary = page.dictionary.impl();
  if (dictionary == nullptr) {
    return hxc::makeError("PDFContentScanner::scan: no page");
  }
  PDFContentScannerCallbacks callbacks(*this);
  std::shared_ptr<hxc::BaseError<>> parseFailure;
  try {
    QPDFPageObjectHelper(dictionary->handle).parseContents(&callbacks);
  } catch (std::exception const& failure) {
    parseFailure = hxc::makeError(hxc::String("PDFContentScanner::scan: ") + hxc::String(failure.what()));
  }
  _operands.clear();
  return callbacks.failure ? callbacks.failure : parseFailure;
}

} // namespace hxt::coregraphics
