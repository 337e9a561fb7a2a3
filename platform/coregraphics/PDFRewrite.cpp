// The libqpdf pass of hxt::coregraphics::PDFContext, through the qpdf bridge.
#include "platform/coregraphics/PDFRewrite.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/coregraphics/PDFSyntax.h"
#include "platform/coregraphics/QPDFBridge.h"
#include "platform/coretext/DistributionGlyphList.h"
#include "platform/coretext/TexGlyphNames.h"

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


// Glyph names that TeX's fonts mean otherwise than cairo's glyph list reads them: the target
// cairo writes, and the character meant. The math fonts' "phi" is the straight phi symbol and
// "phi1" the curly letter, as the distribution's glyph list gives them for its math fonts and PDF
// readers read pdftex's files; "dotlessj" is the letter U+0237, not a private-use code.
struct TexGlyphReading {
  char const* name;
  char const* cairoTarget;
  char32_t meant;
};
constexpr TexGlyphReading kTexGlyphReadings[] = {
    {"phi", "<03c6>", 0x03D5}, {"phi1", "<03d5>", 0x03C6}, {"dotlessj", "<f6be>", 0x0237}};

// Whether the glyph name is "a" and digits: the dingbats' names, which cairo's glyph list reads
// as dingbats in every font, but which LaTeX's picture-mode line and circle fonts use for their
// pieces of lines and circles, which are no text at all.
bool isNumberedGlyphName(std::string const& name) {
  return name.size() > 1 && name[0] == 'a' &&
         std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The four hexadecimal digits of a target "<xxxx>" as a number; -1 for any other target.
long targetCharacter(std::string const& target) {
  if (target.size() != 6 || target[0] != '<' || target[5] != '>' ||
      !std::all_of(target.begin() + 1, target.end() - 1, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return -1;
  }
  return std::stol(target.substr(1, 4), nullptr, 16);
}

// The ToUnicode map with the entries of the TeX fonts' glyphs given the characters pdflatex's
// files give them: an entry of U+FFFD (a name cairo's glyph list lacks), of a private-use
// character or of a symbol takes what the distribution's glyph list gives the glyph's name in this
// font or in any (T1's "SS" reads "SS", TS1's "dollaroldstyle" "$", txsy's "heart" the white
// suit); where the list has nothing, U+FFFD gives way to our own tables' mathematical operators,
// AMS symbols and visible space (cmex's "integraltext", cmtt's "visiblespace"), the glyphs cairo
// reads otherwise than TeX's fonts mean them take their meaning (kTexGlyphReadings), and the
// numbered glyphs of a font that is not a dingbat font (the picture-mode line and circle fonts)
// read as nothing instead of cairo's dingbats.
std::string withTexGlyphCharacters(std::string const& map, std::map<unsigned, std::string> const& names,
                                   std::string const& fontName) {
  bool const dingbatFont = fontName.find("Dingbats") != std::string::npos || fontName.find("PZDR") != std::string::npos;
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
    bool const replacement = target == "<fffd>";
    long const character = targetCharacter(target);
    bool const privateUse = character >= 0xE000 && character <= 0xF8FF;
    bool const dingbat = !dingbatFont && character >= 0x2700 && character <= 0x27BF;
    // Arrows, mathematical operators and symbols, shapes: where the glyph list gives the glyph
    // name another character than cairo's list does (coproduct, the symbol fonts' white suits).
    bool const symbol = character >= 0x2100 && character <= 0x2BFF && !dingbat;
    auto const cairoReads = [&target](TexGlyphReading const& reading) { return target == reading.cairoTarget; };
    if (!replacement && !privateUse && !dingbat && !symbol &&
        std::none_of(std::begin(kTexGlyphReadings), std::end(kTexGlyphReadings), cairoReads)) {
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
    if (!hex || name == names.end()) {
      continue;
    }
    // The replacement for the entry's four digits; unset to keep them.
    std::optional<std::string> digits;
    auto const reading =
        std::find_if(std::begin(kTexGlyphReadings), std::end(kTexGlyphReadings),
                     [&](TexGlyphReading const& r) { return name->second == r.name && target == r.cairoTarget; });
    if (reading != std::end(kTexGlyphReadings)) {
      digits = std::string();
      appendPDFUTF16Hex(*digits, reading->meant);
    } else if (dingbat && isNumberedGlyphName(name->second)) {
      digits = std::string();
    } else if (privateUse || symbol) {
      if (std::string listed = coretext::distributionGlyphListHex(name->second, fontName);
          !listed.empty() && listed != target.substr(1, 4)) {
        digits = std::move(listed);
      }
    }
    if (!replacement) {
      if (digits) {
        result.append(map, start, close + 3 - start);
        result += *digits;
        start = close + 7;
        at = close + 7;
      }
      continue;
    }
    std::u32string const text = coretext::textOfTexGlyphName(name->second);
    char32_t const single = text.size() == 1 ? text[0] : 0;
    // Of our own tables, the AMS fonts' symbols, the operators and the visible space only: a big
    // delimiter's pieces ("parenleftbig") are parts of one character drawn in several glyphs,
    // which copied text should not repeat.
    if (std::string listed = coretext::distributionGlyphListHex(name->second, fontName); !listed.empty()) {
      digits = std::move(listed);
    } else if (!text.empty() && (coretext::isAmsFontGlyphName(name->second) || (single >= 0x2200 && single <= 0x22FF) ||
                                 single == 0x2423)) {
      digits.emplace();
      for (char32_t const c : text) {
        appendPDFUTF16Hex(*digits, c);
      }
    } else if (isNumberedGlyphName(name->second) && !dingbatFont) {
      digits = std::string();
    } else {
      continue;
    }
    result.append(map, start, close + 3 - start);
    result += *digits;
    start = close + 7;
    at = close + 7;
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
        return withTexGlyphCharacters(map, type1EncodingNames(program), fontName);
      },
      [&written](unsigned char const* data, size_t count) { written->appendBytes(data, count); });
  if (!failure.empty()) {
    return {nullptr, hxc::makeError(hxc::String(failure))};
  }
  return {std::move(written), nullptr};
}

} // namespace hxt::coregraphics
