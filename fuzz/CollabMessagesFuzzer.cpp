// Fuzz target collab-messages: bytes from the collaboration server as the client reads them: cut
// into reads of varying sizes, decoded into frames and messages, and each message's commits taken
// as a server's would be: checked against the firm queue (parent, range, replaced text, the hash of
// the text they leave) and applied when they fit, then simplified and ordered as local runs are.
// The first byte sets the size of the reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "collab/Commit.h"
#include "collab/CommitQueue.h"
#include "collab/Frame.h"
#include "collab/Message.h"

namespace {

// Whether a commit from the server fits the firm queue's head, as the client session decides.
bool collabFuzzCommitFits(zdc::CommitQueue& firm, zdc::Commit const& commit) {
  if (commit.firmRevision.empty() || commit.firmRevision.provisional ||
      !(commit.firmParentRevision == firm.headFirm()) ||
      commit.firmRevision.revision != commit.firmParentRevision.revision + 1) {
    return false;
  }
  hxc::String text = firm.headString();
  uint64_t const length = text.length();
  uint64_t const replaced = commit.replacedString.length();
  if (commit.replacementIndex < 0 || static_cast<uint64_t>(commit.replacementIndex) > length ||
      replaced > length - static_cast<uint64_t>(commit.replacementIndex) ||
      !(text.substring(static_cast<unsigned long>(commit.replacementIndex), replaced) == commit.replacedString)) {
    return false;
  }
  commit.applyToString(text);
  return zdc::documentHash(text) == commit.firmRevision.docHash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  size_t const readSize = 1 + data[0] % 64;
  auto firm = std::make_shared<zdc::CommitQueue>(nullptr, nullptr);
  zdc::FrameDecoder decoder;
  for (size_t at = 1; at < size; at += readSize) {
    decoder.appendBytes(data + at, std::min(readSize, size - at));
    for (;;) {
      zdc::Message message;
      std::shared_ptr<hxc::BaseError<>> error;
      auto const result = decoder.nextMessage(message, error);
      if (result != zdc::FrameDecoder::EResult::MessageReady) {
        break;
      }
      (void)message.description();
      for (auto const& commit : message._commits) {
        if (collabFuzzCommitFits(*firm, commit)) {
          (void)firm->addCommit(commit);
        }
        hxc::String scratch = firm->headString();
        commit.applyToString(scratch); // clamped, whatever the range
        (void)commit.inverseCommit();
      }
      std::vector<zdc::Commit> run = message._commits;
      (void)zdc::Commit::orderCommits(run);
      zdc::Commit::simplifyCommits(run);
      (void)firm->prospectiveHashForCommits(message._commits);
    }
  }
  return 0;
}
