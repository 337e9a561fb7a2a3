// zdc::Message: one message of the collaboration protocol, of one of eleven types, and its
// binary form (the message bytes of a frame; framing is in Frame.h).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "collab/Commit.h"
#include "common/core/BaseError.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace zdc {

enum class EMessageType : uint32_t {
  Commits = 0,
  DocumentHead = 1,
  GetCommits = 2,
  GetDocumentHead = 3,
  Conflict = 4,
  ClientHandshake = 5,
  ServerHandshake = 6,
  Panic = 7,
  UIMessage = 8,
  StatusChange = 9,
  ReconnectTo = 10,
};

class Message {
public:
  // Writes the message bytes (type and body) to the writer.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads message bytes into this message. When the caller knows how many bytes the message
  // has (a frame's body), availableBytes lets counts that cannot fit be refused before any
  // item is read. On failure the message is partly filled and must not be used.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> deserialiseFrom(hxc::Reader& reader,
                                                                  uint64_t availableBytes = UINT64_MAX);
  [[nodiscard]] hxc::String description() const;

  uint8_t _status = 0;
  hxc::String _text;
  hxc::String _text2;
  uint8_t _protocolVersion = 0;
  CommitNumber _lastCommitNumber;
  uint32_t _clientIdentifier = 0;
  uint64_t _firstCommitNumberInteger = 0;
  uint64_t _lastCommitNumberInteger = 0;
  EMessageType _type = EMessageType::Commits;
  std::vector<Commit> _commits;
  std::vector<uint32_t> _userIdentifiers;
};

std::ostream& operator<<(std::ostream& stream, Message const& message);

} // namespace zdc
