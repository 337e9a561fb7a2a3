// hxt::HXTexCore's engine image: the state block followed by the host-side state of the core
// and its components, in a fixed order; the image a stopping point stores in a SavedState and a
// later run restores. Runs on the run thread, inside a run.
//
// Pieces, in order: 1 the TexMutableState, 2 _epsIssueAdded, 3 the search paths' file system,
// 4 _haveGivenDownloadWarningForFile, 5 the missing-file tracker, 6 the stopping-point manager,
// 7 the box creator (partial form), 8 the PGF interpreter, 9 _stackedNativeChars, 10 the line
// reader, 11 the typeset font manager. The first failure stops the operation; nothing is rolled
// back, so after a failed restore the engine holds whatever was read and must not run on it.
#include "tex/host/HXTexCore.h"

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Writer.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/LineInput.h"
#include "tex/host/MissingFileTracker.h"
#include "tex/host/StoppingPointManager.h"
#include "tex/host/TexMutableState.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/pgf/PGFInterpreter.h"

namespace hxt {

namespace {

std::shared_ptr<hxc::BaseError<>> missing(char const* message) {
  return hxc::makeError(message, hxc::makeError("HXTexCore: the component was never made"));
}

} // namespace

std::shared_ptr<hxc::BaseError<>> HXTexCore::serialiseTo(hxc::Writer& writer) const {
  if (!_state) {
    return missing("HXTexCore::serialiseTo: Failed to serialise the state");
  }
  // mem() reaches the words of main memory without marking their pages: the pages of its two
  // regions are marked now, so that the image holds every word the engine may read back.
  if (_bulk) {
    _state->mem.markPresent(mem_bot, _bulk->lo_mem_max);
    _state->mem.markPresent(_bulk->hi_mem_min, _bulk->mem_end);
  }
  if (auto error = _state->serialiseTo(writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise the state", error);
  }
  if (hxc::writeBinary<bool>(_epsIssueAdded, writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise _epsIssueAdded");
  }
  if (!_searchPaths) {
    return missing("HXTexCore::serialiseTo: Failed to serialise the search paths");
  }
  if (auto error = _searchPaths->serialiseTo(writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise the search paths", error);
  }
  if (hxc::writeBinary<uint64_t>(_haveGivenDownloadWarningForFile.size(), writer)) {
    return hxc::makeError(
        "HXTexCore::serialiseTo: Failed to serialise _haveGivenDownloadWarningForFile.size()");
  }
  for (hxc::String const& name : _haveGivenDownloadWarningForFile) {
    auto bytes = name.utf8Data();
    if (auto error = bytes->serialiseTo(writer)) {
      return hxc::makeError(
          "HXTexCore::serialiseTo: Failed to serialise _haveGivenDownloadWarningForFile", error);
    }
  }
  if (!_missingFileTracker) {
    return missing("HXTexCore::serialiseTo: Failed to serialise the missing file tracker");
  }
  if (auto error = _missingFileTracker->serialiseTo(writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise the missing file tracker",
                          error);
  }
  if (!_stopPointManager) {
    return missing("HXTexCore::serialiseTo: Failed to serialise the stop point manager");
  }
  if (auto error = _stopPointManager->serialiseTo(writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise the stop point manager",
                          error);
  }
  if (!_boxCreator) {
    return missing("HXTexCore::serialiseTo: Failed to serialise _boxCreator");
  }
  if (auto error = _boxCreator->serialiseTo(writer, BoxCreator::ESerialisationMode::Partial)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise _boxCreator", error);
  }
  if (!_pgfInterpreter) {
    return missing("HXTexCore::serialiseTo: Failed to serialise the pgf interepreter");
  }
  if (auto error = _pgfInterpreter->serialiseTo(writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise the pgf interepreter",
                          error);
  }
  if (hxc::writeBinary<uint64_t>(_stackedNativeChars.size(), writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise stacked native chars size");
  }
  for (char32_t c : _stackedNativeChars) {
    if (hxc::writeBinary<int32_t>(static_cast<int32_t>(c), writer)) {
      return hxc::makeError(
          "HXTexCore::serialiseTo: Failed to serialise stacked native chars size");
    }
  }
  if (!_lineInput) {
    return missing("HXTexCore::serialiseTo: Failed to serialise the input manager");
  }
  if (auto error = _lineInput->serialiseTo(writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise the input manager", error);
  }
  if (!_typesetFontManager) {
    return missing("HXTexCore::serialiseTo: Failed to serialise the font manager");
  }
  if (auto error = _typesetFontManager->serialiseTo(writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise the font manager", error);
  }
  return nullptr;
}

// Component failures keep their cause after the piece's message (the cause is what tells a
// damaged image from a full disk or a mismatched build).
std::shared_ptr<hxc::BaseError<>> HXTexCore::restoreFrom(hxc::Reader& reader) {
  // The restored strings are numbered afresh.
  _hyphenationNotes.clear();
  _hyphenationSlotsByHash.clear();
  if (!_state) {
    return missing("HXTexCore::restoreFrom: Failed to deserialise the state");
  }
  if (auto error = _state->restoreFrom(reader)) {
    return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise the state", error);
  }
  auto [epsIssueAdded, epsError] = hxc::readBinary<bool>(reader);
  if (epsError) {
    return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise _epsIssueAdded");
  }
  _epsIssueAdded = epsIssueAdded;
  if (!_searchPaths) {
    return missing("HXTexCore::restoreFrom: Failed to deserialise _searchPaths");
  }
  if (auto error = _searchPaths->restoreFrom(reader)) {
    return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise _searchPaths", error);
  }
  auto [nameCount, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError(
        "HXTexCore::restoreFrom: Failed to deserialise _haveGivenDownloadWarningForFile.size()");
  }
  // The run's preparation has emptied the set already; the image's names are added to it.
  for (uint64_t i = 0; i < nameCount; ++i) {
    hxc::Data bytes;
    if (auto error = bytes.initWithReader(reader)) {
      return hxc::makeError(
          "HXTexCore::restoreFrom: Failed to deserialise _haveGivenDownloadWarningForFile", error);
    }
    _haveGivenDownloadWarningForFile.insert(hxc::String(bytes));
  }
  if (!_missingFileTracker) {
    return missing("HXTexCore::restoreFrom: Failed to deserialise _missingFileTracker");
  }
  if (auto error = _missingFileTracker->restoreFrom(reader)) {
    return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise _missingFileTracker",
                          error);
  }
  if (!_stopPointManager) {
    return missing("HXTexCore::restoreFrom: Failed to deserialise _stopPointManager");
  }
  if (auto error = _stopPointManager->restoreFrom(reader)) {
    return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise _stopPointManager", error);
  }
  if (!_boxCreator) {
    return missing("HXTexCore::restoreFrom: Failed to deserialise _boxCreator");
  }
  if (auto error = _boxCreator->restoreFrom(reader)) {
    return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise _boxCreator", error);
  }
  if (!_pgfInterpreter) {
    return missing("HXTexCore::restoreFrom: Failed to deserialise _pgfInterpreter");
  }
  if (auto error = _pgfInterpreter->restoreFrom(reader)) {
    return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise _pgfInterpreter", error);
  }
  auto [charCount, charCountError] = hxc::readBinary<uint64_t>(reader);
  if (charCountError) {
    return hxc::makeError(
        "HXTexCore::restoreFrom: Failed to deserialise stacked native char count");
  }
  _stackedNativeChars.clear();
  for (uint64_t i = 0; i < charCount; ++i) {
    auto [c, charError] = hxc::readBinary<int32_t>(reader);
    if (charError) {
      return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise stacked native char");
    }
    _stackedNativeChars.push_back(static_cast<char32_t>(c));
  }
  if (!_lineInput) {
    return missing("HXTexCore::restoreFrom: failed to restore the input reader");
  }
  if (auto error = _lineInput->restoreFrom(reader)) {
    return hxc::makeError("HXTexCore::restoreFrom: failed to restore the input reader", error);
  }
  if (!_typesetFontManager) {
    return missing("HXTexCore::restoreFrom: failed to restore the font manager");
  }
  if (auto error = _typesetFontManager->restoreFrom(reader)) {
    return hxc::makeError("HXTexCore::restoreFrom: failed to restore the font manager", error);
  }
  return nullptr;
}

} // namespace hxt
