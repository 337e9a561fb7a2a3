// zdc::SecureTransportConnector: the client side of a TLS session (OpenSSL, through memory
// buffers over a blocking TCP socket) that trusts the server only when its certificate equals,
// byte for byte, the one pinned certificate; zdc::SecureTransportConnectorProvider opens them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collab/Connector.h"

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;
using BIO = struct bio_st;

namespace zdc {

class SecureTransportConnector : public Connector {
public:
  // Longest a client handshake may take before the connection is given up.
  static constexpr int kHandshakeTimeoutSeconds = 10;
  // Reported for a handshake that needed bytes the server never sent (Secure Transport's
  // errSSLWouldBlock).
  static constexpr int kHandshakeWouldBlock = -9803;
  // Reported for a handshake whose bytes the server would not take (errSSLClosedAbort).
  static constexpr int kHandshakeClosedAbort = -9806;

  // Takes the connected socket; pinnedCertificatePEM is the one certificate trusted.
  SecureTransportConnector(int fd, std::string pinnedCertificatePEM);
  ~SecureTransportConnector() override;
  SecureTransportConnector(SecureTransportConnector const&) = delete;
  SecureTransportConnector& operator=(SecureTransportConnector const&) = delete;

  [[nodiscard]] bool socketIsOpen() override;
  [[nodiscard]] bool clientHandShake() override;
  [[nodiscard]] bool serverHandShake() override { return false; }
  void callWhenIdle(std::function<void()> const& function) override { function(); }
  [[nodiscard]] int64_t writeData(uint8_t const* bytes, uint64_t length) override;
  [[nodiscard]] int64_t readData(uint8_t* buffer, uint64_t capacity) override;
  void implementCloseSocket() override;

  // The DER bytes of the first certificate of a PEM text; empty when there is none.
  [[nodiscard]] static std::vector<uint8_t> derOfPEM(std::string const& pem);

private:
  bool _flushOutgoingLocked();
  bool _receiveIntoTLS(int timeoutMilliseconds);
  void _reportHandshakeFailure(int error) const;
  static int _verifyCertificate(void* storeContext, void* argument);

  int _fd;
  std::atomic<bool> _open{true};
  std::vector<uint8_t> _pinned;
  std::mutex _tlsLock;
  SSL_CTX* _context = nullptr;
  SSL* _ssl = nullptr;
  BIO* _incoming = nullptr; // owned by _ssl
  BIO* _outgoing = nullptr; // owned by _ssl
  bool _handshaken = false;
  bool _certificateChecked = false; // the server's certificate reached the pin comparison
  bool _certificateRefused = false; // and was not the pinned one
};

class SecureTransportConnectorProvider : public ConnectorProvider {
public:
  explicit SecureTransportConnectorProvider(std::string pinnedCertificatePEM)
      : _pinned(std::move(pinnedCertificatePEM)) {}
  // Null at once, without a connection, for an empty host or without a pinned certificate.
  [[nodiscard]] std::shared_ptr<Connector> getConnector(hxc::String const& host, int port) override;

  // The one server certificate (PEM) that providers made by ConnectorProvider::createProvider
  // trust. It belongs to the deployment, which sets it at start-up; until then it is empty and
  // no server is trusted.
  static void setPinnedCertificate(std::string pem);
  [[nodiscard]] static std::string pinnedCertificate();

private:
  std::string _pinned;
};

} // namespace zdc
