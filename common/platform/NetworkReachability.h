// hxc::NetworkReachability: the platform half of network connectivity: an rtnetlink watcher
// (a NETLINK_ROUTE socket subscribed to link and address changes, read on the main loop of
// MainLoop.h) standing in for the platform's network-reachability service; with
// hxc::ReachabilitySource, the face it shows to hxc::Connectivity (so a test can put a fake in
// its place), and hxc::InterfaceTable, the picture of the interfaces that the kernel's
// messages build.
//
// What counts as reachable: some interface that is not the loopback, is up and running (has
// a carrier), and holds an address wider than link scope. Link-local addresses (fe80::/10,
// 169.254/16 added with link scope) do not count: every interface that is merely up gets one,
// and they reach no further than the cable.
//
// States of NetworkReachability:
//   idle -> watching: start or startWith (Step::Done)
//   watching -> idle: stop, or destruction
// Invariants:
//  1. While watching, the socket is registered with the main loop exactly once.
//  2. Once stop (or the destructor) has returned, the change handler is never called again:
//     on the main thread the main loop's removal guarantees it; on another thread stop waits
//     for a call under way to finish (so a handler must not wait for a thread that is
//     stopping its own watcher).
//  3. The handler is called only when the reachable flag has changed since the last call (or
//     since start).
//
// Threads: start and stop may run on any thread, one at a time per watcher; readFlags on any
// thread at any time; the handler runs on the main thread, while the main loop runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace hxc {

// Bits of the reachability flag word, as the platform's service defines them. The netlink
// watcher only ever sets kReachable; the others are here so that the status rule reads the
// same whatever the source.
namespace reachability {
inline constexpr uint32_t kReachable = 2;
inline constexpr uint32_t kConnectionRequired = 4;
inline constexpr uint32_t kConnectionOnTraffic = 8;
inline constexpr uint32_t kInterventionRequired = 16;
inline constexpr uint32_t kConnectionOnDemand = 32;
} // namespace reachability

// The source of reachability as hxc::Connectivity uses it.
class ReachabilitySource {
public:
  virtual ~ReachabilitySource() = default;
  // Starts watching; onChange runs on the main thread after each change of the flags. False
  // when watching cannot be set up (nothing is registered then).
  [[nodiscard]] virtual bool start(std::function<void()> onChange) = 0;
  // After it returns, onChange is never called again.
  virtual void stop() = 0;
  // The current flags; false when they cannot be read.
  [[nodiscard]] virtual bool readFlags(uint32_t& flags) const = 0;
};

// Interfaces and their addresses as the rtnetlink messages describe them. Not synchronised:
// the owner locks.
class InterfaceTable {
public:
  // What a buffer of netlink messages held besides interface news.
  struct Outcome {
    bool done = false;        // an NLMSG_DONE ended a dump
    bool interrupted = false; // a dump message carried NLM_F_DUMP_INTR: the dump is not coherent
    int error = 0;            // a negative errno from an NLMSG_ERROR that was not an ack
    bool malformed = false;   // a message was cut short or too small for its type
  };

  // Applies every message of the buffer in order: RTM_NEWLINK / RTM_DELLINK and RTM_NEWADDR /
  // RTM_DELADDR change the table, the rest is noted in the outcome or skipped. Reads only
  // inside [bytes, bytes + length); a message that does not fit ends the walk.
  Outcome apply(void const* bytes, std::size_t length);

  void clear();
  [[nodiscard]] bool isReachable() const;

private:
  struct Link {
    uint32_t flags = 0; // IFF_* bits
  };
  struct Address {
    uint8_t family = 0;
    uint8_t prefixLength = 0;
    std::vector<uint8_t> bytes;
    auto operator<=>(Address const&) const = default;
  };
  struct AddressState {
    uint8_t scope = 0;
    bool usable = true; // not tentative, duplicate-address detection not failed
  };

  void _applyLink(uint16_t type, void const* payload, std::size_t length, Outcome& outcome);
  void _applyAddress(uint16_t type, void const* payload, std::size_t length, Outcome& outcome);

  std::map<int32_t, Link> _links;                                // by interface index
  std::map<int32_t, std::map<Address, AddressState>> _addresses; // by interface index
};

class NetworkReachability : public ReachabilitySource {
public:
  // The step at which starting failed, in the order the steps run.
  enum class Step : int32_t {
    Done = 0,
    OpeningSocket = 1, // no netlink socket could be made
    Subscribing = 2,   // the socket could not join the link and address groups
    ReadingState = 3,  // the kernel's list of links and addresses could not be read
  };

  // Fills the table with the present state; false when it cannot.
  using StateReader = std::function<bool(InterfaceTable& table)>;

  NetworkReachability() = default;
  ~NetworkReachability() override;
  NetworkReachability(NetworkReachability const&) = delete;
  NetworkReachability& operator=(NetworkReachability const&) = delete;

  // Opens and subscribes the rtnetlink socket, reads the present state from the kernel and
  // registers with the main loop. A watcher that is already watching stops first.
  [[nodiscard]] Step startWatching(std::function<void()> onChange);
  // As startWatching, over a descriptor that delivers netlink datagrams and a reader of the
  // present state (also used again after the kernel dropped messages). Takes the descriptor
  // over (closed on failure and at stop). For tests and for callers with their own socket.
  [[nodiscard]] Step startWith(int fd, StateReader readState, std::function<void()> onChange);

  // ReachabilitySource
  [[nodiscard]] bool start(std::function<void()> onChange) override;
  void stop() override;
  [[nodiscard]] bool readFlags(uint32_t& flags) const override;

  [[nodiscard]] bool isWatching() const { return _state != nullptr; }

  // Reads the kernel's links and addresses into the table over a socket of its own; false
  // when the kernel cannot be asked or its answer is not whole.
  [[nodiscard]] static bool readKernelState(InterfaceTable& table);

  struct State; // shared with the main loop's handler (NetworkReachability.cpp)

private:
  std::shared_ptr<State> _state;
  uint64_t _sourceId = 0;
};

} // namespace hxc
