// What a typesetting run needs of the project: zd::TypesetJobDocument (one document),
// zd::TypesetJobWorkspace (the project record) and zd::WorkspaceFileSet, the project's files at
// the moment a run was requested. The documents and the workspace implement the two interfaces;
// the typesetting jobs see nothing else of them.
//
// The file set is filled before the run and only read afterwards, from any thread; the
// implementations answer from any thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "common/core/Encoding.h"

namespace zd {

class TypesetJobDocument {
public:
  virtual ~TypesetJobDocument() = default;

  // The document's own path; empty when unsaved.
  [[nodiscard]] virtual hxc::String filePath() const = 0;
  // The path to typeset: the LaTeX translation beside the file for R-woven, Markdown and
  // plain-text documents, else the file itself.
  [[nodiscard]] virtual hxc::String typesetPath() const = 0;
  // The LaTeX text a Markdown or plain-text document translates to; "" for the others.
  [[nodiscard]] virtual hxc::String latexTranslation() const = 0;
  // The document's text without the platform's special characters.
  [[nodiscard]] virtual hxc::String contentsStrippedOfPlatformCharacters() const = 0;
  // Writes the LaTeX translation of a Markdown or plain-text document to its typeset path, for
  // a run that reads the disk; true when it was written or none is needed, false (the user has
  // been told why) when a file of the user's own stands there. Called on the application queue.
  [[nodiscard]] virtual bool createTexTranslation() { return true; }
  // The encoding of the file's bytes as the run is given them (the document's own, else the
  // user's setting); empty when not known, and then the user's setting.
  [[nodiscard]] virtual std::optional<hxc::PlatformEncoding> encoding() const { return std::nullopt; }
};

class TypesetJobWorkspace {
public:
  virtual ~TypesetJobWorkspace() = default;

  // True when the project has no root item on disk.
  [[nodiscard]] virtual bool unsavedWorkspace() const = 0;
  // The workspace's temporary typesetting folder, made on first use and kept.
  [[nodiscard]] virtual hxc::String temporaryTypesetPath() = 0;
  // True when the hash recorded for the path after the last clean run equals the given one.
  [[nodiscard]] virtual bool savedHashOfFileAtPathMatchesHash(hxc::String const& path,
                                                              hxc::String const& hash) const = 0;
  // Replaces every stored hash by these (path to hash), after a clean run; called on the
  // application queue. The base stores nothing.
  virtual void updateFileHashes(std::map<hxc::String, hxc::String> const& hashes) { (void)hashes; }
};

class WorkspaceFileSet {
public:
  // The documents, root first.
  void safeInit(std::shared_ptr<TypesetJobWorkspace> workspace,
                std::vector<std::shared_ptr<TypesetJobDocument>> documents);

  [[nodiscard]] std::shared_ptr<TypesetJobWorkspace> workspace() const { return _workspace; }
  // The first document; null for an empty set.
  [[nodiscard]] std::shared_ptr<TypesetJobDocument> rootDocumentCommon() const;
  [[nodiscard]] std::vector<std::shared_ptr<TypesetJobDocument>> allDocumentCommons() const { return _documents; }

private:
  std::shared_ptr<TypesetJobWorkspace> _workspace;
  std::vector<std::shared_ptr<TypesetJobDocument>> _documents;
};

} // namespace zd
