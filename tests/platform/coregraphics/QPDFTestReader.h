// What the PDF tests read back with libqpdf, the peer that prints what the command-line tools do
// not (link rectangles and targets, raw image streams, a document without pages). Like the
// library's qpdf bridge, QPDFTestReader.cpp is the one test file that includes qpdf's headers,
// compiled alone as C++17; this header holds nothing but the standard library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hxt::coregraphics::test {

struct QPDFLinkSeen {
  std::vector<double> rect;
  std::string dest; // a /Dest string, as UTF-8
  std::string uri;  // an /A action's /URI bytes
};

// The link annotations of each page. Throws what qpdf throws.
std::vector<std::vector<QPDFLinkSeen>> qpdfLinksOf(std::string const& path);

// The document with its first page's /Rotate set to `rotation`, written anew.
std::vector<uint8_t> qpdfWithFirstPageRotated(std::vector<uint8_t> const& bytes, int rotation);

// The number of pages, and the document information dictionary's string entries (key without slash).
struct QPDFDocumentFacts {
  size_t pageCount = 0;
  std::map<std::string, std::string> infoStrings;
};
QPDFDocumentFacts qpdfDocumentFacts(std::string const& path);

// The raw (undecoded) data of every stream whose filter is the given name ("/DCTDecode").
std::vector<std::vector<uint8_t>> qpdfRawStreamsWithFilter(std::string const& path, std::string const& filter);

// Every image XObject that is not another's soft mask, in object order: its dictionary's
// entries (keys without slash) unparsed ("/DeviceRGB", "<< /Predictor 10 ... >>"), its raw
// data, its data decoded as far as qpdf's generalized filters go (Flate with predictors; a DCT
// stream stays as it is), and the same of its /SMask when it has one.
struct QPDFImageSeen {
  std::map<std::string, std::string> entries;
  std::vector<uint8_t> raw;
  std::vector<uint8_t> decoded;
  std::map<std::string, std::string> maskEntries;
  std::vector<uint8_t> maskDecoded;
};
std::vector<QPDFImageSeen> qpdfImagesOf(std::string const& path);

// Of each page: the kinds of resources it names (keys without slash: "Font", "XObject",
// "Shading", "Pattern", "ExtGState"...), whether it has a transparency group, and its contents
// decoded (the streams of an array joined).
struct QPDFPageSeen {
  std::vector<std::string> resourceKinds;
  bool hasGroup = false;
  std::string contents;
};
std::vector<QPDFPageSeen> qpdfPagesOf(std::string const& path);

} // namespace hxt::coregraphics::test
