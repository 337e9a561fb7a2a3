// hxc::BaseError: the error value of the whole library (a message, optionally a result code),
// always passed as a shared pointer where null means success; makeError builds one and panic
// stops the process.
//
// Errors are immutable once built and may be handed between threads freely.
#pragma once

#include <iosfwd>
#include <memory>
#include <type_traits>

#include "common/core/Streams.h"
#include "common/core/String.h"

namespace hxc {

template <typename... ErrorCode>
class BaseError;

// The untyped form: only the message.
template <>
class BaseError<> {
public:
  String message;
};

// The typed form: the message and one result code of the enumeration.
template <typename ErrorCode>
class BaseError<ErrorCode> {
  static_assert(std::is_enum_v<ErrorCode>, "the result code of an error is an enumeration");

public:
  String message;
  ErrorCode code{};
};

[[nodiscard]] std::shared_ptr<BaseError<>> makeError(String const& message);
// The message, ": " and the cause's message; a null cause is marked in the text instead.
[[nodiscard]] std::shared_ptr<BaseError<>> makeError(String const& message,
                                                     std::shared_ptr<BaseError<>> cause);

// A typed error: built like the untyped form, then given its code.
template <typename ErrorCode>
  requires std::is_enum_v<ErrorCode>
[[nodiscard]] std::shared_ptr<BaseError<ErrorCode>> makeError(String const& message,
                                                              ErrorCode code) {
  auto error = std::make_shared<BaseError<ErrorCode>>();
  error->message = message;
  error->code = code;
  return error;
}

// Writes the message only: no prefix, no newline. A null error writes "(null error)".
std::ostream& operator<<(std::ostream& stream, std::shared_ptr<BaseError<>> const& error);

template <typename ErrorCode>
std::ostream& operator<<(std::ostream& stream, std::shared_ptr<BaseError<ErrorCode>> const& error) {
  if (!error) {
    return stream << "(null error)";
  }
  return stream << error->message;
}

// Writes "Panic called with error: " and the message to hxc::cerr, then exits with status 1.
[[noreturn]] void panic(std::shared_ptr<BaseError<>> error);

} // namespace hxc
