// Frames of the collaboration protocol: an 8-byte little-endian length that counts the whole
// frame (the length bytes included), then the message bytes. FrameDecoder turns a byte stream
// into messages and refuses a frame whose length is out of bounds or whose message does not
// read from exactly its own bytes; after a refusal the connection must be closed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "collab/Message.h"
#include "common/core/BaseError.h"

namespace zdc {

class Frame {
public:
  static constexpr uint64_t kHeaderSize = 8;
  // Length and message type.
  static constexpr uint64_t kMinimumLength = 12;
  // The largest frame accepted or sent: far above any document's commits, small enough that a
  // hostile length cannot make the client buffer without bound.
  static constexpr uint64_t kMaximumLength = uint64_t(16) << 20;

  // The whole frame of a message; fails when the message cannot be written or its frame would
  // exceed kMaximumLength.
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>> encode(Message const& message,
                                                               std::vector<uint8_t>& frame);
};

class FrameDecoder {
public:
  enum class EResult { NeedMoreBytes, MessageReady, Malformed };

  void appendBytes(uint8_t const* bytes, uint64_t count);
  // Takes the next whole frame from the bytes appended so far. MessageReady fills message;
  // Malformed sets error and leaves the decoder refusing everything after.
  EResult nextMessage(Message& message, std::shared_ptr<hxc::BaseError<>>& error);
  // Bytes held that do not yet form a whole frame.
  [[nodiscard]] uint64_t bufferedBytes() const { return _buffer.size() - _start; }

private:
  std::vector<uint8_t> _buffer;
  uint64_t _start = 0;
  std::shared_ptr<hxc::BaseError<>> _failure;
};

} // namespace zdc
