// What the page comparison with pdftex measures two PDF files by, through poppler's and qpdf's
// command-line tools: the text with its white space normalised, the box of every word
// (`pdftotext -bbox`), the pages drawn at a resolution (`pdftoppm`) and compared pixel by pixel,
// and the structural check of `qpdf --check`. Also the transcript rewriting that brings pdftex's
// PDF-mode transcript and the engines' different colour and link whatsits into the form in
// which LogComparison.h's normalisation compares transcripts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace hxt::test {

struct CommandResult {
  int exitCode = -1; // -1 when the command could not run or did not exit normally
  std::string output; // standard output and standard error, in the order written
};

// Runs a shell command and answers its exit code and everything it printed.
inline CommandResult runCommand(std::string const& command) {
  CommandResult result;
  std::string const merged = "(" + command + ") 2>&1";
  if (FILE* pipe = ::popen(merged.c_str(), "r")) {
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      result.output.append(buffer, count);
    }
    int const status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) {
      result.exitCode = WEXITSTATUS(status);
    }
  }
  return result;
}

inline bool commandIsInstalled(char const* name) {
  return runCommand(std::string("command -v ") + name + " >/dev/null").exitCode == 0;
}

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

// One word of `pdftotext -bbox`: its text and box in points, y downwards from the page's top.
struct WordBox {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct BoxedPage {
  double width = 0, height = 0;
  std::vector<WordBox> words;
};

namespace page_comparison_detail {

inline std::string attribute(std::string const& tag, char const* name) {
  std::string const key = std::string(" ") + name + "=\"";
  std::size_t const at = tag.find(key);
  if (at == std::string::npos) {
    return {};
  }
  std::size_t const start = at + key.size();
  std::size_t const end = tag.find('"', start);
  return end == std::string::npos ? std::string() : tag.substr(start, end - start);
}

inline double number(std::string const& text) {
  return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

inline std::string unescaped(std::string const& text) {
  static std::pair<char const*, char const*> const kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  std::string result;
  for (std::size_t k = 0; k < text.size();) {
    bool replaced = false;
    if (text[k] == '&') {
      for (auto const& [entity, character] : kEntities) {
        if (text.compare(k, std::char_traits<char>::length(entity), entity) == 0) {
          result += character;
          k += std::char_traits<char>::length(entity);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      result += text[k++];
    }
  }
  return result;
}

} // namespace page_comparison_detail

// The pages of `pdftotext -bbox` output (XHTML with <page> and <word> elements).
inline std::vector<BoxedPage> parseWordBoxes(std::string const& html) {
  namespace detail = page_comparison_detail;
  std::vector<BoxedPage> pages;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    std::size_t const close = html.find('>', at);
    if (close == std::string::npos) {
      break;
    }
    std::string const tag = html.substr(at, close - at + 1);
    if (tag.rfind("<page ", 0) == 0) {
      BoxedPage page;
      page.width = detail::number(detail::attribute(tag, "width"));
      page.height = detail::number(detail::attribute(tag, "height"));
      pages.push_back(page);
    } else if (tag.rfind("<word ", 0) == 0 && !pages.empty()) {
      std::size_t const end = html.find("</word>", close);
      if (end == std::string::npos) {
        break;
      }
      WordBox word;
      word.text = detail::unescaped(html.substr(close + 1, end - close - 1));
      word.xMin = detail::number(detail::attribute(tag, "xMin"));
      word.yMin = detail::number(detail::attribute(tag, "yMin"));
      word.xMax = detail::number(detail::attribute(tag, "xMax"));
      word.yMax = detail::number(detail::attribute(tag, "yMax"));
      pages.back().words.push_back(word);
      at = end;
    }
  }
  return pages;
}

// The differences between two documents' word boxes beyond `tolerance` points in any
// coordinate, one line each (at most `limit` lines, then a count of the rest); empty when they
// agree. Pages of different sizes, and words of different texts or number, are differences too.
inline std::string wordBoxDifferences(std::vector<BoxedPage> const& ours,
                                      std::vector<BoxedPage> const& theirs, double tolerance,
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
  if (ours.size() != theirs.size()) {
    note("pages: " + std::to_string(ours.size()) + " against " + std::to_string(theirs.size()));
  }
  for (std::size_t p = 0; p < std::min(ours.size(), theirs.size()); ++p) {
    BoxedPage const& a = ours[p];
    BoxedPage const& b = theirs[p];
    std::string const where = "page " + std::to_string(p + 1);
    if (std::abs(a.width - b.width) > tolerance || std::abs(a.height - b.height) > tolerance) {
      std::ostringstream line;
      line << where << ": size " << a.width << "x" << a.height << " against " << b.width << "x"
           << b.height;
      note(line.str());
    }
    if (a.words.size() != b.words.size()) {
      note(where + ": " + std::to_string(a.words.size()) + " words against " +
           std::to_string(b.words.size()));
    }
    for (std::size_t w = 0; w < std::min(a.words.size(), b.words.size()); ++w) {
      WordBox const& x = a.words[w];
      WordBox const& y = b.words[w];
      double const worst = std::max({std::abs(x.xMin - y.xMin), std::abs(x.yMin - y.yMin),
                                     std::abs(x.xMax - y.xMax), std::abs(x.yMax - y.yMax)});
      if (x.text != y.text || worst > tolerance) {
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

// A picture read from a binary PNM file (P5 grey or P6 colour, 8 bits), as `pdftoppm` writes
// them; its samples as RGB triples. Empty (width 0) when the file is not such a picture.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

inline Picture readPicture(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  Picture picture;
  std::string magic;
  in >> magic;
  auto field = [&in]() {
    int value = -1;
    while (in >> std::ws && in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
    }
    in >> value;
    return value;
  };
  int const width = field();
  int const height = field();
  int const maximum = field();
  if ((magic != "P5" && magic != "P6") || width <= 0 || height <= 0 || maximum != 255) {
    return picture;
  }
  in.get(); // the one white-space character before the samples
  std::size_t const channels = magic == "P6" ? 3 : 1;
  std::vector<uint8_t> samples(static_cast<std::size_t>(width) * height * channels);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  if (static_cast<std::size_t>(in.gcount()) != samples.size()) {
    return picture;
  }
  picture.width = width;
  picture.height = height;
  if (channels == 3) {
    picture.rgb = std::move(samples);
  } else {
    picture.rgb.reserve(samples.size() * 3);
    for (uint8_t const grey : samples) {
      picture.rgb.insert(picture.rgb.end(), {grey, grey, grey});
    }
  }
  return picture;
}

struct PixelDifference {
  bool comparable = false;     // same size, both read
  std::size_t pixels = 0;      // pixels of a picture
  std::size_t differing = 0;   // pixels where any sample differs
  std::size_t strong = 0;      // pixels where a sample differs by more than a quarter of its range
  [[nodiscard]] double percent() const {
    return pixels == 0 ? 0.0 : 100.0 * static_cast<double>(differing) / static_cast<double>(pixels);
  }
  [[nodiscard]] double strongPercent() const {
    return pixels == 0 ? 0.0 : 100.0 * static_cast<double>(strong) / static_cast<double>(pixels);
  }
};

inline PixelDifference pixelDifference(Picture const& a, Picture const& b) {
  PixelDifference difference;
  if (a.width == 0 || a.width != b.width || a.height != b.height) {
    return difference;
  }
  difference.comparable = true;
  difference.pixels = static_cast<std::size_t>(a.width) * a.height;
  for (std::size_t k = 0; k < difference.pixels; ++k) {
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      worst = std::max(worst, std::abs(int(a.rgb[3 * k + c]) - int(b.rgb[3 * k + c])));
    }
    difference.differing += worst > 0 ? 1 : 0;
    difference.strong += worst > 64 ? 1 : 0;
  }
  return difference;
}

// The lines of the text for which `drop` answers true taken out.
template <typename Predicate>
std::string withoutLines(std::string const& text, Predicate drop) {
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
    for (char const* prefix : {"\\special{hxtexcolour", "\\special{hxtexhyperref::",
                               "\\pdfcolorstack ", "\\pdfstartlink", "\\pdfendlink", "\\pdfdest "}) {
      if (line.compare(start, std::char_traits<char>::length(prefix), prefix) == 0) {
        return true;
      }
    }
    return false;
  });
}

} // namespace hxt::test
