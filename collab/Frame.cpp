/*
 * Builds frames from messages and cuts a byte stream back into messages. Encoding serialises
 * behind a blank header and fills in the length last, once it is known. Decoding alternates
 * between two calls: append what arrived, then take messages until more bytes are needed, since
 * one append may complete several frames or none. The first malformed frame is remembered and ends
 * decoding for good.
 */
#include "collab/Frame.h"

#include <string>

#include "common/core/Reader.h"
#include "common/core/Writer.h"

namespace zdc {

namespace {

class FrameVectorWriter : public hxc::Writer {
public:
  explicit FrameVectorWriter(std::vector<uint8_t>& bytes) : _bytes(bytes) {}
  bool writeByte(uint8_t byte) override {
    // The header is already in the vector and counts towards the limit, so a body may take up to
    // 16777216 - 8 = 16777208 bytes.
    if (_bytes.size() >= Frame::kMaximumLength) {
      overflowed = true;
      return false;
    }
    _bytes.push_back(byte);
    return true;
  }
  bool overflowed = false;

private:
  std::vector<uint8_t>& _bytes;
};

} // namespace

std::shared_ptr<hxc::BaseError<>> Frame::encode(Message const& message, std::vector<uint8_t>& frame) {
  frame.assign(kHeaderSize, 0);
  FrameVectorWriter writer(frame);
  if (auto error = message.serialiseTo(writer)) {
    frame.clear();
    if (writer.overflowed) {
      return hxc::makeError("Frame::encode: message exceeds the largest frame", error);
    }
    return hxc::makeError("Frame::encode: error serialising message", error);
  }
  uint64_t const length = frame.size();
  // Lowest byte first: a 4-byte message gives length 12 and the header 12, 0, 0, 0, 0, 0, 0, 0.
  for (uint64_t i = 0; i < kHeaderSize; ++i) {
    frame[i] = static_cast<uint8_t>(length >> (8 * i));
  }
  return nullptr;
}

void FrameDecoder::appendBytes(uint8_t const* bytes, uint64_t count) {
  if (_failure || count == 0) {
    return;
  }
  // Drop handled frames from the front before growing.
  if (_start > 0 && _start >= _buffer.size() / 2) {
    // Waiting until about half is handled keeps the copying cheap: with 600 of 1000 bytes handled,
    // 400 move to the front.
    _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<std::ptrdiff_t>(_start));
    _start = 0;
  }
  _buffer.insert(_buffer.end(), bytes, bytes + count);
}

FrameDecoder::EResult FrameDecoder::nextMessage(Message& message, std::shared_ptr<hxc::BaseError<>>& error) {
  if (_failure) {
    error = _failure;
    return EResult::Malformed;
  }
  uint64_t const held = _buffer.size() - _start;
  if (held < Frame::kHeaderSize) {
    return EResult::NeedMoreBytes;
  }
  uint8_t const* frame = _buffer.data() + _start;
  uint64_t length = 0;
  for (uint64_t i = 0; i < Frame::kHeaderSize; ++i) {
    length |= static_cast<uint64_t>(frame[i]) << (8 * i);
  }
  // Checked before waiting for the body, so an impossible length fails as soon as the header is
  // held.
  if (length < Frame::kMinimumLength || length > Frame::kMaximumLength) {
    _failure = hxc::makeError("FrameDecoder::nextMessage: frame length " + std::to_string(length) +
                              " is out of bounds");
    error = _failure;
    return EResult::Malformed;
  }
  if (held < length) {
    return EResult::NeedMoreBytes;
  }
  uint64_t const bodyLength = length - Frame::kHeaderSize;
  hxc::BytesReader reader;
  if (auto initError = reader.safeInit(frame + Frame::kHeaderSize, bodyLength)) {
    _failure = hxc::makeError("FrameDecoder::nextMessage: unable to read frame", initError);
    error = _failure;
    return EResult::Malformed;
  }
  // Read into a local message, so the caller's stays untouched on failure.
  Message read;
  if (auto readError = read.deserialiseFrom(reader, bodyLength)) {
    _failure = hxc::makeError("FrameDecoder::nextMessage: unable to deserialise message from reader", readError);
    error = _failure;
    return EResult::Malformed;
  }
  _start += length;
  message = std::move(read);
  return EResult::MessageReady;
}

} // namespace zdc
