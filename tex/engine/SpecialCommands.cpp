// hxt::HXTexCore's special commands: the text of each \special that reaches ship-out, told
// apart into the engine's own specials (hyperlinks, PGF graphics, images, colours, transforms)
// and key=value specials (the paper size), with the lengths they give turned into PDF points.
//
// Runs on the run thread, during ship-out, with the box creator's page open at the current
// position. Nothing here throws: numbers are read without exceptions and the paper-size
// pattern is matched by hand (a backtracking regex engine recurses once per character).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <span>
#include <string>

#include "common/core/CharacterSet.h"
#include "common/core/Colour.h"
#include "common/core/Data.h"
#include "common/core/Geometry.h"
#include "common/core/Streams.h"
#include "tex/engine/HyperlinkManager.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ImageFileBytes.h"
#include "tex/files/ImageSizeProvider.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/EngineUtilities.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexUnits.h"
#include "tex/host/TypesetIssue.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/TexStateInspector.h"
#include "tex/nodes/Transform.h"
#include "platform/coregraphics/Image.h"
#include "platform/coregraphics/PDFPageBoxes.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/pgf/PGFInterpreter.h"

namespace hxt {

namespace {

// The core's ship-out position, as the PGF interpreter asks for it while a page is shipped out.
class ShipOutInspector final : public TexStateInspector {
public:
  explicit ShipOutInspector(HXTexCore& core) : _core(core) {}
  [[nodiscard]] double getCurrentX() override { return _core.getCurrentX(); }
  [[nodiscard]] double getCurrentY() override { return _core.getCurrentY(); }

private:
  HXTexCore& _core;
};

// The leading decimal number of a byte string, as the standard conversion reads it (0 when
// there is none).
double numberOf(std::string const& text) { return std::strtod(text.c_str(), nullptr); }

bool isDigitOrDot(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The four groups of the leftmost match of ([\d\.]+)(\w+)\,([\d\.]+)(\w+) in the text, as an
// ECMAScript regular expression finds them (greedy groups, backtracking from the right);
// false when nothing matches.
bool matchPaperSize(std::string const& text, std::string groups[4]) {
  std::size_t const n = text.size();
  // dotRun[i]: the length of the run of digits and dots from i; wordEnd[i]: where the run of
  // word characters from i ends (i itself when text[i] is none).
  std::vector<std::size_t> dotRun(n + 1, 0);
  std::vector<std::size_t> wordEnd(n + 1, n);
  for (std::size_t i = n; i-- > 0;) {
    dotRun[i] = isDigitOrDot(text[i]) ? dotRun[i + 1] + 1 : 0;
    wordEnd[i] = isWordCharacter(text[i]) ? wordEnd[i + 1] : i;
  }
  auto isWordAt = [&](std::size_t i) { return i < n && isWordCharacter(text[i]); };
  for (std::size_t start = 0; start < n; ++start) {
    for (std::size_t unitStart = start + dotRun[start]; unitStart > start; --unitStart) {
      if (!isWordAt(unitStart)) {
        continue;
      }
      std::size_t const comma = wordEnd[unitStart];
      if (comma >= n || text[comma] != ',') {
        continue;
      }
      std::size_t const second = comma + 1;
      for (std::size_t secondUnit = second + dotRun[second]; secondUnit > second; --secondUnit) {
        if (!isWordAt(secondUnit)) {
          continue;
        }
        groups[0] = text.substr(start, unitStart - start);
        groups[1] = text.substr(unitStart, comma - unitStart);
        groups[2] = text.substr(second, secondUnit - second);
        groups[3] = text.substr(secondUnit, wordEnd[secondUnit] - secondUnit);
        return true;
      }
    }
  }
  return false;
}

} // namespace

void HXTexCore::interpretSpecialString(hxc::String const& text, double boxHeight) {
  if (!_boxCreator) {
    return; // an engine built without page output (state blocks only)
  }
  if (text.hasPrefix("hxtex")) {
    interpretNewStyle(text, boxHeight);
    return;
  }
  if (text.hasPrefix("pdf:")) {
    interpretPageAttributes(text.getStdString());
    return;
  }
  std::map<std::string, std::string> const dictionary = extractKeyValueDictionary(text.getStdString());
  if (!dictionary.empty()) {
    interpretSpecialDictionary(dictionary);
  }
}

void HXTexCore::interpretNewStyle(hxc::String const& text, double boxHeight) {
  if (text.hasPrefix("hxtexhyperref::")) {
    if (!_hyperlinkManager) {
      return;
    }
    hxc::String const command =
        text.substringFromIndex(15).stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    double const x = pdfFromDvi(static_cast<double>(_bulk->cur_h)) + 72.0;
    double const y = pdfFromDvi(static_cast<double>(_bulk->cur_v)) + 72.0;
    if (auto error = _hyperlinkManager->interpretHyperrefCommand(command, x, y, boxHeight)) {
      _boxCreator->internalError(hxc::String("hyperlink manager error: ") + error->message);
    }
    return;
  }
  if (text.hasPrefix("hxtexpgf::")) {
    if (text.length() >= 11 && _pgfInterpreter) {
      ShipOutInspector inspector(*this);
      _pgfInterpreter->processString(text.substringFromIndex(10), &inspector);
    }
    return;
  }
  if (text.hasPrefix("hxteximage=")) {
    interpretImageDictionary(extractKeyValueDictionary(text.getStdString()));
    return;
  }
  if (text.hasPrefix("hxtexcolour")) {
    interpretSpecialColour(text);
    return;
  }

  std::vector<hxc::String> const words = text.splitOnSet(hxc::CharacterSet::whitespaceSet());
  if (words.empty()) {
    return;
  }
  hxc::String const& command = words.front();
  if (command == "hxtexrot") {
    if (words.size() != 2) {
      _boxCreator->internalError("wrong number of arguments to hxtexrot");
      return;
    }
    double const degrees = words[1].floatingValue();
    if (!std::isfinite(degrees)) {
      _boxCreator->internalError(hxc::String("hxtexrot: the angle is not a finite number: ") + text);
      return;
    }
    _boxCreator->pushTransform(Transform::createRotation(-degrees * std::numbers::pi / 180.0));
    ++openSpecialTransformsOnCurrentPage();
  } else if (command == "hxtexscale") {
    if (words.size() != 3) {
      _boxCreator->internalError("wrong number of arguments to hxtexscale");
      return;
    }
    double const sx = words[1].floatingValue();
    double const sy = words[2].floatingValue();
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
      _boxCreator->internalError(hxc::String("hxtexscale: a factor is not a finite number: ") + text);
      return;
    }
    _boxCreator->pushTransform(Transform::createScale(sx, sy));
    ++openSpecialTransformsOnCurrentPage();
  } else if (command == "hxtexpop") {
    int32_t& open = openSpecialTransformsOnCurrentPage();
    if (open == 0) {
      _boxCreator->internalError(
          hxc::String("hxtexpop without an hxtexrot or hxtexscale open on the page: ignored"));
      return;
    }
    _boxCreator->popTransform();
    --open;
  }
}

int32_t& HXTexCore::openSpecialTransformsOnCurrentPage() {
  std::shared_ptr<PageNode> const page =
      _boxCreator && !_boxCreator->pageStack().empty() ? _boxCreator->pageStack().back() : nullptr;
  if (_specialTransformsPage.lock() != page || !page) {
    _specialTransformsPage = page;
    _openSpecialTransforms = 0;
  }
  return _openSpecialTransforms;
}

void HXTexCore::closeSpecialTransforms() {
  if (!_boxCreator) {
    return;
  }
  int32_t& open = openSpecialTransformsOnCurrentPage();
  if (open == 0) {
    return;
  }
  _boxCreator->internalError(hxc::String("hxtexrot or hxtexscale without hxtexpop at the end of the page: ") +
                             hxc::String(std::to_string(open)) + hxc::String(" closed"));
  for (; open > 0; --open) {
    _boxCreator->popTransform();
  }
}

// Of the PDF specials that packages write for drivers of the DVI-to-PDF kind, the one that turns
// the page being shipped (pdflscape's landscape pages): "pdf: put @thispage << /Rotate 90 >>".
// Others are left alone.
void HXTexCore::interpretPageAttributes(std::string const& text) {
  std::size_t at = text.find_first_not_of(" ", 4);
  if (at == std::string::npos || text.compare(at, 3, "put") != 0) {
    return;
  }
  at = text.find_first_not_of(" ", at + 3);
  if (at == std::string::npos || text.compare(at, 9, "@thispage") != 0) {
    return;
  }
  std::size_t const rotate = text.find("/Rotate", at + 9);
  if (rotate == std::string::npos) {
    return;
  }
  char* end = nullptr;
  long const degrees = std::strtol(text.c_str() + rotate + 7, &end, 10);
  if (end == text.c_str() + rotate + 7 || degrees % 90 != 0) {
    _boxCreator->internalError(hxc::String("pdf: put @thispage: not a quarter turn: ") + hxc::String(text));
    return;
  }
  _boxCreator->setPageRotation(static_cast<int32_t>(degrees));
}

void HXTexCore::interpretSpecialDictionary(std::map<std::string, std::string> const& dictionary) {
  auto const found = dictionary.find("papersize");
  if (found == dictionary.end()) {
    return;
  }
  std::string groups[4];
  if (!matchPaperSize(found->second, groups)) {
    return;
  }
  double const width = convertToPDFUnits(numberOf(groups[0]), groups[1]);
  double const height = convertToPDFUnits(numberOf(groups[2]), groups[3]);
  // A page of no size (a value such as "." or "0in") or of an overflowing one cannot be drawn;
  // the media box stays as it was.
  if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) {
    _boxCreator->internalError(hxc::String("papersize: not a usable paper size: ") +
                               hxc::String(found->second));
    return;
  }
  _boxCreator->updateExplicitMediaBox(hxc::Rect(0.0, 0.0, width, height));
}

double HXTexCore::convertToPDFUnits(double value, std::string const& unit) {
  struct Unit {
    char const* name;
    double factor;
  };
  static constexpr Unit kUnits[] = {
      {"pt", 0.99626401}, {"px", 1.0},        {"in", 72.0},       {"cm", 28.3464567},
      {"mm", 2.83464567}, {"dd", 1.06574803}, {"cc", 12.7889764},
  };
  for (Unit const& known : kUnits) {
    if (unit == known.name) {
      return value * known.factor;
    }
  }
  return value;
}

void HXTexCore::interpretImageDictionary(std::map<std::string, std::string> const& dictionary) {
  auto const named = dictionary.find("hxteximage");
  if (named == dictionary.end()) {
    return;
  }
  hxc::String const name(named->second);
  if (name.pathExtension().lowercase() == "eps") {
    addEpsIssue(name);
    return;
  }
  auto const value = [&dictionary](char const* key) -> std::string const* {
    auto const found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
  };
  auto const refuse = [this, &name](char const* why) {
    _boxCreator->internalError(hxc::String("hxteximage: ") + hxc::String(why) + hxc::String(": ") + name);
  };

  // The image is one of the job's files: found through its search paths and read through its
  // file system, never opened at a path taken from the document as it stands.
  if (!_searchPaths || !_searchPaths->fsProxy()) {
    refuse("no file access to read the image");
    return;
  }
  auto const [path, found] = _searchPaths->resolvePath(name, ESearchPathSet::TexInputs);
  if (!found) {
    refuse("image file not found");
    return;
  }
  // Only what the image needs: a file's length never decides the memory an image takes.
  ImageFileBytes const read = _searchPaths->fsProxy()->imageContentsAtPath(path);
  std::shared_ptr<hxc::Data> const& data = read.bytes;
  if (!data) {
    reportUnusableImage(name, read.problem.length() > 0 ? read.problem : hxc::String("the file could not be read"));
    return;
  }
  uint64_t pageIndex = 0;
  if (std::string const* page = value("page")) {
    int64_t const number = hxc::String(*page).integerValue();
    if (number < 1) {
      refuse("page numbers count from 1");
      return;
    }
    pageIndex = static_cast<uint64_t>(number - 1);
  }
  if (ImageVerdict const& verdict = unusableImageReason(path, data, pageIndex); verdict.reason.length() > 0) {
    if (!verdict.crossedOut) {
      reportUnusableImage(name, verdict.reason, verdict.standsAlone);
      return;
    }
    reportUnusableImage(name, hxc::String("Cannot draw image `") + name + hxc::String("': ") + verdict.reason, true);
  }
  hxc::Size naturalSize(100.0, 100.0);
  hxc::Size measured = naturalSize;
  // Measured on the bytes just read: the file is not read a second time beside them.
  if (_searchPaths->sizeProvider() && _searchPaths->sizeProvider()->sizeOfImage(path, *data, measured)) {
    naturalSize = measured;
  } else {
    hxc::cerr << "Could not deduce size of image: " << path << std::endl;
  }

  double llx = 0.0;
  double lly = 0.0;
  double boxWidth = naturalSize.width;
  double boxHeight = naturalSize.height;
  std::string const* const bounds[4] = {value("llx"), value("lly"), value("urx"), value("ury")};
  if (bounds[0] && bounds[1] && bounds[2] && bounds[3]) {
    llx = numberOf(*bounds[0]);
    lly = numberOf(*bounds[1]);
    boxWidth = numberOf(*bounds[2]) - llx;
    boxHeight = numberOf(*bounds[3]) - lly;
  }
  // An empty bounding box (or image) gives no scale; the image is left out rather than drawn
  // with undefined factors.
  if (!(boxWidth > 0.0) || !(boxHeight > 0.0) || !std::isfinite(boxWidth) || !std::isfinite(boxHeight) ||
      !std::isfinite(llx) || !std::isfinite(lly)) {
    refuse("empty or invalid bounding box");
    return;
  }


  double width = naturalSize.width;
  double height = naturalSize.height;
  std::string const* const wantedWidth = value("rwi");
  std::string const* const wantedHeight = value("rhi");
  if (wantedWidth && wantedHeight) {
    width = numberOf(*wantedWidth) / 10.0;
    height = numberOf(*wantedHeight) / 10.0;
  } else if (wantedWidth) {
    width = numberOf(*wantedWidth) / 10.0;
    height = boxHeight * width / boxWidth;
  } else if (wantedHeight) {
    height = numberOf(*wantedHeight) / 10.0;
    width = boxWidth * height / boxHeight;
  }
  double const sx = width / boxWidth;
  double const sy = height / boxHeight;
  if (!std::isfinite(sx) || !std::isfinite(sy)) {
    refuse("invalid size");
    return;
  }

  hxc::Rect source(0.0, 0.0, naturalSize.width, naturalSize.height);
  if (value("clip")) {
    source = hxc::Rect(llx, lly, boxWidth, boxHeight);
  }
  _boxCreator->pushTransform(Transform::createScale(sx, sy) * Transform::createTranslation(-llx, lly));
  _boxCreator->addImage(data, naturalSize, path.pathExtension(), source, pageIndex);
  _boxCreator->popTransform();
}

HXTexCore::ImageVerdict const& HXTexCore::unusableImageReason(hxc::String const& path,
                                                             std::shared_ptr<hxc::Data> const& data,
                                                             uint64_t pageIndex) {
  auto const known = _imageVerdicts.find(path);
  if (known != _imageVerdicts.end() && known->second.pageIndex == pageIndex &&
      known->second.contents.lock() == data) {
    return known->second;
  }
  hxc::String reason;
  bool standsAlone = false;
  bool crossedOut = false;
  std::span<uint8_t const> const bytes(data->ptr(), data->size());
  if (data->size() == 0) {
    reason = hxc::String("the file is empty");
  } else if (path.pathExtension().lowercase() == "pdf") {
    coregraphics::PDFPageBoxes document;
    if (auto const failure = document.safeInit(bytes)) {
      if (document.pageTreeIsUnsafe()) {
        // Walking such a tree would take the process down (a stack overflow in the PDF library).
        reason = hxc::String("This PDF's page tree is too deep or loops; the figure is left out");
        standsAlone = true;
      } else {
        reason = hxc::String("not a readable PDF file (") + failure->message + hxc::String(")");
      }
    } else if (pageIndex >= static_cast<uint64_t>(std::max(document.pageCount(), 0))) {
      reason = hxc::String("the PDF file has no page ") + hxc::String(std::to_string(pageIndex + 1));
    } else if (document.pageIsEmpty(static_cast<int32_t>(pageIndex + 1))) {
      // pdftex: "invalid image dimensions". The parser would give such a page a letter page's size.
      reason = hxc::String("invalid image dimensions (the page's box is empty)");
    } else if (coregraphics::PDFPageBoxes::pageContentTooLongToDraw(bytes, static_cast<int32_t>(pageIndex + 1))) {
      // The page and the PDF show a red crossed box in its place: said here, at its line.
      reason = hxc::String("the content of its page ") + hxc::String(std::to_string(pageIndex + 1)) +
               hxc::String(" is longer than ") +
               hxc::String(std::to_string(coregraphics::PDFPageBoxes::drawnContentLimit() >> 20)) +
               hxc::String(" MB, more than Zendri draws of a page; it is shown crossed out");
      crossedOut = true;
    }
  } else {
    // A bitmap is read once as far as it is checked before it is drawn (a PNG chunk by chunk
    // with their checksums, a JPEG up to its scan; others decoded whole): a damaged or
    // truncated one is found here rather than leaving a gap on the page.
    auto const [image, failure] = coregraphics::Image::createWithData(data);
    if (!image) {
      reason = failure ? failure->message : hxc::String("the image cannot be decoded");
      hxc::String const prefix("Image::createWithData: ");
      if (reason.hasPrefix(prefix)) {
        reason = reason.substringFromIndex(prefix.length());
      }
    }
  }
  ImageVerdict& verdict = _imageVerdicts[path];
  verdict = ImageVerdict{data, pageIndex, reason, standsAlone, crossedOut};
  return verdict;
}

void HXTexCore::reportUnusableImage(hxc::String const& name, hxc::String const& why, bool standsAlone) {
  hxc::String const text =
      standsAlone ? why : hxc::String("Cannot use image `") + name + hxc::String("': ") + why;
  print_nl(BuiltinString{kStrErrorPrefix});
  printString(text);
  help0();
  error();
  raiseIssue(kError, text);
  _issues.back()->setLoggedAsError(true);
}

void HXTexCore::addEpsIssue(hxc::String const& name) {
  hxc::String const why = hxc::String("Zendri's internal typesetter cannot process .eps files.  ") + _epsAdvice;
  // Every refused image is named in the transcript, on a line of its own (ship-out may be in
  // the middle of a line); the run's issue is raised once.
  print_nl(BuiltinString{kStrEmpty});
  printString(hxc::String("ZendriTeX error: Cannot use image `") + name + hxc::String("': ") + why);
  print_ln();
  if (_epsIssueAdded) {
    return;
  }
  _epsIssueAdded = true;
  raiseIssue(kError, why);
}

std::pair<hxc::String, int64_t> HXTexCore::issuePlace() {
  int32_t id = _specialOriginFileId;
  int64_t line = _specialOriginLine;
  if (id <= 0) {
    ntexstate& s = st();
    id = file_id();
    for (int32_t k = s.input_ptr; id <= 0 && k >= 0; --k) {
      if (static_cast<size_t>(k) < _state->input_stack.size()) {
        id = _state->input_stack[static_cast<size_t>(k)].file_id;
      }
    }
    line = s.line;
  }
  if (id <= 0 || !_boxCreator) {
    return {hxc::String(), -1};
  }
  auto const paths = _boxCreator->allSyncIds();
  auto const found = paths.find(static_cast<uint32_t>(id));
  if (found == paths.end()) {
    return {hxc::String(), -1};
  }
  return {found->second, line > 0 ? line : -1};
}

void HXTexCore::documentWarning(hxc::String const& text) {
  int64_t const line = issuePlace().second;
  print_nl(BuiltinString{kStrEmpty});
  printString(hxc::String("ZendriTeX warning: ") + text);
  if (line > 0) {
    printString(hxc::String(", on input line ") + hxc::String(std::to_string(line)));
  }
  print_ln();
  raiseIssue(kWarning, text);
}

void HXTexCore::raiseIssue(ETypesetIssueType type, hxc::String const& text) {
  auto const [file, line] = issuePlace();
  _issues.push_back(std::make_shared<TypesetIssue>(type, text, file, line));
}

} // namespace hxt
