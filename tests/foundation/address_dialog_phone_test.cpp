#include <gtest/gtest.h>

#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "core/ui/address_entry.h"
#include "support/scenario.h"

namespace zuv {
namespace {

// Built with a phone-family image: the address dialog is 168 with the phone
// help text.
TEST(AddressDialogPhone, OpensDialog168WithThePhoneHelp) {
  auto result = test::run_scenario("168: type 1000 \"10.1.0.13\"; click 1\n", [] {
    reset_session_for_test();
    load_firmware_image();
    identify_product();
    if (g_session.phone_family != 1) return 40;
    return run_address_dialog() == 1 && g_session.device_address == 0x0a01000d ? 0 : 41;
  });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"open 168 \"Dialog\"", "title 168 \"ZUV Firmware Upgrade\"",
               "text 168 1008 \"To proceed, please provide the IP address\\r\\nof your ZUV. To "
               "find out the IP address of\\r\\nyour ZUV, press the I button on the "
               "phone,\\r\\nselect \\\"Network\\\" option, and check the\\r\\nvalue of "
               "\\\"Current IP\\\". For example, 10.1.0.13\\r\\n\\r\\nPlease enter IP address "
               "of your ZUV:\"",
               "text 168 1015 \"Version 7.3.1.0-phone\"", "end 168 1", "exit 0"}));
  // No local addresses: the chooser offers nothing and selects nothing.
  EXPECT_TRUE(test::has_lines_in_order(result, {"list 168 1017 select -1"}));
}

}  // namespace
}  // namespace zuv
