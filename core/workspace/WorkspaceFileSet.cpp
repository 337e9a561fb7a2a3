/*
 * Copies the caller's document list but shares the documents themselves, so later additions to
 * that list do not show here while edits inside a document do.
 */
#include "core/workspace/WorkspaceFileSet.h"

namespace zd {

void WorkspaceFileSet::safeInit(std::shared_ptr<Workspace> const& workspace,
                                std::shared_ptr<FileSystemItem> const& pdfItem,
                                std::vector<std::shared_ptr<DocumentCommon>> const& documents) {
  _workspace = workspace;
  _pdfItem = pdfItem;
  _documents = documents;
}

std::shared_ptr<DocumentCommon> WorkspaceFileSet::rootDocumentCommon() const {
  return _documents.empty() ? nullptr : _documents.front();
}

} // namespace zd
