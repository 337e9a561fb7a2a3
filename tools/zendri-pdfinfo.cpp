// zendri-pdfinfo: the output display as the viewer sees it, from the command line.
//
//   zendri-pdfinfo chars  <doc> <page>              the page's characters with their boxes
//   zendri-pdfinfo text   <doc> <page>              the page's text (words, one space after each)
//   zendri-pdfinfo select <doc> <page> <x1> <y1> <x2> <y2> [word]
//                                                   the text selected by a drag between two points
//   zendri-pdfinfo links  <doc> <page>              the page's link areas and targets
//   zendri-pdfinfo view   <doc> <file> <line> [column]
//                                                   source to output: the page and box of a line
//   zendri-pdfinfo edit   <doc> <page> <x> <y>      output to source: the file and line of a point
//
// <doc> is a PDF file (its SyncTeX file beside it, or in ".zendritmp" there), or a ".tex" file,
// which is typeset by our own engine over the built LaTeX format and shown as its page-node
// document with the engine's sync rectangles. Pages count from 1; points are in PDF points from
// the displayed page's bottom-left corner. Lines are printed as the sync data counts them
// (SyncTeX from 1; the engine's own numbering for .tex documents).
//
// Exit codes: 0 answered, 1 nothing found, 2 usage or input error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "core/display/DisplayOutput.h"
#include "core/display/Displayable.h"
#include "core/display/DisplayableSelectController.h"
#include "core/display/SyncDatabase.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"
#include "tools/TexToolSetup.h"

namespace {

int pdfinfoUsage(char const* problem) {
  std::cerr << "zendri-pdfinfo: " << problem << "\n"
            << "usage: zendri-pdfinfo chars|text|links <doc> <page>\n"
            << "       zendri-pdfinfo select <doc> <page> <x1> <y1> <x2> <y2> [word]\n"
            << "       zendri-pdfinfo view <doc> <file> <line> [column]\n"
            << "       zendri-pdfinfo edit <doc> <page> <x> <y>\n";
  return 2;
}

bool pdfinfoNumber(char const* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0';
}

// The document's output: the PDF itself, or our engine's typesetting of a .tex file.
std::shared_ptr<zd::DisplayOutput> pdfinfoOutput(std::string const& path, std::string& problem) {
  std::filesystem::path const file = std::filesystem::absolute(path);
  if (file.extension() != ".tex") {
    return zd::DisplayOutput::outputWithPdfPath(hxc::String(file.string()));
  }
  hxt::tool::TexToolSetup setup;
  std::shared_ptr<hxc::Data> const format = hxt::tool::TexToolSetup::readFormat("latex.dgst", file.parent_path(), &problem);
  if (!format) {
    return nullptr;
  }
  auto job = std::make_shared<hxt::TexJob>();
  std::shared_ptr<hxc::BaseError<>> error = setup.setUp(file.parent_path(), false, format);
  if (!error) {
    error = job->init(hxc::String(file.string()), 0, 1, {}, nullptr);
  }
  if (error) {
    problem = error->message.getStdString();
    return nullptr;
  }
  setup.core->_enterExtendedMode = true;
  std::shared_ptr<hxt::TexResult> const result = setup.core->execute(job);
  std::shared_ptr<hxt::NodeDocument> const document = result->createDocument();
  if (!document || document->pages().empty()) {
    problem = "the engine shipped no pages";
    return nullptr;
  }
  return zd::DisplayOutput::outputWithNodeDocumentFileAccessSet(
      document, result->fileAccessSet ? result->fileAccessSet : setup.fileAccessSet);
}

void pdfinfoPrintRect(hxc::Rect const& r) {
  std::printf("%.3f %.3f %.3f %.3f", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    return pdfinfoUsage("missing arguments");
  }
  std::string const command = argv[1];
  std::string problem;
  std::shared_ptr<zd::DisplayOutput> const output = pdfinfoOutput(argv[2], problem);
  if (!output) {
    return pdfinfoUsage(("cannot read the document: " + problem).c_str());
  }
  if (command == "view") {
    auto database = output->syncDatabase();
    if (!database) {
      return pdfinfoUsage("no sync data for the document");
    }
    double line = 0, column = 0;
    if (argc < 5 || !pdfinfoNumber(argv[4], line) || (argc > 5 && !pdfinfoNumber(argv[5], column))) {
      return pdfinfoUsage("bad line or column");
    }
    zd::PDFSyncInformation const found = database->getPDFSyncInformation(argv[3], int64_t(line), int64_t(column));
    if (found.status != zd::ESyncLookupStatus::found) {
      std::printf("not found\n");
      return 1;
    }
    std::printf("page %llu box ", static_cast<unsigned long long>(found.position.page + 1));
    pdfinfoPrintRect(found.position.rect);
    std::printf("\n");
    return 0;
  }
  std::shared_ptr<zd::DisplayableDocument> const document = output->displayableDocument();
  if (!document) {
    return pdfinfoUsage("the document has no pages to show");
  }
  double pageNumber = 0;
  if (!pdfinfoNumber(argv[3], pageNumber) || pageNumber < 1 || pageNumber > double(document->numberOfPages())) {
    return pdfinfoUsage("no such page");
  }
  std::shared_ptr<zd::DisplayablePage> const page = document->pageAtIndex(uint64_t(pageNumber));
  if (command == "edit") {
    double x = 0, y = 0;
    if (argc < 6 || !pdfinfoNumber(argv[4], x) || !pdfinfoNumber(argv[5], y)) {
      return pdfinfoUsage("edit needs a point");
    }
    auto database = output->syncDatabase();
    if (!database) {
      return pdfinfoUsage("no sync data for the document");
    }
    zd::EditorSyncInformation const found = database->getEditorSyncInformation(uint64_t(pageNumber) - 1, hxc::Point(x, y));
    if (found.status != zd::ESyncLookupStatus::found) {
      std::printf("not found\n");
      return 1;
    }
    bool const engine = output->pdfPath().length() == 0;
    std::printf("%s:%lld\n", found.position.file.getStdString().c_str(),
                static_cast<long long>(found.position.line) + (engine ? 0 : 1));
    return 0;
  }
  if (command == "links") {
    for (zd::DisplayableHyperlink const& link : page->hyperlinks()) {
      pdfinfoPrintRect(link.rect);
      if (link.target.kind == 2) {
        std::printf(" url %s\n", link.target.url.getStdString().c_str());
      } else {
        std::printf(" page %lld at %.3f %.3f\n", static_cast<long long>(link.target.page), link.target.point.x,
                    link.target.point.y);
      }
    }
    return 0;
  }
  std::shared_ptr<zd::DisplayableCharacterInformation> const information = page->characterInformation();
  if (!information) {
    return pdfinfoUsage("the page has no text information");
  }
  if (command == "chars") {
    for (uint64_t i = 0; i < information->numberOfCharacters(); ++i) {
      uint32_t const unit = information->characterAtIndex(i);
      hxc::String shown;
      shown.appendCharacter(unit >= 0x20 && unit != 0x7F ? char32_t(unit) : U'?');
      std::printf("%llu U+%04X %s ", static_cast<unsigned long long>(i), unit, shown.getStdString().c_str());
      pdfinfoPrintRect(information->rectForCharacterAtIndex(i));
      std::printf("\n");
    }
    return 0;
  }
  zd::DisplayableSelectController selection;
  if (selection.init(information)) {
    return pdfinfoUsage("cannot make a selection");
  }
  if (command == "text") {
    std::printf("%s\n", selection.entirePageString().getStdString().c_str());
    return 0;
  }
  if (command == "select") {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (argc < 8 || !pdfinfoNumber(argv[4], x1) || !pdfinfoNumber(argv[5], y1) || !pdfinfoNumber(argv[6], x2) ||
        !pdfinfoNumber(argv[7], y2)) {
      return pdfinfoUsage("select needs two points");
    }
    bool const byWord = argc > 8 && std::string(argv[8]) == "word";
    selection.startDrag(hxc::Point(x1, y1), byWord ? zd::DisplayableSelectController::selectByWord
                                                   : zd::DisplayableSelectController::selectByCharacter);
    selection.moveDrag(hxc::Point(x2, y2));
    selection.endDrag();
    std::printf("%s\n", selection.selectedText().getStdString().c_str());
    for (hxc::Rect const& r : selection.selectedRects()->value()) {
      pdfinfoPrintRect(r);
      std::printf("\n");
    }
    return selection.allSelectedRanges().empty() ? 1 : 0;
  }
  return pdfinfoUsage("unknown command");
}
