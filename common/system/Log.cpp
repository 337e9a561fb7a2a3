// Dated log lines and the start-up redirection of hxc::cout and hxc::cerr into capped files.
#include "common/system/Log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "common/core/Time.h"
#include "common/system/AppFolders.h"
#include "common/system/CappedFileBuffer.h"

namespace hxc {

namespace {

// Sends the stream to the capped file at path with the header as its first new line, or, for
// an empty path, back to the process's own stream buffer.
void redirectStream(DiagnosticStream& stream, std::streambuf* standardBuffer, String const& path,
                    String const& header) {
  if (path.length() == 0) {
    stream.rdbuf(standardBuffer);
    stream.clear();
    return;
  }
  // A failed set-up has been reported on the standard error; the header then goes wherever the
  // stream wrote before.
  (void)setupCappedLoggerOntoFile(path, stream, kLogFileCap);
  stream << header << "\n" << std::flush;
}

} // namespace

String datedLinePrefix() {
  std::time_t const now = std::time(nullptr);
  std::tm moment{};
  char date[64] = "";
  if (gmtime_r(&now, &moment) != nullptr) {
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S +0000", &moment);
  }
  // Every thread has its own errno variable, so its address tells threads apart.
  char prefix[128];
  std::snprintf(prefix, sizeof prefix, "%s [%p] ", date, static_cast<void*>(&errno));
  return String(prefix);
}

void writeDatedLine(std::ostream& stream, String const& text) {
  stream << datedLinePrefix() << text << "\n" << std::flush;
}

String logHeaderLine() {
  return sprintF("%@: Build %i, running on '%@', os version '%@'", currentTimeAsString(),
                 static_cast<int32_t>(zendriBuildNumber()), deviceDescription(), osVersion());
}

bool redirectLogOutputToFiles(String const& outputPath, String const& errorPath) {
  String const header = logHeaderLine();
  redirectStream(cout, std::cout.rdbuf(), outputPath, header);
  redirectStream(cerr, std::cerr.rdbuf(), errorPath, header);
  return true;
}

} // namespace hxc
