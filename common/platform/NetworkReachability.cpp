// hxc::NetworkReachability: link and address news from an rtnetlink socket, read on the main
// loop, and the interface table they build.
#include "common/platform/NetworkReachability.h"

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/platform/MainLoop.h"

namespace hxc {

namespace {

// Room for the largest datagram the kernel sends on a route socket (it fills up to a page, or
// 32 KiB on machines with larger pages); a cut datagram is detected by MSG_TRUNC.
constexpr std::size_t kReceiveBufferSize = 64 * 1024;
// How long the kernel may take to answer a dump; it answers at once on any sane machine.
constexpr int kDumpTimeoutMilliseconds = 5000;
// A dump that the kernel flags as interrupted (the table changed meanwhile) is read again.
constexpr int kDumpAttempts = 3;

bool linkIsUsable(uint32_t flags) {
  uint32_t const wanted = IFF_UP | IFF_RUNNING;
  return (flags & IFF_LOOPBACK) == 0 && (flags & wanted) == wanted;
}

// The attributes of an address message: its address and its 32-bit flags when present.
struct AddressAttributes {
  uint8_t const* local = nullptr;
  std::size_t localLength = 0;
  uint8_t const* address = nullptr;
  std::size_t addressLength = 0;
  bool hasFlags = false;
  uint32_t flags = 0;
};

// False when an attribute claims more bytes than are left.
bool readAddressAttributes(uint8_t const* bytes, std::size_t length, AddressAttributes& found) {
  std::size_t offset = 0;
  while (length - offset >= sizeof(rtattr)) {
    rtattr attribute;
    std::memcpy(&attribute, bytes + offset, sizeof attribute);
    if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > length - offset) {
      return false;
    }
    uint8_t const* data = bytes + offset + RTA_LENGTH(0);
    std::size_t const dataLength = attribute.rta_len - RTA_LENGTH(0);
    if (attribute.rta_type == IFA_LOCAL) {
      found.local = data;
      found.localLength = dataLength;
    } else if (attribute.rta_type == IFA_ADDRESS) {
      found.address = data;
      found.addressLength = dataLength;
    } else if (attribute.rta_type == IFA_FLAGS && dataLength >= sizeof(uint32_t)) {
      std::memcpy(&found.flags, data, sizeof(uint32_t));
      found.hasFlags = true;
    }
    std::size_t const step = RTA_ALIGN(attribute.rta_len);
    if (step >= length - offset) {
      break;
    }
    offset += step;
  }
  return true;
}

int openRouteSocket(int extraType) {
  return ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | extraType, NETLINK_ROUTE);
}

// Asks for every link (RTM_GETLINK) or every address (RTM_GETADDR) of every family.
bool sendDumpRequest(int fd, uint16_t type, uint32_t sequence) {
  struct {
    nlmsghdr header;
    union {
      ifinfomsg link;
      ifaddrmsg address;
    } body; // both start with a family byte, left as AF_UNSPEC: every family
  } request;
  std::memset(&request, 0, sizeof request);
  std::size_t const bodySize = type == RTM_GETLINK ? sizeof(ifinfomsg) : sizeof(ifaddrmsg);
  request.header.nlmsg_len = NLMSG_LENGTH(bodySize);
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t const sent = ::sendto(fd, &request, request.header.nlmsg_len, 0,
                                reinterpret_cast<sockaddr const*>(&kernel), sizeof kernel);
  return sent == static_cast<ssize_t>(request.header.nlmsg_len);
}

// One datagram; -1 on failure, with errno. Sets truncated when the buffer was too small and
// fromKernel to false when a netlink peer other than the kernel sent it.
ssize_t receiveDatagram(int fd, uint8_t* buffer, std::size_t size, int flags, bool& truncated,
                        bool& fromKernel) {
  sockaddr_nl sender{};
  iovec vector{buffer, size};
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  ssize_t const n = ::recvmsg(fd, &message, flags);
  truncated = (message.msg_flags & MSG_TRUNC) != 0;
  fromKernel = !(message.msg_namelen >= sizeof(sockaddr_nl) && sender.nl_family == AF_NETLINK &&
                 sender.nl_pid != 0);
  return n;
}

enum class DumpResult { Complete, Interrupted, Failed };

// Sends one dump request and applies the answer until its NLMSG_DONE.
DumpResult runDump(int fd, uint16_t type, uint32_t sequence, InterfaceTable& table,
                   std::vector<uint8_t>& buffer) {
  if (!sendDumpRequest(fd, type, sequence)) {
    return DumpResult::Failed;
  }
  bool interrupted = false;
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    int const ready = ::poll(&watch, 1, kDumpTimeoutMilliseconds);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return DumpResult::Failed;
    }
    bool truncated = false;
    bool fromKernel = true;
    ssize_t const n = receiveDatagram(fd, buffer.data(), buffer.size(), 0, truncated, fromKernel);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0 || truncated) {
      return DumpResult::Failed;
    }
    if (!fromKernel) {
      continue;
    }
    InterfaceTable::Outcome const outcome = table.apply(buffer.data(), static_cast<std::size_t>(n));
    interrupted = interrupted || outcome.interrupted;
    if (outcome.error != 0 || outcome.malformed) {
      return DumpResult::Failed;
    }
    if (outcome.done) {
      return interrupted ? DumpResult::Interrupted : DumpResult::Complete;
    }
  }
}

} // namespace

// ---- InterfaceTable ----

InterfaceTable::Outcome InterfaceTable::apply(void const* bytes, std::size_t length) {
  Outcome outcome;
  auto const* start = static_cast<uint8_t const*>(bytes);
  std::size_t offset = 0;
  if (start == nullptr) {
    return outcome;
  }
  while (offset < length) {
    if (length - offset < sizeof(nlmsghdr)) {
      outcome.malformed = true; // a fragment too short for a header
      break;
    }
    nlmsghdr header;
    std::memcpy(&header, start + offset, sizeof header);
    if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > length - offset) {
      outcome.malformed = true;
      break;
    }
    uint8_t const* payload = start + offset + NLMSG_HDRLEN;
    std::size_t const payloadLength = header.nlmsg_len - NLMSG_HDRLEN;
    if ((header.nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
      outcome.interrupted = true;
    }
    switch (header.nlmsg_type) {
    case NLMSG_DONE:
      outcome.done = true;
      break;
    case NLMSG_ERROR:
      if (payloadLength < sizeof(nlmsgerr)) {
        outcome.malformed = true;
      } else {
        nlmsgerr error;
        std::memcpy(&error, payload, sizeof error);
        outcome.error = error.error != 0 ? error.error : outcome.error;
      }
      break;
    case RTM_NEWLINK:
    case RTM_DELLINK:
      _applyLink(header.nlmsg_type, payload, payloadLength, outcome);
      break;
    case RTM_NEWADDR:
    case RTM_DELADDR:
      _applyAddress(header.nlmsg_type, payload, payloadLength, outcome);
      break;
    default:
      break; // other route news (routes, neighbours ...) say nothing about reachability here
    }
    std::size_t const step = NLMSG_ALIGN(header.nlmsg_len);
    if (step >= length - offset) {
      break;
    }
    offset += step;
  }
  return outcome;
}

void InterfaceTable::_applyLink(uint16_t type, void const* payload, std::size_t length,
                                Outcome& outcome) {
  if (length < sizeof(ifinfomsg)) {
    outcome.malformed = true;
    return;
  }
  ifinfomsg info;
  std::memcpy(&info, payload, sizeof info);
  if (type == RTM_DELLINK) {
    _links.erase(info.ifi_index);
    _addresses.erase(info.ifi_index);
    return;
  }
  _links[info.ifi_index].flags = info.ifi_flags;
}

void InterfaceTable::_applyAddress(uint16_t type, void const* payload, std::size_t length,
                                   Outcome& outcome) {
  std::size_t const headerSize = NLMSG_ALIGN(sizeof(ifaddrmsg));
  if (length < sizeof(ifaddrmsg)) {
    outcome.malformed = true;
    return;
  }
  ifaddrmsg info;
  std::memcpy(&info, payload, sizeof info);
  AddressAttributes found;
  auto const* bytes = static_cast<uint8_t const*>(payload);
  if (length > headerSize &&
      !readAddressAttributes(bytes + headerSize, length - headerSize, found)) {
    outcome.malformed = true;
    return;
  }
  // On a point-to-point link IFA_ADDRESS is the peer; IFA_LOCAL is always our own.
  uint8_t const* own = found.local != nullptr ? found.local : found.address;
  std::size_t const ownLength = found.local != nullptr ? found.localLength : found.addressLength;
  if (own == nullptr) {
    outcome.malformed = true;
    return;
  }
  Address key{info.ifa_family, info.ifa_prefixlen, std::vector<uint8_t>(own, own + ownLength)};
  int32_t const index = static_cast<int32_t>(info.ifa_index);
  if (type == RTM_DELADDR) {
    auto entry = _addresses.find(index);
    if (entry != _addresses.end()) {
      entry->second.erase(key);
      if (entry->second.empty()) {
        _addresses.erase(entry);
      }
    }
    return;
  }
  uint32_t const flags = found.hasFlags ? found.flags : info.ifa_flags;
  _addresses[index][key] =
      AddressState{info.ifa_scope, (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) == 0};
}

void InterfaceTable::clear() {
  _links.clear();
  _addresses.clear();
}

bool InterfaceTable::isReachable() const {
  for (auto const& [index, link] : _links) {
    if (!linkIsUsable(link.flags)) {
      continue;
    }
    auto const entry = _addresses.find(index);
    if (entry == _addresses.end()) {
      continue;
    }
    for (auto const& [address, state] : entry->second) {
      if (state.usable && state.scope < RT_SCOPE_LINK) {
        return true;
      }
    }
  }
  return false;
}

// ---- NetworkReachability ----

// Lives as long as the main loop may still call it: the loop's handler holds it.
struct NetworkReachability::State {
  int fd = -1;
  StateReader readState;
  std::function<void()> handler;
  mutable std::mutex tableMutex; // guards table and lastReachable
  InterfaceTable table;
  bool lastReachable = false;
  std::mutex callMutex; // held while the handler runs (invariant 2)
  std::atomic<bool> stopped{false};

  State() = default;
  State(State const&) = delete;
  State& operator=(State const&) = delete;
  ~State() {
    if (fd >= 0) {
      ::close(fd);
    }
  }

  void onReadable();
  // Applies every datagram waiting; true when the kernel dropped some (the table is stale).
  bool drain();
};

bool NetworkReachability::State::drain() {
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  bool lost = false;
  for (;;) {
    bool truncated = false;
    bool fromKernel = true;
    ssize_t const n =
        receiveDatagram(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, truncated, fromKernel);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == ENOBUFS) {
      lost = true; // the socket's buffer overflowed: news were dropped
      continue;
    }
    if (n <= 0) {
      return lost;
    }
    if (truncated) {
      lost = true;
      continue;
    }
    if (!fromKernel) {
      continue; // only the kernel speaks for the interfaces
    }
    std::lock_guard<std::mutex> lock(tableMutex);
    (void)table.apply(buffer.data(), static_cast<std::size_t>(n));
  }
}

void NetworkReachability::State::onReadable() {
  if (drain()) {
    InterfaceTable fresh;
    if (readState && readState(fresh)) {
      std::lock_guard<std::mutex> lock(tableMutex);
      table = std::move(fresh);
    }
  }
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    bool const reachable = table.isReachable();
    if (reachable == lastReachable) {
      return;
    }
    lastReachable = reachable;
  }
  std::lock_guard<std::mutex> lock(callMutex);
  if (!stopped.load() && handler) {
    handler();
  }
}

NetworkReachability::~NetworkReachability() {
  stop();
}

NetworkReachability::Step NetworkReachability::startWatching(std::function<void()> onChange) {
  stop();
  int const fd = openRouteSocket(SOCK_NONBLOCK);
  if (fd < 0) {
    return Step::OpeningSocket;
  }
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(fd, reinterpret_cast<sockaddr const*>(&local), sizeof local) != 0) {
    ::close(fd);
    return Step::Subscribing;
  }
  // Subscribed before the state is read, so no change falls between the two: one that comes
  // while reading waits in the socket and is applied again afterwards, which is harmless.
  return startWith(fd, &NetworkReachability::readKernelState, std::move(onChange));
}

NetworkReachability::Step NetworkReachability::startWith(int fd, StateReader readState,
                                                         std::function<void()> onChange) {
  stop();
  auto state = std::make_shared<State>();
  state->fd = fd;
  state->readState = std::move(readState);
  state->handler = std::move(onChange);
  if (!state->readState || !state->readState(state->table)) {
    return Step::ReadingState; // the state closes the descriptor
  }
  state->lastReachable = state->table.isReachable();
  _sourceId = MainLoop::shared().addSource(fd, POLLIN, [state](short) { state->onReadable(); });
  _state = std::move(state);
  return Step::Done;
}

bool NetworkReachability::start(std::function<void()> onChange) {
  return startWatching(std::move(onChange)) == Step::Done;
}

void NetworkReachability::stop() {
  if (!_state) {
    return;
  }
  MainLoop::shared().removeSource(_sourceId);
  _state->stopped.store(true);
  if (!MainLoop::isMainThread()) {
    // A call that the main loop had already begun finishes before this returns.
    std::lock_guard<std::mutex> wait(_state->callMutex);
  }
  _state.reset();
  _sourceId = 0;
}

bool NetworkReachability::readFlags(uint32_t& flags) const {
  if (!_state) {
    return false;
  }
  std::lock_guard<std::mutex> lock(_state->tableMutex);
  flags = _state->table.isReachable() ? reachability::kReachable : 0;
  return true;
}

bool NetworkReachability::readKernelState(InterfaceTable& table) {
  int const fd = openRouteSocket(0);
  if (fd < 0) {
    return false;
  }
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  bool complete = false;
  uint32_t sequence = 1;
  for (int attempt = 0; attempt < kDumpAttempts && !complete; ++attempt) {
    InterfaceTable fresh;
    DumpResult const links = runDump(fd, RTM_GETLINK, sequence++, fresh, buffer);
    if (links == DumpResult::Failed) {
      break;
    }
    DumpResult const addresses = runDump(fd, RTM_GETADDR, sequence++, fresh, buffer);
    if (addresses == DumpResult::Failed) {
      break;
    }
    if (links == DumpResult::Complete && addresses == DumpResult::Complete) {
      table = std::move(fresh);
      complete = true;
    }
  }
  ::close(fd);
  return complete;
}

} // namespace hxc
