// The outline of a project from cold: a project folder of 300 files whose root document inputs
// 50 chapters (the other 249 files are images, bibliographies and unrelated sources). Timed: the
// parse of the root document, the lookup of each input over fresh folder listings, the parse of
// each chapter, and the table of contents built from all their markers. Not timed: writing the
// files. Run `zd_bench --benchmark_filter=Outline`. On a loaded 8-core VM, in the default
// (unoptimised) build: about 70 ms wall, 56 ms CPU for the whole outline (53 top-level nodes:
// the document's begin, 50 chapters, the bibliography and the end).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/core/OutlineBenchProject.h"
#include "core/commands/DocumentStructure.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/parser/IncludeFileLookup.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"
#include "core/workspace/SearchPaths.h"

namespace {

class OutlineBenchDelegate : public zd::IncludeFileLookupDelegate {
public:
  std::shared_ptr<zd::SearchPaths> searchPaths() override { return paths; }
  std::shared_ptr<zd::FileSystemItem> projectFolder() override { return project; }
  std::shared_ptr<zd::SearchPaths> paths;
  std::shared_ptr<zd::FileSystemItem> project;
};

void OutlineFromCold(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zd-outline-XXXXXX").string();
  std::string const folder = mkdtemp(pattern.data());
  zd::bench::writeOutlineBenchProject(folder, true);
  std::string rootText;
  {
    std::ifstream in(folder + "/main.tex");
    rootText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto fileSystem = std::make_shared<zd::LocalFileSystem>();
  (void)fileSystem->init("outline-bench", "Outline", "/", "");
  (void)zd::FileSystemManager::globalManager()->registerFileSystem(fileSystem);
  auto delegate = std::make_shared<OutlineBenchDelegate>();
  delegate->project = zd::makeFileSystemItem(hxc::String(folder), hxc::String("outline-bench"));
  delegate->paths = std::make_shared<zd::SearchPaths>();
  delegate->paths->safeInit();
  delegate->paths->addSearchPathForAllTypes(delegate->project);
  int64_t sections = 0;
  for (auto _ : state) {
    zd::IncludeFileLookup lookup;
    lookup.safeInit(delegate);
    auto structure = std::make_shared<zd::DocumentStructure>();
    (void)structure->init();
    auto rootModel = std::make_shared<zd::DocumentModelLatex>();
    rootModel->safeInit();
    rootModel->setContents(hxc::String(rootText));
    auto rootParser = std::make_shared<zd::LatexParser>();
    rootParser->safeInit(rootModel, false);
    std::vector<std::shared_ptr<zd::ParserCommand>> includes;
    rootParser->parseResult()->callWithSubscopes([&includes](std::shared_ptr<zd::ParserScope> const& scope) {
      auto command = std::dynamic_pointer_cast<zd::ParserCommand>(scope);
      if (command && !command->include().paths.empty()) {
        includes.push_back(command);
      }
      return true;
    });
    auto results = std::make_shared<zd::ParseResults>();
    results->safeInit();
    rootParser->actOnParseResults(results);
    std::vector<std::shared_ptr<zd::DocumentModel>> chapters;
    for (auto const& command : includes) {
      auto const type = static_cast<EZDDocumentIncludeFileType>(command->include().type);
      auto const found = lookup.filePathForOfTypeSupplementaryPathEnableCreation(command->include().paths.front(),
                                                                                   type, nullptr);
      if (!found || type != EZDDocumentIncludeFileTypeTex) {
        continue;
      }
      std::ifstream in("/" + found->path.getStdString());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto model = std::make_shared<zd::DocumentModelLatex>();
      model->safeInit();
      model->setContents(hxc::String(text));
      auto parser = std::make_shared<zd::LatexParser>();
      parser->safeInit(model, false);
      (void)parser->parseResult();
      auto chapterResults = std::make_shared<zd::ParseResults>();
      chapterResults->safeInit();
      parser->actOnParseResults(chapterResults);
      results->mergeInResultsWithoutAutocompleteItemsOrTraits(chapterResults);
      chapters.push_back(model);
    }
    structure->tableOfContents()->markers(results->markers());
    structure->updateTOCTree();
    sections = static_cast<int64_t>(structure->tocTree()->root()->children().size());
    benchmark::DoNotOptimize(sections);
  }
  state.counters["top_level_nodes"] = static_cast<double>(sections);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(OutlineFromCold)->Unit(benchmark::kMillisecond);

} // namespace
