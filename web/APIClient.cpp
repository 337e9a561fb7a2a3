// zdw::APIClient of APIClient.h.
#include "web/APIClient.h"

#include "common/core/Streams.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/ProcessEnvironment.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "common/system/ServerTable.h"
#include "web/APIRequest.h"
#include "web/Credentials.h"

namespace zdw {

namespace {

using StringParameter = std::pair<hxc::String, hxc::String>;

bool namesAccount(std::shared_ptr<Credentials> const& credentials) {
  return credentials && (credentials->username.length() > 0 || credentials->email.length() > 0);
}

} // namespace

std::shared_ptr<hxc::BaseError<>> APIClient::init(std::shared_ptr<hxc::ConnectivityProvider> connectivity,
                                                  hxc::String const& baseURL) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _credentials = nullptr;
  }
  _connectivity = std::move(connectivity);
  if (!_connectivity) {
    return hxc::makeError("Connectivity provider is nil.");
  }
  if (baseURL.length() == 0) {
    return hxc::makeError("Base URL for Vaneth API requests is empty.");
  }
  if (auto error = hxc::HTTPClient::init(baseURL.stringByAppendingPathComponent(hxc::String(kAPIPath)))) {
    return error;
  }
  _submissionQueue = hxc::QueueManager::createQueue();
  std::lock_guard<std::mutex> lock(_mutex);
  _gateOpen = false;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> APIClient::updateCredentials(std::shared_ptr<Credentials> credentials) {
  std::lock_guard<std::mutex> lock(_mutex);
  bool const real = credentials && !credentials->arePseudo();
  _credentials = std::move(credentials);
  if (real && !_gateOpen) {
    _gateOpen = true;
    _gateOpened.notify_all();
  } else if (!namesAccount(_credentials)) {
    // No account left to wait for (its secret could not be read, or the user signed out): the
    // held requests go now, without a secret, instead of each waiting out the limit in turn.
    _gateOpened.notify_all();
  }
  return nullptr;
}

std::shared_ptr<Credentials> APIClient::credentials() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _credentials;
}

bool APIClient::credentialsGateIsOpen() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _gateOpen;
}

void APIClient::setCredentialsWaitLimit(std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> lock(_mutex);
  _waitLimit = limit;
}

std::shared_ptr<APIRequest> APIClient::createRequest(hxc::EHTTPMethod method, EAPIVerb verb) const {
  auto request = std::make_shared<APIRequest>();
  request->safeInit(method, verb);
  return request;
}

std::shared_ptr<hxc::BaseError<>> APIClient::submit(std::shared_ptr<APIRequest> const& request) {
  if (!request) {
    return hxc::makeError("APIClient::submit: the request may not be null.");
  }
  if (hxc::usingLocalhostServers() && _connectivity->connectionStatus() == hxc::ConnectivityProvider::kOffline) {
    return hxc::makeError("Currently offline.");
  }
  auto self = std::static_pointer_cast<APIClient>(shared_from_this());
  _submissionQueue->dispatch([self, request] { self->_submitOnQueue(request); });
  return nullptr;
}

void APIClient::_submitOnQueue(std::shared_ptr<APIRequest> const& request) {
  if (namesAccount(credentials()) && !_waitAtGate()) {
    hxc::HTTPRequest::Response refused;
    refused.error = hxc::makeHTTPError(0, hxc::String("Timed out waiting for the account's credentials; the request "
                                                      "was not sent."));
    request->handleResponse(std::move(refused));
    return;
  }
  if (auto error = hxc::HTTPClient::submitRequest(request)) {
    hxc::cerr << "Failed to submit API request: " << error->message << '\n';
    hxc::cerr.flush();
  }
}

bool APIClient::_waitAtGate() {
  std::unique_lock<std::mutex> lock(_mutex);
  return _gateOpened.wait_for(lock, _waitLimit, [this] { return _gateOpen || !namesAccount(_credentials); });
}

std::shared_ptr<hxc::HTTPRequest::ParameterSet> APIClient::adjustedQueryParametersForRequest(
    std::shared_ptr<hxc::HTTPRequest> const& request) {
  auto parameters = hxc::HTTPClient::adjustedQueryParametersForRequest(request);
  parameters->add(StringParameter(hxc::String("client_version"), hxc::String(kClientVersion)));
  parameters->add(StringParameter(hxc::String("computer_name"), hxc::computerName()));
  auto const held = credentials();
  if (!held) {
    return parameters;
  }
  if (held->username.length() > 0) {
    parameters->add(StringParameter(usernameKey(), held->username));
  } else if (held->email.length() > 0) {
    parameters->add(StringParameter(emailKey(), held->email));
  }
  return parameters;
}

std::shared_ptr<hxc::HTTPRequest::ParameterSet> APIClient::credentialQueryParametersForRequest(
    std::shared_ptr<hxc::HTTPRequest> const&) {
  std::shared_ptr<Credentials> held;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // The gate was passed on the submission queue; a request that did not have to wait there
    // (no account named then) gets no secret if the gate is still closed now.
    if (!_gateOpen) {
      return nullptr;
    }
    held = _credentials;
  }
  if (!namesAccount(held)) {
    return nullptr;
  }
  auto secret = std::make_shared<hxc::HTTPRequest::ParameterSet>();
  secret->safeInit();
  if (held->sessionKey.length() > 0) {
    secret->add(StringParameter(hxc::String("session_key"), held->sessionKey));
  } else {
    secret->add(StringParameter(passwordKey(), held->password));
  }
  return secret;
}

} // namespace zdw
