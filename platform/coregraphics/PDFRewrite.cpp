// The libqpdf pass of hxt::coregraphics::PDFContext, through the qpdf bridge.
#include "platform/coregraphics/PDFRewrite.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/coregraphics/PDFSyntax.h"
#include "platform/coregraphics/QPDFBridge.h"
#include "platform/coretext/GlyphNameText.h"

namespace hxt::coregraphics {

namespace {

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

// The ToUnicode map with each code whose glyph the font program names given the text that name
// reads as (coretext::glyphNameTextHex), as the pages we write ourselves give it: cairo's own
// glyph list knows the standard names only, reads TeX's names otherwise than TeX's fonts mean
// them ("phi"), and gives U+FFFD or a private-use code for the math fonts' symbols and pieces.
// A code the program does not name, or whose name names nothing to us, keeps cairo's text (a
// system without the distribution's glyph list still has cairo's standard names). cairo writes
// one code and one target per entry, in bfchar sections.
std::string withGlyphNameTexts(std::string const& map, std::map<unsigned, std::string> const& names,
                               std::string const& fontName) {
  std::string result;
  result.reserve(map.size());
  size_t start = 0;
  auto const hexRun = [&map](size_t at) {
    size_t end = at + 1;
    while (end < map.size() && std::isxdigit(static_cast<unsigned char>(map[end]))) {
      ++end;
    }
    return end < map.size() && map[end] == '>' ? end : std::string::npos;
  };
  for (size_t section = map.find("beginbfchar"); section != std::string::npos;
       section = map.find("beginbfchar", section + 1)) {
    size_t const sectionEnd = std::min(map.find("endbfchar", section), map.size());
    size_t at = map.find('<', section);
    while (at != std::string::npos && at < sectionEnd) {
      size_t const codeEnd = hexRun(at);
      size_t const target =
          codeEnd == std::string::npos ? std::string::npos : map.find('<', codeEnd);
      size_t const targetEnd =
          target == std::string::npos || target >= sectionEnd ? std::string::npos : hexRun(target);
      if (targetEnd == std::string::npos || codeEnd - at - 1 == 0 || codeEnd - at - 1 > 4 ||
          map.find_first_not_of(" \t\r\n", codeEnd + 1) != target) {
        break; // not cairo's form: the rest of the section stays as it is
      }
      unsigned const code = unsigned(std::stoul(map.substr(at + 1, codeEnd - at - 1), nullptr, 16));
      auto const name = names.find(code);
      std::string const text =
          name != names.end() ? coretext::glyphNameTextHex(name->second, fontName) : "fffd";
      if (text != "fffd") {
        result.append(map, start, target + 1 - start);
        result += text;
        start = targetEnd;
      }
      at = map.find('<', targetEnd);
    }
  }
  result.append(map, start, std::string::npos);
  return result;
}

// The whole file open at the descriptor, from its start; the descriptor stays open and its
// offset is not used (pread). Null when it cannot be read.
std::shared_ptr<std::string> readCairoOutput(int descriptor) {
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

std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> mergeCairoPages(
    std::string const& document, int descriptor, std::vector<std::pair<int32_t, int32_t>> const& pages) {
  std::shared_ptr<std::string> const bytes = readCairoOutput(descriptor);
  if (!bytes) {
    return {nullptr, hxc::makeError("cannot read the file cairo wrote")};
  }
  auto written = std::make_shared<hxc::Data>();
  written->reserve(document.size() + bytes->size());
  std::string const failure = qpdf::mergeCairoPages(
      document, *bytes, pages,
      [](std::string const& map, std::string const& program, std::string const& fontName) {
        return withGlyphNameTexts(map, type1EncodingNames(program), fontName);
      },
      [&written](unsigned char const* data, size_t count) { written->appendBytes(data, count); });
  if (!failure.empty()) {
    return {nullptr, hxc::makeError(hxc::String(failure))};
  }
  return {std::move(written), nullptr};
}

} // namespace hxt::coregraphics
