// hxt::PGFContextStack and hxt::PGFContextFrame: the frame stack and the binary forms.
#include "tex/pgf/PGFContextStack.h"

#include "common/core/Reader.h"
#include "common/core/Streams.h"
#include "common/core/Writer.h"
#include "tex/nodes/NodeFieldIO.h"

namespace hxt {

// ---- PGFContextFrame ----

std::shared_ptr<hxc::BaseError<>> PGFContextFrame::serialiseTo(hxc::Writer& writer) const {
  // The order of these writes is the format. Nothing marks where a field starts, so a field added,
  // dropped or moved here must be changed in the same way in initWithReader.
  if (auto error = nodeio::writePlain(strokeSet, writer,
                                      "PGFContextFrame::serialiseTo: failed to write strokeSet")) {
    return error;
  }
  if (auto error = nodeio::writePlain(fillSet, writer,
                                      "PGFContextFrame::serialiseTo: failed to write fillSet")) {
    return error;
  }
  // Both colours are written even when their flags are false, which keeps the sequence of fields
  // the same for every frame.
  if (auto error = nodeio::writeChained(strokeColour, writer,
                                        "PGFContextFrame::serialiseTo: failed to write stroke colour")) {
    return error;
  }
  if (auto error = nodeio::writeChained(fillColour, writer,
                                        "PGFContextFrame::serialiseTo: failed to write fill colour")) {
    return error;
  }
  if (auto error = nodeio::writeChained(path, writer, "PGFContextFrame::serialiseTo: failed to write path")) {
    return error;
  }
  // The opacities come last: a snapshot that dropped them brought every restored frame back
  // fully opaque, so a picture open across a snapshot lost its transparency.
  if (auto error = nodeio::writePlain(fillAlpha, writer,
                                      "PGFContextFrame::serialiseTo: failed to write fillAlpha")) {
    return error;
  }
  return nodeio::writePlain(strokeAlpha, writer,
                            "PGFContextFrame::serialiseTo: failed to write strokeAlpha");
}

std::shared_ptr<hxc::BaseError<>> PGFContextFrame::initWithReader(hxc::Reader& reader) {
  // Values land straight in the fields, so a failure half way leaves a mix of new and old ones.
  // PGFContextStack::initWithReader avoids keeping such a mix by reading into a local frame.
  if (auto error = nodeio::readPlain(strokeSet, reader,
                                     "PGFContextFrame::initWithReader: failed to read strokeSet")) {
    return error;
  }
  if (auto error = nodeio::readPlain(fillSet, reader,
                                     "PGFContextFrame::initWithReader: failed to read fillSet")) {
    return error;
  }
  if (auto error = nodeio::readChained(strokeColour, reader,
                                       "PGFContextFrame::initWithReader: failed to read stroke colour")) {
    return error;
  }
  if (auto error = nodeio::readChained(fillColour, reader,
                                       "PGFContextFrame::initWithReader: failed to read fill colour")) {
    return error;
  }
  if (auto error = nodeio::readChained(path, reader, "PGFContextFrame::initWithReader: failed to read path")) {
    return error;
  }
  // The opacities are read fill first, then stroke. Both are doubles, so swapping them would raise
  // no error and simply exchange the two.
  if (auto error = nodeio::readPlain(fillAlpha, reader,
                                     "PGFContextFrame::initWithReader: failed to read fillAlpha")) {
    return error;
  }
  return nodeio::readPlain(strokeAlpha, reader,
                           "PGFContextFrame::initWithReader: failed to read strokeAlpha");
}

// ---- PGFContextStack ----

bool PGFContextStack::init() {
  // The stack is not cleared first: on a stack that already has frames, this puts a default frame
  // on top of them.
  _frames.emplace_back();
  return true;
}

void PGFContextStack::saveState() {
  // back() on an empty vector is undefined, so a save after too many restores does nothing and the
  // stack stays empty.
  if (!_frames.empty()) {
    // A copy of the frame, not a reference into the vector that push_back may move.
    PGFContextFrame copy = _frames.back();
    _frames.push_back(std::move(copy));
  }
}

std::shared_ptr<hxc::BaseError<>> PGFContextStack::restoreState() {
  if (_frames.empty()) {
    return hxc::makeError("PGFContextStack::restoreState: stack empty");
  }
  // The last frame may go too, taking the stack from one frame to none; only the next restore is
  // refused. Pointers that currentFrame gave to the removed frame are dead from here on.
  _frames.pop_back();
  return nullptr;
}

PGFContextFrame* PGFContextStack::currentFrame() {
  if (_frames.empty()) {
    hxc::cerr << "PGFContextStack::currentFrame: stack empty" << std::endl;
    return nullptr;
  }
  // The pointer leads into the vector, so a later saveState, restoreState or initWithReader may
  // leave it dangling. Ask again after any of these instead of keeping it.
  return &_frames.back();
}

std::shared_ptr<hxc::BaseError<>> PGFContextStack::serialiseTo(hxc::Writer& writer) const {
  // The cast fixes the count at 64 bits whatever the width of size_t, matching the std::uint64_t
  // that initWithReader reads.
  if (auto error = nodeio::writePlain(static_cast<std::uint64_t>(_frames.size()), writer,
                                      "PGFContextStack::serialiseTo: Failed to write count")) {
    return error;
  }
  // Bottom first, so that pushing the frames in reading order makes the last one read the current
  // frame again.
  for (auto const& frame : _frames) {
    if (auto error = nodeio::writeChained(frame, writer,
                                          "PGFContextStack::serialiseTo: Failed to write frame")) {
      return error;
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> PGFContextStack::initWithReader(hxc::Reader& reader) {
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(count, reader,
                                     "PGFContextStack::initWithReader: Failed to read count")) {
    return error;
  }
  // Cleared only once the count is known. If the count is 3 and the second frame fails, the stack
  // ends with one frame and the error is returned.
  _frames.clear();
  // Nothing is reserved from the count: a count larger than the input fails when bytes run out.
  for (std::uint64_t index = 0; index < count; ++index) {
    // A new frame for each round, so the fields outside the binary form, pictureMatrix and
    // pageOrigin, start from their defaults and carry nothing over from the frame before.
    PGFContextFrame frame;
    if (auto error = nodeio::readChained(
            frame, reader, "PGFContextStack::initWithReader: failed to deserialise component")) {
      return error;
    }
    _frames.push_back(std::move(frame));
  }
  return nullptr;
}

} // namespace hxt
