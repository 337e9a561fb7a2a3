// libzendri-nonetwork: preloaded into a program (LD_PRELOAD) by the tests that must see it make no
// network request at all. Every attempt to reach the network is refused and written, one line
// each, to the file named by ZENDRI_NETWORK_LOG: a connect or a send to an Internet address
// (IPv4 or IPv6, the loopback included) and every name lookup. Local sockets (the display, the
// session bus, the application's own single-instance socket) pass.
//
// It covers what the program and its libraries call through the C library (curl, Qt's sockets
// and name lookups, OpenSSL over a connected socket); children inherit it with the environment.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

namespace {

void noNetworkRecord(char const* what, char const* detail) {
  char const* const path = getenv("ZENDRI_NETWORK_LOG");
  if (path == nullptr || path[0] == '\0') return;
  int const fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[512];
  int const length = snprintf(line, sizeof line, "%d %s %s\n", static_cast<int>(getpid()), what, detail ? detail : "");
  if (length > 0) (void)!write(fd, line, static_cast<size_t>(length < static_cast<int>(sizeof line) ? length : sizeof line - 1));
  close(fd);
}

// The address as text, or null for one that is not an Internet address.
bool noNetworkAddress(sockaddr const* address, char* text, size_t size) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    auto const* in = reinterpret_cast<sockaddr_in const*>(address);
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    snprintf(text, size, "%s:%d", host, ntohs(in->sin_port));
    return true;
  }
  if (address->sa_family == AF_INET6) {
    auto const* in = reinterpret_cast<sockaddr_in6 const*>(address);
    char host[INET6_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
    snprintf(text, size, "[%s]:%d", host, ntohs(in->sin6_port));
    return true;
  }
  return false;
}

} // namespace

extern "C" {

int connect(int fd, sockaddr const* address, socklen_t length) {
  char text[128];
  if (noNetworkAddress(address, text, sizeof text)) {
    noNetworkRecord("connect", text);
    errno = ENETUNREACH;
    return -1;
  }
  using Connect = int (*)(int, sockaddr const*, socklen_t);
  static Connect const real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  return real(fd, address, length);
}

ssize_t sendto(int fd, void const* buffer, size_t length, int flags, sockaddr const* address, socklen_t size) {
  char text[128];
  if (noNetworkAddress(address, text, sizeof text)) {
    noNetworkRecord("sendto", text);
    errno = ENETUNREACH;
    return -1;
  }
  using SendTo = ssize_t (*)(int, void const*, size_t, int, sockaddr const*, socklen_t);
  static SendTo const real = reinterpret_cast<SendTo>(dlsym(RTLD_NEXT, "sendto"));
  return real(fd, buffer, length, flags, address, size);
}

int getaddrinfo(char const* node, char const* service, addrinfo const* hints, addrinfo** result) {
  noNetworkRecord("getaddrinfo", node ? node : "(null)");
  (void)service;
  (void)hints;
  if (result != nullptr) *result = nullptr;
  return EAI_NONAME;
}

hostent* gethostbyname(char const* name) {
  noNetworkRecord("gethostbyname", name);
  h_errno = HOST_NOT_FOUND;
  return nullptr;
}

} // extern "C"
