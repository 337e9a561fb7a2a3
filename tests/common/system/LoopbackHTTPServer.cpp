// The loopback HTTP/HTTPS test server of LoopbackHTTPServer.h over plain sockets and OpenSSL,
// and the making of self-signed test certificates.
#include "tests/common/system/LoopbackHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace hxc::test {

namespace {

// Only a broken client keeps a connection this long.
constexpr std::chrono::seconds kPatience{10};
constexpr size_t kLargestHead = 64 * 1024;
// A server nobody stops still stops accepting after its lifetime or this many connections.
constexpr int kMostConnections = 20000;

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

std::string trimmed(std::string const& text) {
  size_t const first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A write to a peer that has gone raises SIGPIPE on the writing thread; blocked here, the
// write just fails. Server threads only.
void blockSigpipeOnThisThread() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// One accepted connection, plain or TLS.
class Connection {
public:
  Connection(int socket, SSL_CTX* tls) : _socket(socket) {
    timeval const limit{static_cast<time_t>(kPatience.count()), 0};
    setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(_socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (tls != nullptr) {
      _ssl = SSL_new(tls);
      SSL_set_fd(_ssl, _socket);
      _ready = SSL_accept(_ssl) == 1;
    }
  }
  ~Connection() {
    if (_ssl != nullptr) {
      if (_ready) {
        SSL_shutdown(_ssl);
      }
      SSL_free(_ssl);
    }
    close(_socket);
  }
  Connection(Connection const&) = delete;
  Connection& operator=(Connection const&) = delete;

  [[nodiscard]] bool ready() const { return _ready; }

  // Some bytes onto the buffer; false at the end of the stream or on an error.
  bool readMore(std::string& buffer) {
    char chunk[16 * 1024];
    long const count = _ssl != nullptr ? SSL_read(_ssl, chunk, sizeof chunk) : recv(_socket, chunk, sizeof chunk, 0);
    if (count <= 0) {
      return false;
    }
    buffer.append(chunk, static_cast<size_t>(count));
    return true;
  }

  bool writeAll(std::string const& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      long const count = _ssl != nullptr ? SSL_write(_ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                                         : send(_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (count <= 0) {
        return false;
      }
      done += static_cast<size_t>(count);
    }
    return true;
  }

private:
  int _socket;
  SSL* _ssl = nullptr;
  bool _ready = true;
};

// Parses the request line and the header fields; false when they are malformed.
bool parseHead(std::string const& head, RecordedRequest& request) {
  size_t lineEnd = head.find("\r\n");
  std::string const requestLine = head.substr(0, lineEnd);
  size_t const firstSpace = requestLine.find(' ');
  size_t const secondSpace = requestLine.find(' ', firstSpace + 1);
  if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
    return false;
  }
  request.method = requestLine.substr(0, firstSpace);
  request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
    size_t const start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string const line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    size_t const colon = line.find(':');
    if (colon == std::string::npos) {
      return false;
    }
    request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
  }
  return true;
}

// Reads one request; false when the connection ends first or sends something malformed.
bool readRequest(Connection& connection, RecordedRequest& request) {
  std::string buffer;
  size_t headEnd = std::string::npos;
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kLargestHead || !connection.readMore(buffer)) {
      return false;
    }
  }
  if (!parseHead(buffer.substr(0, headEnd), request)) {
    return false;
  }
  size_t length = 0;
  if (auto const declared = request.header("Content-Length")) {
    length = std::stoul(*declared);
  }
  if (auto const expect = request.header("Expect"); expect && lowercase(*expect) == "100-continue") {
    connection.writeAll("HTTP/1.1 100 Continue\r\n\r\n");
  }
  std::string body = buffer.substr(headEnd + 4);
  while (body.size() < length) {
    if (!connection.readMore(body)) {
      return false;
    }
  }
  request.body = body.substr(0, length);
  return true;
}

std::string replyText(LoopbackReply const& reply) {
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
  for (auto const& [name, value] : reply.headers) {
    text += name + ": " + value + "\r\n";
  }
  text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
  return text + reply.body;
}

struct X509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

bool addExtension(X509* certificate, int nid, char const* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) {
    return false;
  }
  bool const added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

bool writePEM(std::string const& path, std::function<int(FILE*)> const& write) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    return false;
  }
  bool const written = write(file) == 1;
  return std::fclose(file) == 0 && written;
}

} // namespace

std::optional<std::string> RecordedRequest::header(std::string const& name) const {
  for (auto const& [fieldName, value] : headers) {
    if (lowercase(fieldName) == lowercase(name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::vector<std::string> RecordedRequest::headerNames() const {
  std::vector<std::string> names;
  for (auto const& field : headers) {
    names.push_back(field.first);
  }
  return names;
}

LoopbackHTTPServer::LoopbackHTTPServer(LoopbackHandler handler, std::optional<TLSIdentity> tls,
                                       std::chrono::seconds lifetime)
    : _handler(std::move(handler)), _lifetime(lifetime) {
  if (tls) {
    _tls = SSL_CTX_new(TLS_server_method());
    if (_tls == nullptr || SSL_CTX_use_certificate_file(_tls, tls->certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(_tls, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      return;
    }
  }
  int const listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener >= 0) {
      close(listener);
    }
    return;
  }
  _listener = listener;
  _port = ntohs(address.sin_port);
  _acceptThread = std::thread([this] { _acceptLoop(); });
}

LoopbackHTTPServer::~LoopbackHTTPServer() {
  stop();
  if (_listener >= 0) {
    close(_listener);
  }
  if (_tls != nullptr) {
    SSL_CTX_free(_tls);
  }
}

std::string LoopbackHTTPServer::baseURL() const {
  return std::string(_tls != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port);
}

std::vector<RecordedRequest> LoopbackHTTPServer::requests() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _requests;
}

void LoopbackHTTPServer::stop() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stopping.store(true);
    _stopped.notify_all();
  }
  if (_acceptThread.joinable()) {
    _acceptThread.join();
  }
  // No thread is added once the accept loop has ended.
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    connections.swap(_connections);
  }
  for (std::thread& connection : connections) {
    connection.join();
  }
}

void LoopbackHTTPServer::_acceptLoop() {
  blockSigpipeOnThisThread();
  auto const deadline = std::chrono::steady_clock::now() + _lifetime;
  int accepted = 0;
  while (!_stopping.load() && accepted < kMostConnections && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{_listener, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) {
      continue;
    }
    int const socket = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      continue;
    }
    ++accepted;
    std::lock_guard<std::mutex> lock(_mutex);
    _connections.emplace_back([this, socket] { _serve(socket); });
  }
}

void LoopbackHTTPServer::_serve(int socket) {
  blockSigpipeOnThisThread();
  Connection connection(socket, _tls);
  RecordedRequest request;
  if (!connection.ready() || !readRequest(connection, request)) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.push_back(request);
  }
  LoopbackReply reply;
  reply.body = "ok";
  if (_handler) {
    reply = _handler(request);
  }
  if (reply.stall) {
    std::unique_lock<std::mutex> lock(_mutex);
    _stopped.wait_for(lock, kPatience, [this] { return _stopping.load(); });
    return;
  }
  if (reply.drop) {
    return;
  }
  connection.writeAll(replyText(reply));
}

uint16_t closedLoopbackPort() {
  int const probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return 0;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  uint16_t port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe); // never listened on: a connection to it is refused
  return port;
}

std::optional<TLSIdentity> makeSelfSignedCertificate(std::string const& folder, std::string const& name,
                                                     std::string const& subjectAltNames) {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Deleter> certificate(X509_new());
  if (!key || !certificate) {
    return std::nullopt;
  }
  X509* x = certificate.get();
  uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  X509_set_version(x, 2);
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serial >> 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, key.get());
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("Loopback Test"),
                             -1, -1, 0);
  X509_set_issuer_name(x, subject);
  if (!addExtension(x, NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(x, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      !addExtension(x, NID_subject_key_identifier, "hash") ||
      !addExtension(x, NID_subject_alt_name, subjectAltNames.c_str()) || X509_sign(x, key.get(), EVP_sha256()) <= 0) {
    return std::nullopt;
  }
  TLSIdentity identity{folder + "/" + name + ".pem", folder + "/" + name + ".key"};
  if (!writePEM(identity.certificateFile, [x](FILE* file) { return PEM_write_X509(file, x); }) ||
      !writePEM(identity.keyFile, [&key](FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      })) {
    return std::nullopt;
  }
  return identity;
}

} // namespace hxc::test
