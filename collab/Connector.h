// zdc::Connector: one open connection to the collaboration server carrying protocol frames; the
// base does the framing and locking, a subclass the transport. zdc::ConnectorProvider opens
// connectors and the TCP connections beneath them.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "collab/Message.h"
#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zdc {

class Connector {
public:
  // Bytes asked for by one read.
  static constexpr uint64_t kReadSize = 2048;

  virtual ~Connector() = default;

  // Runs until the connection ends, calling back once per message received, in order, on the
  // calling thread. A frame that is out of bounds or whose message does not read from its own
  // bytes ends the connection. Returns with the socket closed.
  virtual void listen(std::function<void(Message const&)> const& callback);
  // Writes one frame; false (with the socket closed) when it could not be written whole.
  virtual bool sendMessage(Message const& message);
  [[nodiscard]] virtual bool socketIsOpen() = 0;
  virtual void closeSocket();
  [[nodiscard]] virtual bool clientHandShake() = 0;
  [[nodiscard]] virtual bool serverHandShake() = 0;
  virtual void callWhenIdle(std::function<void()> const& function) = 0;
  // Bytes written, or a negative value on failure.
  [[nodiscard]] virtual int64_t writeData(uint8_t const* bytes, uint64_t length) = 0;
  // Bytes read (at least 1), or 0 or a negative value when the connection ended or failed.
  [[nodiscard]] virtual int64_t readData(uint8_t* buffer, uint64_t capacity) = 0;
  virtual void implementCloseSocket() = 0;

protected:
  std::recursive_mutex _sendLock;
  std::recursive_mutex _socketLock;
  std::recursive_mutex _listenLock;
};

class ConnectorProvider {
public:
  virtual ~ConnectorProvider() = default;

  // A connected connector that has not yet made its handshake, or null.
  [[nodiscard]] virtual std::shared_ptr<Connector> getConnector(hxc::String const& host, int port) = 0;

  // A new TLS connector provider that trusts the process's pinned server certificate
  // (SecureTransportConnectorProvider::setPinnedCertificate).
  [[nodiscard]] static std::shared_ptr<ConnectorProvider> createProvider();
  // Tests make createProvider give their own providers (a loopback server with a certificate
  // made at test time); an empty function restores the TLS provider.
  static void setProviderFactoryForTesting(std::function<std::shared_ptr<ConnectorProvider>()> factory);

  // Opens a TCP connection to the host's addresses (IPv4 and IPv6, through getaddrinfo) with
  // openTcpIpConnectionToAddresses; the socket returned is blocking, with keepalive on. On
  // failure the descriptor is 0 and must not be used.
  [[nodiscard]] static std::pair<int, std::shared_ptr<hxc::BaseError<>>> openTcpIpConectionWithTimeout(
      hxc::String const& host, int port, int timeoutSeconds);
  // One address to connect to: its socket address and what its socket is made with.
  struct Address {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
    int socketType = 0;
    int protocol = 0;
  };
  // The first of the addresses that connects, tried in the way of happy eyeballs: the families
  // alternate (the first address's family first), an attempt starts at once and the next one
  // when attemptDelaySeconds have passed or an attempt failed, so that several run side by side,
  // and each attempt has timeoutSeconds from its own start (an address that never answers leaves
  // the others their time). The other attempts are closed. The error is the last attempt's; the
  // host names the server in it.
  [[nodiscard]] static std::pair<int, std::shared_ptr<hxc::BaseError<>>> openTcpIpConnectionToAddresses(
      std::vector<Address> const& addresses, hxc::String const& host, double timeoutSeconds,
      double attemptDelaySeconds = kAttemptDelaySeconds);
  static constexpr double kAttemptDelaySeconds = 0.25;
  // Keepalive with a short idle time, interval and count, and a bound on unacknowledged data, on
  // a connected TCP socket (the notification client's too).
  static void setShortKeepAlive(int fd);
};

} // namespace zdc
