// A small HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests, plain or over TLS, that
// records every request it receives (method, target, header fields in arrival order, body
// bytes) and answers each through a handler the test gives. Also: a loopback port with nothing
// listening, and self-signed certificates made at test time.
//
// One request per connection (the answer says "Connection: close"). An accept thread on a
// port chosen by the system (bound to port 0) and one thread per connection; the destructor
// stops and joins them all. Accepting also ends by itself after five minutes or 20,000
// connections. A stalled answer holds its connection until the server stops (or
// the patience runs out). The recorded requests may be read from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace hxc::test {

struct RecordedRequest {
  std::string method;
  std::string target; // path and query, exactly as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first field of that name (ASCII case ignored), if any.
  [[nodiscard]] std::optional<std::string> header(std::string const& name) const;
  // The names of the fields, in arrival order.
  [[nodiscard]] std::vector<std::string> headerNames() const;
};

struct LoopbackReply {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool stall = false; // never answer; keep the connection open until the server stops
  bool drop = false;  // close the connection at once without answering
};

using LoopbackHandler = std::function<LoopbackReply(RecordedRequest const&)>;

struct TLSIdentity {
  std::string certificateFile; // PEM
  std::string keyFile;         // PEM
};

class LoopbackHTTPServer {
public:
  // Starts listening at once; started() says whether that worked. Without a handler every
  // request gets 200 "OK" with the body "ok". Accepting ends by itself after the lifetime.
  explicit LoopbackHTTPServer(LoopbackHandler handler = {}, std::optional<TLSIdentity> tls = std::nullopt,
                              std::chrono::seconds lifetime = std::chrono::minutes(5));
  ~LoopbackHTTPServer();
  LoopbackHTTPServer(LoopbackHTTPServer const&) = delete;
  LoopbackHTTPServer& operator=(LoopbackHTTPServer const&) = delete;

  [[nodiscard]] bool started() const { return _listener >= 0; }
  [[nodiscard]] uint16_t port() const { return _port; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", without a trailing "/".
  [[nodiscard]] std::string baseURL() const;
  [[nodiscard]] std::vector<RecordedRequest> requests();
  // Stops accepting, releases stalled answers and joins every thread. Idempotent.
  void stop();

private:
  void _acceptLoop();
  void _serve(int socket);

  LoopbackHandler _handler;
  std::chrono::seconds _lifetime;
  SSL_CTX* _tls = nullptr;
  int _listener = -1;
  uint16_t _port = 0;
  std::atomic<bool> _stopping{false};
  std::thread _acceptThread;
  std::mutex _mutex;
  std::condition_variable _stopped; // signalled under _mutex when _stopping becomes true
  std::vector<RecordedRequest> _requests; // guarded by _mutex
  std::vector<std::thread> _connections;  // guarded by _mutex
};

// A port on 127.0.0.1 where nothing listens (bound, then closed); 0 when none was found.
[[nodiscard]] uint16_t closedLoopbackPort();

// Writes a new self-signed certificate (EC P-256, SHA-256, valid from an hour ago for a day,
// marked as a certificate authority so it can stand as its own trust anchor) and its key to
// "<name>.pem" and "<name>.key" in the folder. subjectAltNames as OpenSSL writes them
// ("IP:127.0.0.1", "DNS:other.invalid"). Nullopt on failure.
[[nodiscard]] std::optional<TLSIdentity> makeSelfSignedCertificate(std::string const& folder, std::string const& name,
                                                                  std::string const& subjectAltNames);

} // namespace hxc::test
