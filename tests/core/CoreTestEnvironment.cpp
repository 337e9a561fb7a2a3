// The application core's tests run in the test build mode, with HOME, TMPDIR and the XDG folders
// in a private folder for the whole run, so that no test reads or writes the user's settings.
#include <gtest/gtest.h>

#include <memory>

#include "tests/common/system/TestHomeFolder.h"

namespace {

class CoreTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override { _home = std::make_unique<hxc::test::TestHomeFolder>(); }
  void TearDown() override { _home.reset(); }

private:
  std::unique_ptr<hxc::test::TestHomeFolder> _home;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CoreTestEnvironment);

} // namespace
