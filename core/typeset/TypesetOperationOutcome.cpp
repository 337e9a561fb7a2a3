// Step outcomes and their plain logs.
#include "core/typeset/TypesetOperationOutcome.h"

namespace zd {

// Sorts a step's log into a kind by its tool, joins the log's segments into one text, and resets,
// extends or fails an outcome. A tool without a case of its own counts as TeX, so a new converter
// or index tool needs its case here.
ETypesetLogType PlainTypesetOperationLog::logType() const {
  switch (tool) {
  case TexToolDviPdf:
  case TexToolDviPs:
  case TexToolPs2Pdf:
  case TexToolDviPdfmx:
  case TexToolR: return TypesetLogTypeConverter;
  case TexToolBibtex:
  case TexToolBiber:
  case TexToolBibtex8:
  case TexToolZendriTeXBib: return TypesetLogTypeBibliography;
  case TexToolMakeindex:
  case TexToolXindy:
  case TexToolZendriTeXIndexer: return TypesetLogTypeIndex;
  default: return TypesetLogTypeTex;
  }
}

hxc::String PlainTypesetOperationLog::fullText() const {
  hxc::String text;
  for (auto const& segment : segments) {
    text.appendString(segment.text);
  }
  return text;
}

void TypesetOperationOutcome::safeInit(TexTool tool) {
  _status = TypesetOperationOutcomeStatusNotStarted;
  _bibliographyCompiledCleanly = true;
  _failureReason = hxc::String();
  // The fresh log also drops the old title and segments. The tool is set after it, because the
  // replacement puts the tool back to TexToolLatex.
  _plainLog = PlainTypesetOperationLog();
  _plainLog.tool = tool;
}

void TypesetOperationOutcome::appendToLog(hxc::String const& text) {
  _plainLog.segments.push_back({PlainTypesetOperationLogSegment::kStylePlain, text});
}

void TypesetOperationOutcome::appendBoldToLog(hxc::String const& text) {
  _plainLog.segments.push_back({PlainTypesetOperationLogSegment::kStyleEmphasised, text});
}

void TypesetOperationOutcome::failWithReason(hxc::String const& reason) {
  // Stored before the status, so a reader that sees status 3 finds the reason already written.
  _failureReason = reason;
  setStatus(TypesetOperationOutcomeStatusFailed);
}

} // namespace zd
