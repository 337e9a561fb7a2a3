// zdui::appkit::PrintSystem over CUPS, opened with the dynamic loader.
#include "platform/appkit/PrintSystem.h"

#include <dlfcn.h>

#include <QFile>

#include <mutex>
#include <string>
#include <vector>

#include "platform/appkit/StringBridge.h"

namespace zdui::appkit {

namespace {

// CUPS's option record (cups_option_t) and the two calls used, as its header declares them.
struct PrintSystemOption {
  // Both members are pointers to writable characters, so the strings behind an option must be
  // writable buffers that outlive the print call.
  char* name;
  char* value;
};
using PrintSystemPrintFile = int (*)(char const* name, char const* filename, char const* title, int numberOfOptions,
                                     PrintSystemOption* options);
using PrintSystemLastError = char const* (*)();

// A null printFile means that printing cannot be used, and problem then holds the reason.
// lastError may be null on its own, so callers test it separately.
struct PrintSystemLibrary {
  PrintSystemPrintFile printFile = nullptr;
  PrintSystemLastError lastError = nullptr;
  std::string problem;
};

// The load is tried once per process and its outcome kept, so a failed load is reported again on
// later calls and not retried. The handle is never closed, because the function pointers need the
// library to stay mapped.
PrintSystemLibrary const& printSystemLibrary() {
  static PrintSystemLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      char const* why = dlerror();
      library.problem = why != nullptr ? why : "libcups.so.2 cannot be loaded";
      return;
    }
    library.printFile = reinterpret_cast<PrintSystemPrintFile>(dlsym(handle, "cupsPrintFile"));
    library.lastError = reinterpret_cast<PrintSystemLastError>(dlsym(handle, "cupsLastErrorString"));
    if (library.printFile == nullptr) {
      library.problem = "libcups.so.2 has no cupsPrintFile";
    }
  });
  return library;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> PrintSystem::printPDFFile(QString const& printer, QString const& path,
                                                            PrintJobOptions const& options) {
  PrintSystemLibrary const& library = printSystemLibrary();
  if (library.printFile == nullptr) {
    return hxc::makeError(hxc::String("The print system is not available: ") + hxc::String(library.problem));
  }
  // Copies below one are raised to one, so 0 is sent as "1". A duplex value other than 1 or 2
  // prints one-sided.
  std::vector<std::pair<std::string, std::string>> values{
      {"copies", std::to_string(options.copies < 1 ? 1 : options.copies)},
      {"collate", options.collate ? "true" : "false"},
      {"sides", options.duplex == 1 ? "two-sided-long-edge" : options.duplex == 2 ? "two-sided-short-edge" : "one-sided"},
  };
  // These records point into the strings of values, so values must not grow or go away before
  // printFile returns.
  std::vector<PrintSystemOption> cupsOptions;
  for (auto& [name, value] : values) {
    cupsOptions.push_back({name.data(), value.data()});
  }
  QByteArray const destination = printer.toUtf8();
  // The path takes the encoding of local file names, while the printer and the title go as UTF-8.
  QByteArray const file = QFile::encodeName(path);
  QByteArray const title = options.title.toUtf8();
  int const job = library.printFile(destination.constData(), file.constData(), title.constData(),
                                    static_cast<int>(cupsOptions.size()), cupsOptions.data());
  // cupsPrintFile answers the job's number, and 0 when it fails.
  if (job <= 0) {
    char const* why = library.lastError != nullptr ? library.lastError() : nullptr;
    return hxc::makeError(hxc::String("The printer ") + toHXString(printer) + hxc::String(" refused the job: ") +
                          hxc::String(why != nullptr ? why : "unknown reason"));
  }
  return nullptr;
}

} // namespace zdui::appkit
