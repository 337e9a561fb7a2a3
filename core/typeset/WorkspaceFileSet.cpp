// The project's files as a run sees them.
#include "core/typeset/WorkspaceFileSet.h"

namespace zd {

void WorkspaceFileSet::safeInit(std::shared_ptr<TypesetJobWorkspace> workspace,
                                std::vector<std::shared_ptr<TypesetJobDocument>> documents) {
  _workspace = std::move(workspace);
  _documents = std::move(documents);
}

std::shared_ptr<TypesetJobDocument> WorkspaceFileSet::rootDocumentCommon() const {
  return _documents.empty() ? nullptr : _documents.front();
}

} // namespace zd
