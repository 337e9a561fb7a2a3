// hxt::PageNode and its records: PDF coordinate conversion, drawing, consistency check and the
// binary forms.
#include "tex/nodes/PageNode.h"

#include <algorithm>
#include <cmath>

#include "common/core/Data.h"
#include "common/core/Serialise.h"
#include "tex/nodes/ConsistencyTestContext.h"
#include "tex/output/NodeContext.h"

namespace hxt {

namespace {

using ErrorPtr = std::shared_ptr<hxc::BaseError<>>;

// Texts in page records travel as the byte form of their UTF-8 bytes, not as prefixed strings.
ErrorPtr writeText(hxc::String const& text, hxc::Writer& writer) {
  return text.utf8Data()->serialiseTo(writer);
}

// On failure the text is empty and the data's own error comes back bare; the record readers test
// it before touching their field and add their own message over it.
std::pair<hxc::String, ErrorPtr> readText(hxc::Reader& reader) {
  hxc::Data bytes;
  if (ErrorPtr error = bytes.initWithReader(reader)) {
    return {hxc::String(), error};
  }
  return {hxc::String(bytes), nullptr};
}

// writeBinary answers true when the write failed, hence the error on the true branch.
ErrorPtr writeDouble(double value, hxc::Writer& writer, char const* message) {
  return hxc::writeBinary(value, writer) ? hxc::makeError(message) : nullptr;
}

template <typename T>
ErrorPtr readValue(T& value, hxc::Reader& reader, char const* message) {
  // Reads into a local first, so a failed read leaves the caller's value as it was.
  auto [read, error] = hxc::readBinary<T>(reader);
  if (error) {
    return hxc::makeError(message);
  }
  value = read;
  return nullptr;
}

} // namespace

// ---- SyncRect ----

ErrorPtr SyncRect::serialiseTo(hxc::Writer& writer) const {
  // The order of these writes is the format, with no tags between fields: left at byte 0, base at
  // 8, width at 16, height at 24, fileId at 32, lineNumber at 36. Any change here needs the same
  // change in initWithReader.
  if (ErrorPtr e = writeDouble(left, writer, "SyncRect::serialiseTo: unable to write left")) return e;
  if (ErrorPtr e = writeDouble(base, writer, "SyncRect::serialiseTo: unable to write base")) return e;
  if (ErrorPtr e = writeDouble(width, writer, "SyncRect::serialiseTo: unable to write width")) return e;
  if (ErrorPtr e = writeDouble(height, writer, "SyncRect::serialiseTo: unable to write height")) return e;
  if (hxc::writeBinary(fileId, writer)) {
    return hxc::makeError("SyncRect::serialiseTo: unable to write fileId");
  }
  if (hxc::writeBinary(lineNumber, writer)) {
    return hxc::makeError("SyncRect::serialiseTo: unable to write lineNumber");
  }
  return nullptr;
}

ErrorPtr SyncRect::initWithReader(hxc::Reader& reader) {
  // Fields are filled in place, so a failure at width leaves left and base new and the rest old.
  // readRecords copes by reading into a temporary record that it drops on error.
  if (ErrorPtr e = readValue(left, reader, "SyncRect::initWithReader: unable to read left")) return e;
  if (ErrorPtr e = readValue(base, reader, "SyncRect::initWithReader: unable to read base")) return e;
  if (ErrorPtr e = readValue(width, reader, "SyncRect::initWithReader: unable to read width")) return e;
  if (ErrorPtr e = readValue(height, reader, "SyncRect::initWithReader: unable to read height")) return e;
  if (ErrorPtr e = readValue(fileId, reader, "SyncRect::initWithReader: unable to read fileId")) return e;
  return readValue(lineNumber, reader, "SyncRect::initWithReader: unable to read lineNumber");
}

// ---- GotoRect ----

bool GotoRect::operator==(GotoRect const& other) const {
  return pageRect == other.pageRect && target == other.target && type == other.type;
}

ErrorPtr GotoRect::serialiseTo(hxc::Writer& writer) const {
  if (ErrorPtr e = pageRect.serialiseTo(writer)) {
    return hxc::makeError("GotoRect::serialiseTo: unable to serialise the page rect", e);
  }
  if (ErrorPtr e = writeText(target, writer)) {
    return hxc::makeError("GotoRect::serialiseTo: unable to serialise the target identifier", e);
  }
  if (hxc::writeBinary(static_cast<std::int64_t>(type), writer)) {
    return hxc::makeError("GotoRect::serialiseTo: unable to write type");
  }
  return nullptr;
}

ErrorPtr GotoRect::initWithReader(hxc::Reader& reader) {
  if (ErrorPtr e = pageRect.initWithReader(reader)) {
    return hxc::makeError("GotoRect::initWithReader: unable to deserialise the page rect", e);
  }
  auto [text, textError] = readText(reader);
  if (textError) {
    return hxc::makeError("GotoRect::initWithReader: unable to deserialise the target identifier",
                          textError);
  }
  // Stored before the type is read, so a bad type returns an error with the rect and target
  // already replaced.
  target = text;
  std::int64_t rawType = 0;
  if (ErrorPtr e = readValue(rawType, reader, "GotoRect::initWithReader: unable to read type integer")) {
    return e;
  }
  // Tested on the full 64-bit value, before the cast narrows it to 32 bits: 4294967296 would
  // otherwise become 0 and pass for GotoDestination.
  if (rawType != 0 && rawType != 1) {
    return hxc::makeError("GotoRect::initWithReader: bad value for type integer");
  }
  type = static_cast<GotoRectType>(rawType);
  return nullptr;
}

// ---- NamedDestination ----

bool NamedDestination::operator==(NamedDestination const& other) const {
  return location == other.location && name == other.name;
}

ErrorPtr NamedDestination::serialiseTo(hxc::Writer& writer) const {
  if (ErrorPtr e = location.serialiseTo(writer)) {
    return hxc::makeError("NamedDestination::serialiseTo: unable to serialise the page location", e);
  }
  if (ErrorPtr e = writeText(name, writer)) {
    return hxc::makeError("NamedDestination::serialiseTo: unable to serialise the target name", e);
  }
  return nullptr;
}

ErrorPtr NamedDestination::initWithReader(hxc::Reader& reader) {
  if (ErrorPtr e = location.initWithReader(reader)) {
    return hxc::makeError("NamedDestination::initWithReader: unable to deserialise the page location", e);
  }
  auto [text, textError] = readText(reader);
  if (textError) {
    return hxc::makeError("NamedDestination::initWithReader: unable to deserialise the target name",
                          textError);
  }
  name = text;
  return nullptr;
}

// ---- PageNode ----

PageNode::PageNode() : VBox(NodeSerialisationId::Page), _backgroundColour(1.0, 1.0, 1.0, 1.0) {}

void PageNode::widenSyncRects(std::size_t first, std::size_t end, double dx, double dy) {
  // The end is clipped to the list, so an end past the last record is harmless, and a first at or
  // beyond it changes nothing.
  for (std::size_t index = first; index < std::min(end, _syncRects.size()); ++index) {
    SyncRect& rect = _syncRects[index];
    // A negative dx moves the left edge, a positive one only the right. With left 10 and width 5,
    // dx = -3 gives 7 and 8, covering 7 to 15; dx = 3 gives 10 and 8, covering 10 to 18. Each call
    // starts from the already widened area, so two calls with dx = 3 add 6 to the width.
    rect.left += std::min(dx, 0.0);
    rect.width += std::abs(dx);
    // The same rule downward: base is the top edge, so only a negative dy moves it.
    rect.base += std::min(dy, 0.0);
    rect.height += std::abs(dy);
  }
}

hxc::Point PageNode::convertPagePointToPDF(hxc::Point const& point) const {
  // Depends on the page height, so the page size must be set before converting. On a page 800
  // high, y = 100 becomes 700.
  return hxc::Point(point.x, _pageSize.height - point.y);
}

// The page's bottom-left corner of the area is its PDF origin, so one flip serves both forms.
hxc::Rect PageNode::convertPageRectToPDF(hxc::Rect const& rect) const {
  // Page y grows downward, so the bottom edge is y + height. On a page 800 high, a rect at y = 100
  // with height 20 has its bottom at 120, which becomes 680; the PDF rect then spans 680 to 700.
  hxc::Point bottomLeft = convertPagePointToPDF(hxc::Point(rect.origin.x, rect.origin.y + rect.size.height));
  return hxc::Rect(bottomLeft, rect.size);
}

// Runs the whole page, preamble and end included, through the same callWithContext as real output,
// then looks at the save depth left over; 0 means balanced.
bool PageNode::pageInconsistent() const {
  auto context = std::make_shared<ConsistencyTestContext>();
  if (ErrorPtr error = context->safeInit(nullptr)) {
    return true; // cannot happen: a context without a core always initialises
  }
  callWithContext(*context);
  return context->saveDepth() != 0;
}

void PageNode::callWithContext(NodeContext& context) const {
  context.outputPagePreamble(*this);
  // The qualified call picks the base class's drawing; an unqualified one would come back to this
  // override without end.
  VBox::callWithContext(context);
  context.outputPageEnd(*this);
}

namespace {

// The count goes first because the records carry no end mark. It is widened to 64 bits so the form
// does not depend on the platform's size type; an empty list is just a count of 0.
template <typename Record>
ErrorPtr writeRecords(std::vector<Record> const& records, hxc::Writer& writer,
                      char const* countMessage, char const* recordMessage) {
  if (hxc::writeBinary(static_cast<std::uint64_t>(records.size()), writer)) {
    return hxc::makeError(countMessage);
  }
  for (Record const& record : records) {
    if (ErrorPtr e = record.serialiseTo(writer)) {
      return hxc::makeError(recordMessage, e);
    }
  }
  return nullptr;
}

// The count is not trusted: entries are appended as they are read, so a damaged count fails
// when the input runs out instead of reserving memory for it.
template <typename Record>
ErrorPtr readRecords(std::vector<Record>& records, hxc::Reader& reader, char const* countMessage,
                     char const* recordMessage) {
  std::uint64_t count = 0;
  if (ErrorPtr e = readValue(count, reader, countMessage)) {
    return e;
  }
  // Cleared only once the count was read: a failed count keeps the old entries, while a failed
  // record leaves those read before it.
  records.clear();
  for (std::uint64_t index = 0; index < count; ++index) {
    // A new record for each round, so fields outside the stored form, such as a link's border
    // texts, keep their defaults, and a half-read record never enters the list.
    Record record;
    if (ErrorPtr e = record.initWithReader(reader)) {
      return hxc::makeError(recordMessage, e);
    }
    records.push_back(std::move(record));
  }
  return nullptr;
}

} // namespace

// The parts follow one another without tags, so initWithReader must read them in exactly this
// order. The first failure ends the work, and nothing here takes back bytes already written.
ErrorPtr PageNode::serialiseNodeTo(hxc::Writer& writer) const {
  if (ErrorPtr e = _backgroundColour.serialiseTo(writer)) {
    return hxc::makeError("PageNode::serialiseNodeTo: unable to write background colour", e);
  }
  if (ErrorPtr e = _pageSize.serialiseTo(writer)) {
    return hxc::makeError("PageNode::serialiseNodeTo: unable to write page size", e);
  }
  if (ErrorPtr e = writeRecords(_syncRects, writer, "PageNode::serialiseNodeTo: unable to sync rect count",
                                "PageNode::serialiseNodeTo: unable to write sync rect")) {
    return e;
  }
  if (ErrorPtr e = writeRecords(_gotoRects, writer,
                                "PageNode::serialiseNodeTo: unable to serialise goto rect count",
                                "PageNode::serialiseNodeTo: unable to serialise goto rect")) {
    return e;
  }
  if (ErrorPtr e = writeRecords(_destinationPoints, writer,
                                "PageNode::serialiseNodeTo: unable to serialise named destination count",
                                "PageNode::serialiseNodeTo: unable to serialise named destination")) {
    return e;
  }
  // Errors from the content pass through as the box reports them, without a page message on top.
  return VBox::serialiseNodeTo(writer);
}

// Reads straight into the members, so after an error the page mixes new and old parts and must not
// be used. The rotation is not touched: a newly made page keeps 0, a reused one its earlier value.
ErrorPtr PageNode::initWithReader(hxc::Reader& reader) {
  if (ErrorPtr e = _backgroundColour.initWithReader(reader)) {
    return hxc::makeError("PageNode::initWithReader: failed to read background colour", e);
  }
  if (ErrorPtr e = _pageSize.initWithReader(reader)) {
    return hxc::makeError("PageNode::initWithReader: failed to read page size", e);
  }
  if (ErrorPtr e = readRecords(_syncRects, reader, "PageNode::initWithReader: failed to read sync rect count",
                               "PageNode::initWithReader: unable to read sync rect")) {
    return e;
  }
  if (ErrorPtr e = readRecords(_gotoRects, reader,
                               "PageNode::initWithReader: unable to deserialise goto rect count",
                               "PageNode::initWithReader: unable to deserialise goto rect")) {
    return e;
  }
  if (ErrorPtr e = readRecords(_destinationPoints, reader,
                               "PageNode::initWithReader: unable to deserialise named destination count",
                               "PageNode::initWithReader: unable to deserialise named destination")) {
    return e;
  }
  // The content comes last, as it was written; by now the reader stands just past the destination
  // records.
  return VBox::initWithReader(reader);
}

} // namespace hxt
