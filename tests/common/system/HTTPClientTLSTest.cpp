// Tests of hxc::HTTPClient over HTTPS against a loopback server with certificates made at test
// time: a self-signed certificate is refused unless the test certificate authority names it,
// which only the test build mode allows; host names are checked even then.
//
// The build mode is decided once per process, so the cases that depend on it run in child
// processes (ChildProcessRole.h) with the environment of the mode they need.
#include <gtest/gtest.h>

#include <string>

#include "common/system/HTTPClient.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/HTTPTestSupport.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

using test::CredentialedClient;

using test::runExchange;
using test::HTTPOutcome;
using test::LoopbackHTTPServer;
using test::LoopbackReply;
using test::RecordedRequest;
using test::TLSIdentity;

// The environments of the two modes a child needs; the home folder is the parent's test home.
std::vector<std::pair<std::string, std::string>> const kTestMode = {{"HXTEST_ENVIRONMENT", "BASTEL"}};
std::vector<std::pair<std::string, std::string>> const kReleaseMode = {
    {"HXTEST_ENVIRONMENT", "none"}, {"HXTEST_XCODE_ENVIRONMENT", "no"}, {"PWD", "/somewhere"}};

TLSIdentity identityIn(std::string const& folder, std::string const& name) {
  return TLSIdentity{folder + "/" + name + ".pem", folder + "/" + name + ".key"};
}

// Outcome bits of a trusted exchange, so the parent sees which step went wrong.
constexpr int kAuthorityAccepted = 1;
constexpr int kExchangeSucceeded = 2;
constexpr int kServerGotRequest = 4;
constexpr int kRefusedAsTransportFailure = 8;

// Serves with the named certificate and fetches with that certificate as the test authority.
int trustedExchangeRole(std::string const& argument) {
  size_t const separator = argument.find('|');
  TLSIdentity const identity = identityIn(argument.substr(0, separator), argument.substr(separator + 1));
  LoopbackHTTPServer server({}, identity);
  if (!server.started()) {
    return 100;
  }
  std::shared_ptr<BaseError<>> error;
  auto client = makeShared<HTTPClient>(String(server.baseURL()), error);
  int result = 0;
  if (client->setTestCertificateAuthorityFile(String(identity.certificateFile)) == nullptr) {
    result |= kAuthorityAccepted;
  }
  HTTPOutcome const outcome =
      runExchange(client, client->createRequest(String("doc"), HTTPMethodGET, HTTPResponseFormatData, HTTPPostFormatForm));
  if (outcome.answered && outcome.response.error == nullptr && outcome.body() == "ok") {
    result |= kExchangeSucceeded;
  }
  if (outcome.answered && outcome.status() == 0 && outcome.message().starts_with("HTTP response failure: ")) {
    result |= kRefusedAsTransportFailure;
  }
  if (!server.requests().empty()) {
    result |= kServerGotRequest;
  }
  return result;
}
HXC_TEST_CHILD_ROLE_REGISTER("https-trusted-exchange", trustedExchangeRole);

// Over a trusted HTTPS connection the credentials go along, and an https redirect is followed.
int credentialsOverHTTPSRole(std::string const& folder) {
  TLSIdentity const identity = identityIn(folder, "loopback");
  LoopbackHTTPServer server(
      [](RecordedRequest const& request) {
        LoopbackReply reply;
        if (request.target.starts_with("/start")) {
          reply.status = 302;
          reply.reason = "Found";
          reply.headers.emplace_back("Location", "/landing");
        } else {
          reply.body = "landed";
        }
        return reply;
      },
      identity);
  std::shared_ptr<BaseError<>> error;
  auto client = makeShared<CredentialedClient>(String(server.baseURL()), error);
  if (!server.started() || client->setTestCertificateAuthorityFile(String(identity.certificateFile)) != nullptr) {
    return 100;
  }
  HTTPOutcome const outcome = runExchange(
      client, client->createRequest(String("start"), HTTPMethodGET, HTTPResponseFormatData, HTTPPostFormatForm));
  if (!outcome.answered || outcome.response.error != nullptr || outcome.body() != "landed") {
    return 1;
  }
  std::vector<RecordedRequest> const requests = server.requests();
  if (requests.size() != 2 || requests[0].target != "/start?session_key=s3cret" || requests[1].target != "/landing") {
    return 2;
  }
  return 0;
}
HXC_TEST_CHILD_ROLE_REGISTER("https-credentials", credentialsOverHTTPSRole);

class HTTPClientTLS : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(test::makeSelfSignedCertificate(home.root(), "loopback", "IP:127.0.0.1,DNS:localhost").has_value());
    ASSERT_TRUE(test::makeSelfSignedCertificate(home.root(), "elsewhere", "DNS:elsewhere.invalid").has_value());
  }

  test::TestHomeFolder home;
};

TEST_F(HTTPClientTLS, SelfSignedCertificateIsRefusedByDefault) {
  LoopbackHTTPServer server({}, identityIn(home.root(), "loopback"));
  ASSERT_TRUE(server.started());
  auto client = test::makeHTTPClient(server.baseURL());
  HTTPOutcome const outcome = runExchange(
      client, client->createRequest(String("doc"), HTTPMethodGET, HTTPResponseFormatData, HTTPPostFormatForm));
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.status(), 0);
  EXPECT_TRUE(outcome.message().starts_with("HTTP response failure: ")) << outcome.message();
  EXPECT_EQ(outcome.response.data, nullptr);
  EXPECT_TRUE(server.requests().empty()) << "nothing may be sent to an unverified server";
}

// Guards against a release build being talked into trusting another certificate authority.
TEST_F(HTTPClientTLS, TestCertificateAuthorityIsHonouredOnlyInTheTestBuildMode) {
  std::string const argument = home.root() + "|loopback";
  test::ChildOutcome const inTest = test::runChildRole("https-trusted-exchange", argument, kTestMode);
  ASSERT_TRUE(inTest.exited);
  EXPECT_EQ(inTest.exitCode, kAuthorityAccepted | kExchangeSucceeded | kServerGotRequest);

  test::ChildOutcome const inRelease = test::runChildRole("https-trusted-exchange", argument, kReleaseMode);
  ASSERT_TRUE(inRelease.exited);
  EXPECT_EQ(inRelease.exitCode, kRefusedAsTransportFailure);
}

// Guards against host-name verification being switched off together with the trust store.
TEST_F(HTTPClientTLS, HostNameIsVerifiedEvenWithTheTestCertificateAuthority) {
  test::ChildOutcome const outcome =
      test::runChildRole("https-trusted-exchange", home.root() + "|elsewhere", kTestMode);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, kAuthorityAccepted | kRefusedAsTransportFailure);
}

TEST_F(HTTPClientTLS, CredentialsTravelOverVerifiedHTTPSAndRedirectsToHTTPSAreFollowed) {
  test::ChildOutcome const outcome = test::runChildRole("https-credentials", home.root(), kTestMode);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);
}

} // namespace
} // namespace hxc
