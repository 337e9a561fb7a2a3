// Tests of two-phase creation: hxc::makeShared hands the error back, hxc::make is fatal.
#include "common/core/Creation.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// Fails on a negative value, with the name as the error message, and leaves the stored value at 0.
struct Initialised {
  std::shared_ptr<hxc::BaseError<>> init(int value, hxc::String const& name) {
    if (value < 0) {
      return hxc::makeError(name);
    }
    stored = value;
    return nullptr;
  }
  int stored = 0;
};

// Both initialisers exist: the safe one must be chosen.
struct SafelyInitialised {
  // Fails on purpose, so choosing this initialiser over the other would show up as a null object.
  std::shared_ptr<hxc::BaseError<>> init() { return hxc::makeError("init called"); }
  std::shared_ptr<hxc::BaseError<>> safeInit() { return nullptr; }
};

TEST(Creation, MakeSharedClearsErrorAndReturnsObjectOnSuccess) {
  // Starts with an old error, so the later null check proves that success resets it.
  std::shared_ptr<hxc::BaseError<>> error = hxc::makeError("stale");
  std::shared_ptr<Initialised> object = hxc::makeShared<Initialised>(5, hxc::String("x"), error);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->stored, 5);
  EXPECT_EQ(error, nullptr);
  EXPECT_NE(hxc::makeShared<SafelyInitialised>(error), nullptr);
  EXPECT_EQ(error, nullptr);
}

TEST(Creation, MakeSharedReturnsNullAndErrorOnFailure) {
  std::shared_ptr<hxc::BaseError<>> error = hxc::makeError("stale");
  EXPECT_EQ(hxc::makeShared<Initialised>(-1, hxc::String("no good"), error), nullptr);
  ASSERT_NE(error, nullptr);
  // The old error is replaced by the initialiser's own, not kept or combined with it.
  EXPECT_EQ(error->message.getStdString(), "no good");
}

TEST(CreationDeathTest, MakeLogsTypeNameAndPanicsOnFailure) {
  // Anchored at both ends, so the child process may print nothing else to stderr. The type name is
  // the implementation's own spelling, hence typeid instead of a literal.
  std::string const expected = std::string("^Failed to create instance of ") +
                               typeid(Initialised).name() +
                               ": bad value\nPanic called with error: bad value\n$";
  // The panic ends the process, so the call runs in a child that must exit with code 1.
  EXPECT_EXIT((void)hxc::make<Initialised>(-1, hxc::String("bad value")),
              testing::ExitedWithCode(1), expected);
}

TEST(Creation, MakeReturnsInitialisedObject) {
  EXPECT_EQ(hxc::make<Initialised>(3, hxc::String("x"))->stored, 3);
}

} // namespace
