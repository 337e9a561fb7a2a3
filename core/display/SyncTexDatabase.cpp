// zd::SyncTexDatabase over libsynctex.
#include "core/display/SyncTexDatabase.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <synctex_parser.h>
#include <zlib.h>

#include "platform/coregraphics/PDFParsedDocument.h"

namespace zd {

SyncTexDatabase::~SyncTexDatabase() {
  if (_scanner != nullptr) {
    synctex_scanner_free(_scanner);
  }
}

std::vector<SyncPageGeometry> SyncTexDatabase::pageGeometriesForPdfPath(hxc::String const& path) {
  std::vector<SyncPageGeometry> pages;
  auto [document, error] = hxt::coregraphics::PDFParsedDocument::createWithPath(path);
  if (!document) {
    return pages;
  }
  for (int32_t number = 1; number <= document->pageCount(); ++number) {
    std::optional<hxt::coregraphics::PDFParsedPage> const page = document->page(number);
    SyncPageGeometry geometry;
    if (page) {
      geometry.mediaBox = page->mediaBox;
      hxc::Rect const& crop = page->cropBox;
      double const x1 = std::fmax(crop.minx(), page->mediaBox.minx());
      double const y1 = std::fmax(crop.miny(), page->mediaBox.miny());
      double const x2 = std::fmin(crop.maxx(), page->mediaBox.maxx());
      double const y2 = std::fmin(crop.maxy(), page->mediaBox.maxy());
      geometry.cropBox = x2 >= x1 && y2 >= y1 ? hxc::Rect(x1, y1, x2 - x1, y2 - y1) : page->mediaBox;
      geometry.rotation = page->rotationAngle;
    }
    pages.push_back(geometry);
  }
  return pages;
}

namespace {

// An input record as the parser takes one: "Input:", a number (as strtol reads it), then the name.
// A record without its number is skipped by the parser and registers no input.
bool syncLineIsAnInput(std::string_view text) {
  if (!text.starts_with("Input:")) {
    return false;
  }
  text.remove_prefix(6);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    text.remove_prefix(1);
  }
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// libsynctex dereferences its list of input files when it reads the first record of the content,
// and that list stays empty unless the line after the version line is an input record: a damaged
// file would end the program. Every writer names the root input there, so a file that does not
// is refused before the parser reads it. The file may be compressed; gzopen reads either form.
bool syncFileOpensWithAnInput(std::filesystem::path const& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  // The two lines, bytes as they are (a NUL among them included), read up to a bound no
  // writer's version line and root input path come near.
  constexpr size_t kLimit = 1 << 20;
  std::string head;
  char chunk[4096];
  while (head.size() < kLimit && std::count(head.begin(), head.end(), '\n') < 2) {
    int const read = gzread(file, chunk, sizeof chunk);
    if (read <= 0) {
      break;
    }
    head.append(chunk, size_t(read));
  }
  gzclose(file);
  size_t const first = head.find('\n');
  size_t const second = first == std::string::npos ? std::string::npos : head.find('\n', first + 1);
  if (second == std::string::npos) {
    return false;
  }
  std::string_view const text(head);
  return text.substr(0, first).starts_with("SyncTeX Version:") &&
         syncLineIsAnInput(text.substr(first + 1, second - first - 1));
}

// The SyncTeX files libsynctex would read for this output: beside it, or in the build folder.
bool syncFilesOfOutputAreReadable(std::string const& output, std::string const& build) {
  std::filesystem::path const pdf(output);
  std::filesystem::path const stem = pdf.stem();
  std::vector<std::filesystem::path> folders{pdf.parent_path()};
  if (!build.empty()) {
    folders.emplace_back(build);
  }
  for (auto const& folder : folders) {
    for (char const* extension : {".synctex", ".synctex.gz"}) {
      std::filesystem::path const candidate = folder / (stem.string() + extension);
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error) && !syncFileOpensWithAnInput(candidate)) {
        return false;
      }
    }
  }
  return true;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> SyncTexDatabase::init(hxc::String const& pdfPath, hxc::String const& buildDirectory) {
  _pages = pageGeometriesForPdfPath(pdfPath);
  std::string const output = pdfPath.getStdString();
  std::string const build = buildDirectory.getStdString();
  if (!syncFilesOfOutputAreReadable(output, build)) {
    return hxc::makeError("The SyncTeX file does not name its input where it should");
  }
  _scanner = synctex_scanner_new_with_output_file(output.c_str(), build.empty() ? nullptr : build.c_str(), 1);
  if (_scanner == nullptr) {
    return hxc::makeError("Could not create pdf scanner");
  }
  _unit = synctex_scanner_magnification(_scanner);
  _xOffset = synctex_scanner_x_offset(_scanner);
  _yOffset = synctex_scanner_y_offset(_scanner);
  std::set<int> tags;
  for (synctex_node_p input = synctex_scanner_input(_scanner); input != nullptr; input = synctex_node_sibling(input)) {
    tags.insert(synctex_node_tag(input));
  }
  if (tags.empty()) {
    return hxc::makeError("Could not create pdf scanner");
  }
  std::set<hxc::String> names;
  for (int const tag : tags) {
    char const* name = synctex_scanner_get_name(_scanner, tag);
    names.insert(name != nullptr ? hxc::String(name) : hxc::String());
  }
  _normaliser = std::make_shared<SyncFilenameNormaliser>();
  _normaliser->safeInit(names);
  return nullptr;
}

EditorSyncInformation SyncTexDatabase::getEditorSyncInformation(uint64_t page, hxc::Point point) {
  if (_scanner == nullptr || page >= _pages.size() || page > uint64_t(INT32_MAX - 1) ||
      synctex_sheet_content(_scanner, int(page + 1)) == nullptr) {
    return editorSyncNotFound();
  }
  SyncPageGeometry const& geometry = _pages[page];
  // From the displayed page to the media box's top-left corner, y downwards.
  hxc::Point const unrotated = syncUnrotatedPoint(point, geometry.rotation, geometry.cropBox.size);
  double const userX = unrotated.x + geometry.cropBox.origin.x;
  double const userY = unrotated.y + geometry.cropBox.origin.y;
  float const h = float(userX - geometry.mediaBox.minx());
  float const v = float(geometry.mediaBox.maxy() - userY);
  if (synctex_edit_query(_scanner, int(page + 1), h, v) < 0) {
    return editorSyncNotFound();
  }
  synctex_node_p const node = synctex_scanner_next_result(_scanner);
  if (node == nullptr) {
    return editorSyncNotFound();
  }
  char const* name = synctex_scanner_get_name(_scanner, synctex_node_tag(node));
  int const line = synctex_node_line(node);
  while (synctex_scanner_next_result(_scanner) != nullptr) {
  }
  if (name == nullptr) {
    return editorSyncNotFound();
  }
  EditorSyncInformation information;
  information.status = ESyncLookupStatus::found;
  information.position = EditorPosition{hxc::String(name), double(line - 1)};
  return information;
}

synctex_node_p SyncTexDatabase::getNode(hxc::String const& file, int64_t line, int64_t column) {
  if (_scanner == nullptr) {
    return nullptr;
  }
  line = std::clamp<int64_t>(line, 0, INT32_MAX);
  column = std::clamp<int64_t>(column, INT32_MIN, INT32_MAX);
  auto const [name, found] = _normaliser->normaliseFilename(file);
  if (!found) {
    return nullptr;
  }
  std::string const text = name.getStdString();
  if (synctex_display_query(_scanner, text.c_str(), int(line), int(column), 0) <= 0) {
    return nullptr;
  }
  synctex_node_p const node = synctex_scanner_next_result(_scanner);
  while (synctex_scanner_next_result(_scanner) != nullptr) {
  }
  return node;
}

PDFSyncInformation SyncTexDatabase::getPDFSyncInformation(hxc::String const& file, int64_t line, int64_t column) {
  synctex_node_p const node = getNode(file, line, column);
  if (node == nullptr) {
    return pdfSyncNotFound();
  }
  int64_t const page = int64_t(synctex_node_page(node)) - 1;
  if (page < 0 || uint64_t(page) >= _pages.size()) {
    return pdfSyncNotFound();
  }
  SyncPageGeometry const& geometry = _pages[size_t(page)];
  double const x = synctex_node_box_h(node) * _unit + _xOffset;
  double const v = synctex_node_box_v(node) * _unit + _yOffset;
  double const width = synctex_node_box_width(node) * _unit;
  double const height = synctex_node_box_height(node) * _unit;
  double const depth = synctex_node_box_depth(node) * _unit;
  // In user space, then relative to the crop box and turned as the page is shown.
  hxc::Rect const user(geometry.mediaBox.minx() + x - geometry.cropBox.origin.x,
                       geometry.mediaBox.maxy() - v - depth - geometry.cropBox.origin.y, width, height + depth);
  PDFSyncInformation information;
  information.status = ESyncLookupStatus::found;
  information.position.rect = syncRotatedRect(user, geometry.rotation, geometry.cropBox.size);
  information.position.interpolated = false;
  information.position.page = uint64_t(page);
  return information;
}

int64_t SyncTexDatabase::pageForLine(int64_t line, hxc::String const& file) {
  synctex_node_p const node = getNode(file, line + 1, 0);
  return node != nullptr ? int64_t(synctex_node_page(node)) - 1 : -1;
}

std::shared_ptr<PageCurve> SyncTexDatabase::createPageCurve(uint64_t page) {
  if (_scanner == nullptr || page > uint64_t(INT32_MAX - 1)) {
    return nullptr;
  }
  synctex_node_p const content = synctex_sheet_content(_scanner, int(page + 1));
  if (content == nullptr) {
    return nullptr;
  }
  PageCurveBuilder builder;
  int currentTag = -1;
  size_t groupNodes = 0;
  auto addNode = [&](synctex_node_p node) {
    ++groupNodes;
    if (synctex_node_width(node) != 0) {
      builder.addPoint(int64_t(synctex_node_line(node)) - 1, synctex_node_box_v(node) * _unit + _yOffset);
    }
  };
  auto closeGroup = [&]() {
    if (groupNodes > 0) {
      char const* name = synctex_scanner_get_name(_scanner, currentTag);
      builder.closeGroup(name != nullptr ? hxc::String(name) : hxc::String());
    }
    groupNodes = 0;
  };
  for (synctex_node_p node = synctex_node_child(content); node != nullptr; node = synctex_node_next(node)) {
    int const tag = synctex_node_tag(node);
    if (tag == currentTag) {
      addNode(node);
    } else if (groupNodes == 0) {
      // Only the walk's first node: it sets the file and joins no group.
      currentTag = tag;
    } else {
      closeGroup();
      currentTag = tag;
      addNode(node);
    }
  }
  closeGroup();
  return builder.makeCurve();
}

} // namespace zd
