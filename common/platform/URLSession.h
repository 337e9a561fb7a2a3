// hxc::URLSession: our stand-in for the platform's URL session: runs HTTP and HTTPS exchanges
// through libcurl and hands each one's body bytes, status and failure to a completion handler.
//
// Each session owns a serial dispatch queue of its own (Dispatch.h), its delegate queue: every
// exchange runs there, blocking that queue's worker for the exchange's length, and its
// completion handler runs there too (never on the caller's thread or the main thread). Tasks of
// one session run one after the other; separate sessions run at the same time.
//
// Safety rules kept for every exchange:
//  1. Only http and https URLs are fetched; redirects are followed only to https, at most 10.
//  2. TLS peer and host-name verification stay on, at TLS 1.2 or later. The trust store is the
//     system's, or only the configuration's certificate-authority file when one is given (the
//     HTTP client allows that in the test build mode only).
//  3. No credentials are added by the transport: no .netrc, no cookie store; curl's own
//     authorisation is never repeated to another host after a redirect.
//  4. Loopback addresses never go through a proxy; other proxies follow the usual *_proxy
//     environment variables, as the platform follows the system's proxy settings.
//  5. A header field that could split the request (CR, LF or NUL, or a name that is not an
//     HTTP token) fails the exchange before anything is sent.
//
// States: open -> invalidated: invalidateAndCancel. An invalidated session refuses new tasks
// (their handlers get an error) and aborts the exchange in flight, if any.
// Always owned by shared pointers: a queued exchange holds its session until it has run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class Data;
class DispatchQueue;

struct URLSessionConfiguration {
  // A PEM file of the only certificate authorities trusted; empty: the system's trust store.
  String certificateAuthorityFile;
};

// One request, as the platform's mutable URL request holds it.
struct URLRequest {
  String url;
  String httpMethod = String("GET");
  // Seconds of idleness allowed: the connection must be made within it, and afterwards no
  // stretch of that length may pass without a byte moving (whole seconds, at least one). A
  // time-out that is not a positive number counts as 60 seconds.
  double timeoutInterval = 60.0;
  // Sent for every method that the caller gives it to; null: no body at all (which differs
  // from an empty body, sent with a zero length).
  std::shared_ptr<Data> httpBody;
  // In the order first added; a name is present at most once, compared without regard to
  // ASCII case.
  std::vector<std::pair<String, String>> headerFields;

  // Appends to a field already present (any case of the name), joined by a comma; otherwise
  // adds the field at the end.
  void addValue(String const& value, String const& field);
};

// What arrived from the server: the final answer after any redirects.
struct URLResponse {
  // False when the answer was not HTTP (the transport never gives such answers for the
  // protocols it accepts, but the caller still tells the cases apart).
  bool isHTTP = true;
  int32_t statusCode = 0;
  String url; // the URL of the final answer
};

class URLSession : public std::enable_shared_from_this<URLSession> {
public:
  // The body (null when none arrived), the response (null when none arrived) and the failure
  // of the transport (null when the exchange completed, whatever the status).
  using CompletionHandler = std::function<void(std::shared_ptr<Data> body, std::shared_ptr<URLResponse> response,
                                               std::shared_ptr<BaseError<>> error)>;

  URLSession() = default;
  URLSession(URLSession const&) = delete;
  URLSession& operator=(URLSession const&) = delete;

  // Keeps the configuration and makes the delegate queue. Cannot fail.
  void safeInit(URLSessionConfiguration configuration);

  // Queues the exchange on the delegate queue at once (there is no separate resume step); the
  // handler runs there exactly once. Any thread. The handler must not be empty (ignored if so).
  void dataTask(URLRequest request, CompletionHandler completionHandler);

  // Hands the error to the handler on the delegate queue without any exchange: for a request
  // its caller refuses to send, whose answer must still arrive where answers arrive.
  void failTask(std::shared_ptr<BaseError<>> error, CompletionHandler completionHandler);

  // Refuses later tasks and aborts the exchange in flight. Any thread, also from a handler.
  void invalidateAndCancel();

  // The short English reason phrase of a status code, in lower case ("not found"); a code
  // outside the known ones gets the phrase of its class ("client error"), or "unknown".
  [[nodiscard]] static String localizedStringForStatusCode(int32_t statusCode);

  // Whether the header field may go on the wire as it is (see rule 5).
  [[nodiscard]] static bool isSendableHeaderField(String const& name, String const& value);

private:
  void _perform(URLRequest const& request, CompletionHandler const& completionHandler);

  URLSessionConfiguration _configuration;
  std::shared_ptr<DispatchQueue> _delegateQueue;
  std::atomic<bool> _invalidated{false};
};

} // namespace hxc
