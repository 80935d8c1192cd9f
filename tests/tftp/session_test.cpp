// The upload session's loop at packet level: the test plays the client by
// hand on loopback while the session runs in a child process under the
// scripted front end. What the transfer decides for each datagram and each
// poll is tested without a socket in tftp_transfer_test.cpp; these runs show
// the loop around it: the socket, the clock, the dialog and the end of the
// run.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/tftp/upload_session.h"
#include "support/scenario.h"
#include "tftp_test_util.h"

namespace zuv {
namespace {

using namespace tftptest;

constexpr const char* kVersion = "4.1.2.8";
constexpr const char* kNeedsRoot = "needs root to play the device on port 80 of a loopback address";

// The child: serve `size` bytes to the client at ep.client:client_port.
// The read request carried options unless `options` is false.
std::function<int()> session_body(const Endpoints& ep, const UdpPeer& server, std::uint32_t size,
                                  std::uint16_t client_port, double scale, bool options = true) {
  int fd = server.fd();
  std::uint16_t port = server.port();
  return [=]() -> int {
    prepare_child(size, scale);
    run_upload_session(fd, 0, ep.pc, port, ep.client, client_port, "/zuv1f.bin", options);
  };
}

// Receives the next datagram, which must come from the session's port.
std::optional<Datagram> next_from(const Endpoints& ep, const UdpPeer& client, const UdpPeer& server,
                                  int timeout_ms) {
  auto d = client.receive(timeout_ms);
  if (d && (d->address != ep.pc || d->port != server.port())) return std::nullopt;
  return d;
}

// The client of an image of one block: acknowledges the OACK and block 1.
std::thread acknowledge_oack_and_block_1(const Endpoints& ep, const UdpPeer& client,
                                         const UdpPeer& server) {
  return std::thread([&ep, &client, &server] {
    for (std::uint16_t block : {0, 1}) {
      if (!next_from(ep, client, server, 5000)) return;
      client.send(ack(block), ep.pc, server.port());
    }
  });
}

// The verification after the upload: one request for the device page, from
// the session's local address and the first HTTP port, to the read request's
// source (where the device server listens), also named by the worker's trace.
::testing::AssertionResult verified_once(const Endpoints& ep, test::TestServer& device,
                                         const test::ScenarioResult& result) {
  auto requests = device.requests();
  if (requests.size() != 1)
    return ::testing::AssertionFailure() << requests.size() << " requests at the device";
  if (requests[0].rfind("GET /admin/advanced HTTP/1.1\r\n", 0) != 0)
    return ::testing::AssertionFailure() << "request " << requests[0];
  if (device.last_peer_address() != ep.pc || device.last_peer_port() != 23456)
    return ::testing::AssertionFailure()
           << "from " << test::dotted(device.last_peer_address()) << ":" << device.last_peer_port();
  char worker[64];
  std::snprintf(worker, sizeof worker, "HTTP %x:23456 to %x:80", ep.pc, ep.client);
  if (count_traces(result.stderr_text, worker) != 1)
    return ::testing::AssertionFailure() << "no trace " << worker << "\n" << result.stderr_text;
  return ::testing::AssertionSuccess();
}

// The completion wait's bar: its range, 0, then rising, and the wait
// ends at the first position of 1562 or more (the position is set before the
// end is checked; how far past 1562 it lands depends on the machine's load).
::testing::AssertionResult wait_bar_ran_to_the_end(const test::ScenarioResult& result) {
  bool waiting = false;
  std::vector<int> p;
  for (const std::string& l : result.lines) {
    if (l == "range 110 1010 0 1562") waiting = true;
    if (l == "destroy 110") break;
    if (waiting && l.rfind("position 110 1010 ", 0) == 0) p.push_back(std::atoi(l.c_str() + 18));
  }
  if (p.size() < 2 || p[0] != 0) return ::testing::AssertionFailure() << "no bar from 0";
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i] < p[i - 1]) return ::testing::AssertionFailure() << "bar went back to " << p[i];
    if (i + 1 < p.size() && p[i] >= 1562)
      return ::testing::AssertionFailure() << "the wait went on after position " << p[i];
  }
  if (p.back() < 1562) return ::testing::AssertionFailure() << "last position " << p.back();
  return ::testing::AssertionSuccess();
}

// Complete transfers: every block's length, the empty last block, the OACK
// bytes, the titles, the wait, the verification and the success dialog. A
// client that asked for no options gets no OACK: block 1 comes first.
struct TransferCase {
  std::uint32_t size;
  std::vector<std::size_t> data_lengths;
  bool options = true;
};

class TftpTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(TftpTransfer, ServesEveryBlockInLockStepAndEndsWithSuccess) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  const TransferCase& c = GetParam();
  const Endpoints ep = endpoints_for_current_test();
  test::TestServer device;
  ASSERT_TRUE(serve_device_page(device, ep.client, kVersion)) << test::dotted(ep.client);
  UdpPeer server(ep.pc);
  UdpPeer client(ep.client);
  ASSERT_TRUE(server.ok() && client.ok());
  Bytes received;
  std::vector<std::size_t> lengths;
  Bytes oack;
  std::thread player([&] {
    if (c.options) {
      auto first = next_from(ep, client, server, 5000);
      if (!first) return;
      oack = first->bytes;
      client.send(ack(0), ep.pc, server.port());
    }
    for (std::uint16_t expect = 1;; ++expect) {
      auto d = next_from(ep, client, server, 5000);
      if (!d || opcode_of(d->bytes) != 3 || block_of(d->bytes) != expect) return;
      lengths.push_back(d->bytes.size() - 4);
      received.insert(received.end(), d->bytes.begin() + 4, d->bytes.end());
      client.send(ack(expect), ep.pc, server.port());
      if (d->bytes.size() < 516) return;
    }
  });
  auto result = test::run_scenario("111: click 1\n",
                                   session_body(ep, server, c.size, client.port(), 1, c.options));
  player.join();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(lengths, c.data_lengths);
  EXPECT_EQ(received, pattern_image(c.size));
  std::string digits = std::to_string(c.size);
  Bytes want_oack{0, 6};
  for (const char* part : {"tsize", digits.c_str(), "timeout", "5"}) {
    want_oack.insert(want_oack.end(), part, part + std::strlen(part));
    want_oack.push_back(0);
  }
  if (c.options) {
    EXPECT_EQ(oack, want_oack);
    EXPECT_EQ(oack.size(), 19 + digits.size());
  }
  std::string blocks = std::to_string(c.data_lengths.size());
  EXPECT_TRUE(test::has_lines_in_order(
      result,
      {"open 110 \"Uploading Firmware To ZUV\"", "show 110", "range 110 1010 0 " + blocks,
       "position 110 1010 1",
       "title 110 \"Uploading Firmware to ZUV@10.1.0.13 0/" + digits + " Bytes\"",
       "title 110 \"Uploading Firmware to ZUV@10.1.0.13 " + digits + "/" + digits + " Bytes\"",
       "range 110 1010 0 1562", "position 110 1010 0",
       "title 110 \"Updating Firmware to ZUV@10.1.0.13\"", "destroy 110",
       "open 111 \"ZUV Upgrade Successful!\"", "title 111 \"ZUV@10.1.0.13 Upgrade Successful!\"",
       "text 111 1007 \"Your ZUV has been successfully\\r\\nupgraded to the version "
       "shown\\r\\nbelow.\"",
       "text 111 1004 \"4.1.2.8\"", "move 111 *", "end 111 1", "exit 0"}));
  EXPECT_TRUE(test::has_no_line(result, "box "));
  // The verification reads the device page of the read request's source.
  EXPECT_TRUE(verified_once(ep, device, result));
  EXPECT_EQ(count_traces(result.stderr_text, "ReSend"), 0) << result.stderr_text;
  EXPECT_EQ(count_traces(result.stderr_text, "++++size " + digits + ", " +
                                                 std::to_string(c.size % 512) + ", " + blocks),
            1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TftpTransfer,
                         ::testing::Values(TransferCase{1000, {512, 488}},
                                           TransferCase{1024, {512, 512, 0}},
                                           TransferCase{300, {300}}, TransferCase{0, {0}},
                                           TransferCase{1000, {512, 488}, false},
                                           TransferCase{0, {0}, false}),
                         [](const auto& param_info) {
                           return "bytes" + std::to_string(param_info.param.size) +
                                  (param_info.param.options ? "" : "_no_options");
                         });

// The wait lasts 1,562 ticks of 32 ms on the clock, also across its wrap.
TEST(TftpCompletion, WaitKeepsItsLengthWhenTheClockWraps) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  int variant = 0;
  for (const char* wrap : {"", "20000"}) {
    const Endpoints ep = endpoints_for_current_test(variant++);
    test::TestServer device;
    ASSERT_TRUE(serve_device_page(device, ep.client, kVersion)) << test::dotted(ep.client);
    UdpPeer server(ep.pc);
    UdpPeer client(ep.client);
    std::thread player = acknowledge_oack_and_block_1(ep, client, server);
    if (*wrap) ::setenv("ZUV_TEST_WRAP_AFTER_TRANSFER", wrap, 1);
    auto result =
        test::run_scenario("111: close\n", session_body(ep, server, 100, client.port(), 1));
    ::unsetenv("ZUV_TEST_WRAP_AFTER_TRANSFER");
    player.join();
    EXPECT_TRUE(test::has_lines_in_order(result, {"end 111 0", "exit 0"})) << wrap;
    // The bar rose to its first position of 1562 or more and the wait ended
    // there: it ran neither longer nor, across the wrap, for ever.
    EXPECT_TRUE(wait_bar_ran_to_the_end(result)) << "wrap " << wrap;
    EXPECT_TRUE(verified_once(ep, device, result)) << "wrap " << wrap;
    // And not shorter: from the end of the transfer to the verification
    // worker's start at least 49,984 ms of the clock passed, less the part of
    // a 32 ms tick that had gone by at the start. A wait that ended at the
    // wrap falls short.
    auto end_at = result.stderr_text.find("transfer-end ");
    ASSERT_NE(end_at, std::string::npos);
    std::uint32_t end_ms = static_cast<std::uint32_t>(
        std::strtoul(result.stderr_text.c_str() + end_at + 13, nullptr, 10));
    std::vector<std::uint32_t> query_ms;
    for (const TraceLine& t : traces(result.stderr_text))
      if (t.text.rfind("HTTP ", 0) == 0) query_ms.push_back(t.ms);
    ASSERT_EQ(query_ms.size(), 1u) << result.stderr_text;
    std::uint32_t waited = query_ms[0] - end_ms;  // modulo 2^32, as the clock
    EXPECT_GE(waited, 49984u - 32u) << wrap;
    if (*wrap) {
      EXPECT_LT(query_ms[0], end_ms) << "the clock did not wrap";
    }
  }
}

// A client that stops answering: 29 retransmissions a tick apart, failure at
// tick 30, the whole wait, then the failure message and no verification.
struct SilentCase {
  int acks_before_silence;  // 0: the OACK (or block 1) is never acknowledged
  const char* resend;
  bool options = true;
};

class TftpSilentClient : public ::testing::TestWithParam<SilentCase> {};

TEST_P(TftpSilentClient, RetransmitsTwentyNineTimesThenFailsAtTickThirty) {
  const SilentCase& c = GetParam();
  const Endpoints ep = endpoints_for_current_test();
  UdpPeer server(ep.pc);
  UdpPeer client(ep.client);
  int copies = 0;
  std::thread player([&] {
    for (int i = 0; i < c.acks_before_silence; ++i) {
      if (!next_from(ep, client, server, 5000)) return;
      client.send(ack(static_cast<std::uint16_t>(i)), ep.pc, server.port());
    }
    while (auto d = next_from(ep, client, server, 1000)) ++copies;
  });
  auto result =
      test::run_scenario("", session_body(ep, server, 2000, client.port(), 50, c.options));
  player.join();
  EXPECT_EQ(copies, 30);
  EXPECT_EQ(count_traces(result.stderr_text, c.resend), 29);
  // Retransmissions are a tick apart: at least 100 ms of silence each.
  std::vector<std::uint32_t> at;
  for (const TraceLine& t : traces(result.stderr_text))
    if (t.text.rfind(c.resend, 0) == 0 || t.text.rfind("Timeout for ack", 0) == 0)
      at.push_back(t.ms);
  ASSERT_EQ(at.size(), 30u);
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 100u) << i;
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"title 110 \"Updating Firmware to ZUV@10.1.0.13\"", "destroy 110",
               "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: Firmware Upload "
               "Incomplete\"",
               "exit 0"}));
  EXPECT_EQ(count_traces(result.stderr_text, "HTTP "), 0);
  EXPECT_TRUE(test::has_no_line(result, "open 111"));
  EXPECT_TRUE(wait_bar_ran_to_the_end(result));
}

INSTANTIATE_TEST_SUITE_P(Phases, TftpSilentClient,
                         ::testing::Values(SilentCase{0, "ReSend option ack"},
                                           SilentCase{2, "ReSend block 2"},
                                           SilentCase{0, "ReSend block 1", false}),
                         [](const auto& param_info) {
                           return "acks" + std::to_string(param_info.param.acks_before_silence) +
                                  (param_info.param.options ? "" : "_no_options");
                         });

// Datagrams that must not move the transfer reach the transfer with their
// source and their own length: datagrams too short to be acknowledgements
// (the packet buffer still holds the block number of the DATA just sent, so
// reading past the datagram would take them for its ACK), a repeated
// acknowledgement, one from another port, and a repeated read request.
// Whatever the timing, the next datagram after them is block 2 sent
// again at its tick, never an answer to one of them, and block 3 follows
// only the acknowledgement of block 2.
TEST(TftpSession, OnlyTheAcknowledgementOfTheBlockInFlightMovesTheTransfer) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  const Endpoints ep = endpoints_for_current_test();
  test::TestServer device;
  ASSERT_TRUE(serve_device_page(device, ep.client, kVersion)) << test::dotted(ep.client);
  UdpPeer server(ep.pc);
  UdpPeer client(ep.client);
  UdpPeer other_port(ep.client);
  struct Probe {
    const char* what;
    Bytes bytes;
    bool from_other_port;
  };
  // The short ones first, while the buffer holds DATA 2, "\0\3\0\2...": each
  // leaves "\0\4\0\2" for the next.
  const std::vector<Probe> probes = {
      {"two bytes: opcode 4 only", raw(std::string("\0\4", 2)), false},
      {"three bytes", raw(std::string("\0\4\0", 3)), false},
      {"one byte", raw(std::string("\0", 1)), false},
      {"repeated ack of block 1", ack(1), false},
      {"ack of block 2 from another port", ack(2), true},
      {"repeated read request", request(1, "/zuv1f.bin"), false},
      {"an error", raw(std::string("\0\5\0\1x\0", 6)), false},
  };
  std::vector<std::string> failures;
  int copies_of_block_2 = 0;
  std::thread player([&] {
    auto fail = [&](const std::string& f) { failures.push_back(f); };
    // The next datagram that is not a copy of an earlier one: a slow answer
    // may have let the session send the OACK or a block again.
    auto next_new = [&](std::uint16_t block) {
      auto copy = [&](const Bytes& b) {
        return block > 0 && (opcode_of(b) == 6 || (opcode_of(b) == 3 && block_of(b) < block));
      };
      std::optional<Datagram> d;
      while ((d = next_from(ep, client, server, 5000)) && copy(d->bytes))
        if (opcode_of(d->bytes) == 3 && block_of(d->bytes) == 2) ++copies_of_block_2;
      return d;
    };
    if (!next_new(0)) return fail("no OACK");
    client.send(ack(0), ep.pc, server.port());
    auto d1 = next_new(1);
    if (!d1 || block_of(d1->bytes) != 1) return fail("no block 1");
    client.send(ack(0), ep.pc, server.port());
    client.send(ack(1), ep.pc, server.port());
    auto d2 = next_new(2);
    if (!d2 || block_of(d2->bytes) != 2) return fail("no block 2");
    ++copies_of_block_2;
    for (const Probe& p : probes)
      (p.from_other_port ? other_port : client).send(p.bytes, ep.pc, server.port());
    auto again = next_from(ep, client, server, 5000);
    if (!again || opcode_of(again->bytes) != 3 || block_of(again->bytes) != 2)
      return fail("the next datagram after the probes was not block 2 again");
    ++copies_of_block_2;
    client.send(ack(2), ep.pc, server.port());
    auto d3 = next_new(3);
    if (!d3 || opcode_of(d3->bytes) != 3 || block_of(d3->bytes) != 3) return fail("no block 3");
    client.send(ack(3), ep.pc, server.port());
  });
  // A slow clock (a tick is 400 ms) lets the probes arrive well before block
  // 2 goes out again, so that an answer to one of them would come first.
  auto result =
      test::run_scenario("111: click 1\n", session_body(ep, server, 1100, client.port(), 0.25));
  player.join();
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  // Every copy of block 2 after the first was sent again at a tick.
  EXPECT_GE(copies_of_block_2, 2);
  EXPECT_EQ(count_traces(result.stderr_text, "ReSend block 2"), copies_of_block_2 - 1);
  char unknown[64];
  std::snprintf(unknown, sizeof unknown, "Unknown source request in session: %x:%u", ep.client,
                other_port.port());
  EXPECT_EQ(count_traces(result.stderr_text, unknown), 1) << result.stderr_text;
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"title 110 \"Uploading Firmware to ZUV@10.1.0.13 1100/1100 Bytes\"", "end 111 1",
               "exit 0"}));
}

// The device does not answer the verification.
TEST(TftpSession, SilentDeviceAfterTheUploadIsReported) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  const Endpoints ep = endpoints_for_current_test();
  test::TestServer device;
  ASSERT_TRUE(serve_device_page(device, ep.client, nullptr)) << test::dotted(ep.client);
  UdpPeer server(ep.pc);
  UdpPeer client(ep.client);
  std::thread player = acknowledge_oack_and_block_1(ep, client, server);
  auto result = test::run_scenario("", session_body(ep, server, 10, client.port(), 1));
  player.join();
  EXPECT_TRUE(
      test::has_lines_in_order(result, {"destroy 110",
                                        "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade "
                                        "Failed: ZUV not responding after firmware upload\"",
                                        "exit 0"}));
  EXPECT_TRUE(test::has_no_line(result, "open 111"));
  EXPECT_TRUE(verified_once(ep, device, result));
}

// Cancel during the transfer ends the run as a user abort.
TEST(TftpSession, CancelDuringTheTransferIsAUserAbort) {
  const Endpoints ep = endpoints_for_current_test();
  UdpPeer server(ep.pc);
  UdpPeer client(ep.client);
  auto result = test::run_scenario("110: wait 3; click 2\n",
                                   session_body(ep, server, 2000, client.port(), 20));
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"user 110 click 2", "destroy 110",
               "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: User Abort\"",
               "exit 0"}));
  EXPECT_EQ(count_traces(result.stderr_text, "Timeout for ack"), 0);
}

}  // namespace
}  // namespace zuv
