// hxt::PGFInterpreter: marked page positions ("markpos" and their reading back through
// inspectInt) and the interpreter's part of an engine snapshot.
#include "tex/pgf/PGFInterpreter.h"

#include <cmath>
#include <limits>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Writer.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/Node.h"
#include "tex/nodes/NodeFieldIO.h"
#include "tex/nodes/TexStateInspector.h"
#include "tex/pgf/PGFPicture.h"

namespace hxt {

namespace {

// The pieces between the dots, empty ones included, so that "markpos..x" has three.
std::vector<hxc::String> piecesBetweenDots(hxc::String const& text) {
  // The scan goes one step past the last character, so the end of the text closes a piece just as
  // a dot does. The length test comes first in the condition, so no character is read there.
  // "markpos.a.x" gives "markpos", "a" and "x"; a text without dots gives itself as the one piece.
  std::vector<hxc::String> pieces;
  uint64_t start = 0;
  for (uint64_t index = 0; index <= text.length(); ++index) {
    if (index == text.length() || text[index] == U'.') {
      pieces.push_back(text.substring(start, index - start));
      start = index + 1;
    }
  }
  return pieces;
}

// Truncated toward zero; a value beyond 64 bits saturates and NaN gives 0, since a position read
// from a snapshot is not bound to be what the engine wrote.
std::int64_t truncatedPosition(double value) {
  // NaN must be caught before the limits: it compares false with both and would reach the cast,
  // which is undefined for it.
  if (std::isnan(value)) {
    return 0;
  }
  // 2^63 is exact as a double, while the largest 64-bit integer, 2^63 - 1, is not. Hence ">="
  // above, as 2^63 itself no longer fits, but a strict "<" below, as -2^63 still does.
  constexpr double kLimit = 9223372036854775808.0; // 2^63
  if (value >= kLimit) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (value < -kLimit) {
    return std::numeric_limits<std::int64_t>::min();
  }
  // In range by now, so the cast is defined: 3.9 gives 3 and -3.9 gives -3.
  return static_cast<std::int64_t>(value);
}

// The parameter type fixes the width of every count at 64 bits, whatever the size type of the
// container; the read functions take their counts into the same type.
std::shared_ptr<hxc::BaseError<>> writeCount(std::uint64_t count, hxc::Writer& writer,
                                             char const* failure) {
  return nodeio::writePlain(count, writer, failure);
}

// Everything restoreFrom reads, applied only once the whole snapshot has been read.
struct RestoredTables {
  std::map<hxc::String, hxc::Point> markpos;
  std::map<hxc::String, std::shared_ptr<Node>> fadings;
  std::map<hxc::String, std::shared_ptr<PGFPattern>> patterns;
  PGFContextStack contextStack;
  std::vector<std::shared_ptr<PGFPicture>> pictures;
};

std::shared_ptr<hxc::BaseError<>> readMarkpos(hxc::Reader& reader, RestoredTables& tables) {
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(
          count, reader, "PGFInterpreter::restoreFrom: failed to deserialise number of markpos entries")) {
    return error;
  }
  // Nothing is reserved from the count: a count beyond the input fails when the bytes run out.
  for (std::uint64_t index = 0; index < count; ++index) {
    hxc::String name;
    if (auto error = nodeio::readText(name, reader,
                                      "PGFInterpreter::restoreFrom: failed to deserialise the markpos key")) {
      return error;
    }
    hxc::Point point;
    if (auto error = nodeio::readChained(point, reader,
                                         "PGFInterpreter::restoreFrom: failed to deserialise the markpos point")) {
      return error;
    }
    // Should a name occur twice in the input, the later point wins. serialiseTo cannot produce
    // that, since it walks a map.
    tables.markpos[name] = point;
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> readFadings(hxc::Reader& reader, RestoredTables& tables) {
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(
          count, reader, "PGFInterpreter::restoreFrom: failed to deserialise number of fading entries")) {
    return error;
  }
  for (std::uint64_t index = 0; index < count; ++index) {
    hxc::String name;
    if (auto error = nodeio::readText(name, reader,
                                      "PGFInterpreter::restoreFrom: failed to deserialise the fading key")) {
      return error;
    }
    // Unlike patterns and pictures, which are made here and then filled from the reader, a node is
    // created by the call itself and comes back beside its error.
    auto [node, error] = Node::deserialiseFromReader(reader);
    if (error) {
      return hxc::makeError("PGFInterpreter::restoreFrom: failed to deserialise the fading node", error);
    }
    tables.fadings[name] = std::move(node);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> readPatterns(hxc::Reader& reader, RestoredTables& tables) {
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(
          count, reader, "PGFInterpreter::restoreFrom: failed to deserialise number of pattern entries")) {
    return error;
  }
  for (std::uint64_t index = 0; index < count; ++index) {
    hxc::String name;
    if (auto error = nodeio::readText(name, reader,
                                      "PGFInterpreter::restoreFrom: failed to deserialise the pattern key")) {
      return error;
    }
    auto pattern = std::make_shared<PGFPattern>();
    if (auto error = nodeio::readChained(*pattern, reader,
                                         "PGFInterpreter::restoreFrom: failed to deserialise the pattern")) {
      return error;
    }
    tables.patterns[name] = std::move(pattern);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> readPictures(hxc::Reader& reader, RestoredTables& tables) {
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(count, reader,
                                     "PGFInterpreter::restoreFrom: failed to read picture stack size")) {
    return error;
  }
  for (std::uint64_t index = 0; index < count; ++index) {
    auto picture = std::make_shared<PGFPicture>();
    if (auto error = nodeio::readChained(*picture, reader,
                                         "PGFInterpreter::restoreFrom: failed to deserialise the picture")) {
      return error;
    }
    // Pictures arrive bottom first, so appending leaves the innermost at the back, where
    // endPicture takes it from.
    tables.pictures.push_back(std::move(picture));
  }
  return nullptr;
}

} // namespace

// ---- Positions ----

// The position is kept in scaled points from the bottom-left corner of the media box: the
// engine's y runs down from the top of the page.
void PGFInterpreter::_markpos(TexStateInspector* inspector) {
  // The operand is taken before the checks below, so a markpos that is refused still leaves the
  // stack as the following words expect it.
  hxc::String name = takeStack(1)[0];
  // One leading apostrophe is dropped: "'a" is stored as "a", the form inspectInt looks up, while
  // "''a" keeps its second one.
  if (name.length() > 0 && name[0] == U'\'') {
    name = name.substringFromIndex(1);
  }
  if (!inspector || !_boxCreator) {
    _report("markpos without a ship-out position: " + name);
    return;
  }
  double const x = inspector->getCurrentX();
  // The media box is measured in PDF units and the engine's position in scaled points, so the
  // height is converted before the subtraction. With a height of 1000 and a y of 300 down from the
  // top, 700 is stored. Marking a name again replaces its point.
  double const pageHeight = pdfToDvi(_boxCreator->mediaBox().size.height);
  _markposTable[name] = hxc::Point(x, pageHeight - inspector->getCurrentY());
}

std::int64_t PGFInterpreter::inspectInt(hxc::String const& text) {
  std::vector<hxc::String> const parts = piecesBetweenDots(text);
  // Exactly three pieces are required, so a name that itself contains a dot, as in
  // "markpos.a.b.x", does not match and is reported.
  if (parts.size() == 3 && parts[0] == "markpos") {
    auto const found = _markposTable.find(parts[1]);
    // An unknown name is no error: on a first run a position may be asked for before the page that
    // marks it has been shipped. The lookup precedes the check of the coordinate, so "markpos.a.z"
    // gives a silent 0 while "a" is unmarked and a report once it is marked.
    if (found == _markposTable.end()) {
      return 0;
    }
    if (parts[2] == "x") {
      return truncatedPosition(found->second.x);
    }
    if (parts[2] == "y") {
      return truncatedPosition(found->second.y);
    }
  }
  _report("Did not expect inspect string: " + text);
  return 0;
}

// ---- Snapshots ----

std::shared_ptr<hxc::BaseError<>> PGFInterpreter::serialiseTo(hxc::Writer& writer) const {
  // The sections carry no tags, only counts, so their order here and in restoreFrom must change
  // together. Walking the maps in name order keeps the order of entries independent of the order
  // in which they were added.
  constexpr char const* kCount = "PGFInterpreter::serialiseTo: failed to serialise number of markpos entries";
  if (auto error = writeCount(_markposTable.size(), writer, kCount)) {
    return error;
  }
  for (auto const& [name, point] : _markposTable) {
    if (auto error = nodeio::writeText(name, writer, "PGFInterpreter::serialiseTo: failed to serialise the markpos key")) {
      return error;
    }
    if (auto error = nodeio::writeChained(point, writer,
                                          "PGFInterpreter::serialiseTo: failed to serialise the markpos point")) {
      return error;
    }
  }
  if (auto error = writeCount(_fadingDictionary.size(), writer,
                              "PGFInterpreter::serialiseTo: failed to serialise number of fading dictionary entries")) {
    return error;
  }
  for (auto const& [name, node] : _fadingDictionary) {
    if (auto error = nodeio::writeText(name, writer,
                                       "PGFInterpreter::serialiseTo: failed to serialise the fading dictionary key")) {
      return error;
    }
    // The entry is dereferenced unchecked, as are patterns and pictures below, so no null pointer
    // may ever be put into these tables.
    if (auto error = nodeio::writeChained(*node, writer,
                                          "PGFInterpreter::serialiseTo: failed to serialise the fading dictionary node")) {
      return error;
    }
  }
  if (auto error = writeCount(_patternDictionary.size(), writer,
                              "PGFInterpreter::serialiseTo: failed to serialise the pattern dictionary size")) {
    return error;
  }
  for (auto const& [name, pattern] : _patternDictionary) {
    // This key is written directly as its UTF-8 data, whereas readPatterns reads it with the same
    // readText as the other keys; both ways of writing must therefore keep producing the same
    // form.
    if (auto error = nodeio::writeDroppingCause(
            *name.utf8Data(), writer, "PGFInterpreter::serialiseTo: failed to serialise the pattern dictionary key")) {
      return error;
    }
    if (auto error = nodeio::writeDroppingCause(
            *pattern, writer, "PGFInterpreter::serialiseTo: failed to serialise the pattern dictionary pattern")) {
      return error;
    }
  }
  if (auto error = nodeio::writeDroppingCause(_contextStack, writer,
                                              "PGFInterpreter::serialiseTo: failed to serialise the context stack")) {
    return error;
  }
  // The count is 0 outside any picture. Pictures still open are written with what they have
  // recorded so far, so that later words can go on adding to them after a restore.
  if (auto error = writeCount(_pictureStack.size(), writer,
                              "PGFInterpreter::serialiseTo: failed to serialise the picture stack size")) {
    return error;
  }
  for (auto const& picture : _pictureStack) {
    if (auto error = nodeio::writeChained(*picture, writer, "PGFInterpreter::serialiseTo: failed to serialise the picture")) {
      return error;
    }
  }
  return nullptr;
}

// A restore that failed half way would leave an open picture or frames of the snapshot mixed
// with those of the interpreter, and reset keeps both into the next run; so nothing is applied
// until the whole snapshot has been read.
std::shared_ptr<hxc::BaseError<>> PGFInterpreter::restoreFrom(hxc::Reader& reader) {
  RestoredTables tables;
  if (auto error = readMarkpos(reader, tables)) {
    return error;
  }
  if (auto error = readFadings(reader, tables)) {
    return error;
  }
  if (auto error = readPatterns(reader, tables)) {
    return error;
  }
  // A result that tests true means failure here; it is not passed on as a cause, only the fixed
  // message is.
  if (tables.contextStack.initWithReader(reader)) {
    return hxc::makeError("PGFInterpreter::restoreFrom: failed to deserialise the context stack");
  }
  if (auto error = readPictures(reader, tables)) {
    return error;
  }
  // No step from here on reports an error. Frames and pictures must be replaced together, because
  // each "begin" pushed one of both: with a single picture open over the base frame there are two
  // frames and one picture, and its "end" pops one of each. The tables are replaced, not merged,
  // so a name marked after the snapshot was taken is unknown again. A pending "grayshading" or
  // "cmykshading" is not touched.
  _markposTable = std::move(tables.markpos);
  _fadingDictionary = std::move(tables.fadings);
  _patternDictionary = std::move(tables.patterns);
  _contextStack = std::move(tables.contextStack);
  _pictureStack = std::move(tables.pictures);
  return nullptr;
}

} // namespace hxt
