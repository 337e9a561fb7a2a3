// hxt::BibtexJob: the fields of one bibliography run's request.
#include "tex/bibtex/BibtexJob.h"

#include <algorithm>

#include "tex/bibtex/ZendriBibTeXState.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> BibtexJob::safeInit(hxc::String const& path, bool traceMode,
                                                      bool statsMode) {
  _path = path;
  _traceMode = traceMode;
  _statsMode = statsMode;
  return nullptr;
}

void BibtexJob::setOutputLineLength(int32_t length) {
  // The break search needs room below the length, and the broken line must fit the buffer.
  _outputLineLength = std::clamp(length, bibtex::kMinPrintLine, bibtex::kFirstBufSize - 2);
}

} // namespace hxt
