// Fuzz target sync-lookup: a SyncTeX file as the viewer's sync reads it beside the PDF of its run
// (a fixed PDF of three pages, one of them rotated and cropped): the sheets and input records,
// then lookups both ways at a grid of points and lines, the page of each line and each page's
// curve of lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/display/SyncDatabase.h"
#include "core/display/SyncTexDatabase.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A small valid PDF of three pages, its cross-reference table counted from the objects.
std::string syncFuzzPdf() {
  std::vector<std::string> const objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /CropBox [20 20 500 800] /Rotate 90 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t index = 0; index < objects.size(); ++index) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  size_t const table = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t const offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
  return pdf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static std::string const pdf = [] {
    std::string const made = syncFuzzPdf();
    zendri::fuzz::scratchFile("job.pdf", made);
    return made;
  }();
  zendri::fuzz::scratchFile("job.synctex", std::string_view(reinterpret_cast<char const*>(data), size));
  zd::SyncTexDatabase database;
  if (database.init(hxc::String((zendri::fuzz::scratchFolder() / "job.pdf").string()), hxc::String())) {
    return 0;
  }
  std::vector<hxc::String> files;
  for (uint64_t page = 0; page < 4; ++page) {
    for (double const x : {-10.0, 0.0, 72.5, 300.0, 700.0}) {
      for (double const y : {-10.0, 0.0, 100.25, 400.0, 900.0}) {
        auto const found = database.getEditorSyncInformation(page, hxc::Point(x, y));
        if (found.status == zd::ESyncLookupStatus::found && files.size() < 4) {
          files.push_back(found.position.file);
        }
      }
    }
    (void)database.createPageCurve(page);
  }
  files.push_back(hxc::String("job.tex"));
  for (auto const& file : files) {
    for (int64_t const line : {-1, 0, 1, 2, 7, 100000}) {
      (void)database.getPDFSyncInformation(file, line, 0);
      (void)database.pageForLine(line, file);
    }
  }
  return 0;
}
