// Tests of zdc::Message and the frame codec: layouts, round trips of every type, descriptions,
// and malformed input (truncations, hostile lengths and counts, random mutations) refused
// without a crash.
#include <gtest/gtest.h>

#include <random>

#include "collab/Frame.h"
#include "collab/Message.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc {
namespace {

using test::CollabVectorReader;
using test::CollabVectorWriter;

// Builds eleven sample messages of different types and drives them through Frame::encode,
// FrameDecoder and Message's own serialiseTo and deserialiseFrom, checking exact sizes, round
// trips and refusals. The encoded samples are joined into one stream, which is cut into pieces or
// mutated. The decoder keeps its buffer between calls, so a test appends bytes and then calls
// nextMessage until it stops answering MessageReady. Several tests pick samples by position (0, 2,
// 5, 6 and 10), so a new sample belongs at the end of the list.
std::vector<Message> messageFrameSamples() {
  std::vector<Message> samples;
  Message commits;
  commits._type = EMessageType::Commits;
  commits._commits.push_back(test::collabMakeCommit(2, "a", test::collabStringFromCodepoints(U"\U0001F600b")));
  commits._commits.back().firmRevision = CommitNumber(3, 4, 5, false);
  commits._commits.push_back(test::collabMakeCommit(0, "", "z"));
  samples.push_back(commits);
  Message head;
  head._type = EMessageType::DocumentHead;
  head._lastCommitNumber = CommitNumber(9, 8, 7, false);
  samples.push_back(head);
  Message getCommits;
  getCommits._type = EMessageType::GetCommits;
  getCommits._firstCommitNumberInteger = 2;
  // The largest 64-bit value must survive the trip and print in full: a field narrowed or made
  // signed on the way would show up in the description as something other than
  // 18446744073709551615.
  getCommits._lastCommitNumberInteger = UINT64_MAX;
  samples.push_back(getCommits);
  Message getHead;
  getHead._type = EMessageType::GetDocumentHead;
  samples.push_back(getHead);
  Message conflict = head;
  conflict._type = EMessageType::Conflict;
  samples.push_back(conflict);
  Message handshake;
  handshake._type = EMessageType::ClientHandshake;
  handshake._protocolVersion = 2;
  handshake._text = "zdc/v1/42";
  handshake._text2 = "secret-key";
  handshake._clientIdentifier = 0xDEADBEEF;
  samples.push_back(handshake);
  Message serverHandshake;
  serverHandshake._type = EMessageType::ServerHandshake;
  serverHandshake._protocolVersion = 2;
  serverHandshake._status = 1;
  samples.push_back(serverHandshake);
  Message panic = head;
  panic._type = EMessageType::Panic;
  samples.push_back(panic);
  Message ui;
  ui._type = EMessageType::UIMessage;
  ui._text = test::collabStringFromCodepoints(U"Hello \U0001D11E");
  ui._status = 3;
  samples.push_back(ui);
  Message status;
  status._type = EMessageType::StatusChange;
  status._userIdentifiers = {1, 2, 0xFFFFFFFF};
  samples.push_back(status);
  Message reconnect;
  reconnect._type = EMessageType::ReconnectTo;
  reconnect._text = "collab2.example";
  samples.push_back(reconnect);
  return samples;
}

// Compares through description() first, then the fields that the description leaves out: the
// access key in _text2, which is withheld, and the user identifiers, since StatusChange prints as
// "StatusChange()". A failed ASSERT here leaves this helper only, not the calling test.
void expectSameMessage(Message const& a, Message const& b) {
  ASSERT_EQ(a._type, b._type);
  EXPECT_EQ(a.description(), b.description());
  EXPECT_EQ(a._text2, b._text2);
  EXPECT_EQ(a._userIdentifiers, b._userIdentifiers);
  ASSERT_EQ(a._commits.size(), b._commits.size());
  for (size_t i = 0; i < a._commits.size(); ++i) {
    EXPECT_FALSE(a._commits[i] != b._commits[i]);
  }
}

TEST(MessageFrame, WorkedLayouts) {
  Message getHead;
  getHead._type = EMessageType::GetDocumentHead;
  // A commit is put into a message whose type has no use for it. The frame must still be 12 bytes,
  // 8 of little-endian length that counts itself and 4 of type, so the type alone decides which
  // fields are written.
  getHead._commits.push_back(Commit());
  std::vector<uint8_t> frame;
  ASSERT_EQ(Frame::encode(getHead, frame), nullptr);
  EXPECT_EQ(frame, (std::vector<uint8_t>{12, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}));

  Message handshake;
  handshake._type = EMessageType::ClientHandshake;
  handshake._text = "abc";
  handshake._text2 = "de";
  ASSERT_EQ(Frame::encode(handshake, frame), nullptr);
  // A character takes 4 bytes, so "abc" adds 12 and "de" adds 8, 53 in all. The fixed 33 are the
  // frame length (8), the type (4), the two string counts (8 each) and 5 for the version and the
  // client identifier.
  EXPECT_EQ(frame.size(), 33u + 4 * 3 + 4 * 2);
  EXPECT_EQ(frame[0], 33u + 4 * 3 + 4 * 2);

  Message status;
  status._type = EMessageType::StatusChange;
  status._userIdentifiers = {7, 8};
  ASSERT_EQ(Frame::encode(status, frame), nullptr);
  // 8 bytes of length, 4 of type and 8 of count come before the identifiers at 4 bytes each, so
  // two users make 28. The total is below 256, which is why looking at the first length byte is
  // enough.
  EXPECT_EQ(frame[0], 20u + 4 * 2);
  EXPECT_EQ(status.description(), "StatusChange()");

  Message empty;
  CollabVectorWriter writer;
  ASSERT_EQ(empty.serialiseTo(writer), nullptr);
  // serialiseTo writes no frame length; that is added by Frame::encode. The 12 bytes of a default
  // message are the 4 type bytes and an 8-byte commit count of zero.
  EXPECT_EQ(writer.bytes.size(), 12u);
}

TEST(MessageFrame, RoundTripsOfEveryTypeThroughSplitStream) {
  auto samples = messageFrameSamples();
  std::vector<uint8_t> stream;
  for (auto const& sample : samples) {
    std::vector<uint8_t> frame;
    ASSERT_EQ(Frame::encode(sample, frame), nullptr);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  // Deliver in pieces of every size from 1 to 40 bytes.
  for (size_t piece = 1; piece <= 40; ++piece) {
    FrameDecoder decoder;
    std::vector<Message> received;
    for (size_t at = 0; at < stream.size(); at += piece) {
      // The last piece may be shorter than the others, so its size is capped by what is left of
      // the stream; otherwise the append would read past its end.
      decoder.appendBytes(stream.data() + at, std::min(piece, stream.size() - at));
      Message message;
      std::shared_ptr<hxc::BaseError<>> error;
      FrameDecoder::EResult result;
      // One piece can complete more than one frame: at 40 bytes it can hold a whole 12-byte
      // GetDocumentHead and parts of its neighbours. The loop therefore drains the decoder before
      // the next append.
      while ((result = decoder.nextMessage(message, error)) == FrameDecoder::EResult::MessageReady) {
        received.push_back(message);
      }
      // Between pieces the decoder must ask for more; Malformed here would mean that it took a
      // frame cut short by the delivery for a broken one.
      ASSERT_EQ(result, FrameDecoder::EResult::NeedMoreBytes);
    }
    ASSERT_EQ(received.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      expectSameMessage(received[i], samples[i]);
    }
    EXPECT_EQ(decoder.bufferedBytes(), 0u);
  }
}

TEST(MessageFrame, DescriptionsWithholdTheAccessKey) {
  auto samples = messageFrameSamples();
  // The version is printed as the character U+0002, not as the digit 2, and 0xDEADBEEF comes out
  // in unsigned decimal as 3735928559.
  EXPECT_EQ(samples[5].description(), hxc::String("ClientHandshake(") + test::collabStringFromCodepoints(U"\x02") +
                                          ", zdc/v1/42, <access key withheld>, 3735928559)");
  EXPECT_EQ(samples[6].description(),
            hxc::String("ServerHandshake(") + test::collabStringFromCodepoints(U"\x02") + ", " +
                test::collabStringFromCodepoints(U"\x01") + ")");
  EXPECT_EQ(samples[2].description(), "GetCommits (2, 18446744073709551615)");
  EXPECT_EQ(samples[10].description(), "ReconnectTo(collab2.example)");
  Message unknown;
  unknown._type = static_cast<EMessageType>(11);
  EXPECT_EQ(unknown.description(), "");
}

TEST(MessageFrame, ReadingEdgeCases) {
  // Type 11: the four type bytes and nothing more.
  Message unknown;
  unknown._text = "kept";
  CollabVectorReader typeOnly({11, 0, 0, 0});
  ASSERT_EQ(unknown.deserialiseFrom(typeOnly), nullptr);
  // An unknown type is not an error at this level: the number is kept as read, and the other
  // fields keep what they held before the call.
  EXPECT_EQ(static_cast<uint32_t>(unknown._type), 11u);
  EXPECT_EQ(unknown._text, "kept");

  // A handshake cut inside the access key.
  CollabVectorWriter writer;
  ASSERT_EQ(messageFrameSamples()[5].serialiseTo(writer), nullptr);
  // Ten bytes are more than the 4-byte client identifier but fewer than that plus the key's 40
  // bytes (ten characters of 4), so the cut ends inside the key and the error must name _text2.
  writer.bytes.resize(writer.bytes.size() - 10);
  CollabVectorReader cut(writer.bytes);
  Message handshake;
  auto error = handshake.deserialiseFrom(cut);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.hasPrefix("Message::deserialiseFrom: error deserialising _text2: "));

  // Reading replaces lists rather than appending to them.
  Message commits = messageFrameSamples()[0];
  CollabVectorWriter commitsWriter;
  ASSERT_EQ(commits.serialiseTo(commitsWriter), nullptr);
  CollabVectorReader commitsReader(commitsWriter.bytes);
  // The target already holds the two commits that are read into it, so appending would leave four.
  ASSERT_EQ(commits.deserialiseFrom(commitsReader), nullptr);
  EXPECT_EQ(commits._commits.size(), 2u);
}

TEST(MessageFrame, HostileFramesAreRefused) {
  struct HostileFrame {
    char const* name;
    std::vector<uint8_t> bytes;
  };
  // The numbers are little-endian. A length of 1, 0, 0, 1 is 2^24 + 1, or 16777217, and a count
  // whose top byte is 16 is 2^60. The first five cases deliver just the 8 length bytes, so the
  // decoder has to refuse on the length alone instead of waiting for a body. In the last case two
  // characters need 8 bytes where the frame has 4 left, although the buffer holds more.
  std::vector<HostileFrame> const cases = {
      {"length below the header", {7, 0, 0, 0, 0, 0, 0, 0}},
      {"length zero", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"length without a type", {8, 0, 0, 0, 0, 0, 0, 0}},
      {"length above the cap", {1, 0, 0, 1, 0, 0, 0, 0}},
      {"length of 2^64 - 1", {255, 255, 255, 255, 255, 255, 255, 255}},
      // A Commits message claiming 2^60 commits in a 20-byte frame.
      {"commit count beyond the bytes", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      // A StatusChange claiming three users with room for one.
      {"user count beyond the bytes", {24, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      // A ReconnectTo whose string runs into the next frame's bytes.
      {"string past its frame",
       {24, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 65, 0, 0, 0,
        12, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}},
  };
  for (auto const& each : cases) {
    FrameDecoder decoder;
    decoder.appendBytes(each.bytes.data(), each.bytes.size());
    Message message;
    std::shared_ptr<hxc::BaseError<>> error;
    EXPECT_EQ(decoder.nextMessage(message, error), FrameDecoder::EResult::Malformed) << each.name;
    EXPECT_NE(error, nullptr) << each.name;
    // Once refused, the stream stays refused.
    EXPECT_EQ(decoder.nextMessage(message, error), FrameDecoder::EResult::Malformed) << each.name;
  }
}

// A mutation driver over valid frames: flipped, dropped and inserted bytes must end in a
// message, a wait for more bytes or a refusal, never a crash or unbounded memory.
TEST(MessageFrame, MutatedStreamsNeverCrash) {
  auto samples = messageFrameSamples();
  std::vector<uint8_t> stream;
  for (auto const& sample : samples) {
    std::vector<uint8_t> frame;
    ASSERT_EQ(Frame::encode(sample, frame), nullptr);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  // The fixed seed repeats the same mutations on each run with the same standard library, so a
  // failing round can be reproduced. The distributions may give other values under another
  // library.
  std::mt19937 random(43);
  for (int round = 0; round < 4000; ++round) {
    std::vector<uint8_t> mutated = stream;
    std::uniform_int_distribution<int> mutationCount(1, 4);
    for (int m = mutationCount(random); m > 0 && !mutated.empty(); --m) {
      // The range is rebuilt for each mutation because erasing and inserting change the size. The
      // loop's empty() test keeps size() - 1 from wrapping round to a huge position.
      std::uniform_int_distribution<size_t> position(0, mutated.size() - 1);
      size_t const at = position(random);
      switch (random() % 3) {
      case 0:
        mutated[at] = static_cast<uint8_t>(random());
        break;
      case 1:
        mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      default:
        // Inserts before an existing byte, so the stream grows at its front or inside but never
        // past its last byte.
        mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
        break;
      }
    }
    FrameDecoder decoder;
    decoder.appendBytes(mutated.data(), mutated.size());
    Message message;
    std::shared_ptr<hxc::BaseError<>> error;
    int steps = 0;
    while (decoder.nextMessage(message, error) == FrameDecoder::EResult::MessageReady) {
      // The stream starts with eleven frames and gets at most four mutations, so 100 messages are
      // far out of reach unless the decoder reports one without consuming its bytes. Where the
      // loop ends, waiting and refusing are both accepted.
      ASSERT_LT(++steps, 100);
    }
  }
}

} // namespace
} // namespace zdc
