// The recovery exchange on real sockets: the PC side in one network namespace,
// devices in others, joined by veth pairs. Needs root.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/recovery/recovery_link.h"
#include "core/session/session.h"
#include "frontend/script/script.h"
#include "platform/scaled/scaled_clock.h"
#include "port/system.h"
#include "recovery_lab.h"

namespace zuv {
namespace {

using test::Responder;
using Bytes = std::vector<std::uint8_t>;
using Datagrams = std::vector<Bytes>;

constexpr double kClockScale = 10;
const std::uint8_t kMac[6] = {0x00, 0x0E, 0x08, 0x1A, 0x2B, 0x3C};

class RecoveryExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::can_make_namespaces())
      GTEST_SKIP() << "needs root and the ip tool to make network namespaces";
    lab_ = std::make_unique<test::NetLab>(2);
    ASSERT_TRUE(lab_->ok()) << "could not set up the namespaces";
    previous_ = test::enter_namespace(lab_->pc_namespace());
    ASSERT_GE(previous_, 0);
    reset_session_for_test();
    script::clear();
    scaled_clock_configure(kClockScale, 0);
  }
  void TearDown() override {
    recovery_close();
    test::leave_namespace(previous_);
    lab_.reset();
    scaled_clock_configure(1, 0);
  }

  std::unique_ptr<Responder> responder(int link, Responder::Answer answer) {
    auto r = std::make_unique<Responder>(lab_->device_namespace(link), test::device_address(link),
                                         std::move(answer));
    EXPECT_TRUE(r->ok());
    return r;
  }

  static RecoveryPacket request(const char* serial) {
    RecoveryPacket p{};
    std::memcpy(p.bytes + 8, serial, std::strlen(serial));
    std::memcpy(p.bytes + 4, "abcd", 4);  // the caller's own bytes 4..7
    return p;
  }

  static std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const std::string& l : script::transcript())
      if (l.rfind("box ", 0) == 0) out.push_back(l);
    return out;
  }

  std::unique_ptr<test::NetLab> lab_;
  int previous_ = -1;
};

Bytes reply_bytes() {
  return test::make_reply("SN1", "ZUV-4100", kMac, "3.1.7", "B", test::device_address(0));
}

TEST_F(RecoveryExchange, ReplyDuringTheFifthAttempt) {
  auto device = responder(0, [](int index, const Bytes&) {
    return index == 5 ? Datagrams{reply_bytes()} : Datagrams{};
  });
  RecoveryPacket packet = request("SN1");
  const RecoveryPacket before = packet;
  RecoveryReply reply{};
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(0)), 1);
  EXPECT_EQ(Bytes(reply.bytes, reply.bytes + 100), reply_bytes());
  auto got = device->received();
  ASSERT_EQ(got.size(), 5u);
  for (const auto& d : got) {
    ASSERT_EQ(d.bytes.size(), 160u);
    EXPECT_EQ(std::memcmp(d.bytes.data() + 4, "RECM", 4), 0);
    Bytes rest_sent(d.bytes);
    std::memcpy(rest_sent.data() + 4, "abcd", 4);
    EXPECT_EQ(rest_sent, Bytes(before.bytes, before.bytes + 160));
    EXPECT_EQ(d.source_address, test::pc_address(0));
    EXPECT_EQ(d.source_port, 4811);
  }
  // Only the datagram on the wire carries the magic.
  EXPECT_EQ(std::memcmp(packet.bytes, before.bytes, sizeof packet.bytes), 0);
  EXPECT_TRUE(boxes().empty());
}

// 99- and 101-byte datagrams are consumed and ignored (the 101-byte one would
// read as exactly 100 bytes without its real length); the exchange keeps
// listening and sending until the 100-byte reply comes.
TEST_F(RecoveryExchange, DatagramsOfOtherSizesAreNotReplies) {
  Bytes good = reply_bytes();
  Bytes longer(good);
  longer.push_back(0x77);
  longer[8] = 'X';
  Bytes shorter(good.begin(), good.end() - 1);
  auto device = responder(0, [=](int index, const Bytes&) {
    if (index == 1) return Datagrams{shorter, longer, shorter};
    if (index == 2) return Datagrams{longer, longer};
    if (index == 3) return Datagrams{good};
    return Datagrams{};
  });
  RecoveryPacket packet = request("SN1");
  RecoveryReply reply{};
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(0)), 1);
  EXPECT_EQ(Bytes(reply.bytes, reply.bytes + 100), good);
  EXPECT_EQ(device->received().size(), 3u);
}

// Without any reply: five sends, 2.5 s apart on the clock, then 0.
TEST_F(RecoveryExchange, SilenceGivesFiveSendsAboutTwoAndAHalfSecondsApart) {
  auto device = responder(0, [](int, const Bytes&) { return Datagrams{}; });
  RecoveryPacket packet = request("");
  RecoveryReply reply{};
  std::uint64_t start = sys_clock_us();
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(0)), 0);
  std::uint64_t elapsed_ms = (sys_clock_us() - start) / 1000;
  auto got = device->received();
  ASSERT_EQ(got.size(), 5u);
  for (std::size_t i = 1; i < got.size(); ++i) {
    std::uint64_t gap_ms = (got[i].clock_us - got[i - 1].clock_us) / 1000;
    EXPECT_GE(gap_ms, 2450u) << "send " << i;
    EXPECT_LE(gap_ms, 4500u) << "send " << i;
  }
  EXPECT_GE(elapsed_ms, 12500u);
  EXPECT_LE(elapsed_ms, 20000u);
  EXPECT_TRUE(boxes().empty());
}

// The socket is set up once: a second exchange neither binds nor joins again
// (an address that is not the PC's would make a bind fail) and still sends
// from the first local address.
TEST_F(RecoveryExchange, SecondExchangeReusesTheSocket) {
  auto device = responder(0, [](int, const Bytes&) { return Datagrams{reply_bytes()}; });
  RecoveryPacket packet = request("SN1");
  RecoveryReply reply{};
  ASSERT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(0)), 1);
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, 0x0a636363 /* 10.99.99.99 */), 1);
  auto got = device->received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].source_address, test::pc_address(0));
  EXPECT_TRUE(boxes().empty());
}

// recovery_close really closes: port 4811 can be bound again afterwards.
TEST_F(RecoveryExchange, CloseReleasesThePort) {
  auto device = responder(0, [](int, const Bytes&) { return Datagrams{reply_bytes()}; });
  RecoveryPacket packet = request("SN1");
  RecoveryReply reply{};
  ASSERT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(0)), 1);
  recovery_close();
  EXPECT_EQ(g_session.recovery_socket.open, 0);
  recovery_close();  // a second close has nothing to do
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(0)), 1);
  EXPECT_TRUE(boxes().empty());
}

// Group datagrams leave by the interface of the local address, even when the
// multicast route points at another interface. Linux already sends a bound
// socket's group datagrams out of its address's interface, so the sends
// alone would not tell the outgoing interface option apart; Winsock is known
// to follow the route unless told, so the socket carries the option, read
// back here.
TEST_F(RecoveryExchange, SendsLeaveByTheInterfaceOfTheLocalAddress) {
  auto routed = responder(0, [](int, const Bytes&) { return Datagrams{}; });
  auto chosen = responder(1, [](int, const Bytes&) {
    return Datagrams{test::make_reply("SN2", "P", kMac, "S", "H", test::device_address(1))};
  });
  RecoveryPacket packet = request("SN2");
  RecoveryReply reply{};
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(1)), 1);
  EXPECT_EQ(chosen->received().size(), 1u);
  EXPECT_EQ(routed->received().size(), 0u);
  in_addr outgoing{};
  socklen_t size = sizeof outgoing;
  ASSERT_EQ(::getsockopt(static_cast<int>(g_session.recovery_socket.socket), IPPROTO_IP,
                         IP_MULTICAST_IF, &outgoing, &size),
            0);
  EXPECT_EQ(ntohl(outgoing.s_addr), test::pc_address(1));
}

// Stray datagrams sent to the PC's recovery port from inside a device
// namespace, one every `gap_us` microseconds of real time, until stopped (at
// most 20,000 of them, at most 60 real seconds).
class Flood {
 public:
  Flood(const std::string& ns, std::uint32_t to, int gap_us) {
    int previous = test::enter_namespace(ns);
    if (previous < 0) return;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    test::leave_namespace(previous);
    if (fd_ < 0) return;
    thread_ = std::thread([this, to, gap_us] {
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(4811);
      sa.sin_addr.s_addr = htonl(to);
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Junk of every size but the reply's: short, 99, 101, a request's 160.
      const std::size_t sizes[] = {1, 40, 99, 101, 160};
      std::uint8_t junk[160];
      std::memset(junk, 0x4a, sizeof junk);
      for (int i = 0; i < 20000 && !stop_.load() && std::chrono::steady_clock::now() < until; ++i) {
        ::sendto(fd_, junk, sizes[i % 5], 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        sent_.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
      }
    });
  }
  ~Flood() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int sent() const { return sent_.load(); }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// Strays at the recovery port, queued before an exchange and arriving all
// through it, do not hide the reply: each try reads what is pending until
// the reply. Each exchange here finds its reply after its first send.
TEST_F(RecoveryExchange, StrayDatagramsDoNotHideTheReply) {
  // The device answers every request with a burst of strays, then the reply.
  auto device = responder(0, [](int, const Bytes&) {
    Datagrams out(60, Bytes(12, 0x55));
    out.push_back(reply_bytes());
    return out;
  });
  Flood flood(lab_->device_namespace(0), test::pc_address(0), 2000);
  ASSERT_TRUE(flood.ok());
  RecoveryPacket packet = request("SN1");
  RecoveryReply reply{};
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(0)), 1);
  EXPECT_EQ(Bytes(reply.bytes, reply.bytes + 100), reply_bytes());
  EXPECT_EQ(device->received().size(), 1u);

  // Between two exchanges the strays pile up in the open socket.
  int before = flood.sent();
  for (int i = 0; i < 500 && flood.sent() < before + 100; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::memset(reply.bytes, 0, sizeof reply.bytes);
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, test::pc_address(0)), 1);
  EXPECT_EQ(Bytes(reply.bytes, reply.bytes + 100), reply_bytes());
  EXPECT_EQ(device->received().size(), 2u);
  EXPECT_GT(flood.sent(), before + 100);
  EXPECT_TRUE(boxes().empty());
}

// Set-up failures: the plain box with the error code, result 0, no socket.
TEST_F(RecoveryExchange, BindFailureShowsItsBox) {
  RecoveryPacket packet = request("SN1");
  RecoveryReply reply{};
  EXPECT_EQ(recovery_exchange(0, &packet, &reply, 0x0a636363 /* not the PC's */), 0);
  EXPECT_EQ(g_session.recovery_socket.open, 0);
  EXPECT_EQ(boxes(),
            std::vector<std::string>{"box plain - \"Error\" \"Binding socket failed! Error: 99\""});
}

}  // namespace
}  // namespace zuv
