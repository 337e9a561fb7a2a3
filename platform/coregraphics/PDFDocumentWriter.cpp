// hxt::coregraphics::PDFDocumentWriter: see PDFDocumentWriter.h.
#include "platform/coregraphics/PDFDocumentWriter.h"

#include <algorithm>
#include <cmath>

#include "platform/coregraphics/PDFSyntax.h"
#include "platform/coregraphics/PDFOpenTypeFont.h"
#include "platform/coregraphics/PDFType1Font.h"

namespace hxt::coregraphics {

namespace {

// Link and destination coordinates are kept this close to the page: far beyond any page.
constexpr double kDocumentWriterFarthest = 1e7;

// Builds a PDF file from pages given one after another. The resource methods return the names a
// content stream uses and note them for the current page; addPage turns those notes into the
// page's resource dictionary and clears them, while discardPageResources drops them. Names must
// therefore be asked for before the addPage of the page that uses them. Objects get their numbers
// before they are written, so pages can refer to fonts and to the page tree, which finish writes
// at the end. A hash runs along over the contents and ends up in the file's /ID.
double documentWriterCoordinate(double value) {
  // An infinite value becomes 0, not the limit, like NaN; a finite 3e9 becomes 1e7.
  return std::isfinite(value) ? std::clamp(value, -kDocumentWriterFarthest, kDocumentWriterFarthest) : 0.0;
}

constexpr uint64_t kDocumentWriterPrime = 1099511628211ull;

void documentWriterMix(uint64_t& hash, std::string_view bytes) {
  for (char const character : bytes) {
    // The cast keeps bytes above 0x7F from being sign-extended, which would make the hash depend
    // on whether char is signed. The multiplication wraps, as unsigned arithmetic does.
    hash = (hash ^ static_cast<unsigned char>(character)) * kDocumentWriterPrime;
  }
}

// The same for a page's content, eight bytes at a step (a byte at a time cost as much as a
// tenth of writing the page); the high half folded down so that every byte reaches every bit.
void documentWriterMixContent(uint64_t& hash, std::string_view bytes) {
  size_t index = 0;
  for (; index + 8 <= bytes.size(); index += 8) {
    // Little-endian whatever the machine's order (one load where it is little-endian).
    auto const* const at = reinterpret_cast<unsigned char const*>(bytes.data() + index);
    // Each byte is widened before its shift; as an int it could not be shifted by 32 or more.
    uint64_t const word = uint64_t(at[0]) | uint64_t(at[1]) << 8 | uint64_t(at[2]) << 16 | uint64_t(at[3]) << 24 |
                          uint64_t(at[4]) << 32 | uint64_t(at[5]) << 40 | uint64_t(at[6]) << 48 | uint64_t(at[7]) << 56;
    hash = (hash ^ word) * kDocumentWriterPrime;
    hash ^= hash >> 32;
  }
  // The last 0 to 7 bytes go in singly: a content of 20 bytes is two words and four single bytes.
  // The length is mixed in after them.
  documentWriterMix(hash, bytes.substr(index));
  hash = (hash ^ bytes.size()) * kDocumentWriterPrime;
}

// A content stream's text, or, when it comes compressed, its compressed bytes.
void documentWriterMixContent(uint64_t& hash, PDFStreamData const& content) {
  if (!content.deflated) {
    documentWriterMixContent(hash, content.bytes);
    return;
  }
  // Each part is mixed with its own length, so the hash depends on where the parts are divided as
  // well as on their bytes.
  for (std::string const& part : content.deflatedParts) {
    documentWriterMixContent(hash, std::string_view(part));
  }
}

void appendDocumentWriterReference(std::string& out, int32_t object) {
  appendPDFInteger(out, object);
  out += " 0 R";
}

} // namespace

PDFDocumentWriter::PDFDocumentWriter(Info info) : _info(std::move(info)) {
  // Reserved at the start because each page names the page tree's root as its /Parent, long before
  // finish writes that object.
  _catalog = _writer.reserveObject();
  _pagesObject = _writer.reserveObject();
}

PDFDocumentWriter::~PDFDocumentWriter() = default;

std::pair<PDFType1Font*, std::shared_ptr<hxc::BaseError<>>> PDFDocumentWriter::type1Font(void const* key,
                                                                                          std::string_view file) {
  auto const found = _type1Fonts.find(key);
  if (found != _type1Fonts.end()) {
    // An earlier failure is found here as a null font, and without an error: only the first call
    // reports why. Callers have to test the pointer, not just the error.
    return {found->second.get(), nullptr};
  }
  auto [font, error] = PDFType1Font::create(file);
  // Taken before the move below, which leaves `font` empty.
  PDFType1Font* const pointer = font.get();
  _type1Fonts.emplace(key, std::move(font)); // null too: a font that failed is not tried again
  return {pointer, error};
}

std::pair<PDFOpenTypeFont*, std::shared_ptr<hxc::BaseError<>>> PDFDocumentWriter::openTypeFont(
    void const* key, std::string_view file, uint32_t faceIndex) {
  // The key alone identifies the font; the file and face index count only at the first call with
  // that key.
  auto const found = _openTypeFonts.find(key);
  if (found != _openTypeFonts.end()) {
    return {found->second.get(), nullptr};
  }
  auto [font, error] = PDFOpenTypeFont::create(file, faceIndex);
  PDFOpenTypeFont* const pointer = font.get();
  _openTypeFonts.emplace(key, std::move(font));
  return {pointer, error};
}

std::string PDFDocumentWriter::fontResource(FontEntry const& wanted) {
  void const* const font = wanted.font != nullptr ? static_cast<void const*>(wanted.font) : wanted.openType;
  // The size is the index a new entry will have, and emplace ignores it when the pair of font and
  // index is known. The third distinct pair gets index 2 and the name F3, on whichever page it
  // appears.
  auto [entry, added] = _fontIndexes.emplace(std::make_pair(font, wanted.index), _fonts.size());
  if (added) {
    _fonts.push_back(wanted);
    // Only the number is settled now; the font itself is written by finish.
    _fonts.back().object = _writer.reserveObject();
  }
  _pageFonts.insert(entry->second);
  return "F" + std::to_string(entry->second + 1);
}

std::string PDFDocumentWriter::fontResource(PDFType1Font* font, uint32_t index) {
  return fontResource(FontEntry{font, nullptr, index, 0});
}

std::string PDFDocumentWriter::fontResource(PDFOpenTypeFont* font) {
  return fontResource(FontEntry{nullptr, font, 0, 0});
}

namespace {

// The index of the object of the dictionary, written now when it is new; the page's set names it.
size_t documentWriterSharedObject(PDFObjectWriter& writer, std::string_view dictionary,
                                  std::map<std::string, size_t, std::less<>>& indexes, std::vector<int32_t>& objects,
                                  std::set<size_t>& page) {
  // The dictionary's text is the key, so equal dictionaries share one object across pages. Indexes
  // stay valid because objects are only ever appended.
  auto found = indexes.find(dictionary);
  if (found == indexes.end()) {
    int32_t const object = writer.reserveObject();
    writer.writeObject(object, dictionary);
    objects.push_back(object);
    found = indexes.emplace(std::string(dictionary), objects.size() - 1).first;
  }
  page.insert(found->second);
  return found->second;
}

// An opacity that is not finite counts as opaque.
double documentWriterAlpha(double alpha) { return std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0; }

} // namespace

// Values are clamped before they become part of the key, so opacities of 1.7 and 1 lead to the
// same object. An empty blend mode is written as Normal.
std::string PDFDocumentWriter::graphicsStateResource(double fillAlpha, double strokeAlpha,
                                                     std::string_view blendMode) {
  std::string dictionary = "<< /Type /ExtGState /ca ";
  appendPDFNumber(dictionary, documentWriterAlpha(fillAlpha));
  dictionary += " /CA ";
  appendPDFNumber(dictionary, documentWriterAlpha(strokeAlpha));
  dictionary += " /BM ";
  appendPDFName(dictionary, blendMode.empty() ? std::string_view("Normal") : blendMode);
  dictionary += " >>";
  size_t const index =
      documentWriterSharedObject(_writer, dictionary, _graphicsStateIndexes, _graphicsStates, _pageGraphicsStates);
  return "GS" + std::to_string(index + 1);
}

// Writes a form whose resources are the current page's, through an object both can name. That
// object is reserved with the page's first form and filled later by addPage, when all the names
// are known, or by discardPageResources.
int32_t PDFDocumentWriter::writeForm(PDFStreamData content, hxc::Rect const& box, std::string_view group) {
  if (_pageResourcesObject == 0) {
    _pageResourcesObject = _writer.reserveObject();
  }
  int32_t const object = _writer.reserveObject();
  std::string entries = pdfFormDictionaryHead(box.minx(), box.miny(), box.maxx(), box.maxy());
  entries += " /Group << ";
  entries += group;
  entries += " >> /Resources ";
  appendDocumentWriterReference(entries, _pageResourcesObject);
  documentWriterMixContent(_contentHash, content);
  _writer.writeStreamData(object, entries, content);
  return object;
}

std::string PDFDocumentWriter::groupResource(PDFStreamData content, hxc::Rect const& box) {
  // Groups are not shared: each call writes a new form, even for equal content.
  int32_t const object = writeForm(content, box, "/S /Transparency /I true");
  ++_groupCount;
  _pageGroups.emplace_back(_groupCount, object);
  // Names unique in the document, so that a page's names never depend on its neighbours.
  return "Fm" + std::to_string(_groupCount);
}

std::string PDFDocumentWriter::imageResource(std::string const& key,
                                             std::function<int32_t(PDFObjectWriter&)> const& write) {
  auto found = _imageIndexes.find(key);
  if (found == _imageIndexes.end()) {
    // Called only for a key not yet known. When it returns 0 nothing is recorded, so a later call
    // with the same key tries again, unlike a font that failed.
    int32_t const object = write(_writer);
    if (object == 0) {
      return std::string();
    }
    _images.push_back(object);
    found = _imageIndexes.emplace(key, _images.size() - 1).first;
  }
  _pageImages.insert(found->second);
  return "Im" + std::to_string(found->second + 1);
}

// Returns a graphics state, not a form, and takes its number from the same list as
// graphicsStateResource, so the GS names cannot clash. The three zeros of /BC are black in the RGB
// space the form's group declares.
std::string PDFDocumentWriter::softMaskResource(PDFStreamData content, hxc::Rect const& box) {
  int32_t const form = writeForm(content, box, "/S /Transparency /CS /DeviceRGB");
  std::string dictionary = "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G ";
  appendDocumentWriterReference(dictionary, form);
  dictionary += " /BC [0 0 0] >> >>";
  size_t const index =
      documentWriterSharedObject(_writer, dictionary, _graphicsStateIndexes, _graphicsStates, _pageGraphicsStates);
  return "GS" + std::to_string(index + 1);
}

// Forgets what the current page used, not the objects: images, shadings and states already written
// keep their indexes and serve later pages. A font that no page ends up using is dealt with in
// finish.
void PDFDocumentWriter::discardPageResources() {
  _pageFonts.clear();
  _pageGraphicsStates.clear();
  _pageShadings.clear();
  _pageGroups.clear();
  _pageImages.clear();
  if (_pageResourcesObject != 0) {
    // The discarded page's groups name it: it is written all the same, empty.
    _writer.writeObject(_pageResourcesObject, "<< >>");
    // Zero makes the next page's first form reserve an object of its own.
    _pageResourcesObject = 0;
  }
}

std::string PDFDocumentWriter::shadingResource(std::string_view entries) {
  std::string dictionary = "<<";
  dictionary += entries;
  dictionary += ">>";
  size_t const index = documentWriterSharedObject(_writer, dictionary, _shadingIndexes, _shadings, _pageShadings);
  return "Sh" + std::to_string(index + 1);
}

std::string PDFDocumentWriter::shadingResource(std::string_view entries, std::string_view functionEntries,
                                               std::string_view program) {
  // Keyed apart from the plain shadings' dictionaries, which never hold a line break.
  std::string key = "function\n";
  // The line breaks keep the parts apart, so that text moved from the end of one part to the start
  // of the next does not give the same key.
  key += entries;
  key += '\n';
  key += functionEntries;
  key += '\n';
  key += program;
  auto found = _shadingIndexes.find(key);
  if (found == _shadingIndexes.end()) {
    // The function is a stream of its own, with a new number each time it is written. The key
    // therefore holds the program's text; the finished dictionary, which holds that number, would
    // never match an earlier one.
    int32_t const function = _writer.reserveObject();
    _writer.writeStream(function, functionEntries, program);
    std::string dictionary = "<<";
    dictionary += entries;
    dictionary += " /Function ";
    appendDocumentWriterReference(dictionary, function);
    dictionary += ">>";
    int32_t const object = _writer.reserveObject();
    _writer.writeObject(object, dictionary);
    // Both kinds of shading share this list, so their Sh numbers do not collide.
    _shadings.push_back(object);
    found = _shadingIndexes.emplace(std::move(key), _shadings.size() - 1).first;
  }
  _pageShadings.insert(found->second);
  return "Sh" + std::to_string(found->second + 1);
}

namespace {

// The numbers of a border array or colour as the document gave them: at most `most` numbers,
// each digits with at most one point and a leading minus; empty when anything else stands there.
std::string linkBorderNumbers(std::string const& text, size_t most) {
  std::string numbers;
  size_t count = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    size_t const start = at;
    if (text[at] == '-') {
      ++at;
    }
    bool digits = false;
    bool point = false;
    // Reads up to the next blank. What passes holds only digits, points and minus signs, so the
    // text copied into the page cannot close the array around it.
    for (; at < text.size() && text[at] != ' ' && text[at] != '\t'; ++at) {
      if (text[at] >= '0' && text[at] <= '9') {
        digits = true;
      } else if (text[at] == '.' && !point) {
        point = true;
      } else {
        return std::string();
      }
    }
    // A lone "-" or "." has no digit and fails. One number too many also empties the result: with
    // `most` 3, "0 0 1 2" gives nothing, while "0 0  1.5" gives "0 0 1.5".
    if (!digits || ++count > most) {
      return std::string();
    }
    numbers += (numbers.empty() ? "" : " ") + text.substr(start, at - start);
  }
  return numbers;
}

// The link's border entries: "/Border [0 0 0]" for a link without one.
void appendLinkBorder(std::string& text, PDFLinkBorder const& border) {
  std::string const array = linkBorderNumbers(border.array, 3);
  text += "/Border [" + (array.empty() ? std::string("0 0 0") : array) + "] ";
  std::string const colour = linkBorderNumbers(border.colour, 4);
  // A colour is written only along with a border that could be read; without one the link has no
  // visible frame to colour.
  if (!array.empty() && !colour.empty()) {
    text += "/C [" + colour + "] ";
  }
  std::string highlight = border.highlight;
  // Accepts the name with or without its slash: "/I" and "I" both give "/H /I". Any other value
  // leaves the entry out.
  if (!highlight.empty() && highlight.front() == '/') {
    highlight.erase(0, 1);
  }
  if (highlight == "I" || highlight == "N" || highlight == "O" || highlight == "P") {
    text += "/H /" + highlight + " ";
  }
}

} // namespace

void PDFDocumentWriter::addPage(hxc::Size size, PDFStreamData content,
                                std::vector<Destination> const& destinations, std::vector<Link> const& links,
                                int32_t rotation) {
  int32_t const page = _writer.reserveObject();
  int32_t const stream = _writer.reserveObject();
  _pages.push_back(page);
  // Pages and forms enter the hash in the order they are written, so the same pages in another
  // order generally give another /ID.
  documentWriterMixContent(_contentHash, content);
  _writer.writeStreamData(stream, "", content);

  std::string text = "<< /Type /Page /Parent ";
  appendDocumentWriterReference(text, _pagesObject);
  text += " /MediaBox [0 0 ";
  appendPDFNumber(text, size.width);
  text += ' ';
  appendPDFNumber(text, size.height);
  text += "]";
  // Whole turns and angles that are not multiples of 90 are left out; others are written as given,
  // so -90 stays -90.
  if (rotation % 360 != 0 && rotation % 90 == 0) {
    text += " /Rotate ";
    appendPDFInteger(text, int64_t(rotation));
  }
  // The resources: in the page, or in the object the page's groups name too.
  std::string resources = "<<";
  if (!_pageFonts.empty()) {
    resources += " /Font <<";
    for (size_t const index : _pageFonts) {
      // Marks the font as needed, which makes finish write it rather than a null object.
      _fonts[index].onAPage = true;
      resources += " /F";
      appendPDFInteger(resources, int64_t(index + 1));
      resources += ' ';
      appendDocumentWriterReference(resources, _fonts[index].object);
    }
    resources += " >>";
  }
  // The prefix and index + 1 have to match the names the resource methods returned, since the
  // content stream already uses them.
  auto const appendResources = [&resources](char const* kind, char const* prefix, std::set<size_t> const& used,
                                            std::vector<int32_t> const& objects) {
    if (used.empty()) {
      return;
    }
    resources += kind;
    resources += " <<";
    for (size_t const index : used) {
      resources += prefix;
      appendPDFInteger(resources, int64_t(index + 1));
      resources += ' ';
      appendDocumentWriterReference(resources, objects[index]);
    }
    resources += " >>";
  };
  appendResources(" /ExtGState", " /GS", _pageGraphicsStates, _graphicsStates);
  appendResources(" /Shading", " /Sh", _pageShadings, _shadings);
  if (!_pageGroups.empty() || !_pageImages.empty()) {
    resources += " /XObject <<";
    // Groups carry the number that is in their name, so nothing is added to it here, unlike the
    // indexes of the other kinds.
    for (auto const& [number, object] : _pageGroups) {
      resources += " /Fm";
      appendPDFInteger(resources, int64_t(number));
      resources += ' ';
      appendDocumentWriterReference(resources, object);
    }
    for (size_t const index : _pageImages) {
      resources += " /Im";
      appendPDFInteger(resources, int64_t(index + 1));
      resources += ' ';
      appendDocumentWriterReference(resources, _images[index]);
    }
    resources += " >>";
  }
  resources += " >>";
  text += " /Resources ";
  // A form has already referred to this object, so the dictionary is written there and the page
  // refers to it too. Without forms it stands directly in the page.
  if (_pageResourcesObject != 0) {
    _writer.writeObject(_pageResourcesObject, resources);
    appendDocumentWriterReference(text, _pageResourcesObject);
    _pageResourcesObject = 0;
  } else {
    text += resources;
  }
  text += " /Contents ";
  appendDocumentWriterReference(text, stream);
  if (!links.empty()) {
    text += " /Annots [";
    for (Link const& link : links) {
      hxc::Rect const& r = link.rect;
      text += "<< /Type /Annot /Subtype /Link ";
      appendLinkBorder(text, link.border);
      text += "/Rect [";
      // The corners are put in order, lower left first, and each is limited to finite values.
      appendPDFNumber(text, documentWriterCoordinate(std::min(r.minx(), r.maxx())));
      text += ' ';
      appendPDFNumber(text, documentWriterCoordinate(std::min(r.miny(), r.maxy())));
      text += ' ';
      appendPDFNumber(text, documentWriterCoordinate(std::max(r.minx(), r.maxx())));
      text += ' ';
      appendPDFNumber(text, documentWriterCoordinate(std::max(r.miny(), r.maxy())));
      text += "] ";
      if (link.isURI) {
        text += "/A << /S /URI /URI ";
        appendPDFLiteralString(text, link.target);
        text += " >>";
      } else {
        // The target goes through the same conversion as the destination names stored below; a
        // link finds its place only if both give the same bytes. A URI is written with its bytes
        // as they are.
        text += "/Dest ";
        appendPDFLiteralString(text, pdfTextStringBytes(link.target));
      }
      text += " >>";
    }
    text += "]";
  }
  text += " >>";
  _writer.writeObject(page, text);
  // Without this the next page would list this page's resources as well.
  _pageFonts.clear();
  _pageGraphicsStates.clear();
  _pageShadings.clear();
  _pageGroups.clear();
  _pageImages.clear();
  for (Destination const& destination : destinations) {
    // emplace keeps the first place given to a name; a later destination of the same name, on this
    // or another page, is ignored. The key is the converted text, so the map is sorted by the
    // bytes that get written.
    _destinations.emplace(pdfTextStringBytes(destination.name),
                          std::make_pair(page, hxc::Point(documentWriterCoordinate(destination.point.x),
                                                          documentWriterCoordinate(destination.point.y))));
  }
}

std::shared_ptr<hxc::BaseError<>> PDFDocumentWriter::finish(int64_t creationTime, std::string& file) {
  PDFFile parts;
  auto error = finish(creationTime, parts);
  // The caller's string is touched only on success.
  if (!error) {
    file = std::move(parts).joined();
  }
  return error;
}

std::shared_ptr<hxc::BaseError<>> PDFDocumentWriter::finish(int64_t creationTime, PDFFile& file) {
  for (FontEntry const& entry : _fonts) {
    if (!entry.onAPage) {
      // Pages or forms may have been given this number before the page was discarded, so it still
      // gets an object, though an empty one.
      _writer.writeObject(entry.object, "null");
      continue;
    }
    auto error = entry.font != nullptr ? entry.font->write(_writer, entry.index, entry.object)
                                       : entry.openType->write(_writer, entry.object);
    if (error) {
      // Stops at the first font that cannot be written; the page tree, catalog and information are
      // not written then.
      return error;
    }
  }
  // The page tree is one flat node: each page is its direct child, in the order of the addPage
  // calls.
  std::string pages = "<< /Type /Pages /Kids [";
  for (size_t index = 0; index < _pages.size(); ++index) {
    if (index > 0) {
      pages += ' ';
    }
    appendDocumentWriterReference(pages, _pages[index]);
  }
  pages += "] /Count ";
  appendPDFInteger(pages, int64_t(_pages.size()));
  pages += " >>";
  _writer.writeObject(_pagesObject, pages);

  std::string catalog = "<< /Type /Catalog /Pages ";
  appendDocumentWriterReference(catalog, _pagesObject);
  if (!_destinations.empty()) {
    // One leaf holding every name, in the byte order a name tree asks for (std::string's).
    int32_t const tree = _writer.reserveObject();
    std::string names = "<< /Names [";
    for (auto const& [name, place] : _destinations) {
      appendPDFLiteralString(names, name);
      names += " [";
      appendDocumentWriterReference(names, place.first);
      names += " /XYZ ";
      appendPDFNumber(names, place.second.x);
      names += ' ';
      appendPDFNumber(names, place.second.y);
      // The null stands for the zoom: following a link moves to the point and leaves the
      // magnification alone.
      names += " null] ";
    }
    names += "] /Limits [";
    // The limits are the least and greatest names, which are the map's first and last; the
    // enclosing check ensures there is at least one.
    appendPDFLiteralString(names, _destinations.begin()->first);
    appendPDFLiteralString(names, _destinations.rbegin()->first);
    names += "] >>";
    _writer.writeObject(tree, names);
    catalog += " /Names << /Dests ";
    appendDocumentWriterReference(catalog, tree);
    catalog += " >>";
  }
  catalog += " >>";
  _writer.writeObject(_catalog, catalog);

  int32_t const info = _writer.reserveObject();
  std::string const date = pdfDate(creationTime);
  std::string text = "<< /Title ";
  appendPDFTextString(text, _info.title);
  text += " /Author ";
  appendPDFTextString(text, _info.author);
  text += " /Subject ";
  appendPDFTextString(text, _info.subject);
  text += " /Keywords ";
  appendPDFTextString(text, _info.keywords);
  text += " /Creator ";
  appendPDFTextString(text, _info.creator);
  text += " /CreationDate ";
  appendPDFLiteralString(text, date);
  text += " >>";
  _writer.writeObject(info, text, true); // readable without inflating

  // The /ID, both halves alike for a new file: a hash of the contents and the information.
  uint64_t first = _contentHash;
  documentWriterMix(first, text);
  // The second half goes on from the first by mixing in the date again, so the two differ without
  // a second pass over the contents.
  uint64_t second = first;
  documentWriterMix(second, date);
  std::string id;
  for (uint64_t const half : {first, second}) {
    for (int byte = 7; byte >= 0; --byte) {
      // Bytes are taken from the highest down, so the 16 bytes of the /ID do not depend on the
      // machine's byte order: a half starting 0x01 0x02 gives the bytes 1, 2 and so on.
      id += char((half >> (8 * byte)) & 0xFF);
    }
  }
  return _writer.finish(_catalog, info, id, id, file);
}

} // namespace hxt::coregraphics
