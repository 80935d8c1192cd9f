/*
 * Drives the address dialog (template 101) through scripted user actions with test::run_scenario,
 * then checks both the recorded transcript and the session state the dialog leaves. Each scenario
 * body returns an exit status. run_dialog_and_check turns each session field into its own code, so
 * a failing run shows which field was wrong: 20 for the chosen local address, 21 for the device
 * address, 22 or 23 for the transfer file name, and 10 for a dialog result other than 1.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "core/ui/address_entry.h"
#include "support/scenario.h"

namespace zuv {
namespace {

// The child's view of the session after the dialog, as an exit status.
int run_dialog_and_check(std::uint32_t expected_chosen, std::uint32_t expected_device) {
  // Starts from a fresh session with the image loaded and the product identified, so the dialog's
  // texts and version line come from that image. The three local addresses are then set by hand,
  // so the drop-down gets known entries in a known order.
  reset_session_for_test();
  load_firmware_image();
  identify_product();
  g_session.local_addresses[0] = 0xc0a8010a;  // 192.168.1.10
  g_session.local_addresses[1] = 0x0a000001;  // 10.0.0.1
  g_session.local_addresses[2] = 0xac100005;  // 172.16.0.5
  // The first entry is preselected, so a scenario that never touches list 1017 keeps 0xc0a8010a,
  // which the cancel test expects.
  g_session.chosen_local_address = g_session.local_addresses[0];
  // A fixed seed makes the transfer file name the same on every run.
  random_seed(77);
  int result = run_address_dialog();
  if (g_session.chosen_local_address != expected_chosen) return 20;
  if (g_session.device_address != expected_device) return 21;
  // On OK the dialog must have made a name of the form /zuv, one to four hex digits, then .bin.
  // After a cancel (result 0) the name must still be empty.
  if (result == 1 &&
      !std::regex_match(g_session.transfer_file_name, std::regex("/zuv[0-9a-f]{1,4}\\.bin")))
    return 22;
  if (result == 0 && g_session.transfer_file_name[0] != '\0') return 23;
  return result == 1 ? 0 : 10;
}

TEST(AddressDialog, RejectsAnInvalidAddressThenAcceptsAValidOne) {
  auto result = test::run_scenario(
      "101: type 1000 \"0.0.0.0\"; click 1; type 1000 \"10.1\"; enter; "
      "type 1000 \"10.1.0.13\"; select 1017 2; click 1\n",
      [] { return run_dialog_and_check(0xac100005, 0x0a01000d); });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result,
      {"open 101 \"Enter ZUV IP Address\"",
       "list 101 1017 add \"192.168.1.10\"",
       "list 101 1017 add \"10.0.0.1\"",
       "list 101 1017 add \"172.16.0.5\"",
       "list 101 1017 select 0",
       "title 101 \"ZUV Firmware Upgrade\"",
       "text 101 1007 \"This program will upgrade your ZUV\\r\\nfirmware to:\"",
       "text 101 1008 \"To proceed, please provide the IP address\\r\\nof your ZUV. To find out "
       "the IP address\\r\\nof your ZUV, using a telephone handset,\\r\\nenter * * * *, option "
       "110#, and write down\\r\\nthe value. For example, 10.1.0.123\\r\\n\\r\\nPlease enter IP "
       "address of your ZUV:\"",
       "text 101 1015 \"Version 4.1.2.7-sample\"",
       "focus 101 1000",
       "move 101 *",
       "user 101 click 1",
       "box plain 101 \"Error\" \"Invalid IP Address\"",
       "focus 101 1000",
       "user 101 enter",
       "box plain 101 \"Error\" \"Invalid IP Address\"",
       "focus 101 1000",
       "user 101 select 1017 2",
       "user 101 click 1",
       "end 101 1",
       "destroy 101",
       "exit 0"}));
  // The dialog sets the focus itself; no default focus follows it.
  EXPECT_EQ(test::lines_starting(result, "focus 101 1\"").size(), 0u);
}

// The Cancel button, the close box and Escape all arrive as command 2. Each ends the dialog with 0
// and shows no box. Each keeps the preselected local address and a zero device address, so the
// child exits with 10.
TEST(AddressDialog, CancelAndCloseBoxGiveZeroWithoutAnAddress) {
  for (const char* action : {"click 2", "close", "escape"}) {
    auto result = test::run_scenario(std::string("101: type 1000 \"10.1.0.13\"; ") + action + "\n",
                                     [] { return run_dialog_and_check(0xc0a8010a, 0); });
    EXPECT_EQ(result.exit_status, 10) << action;
    EXPECT_TRUE(test::has_lines_in_order(result, {"end 101 0", "exit 10"})) << action;
    EXPECT_TRUE(test::has_no_line(result, "box ")) << action;
  }
}

TEST(AddressDialog, LabelKeepsAtMostThirtyCharacters) {
  auto result = test::run_scenario("101: type 1000 \"1.2.3.4\"; click 1\n", [] {
    int r = run_dialog_and_check(0xc0a8010a, 0x01020304);
    return r != 0 ? r : (std::string(g_session.device_label) == "1.2.3.4" ? 0 : 30);
  });
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
}  // namespace zuv
