// The built-in engine's toolboxes for the controller's tests and benchmarks, over the command-
// line tools' set-up (the project folder, our macros, TeX Live's trees) and the built formats.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/typeset/ZendriTeXTypesetJob.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/Tex.h"
#include "tex/indexer/Indexer.h"
#include "tools/TexToolSetup.h"

namespace zd::test {

// A toolbox over TexToolSetup's search paths (the project folder, our macros, TeX Live's trees).
class ControllerEngineToolboxes {
public:
  explicit ControllerEngineToolboxes(std::filesystem::path folder,
                                     std::shared_ptr<hxt::ReadWriteFileSystemProxy> overlay = nullptr)
      : _folder(std::move(folder)), _overlay(std::move(overlay)) {}

  std::pair<std::shared_ptr<ZendriTeXToolbox>, std::shared_ptr<hxc::BaseError<>>> make(TypesetterSpec const& spec) {
    ++made;
    std::string problem;
    std::string const name = std::string(spec.formatSpec.unicodeMode ? "u" : "") +
                             (spec.formatSpec.documentFormat == 0 ? "plain.dgst" : "latex.dgst");
    auto format = hxt::tool::TexToolSetup::readFormat(name, _folder, &problem);
    if (!format) {
      return {nullptr, hxc::makeError(hxc::String(problem))};
    }
    auto setup = std::make_shared<hxt::tool::TexToolSetup>();
    if (auto error = setup->setUp(_folder, spec.formatSpec.unicodeMode, format, _overlay)) {
      return {nullptr, error};
    }
    hxt::HXTexConfig config;
    config.fileAccessSet = setup->fileAccessSet;
    config.format = format;
    config.unicodeMode = spec.formatSpec.unicodeMode;
    auto [tex, error] = hxt::Tex::create(config);
    if (error) {
      return {nullptr, error};
    }
    auto toolbox = std::make_shared<ZendriTeXToolbox>();
    toolbox->tex = tex;
    toolbox->bibtex = hxt::Bibtex::create(setup->fileAccessSet->searchPaths());
    toolbox->indexer = hxt::Indexer::create(setup->fileAccessSet->searchPaths());
    toolbox->fileAccessSet = setup->fileAccessSet;
    toolbox->layer = setup->layer;
    _setups.push_back(setup);
    return {toolbox, nullptr};
  }

  int made = 0;

private:
  std::filesystem::path _folder;
  // The unsaved buffers, in front of the folder (the workspace's file-system proxy stands so).
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> _overlay;
  std::vector<std::shared_ptr<hxt::tool::TexToolSetup>> _setups;
};

} // namespace zd::test
