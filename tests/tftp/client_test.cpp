// Real TFTP clients fetch the image from the listener by its transfer name;
// a fetch is judged by the bytes the client wrote, never by its exit status.
// Needs root (ports 69 and 80) and the clients (curl, tftp-hpa, atftp).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "tftp_test_util.h"

namespace zuv {
namespace {

using namespace tftptest;

struct ClientCase {
  ClientKind client;
  std::uint32_t size;
  // The client's read request, the session's first answer (the option
  // acknowledgement when the client asked for options, else block 1) and the
  // client's answer to it.
  std::vector<std::string> exchange_start;
};

void PrintTo(const ClientCase& c, std::ostream* out) {
  *out << client_name(c.client) << " fetching " << c.size << " bytes";
}

class TftpRealClient : public ::testing::TestWithParam<ClientCase> {};

TEST_P(TftpRealClient, FetchesTheImageByItsTransferName) {
  const ClientCase& c = GetParam();
  if (!is_root()) GTEST_SKIP() << "needs root for UDP port 69 and TCP port 80";
  if (!client_installed(c.client)) GTEST_SKIP() << client_name(c.client) << " is not installed";
  FetchSetup setup;
  setup.client = c.client;
  setup.size = c.size;
  setup.scale = 1;
  setup.capture = 3;
  const Endpoints ep = endpoints_for_current_test();
  FetchResult r = fetch_through_relay(ep, setup);
  std::string exchange = describe_exchange(r.captured);
  std::printf("%s fetching %u bytes:\n%s  exit status %d\n", client_name(c.client), c.size,
              exchange.c_str(), r.client_status);
  ASSERT_TRUE(r.port.has_value());
  // The client's request, our first answer and the client's reply to it;
  // repeats that a slow reply lets through do not count.
  std::vector<std::string> up, down;
  for (const relay::Captured& d : r.captured)
    (d.to_server ? up : down).push_back(relay::describe_tftp(d.bytes));
  up.resize(2, "(none)");
  down.resize(1, "(none)");
  EXPECT_EQ((std::vector<std::string>{up[0], down[0], up[1]}), c.exchange_start);
  EXPECT_TRUE(r.succeeded()) << r.client_output;
  EXPECT_EQ(r.fetched, pattern_image(c.size)) << r.client_output;
  EXPECT_TRUE(test::has_lines_in_order(
      r.run, {"title 110 \"Uploading Firmware to ZUV@10.1.0.13 " + std::to_string(c.size) + "/" +
                  std::to_string(c.size) + " Bytes\"",
              "text 111 1004 \"5.0.0.1\"", "end 111 1", "exit 0"}));
  // The verification went to the read request's source: the relay's
  // address, where the device's page is.
  EXPECT_EQ(r.device_requests.size(), 1u);
  EXPECT_EQ(r.device_peer_address, ep.pc);
  EXPECT_EQ(r.device_peer_port, 23456);
}

const std::string kRequest = "RRQ \"/zuv1f.bin\" \"octet\"";
const std::string kOack2048 = "OACK \"tsize\" \"2048\" \"timeout\" \"5\"";
const std::string kOack5000 = "OACK \"tsize\" \"5000\" \"timeout\" \"5\"";

INSTANTIATE_TEST_SUITE_P(
    Clients, TftpRealClient,
    ::testing::Values(
        // curl asks for three options and takes an OACK that leaves blksize out.
        ClientCase{ClientKind::Curl,
                   2048,
                   {kRequest + " \"tsize\" \"0\" \"blksize\" \"512\" \"timeout\" \"6\"", kOack2048,
                    "ACK 0"}},
        ClientCase{ClientKind::Curl,
                   5000,
                   {kRequest + " \"tsize\" \"0\" \"blksize\" \"512\" \"timeout\" \"6\"", kOack5000,
                    "ACK 0"}},
        // atftp and tftp-hpa's client ask for nothing and get block 1 at
        // once. (tftp-hpa's client ignores an option acknowledgement it did
        // not ask for and would wait for block 1 for ever.)
        ClientCase{ClientKind::Atftp, 2048, {kRequest, "DATA 1 (512 bytes)", "ACK 1"}},
        ClientCase{ClientKind::Atftp, 5000, {kRequest, "DATA 1 (512 bytes)", "ACK 1"}},
        ClientCase{ClientKind::TftpHpa, 2048, {kRequest, "DATA 1 (512 bytes)", "ACK 1"}},
        ClientCase{ClientKind::TftpHpa, 5000, {kRequest, "DATA 1 (512 bytes)", "ACK 1"}}),
    [](const auto& param_info) {
      return std::string(client_name(param_info.param.client) == std::string("tftp-hpa")
                             ? "tftp_hpa"
                             : client_name(param_info.param.client)) +
             "_" + std::to_string(param_info.param.size);
    });

}  // namespace
}  // namespace zuv
