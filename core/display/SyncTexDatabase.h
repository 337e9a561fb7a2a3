// zd::SyncTexDatabase: the sync database of a PDF written by an installed TeX distribution or
// the cloud, read from its SyncTeX file with the SyncTeX parser library. SyncTeX measures from
// the top-left corner of the media box; the database converts with the PDF's own page boxes and
// rotation, so that points and boxes are in displayed page coordinates (crop box origin at
// (0, 0), rotation applied).
//
// Threads: the library's scanner keeps the state of the running query: one caller at a time
// (the sync controller, on the application queue).
#pragma once

#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "core/display/SyncDatabase.h"

struct synctex_scanner_t;
struct synctex_node_t;

namespace zd {

// What the sync databases need of a PDF page.
struct SyncPageGeometry {
  hxc::Rect mediaBox;
  hxc::Rect cropBox; // within the media box
  int32_t rotation = 0;
};

class SyncTexDatabase final : public SyncDatabase {
public:
  SyncTexDatabase() = default;
  ~SyncTexDatabase() override;
  SyncTexDatabase(SyncTexDatabase const&) = delete;
  SyncTexDatabase& operator=(SyncTexDatabase const&) = delete;

  // The SyncTeX file beside the PDF or in the build folder. Error: "Could not create pdf scanner"
  // (no SyncTeX file, or one without input records).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& pdfPath, hxc::String const& buildDirectory);

  EditorSyncInformation getEditorSyncInformation(uint64_t page, hxc::Point point) override;
  // The line is a SyncTeX line (the first line is 1).
  PDFSyncInformation getPDFSyncInformation(hxc::String const& file, int64_t line, int64_t column) override;
  int64_t pageForLine(int64_t line, hxc::String const& file) override;
  std::shared_ptr<PageCurve> createPageCurve(uint64_t page) override;

  // The pages of a PDF file; empty when it cannot be read.
  [[nodiscard]] static std::vector<SyncPageGeometry> pageGeometriesForPdfPath(hxc::String const& path);

private:
  ::synctex_node_t* getNode(hxc::String const& file, int64_t line, int64_t column);

  synctex_scanner_t* _scanner = nullptr;
  double _unit = 1;
  double _xOffset = 0;
  double _yOffset = 0;
  std::shared_ptr<SyncFilenameNormaliser> _normaliser;
  std::vector<SyncPageGeometry> _pages;
};

} // namespace zd
