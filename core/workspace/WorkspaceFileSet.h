// zd::WorkspaceFileSet: the documents of a project at one moment (root document first), its PDF
// item and its workspace record, handed to a typesetting job so that the job works on a stable
// set while the project goes on changing. Never changes after safeInit; safe to read anywhere.
#pragma once

#include <memory>
#include <vector>

#include "core/filesystems/FileSystemItem.h"

namespace zd {

class DocumentCommon;
class Workspace;

class WorkspaceFileSet {
public:
  void safeInit(std::shared_ptr<Workspace> const& workspace, std::shared_ptr<FileSystemItem> const& pdfItem,
                std::vector<std::shared_ptr<DocumentCommon>> const& documents);

  // The first document; null for an empty set.
  [[nodiscard]] std::shared_ptr<DocumentCommon> rootDocumentCommon() const;
  [[nodiscard]] std::vector<std::shared_ptr<DocumentCommon>> allDocumentCommons() const { return _documents; }
  [[nodiscard]] std::shared_ptr<FileSystemItem> pdfItem() const { return _pdfItem; }
  [[nodiscard]] std::shared_ptr<Workspace> workspace() const { return _workspace; }

private:
  std::vector<std::shared_ptr<DocumentCommon>> _documents;
  std::shared_ptr<FileSystemItem> _pdfItem;
  std::shared_ptr<Workspace> _workspace;
};

} // namespace zd
