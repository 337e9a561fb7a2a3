// The commit side of zdc::ClientSessionImpl: local edits into provisional commits, sending
// them, merging the server's commits and heads into the history (each firm commit checked
// before it is stored), replaying them into the editor, and conflicts with their resolution.
#include <algorithm>

#include "collab/ClientSessionImpl.h"
#include "common/core/Streams.h"

namespace zdc {

// The commit goes into a one-element list because checkHashConsistency renumbers its argument in
// place, and that renumbered copy is what enters the buffer. A null commit counts as accepted
// without being stored, and a mismatch leaves the buffer as it was.
EClientSessionCommitResult ClientSessionImpl::commit(Commit const& commit) {
  if (commit.nullCommit()) {
    return EClientSessionCommitResult::Accepted;
  }
  std::vector<Commit> list{commit};
  if (!checkHashConsistency(list, true)) {
    return EClientSessionCommitResult::HashMismatch;
  }
  if (!list.front().nullCommit()) {
    _commitBuffer->addCommit(list.front());
  }
  return EClientSessionCommitResult::Accepted;
}

// Rewrites the numbers of the given commits into one provisional chain that starts at the buffer's
// head, then tests the text they lead to. With a head at revision 7, two commits become 7 to 8 and
// 8 to 9. Only the last commit's claimed hash is compared. againstBuffer selects the queue whose
// text the hash is computed from; the numbering starts at the buffer's head either way.
bool ClientSessionImpl::checkHashConsistency(std::vector<Commit>& commits, bool againstBuffer) {
  if (commits.empty()) {
    return true;
  }
  CommitNumber h = _commitBuffer->head();
  for (auto& commit : commits) {
    commit.firmParentRevision = CommitNumber();
    commit.firmRevision = CommitNumber();
    commit.provisionalParentRevision = h;
    h.provisional = true;
    h.revision += 1;
    // The claimed hash must be read before provisionalRevision is overwritten below. It is all
    // that survives of the caller's numbers, and the final comparison relies on it.
    h.docHash = commit.provisionalRevision.docHash;
    commit.provisionalRevision = h;
  }
  uint32_t const prospective = againstBuffer ? _commitBuffer->prospectiveHashForCommits(commits)
                                             : _firmQueue->prospectiveHashForCommits(commits);
  return prospective == commits.back().provisionalRevision.docHash;
}

// Turns the buffered edits into as few provisional commits as simplifyCommits yields and numbers
// them afresh on top of the provisional queue. Methods that read or send the provisional queue
// call this first, so that the newest local edits are included.
void ClientSessionImpl::flushCommitBuffer() {
  if (_commitBuffer->size() == 0) {
    return;
  }
  std::vector<Commit> copies = _commitBuffer->commits();
  // The buffer's own numbers no longer apply once edits are merged, so all copies get one shared
  // number here; the real ones are assigned in the loop below.
  for (auto& copy : copies) {
    copy.provisionalRevision = CommitNumber(2, 0, 0, true);
  }
  Commit::simplifyCommits(copies);
  for (auto const& simplified : copies) {
    Commit next;
    next.replacementIndex = simplified.replacementIndex;
    next.replacedString = simplified.replacedString;
    next.replacementString = simplified.replacementString;
    next.date = simplified.date;
    // The head is read again on each turn because the previous addCommit moved it: from revision
    // 4, two edits become 5 and 6. The hash is computed from the text after the edit, which is
    // what the receiving side compares.
    CommitNumber const head = _provisionalQueue->head();
    hxc::String text = _provisionalQueue->headString();
    next.applyToString(text);
    next.provisionalParentRevision = head;
    next.provisionalRevision = CommitNumber(head.revision + 1, documentHash(text), _clientId, true);
    if (!_provisionalQueue->addCommit(next)) {
      // Not stored, not sent: the local storage refused it and the edit cannot be kept.
      hxc::cerr << "ClientSessionImpl::flushCommitBuffer: a local commit could not be stored" << std::endl;
      // Later edits are positioned in a text that already contains this one, so they cannot be
      // added without it.
      break;
    }
  }
  (void)_commitBuffer->flushQueue();
}

// While a conflict is open nothing is sent; the conflict is tried again instead. Otherwise the
// buffer is flushed first, so that the message covers edits made up to now.
void ClientSessionImpl::syncQueue() {
  if (_conflictState != 0) {
    tryDoConflict();
    return;
  }
  flushCommitBuffer();
  if (_provisionalQueue->size() == 0) {
    _raise(EClientSessionEvent::AllCommitsConfirmed);
    return;
  }
  sendMessageDownConnector(_provisionalQueue->messageForQueue());
}

void ClientSessionImpl::_requestHistory(uint64_t first, uint64_t last) {
  // The wish is recorded even when no request can go out now. If 11 to 20 is pending and 25
  // becomes wanted, receiveCommitsFromServer asks for 21 to 25 once the head has reached 20.
  _historyWantedUpTo = std::max(_historyWantedUpTo, last);
  if (_historyRequestPending || !_connectionState) {
    return;
  }
  // Set before sending: a send that fails drops the connection, and that clears the flag again.
  _historyRequestPending = true;
  Message request;
  request._type = EMessageType::GetCommits;
  request._firstCommitNumberInteger = first;
  request._lastCommitNumberInteger = std::max(last, _historyWantedUpTo);
  sendMessageDownConnector(request);
}

bool ClientSessionImpl::_firmCommitFits(Commit const& commit) {
  // Before: it follows the firm head and names text that is there.
  if (commit.firmRevision.empty() || commit.firmRevision.provisional ||
      !(commit.firmParentRevision == _firmQueue->headFirm()) ||
      commit.firmRevision.revision != commit.firmParentRevision.revision + 1) {
    return false;
  }
  hxc::String text = _firmQueue->headString();
  uint64_t const length = text.length();
  uint64_t const replacedLength = commit.replacedString.length();
  // The index is compared with the length first, so the unsigned subtraction cannot wrap. In a
  // text of length 10, index 8 with 3 replaced characters is refused (3 > 2), while index 10 with
  // nothing replaced is an append and passes.
  if (commit.replacementIndex < 0 || static_cast<uint64_t>(commit.replacementIndex) > length ||
      replacedLength > length - static_cast<uint64_t>(commit.replacementIndex)) {
    return false;
  }
  if (!(text.substring(static_cast<unsigned long>(commit.replacementIndex), replacedLength) ==
        commit.replacedString)) {
    return false;
  }
  // After: the text it leaves has the hash it claims.
  commit.applyToString(text);
  return documentHash(text) == commit.firmRevision.docHash;
}

// Stores each fitting commit in the firm queue and collects in toApply what the editor needs. The
// editor is updated once, after the loop, and events are held until all state is settled.
void ClientSessionImpl::receiveCommitsFromServer(std::vector<Commit> commits) {
  if (commits.empty()) {
    return;
  }
  _holdEvents();
  uint64_t const provisionalBefore = _provisionalQueue->size();
  std::vector<Commit> toApply;
  bool progressed = false;
  for (auto const& c : commits) {
    // A commit already stored is skipped, so overlapping answers do no harm.
    if (_firmQueue->findCommitNumber(c.firmRevision) != _firmQueue->end()) {
      continue;
    }
    if (!_firmCommitFits(c)) {
      uint64_t const headRevision = _firmQueue->headFirm().revision;
      // A newer commit that does not fit points to a gap: with the head at 10 and commit 13
      // arriving, 11 to 13 is requested. Further commits of the batch that do not fit only extend
      // the wanted range while that request is pending.
      if (!c.firmRevision.empty() && c.firmRevision.revision > headRevision) {
        hxc::cerr << "ClientSessionImpl::receiveCommitsFromServer: incoherent queue detected" << std::endl;
        _requestHistory(headRevision + 1, c.firmRevision.revision);
      } else {
        hxc::cerr << "ClientSessionImpl::receiveCommitsFromServer: a commit that does not fit the history was "
                     "ignored: "
                  << c.description() << std::endl;
      }
      continue;
    }
    if (!_firmQueue->addCommit(c)) {
      hxc::cerr << "ClientSessionImpl::receiveCommitsFromServer: a firm commit could not be stored" << std::endl;
      // The commits after this one name it as their ancestor and could not fit without it.
      break;
    }
    progressed = true;
    // Without unconfirmed local commits the editor shows the firm text, so the commit can be
    // applied to it directly.
    if (_provisionalQueue->size() == 0) {
      toApply.push_back(c);
      continue;
    }
    // With local commits outstanding, the editor is left alone until every one of them is found in
    // the firm queue. Then the local commits are undone, newest first, and the firm ones since
    // their base are replayed. With base 5, locals A and B, and firm 6=A, 7=X, 8=B, the editor
    // gets undo B, undo A, 6, 7, 8.
    bool allConfirmed = true;
    for (auto const& local : _provisionalQueue->commits()) {
      if (_firmQueue->findCommit(local) == _firmQueue->end()) {
        allConfirmed = false;
        break;
      }
    }
    if (!allConfirmed) {
      continue;
    }
    auto const& locals = _provisionalQueue->commits();
    for (auto it = locals.rbegin(); it != locals.rend(); ++it) {
      toApply.push_back(it->inverseCommit());
    }
    CommitNumber const base = _provisionalQueue->queueProvisionalParent();
    auto position = _firmQueue->begin();
    // An initial base means the local commits began on the empty document, so replay starts at the
    // first firm commit; otherwise it starts one past the base.
    if (!base.initialCommit()) {
      position = _firmQueue->findCommitNumber(base);
      if (position != _firmQueue->end()) {
        position.index += 1;
      }
    }
    if (position != _firmQueue->end()) {
      for (auto index = static_cast<size_t>(position.index); index < _firmQueue->size(); ++index) {
        toApply.push_back(_firmQueue->commits()[index]);
      }
    }
    (void)_provisionalQueue->flushQueue();
  }
  applyCommitsToEditor(toApply);
  // Only a commit that was stored closes the open history request; the remaining wanted range is
  // then asked for from the new head.
  if (progressed) {
    _historyRequestPending = false;
    uint64_t const headRevision = _firmQueue->headFirm().revision;
    if (_historyWantedUpTo > headRevision) {
      _requestHistory(headRevision + 1, _historyWantedUpTo);
    }
  }
  // The commit that a waiting conflict needs may just have arrived.
  if (_conflictState == 1) {
    tryDoConflict();
  }
  if (!_caughtUpReported && !_firstServerHead.empty() &&
      _firmQueue->headFirm().revision >= _firstServerHead.revision) {
    _caughtUpReported = true;
    _raise(EClientSessionEvent::CaughtUp);
  }
  // Reported only when this call emptied the queue, not when it was empty before.
  if (provisionalBefore > 0 && _provisionalQueue->size() == 0) {
    _raise(EClientSessionEvent::AllCommitsConfirmed);
  }
  _deliverEvents();
}

void ClientSessionImpl::applyCommitsToEditor(std::vector<Commit> commits) {
  if (commits.empty()) {
    return;
  }
  Commit::simplifyCommits(commits);
  // Simplification may leave nothing, and the delegate is not called with an empty list.
  if (commits.empty()) {
    return;
  }
  if (auto delegate = _delegate()) {
    delegate->applyCommits(commits);
  }
}

void ClientSessionImpl::receiveDocumentHeadFromServer(CommitNumber const& head) {
  if (head.empty()) {
    return;
  }
  _holdEvents();
  if (_firstServerHead.empty()) {
    _firstServerHead = head;
    _raise(EClientSessionEvent::FirstHeadReceived);
    if (!_caughtUpReported && head.revision <= _firmQueue->headFirm().revision) {
      _caughtUpReported = true;
      _raise(EClientSessionEvent::CaughtUp);
    }
  }
  if (!(_firmQueue->head() == head)) {
    uint64_t const firmRevision = _firmQueue->headFirm().revision;
    // The server is behind what was stored as firm, for example 9 against 12. The whole history
    // becomes provisional again and the server's head becomes the conflict commit to reach. The
    // number is set only if that conversion succeeded.
    if (firmRevision > head.revision) {
      if (makeCommitHistoryProvisional()) {
        _conflictCommitNumber = head;
        tryDoConflict();
      }
    } else {
      _requestHistory(_firmQueue->head().revision + 1, head.revision);
    }
  }
  _deliverEvents();
}

void ClientSessionImpl::receiveUIMessageFromServer(EUIMessageType type, hxc::String const& text) {
  if (auto delegate = _delegate()) {
    delegate->handleUIMessage(type, text);
  }
}

// Moves all firm commits, followed by the provisional ones, into the provisional queue. They are
// copied first because both queues are emptied, and in this order because the local commits build
// on the firm ones. A false result means staging failed before either queue was touched.
bool ClientSessionImpl::makeCommitHistoryProvisional() {
  std::vector<Commit> copies = _firmQueue->commits();
  copies.insert(copies.end(), _provisionalQueue->commits().begin(), _provisionalQueue->commits().end());
  if (auto error = _storageContainer->stageChanges()) {
    hxc::cerr << "ClientSessionImpl::makeCommitHistoryProvisional: the history could not be staged: "
              << error->message << std::endl;
    return false;
  }
  (void)_provisionalQueue->flushQueue();
  (void)_firmQueue->flushQueue();
  // Re-added while staged, so that the staged history that is committed holds them all.
  for (auto const& commit : copies) {
    (void)_provisionalQueue->addCommit(commit);
  }
  if (auto error = _storageContainer->commitStagedChanges()) {
    hxc::cerr << "ClientSessionImpl::makeCommitHistoryProvisional: the staged history could not be committed: "
              << error->message << std::endl;
  }
  return true;
}

// _conflictState is 0 without a conflict, 1 while the history up to the conflict commit is still
// being fetched, and 2 once the delegate has been asked to merge. In state 2 further calls do
// nothing, so one conflict leads to one doMerge.
void ClientSessionImpl::tryDoConflict() {
  if (_conflictState == 2 || _conflictCommitNumber.empty()) {
    return;
  }
  _conflictState = 1;
  // A server whose history is empty names the empty document, which no stored commit carries:
  // an empty firm history has reached it.
  bool const reached = _firmQueue->findCommitNumber(_conflictCommitNumber) != _firmQueue->end() ||
                       (_conflictCommitNumber.initialCommit() && _firmQueue->size() == 0);
  if (!reached) {
    if (_conflictCommitNumber.revision > _firmQueue->headFirm().revision) {
      _requestHistory(_firmQueue->head().revision + 1, _conflictCommitNumber.revision);
    } else if (_firmQueue->size() == 0) {
      _requestHistory(0, _conflictCommitNumber.revision);
    }
    return;
  }
  // Set before the call, because a delegate that resolves at once goes through
  // resolveConflictWith, which puts the state back to 0.
  _conflictState = 2;
  if (auto delegate = _delegate()) {
    delegate->doMerge();
  }
}

// Replaces all unconfirmed local commits with the merged ones, which are checked against the firm
// text. Both error returns come before _conflictState is reset, so the conflict stays open and
// another resolution can be tried.
EClientSessionCommitResult ClientSessionImpl::resolveConflictWith(std::vector<Commit> commits) {
  (void)_commitBuffer->flushQueue();
  if (!checkHashConsistency(commits, false)) {
    return EClientSessionCommitResult::HashMismatch;
  }
  if (auto error = _storageContainer->stageChanges()) {
    hxc::cerr << "ClientSessionImpl::resolveConflictWith: the history could not be staged: " << error->message
              << std::endl;
    return EClientSessionCommitResult::StorageFailed;
  }
  // Must be cleared before syncQueue below, which would otherwise retry the conflict instead of
  // sending.
  _conflictState = 0;
  _conflictCommitNumber = CommitNumber();
  (void)_provisionalQueue->flushQueue();
  for (auto const& commit : commits) {
    if (!commit.nullCommit()) {
      (void)_commitBuffer->addCommit(commit);
    }
  }
  // Flushed while the storage is staged, so that dropping the old local commits and adding the
  // merged ones are committed together.
  flushCommitBuffer();
  if (auto error = _storageContainer->commitStagedChanges()) {
    hxc::cerr << "ClientSessionImpl::resolveConflictWith: the staged history could not be committed: "
              << error->message << std::endl;
  }
  _holdEvents();
  forceSessionToOverwriteEditor();
  syncQueue();
  // Commits and heads that arrived in state 2 were ignored, so the head is asked for again to find
  // out what was missed.
  Message request;
  request._type = EMessageType::GetDocumentHead;
  sendMessageDownConnector(request);
  _deliverEvents();
  return EClientSessionCommitResult::Accepted;
}

// Hands the delegate the full text rather than edits, so the result does not depend on what the
// editor held before.
void ClientSessionImpl::forceSessionToOverwriteEditor() {
  flushCommitBuffer();
  if (auto delegate = _delegate()) {
    delegate->setEditorString(_provisionalQueue->headString());
  }
}

// The flush moves buffered edits to the provisional queue; the firm text returned here does not
// include them, unlike currentProvisionalString.
hxc::String ClientSessionImpl::currentFirmString() {
  flushCommitBuffer();
  return _firmQueue->headString();
}

hxc::String ClientSessionImpl::currentProvisionalString() {
  flushCommitBuffer();
  return _provisionalQueue->headString();
}

} // namespace zdc
