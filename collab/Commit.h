// zdc::CommitNumber, zdc::Commit and zdc::CommitSet: the unit of change of a live document and
// the numbers that place it in the document's history. Indices and lengths count code points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "common/core/Range.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace zdc {

// One point of a document's history. Revision 0 is the empty (absent) number, revision 1 the
// empty document before any commit.
class CommitNumber {
public:
  CommitNumber() = default;
  CommitNumber(uint64_t revision, uint32_t docHash, uint32_t commitHash, bool provisional)
      : revision(revision), docHash(docHash), commitHash(commitHash), provisional(provisional) {}
  // Parses the text form "revision-commitHash-docHash" with an optional trailing "p".
  explicit CommitNumber(std::string const& text);

  [[nodiscard]] bool empty() const { return revision == 0; }
  void makeInitial();
  [[nodiscard]] bool initialCommit() const { return revision == 1; }
  [[nodiscard]] bool operator==(CommitNumber const& other) const = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> deserialiseFrom(hxc::Reader& reader);
  [[nodiscard]] std::string stringRepresentation() const;
  [[nodiscard]] hxc::String description() const;

  uint64_t revision = 0;
  uint32_t docHash = 0;
  uint32_t commitHash = 0;
  bool provisional = false;
};

// The number of revision 1: the empty document.
[[nodiscard]] CommitNumber initialCommitNumber();

class Commit : public hxc::JSONSerialisable {
public:
  Commit() = default;
  Commit(Commit const&) = default;
  Commit& operator=(Commit const&) = default;
  Commit(Commit&&) = default;
  Commit& operator=(Commit&&) = default;
  virtual ~Commit() = default;

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  [[nodiscard]] bool nullCommit() const { return replacedString == replacementString; }
  [[nodiscard]] bool validCommit() const { return !thisRevision().empty(); }
  [[nodiscard]] CommitNumber const& thisRevision() const {
    return firmRevision.empty() ? provisionalRevision : firmRevision;
  }
  [[nodiscard]] hxc::Range replacedRange() const {
    return hxc::Range(replacementIndex, replacedString.length());
  }
  [[nodiscard]] bool isChildOf(Commit const& other) const;
  void applyToString(hxc::String& text) const;
  [[nodiscard]] Commit inverseCommit() const;
  [[nodiscard]] bool operator!=(Commit const& other) const;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> deserialiseFrom(hxc::Reader& reader);
  [[nodiscard]] hxc::String description() const;

  // Simplification and ordering of runs (CommitSimplify.cpp).
  bool trimCommit();
  bool absorbFollowingCommit(Commit const& following, bool checkParentage);
  bool internalLeftRightPass(Commit& other, bool checkLength) const;
  bool internalRightLeftPass(Commit& other, bool checkLength) const;
  static bool orderCommits(std::vector<Commit>& commits);
  static void simplifyCommits(std::vector<Commit>& commits);

  CommitNumber firmParentRevision;
  CommitNumber provisionalParentRevision;
  CommitNumber firmRevision;
  CommitNumber provisionalRevision;
  int64_t replacementIndex = 0;
  hxc::String replacementString;
  hxc::String replacedString;
  int64_t date = 0;
};

class CommitSet : public hxc::JSONSerialisable, public hxc::BaseObservable<> {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  std::vector<Commit> commits;
};

// The document hash of a text: the code points folded by h = (h * 0x811C9DC5) ^ c from 0.
[[nodiscard]] uint32_t documentHash(hxc::String const& text);

} // namespace zdc
