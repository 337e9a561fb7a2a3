// zd::documentReloadEdits (see DocumentReloadEdits.h).
#include "core/documents/DocumentReloadEdits.h"

#include "collab/DiffEngine.h"

namespace zd {

DocumentTextEdits documentReloadEdits(hxc::String const& from, hxc::String const& to, float seconds,
                                      size_t mostEdits) {
  zdc::DiffEngine engine;
  engine.timeout = seconds;
  std::u32string const before = zdc::DiffEngine::codepoints(from);
  std::u32string const after = zdc::DiffEngine::codepoints(to);
  // Each run of deletions and insertions between two equalities is one edit.
  struct Change {
    uint64_t location = 0;
    uint64_t length = 0;
    size_t insertedFrom = 0; // where its text lies in the new text
    size_t inserted = 0;
  };
  std::vector<Change> changes;
  uint64_t oldPosition = 0;
  size_t newPosition = 0;
  bool open = false;
  for (zdc::DiffSegment const& segment : engine.diff(before, after, true)) {
    size_t const size = segment.text.size();
    if (segment.operation == zdc::kDiffEqual) {
      open = false;
      oldPosition += size;
      newPosition += size;
      continue;
    }
    if (!open) {
      changes.push_back(Change{oldPosition, 0, newPosition, 0});
      open = true;
    }
    if (segment.operation == zdc::kDiffDelete) {
      changes.back().length += size;
      oldPosition += size;
    } else {
      changes.back().inserted += size;
      newPosition += size;
    }
  }
  if (changes.size() > mostEdits && !changes.empty()) {
    // Many edits cost more through the editor than one: the stretch they span, at once.
    Change const& first = changes.front();
    Change const& last = changes.back();
    Change const span{first.location, last.location + last.length - first.location, first.insertedFrom,
                      last.insertedFrom + last.inserted - first.insertedFrom};
    changes.assign(1, span);
  }
  DocumentTextEdits edits;
  edits.reserve(changes.size());
  for (Change const& change : changes) {
    edits.emplace_back(hxc::Range(static_cast<int64_t>(change.location), change.length),
                       zdc::DiffEngine::string(after.substr(change.insertedFrom, change.inserted)));
  }
  return edits;
}

} // namespace zd
