// The web client tests' process environment (WebTestSupport.h): made while the test program
// loads, before any test or library code decides the build mode or reads a folder.
#include <cstdlib>
#include <memory>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/web/WebTestSupport.h"

namespace zdw::test {

namespace {

struct ProcessEnvironment {
  ProcessEnvironment() {
    // No test may reach a real keyring over the session bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (auto made = hxc::test::makeSelfSignedCertificate(home.root(), "webservice", "IP:127.0.0.1")) {
      identity = *made;
    }
  }

  hxc::test::TestHomeFolder home;
  hxc::test::TLSIdentity identity;
};

ProcessEnvironment& processEnvironment() {
  static ProcessEnvironment environment;
  return environment;
}

// Made at load time, so that the build mode is the test one from the first call on.
[[maybe_unused]] ProcessEnvironment const& kMadeAtLoad = processEnvironment();

} // namespace

std::string const& WebTestEnvironment::home() { return processEnvironment().home.root(); }

hxc::test::TLSIdentity const& WebTestEnvironment::identity() { return processEnvironment().identity; }

} // namespace zdw::test
