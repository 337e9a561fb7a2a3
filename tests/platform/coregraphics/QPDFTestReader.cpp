// The PDF tests' reader over libqpdf; see QPDFTestReader.h. Compiled alone as C++17.
#include "tests/platform/coregraphics/QPDFTestReader.h"

#include <memory>
#include <set>

// Reads PDFs back with qpdf and reduces them to plain structs, strings and byte vectors that tests
// can compare. Each reader opens its own QPDF and copies out what it needs before that object goes
// away, so no result holds a qpdf handle. Nothing is caught here, so a qpdf exception reaches the
// caller. The macro has to precede the qpdf headers, which test it when they are included.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace hxt::coregraphics::test {

std::vector<std::vector<QPDFLinkSeen>> qpdfLinksOf(std::string const& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::vector<std::vector<QPDFLinkSeen>> result;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    std::vector<QPDFLinkSeen> links;
    for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations("/Link")) {
      QPDFObjectHandle object = annotation.getObjectHandle();
      QPDFLinkSeen link;
      for (QPDFObjectHandle number : object.getKey("/Rect").aitems()) {
        link.rect.push_back(number.getNumericValue());
      }
      // Only a string destination is recorded; an explicit array or a name leaves dest empty.
      if (object.getKey("/Dest").isString()) {
        link.dest = object.getKey("/Dest").getUTF8Value();
      }
      QPDFObjectHandle action = object.getKey("/A");
      if (action.isDictionary() && action.getKey("/URI").isString()) {
        link.uri = action.getKey("/URI").getStringValue();
      }
      links.push_back(link);
    }
    // A page without links still adds an empty list, so the index in the result is the page index.
    result.push_back(links);
  }
  return result;
}

std::vector<uint8_t> qpdfWithFirstPageRotated(std::vector<uint8_t> const& bytes, int rotation) {
  QPDF pdf;
  // qpdf reads from this memory without copying it, so bytes must outlive pdf; "marked" is only
  // the name used in its messages.
  pdf.processMemoryFile("marked", reinterpret_cast<char const*>(bytes.data()), bytes.size());
  // false makes the angle absolute: a page already at 90 and asked for 90 ends at 90, not 180.
  // at(0) throws when there are no pages.
  QPDFPageDocumentHelper(pdf).getAllPages().at(0).rotatePage(rotation, false);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  // getBuffer() is valid only after write() and hands over ownership, which the shared_ptr takes.
  std::shared_ptr<Buffer> buffer(writer.getBuffer());
  return std::vector<uint8_t>(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

QPDFDocumentFacts qpdfDocumentFacts(std::string const& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  QPDFDocumentFacts facts;
  facts.pageCount = QPDFPageDocumentHelper(pdf).getAllPages().size();
  QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
  if (info.isDictionary()) {
    for (std::string const& key : info.getKeys()) {
      if (info.getKey(key).isString()) {
        facts.infoStrings[key.substr(1)] = info.getKey(key).getUTF8Value();
      }
    }
  }
  return facts;
}

std::vector<std::vector<uint8_t>> qpdfRawStreamsWithFilter(std::string const& path, std::string const& filter) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::vector<std::vector<uint8_t>> streams;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    // Matches a lone filter name, slash included; a stream whose /Filter is an array is passed
    // over.
    if (object.isStream() && object.getDict().getKey("/Filter").isNameAndEquals(filter)) {
      std::shared_ptr<Buffer> raw = object.getRawStreamData();
      streams.emplace_back(raw->getBuffer(), raw->getBuffer() + raw->getSize());
    }
  }
  return streams;
}

namespace {

std::map<std::string, std::string> entriesOf(QPDFObjectHandle dictionary) {
  std::map<std::string, std::string> entries;
  for (std::string const& key : dictionary.getKeys()) {
    // Follows a reference one level: a /Width stored as its own object gives the number, while
    // references nested inside a value stay references.
    entries[key.substr(1)] = dictionary.getKey(key).unparseResolved();
  }
  return entries;
}

std::vector<uint8_t> bytesOf(std::shared_ptr<Buffer> const& buffer) {
  return std::vector<uint8_t>(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

} // namespace

std::vector<QPDFImageSeen> qpdfImagesOf(std::string const& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::vector<QPDFObjectHandle> images;
  std::set<QPDFObjGen> masks;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
      images.push_back(object);
      QPDFObjectHandle mask = object.getDict().getKey("/SMask");
      if (mask.isStream()) {
        masks.insert(mask.getObjGen());
      }
    }
  }
  std::vector<QPDFImageSeen> seen;
  for (QPDFObjectHandle image : images) {
    // Masks are skipped in a second pass because a mask may precede its image: with the mask as
    // object 4 and the image as object 7, the first pass meets 4 before knowing what it is.
    if (masks.count(image.getObjGen()) != 0) {
      continue;
    }
    QPDFImageSeen one;
    one.entries = entriesOf(image.getDict());
    one.raw = bytesOf(image.getRawStreamData());
    // qpdf throws when asked for generalized decoding of a DCT stream, so decoded stays empty for
    // one and its data is in raw alone.
    if (!image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode")) {
      one.decoded = bytesOf(image.getStreamData(qpdf_dl_generalized));
    }
    QPDFObjectHandle mask = image.getDict().getKey("/SMask");
    if (mask.isStream()) {
      one.maskEntries = entriesOf(mask.getDict());
      one.maskDecoded = bytesOf(mask.getStreamData(qpdf_dl_generalized));
    }
    seen.push_back(std::move(one));
  }
  return seen;
}

std::vector<QPDFPageSeen> qpdfPagesOf(std::string const& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::vector<QPDFPageSeen> pages;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFPageSeen seen;
    // Unlike a plain getKey, this also finds resources inherited from a parent /Pages node; false
    // asks for no private copy, as nothing is changed.
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (resources.isDictionary()) {
      for (std::string const& key : resources.getKeys()) {
        seen.resourceKinds.push_back(key.substr(1));
      }
    }
    seen.hasGroup = page.getObjectHandle().hasKey("/Group");
    for (QPDFObjectHandle stream : page.getPageContents()) {
      std::shared_ptr<Buffer> data = stream.getStreamData();
      // Joined with no separator: streams "q" and "Q" give "qQ".
      seen.contents.append(reinterpret_cast<char const*>(data->getBuffer()), data->getSize());
    }
    pages.push_back(std::move(seen));
  }
  return pages;
}

} // namespace hxt::coregraphics::test
