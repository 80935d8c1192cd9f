// The listener under the scripted front end: the port search from 69, the
// read requests it accepts, traces or ignores, and the waiting dialog. Ports
// below 1024 need root; the tests skip without it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/tftp/tftp_listener.h"
#include "support/scenario.h"
#include "support/thread_denial.h"
#include "tftp_test_util.h"

namespace zuv {
namespace {

using namespace tftptest;

constexpr const char* kNeedsRoot = "needs root for UDP ports 69 to 168";

// The traces the listener makes about datagrams it does not serve, in order.
std::vector<std::string> listener_traces(const std::string& stderr_text) {
  std::vector<std::string> out;
  for (const TraceLine& t : traces(stderr_text))
    if (t.text.rfind("+++ Bad TFTP RRQ", 0) == 0 || t.text.rfind("TFTP Rx ", 0) == 0)
      out.push_back(t.text);
  return out;
}

// The port search: each row keeps a range of ports busy on the PC's address
// and names the port the listener must report and serve (0: none binds).
struct BindCase {
  const char* name;
  int busy_first;  // 0: nothing busy
  int busy_last;
  std::uint16_t expected;
};

class TftpListenerBind : public ::testing::TestWithParam<BindCase> {};

TEST_P(TftpListenerBind, BindsTheFirstFreePortFrom69AndServesIt) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  const BindCase& c = GetParam();
  const Endpoints ep = endpoints_for_current_test();
  std::vector<std::unique_ptr<UdpPeer>> busy;
  for (int port = c.busy_first; c.busy_first > 0 && port <= c.busy_last; ++port) {
    busy.push_back(std::make_unique<UdpPeer>(ep.pc, static_cast<std::uint16_t>(port)));
    ASSERT_TRUE(busy.back()->ok()) << "port " << port << " of " << test::dotted(ep.pc);
  }
  {
    // The port after the range is free: a search that went on past 100
    // tries would find it.
    UdpPeer next(ep.pc, static_cast<std::uint16_t>(c.busy_first > 0 ? c.busy_last + 1 : 69));
    ASSERT_TRUE(next.ok());
  }
  UdpPeer client(ep.client);
  PortPipe pipe;
  std::optional<std::uint16_t> reported;
  std::optional<Datagram> answer;
  std::thread player([&] {
    reported = pipe.wait(10000);
    if (!reported || *reported == 0) return;
    client.send(request(1, "/zuv1f.bin", "octet", {"tsize", "0"}), ep.pc, *reported);
    answer = client.receive(5000);
  });
  auto result =
      test::run_scenario("110: click 2\n", listener_body(ep.pc, nullptr, 1000, 20, pipe), 60);
  pipe.close_writer();
  player.join();
  EXPECT_EQ(result.exit_status, 0);
  if (c.expected == 0) {
    EXPECT_FALSE(reported.has_value());
    EXPECT_TRUE(test::has_lines_in_order(
        result, {"box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: Can't bind "
                 "TFTP listener socket\"",
                 "exit 0"}));
    EXPECT_TRUE(test::has_no_line(result, "open 114"));
    return;
  }
  ASSERT_TRUE(reported.has_value());
  EXPECT_EQ(*reported, c.expected);
  ASSERT_TRUE(answer.has_value()) << "no answer at the reported port";
  EXPECT_EQ(opcode_of(answer->bytes), 6);
  EXPECT_EQ(answer->address, ep.pc);
  EXPECT_EQ(answer->port, c.expected);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"open 114 *", "destroy 114", "open 110 *", "user 110 click 2",
               "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: User Abort\"",
               "exit 0"}));
}

INSTANTIATE_TEST_SUITE_P(Ports, TftpListenerBind,
                         ::testing::Values(BindCase{"all_free", 0, 0, 69},
                                           BindCase{"port_69_busy", 69, 69, 70},
                                           BindCase{"ports_69_to_167_busy", 69, 167, 168},
                                           BindCase{"ports_69_to_168_busy", 69, 168, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Everything but a read request for exactly the transfer file name is traced
// or ignored and never answered; the listener waits on and then serves the
// right name from a host it has not seen before.
TEST(TftpListener, ServesOnlyTheExactNameAndAnswersNothingElse) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  const Endpoints ep = endpoints_for_current_test();
  const Endpoints other = endpoints_for_current_test(1);
  UdpPeer stranger(ep.client);
  UdpPeer host(other.client);
  ASSERT_TRUE(stranger.ok() && host.ok());
  const std::string long_name = "/" + std::string(1100, 'z');
  struct Probe {
    Bytes bytes;
    std::string trace;  // empty: ignored without a trace
  };
  const std::vector<Probe> probes = {
      {request(1, "/ZUV1F.BIN"), "+++ Bad TFTP RRQ filename /ZUV1F.BIN"},
      {request(1, "/zuv1f.bin.old"), "+++ Bad TFTP RRQ filename /zuv1f.bin.old"},
      {request(1, "/zuv1f.binx", "netascii", {"tsize", "0"}),
       "+++ Bad TFTP RRQ filename /zuv1f.binx"},
      {request(1, "zuv1f.bin"), "+++ Bad TFTP RRQ filename zuv1f.bin"},
      {request(1, "/zuv1f.bi"), "+++ Bad TFTP RRQ filename /zuv1f.bi"},
      {request(1, ""), "+++ Bad TFTP RRQ filename "},
      // A write request for the right name leaves "/zuv1f.bin", its zero
      // byte and more in the receive buffer ...
      {request(2, "/zuv1f.bin"), "TFTP Rx WRQ?"},
      // ... so a read request cut before its zero byte would match if the
      // name were read past the end of the datagram.
      {raw(std::string("\0\1/zuv1f.bin", 12)), "+++ Bad TFTP RRQ filename /zuv1f.bin"},
      // A name whose zero byte lies beyond the 1,024 bytes that are kept.
      {request(1, long_name), "+++ Bad TFTP RRQ filename " + long_name.substr(0, 1022)},
      {raw(std::string("\0\3\0\1data", 8)), "TFTP Rx Data?"},
      {ack(0), "TFTP Rx ACK?"},
      {raw(std::string("\0\5\0\1oops\0", 9)), "TFTP Rx Error?"},
      {raw(std::string("\0\0/zuv1f.bin\0octet\0", 19)), ""},
      {raw(std::string("\0\6tsize\0"
                       "1000\0",
                       13)),
       ""},
      {raw(std::string("\1\1/zuv1f.bin\0octet\0", 19)), ""},
      {raw(std::string("\0", 1)), ""},
      {Bytes{}, ""},
  };
  std::vector<std::string> expected;
  for (const Probe& p : probes)
    if (!p.trace.empty()) expected.push_back(p.trace);
  PortPipe pipe;
  std::optional<std::uint16_t> port;
  std::optional<Datagram> served;
  std::optional<Datagram> stray;
  std::thread player([&] {
    port = pipe.wait(10000);
    if (!port || *port == 0) return;
    for (const Probe& p : probes) {
      stranger.send(p.bytes, ep.pc, *port);
      // One after another: each is handled before the next arrives.
      if (auto d = stranger.receive(20)) stray = d;
    }
    host.send(request(1, "/zuv1f.bin", "octet", {"blksize", "1428"}), ep.pc, *port);
    served = host.receive(5000);
    if (auto d = stranger.receive(200)) stray = d;
  });
  auto result =
      test::run_scenario("110: click 2\n", listener_body(ep.pc, nullptr, 1000, 20, pipe), 60);
  pipe.close_writer();
  player.join();
  EXPECT_FALSE(stray.has_value()) << "answered with " << (stray ? stray->bytes.size() : 0)
                                  << " bytes";
  ASSERT_TRUE(served.has_value()) << result.stderr_text;
  EXPECT_EQ(served->address, ep.pc);
  EXPECT_EQ(served->port, *port);
  EXPECT_EQ(opcode_of(served->bytes), 6);
  EXPECT_EQ(listener_traces(result.stderr_text), expected);
  EXPECT_TRUE(
      test::has_lines_in_order(result, {"open 114 *", "destroy 114", "open 110 *", "exit 0"}));
}

// The waiting dialog: its text, its bar going round 1..999, 0 one step per
// empty poll, and Cancel ending the run as a user abort.
TEST(TftpListener, WaitingDialogRunsItsBarUntilCancel) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  const Endpoints ep = endpoints_for_current_test();
  PortPipe pipe;
  auto result = test::run_scenario("114: wait 1200; click 2\n",
                                   listener_body(ep.pc, nullptr, 1000, 20, pipe), 60);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result,
      {"open 114 \"Waiting For Firmware Download Request From ZUV\"", "show 114",
       "range 114 1010 0 1000", "position 114 1010 0",
       "text 114 1032 \"Firmware upload will begin when the ZUV is idle, where the ZUV will "
       "request to download the firmware from this PC using TFTP at the first available UDP "
       "port starting at port number 69.\\r\\n\\r\\nIf firmware download does not start, please "
       "check that you have done the following: a) Hangup properly all the phones attached to "
       "the ZUV, b) Disable any firewall software (such as Internet Connection Firewall) on "
       "this PC, and c) Make sure that this PC and the ZUV are on the same LAN subnet; it will "
       "not work for example if this PC is behind a router while the ZUV is in front of it.\"",
       "user 114 click 2", "destroy 114",
       "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: User Abort\"",
       "exit 0"}));
  std::vector<int> p;
  for (const std::string& l : test::lines_starting(result, "position 114 1010 "))
    p.push_back(std::stoi(l.substr(std::strlen("position 114 1010 "))));
  ASSERT_GE(p.size(), 1202u);
  EXPECT_EQ(p[0], 0);
  for (std::size_t i = 1; i < p.size(); ++i) ASSERT_EQ(p[i], static_cast<int>(i % 1000)) << i;
  EXPECT_TRUE(test::has_no_line(result, "open 110"));
}

// The listener thread cannot start: the run ends saying so, after the bind,
// and with no waiting dialog.
TEST(TftpListener, ThreadThatCannotStartEndsTheRunSayingSo) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  const Endpoints ep = endpoints_for_current_test();
  constexpr int kCannotDeny = 77;
  auto result = test::run_scenario(
      "",
      [pc = ep.pc]() -> int {
        prepare_child(1000, 20);
        if (!test::deny_new_threads()) return kCannotDeny;
        start_tftp_listener(pc, nullptr);
        return 3;
      },
      60);
  if (result.exit_status == kCannotDeny) GTEST_SKIP() << "cannot make thread creation fail here";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: Can't create "
               "TFTP listener thread\"",
               "exit 0"}));
  EXPECT_TRUE(test::has_no_line(result, "open 114"));
}

}  // namespace
}  // namespace zuv
