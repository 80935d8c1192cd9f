// The listener joined to the recovery group, inside network namespaces: a PC
// with two links whose multicast route goes over link 0 only, and devices on
// both links. Needs root and the ip tool.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/common/dotted_quad.h"
#include "core/recovery/recovery_link.h"
#include "core/session/session.h"
#include "core/tftp/tftp_listener.h"
#include "core/wizard/wizard.h"
#include "recovery_branch_support.h"
#include "tftp_test_util.h"

namespace zuv {
namespace {

using namespace tftptest;

constexpr std::uint32_t kGroup = kRecoveryGroup;

// A UDP socket made inside a namespace (sockets keep the namespace they were
// made in), on the wildcard address so that group datagrams reach it, and
// joined to the group on `member` when that is not 0.
std::unique_ptr<UdpPeer> socket_in(const std::string& ns, std::uint16_t port,
                                   std::uint32_t member) {
  int previous = test::enter_namespace(ns);
  if (previous < 0) return nullptr;
  auto peer = std::make_unique<UdpPeer>(0, port);
  if (peer->ok()) {
    int one = 1;
    ::setsockopt(peer->fd(), IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    if (member != 0) {
      ip_mreq m{};
      m.imr_multiaddr.s_addr = htonl(kGroup);
      m.imr_interface.s_addr = htonl(member);
      if (::setsockopt(peer->fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) peer.reset();
    }
  }
  test::leave_namespace(previous);
  return peer;
}

// A datagram with the address it was sent to (IP_PKTINFO).
struct Addressed {
  Datagram datagram;
  std::uint32_t destination = 0;
};

std::optional<Addressed> receive_addressed(const UdpPeer& peer, int timeout_ms) {
  pollfd p{peer.fd(), POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
  unsigned char buf[2048];
  sockaddr_in from{};
  iovec iov{buf, sizeof buf};
  alignas(cmsghdr) unsigned char control[256];
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = ::recvmsg(peer.fd(), &msg, MSG_DONTWAIT);
  if (n < 0) return std::nullopt;
  Addressed a;
  a.datagram = Datagram{Bytes(buf, buf + n), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
      a.destination = ntohl(reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr.s_addr);
  return a;
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

class TftpRecoveryMode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::can_make_namespaces())
      GTEST_SKIP() << "needs root and the ip tool to make network namespaces";
    // Two links; the PC's multicast route goes over link 0 only.
    lab_ = std::make_unique<test::NetLab>(2, 1);
    ASSERT_TRUE(lab_->ok()) << "could not set up the namespaces";
  }
  std::unique_ptr<test::NetLab> lab_;
};

// The PC serves on link 1, whose interface is not the one of the multicast
// route. Port 69 is busy, so the reported port is 70, and that port takes
// read requests sent to the group and to the local address alike. Every
// OACK and DATA goes to the group and leaves by link 1; acknowledgements
// count only from the client's own address and port; the verification reads
// the page of the device that asked.
TEST_F(TftpRecoveryMode, OneSocketTakesGroupAndUnicastAndSendsByTheLocalInterface) {
  const std::uint32_t pc = test::pc_address(1);
  const std::uint32_t device = test::device_address(1);
  const std::uint32_t size = 1500;
  std::unique_ptr<UdpPeer> busy;
  {
    int previous = test::enter_namespace(lab_->pc_namespace());
    busy = std::make_unique<UdpPeer>(pc, 69);
    test::leave_namespace(previous);
  }
  ASSERT_TRUE(busy && busy->ok());
  auto client = socket_in(lab_->device_namespace(1), 0, device);
  ASSERT_TRUE(client);
  auto other_port = socket_in(lab_->device_namespace(1), 0, 0);
  // On link 0, where the route would send group datagrams, a member at the
  // client's port that must hear nothing.
  auto spy = socket_in(lab_->device_namespace(0), client->port(), test::device_address(0));
  ASSERT_TRUE(other_port && spy);
  test::TestServer page;
  {
    int previous = test::enter_namespace(lab_->device_namespace(1));
    bool started = serve_device_page(page, device, "9.9.9.9");
    test::leave_namespace(previous);
    ASSERT_TRUE(started);
  }

  PortPipe pipe;
  std::optional<std::uint16_t> port;
  std::vector<std::string> failures;
  std::vector<Addressed> sent_by_session;
  std::vector<Addressed> repeats;
  Bytes received;
  std::thread player([&] {
    auto fail = [&](const std::string& f) { failures.push_back(f); };
    port = pipe.wait(10000);
    if (!port || *port == 0) return fail("no port");
    client->send(request(1, "/to-the-group"), kGroup, *port);
    client->send(request(1, "/to-the-address"), pc, *port);
    if (receive_addressed(*client, 100)) return fail("a bad name was answered");
    client->send(request(1, "/zuv1f.bin", "octet", {"tsize", "0"}), kGroup, *port);
    auto oack = receive_addressed(*client, 5000);
    if (!oack || opcode_of(oack->datagram.bytes) != 6) return fail("no OACK");
    sent_by_session.push_back(*oack);
    // Not the client: its other port, and another device.
    other_port->send(ack(0), pc, *port);
    spy->send(ack(0), test::pc_address(0), *port);
    client->send(ack(0), pc, *port);
    for (std::uint16_t block = 1;; ++block) {
      // A slow answer may have let the session send the OACK or the previous
      // block again: such repeats are skipped, and checked like the rest.
      std::optional<Addressed> d;
      while ((d = receive_addressed(*client, 5000)) &&
             (opcode_of(d->datagram.bytes) == 6 ||
              (opcode_of(d->datagram.bytes) == 3 && block_of(d->datagram.bytes) < block)))
        repeats.push_back(*d);
      if (!d || opcode_of(d->datagram.bytes) != 3 || block_of(d->datagram.bytes) != block)
        return fail("no block " + std::to_string(block));
      sent_by_session.push_back(*d);
      received.insert(received.end(), d->datagram.bytes.begin() + 4, d->datagram.bytes.end());
      client->send(ack(block), pc, *port);
      if (d->datagram.bytes.size() < 516) break;
    }
    if (receive_addressed(*spy, 200)) fail("group datagrams left by link 0");
  });
  auto result = test::run_scenario(
      "111: click 1\n",
      [&]() -> int {
        if (test::enter_namespace(lab_->pc_namespace()) < 0) return 90;
        return listener_body(pc, dotted_quad(kRecoveryGroup).text, size, 1, pipe)();
      },
      60);
  pipe.close_writer();
  player.join();
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures) << result.stderr_text;
  ASSERT_TRUE(port.has_value());
  EXPECT_EQ(*port, 70);
  EXPECT_EQ(received, pattern_image(size));
  ASSERT_EQ(sent_by_session.size(), 4u);  // OACK and three blocks
  sent_by_session.insert(sent_by_session.end(), repeats.begin(), repeats.end());
  for (const Addressed& a : sent_by_session) {
    EXPECT_EQ(a.destination, kGroup);
    EXPECT_EQ(a.datagram.address, pc);
    EXPECT_EQ(a.datagram.port, 70);
  }
  std::vector<std::string> seen;
  for (const TraceLine& t : traces(result.stderr_text))
    if (t.text.rfind("+++ Bad", 0) == 0 || t.text.rfind("Unknown source", 0) == 0)
      seen.push_back(t.text);
  char other[64], spied[64];
  std::snprintf(other, sizeof other, "Unknown source request in session: %x:%u", device,
                other_port->port());
  std::snprintf(spied, sizeof spied, "Unknown source request in session: %x:%u",
                test::device_address(0), spy->port());
  EXPECT_EQ(seen,
            (std::vector<std::string>{"+++ Bad TFTP RRQ filename /to-the-group",
                                      "+++ Bad TFTP RRQ filename /to-the-address", other, spied}));
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"open 114 *", "destroy 114", "open 110 *",
               "title 110 \"Uploading Firmware to ZUV@10.1.0.13 1500/1500 Bytes\"",
               "text 111 1004 \"9.9.9.9\"", "end 111 1", "exit 0"}));
  auto requests = page.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(page.last_peer_address(), pc);
  EXPECT_EQ(page.last_peer_port(), 23456);
}

// A group join that fails: the plain box, 0 in place of a port, the socket
// closed again and no waiting dialog.
TEST_F(TftpRecoveryMode, FailedJoinShowsItsBoxAndLeavesNothingOpen) {
  auto result = test::run_scenario(
      "",
      [&]() -> int {
        if (test::enter_namespace(lab_->pc_namespace()) < 0) return 90;
        prepare_child(1000, 20);
        int before = open_descriptors();
        // No interface of the PC has this address: the join cannot be made.
        std::uint16_t port = start_tftp_listener(0x0a4d6301, dotted_quad(kRecoveryGroup).text);
        if (port != 0) return 10;
        return open_descriptors() == before ? 0 : 11;
      },
      60);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(result, {"box plain - \"Error\" \"setsockopt\"", "exit 0"}));
  EXPECT_TRUE(test::has_no_line(result, "open 114"));
}

// The same failure in a whole recovery run: after the device was found and
// the user confirmed, the join fails (the PC allows no more memberships by
// then), and the run ends with the box, status 0 and the recovery socket
// closed.
TEST_F(TftpRecoveryMode, FailedJoinEndsTheRunWithTheRecoverySocketClosed) {
  const std::uint8_t mac[6] = {0, 0x0e, 0x08, 1, 2, 3};
  std::string pc_ns = lab_->pc_namespace();
  auto answer = [pc_ns, mac](int, const std::vector<std::uint8_t>&) {
    // The recovery socket has joined already; the listener's join will not.
    int previous = test::enter_namespace(pc_ns);
    std::ofstream("/proc/sys/net/ipv4/igmp_max_memberships") << 0;
    test::leave_namespace(previous);
    return std::vector<std::vector<std::uint8_t>>{
        test::make_reply("ZUV41000001", "ZUV-4100", mac, "1.0", "A", test::device_address(0))};
  };
  auto result = test::run_in_lab(
      *lab_,
      "141: click 1029\n142: type 1027 \"zuv41000001\"; click 1\n105: wait 1000000\n103: click 1\n",
      0, answer, [] {
        int status = run_wizard(nullptr);
        if (g_session.recovery_socket.open != 0) return 20;
        // The recovery port can be had again: its socket is really closed.
        NetSocket s = net_open_udp();
        int bound = net_bind(s, g_session.chosen_local_address, 4811);
        net_close(s);
        return bound == 0 ? status : 21;
      });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(result, {"end 105 1", "open 103 *", "end 103 1",
                                                "box plain - \"Error\" \"setsockopt\"", "exit 0"}));
  EXPECT_TRUE(test::has_no_line(result, "open 114"));
}

}  // namespace
}  // namespace zuv
