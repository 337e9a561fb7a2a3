// What the page comparison with pdftex measures two PDF files by, beside PDFPeerSupport.h's
// readers of poppler's and qpdf's output: the text with its white space normalised, the page
// sizes (`pdfinfo`), the boxes of the words (`pdftotext -bbox`) compared within a tolerance, and
// the pixels that differ between two pages drawn by `pdftoppm`. Also the transcript rewriting that
// brings pdftex's PDF-mode transcript and the engines' different colour and link whatsits into the
// form in which LogComparison.h's normalisation compares transcripts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {

// The text with every run of white space made one blank and none at either end.
inline std::string normalisedWhiteSpace(std::string const& text) {
  std::string result;
  bool blank = false;
  for (char const c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blank = !result.empty();
      continue;
    }
    if (blank) {
      result += ' ';
      blank = false;
    }
    result += c;
  }
  return result;
}

// Whether our text equals pdftex's where a character our file cannot name stands for any one
// character of theirs. cairo's subsets renumber a font's glyphs and map a glyph whose name is
// outside its list to U+FFFD; our files name the TeX fonts' glyphs that way (cmex10's
// "summationtext" as U+2211), and pdftotext reads pdftex's file, which keeps the font's codes
// and has no map, by the code instead ("P"). So U+FFFD and a mathematical operator of ours
// (U+2200 to U+22FF) stand for any one character of theirs where theirs is not the same; the
// glyph and its place are compared through the boxes. With
// `orNone`, such a character may also stand for none of theirs: pdftotext drops the glyphs whose
// codes are control characters (the extension pieces of cmex10's big delimiters) from pdftex's
// text.
inline bool sameTextUpToUnnamedGlyphs(std::string const& ours, std::string const& theirs,
                                      bool orNone = false) {
  static std::string const kReplacement = "\xEF\xBF\xBD";
  auto characterLength = [](unsigned char lead) -> std::size_t {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  };
  // The places (ours, theirs) still to try, and those tried; each pair is tried once.
  std::vector<std::pair<std::size_t, std::size_t>> pending{{0, 0}};
  std::set<std::pair<std::size_t, std::size_t>> tried;
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    while (tried.insert({a, b}).second) {
      if (a == ours.size() && b == theirs.size()) {
        return true;
      }
      // U+2200 to U+22FF: E2 88 xx to E2 8B xx.
      bool const mathOperator = a + 3 <= ours.size() && static_cast<unsigned char>(ours[a]) == 0xE2 &&
                                static_cast<unsigned char>(ours[a + 1]) >= 0x88 &&
                                static_cast<unsigned char>(ours[a + 1]) <= 0x8B &&
                                (b >= theirs.size() || ours.compare(a, 3, theirs, b, 3) != 0);
      bool const unnamed = ours.compare(a, kReplacement.size(), kReplacement) == 0 || mathOperator;
      if (unnamed && orNone) {
        pending.emplace_back(a + kReplacement.size(), b);
      }
      if (a >= ours.size() || b >= theirs.size()) {
        break;
      }
      std::size_t const length = characterLength(static_cast<unsigned char>(theirs[b]));
      if (unnamed) {
        a += 3; // U+FFFD and the operators are three bytes each
      } else if (ours.compare(a, length, theirs, b, length) == 0) {
        a += length;
      } else {
        break;
      }
      b += length;
    }
  }
  return false;
}

// The first word where the two texts (their words one a line, wordLines) differ beyond the
// glyphs our file cannot name (sameTextUpToUnnamedGlyphs), with the words around it; empty when
// they agree word for word.
inline std::string firstWordDifference(std::string const& ours, std::string const& theirs,
                                       bool orNone = false) {
  auto split = [](std::string const& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
      words.push_back(word);
    }
    return words;
  };
  std::vector<std::string> const a = split(ours);
  std::vector<std::string> const b = split(theirs);
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && sameTextUpToUnnamedGlyphs(a[i], b[i], orNone)) {
    ++i;
  }
  if (i == a.size() && i == b.size()) {
    return "";
  }
  auto excerpt = [i](std::vector<std::string> const& words) {
    std::string text;
    for (std::size_t k = i >= 5 ? i - 5 : 0; k < std::min(words.size(), i + 8); ++k) {
      text += (k == i ? " >>" : " ") + words[k];
    }
    return text.empty() ? std::string(" <end>") : text;
  };
  return "first difference at word " + std::to_string(i + 1) + "\n--- ours:" + excerpt(a) +
         "\n--- theirs:" + excerpt(b) + "\n";
}

// Where the reading order of two texts of `pdftotext -raw` differs: the first line where they
// part, with the lines around it on both sides, or empty when they agree line for line. The
// order in which a raw reading gives the glyphs, and where it starts a new line, follow the
// content stream: a superscript written after the text that follows it, or a baseline a little
// off, moves text to another line where the blank-free comparison of the whole text cannot
// see it. Lines are compared without their blanks (see withoutBlanks) and up to the glyphs no
// file names (sameTextUpToUnnamedGlyphs, `orNone`); a peer's line of control characters only
// (cmex10's extension pieces) stands for no line, and so may a line of ours made only of such
// glyphs that matches none of theirs.
inline std::string firstLineDifference(std::string const& ours, std::string const& theirs) {
  // Each side's lines without their blanks and control characters, those left empty dropped.
  auto lines = [](std::string const& text) {
    std::vector<std::string> kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::string compact;
      for (char const c : line) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte != 0x7F) {
          compact += c;
        }
      }
      if (!compact.empty()) {
        kept.push_back(std::move(compact));
      }
    }
    return kept;
  };
  // A line of U+FFFD and mathematical operators (U+2200 to U+22FF) only: glyphs that may stand
  // for a peer's control character (sameTextUpToUnnamedGlyphs).
  auto onlyUnnamed = [](std::string const& line) {
    for (std::size_t at = 0; at < line.size(); at += 3) {
      auto const lead = static_cast<unsigned char>(line[at]);
      auto const next = at + 1 < line.size() ? static_cast<unsigned char>(line[at + 1]) : 0;
      bool const replacement = line.compare(at, 3, "\xEF\xBF\xBD") == 0;
      bool const mathOperator = at + 3 <= line.size() && lead == 0xE2 && next >= 0x88 && next <= 0x8B;
      if (!replacement && !mathOperator) {
        return false;
      }
    }
    return true;
  };
  std::vector<std::string> const a = lines(ours);
  std::vector<std::string> const b = lines(theirs);
  // The alignments of the two sides' lines (ours, theirs) still to try, and those tried: a line
  // of ours made of such glyphs only may stand for a line of theirs or for none. The furthest
  // place reached is where they part.
  std::vector<std::pair<std::size_t, std::size_t>> pending{{0, 0}};
  std::set<std::pair<std::size_t, std::size_t>> tried;
  std::pair<std::size_t, std::size_t> furthest{0, 0};
  while (!pending.empty()) {
    auto const [at, to] = pending.back();
    pending.pop_back();
    if (!tried.insert({at, to}).second) {
      continue;
    }
    if (at == a.size() && to == b.size()) {
      return "";
    }
    furthest = std::max(furthest, std::pair{to, at});
    if (at < a.size() && onlyUnnamed(a[at])) {
      pending.emplace_back(at + 1, to);
    }
    if (at < a.size() && to < b.size() && sameTextUpToUnnamedGlyphs(a[at], b[to], true)) {
      pending.emplace_back(at + 1, to + 1);
    }
    // Lines of such glyphs between two of ours may stand within one line of theirs: pdftotext
    // drops the peer's glyphs whose codes are control characters and reads the words on either
    // side as one line, where ours, of another height, break it ("H^{n-1}" and "S_u" around a
    // restriction sign of cmex10's).
    std::string joined = at < a.size() && to < b.size() ? a[at] : std::string();
    for (std::size_t next = at + 1; !joined.empty() && next < a.size(); ++next) {
      bool const unnamedLine = onlyUnnamed(a[next]);
      if (!unnamedLine && next == at + 1) {
        break; // two lines of words are two lines
      }
      joined += a[next];
      if (sameTextUpToUnnamedGlyphs(joined, b[to], true)) {
        pending.emplace_back(next + 1, to + 1);
      }
      if (!unnamedLine) {
        break;
      }
    }
  }
  std::size_t const j = furthest.first;
  std::size_t const i = furthest.second;
  auto excerpt = [](std::vector<std::string> const& side, std::size_t place) {
    std::string text;
    for (std::size_t k = place >= 2 ? place - 2 : 0; k < std::min(side.size(), place + 3); ++k) {
      text += (k == place ? "\n>> " : "\n   ") + side[k];
    }
    return text.empty() ? std::string("\n<end>") : text;
  };
  return "first difference at line " + std::to_string(j + 1) + " of theirs\n--- ours:" +
         excerpt(a, i) + "\n--- theirs:" + excerpt(b, j) + "\n";
}

// The text with the characters that the Adobe Glyph List gives one glyph name two of made the
// Greek one: "Delta" is U+2206 and U+0394, "Omega" U+2126 and U+03A9, "mu" U+00B5 and U+03BC.
// pdftotext takes the first for pdftex's fonts, which have no map; our file's map says the
// second.
inline std::string withGreekGlyphNamesUnified(std::string text) {
  for (auto const& [other, greek] : {std::pair{"\xE2\x88\x86", "\xCE\x94"},
                                     std::pair{"\xE2\x84\xA6", "\xCE\xA9"},
                                     std::pair{"\xC2\xB5", "\xCE\xBC"}}) {
    std::size_t const length = std::char_traits<char>::length(other);
    for (std::size_t at = 0; (at = text.find(other, at)) != std::string::npos;) {
      text.replace(at, length, greek);
    }
  }
  return text;
}

// The size of every page in points, as `pdfinfo` reports it (empty when it cannot read the file).
struct PageSize {
  double width = 0, height = 0;
};

inline std::vector<PageSize> pageSizes(std::string const& pdfPath) {
  std::vector<PageSize> sizes;
  PeerRun const run = runPeer("pdfinfo -f 1 -l 100000 " + shellQuoted(pdfPath));
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    // "Page    1 size: 595.276 x 841.89 pts (A4)"
    std::size_t const at = line.find(" size: ");
    if (line.rfind("Page ", 0) == 0 && at != std::string::npos) {
      PageSize size;
      char const* text = line.c_str() + at + 7;
      char* rest = nullptr;
      size.width = std::strtod(text, &rest);
      if (rest != nullptr && std::strncmp(rest, " x ", 3) == 0) {
        size.height = std::strtod(rest + 3, nullptr);
      }
      sizes.push_back(size);
    }
  }
  return sizes;
}

// Writes to `patched` a copy of the PDF file `ours` whose font descriptors declare the ascent
// and descent that `theirs` declares for the font of the same name (the six-letter subset
// prefix set aside); fonts `theirs` lacks keep theirs. `pdftotext` takes a word's box, and
// with it where lines and columns are, from the font's declared ascent and descent, which are
// not where the glyphs stand: cairo declares the Type 1 font's bounding box (750 and -250 for
// cmr10), pdftex the heights of the metric file (694 and -194). Answers what went wrong, or
// empty.
inline std::string withFontHeightsOf(std::string const& ours, std::string const& theirs,
                                     std::string const& patched) {
  auto fontName = [](nlohmann::json const& descriptor) {
    std::string name = descriptor.value("/FontName", "");
    std::size_t const plus = name.find('+');
    return plus == std::string::npos ? name : "/" + name.substr(plus + 1);
  };
  auto isDescriptor = [](nlohmann::json const& value) {
    return value.is_object() && value.value("/Type", "") == "/FontDescriptor";
  };
  std::map<std::string, nlohmann::json> heights;
  for (auto const& [key, value] : qpdfObjects(theirs)) {
    if (isDescriptor(value) && value.contains("/Ascent") && value.contains("/Descent")) {
      heights[fontName(value)] = value;
    }
  }
  // Out of their object streams first: qpdf 11 leaves some objects of the object streams it
  // made itself (the qpdf pass over cairo's pages) as they were when it updates them. Unpacking
  // renumbers the objects: the update names those of the unpacked file.
  std::string const unpacked = patched + ".unpacked.pdf";
  PeerRun const unpacking =
      runPeer("qpdf " + shellQuoted(ours) + " --object-streams=disable " + shellQuoted(unpacked));
  if (unpacking.status != 0) {
    return "qpdf could not unpack " + ours + ":\n" + unpacking.output;
  }
  nlohmann::json changed = nlohmann::json::object();
  for (auto const& [key, value] : qpdfObjects(unpacked)) {
    auto const found = isDescriptor(value) ? heights.find(fontName(value)) : heights.end();
    if (found != heights.end()) {
      nlohmann::json descriptor = value;
      descriptor["/Ascent"] = found->second["/Ascent"];
      descriptor["/Descent"] = found->second["/Descent"];
      changed["obj:" + key] = {{"value", descriptor}};
    }
  }
  std::string const update = patched + ".json";
  std::ofstream(update) << nlohmann::json{{"qpdf", {{{"jsonversion", 2}}, changed}}}.dump();
  PeerRun const run =
      runPeer("qpdf " + shellQuoted(unpacked) + " --update-from-json=" + shellQuoted(update) + " " + shellQuoted(patched));
  return run.status == 0 ? std::string() : "qpdf could not update " + ours + ":\n" + run.output;
}

// The differences between two documents' words (`textWords`) beyond `tolerance` points in any
// coordinate of their boxes, one line each (at most `limit` lines, then a count of the rest);
// empty when they agree. Words of different texts (sameTextUpToUnnamedGlyphs) or number on a
// page are differences too.
inline std::string wordBoxDifferences(std::vector<TextWord> const& ours,
                                      std::vector<TextWord> const& theirs, double tolerance,
                                      std::size_t limit = 20) {
  std::ostringstream report;
  std::size_t reported = 0;
  std::size_t unreported = 0;
  auto note = [&](std::string const& line) {
    if (reported < limit) {
      report << line << "\n";
      ++reported;
    } else {
      ++unreported;
    }
  };
  int pages = 0;
  for (auto const* words : {&ours, &theirs}) {
    for (TextWord const& word : *words) {
      pages = std::max(pages, word.page);
    }
  }
  // Each document's words by page, in their order, in one pass over each (pages from 1).
  auto byPage = [pages](std::vector<TextWord> const& words) {
    std::vector<std::vector<TextWord const*>> pageWords(static_cast<std::size_t>(pages) + 1);
    for (TextWord const& word : words) {
      if (word.page >= 1) {
        pageWords[static_cast<std::size_t>(word.page)].push_back(&word);
      }
    }
    return pageWords;
  };
  std::vector<std::vector<TextWord const*>> const ourPages = byPage(ours);
  std::vector<std::vector<TextWord const*>> const theirPages = byPage(theirs);
  for (int page = 1; page <= pages; ++page) {
    std::vector<TextWord const*> const& a = ourPages[static_cast<std::size_t>(page)];
    std::vector<TextWord const*> const& b = theirPages[static_cast<std::size_t>(page)];
    std::string const where = "page " + std::to_string(page);
    if (a.size() != b.size()) {
      note(where + ": " + std::to_string(a.size()) + " words against " + std::to_string(b.size()));
    }
    for (std::size_t w = 0; w < std::min(a.size(), b.size()); ++w) {
      TextWord const& x = *a[w];
      TextWord const& y = *b[w];
      double const worst = std::max({std::abs(x.xMin - y.xMin), std::abs(x.yMin - y.yMin),
                                     std::abs(x.xMax - y.xMax), std::abs(x.yMax - y.yMax)});
      if (!sameTextUpToUnnamedGlyphs(x.text, y.text) || worst > tolerance) {
        std::ostringstream line;
        line << where << ", word " << (w + 1) << ": \"" << x.text << "\" (" << x.xMin << ", "
             << x.yMin << ", " << x.xMax << ", " << x.yMax << ") against \"" << y.text << "\" ("
             << y.xMin << ", " << y.yMin << ", " << y.xMax << ", " << y.yMax << ")";
        note(line.str());
      }
    }
  }
  if (unreported > 0) {
    report << "... and " << unreported << " more\n";
  }
  return report.str();
}

// Both documents' words without those that are glyphs no file names: the peer's empty ones
// (pdftotext's words of glyphs whose codes are control characters, as the extension pieces of
// big delimiters in pdftex's file are), and ours made only of U+FFFD where the peer's word at
// that place is not one character (sameTextUpToUnnamedGlyphs) where ours stands, as our file's
// extension pieces
// are. Their places are compared through the pictures.
inline std::pair<std::vector<TextWord>, std::vector<TextWord>>
withoutUnnamedGlyphWords(std::vector<TextWord> const& ours, std::vector<TextWord> const& theirs) {
  auto unnamed = [](TextWord const& word) {
    std::string text = word.text;
    for (std::size_t at; (at = text.find("\xEF\xBF\xBD")) != std::string::npos;) {
      text.erase(at, 3);
    }
    return text.empty();
  };
  std::pair<std::vector<TextWord>, std::vector<TextWord>> kept;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < ours.size() || j < theirs.size()) {
    if (j < theirs.size() && theirs[j].text.empty()) {
      ++j;
    } else if (i < ours.size() && unnamed(ours[i]) &&
               (j == theirs.size() || !sameTextUpToUnnamedGlyphs(ours[i].text, theirs[j].text) ||
                std::abs(ours[i].xMin - theirs[j].xMin) > 1.0)) {
      ++i;
    } else {
      if (i < ours.size()) {
        kept.first.push_back(ours[i++]);
      }
      if (j < theirs.size()) {
        kept.second.push_back(theirs[j++]);
      }
    }
  }
  return kept;
}

struct PixelDifference {
  bool comparable = false;   // same size, both read
  std::size_t pixels = 0;    // pixels of a picture
  std::size_t differing = 0; // pixels where any sample differs
  std::size_t strong = 0;    // pixels where a sample differs by more than a quarter of its range
  [[nodiscard]] double percent() const {
    return pixels == 0 ? 0.0 : 100.0 * static_cast<double>(differing) / static_cast<double>(pixels);
  }
  [[nodiscard]] double strongPercent() const {
    return pixels == 0 ? 0.0 : 100.0 * static_cast<double>(strong) / static_cast<double>(pixels);
  }
};

// The pixels of two pictures of one size that differ (`readPPM`, as `pdftoppm` writes them).
inline PixelDifference pixelDifference(PixelMap const& a, PixelMap const& b) {
  PixelDifference difference;
  if (a.width == 0 || a.width != b.width || a.height != b.height) {
    return difference;
  }
  difference.comparable = true;
  difference.pixels = static_cast<std::size_t>(a.width) * a.height;
  // Plain pointer arithmetic without calls: the sanitised tests run unoptimised, where an indexing
  // operator and std::max a byte made this loop the costliest part of a book's comparison.
  unsigned char const* p = a.rgb.data();
  unsigned char const* q = b.rgb.data();
  unsigned char const* const end = p + 3 * difference.pixels;
  std::size_t differing = 0;
  std::size_t strong = 0;
  for (; p != end; p += 3, q += 3) {
    if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
      continue;
    }
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      int const d = p[c] > q[c] ? p[c] - q[c] : q[c] - p[c];
      worst = d > worst ? d : worst;
    }
    ++differing;
    strong += worst > 64 ? 1 : 0;
  }
  difference.differing = differing;
  difference.strong = strong;
  return difference;
}

// A program built beside the test binary (hxt-tex, hxt-bibtex, hxt-indexer).
inline std::filesystem::path builtTool(std::string const& name) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name;
}

// The number of pages of the PDF file (`qpdf --show-npages`), -1 when it cannot be read.
inline int pageCount(std::filesystem::path const& pdf) {
  PeerRun const pages = runPeer("qpdf --show-npages " + shellQuoted(pdf.string()));
  return pages.status == 0 ? std::atoi(pages.output.c_str()) : -1;
}

// The text as one word a line, so that a difference is shown with the words around it.
inline std::string wordLines(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '\n');
  return text;
}

// The text without its blanks. Where pdftotext puts a blank between two glyphs depends on the
// gap its font widths leave, and pdftex writes widths rounded to thousandths of the size, cairo
// exact ones: a gap near pdftotext's threshold (the thin space of "$\alpha+\beta$") has a blank
// on one side only. Texts are therefore compared without their white space; the words
// themselves, and so where they break, are compared through their boxes.
inline std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The names of the fonts the PDF file uses (`pdffonts`), without the subset prefixes (and the
// encoding suffix xdvipdfmx adds to some), sorted;
// Type 3 fonts, which have no name, as "[Type 3]".
inline std::vector<std::string> fontNames(std::string const& pdfPath) {
  std::vector<std::string> names;
  std::istringstream lines(runPeer("pdffonts " + shellQuoted(pdfPath)).output);
  std::string line;
  for (int number = 0; std::getline(lines, line); ++number) {
    if (number < 2 || line.empty()) {
      continue; // the heading and its rule
    }
    std::string name = line.substr(0, line.find(' '));
    if (name == "[none]") {
      name = "[Type 3]";
    } else if (std::size_t const plus = name.find('+'); plus == 6) {
      name.erase(0, plus + 1);
    }
    // xdvipdfmx names a CID-keyed OpenType (CFF) font after its encoding as well.
    std::string const encodingSuffix = "-Identity-H";
    if (name.size() > encodingSuffix.size() &&
        name.compare(name.size() - encodingSuffix.size(), encodingSuffix.size(), encodingSuffix) == 0) {
      name.erase(name.size() - encodingSuffix.size());
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The lines of the text for which `drop` answers true taken out.
template <typename Predicate> std::string withoutLines(std::string const& text, Predicate drop) {
  std::istringstream in(text);
  std::string line;
  std::string result;
  while (std::getline(in, line)) {
    if (!drop(line)) {
      result += line;
      result += '\n';
    }
  }
  return result;
}

// pdftex's transcript of a PDF-mode run as a DVI-mode run writes it: the font map read at the
// first page ("{.../pdftex.map}"), the font files embedded at the end ("<.../cmr10.pfb>") and
// the PDF statistics after the closing line are taken out.
inline std::string withoutPdftexOutputReports(std::string const& log) {
  std::istringstream in(log);
  std::string line;
  std::string result;
  bool statistics = false;
  while (std::getline(in, line)) {
    if (statistics && line.rfind(' ', 0) == 0) {
      continue;
    }
    statistics = line == "PDF statistics:";
    if (statistics) {
      continue;
    }
    bool changed = false;
    for (std::size_t at = line.find('{'); at != std::string::npos; at = line.find('{', at)) {
      std::size_t const end = line.find(".map}", at);
      if (end == std::string::npos || line.find('{', at + 1) < end) {
        ++at;
        continue;
      }
      line.erase(at, end + 5 - at);
      changed = true;
    }
    for (std::size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at)) {
      std::size_t const end = line.find('>', at);
      std::string const inside = end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
      bool const fontFile = !inside.empty() && inside[0] == '/' &&
                            (inside.ends_with(".pfb") || inside.ends_with(".enc") ||
                             inside.ends_with(".pfa") || inside.ends_with(".ttf"));
      if (fontFile) {
        line.erase(at, end + 1 - at);
        changed = true;
      } else {
        ++at;
      }
    }
    if (changed && line.empty()) {
      continue;
    }
    result += line;
    result += '\n';
  }
  return result;
}

// The transcript without the box-display lines of the whatsits each engine draws colours and
// links with: our engine's "hxtex" specials and pdftex's colour stack, link and destination
// whatsits (tests/engine/documents/macros/driver.tex makes them; they take no room).
inline std::string withoutDriverWhatsits(std::string const& log) {
  return withoutLines(log, [](std::string const& line) {
    std::size_t const start = line.find_first_not_of('.');
    if (start == 0 || start == std::string::npos) {
      return false;
    }
    for (char const* prefix :
         {"\\special{hxtexcolour", "\\special{hxtexhyperref::", "\\pdfcolorstack ",
          "\\pdfstartlink", "\\pdfendlink", "\\pdfdest "}) {
      if (line.compare(start, std::char_traits<char>::length(prefix), prefix) == 0) {
        return true;
      }
    }
    return false;
  });
}

} // namespace hxt::test
