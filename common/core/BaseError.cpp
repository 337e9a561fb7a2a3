// makeError, the error output operator and panic.
#include "common/core/BaseError.h"

#include <cstdlib>
#include <ostream>

#include "common/core/Streams.h"

namespace hxc {

// Builds untyped errors, prints them and ends the process on one; a null error is accepted both as
// a cause and for printing, and shows up as a marker in the text.
std::shared_ptr<BaseError<>> makeError(String const& message) {
  auto error = std::make_shared<BaseError<>>();
  error->message = message;
  return error;
}

std::shared_ptr<BaseError<>> makeError(String const& message,
                                       std::shared_ptr<BaseError<>> cause) {
  auto error = std::make_shared<BaseError<>>();
  error->message = message;
  if (cause) {
    error->message.appendString(String(": "));
    // Only the cause's text is kept, so "load failed" around "no such file" gives "load failed: no
    // such file".
    error->message.appendString(cause->message);
  } else {
    error->message.appendString(String(": (null error passed to makeError(,))"));
  }
  return error;
}

std::ostream& operator<<(std::ostream& stream, std::shared_ptr<BaseError<>> const& error) {
  if (!error) {
    return stream << "(null error)";
  }
  return stream << error->message;
}

void panic(std::shared_ptr<BaseError<>> error) {
  // A null error is printed as "(null error)" by the operator above.
  cerr << "Panic called with error: " << error << '\n';
  cerr.flush();
  cerr.flush();
  std::exit(1);
}

} // namespace hxc
