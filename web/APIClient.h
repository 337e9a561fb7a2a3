// zdw::APIClient: the one path to the web service's REST API (version 3). Turns an API verb into
// an HTTP request below "<base URL>/api/3", labels every request with the client version and the
// computer's name, names the account and adds its secret when credentials are known, and sends
// requests in the order of their submit calls.
//
// Query parameters the client adds (strings; a parameter the request carries itself wins):
//   "client_version" = "3", "computer_name";
//   with credentials: "username", else "email" (neither when both are empty);
//   with an account named and the gate open: "session_key", else "password". The secret is
//   added only to https URLs (hxc::HTTPClient::credentialQueryParametersForRequest), so it is
//   never sent in the clear.
//
// The credentials gate:
//   closed -> open: updateCredentials with real (not pseudo) credentials. Never closes again.
// A request that names an account waits at the gate before it is handed on, so it never goes
// out with pseudo credentials that cannot authenticate it; while it waits, later requests wait
// behind it. A wait longer than the credentials wait limit fails that request with
// "Timed out waiting for the account's credentials; the request was not sent." (HTTP status 0)
// and the next one is looked at, so a keychain that never answers cannot block the client for
// ever.
//
// Threads: every public method from any thread. A request passes through the client's
// submission queue (where it waits at the gate) and then the HTTP client's queue (where its URL
// and query are assembled); its callbacks run on the URL session's thread. The credentials are
// replaced as a whole under a mutex and read as a snapshot. Always owned by shared pointers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "common/system/HTTPClient.h"
#include "common/system/HTTPRequest.h"
#include "web/APIVerb.h"

namespace hxc {
class ConnectivityProvider;
class Queue;
} // namespace hxc

namespace zdw {

class APIRequest;
class Credentials;

class APIClient : public hxc::HTTPClient {
public:
  static constexpr char const* kAPIPath = "api/3";
  static constexpr char const* kClientVersion = "3";
  static constexpr std::chrono::milliseconds kDefaultCredentialsWaitLimit{120000};

  [[nodiscard]] static hxc::String usernameKey() { return hxc::String("username"); }
  [[nodiscard]] static hxc::String emailKey() { return hxc::String("email"); }
  [[nodiscard]] static hxc::String passwordKey() { return hxc::String("password"); }

  // Errors: "Connectivity provider is nil.", "Base URL for Vaneth API requests is empty.", and
  // the base client's, unchanged. Closes the gate.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<hxc::ConnectivityProvider> connectivity,
                                                      hxc::String const& baseURL);

  // Replaces the credentials (null allowed); real ones open the gate. Always null.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> updateCredentials(std::shared_ptr<Credentials> credentials);
  [[nodiscard]] std::shared_ptr<Credentials> credentials() const;
  [[nodiscard]] bool credentialsGateIsOpen() const;
  [[nodiscard]] std::shared_ptr<hxc::ConnectivityProvider> connectivityProvider() const { return _connectivity; }

  // How long one request may wait at the closed gate.
  void setCredentialsWaitLimit(std::chrono::milliseconds limit);

  // A new request with safeInit(method, verb) already run.
  [[nodiscard]] std::shared_ptr<APIRequest> createRequest(hxc::EHTTPMethod method, EAPIVerb verb) const;

  // Hands the request to the submission queue and answers null; "Currently offline." when the
  // servers are local and the network is down. Outcomes arrive through the request's callbacks.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> submit(std::shared_ptr<APIRequest> const& request);

  [[nodiscard]] std::shared_ptr<hxc::HTTPRequest::ParameterSet> adjustedQueryParametersForRequest(
      std::shared_ptr<hxc::HTTPRequest> const& request) override;
  [[nodiscard]] std::shared_ptr<hxc::HTTPRequest::ParameterSet> credentialQueryParametersForRequest(
      std::shared_ptr<hxc::HTTPRequest> const& request) override;

private:
  // True once the gate is open; false when the limit passed first.
  [[nodiscard]] bool _waitAtGate();
  void _submitOnQueue(std::shared_ptr<APIRequest> const& request);

  std::shared_ptr<hxc::ConnectivityProvider> _connectivity;
  std::shared_ptr<hxc::Queue> _submissionQueue;

  mutable std::mutex _mutex;
  std::condition_variable _gateOpened; // signalled under _mutex when _gateOpen becomes true
  std::shared_ptr<Credentials> _credentials;   // guarded by _mutex
  bool _gateOpen = false;                      // guarded by _mutex; never goes back to false
  std::chrono::milliseconds _waitLimit = kDefaultCredentialsWaitLimit; // guarded by _mutex
};

} // namespace zdw
