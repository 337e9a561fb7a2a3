// The libqpdf pass of hxt::coregraphics::PDFContext.
#include "platform/coregraphics/PDFRewrite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// qpdf 11 asks its users to say they no longer need its old PointerHolder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Function.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/coretext/TexGlyphNames.h"

namespace hxt::coregraphics {

namespace {

constexpr char kNamePrefix[] = "hxt.n.";
constexpr char kURIPrefix[] = "hxt.u.";

// The index a token stands for in a list of `count` entries.
std::optional<size_t> tokenIndex(std::string const& text, std::string const& prefix, size_t count) {
  if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  size_t index = 0;
  for (size_t i = prefix.size(); i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || index > count) {
      return std::nullopt;
    }
    index = index * 10 + size_t(text[i] - '0');
  }
  return index < count ? std::optional<size_t>(index) : std::nullopt;
}

// The real name for a name token, as a PDF text string; the object itself otherwise.
QPDFObjectHandle realName(QPDFObjectHandle object, PDFTextTokens const& tokens) {
  if (!object.isString()) {
    return object;
  }
  auto const index = tokenIndex(object.getUTF8Value(), kNamePrefix, tokens.names.size());
  return index ? QPDFObjectHandle::newUnicodeString(tokens.names[*index]) : object;
}

void replaceLinkTargets(QPDF& pdf, PDFTextTokens const& tokens) {
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    if (!annotations.isArray()) {
      continue;
    }
    for (QPDFObjectHandle annotation : annotations.aitems()) {
      if (!annotation.isDictionary()) {
        continue;
      }
      if (annotation.hasKey("/Dest")) {
        annotation.replaceKey("/Dest", realName(annotation.getKey("/Dest"), tokens));
      }
      QPDFObjectHandle action = annotation.getKey("/A");
      if (action.isDictionary() && action.getKey("/URI").isString()) {
        auto const index =
            tokenIndex(action.getKey("/URI").getUTF8Value(), kURIPrefix, tokens.uris.size());
        if (index) {
          action.replaceKey("/URI", QPDFObjectHandle::newString(tokens.uris[*index]));
        }
      }
    }
  }
}

// Collects the pairs of a name tree node and its descendants (cairo writes one node, but a
// tree is read whole all the same), the first of equal keys kept.
void collectNames(QPDFObjectHandle node, PDFTextTokens const& tokens,
                  std::map<std::string, QPDFObjectHandle>& pairs, int depth) {
  if (!node.isDictionary() || depth > 32) {
    return;
  }
  QPDFObjectHandle names = node.getKey("/Names");
  if (names.isArray()) {
    int const count = names.getArrayNItems();
    for (int i = 0; i + 1 < count; i += 2) {
      QPDFObjectHandle key = realName(names.getArrayItem(i), tokens);
      if (key.isString()) {
        pairs.emplace(key.getStringValue(), names.getArrayItem(i + 1));
      }
    }
  }
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (kids.isArray()) {
    for (QPDFObjectHandle kid : kids.aitems()) {
      collectNames(kid, tokens, pairs, depth + 1);
    }
  }
}

void replaceDestinationNames(QPDF& pdf, PDFTextTokens const& tokens) {
  QPDFObjectHandle namesDictionary = pdf.getRoot().getKey("/Names");
  if (!namesDictionary.isDictionary() || !namesDictionary.hasKey("/Dests")) {
    return;
  }
  std::map<std::string, QPDFObjectHandle> pairs; // byte order: the order a name tree needs
  collectNames(namesDictionary.getKey("/Dests"), tokens, pairs, 0);
  QPDFObjectHandle array = QPDFObjectHandle::newArray();
  for (auto const& [key, value] : pairs) {
    array.appendItem(QPDFObjectHandle::newString(key));
    array.appendItem(value);
  }
  QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Names", array);
  namesDictionary.replaceKey("/Dests", pdf.makeIndirectObject(tree));
}

// cairo maps a ligature glyph to its presentation form (the glyph "fi" to U+FB01) in a font's
// ToUnicode map; copied or searched text then holds a character no word is typed with. The map
// is rewritten to give the letters instead ("fi"), as the text of a ligature glyph reads in
// other writers' files. cairo writes its maps with bfchar entries of one destination each, a
// code followed by 4 hexadecimal digits.
std::string withLigatureLetters(std::string const& map) {
  static std::pair<char const*, char const*> const kLigatures[] = {{"<fb00>", "<00660066>"},
                                                                   {"<fb01>", "<00660069>"},
                                                                   {"<fb02>", "<0066006c>"},
                                                                   {"<fb03>", "<006600660069>"},
                                                                   {"<fb04>", "<00660066006c>"}};
  std::string result;
  result.reserve(map.size());
  size_t start = 0;
  for (size_t at = map.find('<'); at != std::string::npos; at = map.find('<', at + 1)) {
    if (at + 6 > map.size()) {
      break;
    }
    std::string token = map.substr(at, 6);
    for (char& c : token) {
      c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    for (auto const& [ligature, letters] : kLigatures) {
      if (token == ligature) {
        result.append(map, start, at - start);
        result += letters;
        start = at + 6;
        break;
      }
    }
  }
  result.append(map, start, std::string::npos);
  return result;
}

void spellLigaturesWithLetters(QPDF& pdf) {
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/Font")) {
      continue;
    }
    QPDFObjectHandle map = object.getKey("/ToUnicode");
    if (!map.isStream()) {
      continue;
    }
    std::shared_ptr<Buffer> const data = map.getStreamData(qpdf_dl_generalized);
    std::string const text(reinterpret_cast<char const*>(data->getBuffer()), data->getSize());
    std::string const rewritten = withLigatureLetters(text);
    if (rewritten != text) {
      map.replaceStreamData(rewritten, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
  }
}

// The glyph names of a Type 1 font program's own encoding ("dup 1 /integraltext put" in its
// clear-text part, which is how cairo's subsets name their glyphs), by code.
std::map<unsigned, std::string> type1EncodingNames(std::string const& program) {
  std::map<unsigned, std::string> names;
  size_t const end = std::min(program.find("eexec"), program.size());
  for (size_t at = program.find("dup "); at != std::string::npos && at < end; at = program.find("dup ", at + 4)) {
    size_t k = at + 4;
    unsigned code = 0;
    size_t digits = 0;
    while (k < end && std::isdigit(static_cast<unsigned char>(program[k])) && digits < 4) {
      code = code * 10 + unsigned(program[k] - '0');
      ++k;
      ++digits;
    }
    if (digits == 0 || k + 1 >= end || program[k] != ' ' || program[k + 1] != '/') {
      continue;
    }
    size_t const nameStart = k + 2;
    size_t nameEnd = nameStart;
    while (nameEnd < end && !std::isspace(static_cast<unsigned char>(program[nameEnd]))) {
      ++nameEnd;
    }
    if (program.compare(nameEnd, 4, " put") == 0 && code < 256) {
      names[code] = program.substr(nameStart, nameEnd - nameStart);
    }
  }
  return names;
}

// A code point as the four or eight hexadecimal digits of its UTF-16 form.
std::string utf16Hex(char32_t c) {
  char buffer[16];
  if (c < 0x10000) {
    std::snprintf(buffer, sizeof buffer, "%04x", unsigned(c));
  } else {
    char32_t const v = c - 0x10000;
    std::snprintf(buffer, sizeof buffer, "%04x%04x", unsigned(0xD800 + (v >> 10)), unsigned(0xDC00 + (v & 0x3FF)));
  }
  return buffer;
}

// The ToUnicode map with every "<code> <fffd>" entry whose glyph the names give a mathematical
// operator or the visible space (the TeX fonts' glyph names that cairo's glyph list lacks:
// cmex's "integraltext", cmtt's "visiblespace") given that character.
std::string withTexGlyphCharacters(std::string const& map, std::map<unsigned, std::string> const& names) {
  std::string result;
  result.reserve(map.size());
  size_t start = 0;
  for (size_t at = map.find('<'); at != std::string::npos; at = map.find('<', at + 1)) {
    size_t const close = map.find('>', at);
    if (close == std::string::npos || close - at < 2 || close - at > 5 || map.compare(close + 1, 2, " <") != 0 ||
        close + 9 > map.size()) {
      continue;
    }
    std::string target = map.substr(close + 2, 6);
    for (char& c : target) {
      c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (target != "<fffd>") {
      continue;
    }
    unsigned code = 0;
    bool hex = true;
    for (size_t k = at + 1; k < close; ++k) {
      char const c = char(std::tolower(static_cast<unsigned char>(map[k])));
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        hex = false;
        break;
      }
      code = code * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
    }
    auto const name = names.find(code);
    char32_t const character = hex && name != names.end() ? coretext::unicodeOfTexGlyphName(name->second) : 0;
    // The operators and the visible space only: a big delimiter's pieces ("parenleftbig") are
    // parts of one character drawn in several glyphs, which copied text should not repeat.
    if (!((character >= 0x2200 && character <= 0x22FF) || character == 0x2423)) {
      continue;
    }
    result.append(map, start, close + 3 - start);
    result += utf16Hex(character);
    start = close + 7;
    at = close + 7;
  }
  result.append(map, start, std::string::npos);
  return result;
}

void nameTexGlyphs(QPDF& pdf) {
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/Font")) {
      continue;
    }
    QPDFObjectHandle map = object.getKey("/ToUnicode");
    QPDFObjectHandle descriptor = object.getKey("/FontDescriptor");
    if (!map.isStream() || !descriptor.isDictionary() || !descriptor.getKey("/FontFile").isStream()) {
      continue;
    }
    std::shared_ptr<Buffer> const data = map.getStreamData(qpdf_dl_generalized);
    std::string const text(reinterpret_cast<char const*>(data->getBuffer()), data->getSize());
    if (text.find("<fffd>") == std::string::npos && text.find("<FFFD>") == std::string::npos) {
      continue;
    }
    std::shared_ptr<Buffer> const program = descriptor.getKey("/FontFile").getStreamData(qpdf_dl_generalized);
    std::string const programText(reinterpret_cast<char const*>(program->getBuffer()), program->getSize());
    std::string const rewritten = withTexGlyphCharacters(text, type1EncodingNames(programText));
    if (rewritten != text) {
      map.replaceStreamData(rewritten, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
  }
}

} // namespace

std::string nameToken(size_t index) { return kNamePrefix + std::to_string(index); }
std::string uriToken(size_t index) { return kURIPrefix + std::to_string(index); }

namespace {

// The whole file open at the descriptor, from its start; the descriptor stays open and its
// offset is not used (pread). Null when it cannot be read.
std::shared_ptr<std::string> readWholeFile(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || status.st_size < 0) {
    return nullptr;
  }
  auto bytes = std::make_shared<std::string>();
  bytes->resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t const read = ::pread(descriptor, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read <= 0) {
      return nullptr;
    }
    done += static_cast<size_t>(read);
  }
  return bytes;
}

} // namespace

std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> rewritePDF(
    int descriptor, bool removeAllPages, PDFTextTokens const& tokens) {
  // Read from memory: qpdf reads each object where the rebuilt cross-reference table puts it,
  // and through a file that costs a seek and a read per object.
  std::shared_ptr<std::string> const bytes = readWholeFile(descriptor);
  if (!bytes) {
    return {nullptr, hxc::makeError("cannot read the file cairo wrote")};
  }
  try {
    QPDF pdf;
    // cairo's damaged cross-reference table is expected: qpdf rebuilds it without a word.
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("cairo output", bytes->data(), bytes->size());
    if (removeAllPages) {
      QPDFPageDocumentHelper pages(pdf);
      for (QPDFPageObjectHelper& page : pages.getAllPages()) {
        pages.removePage(page);
      }
    }
    replaceLinkTargets(pdf, tokens);
    replaceDestinationNames(pdf, tokens);
    spellLigaturesWithLetters(pdf);
    nameTexGlyphs(pdf);
    auto written = std::make_shared<hxc::Data>();
    Pl_Function sink("PDF output", nullptr, [&written](unsigned char const* data, size_t length) {
      written->appendBytes(data, length);
    });
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&sink);
    writer.write();
    return {written, nullptr};
  } catch (std::exception const& exception) {
    return {nullptr, hxc::makeError(hxc::String(exception.what()))};
  }
}

} // namespace hxt::coregraphics
