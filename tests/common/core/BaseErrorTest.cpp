// Tests of hxc::BaseError, makeError's message composition, the output operator and panic.
#include "common/core/BaseError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The tests check how hxc::makeError joins a message with its cause, how a typed error carries a
// code, what the output operator prints and how panic ends the process. Errors are held by
// shared_ptr, and messageOf dereferences that pointer, so it needs a non-null error.
enum class ETestResult { Ok = 0, NotFound = 7 };

std::string messageOf(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error->message.getStdString();
}

TEST(BaseError, MakeErrorComposesMessageWithCause) {
  struct Case {
    char const* message;
    std::shared_ptr<hxc::BaseError<>> cause;
    char const* expected;
  };
  // A null cause still adds a colon and a placeholder, while leaving the cause out, as the "plain"
  // check below does, adds neither. Nesting works because the inner call has already composed
  // "middle: inner" before the outer one prefixes it.
  Case const cases[] = {
      {"M", hxc::makeError("N"), "M: N"},
      {"", hxc::makeError("N"), ": N"},
      {"M", nullptr, "M: (null error passed to makeError(,))"},
      {"outer", hxc::makeError("middle", hxc::makeError("inner")), "outer: middle: inner"},
      {"\xC3\xA9t\xC3\xA9", hxc::makeError("\xE2\x82\xAC"), "\xC3\xA9t\xC3\xA9: \xE2\x82\xAC"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(messageOf(hxc::makeError(c.message, c.cause)), c.expected);
  }
  EXPECT_EQ(messageOf(hxc::makeError("plain")), "plain");
}

TEST(BaseError, TypedErrorCarriesCodeBesideMessage) {
  std::shared_ptr<hxc::BaseError<ETestResult>> error =
      hxc::makeError("missing", ETestResult::NotFound);
  EXPECT_EQ(error->code, ETestResult::NotFound);
  EXPECT_EQ(error->message.getStdString(), "missing");
  std::ostringstream out;
  out << error;
  EXPECT_EQ(out.str(), "missing");
}

TEST(BaseError, OutputOperatorWritesOnlyTheMessage) {
  std::ostringstream out;
  out << hxc::makeError("a", hxc::makeError("b"));
  EXPECT_EQ(out.str(), "a: b");
  // A null error is outside the contract; it must still not crash.
  std::ostringstream nullOut;
  nullOut << std::shared_ptr<hxc::BaseError<>>();
  EXPECT_EQ(nullOut.str(), "(null error)");
}

TEST(BaseErrorDeathTest, PanicWritesLineAndExitsWithStatusOne) {
  // The death test runs panic in a child process and matches its standard error, so the exit does
  // not end the test run.
  EXPECT_EXIT(hxc::panic(hxc::makeError("it broke")), testing::ExitedWithCode(1),
              "^Panic called with error: it broke\n$");
}

} // namespace
