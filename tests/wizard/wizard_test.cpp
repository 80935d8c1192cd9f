// Wizard endings that come before any transfer, against a device played by
// the HTTP test server on a loopback address of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/session/session.h"
#include "core/wizard/startup.h"
#include "core/wizard/wizard.h"
#include "http_test_server.h"
#include "platform/scaled/scaled_clock.h"
#include "support/scenario.h"

namespace zuv {
namespace {

constexpr std::uint32_t kPc = 0x7f000001;  // 127.0.0.1

// A PC whose only address is 127.0.0.1.
int loopback_startup() { return 0; }
// Writes the host name "pc" into out and returns 0, or -1 when snprintf reports a failure.
int loopback_name(char* out, int cap) {
  return std::snprintf(out, static_cast<std::size_t>(cap), "pc") > 0 ? 0 : -1;
}
// Resolves any name to the one address kPc. A caller with no room (max below 1) gets zero
// addresses.
int loopback_lookup(const char*, std::uint32_t* out, int max) {
  if (max < 1) return 0;
  out[0] = kPc;
  return 1;
}
// Reports no interface addresses at all, so the lookup above is the only place the PC's address
// comes from.
int no_interfaces(std::uint32_t*, int) { return 0; }
// The fields follow StartupSource's declared order: startup, name, lookup, interfaces.
const StartupSource kLoopbackPc = {loopback_startup, loopback_name, loopback_lookup, no_interfaces};

int run_wizard_on_loopback() {
  scaled_clock_configure(50, 0);
  // The source is installed before run_wizard so that the wizard's startup queries reach the
  // loopback functions above.
  set_startup_source(&kLoopbackPc);
  return run_wizard(nullptr);
}

// Every "DEVICE" in a script or an expected line stands for the device's
// dotted address, which is the test's own.
std::string with_device(std::string text, const std::string& device) {
  // Each occurrence is replaced in turn. The loop ends because a dotted address never contains
  // "DEVICE".
  for (std::size_t at; (at = text.find("DEVICE")) != std::string::npos;)
    text.replace(at, 6, device);
  return text;
}

// None starts no server, so a connection to the device address is refused. Silent answers every
// request with an empty reply. Page answers with kPage.
enum class Device { None, Silent, Page };

struct EndingCase {
  const char* name;
  Device device;  // None: nobody listens at the device address
  std::string script;
  std::vector<std::string> expected;
};

class WizardEnding : public ::testing::TestWithParam<EndingCase> {};

const std::string kPage =
    test::http_200(test::device_page("ZUV-4100", "000E081A2B3C", "4.0.1.1", "2.1", "CSN0042"));

// Every case must exit with status 0 and log its expected lines in that order, whichever dialog
// ends it.
TEST_P(WizardEnding, EndsWithStatusZeroAsTheStateTableSays) {
  const EndingCase& c = GetParam();
  std::uint32_t address = test::address_for_current_test();
  std::string device = test::dotted(address);
  test::TestServer server;
  if (c.device != Device::None) {
    // Binding port 80 of the per-test address needs root. Without root a case that needs a
    // listener is skipped, not failed.
    if (!test::is_root()) GTEST_SKIP() << "needs root to listen on port 80 of " << device;
    std::string answer = c.device == Device::Page ? kPage : "";
    ASSERT_TRUE(
        server.start(address, [answer](const std::string&, int) { return test::Reply{answer}; }));
  }
  auto result = test::run_scenario(with_device(c.script, device), run_wizard_on_loopback, 60);
  EXPECT_EQ(result.exit_status, 0);
  std::vector<std::string> expected;
  for (const std::string& line : c.expected) expected.push_back(with_device(line, device));
  EXPECT_TRUE(test::has_lines_in_order(result, expected));
  // A case whose next-to-last expected line is not a box line expects no message box at all. For
  // example, welcome_closed ends with "end 141 0", "exit 0", so any "box " line fails it.
  // no_response has its box line there and skips this check.
  bool silent = expected.size() >= 2 && expected[expected.size() - 2].rfind("box", 0) != 0;
  if (silent) {
    EXPECT_TRUE(test::has_no_line(result, "box "));
  }
  if (c.device == Device::Page) {
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // Only the request line, up to the first CRLF, is compared, so the headers may be anything.
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /admin/advanced HTTP/1.1");
  }
}

// This script prefix closes welcome dialog 141 with control 1028 and warning dialog 139 with
// control 1, so the address dialog 101 opens next.
constexpr const char* kToAddress = "141: click 1028\n139: click 1\n";

// Each instance is named after its case's name field, so those names must be unique and usable as
// test names.
INSTANTIATE_TEST_SUITE_P(
    Table, WizardEnding,
    ::testing::Values(
        EndingCase{"welcome_closed",
                   Device::None,
                   "141: close\n",
                   {"open 141 \"Kelvro Firmware Upgrade Utility\"", "text 141 1031 *",
                    "user 141 close", "end 141 0", "exit 0"}},
        // The cancel key leaves the welcome dialog open: nothing ends it
        // between the escape and the close box.
        EndingCase{"welcome_escape_does_nothing",
                   Device::None,
                   "141: escape; wait 3; close\n",
                   {"user 141 escape", "user 141 wait 3", "user 141 close", "end 141 0", "exit 0"}},
        EndingCase{"warning_cancelled",
                   Device::None,
                   "141: click 1028\n139: click 2\n",
                   {"end 141 1", "open 139 *", "title 139 \"ZUV-4000/4100 Firmware Upgrade\"",
                    "focus 139 2", "end 139 0", "exit 0"}},
        EndingCase{"warning_enter_is_cancel",
                   Device::None,
                   "141: click 1028\n139: enter\n",
                   {"user 139 enter", "end 139 0", "exit 0"}},
        EndingCase{"address_cancelled",
                   Device::None,
                   std::string(kToAddress) + "101: click 2\n",
                   {"end 139 1", "open 101 *", "end 101 0", "exit 0"}},
        EndingCase{"no_response",
                   Device::Silent,
                   std::string(kToAddress) + "101: type 1000 \"DEVICE\"; click 1\n",
                   {"end 101 1", "open 105 \"Connecting with ZUV\"",
                    "title 105 \"Connecting with ZUV@DEVICE\"", "destroy 105",
                    "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: No "
                    "Response From ZUV\"",
                    "exit 0"}},
        EndingCase{"connection_refused",
                   Device::None,
                   std::string(kToAddress) + "101: type 1000 \"DEVICE\"; click 1\n",
                   {"open 105 *",
                    "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: Can't "
                    "connect to ZUV\"",
                    "exit 0"}},
        EndingCase{"confirm_cancelled",
                   Device::Page,
                   std::string(kToAddress) + "101: type 1000 \"DEVICE\"; click 1\n103: click 2\n",
                   {"destroy 105", "open 103 \"Confirm Upgrade\"",
                    "title 103 \"Confirm Upgrade to Ver. 4.1.2.7-sample\"", "text 103 1007 *",
                    "text 103 1002 \"CSN0042\"", "text 103 1003 \"000E081A2B3C\"",
                    "text 103 1004 \"4.0.1.1\"", "text 103 1005 \"2.1\"",
                    "text 103 1006 \"ZUV-4100\"", "focus 103 1", "end 103 0",
                    "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: User "
                    "Abort\"",
                    "exit 0"}}),
    [](const ::testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zuv
