#include "collab/SecureTransportConnector.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/core/Streams.h"

namespace zdc {

std::vector<uint8_t> SecureTransportConnector::derOfPEM(std::string const& pem) {
  std::vector<uint8_t> der;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) {
    return der;
  }
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!certificate) {
    return der;
  }
  int const length = i2d_X509(certificate, nullptr);
  if (length > 0) {
    der.resize(static_cast<size_t>(length));
    unsigned char* out = der.data();
    i2d_X509(certificate, &out);
  }
  X509_free(certificate);
  return der;
}

SecureTransportConnector::SecureTransportConnector(int fd, std::string pinnedCertificatePEM)
    : _fd(fd), _pinned(derOfPEM(pinnedCertificatePEM)) {
  std::lock_guard lock(_tlsLock);
  _context = SSL_CTX_new(TLS_client_method());
  if (_context) {
    SSL_CTX_set_min_proto_version(_context, TLS1_2_VERSION);
    // Trust is decided by the pinned certificate alone; a mismatch ends the handshake.
    SSL_CTX_set_verify(_context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(
        _context, [](X509_STORE_CTX* store, void* argument) { return _verifyCertificate(store, argument); }, this);
    _ssl = SSL_new(_context);
  }
  if (_ssl) {
    _incoming = BIO_new(BIO_s_mem());
    _outgoing = BIO_new(BIO_s_mem());
  }
  if (!_ssl || !_incoming || !_outgoing) {
    // The memory buffers are this connector's I/O functions.
    hxc::cerr << "Problem setting io functions" << std::endl;
    BIO_free(_incoming);
    BIO_free(_outgoing);
    _incoming = _outgoing = nullptr;
    _open = false;
    return;
  }
  SSL_set_bio(_ssl, _incoming, _outgoing);
  SSL_set_connect_state(_ssl);
}

SecureTransportConnector::~SecureTransportConnector() {
  if (_ssl) {
    SSL_free(_ssl);
  }
  if (_context) {
    SSL_CTX_free(_context);
  }
  if (_fd >= 0) {
    ::close(_fd);
  }
}

int SecureTransportConnector::_verifyCertificate(void* storeContext, void* argument) {
  auto* self = static_cast<SecureTransportConnector*>(argument);
  auto* store = static_cast<X509_STORE_CTX*>(storeContext);
  self->_certificateChecked = true;
  // The chain as the server sent it; its first certificate alone decides.
  STACK_OF(X509)* const chain = X509_STORE_CTX_get0_untrusted(store);
  int const count = chain ? sk_X509_num(chain) : 0;
  if (count != 1) {
    hxc::cerr << "Error in SSLHandshake in clientHandShake(): wrong number of certificates (" << count << ")."
              << std::endl;
  }
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (!leaf || self->_pinned.empty()) {
    self->_certificateRefused = true;
    return 0;
  }
  int const length = i2d_X509(leaf, nullptr);
  if (length <= 0 || static_cast<size_t>(length) != self->_pinned.size()) {
    self->_certificateRefused = true;
    return 0;
  }
  std::vector<uint8_t> der(static_cast<size_t>(length));
  unsigned char* out = der.data();
  i2d_X509(leaf, &out);
  self->_certificateRefused = der != self->_pinned;
  return self->_certificateRefused ? 0 : 1;
}

bool SecureTransportConnector::socketIsOpen() {
  return _open.load();
}

void SecureTransportConnector::implementCloseSocket() {
  // Shut down rather than closed here, so that a read blocked on another thread ends and the
  // descriptor is not reused under it; the destructor closes it.
  _open = false;
  ::shutdown(_fd, SHUT_RDWR);
}

bool SecureTransportConnector::_flushOutgoingLocked() {
  uint8_t buffer[16384];
  for (;;) {
    int const pending = BIO_read(_outgoing, buffer, sizeof buffer);
    if (pending <= 0) {
      return true;
    }
    int done = 0;
    while (done < pending) {
      ssize_t const n = ::send(_fd, buffer + done, static_cast<size_t>(pending - done), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        if (n < 0 && errno != EPIPE && errno != ECONNRESET) {
          hxc::cerr << "Unknown error in write " << errno << std::endl;
        }
        return false;
      }
      done += static_cast<int>(n);
    }
  }
}

// Reads once from the socket into the TLS input; a timeout of -1 waits without limit.
bool SecureTransportConnector::_receiveIntoTLS(int timeoutMilliseconds) {
  if (timeoutMilliseconds >= 0) {
    pollfd entry{_fd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, timeoutMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      return false;
    }
  }
  uint8_t buffer[Connector::kReadSize];
  ssize_t n;
  do {
    n = ::recv(_fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0 && errno != ENOENT && errno != EBADF && errno != ECONNRESET) {
      hxc::cerr << "Unknown error " << errno << std::endl;
    }
    return false;
  }
  std::lock_guard lock(_tlsLock);
  return BIO_write(_incoming, buffer, static_cast<int>(n)) == n;
}

// The handshake runs as one pass here, so its failures are told by where they happened: before
// the server's certificate was looked at ("part 1"), or after it was taken ("part 3"). A
// certificate other than the pinned one is refused without a word. The number is OpenSSL's
// error kind, or kHandshakeWouldBlock when the server sent no more bytes.
void SecureTransportConnector::_reportHandshakeFailure(int error) const {
  if (_certificateRefused) {
    return;
  }
  hxc::cerr << "Error with SSLHandshake in clientHandshake() part " << (_certificateChecked ? 3 : 1) << " " << error
            << std::endl;
}

bool SecureTransportConnector::clientHandShake() {
  if (!_ssl || !socketIsOpen()) {
    return false;
  }
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHandshakeTimeoutSeconds);
  for (;;) {
    int result;
    int error;
    {
      std::lock_guard lock(_tlsLock);
      result = SSL_do_handshake(_ssl);
      error = SSL_get_error(_ssl, result);
      if (!_flushOutgoingLocked()) {
        _reportHandshakeFailure(kHandshakeClosedAbort);
        return false;
      }
    }
    if (result == 1) {
      std::lock_guard lock(_tlsLock);
      _handshaken = true;
      return true;
    }
    if (error != SSL_ERROR_WANT_READ) {
      _reportHandshakeFailure(error);
      ERR_clear_error();
      return false;
    }
    auto const left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !_receiveIntoTLS(static_cast<int>(left))) {
      _reportHandshakeFailure(kHandshakeWouldBlock);
      return false;
    }
  }
}

int64_t SecureTransportConnector::writeData(uint8_t const* bytes, uint64_t length) {
  std::lock_guard lock(_tlsLock);
  if (!_handshaken || !socketIsOpen()) {
    return -2;
  }
  uint64_t done = 0;
  while (done < length) {
    int const chunk = static_cast<int>(std::min<uint64_t>(length - done, 1 << 20));
    int const written = SSL_write(_ssl, bytes + done, chunk);
    if (written <= 0) {
      ERR_clear_error();
      return -2;
    }
    done += static_cast<uint64_t>(written);
    if (!_flushOutgoingLocked()) {
      return -2;
    }
  }
  return static_cast<int64_t>(done);
}

int64_t SecureTransportConnector::readData(uint8_t* buffer, uint64_t capacity) {
  for (;;) {
    {
      std::lock_guard lock(_tlsLock);
      if (!_handshaken) {
        return -1;
      }
      int const read = SSL_read(_ssl, buffer, static_cast<int>(std::min<uint64_t>(capacity, 1 << 20)));
      if (read > 0) {
        return read;
      }
      int const error = SSL_get_error(_ssl, read);
      bool const flushed = _flushOutgoingLocked();
      if (error != SSL_ERROR_WANT_READ || !flushed) {
        ERR_clear_error();
        return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
      }
    }
    // The blocking socket read happens without the TLS lock, so that writes go on meanwhile.
    if (!_receiveIntoTLS(-1)) {
      return 0;
    }
  }
}

namespace {

std::mutex& secureTransportPinLock() {
  static std::mutex lock;
  return lock;
}

std::string& secureTransportPinnedPEM() {
  static std::string pem;
  return pem;
}

std::function<std::shared_ptr<ConnectorProvider>()>& secureTransportProviderFactory() {
  static std::function<std::shared_ptr<ConnectorProvider>()> factory;
  return factory;
}

} // namespace

void ConnectorProvider::setProviderFactoryForTesting(std::function<std::shared_ptr<ConnectorProvider>()> factory) {
  std::lock_guard lock(secureTransportPinLock());
  secureTransportProviderFactory() = std::move(factory);
}

void SecureTransportConnectorProvider::setPinnedCertificate(std::string pem) {
  std::lock_guard lock(secureTransportPinLock());
  secureTransportPinnedPEM() = std::move(pem);
}

std::string SecureTransportConnectorProvider::pinnedCertificate() {
  std::lock_guard lock(secureTransportPinLock());
  return secureTransportPinnedPEM();
}

std::shared_ptr<ConnectorProvider> ConnectorProvider::createProvider() {
  std::function<std::shared_ptr<ConnectorProvider>()> factory;
  {
    std::lock_guard lock(secureTransportPinLock());
    factory = secureTransportProviderFactory();
  }
  if (factory) {
    return factory();
  }
  return std::make_shared<SecureTransportConnectorProvider>(SecureTransportConnectorProvider::pinnedCertificate());
}

std::shared_ptr<Connector> SecureTransportConnectorProvider::getConnector(hxc::String const& host, int port) {
  // A deployment that sets no collaboration server, or no certificate to trust it by, is never
  // contacted: no handshake could succeed, and the host would be asked of a name server first.
  if (host.length() == 0 || _pinned.empty()) {
    return nullptr;
  }
  auto [fd, error] = openTcpIpConectionWithTimeout(host, port, 5);
  if (error) {
    hxc::cerr << "SecureTransportConnectorProvider::getConnector: error connecting: " << error->message << std::endl;
    return nullptr;
  }
  return std::make_shared<SecureTransportConnector>(fd, _pinned);
}

} // namespace zdc
