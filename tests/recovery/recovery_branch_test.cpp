// The recovery branch under the scripted front end: the serial dialog, the
// discovery under the modal connecting dialog, and the device fields taken
// from the reply. Needs root (network namespaces).
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/recovery/recovery_branch.h"
#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "recovery_branch_support.h"

namespace zuv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Datagrams = std::vector<Bytes>;
const std::uint8_t kMac[6] = {0x00, 0x0E, 0x08, 0x1A, 0x2B, 0x3C};

class RecoveryBranch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::can_make_namespaces())
      GTEST_SKIP() << "needs root and the ip tool to make network namespaces";
    lab_ = std::make_unique<test::NetLab>(2, 2);
    ASSERT_TRUE(lab_->ok()) << "could not set up the namespaces";
  }
  std::unique_ptr<test::NetLab> lab_;
};

std::vector<int> positions(const test::ScenarioResult& r) {
  std::vector<int> out;
  for (const std::string& l : test::lines_starting(r, "position 105 1010 "))
    out.push_back(std::stoi(l.substr(std::strlen("position 105 1010 "))));
  return out;
}

// Lower-case typing reaches the device upper-case; the device answers its own
// serial number only, in the fifth attempt, with a serial number of its own.
// The bar moves one step per tick meanwhile (how many ticks fit into the
// search depends on how the machine schedules the timer; the lap itself is
// counted below, tick by tick).
TEST_F(RecoveryBranch, FindsTheDeviceByItsTypedSerialNumber) {
  auto answer = [](int index, const Bytes& request) {
    if (test::request_serial(request) != "ABC123XYZ" || index < 5) return Datagrams{};
    return Datagrams{
        test::make_reply("ZZ999", "ZUV-4100", kMac, "3.1.7", "rev B", test::device_address(1))};
  };
  auto result = test::run_in_lab(
      *lab_, "142: type 1027 \"abc123xyz\"; select 1017 1; click 1\n105: wait 1000000\n", 1, answer,
      [] {
        int r = run_recovery_branch();
        const DeviceInfo& info = g_session.device_info;
        if (std::string(g_session.typed_serial) != "ABC123XYZ") return 20;
        if (std::string(g_session.device_label) != "ABC123XYZ") return 21;
        if (g_session.chosen_local_address != test::pc_address(1)) return 22;
        if (!std::regex_match(g_session.transfer_file_name, std::regex("/zuv[0-9a-f]{1,4}\\.bin")))
          return 23;
        if (std::string(info.serial_number) != "ZZ999") return 24;
        if (std::string(info.product_name) != "ZUV-4100") return 25;
        if (std::string(info.mac_address) != "000E081A2B3C") return 26;
        if (std::string(info.software_version) != "3.1.7") return 27;
        if (std::string(info.hardware_version) != "rev B") return 28;
        if (g_session.device_address != test::device_address(1)) return 29;
        return r == 1 ? 0 : 10;
      });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result,
      {"open 142 \"ZUV Firmware Recovery\"",
       "list 142 1017 add \"10.77.0.1\"",
       "list 142 1017 add \"10.77.1.1\"",
       "list 142 1017 select 0",
       "text 142 1031 \"You can use this utility to recover a ZUV unit\\r\\nwith a corrupted "
       "firmware image to:\"",
       "text 142 1032 \"Version 4.1.2.7-sample\"",
       test::kAdapterHelpLine,
       "focus 142 1027",
       "move 142 *",
       "user 142 type 1027 \"ABC123XYZ\"",
       "end 142 1",
       "destroy 142",
       "open 105 \"Connecting with ZUV\"",
       "title 105 \"Connecting with ZUV@ABC123XYZ\"",
       "timer 105 start 1000 100",
       "position 105 1010 1",
       "position 105 1010 2",
       "timer 105 stop 1000",
       "end 105 1",
       "destroy 105",
       "exit 0"}));
  EXPECT_TRUE(
      test::has_lines_in_order(result, {"open 105 *", "range 105 1010 0 100", "end 105 1"}));
  // The serial dialog keeps its template caption and its own focus.
  EXPECT_TRUE(test::has_no_line(result, "title 142"));
  EXPECT_EQ(test::lines_starting(result, "focus 142 ").size(), 1u);
  // 1, 2, 3, ...: one step per tick, from 1.
  std::vector<int> p = positions(result);
  ASSERT_GE(p.size(), 20u);
  EXPECT_EQ(p[0], 1);
  for (std::size_t i = 1; i < p.size(); ++i) ASSERT_EQ(p[i], (p[i - 1] + 1) % 101) << i;
  EXPECT_TRUE(test::has_no_line(result, "box "));
}

// The discovery bar's tick: 1, 2, ..., 100, then 0 and on again, 101
// positions a lap, counted across laps without a reset.
TEST(DiscoveryTimerTick, RunsLapsOf101PositionsFrom1) {
  auto result = test::run_scenario("", [] {
    reset_session_for_test();
    DialogHandle dialog = win_create_modeless(
        nullptr, kDlgConnecting,
        [](DialogHandle, const DialogEvent&) { return ProcResult::NotHandled; }, nullptr);
    for (int i = 0; i < 203; ++i) discovery_timer_tick(dialog, kDiscoveryTimerId);
    return g_session.discovery_progress;
  });
  EXPECT_EQ(result.exit_status, 1);  // 203 ticks: two laps and one step
  std::vector<int> p = positions(result);
  ASSERT_EQ(p.size(), 203u);
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], static_cast<int>((i + 1) % 101)) << i;
}

// An empty serial number is sent as 20 NULs; a reply naming 0.0.0.0 gives
// the device address 0 (the wizard's gate then ends the run silently).
TEST_F(RecoveryBranch, EmptySerialAndAddressZero) {
  auto answer = [](int, const Bytes& request) {
    if (Bytes(request.begin() + 8, request.begin() + 28) != Bytes(20, 0)) return Datagrams{};
    return Datagrams{test::make_reply("S", "P", kMac, "1", "2", 0)};
  };
  auto result = test::run_in_lab(*lab_, "142: click 1\n105: wait 1000000\n", 0, answer, [] {
    int r = run_recovery_branch();
    if (g_session.device_address != 0) return 20;
    if (std::string(g_session.device_label) != "") return 21;
    return r == 1 ? 0 : 10;
  });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"title 105 \"Connecting with ZUV@\"", "end 105 1", "exit 0"}));
}

// No device answers, or the user cancels the search: the same message, and
// the process ends from the dialog with status 0.
TEST_F(RecoveryBranch, NotFoundAndCancelShowTheSameMessage) {
  struct Case {
    const char* name;
    const char* connecting_reaction;
  } cases[] = {
      {"silence", "wait 1000000"}, {"cancel", "wait 5; click 2"}, {"close box", "wait 5; close"}};
  for (const Case& c : cases) {
    auto result = test::run_in_lab(
        *lab_, std::string("142: type 1027 \"Q1\"; click 1\n105: ") + c.connecting_reaction + "\n",
        0, [](int, const Bytes&) { return Datagrams{}; },
        [] {
          run_recovery_branch();
          return 30;  // the branch must not return
        });
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_TRUE(test::has_lines_in_order(
        result, {"open 105 *", "destroy 105", test::kNotFoundBox, "exit 0"}))
        << c.name;
    EXPECT_TRUE(test::has_no_line(result, "end 105")) << c.name;
    EXPECT_EQ(test::lines_starting(result, "box ").size(), 1u) << c.name;
  }
}

// Cancel, Escape and the close box of the serial dialog end the branch with
// 0, without a message and without a search.
TEST_F(RecoveryBranch, SerialDialogCancelled) {
  for (const char* action : {"click 2", "escape", "close"}) {
    auto result = test::run_in_lab(*lab_, std::string("142: type 1027 \"A1\"; ") + action + "\n", 0,
                                   nullptr, [] {
                                     int r = run_recovery_branch();
                                     if (g_session.typed_serial[0] != '\0') return 20;
                                     if (g_session.transfer_file_name[0] != '\0') return 21;
                                     return r == 0 ? 10 : 11;
                                   });
    EXPECT_EQ(result.exit_status, 10) << action;
    EXPECT_TRUE(test::has_lines_in_order(result, {"end 142 0", "exit 10"})) << action;
    EXPECT_TRUE(test::has_no_line(result, "open 105")) << action;
    EXPECT_TRUE(test::has_no_line(result, "box ")) << action;
  }
}

}  // namespace
}  // namespace zuv
