// What the tools that open a project and typeset it (zendri-open, zendri-shot's project scene)
// share: the root's sensed traits once parsed, and the issues' kinds as they print them. The
// route itself is the core's (core/typeset/TypesetRoute.h).
#pragma once

#include <memory>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/typeset/ParseTypesetTraits.h"
#include "tex/host/TypesetIssue.h"

namespace zdtools {

// The typesetting traits of the root file's first parse, once it has ended; null before (or
// without a root). The tools wait until this answers.
inline std::shared_ptr<zd::ParseTypesetTraits> sensedRunsOfRoot(std::shared_ptr<zd::DocumentCommon> const& root) {
  auto model = root ? root->model() : nullptr;
  if (!model || !model->firstParseComplete() || !model->parseResults()) {
    return nullptr;
  }
  return zd::ParseTypesetTraits::fromParseResults(model->parseResults());
}

// The kind of a typeset issue as the tools print it.
inline char const* typesetIssueKindName(hxt::ETypesetIssueType type) {
  switch (type) {
  case hxt::kError:
    return "error";
  case hxt::kWarning:
    return "warning";
  case hxt::kSplitHairs:
    return "bad box";
  case hxt::kMissingBundle:
    return "missing bundle";
  case hxt::kFolderNotAccessible:
    return "folder not accessible";
  }
  return "issue";
}

} // namespace zdtools
