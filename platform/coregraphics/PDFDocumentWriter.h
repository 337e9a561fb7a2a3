// hxt::coregraphics::PDFDocumentWriter: the structure of a PDF document written directly:
// pages with their sizes, content streams and resources (fonts, graphics states, shadings),
// named destinations (one name
// tree, sorted, the first of equal names kept), link annotations to a name or a URI, the
// document information with its creation date, and the trailer's /ID. Private to
// platform/coregraphics/: the PDF context's direct output.
//
// Pages are written as they end, so a document's pages are never held in memory together;
// fonts are written when the document finishes, each with the glyphs all its pages used.
// Type 1 faces are registered once per key (the caller's face) and answer the resource name
// and code of each glyph. Graphics states and shadings are written as they are first named,
// one object for each distinct dictionary however many pages name it.
//
// Ownership: owns the document's bytes until finish hands them over. Threads: one thread at
// a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "platform/coregraphics/PDFObjectWriter.h"

namespace hxt::coregraphics {

class PDFOpenTypeFont;
class PDFType1Font;

// How a viewer outlines a link: the numbers of the PDF border array ("0 0 1"), of its colour
// ("1 0 0", or one or four numbers) and the highlighting mode's name ("I", "N", "O" or "P").
// Anything else in them is left out of the file; no border array means no border.
struct PDFLinkBorder {
  std::string array;
  std::string colour;
  std::string highlight;
};

class PDFDocumentWriter {
public:
  // The document information: written as given, empty entries written empty.
  struct Info {
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
    std::string creator;
  };
  // Names and URIs in UTF-8; names are written as text strings, URIs as their bytes.
  struct Destination {
    std::string name;
    hxc::Point point; // in the page's default user space
  };
  struct Link {
    std::string target; // a destination name or a URI
    bool isURI = false;
    hxc::Rect rect;     // in the page's default user space
    PDFLinkBorder border{};
  };

  explicit PDFDocumentWriter(Info info);
  ~PDFDocumentWriter();
  PDFDocumentWriter(PDFDocumentWriter const&) = delete;
  PDFDocumentWriter& operator=(PDFDocumentWriter const&) = delete;

  // A Type 1 face for the key, made from the font file's bytes on first use; null (and the
  // error answered once) when the font cannot be embedded, and null again for that key. The
  // key must name one face for the document's life (the caller keeps its faces alive).
  [[nodiscard]] std::pair<PDFType1Font*, std::shared_ptr<hxc::BaseError<>>>
  type1Font(void const* key, std::string_view file);
  // An OpenType or TrueType face for the key, the same way.
  [[nodiscard]] std::pair<PDFOpenTypeFont*, std::shared_ptr<hxc::BaseError<>>>
  openTypeFont(void const* key, std::string_view file, uint32_t faceIndex);
  // The resource name (without its slash) under which the current page shows PDF font
  // `index` of the Type 1 face, or the OpenType face's one font.
  [[nodiscard]] std::string fontResource(PDFType1Font* font, uint32_t index);
  [[nodiscard]] std::string fontResource(PDFOpenTypeFont* font);
  // The resource name (without its slash) of a graphics state of the current page with the
  // opacities of filling (and shading) and of stroking, each clamped to 0...1, and the blend
  // mode's PDF name ("Normal", "Multiply" ...).
  [[nodiscard]] std::string graphicsStateResource(double fillAlpha, double strokeAlpha,
                                                  std::string_view blendMode);
  // The resource name of a shading of the current page: the dictionary's entries (without "<<"
  // and ">>") as given.
  [[nodiscard]] std::string shadingResource(std::string_view entries);
  // The same for a shading whose function is a stream (a calculator function): its dictionary's
  // entries and its program; the shading's entries get /Function.
  [[nodiscard]] std::string shadingResource(std::string_view entries, std::string_view functionEntries,
                                            std::string_view program);
  // The resource name of a form of the current page that draws the content as an isolated
  // transparency group, within the box, with the page's resources (a form's own content names
  // them as the page's does).
  [[nodiscard]] std::string groupResource(PDFStreamData content, hxc::Rect const& box);
  // The resource name of an image (or a form copied from another document) of the current page.
  // `key` names it for the whole document: the first time, `write` writes its objects and
  // answers its object, or 0 when it writes nothing (the name is then empty, and the next call
  // tries again).
  [[nodiscard]] std::string imageResource(std::string const& key,
                                          std::function<int32_t(PDFObjectWriter&)> const& write);
  // The resource name of a graphics state of the current page that sets a luminosity soft mask:
  // the content drawn as a group over black, within the box, with the page's resources.
  [[nodiscard]] std::string softMaskResource(PDFStreamData content, hxc::Rect const& box);

  // Writes a page: its media box (0, 0, width, height), content, the fonts named through
  // fontResource since the last page, its destinations and links. A content (here and in the
  // forms above) already compressed is written as it is; the /ID's hash then takes its
  // compressed bytes.
  void addPage(hxc::Size size, PDFStreamData content, std::vector<Destination> const& destinations,
               std::vector<Link> const& links, int32_t rotation = 0);
  // Forgets the resources named since the last page: the page they were named for is not
  // written. A font no written page names is left out of the document (its object reads null).
  void discardPageResources();
  [[nodiscard]] int32_t pageCount() const { return int32_t(_pages.size()); }

  // The whole file. The creation date is the only part (with the /ID made from it and the
  // contents) that differs between two runs over the same input.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> finish(int64_t creationTime, std::string& file);
  // The same, the file as its parts: included images' bytes are not copied into it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> finish(int64_t creationTime, PDFFile& file);

private:
  struct FontEntry {
    PDFType1Font* font = nullptr;         // or
    PDFOpenTypeFont* openType = nullptr;
    uint32_t index = 0;
    int32_t object = 0;
    bool onAPage = false; // named by a page written (not only by one discarded)
  };
  std::string fontResource(FontEntry const& entry);
  // Writes a form of the content with the page's resources and the group's entries; its object.
  int32_t writeForm(PDFStreamData content, hxc::Rect const& box, std::string_view group);

  Info _info;
  PDFObjectWriter _writer;
  int32_t _catalog = 0;
  int32_t _pagesObject = 0;
  std::vector<int32_t> _pages;
  std::map<void const*, std::unique_ptr<PDFType1Font>> _type1Fonts;
  std::map<void const*, std::unique_ptr<PDFOpenTypeFont>> _openTypeFonts;
  std::map<std::pair<void const*, uint32_t>, size_t> _fontIndexes; // into _fonts
  std::vector<FontEntry> _fonts;
  std::set<size_t> _pageFonts; // of _fonts, named on the current page
  // Graphics states and shadings by their dictionaries: their place in the objects' list.
  std::map<std::string, size_t, std::less<>> _graphicsStateIndexes;
  std::vector<int32_t> _graphicsStates;
  std::set<size_t> _pageGraphicsStates;
  std::map<std::string, size_t, std::less<>> _shadingIndexes;
  std::vector<int32_t> _shadings;
  std::set<size_t> _pageShadings;
  // The current page's groups, and the object its resources are written to when a group shares
  // them (0 while none does).
  std::vector<std::pair<size_t, int32_t>> _pageGroups; // name number, object
  int32_t _pageResourcesObject = 0;
  size_t _groupCount = 0; // groups named so far, for their names
  std::map<std::string, size_t> _imageIndexes; // by key: their place in _images
  std::vector<int32_t> _images;
  std::set<size_t> _pageImages;
  // By name (as a text string's bytes, the order of the name tree): the page object and the
  // point; the first of equal names kept.
  std::map<std::string, std::pair<int32_t, hxc::Point>> _destinations;
  uint64_t _contentHash = 1469598103934665603ull;
};

} // namespace hxt::coregraphics
