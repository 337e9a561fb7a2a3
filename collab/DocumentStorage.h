// zdc::DocumentStorage and its shared zdc::DocumentStorage::Metadata: the on-disk history of a
// live document, one JSON file per commit in the document's folder (the firm history) or its
// "unsynced" subfolder (the local commits), and the staging that rewrites a history so that a
// crash at any moment leaves the old history or the new one, never a mixture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collab/Commit.h"
#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"

namespace zdc {

class DocumentStorage {
public:
  class Metadata : public hxc::JSONSerialisable {
  public:
    static constexpr char const* kUnsyncedDirectoryName = "unsynced";
    static constexpr char const* kStagingDirectoryExtension = "staged";
    static constexpr char const* kCommittedStagingDirectoryExtension = "staged.committed";

    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(int64_t id, hxc::String const& accessKey,
                                                        hxc::String const& directory);
    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> update(int64_t id, hxc::String const& accessKey,
                                                          hxc::String const& directory);
    [[nodiscard]] int64_t Id();
    [[nodiscard]] hxc::String accessKey();
    [[nodiscard]] hxc::String deprecatedDocumentPathId();

    std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
        std::shared_ptr<hxc::JSONObject> const& json) override;

    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> stage();
    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> commitStagedChanges();
    // Finishes a commit of staged changes that an earlier run left half done. The caller holds
    // the lock, or the storages are not yet shared.
    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> mergeCommittedStagedChangesIfNecessary();
    // The folder in which a storage works now; made when missing. The caller holds the lock.
    [[nodiscard]] hxc::String _directory(bool unsynced);

    [[nodiscard]] int64_t created();
    [[nodiscard]] int64_t archived();
    [[nodiscard]] bool isStaging();

  private:
    friend class DocumentStorage;

    int64_t _id = 0;
    hxc::String _accessKey;
    int64_t _created = 0;
    int64_t _archived = 0;
    hxc::String _directoryPath;
    hxc::String _currentDirectory;
    bool _staging = false;
    std::mutex _lock;
  };

  static constexpr char const* kMetaFilename = "_meta.json";
  static constexpr char const* kArchiveDirectoryName = "_archive";
  static constexpr char const* kIntermediatesDirectoryName = "_intermediates";
  static constexpr char const* kCommitSetFilename = "commits.json";

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<Metadata> const& metadata,
                                                      bool checkMetadataFile, bool checkAccessKey,
                                                      bool unsynced);
  [[nodiscard]] hxc::String metadataFile();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> readAllCommits();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> insertCommit(Commit const& commit);
  [[nodiscard]] Commit commitWithCommitNumber(CommitNumber const& number) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseCommit(Commit const& commit);
  [[nodiscard]] hxc::String _commitFilePath(Commit const& commit);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> eraseWhileRunningBlockOnSuccess(
      std::function<void()> const& block);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _erase();

  [[nodiscard]] std::shared_ptr<Metadata> const& metadata() const { return _metadata; }
  [[nodiscard]] bool unsynced() const { return _unsynced; }

  // Test hook: called with the name of each step of writing and staging once it is done on
  // disk ("commit written", "staging copied", "staging renamed", "main deleted", "merged"), so
  // that tests can end the process there and check what a reopen finds.
  static void setStepHookForTesting(std::function<void(char const* step)> hook);

  std::vector<Commit> commits;

private:
  static void _reachedStep(char const* step);

  std::shared_ptr<Metadata> _metadata;
  bool _unsynced = false;
};

} // namespace zdc
