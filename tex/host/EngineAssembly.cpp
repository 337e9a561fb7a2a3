// hxt::HXTexCore::init: builds the engine's components in their fixed order and numbers the
// extension primitives. Runs once, on the thread that creates the engine.
#include "tex/host/HXTexCore.h"
#include "tex/host/TypesetIssue.h"

#include "tex/engine/HyperlinkManager.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/LineInput.h"
#include "tex/host/MissingFileTracker.h"
#include "tex/host/PdfMetadataCache.h"
#include "tex/host/StoppingPointManager.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/pgf/PGFInterpreter.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> HXTexCore::init(HXTexConfig const& config) {
  auto tracker = std::make_shared<MissingFileTracker>();
  if (auto error = tracker->safeInit()) {
    return error;
  }
  _missingFileTracker = tracker;

  auto stopPoints = std::make_shared<StoppingPointManager>();
  if (auto error = stopPoints->safeInit()) {
    return error;
  }
  _stopPointManager = stopPoints;

  // The core owns its components, so every callback refers back to it weakly. Taking the weak
  // reference here also throws std::bad_weak_ptr for a core that no shared pointer owns.
  std::weak_ptr<HXTexCore> const weakCore = weak_from_this();
  if (weakCore.expired()) {
    throw std::bad_weak_ptr();
  }

  _boxCreator = std::make_shared<BoxCreator>();
  bool const boxCreatorReady = _boxCreator->init([weakCore](hxc::String const& text) {
    // A line of its own: ship-out meets specials while the log is in the middle of a line
    // (after "[1", say).
    if (auto core = weakCore.lock(); core && core->_bulk) {
      core->print_nl(BuiltinString{kStrEmpty});
      core->printString(text);
      core->print_ln();
    }
  });
  if (!boxCreatorReady) {
    return hxc::makeError("NHXTexCore::init could not init the box creator");
  }
  _boxCreator->setWarningCallback([weakCore](hxc::String const& text) {
    // A warning in the log, on a line of its own, and an issue of the run.
    if (auto core = weakCore.lock(); core && core->_bulk) {
      core->documentWarning(text);
    }
  });
  auto hyperlinkManager = std::make_shared<HyperlinkManager>();
  hyperlinkManager->safeInit(_boxCreator);
  _hyperlinkManager = hyperlinkManager;

  _pgfInterpreter = std::make_shared<PGFInterpreter>();
  if (!_pgfInterpreter->init(_boxCreator)) {
    return hxc::makeError("NHXTexCore::init could not init the pgf interpreter");
  }

  if (!config.fileAccessSet || !config.fileAccessSet->searchPaths()) {
    return hxc::makeError("HXTexCore::init: the configuration has no file access set");
  }
  auto lineInput = std::make_shared<LineInput>();
  if (auto error =
          lineInput->safeInit(config.fileAccessSet->searchPaths()->fsProxy(), config.unicodeMode)) {
    return error;
  }
  lineInput->errorHandler = [weakCore] {
    if (auto core = weakCore.lock()) {
      // A line the buffer cannot hold ends the run as TeX's overflow does: a fatal stop, written
      // as tex writes it.
      core->inputLineTooLong();
    }
  };
  lineInput->invalidInputHandler = [weakCore](hxc::Encoding encoding) {
    if (auto core = weakCore.lock()) {
      core->reportInvalidInput(encoding);
    }
  };
  _lineInput = lineInput;

  _fileAccessSet = config.fileAccessSet;
  _searchPaths = _fileAccessSet->searchPaths();
  _outputFontManager = _fileAccessSet->outputFontManager();

  auto fontManager = std::make_shared<TypesetFontManager>();
  if (auto error = fontManager->safeInit(_outputFontManager, _searchPaths, config.unicodeMode)) {
    return error;
  }
  _typesetFontManager = fontManager;

  auto metadataCache = std::make_shared<PdfMetadataCache>();
  if (auto error = metadataCache->safeInit(_searchPaths)) {
    return error;
  }
  _pdfMetadataCache = metadataCache;

  if (auto error = numberExtensionCommands(config)) {
    return error;
  }
  if (auto error = initStateBlocks(config.unicodeMode)) {
    return error;
  }
  _format = config.format;
  if (config.epsAdvice.length() != 0) {
    _epsAdvice = config.epsAdvice;
  }
  return nullptr;
}

} // namespace hxt
