/*
 * Writes a message as bytes, reads it back and describes it for logs. The type goes first, then
 * just the fields that type uses, with no names or tags between them, so a field is found by its
 * position alone. The switches of the writing and reading methods therefore have to agree case by
 * case in order and width. Both stop at the first failing step and wrap its error in one that
 * names the step. Reading goes through a counting reader, which lets a claimed item count be
 * weighed against the bytes left before the items are read.
 */
#include "collab/Message.h"

#include <string>

#include "common/core/Serialise.h"
#include "common/core/Streams.h"

namespace zdc {

namespace {

// The smallest binary form of a commit: four numbers, an index and two empty strings.
constexpr uint64_t kMessageMinimumCommitBytes = 4 * 17 + 8 + 8 + 8;

// Counts how many bytes a reader hands out, so that counts can be checked against the rest.
class MessageCountingReader : public hxc::Reader {
public:
  explicit MessageCountingReader(hxc::Reader& reader) : _reader(reader) {}
  bool eof() override { return _reader.eof(); }
  uint8_t readByte() override {
    ++consumed;
    return _reader.readByte();
  }
  uint64_t consumed = 0;

private:
  hxc::Reader& _reader;
};

// T fixes the width on the wire. Where it is deduced from a field, changing that field's declared
// type changes the format, and the reading side has to follow.
template <typename T>
std::shared_ptr<hxc::BaseError<>> messageWrite(T value, hxc::Writer& writer, char const* message) {
  if (auto error = hxc::writeBinary<T>(value, writer)) {
    return hxc::makeError(message, error);
  }
  return nullptr;
}

// The variable passed in chooses T, and so how much is read. It is assigned after success alone;
// on error it keeps its old value.
template <typename T>
std::shared_ptr<hxc::BaseError<>> messageRead(T& value, hxc::Reader& reader, char const* message) {
  auto [read, error] = hxc::readBinary<T>(reader);
  if (error) {
    return hxc::makeError(message, error);
  }
  value = read;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> messageWriteString(hxc::String const& text, hxc::Writer& writer,
                                                     char const* message) {
  if (auto error = hxc::writePrefixedString(text, writer)) {
    return hxc::makeError(message, error);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> messageReadString(hxc::String& text, hxc::Reader& reader,
                                                    char const* message) {
  auto [read, error] = hxc::readPrefixedString(reader);
  if (error) {
    return hxc::makeError(message, error);
  }
  text = read;
  return nullptr;
}

// The byte becomes the character with that code, not its decimal digits: 65 gives "A", and 1 gives
// the control character U+0001.
hxc::String messageByteCharacter(uint8_t byte) {
  hxc::String text;
  text.appendCharacter(static_cast<char32_t>(byte));
  return text;
}

} // namespace

// Writes as it goes, so after an error the bytes of the earlier steps are already with the writer;
// Frame::encode drops them by clearing its frame.
std::shared_ptr<hxc::BaseError<>> Message::serialiseTo(hxc::Writer& writer) const {
  if (auto error = messageWrite(static_cast<uint32_t>(_type), writer,
                                "Message::serialiseTo: error serialising message type")) {
    return error;
  }
  switch (_type) {
  case EMessageType::Commits:
    // The explicit uint64_t keeps the count's width the same where size_t is narrower; the reading
    // side takes it into a uint64_t.
    if (auto error = messageWrite<uint64_t>(_commits.size(), writer,
                                            "Message::serialiseTo: error serialising commit count")) {
      return error;
    }
    for (auto const& commit : _commits) {
      if (auto error = commit.serialiseTo(writer)) {
        return hxc::makeError("Message::serialiseTo: error serialising commit", error);
      }
    }
    return nullptr;
  // These three share one body, the commit number; the type alone tells them apart.
  case EMessageType::DocumentHead:
  case EMessageType::Conflict:
  case EMessageType::Panic:
    if (auto error = _lastCommitNumber.serialiseTo(writer)) {
      return hxc::makeError("Message::serialiseTo: error serialising _lastCommitNumber", error);
    }
    return nullptr;
  case EMessageType::GetCommits:
    if (auto error = messageWrite(_firstCommitNumberInteger, writer,
                                  "Message::serialiseTo: error serialising first commit number")) {
      return error;
    }
    return messageWrite(_lastCommitNumberInteger, writer,
                        "Message::serialiseTo: error serialising last commit number");
  case EMessageType::GetDocumentHead:
    return nullptr;
  case EMessageType::ClientHandshake:
    if (auto error = messageWrite(_protocolVersion, writer,
                                  "Message::serialiseTo: error serialising protocol version")) {
      return error;
    }
    // _text comes before _text2. Both are strings, so swapping them on one side alone would still
    // read without error and exchange the two values.
    if (auto error = messageWriteString(_text, writer, "Message::serialiseTo: error serialising _text")) {
      return error;
    }
    if (auto error = messageWriteString(_text2, writer, "Message::serialiseTo: error serialising _text2")) {
      return error;
    }
    return messageWrite(_clientIdentifier, writer,
                        "Message::serialiseTo: error serialising client identifier");
  case EMessageType::ServerHandshake:
    if (auto error = messageWrite(_protocolVersion, writer,
                                  "Message::serialiseTo: error serialising protocol version")) {
      return error;
    }
    return messageWrite(_status, writer, "Message::serialiseTo: error serialising status");
  case EMessageType::UIMessage:
    if (auto error = messageWriteString(_text, writer, "Message::serialiseTo: error serialising _text")) {
      return error;
    }
    return messageWrite(_status, writer, "Message::serialiseTo: error serialising status");
  case EMessageType::StatusChange:
    if (auto error = messageWrite<uint64_t>(_userIdentifiers.size(), writer,
                                            "Message::serialiseTo: error serialising user count")) {
      return error;
    }
    for (uint32_t user : _userIdentifiers) {
      if (auto error = messageWrite(user, writer, "Message::serialiseTo: error serialising user id")) {
        return error;
      }
    }
    return nullptr;
  case EMessageType::ReconnectTo:
    return messageWriteString(_text, writer, "Message::serialiseTo: error serialising _text");
  }
  // Types above the last known one have no body.
  return nullptr;
}

// Fills the fields the type uses and leaves the others as they were, so a reused object can still
// hold values from an earlier message.
std::shared_ptr<hxc::BaseError<>> Message::deserialiseFrom(hxc::Reader& source, uint64_t availableBytes) {
  MessageCountingReader reader(source);
  auto bytesLeft = [&]() -> uint64_t {
    // Unsigned subtraction would wrap to a huge number once more was consumed than announced, so
    // that case gives 0. With the default UINT64_MAX the budget is practically unlimited, and only
    // enormous counts are refused.
    return availableBytes > reader.consumed ? availableBytes - reader.consumed : 0;
  };
  uint32_t type = 0;
  if (auto error = messageRead(type, reader, "Message::deserialiseFrom: error deserialising message type")) {
    return error;
  }
  // The enum has a fixed uint32_t base, so a number without an enumerator, such as 11, can be
  // held; it matches no case below and is accepted without reading a body.
  _type = static_cast<EMessageType>(type);
  switch (_type) {
  case EMessageType::Commits: {
    uint64_t count = 0;
    if (auto error = messageRead(count, reader, "Message::deserialiseFrom: error deserialising commit count")) {
      return error;
    }
    // Without this, reading into a used message would add to its old commits. It precedes the
    // count check, so a refused count leaves the list empty.
    _commits.clear();
    // The minimum is 4 * 17 + 24 = 92 bytes. With 192 bytes available, the type and count take 4 +
    // 8, leaving 180; 180 / 92 is 1, so a count of 2 is refused. Dividing avoids count * 92, which
    // could overflow for a huge count and slip through.
    if (count > bytesLeft() / kMessageMinimumCommitBytes) {
      return hxc::makeError("Message::deserialiseFrom: error deserialising commit count",
                            hxc::makeError("Count exceeds the bytes left"));
    }
    for (uint64_t i = 0; i < count; ++i) {
      Commit commit;
      // The check bounds the count but does not prove it, since commits may be longer than the
      // minimum. If one fails here, those read before it stay in the list.
      if (auto error = commit.deserialiseFrom(reader)) {
        return hxc::makeError("Message::deserialiseFrom: error deserialising commit", error);
      }
      _commits.push_back(std::move(commit));
    }
    return nullptr;
  }
  case EMessageType::DocumentHead:
  case EMessageType::Conflict:
  case EMessageType::Panic:
    if (auto error = _lastCommitNumber.deserialiseFrom(reader)) {
      return hxc::makeError("Message::deserialiseFrom: error deserialising _lastCommitNumber", error);
    }
    return nullptr;
  case EMessageType::GetCommits:
    if (auto error = messageRead(_firstCommitNumberInteger, reader,
                                 "Message::deserialiseFrom: error deserialising _firstCommitNumberInteger")) {
      return error;
    }
    return messageRead(_lastCommitNumberInteger, reader,
                       "Message::deserialiseFrom: error deserialising _lastCommitNumberInteger");
  case EMessageType::GetDocumentHead:
    return nullptr;
  case EMessageType::ClientHandshake:
    if (auto error = messageRead(_protocolVersion, reader,
                                 "Message::deserialiseFrom: error deserialising _protocolVersion")) {
      return error;
    }
    if (auto error = messageReadString(_text, reader, "Message::deserialiseFrom: error deserialising _text")) {
      return error;
    }
    if (auto error = messageReadString(_text2, reader, "Message::deserialiseFrom: error deserialising _text2")) {
      return error;
    }
    return messageRead(_clientIdentifier, reader,
                       "Message::deserialiseFrom: error deserialising _clientIdentifier");
  case EMessageType::ServerHandshake:
    if (auto error = messageRead(_protocolVersion, reader,
                                 "Message::deserialiseFrom: error deserialising _protocolVersion")) {
      return error;
    }
    return messageRead(_status, reader, "Message::deserialiseFrom: error deserialising _status");
  case EMessageType::UIMessage:
    if (auto error = messageReadString(_text, reader, "Message::deserialiseFrom: error deserialising _text")) {
      return error;
    }
    return messageRead(_status, reader, "Message::deserialiseFrom: error deserialising _status");
  case EMessageType::StatusChange: {
    _userIdentifiers.clear();
    uint64_t count = 0;
    if (auto error = messageRead(count, reader, "Message::deserialiseFrom: error deserialising user count")) {
      return error;
    }
    // Each identifier takes 4 bytes: with 40 available, 12 go to the type and count, and 28 / 4 =
    // 7, so a count of 8 is refused before the loop.
    if (count > bytesLeft() / 4) {
      return hxc::makeError("Message::deserialiseFrom: error deserialising user count",
                            hxc::makeError("Count exceeds the bytes left"));
    }
    for (uint64_t i = 0; i < count; ++i) {
      uint32_t user = 0;
      if (auto error = messageRead(user, reader, "Message::deserialiseFrom: error deserialising user id")) {
        return error;
      }
      _userIdentifiers.push_back(user);
    }
    return nullptr;
  }
  case EMessageType::ReconnectTo:
    return messageReadString(_text, reader, "Message::deserialiseFrom: error deserialising _text");
  }
  return nullptr;
}

// Builds text for people, not for parsing: strings go in unescaped, and the order or set of fields
// can differ from the binary form.
hxc::String Message::description() const {
  switch (_type) {
  case EMessageType::Commits: {
    hxc::String text("Commits [ ");
    for (auto const& commit : _commits) {
      text = text + commit.description() + " ";
    }
    return text + "] ";
  }
  case EMessageType::DocumentHead:
    return hxc::String("DocumentHead(") + _lastCommitNumber.description() + ")";
  case EMessageType::GetCommits:
    return hxc::String("GetCommits (" + std::to_string(_firstCommitNumberInteger) + ", " +
                       std::to_string(_lastCommitNumberInteger) + ")");
  case EMessageType::GetDocumentHead:
    return hxc::String("GetDocumentHead");
  case EMessageType::Conflict:
    return hxc::String("Conflict(") + _lastCommitNumber.description() + ")";
  case EMessageType::ClientHandshake:
    // The access key is a credential: it never reaches a log.
    return hxc::String("ClientHandshake(") + messageByteCharacter(_protocolVersion) + ", " + _text +
           ", <access key withheld>, " + hxc::String(std::to_string(_clientIdentifier)) + ")";
  case EMessageType::ServerHandshake:
    return hxc::String("ServerHandshake(") + messageByteCharacter(_protocolVersion) + ", " +
           messageByteCharacter(_status) + ")";
  case EMessageType::Panic:
    return hxc::String("Panic(") + _lastCommitNumber.description() + ")";
  // Shows the status first, although it follows the text on the wire.
  case EMessageType::UIMessage:
    return hxc::String("UIMessage(") + messageByteCharacter(_status) + ", " + _text + ")";
  // The identifiers are left out, so any list gives the same text.
  case EMessageType::StatusChange:
    return hxc::String("StatusChange()");
  case EMessageType::ReconnectTo:
    return hxc::String("ReconnectTo(") + _text + ")";
  }
  // Reached for a type without a case, which thus shows as an empty text.
  return hxc::String();
}

// Goes through description(), so the withheld key stays out of streamed output too.
std::ostream& operator<<(std::ostream& stream, Message const& message) {
  return hxc::operator<<(stream, message.description());
}

} // namespace zdc
