// Real clients fetch through the seeded relay, which drops, duplicates,
// reorders, delays or stops forwarding datagrams. Every run either delivers
// the image's bytes or reports the failure: never wrong bytes, never a false
// success. Needs root (ports 69 and 80), curl and atftp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tftp_test_util.h"

namespace zuv {
namespace {

using namespace tftptest;

struct FaultCase {
  const char* name;
  ClientKind client;
  relay::Faults to_server;
  relay::Faults to_client;
  long silent_after;
  double scale;
  // true: the client must have the whole image. The session then reports
  // success, or the failure when the client's last acknowledgement was lost
  // after it had ended. false: the run must end with the failure message.
  bool must_deliver;
  std::uint32_t seed;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

relay::Faults loss(double p) {
  relay::Faults f;
  f.drop = p;
  return f;
}
relay::Faults duplication(double p) {
  relay::Faults f;
  f.duplicate = p;
  return f;
}
relay::Faults reordering(double p) {
  relay::Faults f;
  f.reorder = p;
  return f;
}
relay::Faults delay(std::uint32_t ms) {
  relay::Faults f;
  f.delay_ms = ms;
  return f;
}

class TftpFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TftpFaults, DeliversTheImageOrReportsTheFailure) {
  const FaultCase& c = GetParam();
  if (!is_root()) GTEST_SKIP() << "needs root for UDP port 69 and TCP port 80";
  if (!client_installed(c.client)) GTEST_SKIP() << client_name(c.client) << " is not installed";
  FetchSetup setup;
  setup.client = c.client;
  setup.size = 12 * 512 + 100;
  setup.scale = c.scale;
  setup.to_server = c.to_server;
  setup.to_client = c.to_client;
  setup.silent_after = c.silent_after;
  setup.seed = c.seed;
  FetchResult r = fetch_through_relay(endpoints_for_current_test(), setup);
  ASSERT_TRUE(r.port.has_value());
  const Bytes& image = pattern_image(setup.size);
  std::printf(
      "%s: %s, %zu of %u bytes at the client (exit %d); relay: %ld up, %ld down, %ld dropped, "
      "%ld duplicated, %ld reordered, %ld silenced; %d retransmissions\n",
      c.name, r.succeeded() ? "success" : "failure reported", r.fetched.size(), setup.size,
      r.client_status, r.stats.from_client, r.stats.from_server, r.stats.dropped,
      r.stats.duplicated, r.stats.reordered, r.stats.silenced,
      count_traces(r.run.stderr_text, "ReSend"));
  EXPECT_EQ(r.run.exit_status, 0);
  // Exactly one ending: the success dialog or the failure message.
  EXPECT_NE(r.succeeded(), r.reported_incomplete()) << r.run.stderr_text;
  // Whatever the client wrote is the start of the image, never other bytes.
  ASSERT_LE(r.fetched.size(), image.size());
  EXPECT_TRUE(std::equal(r.fetched.begin(), r.fetched.end(), image.begin())) << r.client_output;
  if (r.succeeded()) {
    EXPECT_EQ(r.fetched, image) << "success reported without the whole image";
    EXPECT_EQ(r.device_requests.size(), 1u);
  }
  if (c.must_deliver) {
    EXPECT_EQ(r.fetched, image) << r.client_output;
  } else {
    EXPECT_TRUE(r.reported_incomplete());
    EXPECT_EQ(count_traces(r.run.stderr_text, "Timeout for ack"), 1);
  }
  // The relay did what the row asks for.
  if (c.to_server.drop + c.to_client.drop > 0) {
    EXPECT_GT(r.stats.dropped, 0);
  }
  if (c.to_server.duplicate + c.to_client.duplicate > 0) {
    EXPECT_GT(r.stats.duplicated, 0);
  }
  if (c.to_server.reorder + c.to_client.reorder > 0) {
    EXPECT_GT(r.stats.reordered, 0);
  }
  if (c.silent_after >= 0) {
    EXPECT_GT(r.stats.silenced, 0);
  }
}

constexpr relay::Faults kNone{};

INSTANTIATE_TEST_SUITE_P(
    Relay, TftpFaults,
    ::testing::Values(
        FaultCase{"loss10_to_server", ClientKind::Curl, loss(0.1), kNone, -1, 2, true, 4},
        FaultCase{"loss10_to_client", ClientKind::Atftp, kNone, loss(0.1), -1, 2, true, 1},
        FaultCase{"loss10_both", ClientKind::Curl, loss(0.1), loss(0.1), -1, 2, true, 1},
        FaultCase{"loss30_to_server", ClientKind::Atftp, loss(0.3), kNone, -1, 2, true, 1},
        FaultCase{"loss30_to_client", ClientKind::Curl, kNone, loss(0.3), -1, 2, true, 1},
        FaultCase{"loss30_both", ClientKind::Atftp, loss(0.3), loss(0.3), -1, 2, true, 1},
        FaultCase{"duplication10", ClientKind::Curl, duplication(0.1), duplication(0.1), -1, 2,
                  true, 1},
        FaultCase{"reordering25", ClientKind::Atftp, reordering(0.25), reordering(0.25), -1, 2,
                  true, 1},
        FaultCase{"delay50", ClientKind::Curl, delay(50), delay(50), -1, 2, true, 1},
        FaultCase{"relay_goes_silent", ClientKind::Curl, kNone, kNone, 9, 20, false, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zuv
