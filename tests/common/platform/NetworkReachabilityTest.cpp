// Tests of hxc::InterfaceTable and hxc::NetworkReachability: crafted rtnetlink messages (the
// machine's interfaces are never changed), the kernel's own dump against getifaddrs, and
// delivery of news through the main loop.
#include "common/platform/NetworkReachability.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "common/platform/MainLoop.h"
#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::InterfaceTable;
using hxc::MainLoop;
using hxc::NetworkReachability;
using hxc::testing::kPatience;

// Builds rtnetlink messages in memory and checks how InterfaceTable turns them into one answer,
// reachable or not. Messages appends links, addresses and end marks to a buffer; apply reads the
// buffer, reports an Outcome and updates the table that isReachable judges. The fixture sends such
// buffers through a socket pair, so that NetworkReachability takes them as news on the main loop
// and calls a handler when the answer changes. Two tests use the real kernel: one compares its
// state with getifaddrs, the other starts and stops a watch.
constexpr uint32_t kUpRunning = IFF_UP | IFF_RUNNING;

std::vector<uint8_t> ipv4(char const* text) {
  in_addr address{};
  EXPECT_EQ(::inet_pton(AF_INET, text, &address), 1);
  auto const* bytes = reinterpret_cast<uint8_t const*>(&address);
  return {bytes, bytes + sizeof address};
}

// Gives sixteen bytes, and that length is what makes Messages::address choose the IPv6 family.
std::vector<uint8_t> ipv6(char const* text) {
  in6_addr address{};
  EXPECT_EQ(::inet_pton(AF_INET6, text, &address), 1);
  auto const* bytes = reinterpret_cast<uint8_t const*>(&address);
  return {bytes, bytes + sizeof address};
}

// Builds a buffer of netlink messages laid out as the kernel lays them out.
class Messages {
public:
  // flags are the interface's own, such as IFF_UP, while messageFlags go into the netlink header.
  // The message has no attributes, so a table must manage without an interface name.
  Messages& link(uint16_t type, int32_t index, uint32_t flags, uint16_t messageFlags = 0) {
    ifinfomsg info{};
    info.ifi_family = AF_UNSPEC;
    info.ifi_index = index;
    info.ifi_flags = flags;
    _message(type, messageFlags, &info, sizeof info, {});
    return *this;
  }

  // The address goes in IFA_LOCAL (IPv4, as the kernel sends it) or IFA_ADDRESS (IPv6);
  // extendedFlags, when not zero, goes in an IFA_FLAGS attribute.
  Messages& address(uint16_t type, int32_t index, std::vector<uint8_t> const& bytes,
                    uint8_t scope = RT_SCOPE_UNIVERSE, uint32_t extendedFlags = 0) {
    ifaddrmsg info{};
    info.ifa_family = bytes.size() == 4 ? AF_INET : AF_INET6;
    info.ifa_prefixlen = bytes.size() == 4 ? 24 : 64;
    // The scope is the caller's word and is not worked out from the address: a link-local address
    // has to be passed with RT_SCOPE_LINK to count as one.
    info.ifa_scope = scope;
    info.ifa_index = static_cast<uint32_t>(index);
    std::vector<uint8_t> attributes;
    _attribute(attributes, bytes.size() == 4 ? IFA_LOCAL : IFA_ADDRESS, bytes.data(), bytes.size());
    // The flags go in the attribute alone and ifa_flags stays zero, so the tentative case passes
    // only if the parser reads IFA_FLAGS.
    if (extendedFlags != 0) {
      _attribute(attributes, IFA_FLAGS, &extendedFlags, sizeof extendedFlags);
    }
    _message(type, 0, &info, sizeof info, attributes);
    return *this;
  }

  // Ends a dump the way the kernel does, with a multipart message whose body is one int.
  Messages& done() {
    int32_t const zero = 0;
    _message(NLMSG_DONE, NLM_F_MULTI, &zero, sizeof zero, {});
    return *this;
  }

  // The code is a negative errno, as in the kernel's own replies; zero makes the message an
  // acknowledgement.
  Messages& error(int32_t code) {
    nlmsgerr error{};
    error.error = code;
    _message(NLMSG_ERROR, 0, &error, sizeof error, {});
    return *this;
  }

  // The reference points into this object, so with a temporary builder it holds until the end of
  // the full expression, long enough for a call such as send(Messages().link(...).bytes()).
  std::vector<uint8_t>& bytes() { return _bytes; }

private:
  // rta_len counts the header and the data but not the padding, while the buffer grows by the
  // padded size. An IPv4 address takes 4 + 4 = 8 bytes, an IPv6 one 4 + 16 = 20.
  static void _attribute(std::vector<uint8_t>& out, uint16_t type, void const* data, size_t size) {
    rtattr attribute{};
    attribute.rta_len = static_cast<uint16_t>(RTA_LENGTH(size));
    attribute.rta_type = type;
    size_t const at = out.size();
    out.resize(at + RTA_SPACE(size), 0);
    std::memcpy(out.data() + at, &attribute, sizeof attribute);
    std::memcpy(out.data() + at + RTA_LENGTH(0), data, size);
  }

  void _message(uint16_t type, uint16_t flags, void const* body, size_t size,
                std::vector<uint8_t> const& attributes) {
    nlmsghdr header{};
    // The length covers header, padded body and attributes: 16 + 16 = 32 for a link, and 16 + 8 +
    // 8 = 32 for an IPv4 address.
    header.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(NLMSG_ALIGN(size) + attributes.size()));
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    // An offset is kept instead of a pointer, since the resize may move the buffer. Growing by the
    // aligned length puts the next header on a netlink boundary.
    size_t const at = _bytes.size();
    _bytes.resize(at + NLMSG_ALIGN(header.nlmsg_len), 0);
    std::memcpy(_bytes.data() + at, &header, sizeof header);
    std::memcpy(_bytes.data() + at + NLMSG_HDRLEN, body, size);
    if (!attributes.empty()) {
      std::memcpy(_bytes.data() + at + NLMSG_HDRLEN + NLMSG_ALIGN(size), attributes.data(),
                  attributes.size());
    }
  }

  std::vector<uint8_t> _bytes;
};

// Starts from an empty table for each case, and insists that the input was well formed, so that a
// false answer comes from the reachability rules and not from a parse that gave up.
bool reachableAfter(Messages& messages) {
  InterfaceTable table;
  InterfaceTable::Outcome const outcome =
      table.apply(messages.bytes().data(), messages.bytes().size());
  EXPECT_FALSE(outcome.malformed);
  return table.isReachable();
}

TEST(InterfaceTable, ReachableOnlyWithAnUpRunningOtherThanLoopbackInterfaceWithAWideAddress) {
  struct Case {
    char const* name;
    Messages messages;
    bool reachable;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"ethernet with IPv4",
       Messages().link(RTM_NEWLINK, 2, kUpRunning).address(RTM_NEWADDR, 2, ipv4("192.168.1.20")),
       true});
  cases.push_back(
      {"global IPv6",
       Messages().link(RTM_NEWLINK, 2, kUpRunning).address(RTM_NEWADDR, 2, ipv6("2001:db8::5")),
       true});
  cases.push_back({"site scope",
                   Messages()
                       .link(RTM_NEWLINK, 2, kUpRunning)
                       .address(RTM_NEWADDR, 2, ipv4("10.0.0.2"), RT_SCOPE_SITE),
                   true});
  // News may come in either order, so an address has to be remembered for an interface that is not
  // known yet.
  cases.push_back(
      {"address before its link",
       Messages().address(RTM_NEWADDR, 3, ipv4("10.0.0.2")).link(RTM_NEWLINK, 3, kUpRunning),
       true});
  cases.push_back({"loopback only",
                   Messages()
                       .link(RTM_NEWLINK, 1, kUpRunning | IFF_LOOPBACK)
                       .address(RTM_NEWADDR, 1, ipv4("127.0.0.1"), RT_SCOPE_HOST),
                   false});
  // The scope is wide here, so the loopback flag alone must rule the interface out; the case
  // before has both reasons at once.
  cases.push_back({"loopback with a universe address",
                   Messages()
                       .link(RTM_NEWLINK, 1, kUpRunning | IFF_LOOPBACK)
                       .address(RTM_NEWADDR, 1, ipv4("10.1.1.1")),
                   false});
  // IFF_UP says that the interface is switched on, IFF_RUNNING that it is operational; one without
  // the other is not enough.
  cases.push_back(
      {"up without carrier",
       Messages().link(RTM_NEWLINK, 2, IFF_UP).address(RTM_NEWADDR, 2, ipv4("192.168.1.20")),
       false});
  cases.push_back({"link without address", Messages().link(RTM_NEWLINK, 2, kUpRunning), false});
  cases.push_back({"link-local IPv6 only",
                   Messages()
                       .link(RTM_NEWLINK, 2, kUpRunning)
                       .address(RTM_NEWADDR, 2, ipv6("fe80::1"), RT_SCOPE_LINK),
                   false});
  // A tentative address is still being checked for duplicates on the link and cannot be used yet.
  cases.push_back(
      {"tentative IPv6",
       Messages()
           .link(RTM_NEWLINK, 2, kUpRunning)
           .address(RTM_NEWADDR, 2, ipv6("2001:db8::5"), RT_SCOPE_UNIVERSE, IFA_F_TENTATIVE),
       false});
  // Interface 2 runs without an address and the address belongs to interface 4, whose link was not
  // announced: the two halves must not be added up.
  cases.push_back(
      {"address of another interface",
       Messages().link(RTM_NEWLINK, 2, kUpRunning).address(RTM_NEWADDR, 4, ipv4("192.168.1.20")),
       false});
  cases.push_back({"address removed",
                   Messages()
                       .link(RTM_NEWLINK, 2, kUpRunning)
                       .address(RTM_NEWADDR, 2, ipv4("192.168.1.20"))
                       .address(RTM_DELADDR, 2, ipv4("192.168.1.20")),
                   false});
  // A removal takes away the one address it names, not all that the interface has.
  cases.push_back({"one of two addresses removed",
                   Messages()
                       .link(RTM_NEWLINK, 2, kUpRunning)
                       .address(RTM_NEWADDR, 2, ipv4("192.168.1.20"))
                       .address(RTM_NEWADDR, 2, ipv6("2001:db8::5"))
                       .address(RTM_DELADDR, 2, ipv4("192.168.1.20")),
                   true});
  // The removal still carries the up and running flags, so the message type has to decide, not the
  // flags.
  cases.push_back({"link removed",
                   Messages()
                       .link(RTM_NEWLINK, 2, kUpRunning)
                       .address(RTM_NEWADDR, 2, ipv4("192.168.1.20"))
                       .link(RTM_DELLINK, 2, kUpRunning),
                   false});
  // A link that comes back after removal has lost its addresses with it.
  cases.push_back({"link removed and back",
                   Messages()
                       .link(RTM_NEWLINK, 2, kUpRunning)
                       .address(RTM_NEWADDR, 2, ipv4("192.168.1.20"))
                       .link(RTM_DELLINK, 2, kUpRunning)
                       .link(RTM_NEWLINK, 2, kUpRunning),
                   false});
  // A second RTM_NEWLINK for a known index is a change of state, so its flags replace the earlier
  // ones.
  cases.push_back({"link goes down",
                   Messages()
                       .link(RTM_NEWLINK, 2, kUpRunning)
                       .address(RTM_NEWADDR, 2, ipv4("192.168.1.20"))
                       .link(RTM_NEWLINK, 2, IFF_UP),
                   false});
  // The loop variable is not const because bytes() hands out a mutable reference.
  for (auto& c : cases) {
    EXPECT_EQ(reachableAfter(c.messages), c.reachable) << c.name;
  }
}

TEST(InterfaceTable, NotesDoneErrorsAndInterruptedDumps) {
  InterfaceTable table;
  Messages plain;
  plain.link(RTM_NEWLINK, 2, kUpRunning).done();
  InterfaceTable::Outcome outcome = table.apply(plain.bytes().data(), plain.bytes().size());
  EXPECT_TRUE(outcome.done);
  EXPECT_FALSE(outcome.interrupted);
  EXPECT_EQ(outcome.error, 0);

  Messages interrupted;
  // The mark sits on the link message, not on the closing one, so it has to be noticed on any
  // message of the dump. The kernel sets it when the state changed while it was being listed.
  interrupted.link(RTM_NEWLINK, 3, kUpRunning, NLM_F_MULTI | NLM_F_DUMP_INTR).done();
  EXPECT_TRUE(table.apply(interrupted.bytes().data(), interrupted.bytes().size()).interrupted);

  Messages failed;
  failed.error(-EPERM);
  EXPECT_EQ(table.apply(failed.bytes().data(), failed.bytes().size()).error, -EPERM);
  Messages acknowledged;
  // A zero code reports success, so the outcome must look the same as one without an error.
  acknowledged.error(0);
  EXPECT_EQ(table.apply(acknowledged.bytes().data(), acknowledged.bytes().size()).error, 0);
}

// Guards against reading past the datagram: every length field is checked before use.
TEST(InterfaceTable, CutOrLyingMessagesAreReportedWithoutReadingPastTheBuffer) {
  Messages good;
  good.link(RTM_NEWLINK, 2, kUpRunning).address(RTM_NEWADDR, 2, ipv4("192.168.1.20"));
  // Two messages of 32 bytes each make 64 in all.
  size_t const whole = good.bytes().size();

  size_t const firstEnd =
      NLMSG_ALIGN(reinterpret_cast<nlmsghdr const*>(good.bytes().data())->nlmsg_len);

  // Every cut of the buffer: no crash, and a cut anywhere but between messages is reported.
  for (size_t cut = 0; cut < whole; ++cut) {
    // A copy of just the cut's length makes a read past the end leave the allocation, where a
    // memory checker can notice it.
    std::vector<uint8_t> part(good.bytes().begin(), good.bytes().begin() + static_cast<long>(cut));
    InterfaceTable table;
    InterfaceTable::Outcome const outcome = table.apply(part.data(), part.size());
    // No cut holds the whole address message, so the table can at best know the link.
    EXPECT_FALSE(table.isReachable()) << cut;
    // A cut at 0 is an empty buffer and one at 32 holds exactly the link message, so both are well
    // formed. A cut at 40 leaves 8 bytes of the second header and must be reported.
    EXPECT_EQ(outcome.malformed, cut != 0 && cut != firstEnd) << cut;
  }

  // A header claiming more than the buffer holds.
  std::vector<uint8_t> lying = good.bytes();
  nlmsghdr header;
  std::memcpy(&header, lying.data(), sizeof header);
  header.nlmsg_len = 1u << 30;
  std::memcpy(lying.data(), &header, sizeof header);
  InterfaceTable table;
  EXPECT_TRUE(table.apply(lying.data(), lying.size()).malformed);

  // An attribute claiming more than its message holds: the message before it still counts.
  std::vector<uint8_t> badAttribute = good.bytes();
  // The attribute follows the address message's header and body: 32 + 16 + 8 = 56, with 8 bytes
  // left in the buffer against the 4000 claimed below.
  size_t const attributeAt = firstEnd + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifaddrmsg));
  rtattr attribute;
  std::memcpy(&attribute, badAttribute.data() + attributeAt, sizeof attribute);
  attribute.rta_len = 4000;
  std::memcpy(badAttribute.data() + attributeAt, &attribute, sizeof attribute);
  InterfaceTable other;
  EXPECT_TRUE(other.apply(badAttribute.data(), badAttribute.size()).malformed);
  // The link is up and running, so an answer of true would mean that the address had been taken
  // from the broken attribute.
  EXPECT_FALSE(other.isReachable());

  // A message too small for its type, and no buffer at all.
  std::vector<uint8_t> tiny(NLMSG_HDRLEN, 0);
  header = {};
  // The length is honest and fits the buffer, but an address message needs an ifaddrmsg after its
  // header.
  header.nlmsg_len = NLMSG_HDRLEN;
  header.nlmsg_type = RTM_NEWADDR;
  std::memcpy(tiny.data(), &header, sizeof header);
  EXPECT_TRUE(InterfaceTable().apply(tiny.data(), tiny.size()).malformed);
  // A null buffer counts as nothing to read whatever length comes with it, so it is not reported
  // as cut.
  EXPECT_FALSE(InterfaceTable().apply(nullptr, 64).malformed);
}

// The kernel's dump, read by our parser, agrees with the C library's view of the interfaces.
TEST(NetworkReachability, KernelStateAgreesWithGetifaddrs) {
  InterfaceTable table;
  ASSERT_TRUE(NetworkReachability::readKernelState(table));
  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  bool expected = false;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address, so the null test has to come before
    // sa_family is read.
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0 ||
        (entry->ifa_flags & kUpRunning) != kUpRunning) {
      continue;
    }
    if (entry->ifa_addr->sa_family == AF_INET) {
      auto const* in = reinterpret_cast<sockaddr_in const*>(entry->ifa_addr);
      uint32_t const host = ntohl(in->sin_addr.s_addr);
      expected = expected || (host >> 16) != 0xA9FE; // 169.254/16 is link scope
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      auto const* in6 = reinterpret_cast<sockaddr_in6 const*>(entry->ifa_addr);
      expected = expected || !IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr);
    }
  }
  ::freeifaddrs(list);
  EXPECT_EQ(table.isReachable(), expected);
}

// Stands a socket pair in for the netlink socket; datagrams keep their boundaries as netlink
// messages do. fds[0] passes to NetworkReachability, which closes it, and fds[1] stays with the
// test as the sending side, so TearDown closes that one alone.
class NetworkReachabilityLoop : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
  }
  void TearDown() override {
    // This also runs after a test that has stopped already or whose start failed, so stop has to
    // bear being called again.
    reachability.stop();
    ::close(fds[1]);
  }
  void send(std::vector<uint8_t> const& bytes) {
    ASSERT_EQ(::send(fds[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  NetworkReachability::Step start(NetworkReachability::StateReader reader) {
    return reachability.startWith(fds[0], std::move(reader), [this] { ++calls; });
  }
  bool flagsAre(uint32_t wanted) {
    // Starts at a value no test asks for, so a readFlags that reports success without writing
    // would be caught.
    uint32_t flags = 99;
    return reachability.readFlags(flags) && flags == wanted;
  }

  int fds[2] = {-1, -1};
  NetworkReachability reachability;
  std::atomic<int> calls{0};
};

TEST_F(NetworkReachabilityLoop, NewsReachTheHandlerOnTheMainLoopOnlyWhenReachabilityChanges) {
  // This reader succeeds and leaves the table empty, so the watch begins offline with flags of
  // zero.
  ASSERT_EQ(start([](InterfaceTable&) { return true; }), NetworkReachability::Step::Done);
  EXPECT_TRUE(flagsAre(0));
  send(Messages()
           .link(RTM_NEWLINK, 2, kUpRunning)
           .address(RTM_NEWADDR, 2, ipv4("192.168.1.20"))
           .bytes());
  // Link and address travel in one datagram, and the change from offline to online makes one call.
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() == 1; }, kPatience));
  EXPECT_TRUE(flagsAre(hxc::reachability::kReachable));

  // News that leave reachability as it was call nobody; the change after them calls once.
  send(Messages().address(RTM_NEWADDR, 2, ipv6("2001:db8::7")).bytes());
  // The IPv6 address added before keeps the machine online here; the next removal takes the last
  // address and brings the second call.
  send(Messages().address(RTM_DELADDR, 2, ipv4("192.168.1.20")).bytes());
  send(Messages().address(RTM_DELADDR, 2, ipv6("2001:db8::7")).bytes());
  // Waiting for at least two lets a surplus call end the wait at once and fail the exact count
  // below, instead of running into the timeout.
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() >= 2; }, kPatience));
  EXPECT_TRUE(MainLoop::shared().runUntil([] { return true; }, std::chrono::milliseconds(0)));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(flagsAre(0));

  // After stop the descriptor is closed, the handler never called and the flags unreadable.
  reachability.stop();
  Messages late;
  late.link(RTM_NEWLINK, 2, kUpRunning).address(RTM_NEWADDR, 2, ipv4("192.168.1.20"));
  // With the other end closed the send fails, which shows that stop gave up the descriptor.
  EXPECT_EQ(::send(fds[1], late.bytes().data(), late.bytes().size(), 0), -1);
  EXPECT_TRUE(MainLoop::shared().runUntil([] { return true; }, std::chrono::milliseconds(0)));
  EXPECT_EQ(calls.load(), 2);
  uint32_t flags = 0;
  EXPECT_FALSE(reachability.readFlags(flags));
}

TEST_F(NetworkReachabilityLoop, StartsFromTheStateReadAndReadsItAgainWhenNewsWereLost) {
  std::atomic<int> reads{0};
  ASSERT_EQ(start([&](InterfaceTable& table) {
              ++reads;
              // The first read finds the machine online, the second (after the loss) offline.
              Messages state;
              // The second read adds nothing, so the machine ends offline only if the earlier link
              // and address are not carried over.
              if (reads.load() == 1) {
                state.link(RTM_NEWLINK, 2, kUpRunning).address(RTM_NEWADDR, 2, ipv4("10.0.0.2"));
              }
              (void)table.apply(state.bytes().data(), state.bytes().size());
              return true;
            }),
            NetworkReachability::Step::Done);
  EXPECT_TRUE(flagsAre(hxc::reachability::kReachable));
  // A datagram larger than the receive buffer arrives cut, as after an overflow.
  send(std::vector<uint8_t>(70 * 1024, 0));
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() == 1; }, kPatience));
  // One read belongs to the start and one to the recovery; the first made no call, as calls
  // reaches 1 with the second.
  EXPECT_EQ(reads.load(), 2);
  EXPECT_TRUE(flagsAre(0));
}

TEST_F(NetworkReachabilityLoop, AStateThatCannotBeReadFailsTheStart) {
  // The step returned names the stage that failed.
  EXPECT_EQ(start([](InterfaceTable&) { return false; }), NetworkReachability::Step::ReadingState);
  EXPECT_FALSE(reachability.isWatching());
  uint32_t flags = 0;
  EXPECT_FALSE(reachability.readFlags(flags));
  // The descriptor was taken over and closed: the peer's datagrams have nowhere to go.
  EXPECT_EQ(::send(fds[1], "x", 1, 0), -1);
}

TEST(NetworkReachability, WatchesTheKernelAndStopsCleanly) {
  NetworkReachability reachability;
  ASSERT_EQ(reachability.startWatching([] {}), NetworkReachability::Step::Done);
  uint32_t flags = 0;
  ASSERT_TRUE(reachability.readFlags(flags));
  InterfaceTable table;
  ASSERT_TRUE(NetworkReachability::readKernelState(table));
  // A separate dump taken now serves as the yardstick, so the test holds on a machine with or
  // without a network.
  EXPECT_EQ(flags, table.isReachable() ? hxc::reachability::kReachable : 0u);
  reachability.stop();
  EXPECT_FALSE(reachability.isWatching());
}

} // namespace
