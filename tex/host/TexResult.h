// hxt::TexResult: what one engine run hands back: its result code, the pages it shipped as a
// partial page-node document, its issues, the paths it looked for in vain, the saved states it
// took and the replacements for line points it passed.
//
// A plain record read directly by its users. Made and filled by the engine at the end of a run,
// then handed to the caller; the engine keeps no reference, so any thread may read it after.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/core/String.h"
#include "tex/host/StoppingPoint.h"

namespace hxt {

class FileAccessSet;
class NodeDocument;
class NodeDocumentPartial;
class SavedState;
class TexJob;
class TypesetIssue;

class TexResult {
public:
  // Requested line points the run passed without hitting them exactly, each mapped to the point
  // at the last line reached in the same file before it.
  std::map<StoppingPoint, StoppingPoint> alternativeStopPoints;
  // In the order raised.
  std::vector<std::shared_ptr<TypesetIssue>> issues;
  std::shared_ptr<TexJob> job;
  // The shipped pages with the job's revision and whether the run reached the document's end.
  std::shared_ptr<NodeDocumentPartial> partial;
  // 0: the run left through the engine's exit with exit code 0; 1: any other end.
  int32_t resultCode = 1;
  // The run ended at a fatal stop (TeX's fatal_error_stop): a fatal error, a capacity exceeded,
  // an input line too long for the buffer, an initialisation that failed, or the bounds on
  // stalled steps and pages. It ended before the document did, whether or not its transcript
  // says so in TeX's form.
  bool fatalStop = false;
  // Where a fatal stop met the engine: the file being read (as the engine opened it) and its
  // 1-based line; empty and -1 when the engine read no file then.
  hxc::String stopFile;
  int64_t stopLine = -1;
  // Ascending (the missing-file tracker's order).
  std::vector<hxc::String> failedSearchPaths;
  // Needed to draw and write the pages, also after the engine is gone.
  std::shared_ptr<FileAccessSet> fileAccessSet;
  // Keyed by the point at which each was taken.
  std::map<StoppingPoint, std::shared_ptr<SavedState>> savedStates;

  // A new document of the partial's pages alone (no partial: a document without pages). Full
  // runs show it; live runs merge the partial into their document instead.
  [[nodiscard]] std::shared_ptr<NodeDocument> createDocument() const;
};

} // namespace hxt
