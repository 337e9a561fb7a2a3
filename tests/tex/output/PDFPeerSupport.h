// Helpers for the PDF output tests that read the written file back with poppler-utils and qpdf:
// running a peer for its exit status and output, the link annotations and font descriptors
// found in `qpdf --json`, the images that page contents draw, the words of `pdftotext -bbox`,
// and the pixels of a `pdftoppm` PPM.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hxt::test {

struct PeerRun {
  int status = -1; // the exit status; -1 when the program could not run or was killed
  std::string output;
};

// Runs the shell command, its standard error joined to its output.
inline PeerRun runPeer(std::string const& command) {
  PeerRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.output.append(buffer, count);
  }
  int const status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline bool havePeer(char const* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A path quoted for the shell.
inline std::string shellQuoted(std::string const& text) {
  std::string quoted = "'";
  for (char const c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// ---- qpdf --json (version 2) ----

// The value of every object, keyed by "N G R", and the trailer's, keyed by "trailer".
inline std::map<std::string, nlohmann::json> qpdfObjects(std::string const& pdfPath) {
  std::map<std::string, nlohmann::json> objects;
  PeerRun const run = runPeer("qpdf --json=2 --json-key=qpdf " + shellQuoted(pdfPath));
  nlohmann::json const document = nlohmann::json::parse(run.output, nullptr, false);
  if (!document.is_object() || !document.contains("qpdf") || document["qpdf"].size() < 2) {
    return objects;
  }
  for (auto const& [key, entry] : document["qpdf"][1].items()) {
    if (key.rfind("obj:", 0) == 0 && entry.contains("value")) {
      objects[key.substr(4)] = entry["value"];
    } else if (key == "trailer" && entry.contains("value")) {
      objects[key] = entry["value"];
    }
  }
  return objects;
}

// A value, or the object it refers to.
inline nlohmann::json resolved(std::map<std::string, nlohmann::json> const& objects, nlohmann::json const& value) {
  if (value.is_string()) {
    auto const found = objects.find(value.get<std::string>());
    if (found != objects.end()) {
      return found->second;
    }
  }
  return value;
}

// A PDF string of qpdf's JSON ("u:text" or "b:hex") as text.
inline std::string pdfText(nlohmann::json const& value) {
  if (!value.is_string()) {
    return "";
  }
  std::string const text = value.get<std::string>();
  if (text.rfind("u:", 0) == 0) {
    return text.substr(2);
  }
  if (text.rfind("b:", 0) == 0) {
    std::string bytes;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return bytes;
  }
  return text;
}

struct LinkAnnotation {
  int page = 0; // from 1
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string destination; // a named destination's name, or empty
  std::string uri;         // a URI action's target, or empty
  std::string border;      // the /Border array's numbers ("0 0 1"), or empty
  std::string colour;      // the /C array's numbers, or empty
  std::string highlight;   // the /H name ("/I"), or empty
};

// A PDF array of numbers as its numbers, blank-separated, as the C++ stream writes them.
inline std::string pdfNumbersOf(nlohmann::json const& array) {
  std::string text;
  for (auto const& value : array) {
    std::ostringstream number;
    number << (value.is_number() ? value.get<double>() : 0.0);
    text += (text.empty() ? "" : " ") + number.str();
  }
  return text;
}

// The pages' objects in document order (the page tree walked from the catalogue).
inline std::vector<nlohmann::json> pageObjects(std::map<std::string, nlohmann::json> const& objects) {
  std::vector<nlohmann::json> pages;
  nlohmann::json catalogue;
  for (auto const& [key, value] : objects) {
    if (value.is_object() && value.value("/Type", "") == "/Catalog") {
      catalogue = value;
    }
  }
  if (!catalogue.is_object()) {
    return pages;
  }
  // Depth-first, kids in order.
  std::vector<nlohmann::json> pending{resolved(objects, catalogue["/Pages"])};
  while (!pending.empty()) {
    nlohmann::json const node = pending.front();
    pending.erase(pending.begin());
    if (node.value("/Type", "") == "/Page") {
      pages.push_back(node);
    } else if (node.contains("/Kids")) {
      std::vector<nlohmann::json> kids;
      for (auto const& kid : node["/Kids"]) {
        kids.push_back(resolved(objects, kid));
      }
      pending.insert(pending.begin(), kids.begin(), kids.end());
    }
  }
  return pages;
}

inline std::vector<LinkAnnotation> linkAnnotations(std::map<std::string, nlohmann::json> const& objects) {
  std::vector<LinkAnnotation> links;
  std::vector<nlohmann::json> const pages = pageObjects(objects);
  for (size_t index = 0; index < pages.size(); ++index) {
    nlohmann::json const annotations = resolved(objects, pages[index].value("/Annots", nlohmann::json::array()));
    for (auto const& reference : annotations) {
      nlohmann::json const annotation = resolved(objects, reference);
      if (annotation.value("/Subtype", "") != "/Link") {
        continue;
      }
      LinkAnnotation link;
      link.page = int(index) + 1;
      nlohmann::json const rect = resolved(objects, annotation["/Rect"]);
      link.x1 = std::min(rect[0].get<double>(), rect[2].get<double>());
      link.y1 = std::min(rect[1].get<double>(), rect[3].get<double>());
      link.x2 = std::max(rect[0].get<double>(), rect[2].get<double>());
      link.y2 = std::max(rect[1].get<double>(), rect[3].get<double>());
      if (annotation.contains("/Dest")) {
        link.destination = pdfText(resolved(objects, annotation["/Dest"]));
      }
      if (annotation.contains("/Border")) {
        link.border = pdfNumbersOf(resolved(objects, annotation["/Border"]));
      }
      if (annotation.contains("/C")) {
        link.colour = pdfNumbersOf(resolved(objects, annotation["/C"]));
      }
      link.highlight = annotation.value("/H", "");
      if (annotation.contains("/A")) {
        nlohmann::json const action = resolved(objects, annotation["/A"]);
        if (action.contains("/URI")) {
          link.uri = pdfText(resolved(objects, action["/URI"]));
        }
        if (action.contains("/D")) {
          link.destination = pdfText(resolved(objects, action["/D"]));
        }
      }
      links.push_back(link);
    }
  }
  return links;
}

// ---- Images drawn by page contents ----

// Where an image (an XObject drawn by "Do") lands on its page: the box its unit square takes
// under the transformation in force, in PDF points.
struct ImagePlacement {
  int page = 0; // from 1
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Every "Do" of every page's contents, in drawing order, from qpdf's uncompressed form. Only
// the operators that move the transformation ("q", "Q", "cm") are followed, which is what
// both engines' pages use around images; a form's own matrix is not applied.
inline std::vector<ImagePlacement> imagePlacements(std::string const& pdfPath) {
  std::vector<ImagePlacement> placements;
  std::string const qdf = runPeer("qpdf --qdf --object-streams=disable " + shellQuoted(pdfPath) + " -").output;
  std::string const marker = "%% Contents for page ";
  for (std::size_t at = qdf.find(marker); at != std::string::npos; at = qdf.find(marker, at + 1)) {
    int const page = std::atoi(qdf.c_str() + at + marker.size());
    std::size_t const start = qdf.find("stream\n", at);
    std::size_t const end = start == std::string::npos ? start : qdf.find("endstream", start);
    if (end == std::string::npos) {
      break;
    }
    using Matrix = std::vector<double>; // a b c d e f
    Matrix current{1, 0, 0, 1, 0, 0};
    std::vector<Matrix> saved;
    std::vector<double> operands;
    std::istringstream contents(qdf.substr(start + 7, end - start - 7));
    for (std::string token; contents >> token;) {
      char* rest = nullptr;
      double const number = std::strtod(token.c_str(), &rest);
      if (rest != token.c_str() && *rest == '\0') {
        operands.push_back(number);
        continue;
      }
      if (token == "q") {
        saved.push_back(current);
      } else if (token == "Q" && !saved.empty()) {
        current = saved.back();
        saved.pop_back();
      } else if (token == "cm" && operands.size() >= 6) {
        Matrix const m(operands.end() - 6, operands.end());
        Matrix const c = current;
        current = {m[0] * c[0] + m[1] * c[2], m[0] * c[1] + m[1] * c[3],
                   m[2] * c[0] + m[3] * c[2], m[2] * c[1] + m[3] * c[3],
                   m[4] * c[0] + m[5] * c[2] + c[4], m[4] * c[1] + m[5] * c[3] + c[5]};
      } else if (token == "Do") {
        double const xs[] = {current[4], current[4] + current[0], current[4] + current[2],
                             current[4] + current[0] + current[2]};
        double const ys[] = {current[5], current[5] + current[1], current[5] + current[3],
                             current[5] + current[1] + current[3]};
        placements.push_back({page, *std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                              *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)});
      }
      operands.clear();
    }
  }
  return placements;
}

// ---- pdftotext -bbox ----

struct TextWord {
  int page = 0; // from 1
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the page's top-left, y down
  std::string text;
};

// The word of a line of `pdftotext -bbox` output: the first place in the line that reads
// <word xMin="N" yMin="N" xMax="N" yMax="N">TEXT</word>, where each N is made of digits, '-'
// and '.' and TEXT holds no '<'. Read by hand rather than with std::regex: the tests compile
// without optimisation in the sanitised build, where the regex took about a quarter of a
// millisecond a line, seconds for a long document's tens of thousands of words.
inline bool textWordOfLine(std::string const& line, int page, TextWord& word) {
  static constexpr char const* kNames[] = {"xMin", "yMin", "xMax", "yMax"};
  constexpr std::string_view kStart = "<word ";
  constexpr std::string_view kEnd = "</word>";
  for (std::size_t start = line.find(kStart); start != std::string::npos;
       start = line.find(kStart, start + 1)) {
    std::size_t at = start + kStart.size();
    // Reads `text` at `at` and moves past it.
    auto take = [&line, &at](std::string_view text) {
      if (line.compare(at, text.size(), text) != 0) {
        return false;
      }
      at += text.size();
      return true;
    };
    std::string numbers[4];
    bool matched = true;
    for (int k = 0; k < 4 && matched; ++k) {
      matched = (k == 0 || take(" ")) && take(kNames[k]) && take("=\"");
      std::size_t const end = matched ? line.find_first_not_of("-0123456789.", at) : at;
      matched = matched && end != at && end != std::string::npos;
      if (matched) {
        numbers[k] = line.substr(at, end - at);
        at = end;
        matched = take("\"");
      }
    }
    if (!matched || !take(">")) {
      continue;
    }
    std::size_t const close = line.find('<', at);
    if (close == std::string::npos || line.compare(close, kEnd.size(), kEnd) != 0) {
      continue;
    }
    word = TextWord{page, std::stod(numbers[0]), std::stod(numbers[1]), std::stod(numbers[2]),
                    std::stod(numbers[3]), line.substr(at, close - at)};
    return true;
  }
  return false;
}

// With `raw`, the words come in the order the content draws them (pdftotext -raw) instead of
// the reading order pdftotext works out from their places.
inline std::vector<TextWord> textWords(std::string const& pdfPath, bool raw = false) {
  std::vector<TextWord> words;
  // Its standard error aside: a page without words makes it say "no word list" there, which
  // would land amid the words.
  PeerRun const run = runPeer(std::string("(pdftotext -bbox ") + (raw ? "-raw " : "") +
                              shellQuoted(pdfPath) + " - 2>/dev/null)");
  int page = 0;
  std::size_t start = 0;
  std::string line;
  while (start < run.output.size()) {
    std::size_t end = run.output.find('\n', start);
    if (end == std::string::npos) {
      end = run.output.size();
    }
    line.assign(run.output, start, end - start);
    start = end + 1;
    TextWord word;
    if (line.find("<page ") != std::string::npos) {
      ++page;
    } else if (textWordOfLine(line, page, word)) {
      words.push_back(std::move(word));
    }
  }
  return words;
}

// ---- pdftoppm ----

// A binary PPM (P6, 8 bits), as pdftoppm writes it.
struct PixelMap {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  struct RGB {
    int r = 0, g = 0, b = 0;
  };
  [[nodiscard]] RGB at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
      return RGB{-1, -1, -1};
    }
    size_t const offset = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return RGB{rgb[offset], rgb[offset + 1], rgb[offset + 2]};
  }
};

inline PixelMap readPPM(std::string const& path) {
  PixelMap map;
  std::ifstream stream(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  stream >> magic >> map.width >> map.height >> maximum;
  stream.get();
  if (magic != "P6" || maximum != 255 || map.width <= 0 || map.height <= 0) {
    return PixelMap();
  }
  map.rgb.resize(size_t(map.width) * size_t(map.height) * 3);
  stream.read(reinterpret_cast<char*>(map.rgb.data()), std::streamsize(map.rgb.size()));
  if (!stream) {
    return PixelMap();
  }
  return map;
}

// Page `page` (from 1) of the PDF rendered at 72 dpi, one pixel a point.
inline PixelMap renderPage(std::string const& pdfPath, int page, std::string const& prefix) {
  std::string const number = std::to_string(page);
  PeerRun const run = runPeer("pdftoppm -r 72 -singlefile -f " + number + " -l " + number + " " +
                              shellQuoted(pdfPath) + " " + shellQuoted(prefix));
  if (run.status != 0) {
    return PixelMap();
  }
  return readPPM(prefix + ".ppm");
}

} // namespace hxt::test
