// Tests of zdc::SecureTransportConnector against a loopback TLS server made with OpenSSL and a
// certificate made at test time: frames both ways after a handshake with the pinned
// certificate, and no byte through when the server shows another certificate.
#include <gtest/gtest.h>

#include <poll.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "collab/Frame.h"
#include "collab/SecureTransportConnector.h"
#include "common/system/FileUtilities.h"
#include "common/system/TemporaryFiles.h"
#include "tests/collab/CollabTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/LoopbackHTTPServer.h"

namespace zdc {
namespace {

std::string tlsTestReadFile(std::string const& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One TLS connection served on 127.0.0.1: answers every GetDocumentHead with a DocumentHead,
// counting the application bytes it received; stops when the client goes.
class TLSTestServer {
public:
  // With a chain file, the server presents every certificate in it (its own first).
  explicit TLSTestServer(hxc::test::TLSIdentity const& identity, std::string const& chainFile = std::string()) {
    _context = SSL_CTX_new(TLS_server_method());
    if (chainFile.empty()) {
      EXPECT_EQ(SSL_CTX_use_certificate_file(_context, identity.certificateFile.c_str(), SSL_FILETYPE_PEM), 1);
    } else {
      EXPECT_EQ(SSL_CTX_use_certificate_chain_file(_context, chainFile.c_str()), 1);
    }
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(_context, identity.keyFile.c_str(), SSL_FILETYPE_PEM), 1);
    port = _listener.port;
    _thread = std::thread([this] { _serve(); });
  }
  ~TLSTestServer() {
    wait();
    SSL_CTX_free(_context);
  }
  // Waits until the served connection has ended.
  void wait() {
    if (_thread.joinable()) {
      _thread.join();
    }
  }
  int port = 0;
  std::atomic<bool> handshakeSucceeded{false};
  std::atomic<uint64_t> bytesReceived{0};

private:
  void _serve() {
    int const fd = _listener.accept();
    if (fd < 0) {
      return;
    }
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(_context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      handshakeSucceeded = true;
      FrameDecoder decoder;
      uint8_t buffer[4096];
      int read;
      while ((read = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
        bytesReceived += static_cast<uint64_t>(read);
        decoder.appendBytes(buffer, static_cast<uint64_t>(read));
        Message message;
        std::shared_ptr<hxc::BaseError<>> error;
        while (decoder.nextMessage(message, error) == FrameDecoder::EResult::MessageReady) {
          Message head;
          head._type = EMessageType::DocumentHead;
          head._lastCommitNumber = CommitNumber(9, 8, 7, false);
          std::vector<uint8_t> frame;
          EXPECT_EQ(Frame::encode(head, frame), nullptr);
          SSL_write(ssl, frame.data(), static_cast<int>(frame.size()));
        }
      }
    }
    ERR_clear_error();
    SSL_free(ssl);
    ::close(fd);
  }

  SSL_CTX* _context = nullptr;
  test::CollabLoopbackListener _listener{1};
  std::thread _thread;
};

class SecureTransportConnectorThreads : public ::testing::Test {
protected:
  void SetUp() override {
    _folder = hxc::getTemporaryFile("tls");
    ASSERT_EQ(hxc::ensureFolderExists(_folder->path()), nullptr);
    auto server = hxc::test::makeSelfSignedCertificate(_folder->path().getStdString(), "server", "IP:127.0.0.1");
    auto other = hxc::test::makeSelfSignedCertificate(_folder->path().getStdString(), "other", "IP:127.0.0.1");
    ASSERT_TRUE(server && other);
    _server = *server;
    _other = *other;
  }
  std::shared_ptr<hxc::TemporaryFileSystemItem> _folder;
  hxc::test::TLSIdentity _server;
  hxc::test::TLSIdentity _other;
};

TEST_F(SecureTransportConnectorThreads, FramesBothWaysWithThePinnedCertificate) {
  TLSTestServer server(_server);
  SecureTransportConnectorProvider provider(tlsTestReadFile(_server.certificateFile));
  auto connector = provider.getConnector("127.0.0.1", server.port);
  ASSERT_TRUE(connector);
  ASSERT_TRUE(connector->clientHandShake());
  std::vector<Message> received;
  std::thread listener([&] {
    connector->listen([&](Message const& message) {
      received.push_back(message);
      if (received.size() == 20) {
        connector->closeSocket();
      }
    });
  });
  Message getHead;
  getHead._type = EMessageType::GetDocumentHead;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(connector->sendMessage(getHead));
  }
  listener.join();
  ASSERT_EQ(received.size(), 20u);
  EXPECT_EQ(received[19]._type, EMessageType::DocumentHead);
  EXPECT_EQ(received[19]._lastCommitNumber, CommitNumber(9, 8, 7, false));
  EXPECT_TRUE(server.handshakeSucceeded);
}

TEST_F(SecureTransportConnectorThreads, WrongCertificateLetsNoByteThrough) {
  TLSTestServer server(_server);
  SecureTransportConnectorProvider provider(tlsTestReadFile(_other.certificateFile));
  auto connector = provider.getConnector("127.0.0.1", server.port);
  ASSERT_TRUE(connector);
  {
    hxc::test::CerrCapture log;
    EXPECT_FALSE(connector->clientHandShake());
    EXPECT_EQ(log.text(), "") << "another certificate is refused without a word";
  }
  Message getHead;
  getHead._type = EMessageType::GetDocumentHead;
  EXPECT_FALSE(connector->sendMessage(getHead));
  connector->closeSocket();
  connector.reset();
  server.wait();
  EXPECT_FALSE(server.handshakeSucceeded);
  EXPECT_EQ(server.bytesReceived.load(), 0u);
}

// The first certificate the server presents decides; more than one is told in the log.
TEST_F(SecureTransportConnectorThreads, AChainIsJudgedByItsFirstCertificate) {
  std::string const chain = _folder->path().getStdString() + "/chain.pem";
  std::ofstream(chain) << tlsTestReadFile(_server.certificateFile) << tlsTestReadFile(_other.certificateFile);
  TLSTestServer server(_server, chain);
  SecureTransportConnectorProvider provider(tlsTestReadFile(_server.certificateFile));
  auto connector = provider.getConnector("127.0.0.1", server.port);
  ASSERT_TRUE(connector);
  hxc::test::CerrCapture log;
  EXPECT_TRUE(connector->clientHandShake());
  EXPECT_NE(log.text().find("Error in SSLHandshake in clientHandShake(): wrong number of certificates (2).\n"),
            std::string::npos)
      << log.text();
  connector->closeSocket();
  connector.reset();
  server.wait();
}

// A peer that hangs up before the handshake is done, and one that cannot be reached at all.
TEST_F(SecureTransportConnectorThreads, HandshakeAndConnectionFailuresAreLogged) {
  test::CollabLoopbackListener listener(1);
  int const port = listener.port;
  ASSERT_GT(port, 0);
  // The connection waits in the listen queue until the thread below takes it.
  SecureTransportConnectorProvider provider(tlsTestReadFile(_server.certificateFile));
  auto connector = provider.getConnector("127.0.0.1", port);
  ASSERT_TRUE(connector);
  std::thread hangUp([&listener] {
    int const fd = listener.accept();
    if (fd >= 0) {
      char hello[4096];
      (void)::recv(fd, hello, sizeof hello, 0); // the client's first bytes, then the hang-up
      ::close(fd);
    }
  });
  {
    hxc::test::CerrCapture log;
    EXPECT_FALSE(connector->clientHandShake());
    EXPECT_NE(log.text().find("Error with SSLHandshake in clientHandshake() part 1 -9803\n"), std::string::npos)
        << log.text();
  }
  hangUp.join();
  listener.close(); // nobody listens on the port any more
  hxc::test::CerrCapture log;
  EXPECT_EQ(provider.getConnector("127.0.0.1", port), nullptr);
  EXPECT_EQ(log.text().rfind("SecureTransportConnectorProvider::getConnector: error connecting: ", 0), 0u)
      << log.text();
}

// Guards against a deployment without a collaboration server or certificate reaching out anyway:
// no connection is even attempted (a listener on 127.0.0.1 sees nobody knock).
TEST_F(SecureTransportConnectorThreads, NoHostOrNoPinnedCertificateNeverConnects) {
  test::CollabLoopbackListener listener;
  int const port = listener.port;
  ASSERT_GT(port, 0);
  SecureTransportConnectorProvider unpinned("");
  EXPECT_EQ(unpinned.getConnector("127.0.0.1", port), nullptr);
  SecureTransportConnectorProvider pinned(tlsTestReadFile(_server.certificateFile));
  EXPECT_EQ(pinned.getConnector("", port), nullptr);
  pollfd knock{listener.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&knock, 1, 100), 0);
}

TEST(SecureTransportConnector, PinnedCertificateParsing) {
  EXPECT_TRUE(SecureTransportConnector::derOfPEM("").empty());
  EXPECT_TRUE(SecureTransportConnector::derOfPEM("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n").empty());
}

} // namespace
} // namespace zdc
