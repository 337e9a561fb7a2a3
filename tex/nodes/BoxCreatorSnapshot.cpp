// hxt::BoxCreator's part of an engine snapshot: writing and restoring its state in the fixed
// field order (media boxes, colour stack, box stacks, page base and pages, file ids).
#include "tex/nodes/BoxCreator.h"

#include <set>

#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Writer.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/PageNode.h"

namespace hxt {

namespace {

std::shared_ptr<hxc::BaseError<>> writeError(char const* suffix, std::shared_ptr<hxc::BaseError<>> cause = nullptr) {
  hxc::String message("BoxCreator::serialiseTo: ");
  message.appendString(suffix);
  return cause ? hxc::makeError(message, std::move(cause)) : hxc::makeError(message);
}

std::shared_ptr<hxc::BaseError<>> readError(char const* suffix, std::shared_ptr<hxc::BaseError<>> cause = nullptr) {
  hxc::String message("BoxCreator::restoreFrom: ");
  message.appendString(suffix);
  return cause ? hxc::makeError(message, std::move(cause)) : hxc::makeError(message);
}

// Everything restoreFrom reads, applied only once the whole snapshot has been read.
struct RestoredState {
  hxc::Rect implicitMediaBox;
  std::optional<hxc::Rect> explicitMediaBox;
  ColourStack colourStack;
  uint64_t boxStackCount = 0;
  uint64_t currentPageBase = 0;
  std::vector<std::shared_ptr<PageNode>> pages;
  BoxCreator::FileIdTable fileIds;
};

std::shared_ptr<hxc::BaseError<>> readMediaBoxes(hxc::Reader& reader, RestoredState& state) {
  if (auto error = state.implicitMediaBox.initWithReader(reader)) {
    return readError("unable to read implicit mediabox", error);
  }
  auto const [hasExplicit, flagError] = hxc::readBinary<bool>(reader);
  if (flagError) {
    return readError("unable to read explicit mediabox flag");
  }
  if (hasExplicit) {
    hxc::Rect rect;
    if (auto error = rect.initWithReader(reader)) {
      return readError("unable to read explicit mediabox", error);
    }
    state.explicitMediaBox = rect;
  }
  return nullptr;
}

// Only empty box stacks are ever written (see BoxCreator::serialiseTo); one naming a box comes
// from elsewhere and could not be restored without splitting boxes from their parents.
std::shared_ptr<hxc::BaseError<>> readBoxStacks(hxc::Reader& reader, RestoredState& state) {
  auto const [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return readError("unable to read box stack stack size");
  }
  for (uint64_t index = 0; index < count; ++index) {
    auto const [size, sizeError] = hxc::readBinary<uint64_t>(reader);
    if (sizeError) {
      return readError("unable to read box stack size");
    }
    if (size != 0) {
      return readError("snapshot holds open boxes");
    }
  }
  state.boxStackCount = count;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> readPages(hxc::Reader& reader, RestoredState& state) {
  auto const [base, baseError] = hxc::readBinary<uint64_t>(reader);
  if (baseError) {
    return readError("unable to read current page base");
  }
  // The partial made at the end of the run must accept it as its first page index.
  if (base > NodeDocumentPartial::kMaxFirstPageIndex) {
    return readError("current page base out of range");
  }
  state.currentPageBase = base;
  auto const [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return readError("unable to read page box stack size");
  }
  for (uint64_t index = 0; index < count; ++index) {
    auto [node, error] = Node::deserialiseFromReader(reader);
    if (error) {
      return readError("unable to read page box stack node", error);
    }
    auto page = std::dynamic_pointer_cast<PageNode>(node);
    if (!page) {
      return readError("page box stack node of wrong type");
    }
    state.pages.push_back(std::move(page));
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> readFileIds(hxc::Reader& reader, RestoredState& state) {
  auto const [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return readError("unable to read file id table size");
  }
  std::set<uint32_t> ids;
  for (uint64_t index = 0; index < count; ++index) {
    hxc::Data name;
    if (auto error = name.initWithReader(reader)) {
      return readError("unable to read file id name", error);
    }
    auto const [id, idError] = hxc::readBinary<uint32_t>(reader);
    if (idError) {
      return readError("unable to read file id number");
    }
    state.fileIds[hxc::String(name)] = id;
    ids.insert(id);
  }
  // fileIdForPath numbers a new path entries + 1: a table that is not exactly 1 to n would give
  // two files one id and send sync rectangles to the wrong source.
  bool const numbered = ids.size() == count && state.fileIds.size() == count &&
                        (count == 0 || (*ids.begin() == 1 && *ids.rbegin() == count));
  if (!numbered) {
    return readError("file id table is not numbered 1 to n");
  }
  return nullptr;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> BoxCreator::serialiseTo(hxc::Writer& writer, ESerialisationMode mode) const {
  for (BoxStack const& stack : _boxStacks) {
    if (!stack.empty()) {
      return writeError("cannot write a snapshot while boxes are open");
    }
  }
  if (auto error = _implicitMediaBox.serialiseTo(writer)) {
    return writeError("unable to write implicit mediabox", error);
  }
  if (hxc::writeBinary(_explicitMediaBox.has_value(), writer)) {
    return writeError("unable to write explicit media box flag");
  }
  if (_explicitMediaBox) {
    if (auto error = _explicitMediaBox->serialiseTo(writer)) {
      return writeError("unable to write explicit media box", error);
    }
  }
  if (auto error = _colourStack.serialiseTo(writer)) {
    return writeError("unable to write colour stack", error);
  }
  if (hxc::writeBinary(uint64_t(_boxStacks.size()), writer)) {
    return writeError("unable to write box stack stack size");
  }
  for (size_t index = 0; index < _boxStacks.size(); ++index) {
    // Every stack is empty (checked above), so no box follows its size.
    if (hxc::writeBinary(uint64_t(0), writer)) {
      return writeError("unable to write box stack size");
    }
  }
  // Partial mode drops the finished pages and counts them into the base. With no box open
  // there is no open page to keep, so every page is finished.
  uint64_t const skipped = mode == ESerialisationMode::Partial ? uint64_t(_pageStack.size()) : 0;
  if (hxc::writeBinary(_currentPageBase + skipped, writer)) {
    return writeError("unable to write current page base");
  }
  if (hxc::writeBinary(uint64_t(_pageStack.size() - skipped), writer)) {
    return writeError("unable to write page stack size");
  }
  for (size_t index = skipped; index < _pageStack.size(); ++index) {
    if (auto error = _pageStack[index]->serialiseTo(writer)) {
      return writeError("unable to write page stack box", error);
    }
  }
  if (hxc::writeBinary(uint64_t(_fileIds.size()), writer)) {
    return writeError("unable to write file id table size");
  }
  for (auto const& [path, id] : _fileIds) {
    if (auto error = path.utf8Data()->serialiseTo(writer)) {
      return writeError("unable to write file id name", error);
    }
    if (hxc::writeBinary(id, writer)) {
      return writeError("unable to write file id number");
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> BoxCreator::restoreFrom(hxc::Reader& reader) {
  RestoredState state;
  if (auto error = readMediaBoxes(reader, state)) {
    return error;
  }
  if (auto error = state.colourStack.initWithReader(reader)) {
    return readError("unable to read colour stack", error);
  }
  if (auto error = readBoxStacks(reader, state)) {
    return error;
  }
  if (auto error = readPages(reader, state)) {
    return error;
  }
  if (auto error = readFileIds(reader, state)) {
    return error;
  }
  _implicitMediaBox = state.implicitMediaBox;
  _explicitMediaBox = state.explicitMediaBox;
  _colourStack = std::move(state.colourStack);
  _boxStacks.assign(state.boxStackCount, BoxStack());
  _currentPageBase = state.currentPageBase;
  _pageStack = std::move(state.pages);
  _pagesMayUnbalance.assign(_pageStack.size(), true); // read, not built: they are walked
  // The restored pages were shipped, and handed over, by the run that saved them.
  _pagesHandedOver = _pageStack.size();
  _fileIds = std::move(state.fileIds);
  return nullptr;
}

} // namespace hxt
