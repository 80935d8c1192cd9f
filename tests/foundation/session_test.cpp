/*
 * Drives init_session against a scripted fake PC through the StartupSource hooks. It checks which
 * local addresses are kept, that stale session state is cleared, and that each kept address is
 * traced. A final test runs the start-up inside a scenario where the socket layer fails, expecting
 * only the error box and an exit with status 0. Each fixture installs kFake and the trace sink
 * before init_session and removes them afterwards, so later tests are not left with them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/session/session.h"
#include "core/ui/trace.h"
#include "core/wizard/startup.h"
#include "support/scenario.h"

namespace zuv {
namespace {

// A PC as the start-up sees it.
struct FakePc {
  // The value the fake start-up returns; a nonzero value makes init_session show its error box and
  // end the process, as the last test shows.
  int startup_error = 0;
  bool name_fails = false;
  int lookup_result = -1;  // count, or -1 for a failed lookup
  // The addresses the fake lookup returns; the interface list below feeds fake_interfaces, and
  // both fakes cut their list to the caller's max.
  std::vector<std::uint32_t> lookup;
  std::vector<std::uint32_t> interfaces;
};

// Global because the StartupSource hooks are plain function pointers and cannot capture state;
// each test fills it before init_session.
FakePc g_pc;
std::vector<std::string> g_traces;

int fake_startup() { return g_pc.startup_error; }
int fake_host_name(char* out, int cap) {
  if (g_pc.name_fails) return -1;
  // strncpy fills at most cap bytes, so the eight-character name is terminated only when cap is at
  // least 9.
  std::strncpy(out, "bench-pc", static_cast<std::size_t>(cap));
  return 0;
}
int fake_lookup(const char*, std::uint32_t* out, int max) {
  // lookup_result only decides failure; otherwise the count returned comes from the lookup vector,
  // not from lookup_result.
  if (g_pc.lookup_result < 0) return -1;
  int n = std::min<int>(max, static_cast<int>(g_pc.lookup.size()));
  for (int i = 0; i < n; ++i) out[i] = g_pc.lookup[static_cast<std::size_t>(i)];
  return n;
}
int fake_interfaces(std::uint32_t* out, int max) {
  int n = std::min<int>(max, static_cast<int>(g_pc.interfaces.size()));
  for (int i = 0; i < n; ++i) out[i] = g_pc.interfaces[static_cast<std::size_t>(i)];
  return n;
}
// Aggregate initialisation is positional, so the hooks must follow the order of StartupSource's
// fields.
const StartupSource kFake = {fake_startup, fake_host_name, fake_lookup, fake_interfaces};

struct AddressCase {
  const char* name;
  FakePc pc;
  std::vector<std::uint32_t> expected;
};

class LocalAddresses : public ::testing::TestWithParam<AddressCase> {
 protected:
  void SetUp() override {
    reset_session_for_test();
    g_traces.clear();
    // The lambda captures nothing and so converts to a plain function pointer; it appends each
    // traced text to g_traces.
    set_trace_sink([](const char* t) { g_traces.emplace_back(t); });
    set_startup_source(&kFake);
  }
  void TearDown() override {
    set_startup_source(nullptr);
    set_trace_sink(nullptr);
  }
};

TEST_P(LocalAddresses, AreTakenInOrderUpToEight) {
  const AddressCase& c = GetParam();
  g_pc = c.pc;
  // Leftovers that the start-up must clear.
  for (auto& a : g_session.local_addresses) a = 0x01010101;
  g_session.digest.nonce_count = 7;
  g_session.digest.password[0] = 'x';
  init_session();
  std::vector<std::uint32_t> got;
  // Zero slots count as empty, so got holds only the addresses taken, in slot order.
  for (std::uint32_t a : g_session.local_addresses)
    if (a != 0) got.push_back(a);
  EXPECT_EQ(got, c.expected);
  // chosen_local_address is the first kept address, or 0 when none was kept.
  EXPECT_EQ(g_session.chosen_local_address, c.expected.empty() ? 0u : c.expected[0]);
  EXPECT_EQ(g_session.device_address, 0u);
  DigestState zero{};
  // The whole digest record, including the nonce count and password set above, must come back all
  // zero.
  EXPECT_EQ(std::memcmp(&g_session.digest, &zero, sizeof zero), 0);
  EXPECT_EQ(g_traces.size(), c.expected.size()) << "one trace point per address taken";
  if (!c.expected.empty()) {
    char first[64];
    // %x prints no leading zeros and no 0x, so 0xc0a8010a gives "Client IP = c0a8010a".
    std::snprintf(first, sizeof first, "Client IP = %x\n", c.expected[0]);
    EXPECT_EQ(g_traces[0], first);
  }
}

std::vector<std::uint32_t> range(std::uint32_t first, int n) {
  std::vector<std::uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(first + static_cast<std::uint32_t>(i));
  return v;
}

// Up to eight lookup addresses are kept. A failed lookup keeps none, even when interfaces exist. A
// lookup giving only one 127.x loopback address is replaced by the interface list, cut to eight,
// unless that list is empty. A lookup mixing loopback with another address is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Pcs, LocalAddresses,
    ::testing::Values(
        AddressCase{"three",
                    {0, false, 3, {0xc0a8010a, 0x0a000001, 0xac100005}, {}},
                    {0xc0a8010a, 0x0a000001, 0xac100005}},
        AddressCase{"ten_keep_first_eight",
                    {0, false, 10, range(0x0a000001, 10), {}},
                    range(0x0a000001, 8)},
        AddressCase{"lookup_fails", {0, false, -1, {}, {0x0a000001}}, {}},
        AddressCase{"name_fails_lookup_fails", {0, true, -1, {}, {}}, {}},
        AddressCase{"loopback_only_takes_interfaces",
                    {0, false, 1, {0x7f000001}, {0xc0a80002, 0x0a0a0a0a}},
                    {0xc0a80002, 0x0a0a0a0a}},
        AddressCase{"loopback_only_many_interfaces",
                    {0, false, 1, {0x7f000101}, range(0xc0a80001, 12)},
                    range(0xc0a80001, 8)},
        AddressCase{"loopback_only_no_interfaces", {0, false, 1, {0x7f000001}, {}}, {0x7f000001}},
        AddressCase{"mixed_keeps_lookup",
                    {0, false, 2, {0x7f000001, 0x0a000002}, {0xc0a80002}},
                    {0x7f000001, 0x0a000002}}),
    [](const ::testing::TestParamInfo<AddressCase>& p) { return std::string(p.param.name); });

TEST(Startup, SocketLayerFailureShowsOnlyItsBoxAndEndsWithZero) {
  auto result = test::run_scenario("", [] {
    g_pc = FakePc{};
    g_pc.startup_error = 10091;
    set_startup_source(&kFake);
    // init_session does not return here, so the scenario's lines hold nothing but the error box
    // and the exit.
    init_session();
    return 3;  // not reached: the start-up ends the process
  });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.lines,
            (std::vector<std::string>{"box task-modal - \"ZUV Firwmare Upgrade Error\" "
                                      "\"Upgrade Failed: Winsock init error\"",
                                      "exit 0"}));
}

}  // namespace
}  // namespace zuv
