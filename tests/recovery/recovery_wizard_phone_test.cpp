// A whole recovery run with an image of the phone family: the serial dialog
// shows the phone's help text, and the device ends up with the phone image.
#include <gtest/gtest.h>

#include "recovery_branch_support.h"
#include "support/sim_device_run.h"

#ifndef ZUV_IMAGE_FILE
#error "ZUV_IMAGE_FILE names the embedded image file"
#endif

namespace zuv {
namespace {

using RecoveryRunPhone = test::LabTest;

TEST_F(RecoveryRunPhone, ShowsThePhoneHelpAndRecoversThePhone) {
  test::SimDevice device(lab_->device_namespace(0), test::device_address(0),
                         {"--recovery", "--serial", "ZUV73100042", "--product", "ZUV-731",
                          "--version", "7.2.0.9", "--restart-ms", "200"});
  ASSERT_TRUE(device.ready()) << device.log();
  auto result = test::run_wizard_in_lab(
      *lab_,
      "141: click 1029\n142: type 1027 \"ZUV73100042\"; click 1\n105: wait 1000000\n"
      "103: click 1\n111: click 1\n",
      10);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"open 142 *", "text 142 1032 \"Version 7.3.1.0-phone\"", test::kPhoneHelpLine,
               "end 142 1", "end 105 1", "title 103 \"Confirm Upgrade to Ver. 7.3.1.0-phone\"",
               "text 103 1006 \"ZUV-731\"", "end 103 1",
               "title 111 \"ZUV@ZUV73100042 Upgrade Successful!\"",
               "text 111 1004 \"7.3.1.0-phone\"", "exit 0"}))
      << device.log();
  EXPECT_TRUE(test::has_no_line(result, "box "));
  std::string image = test::file_bytes(ZUV_IMAGE_FILE);
  ASSERT_EQ(image.size(), 4000u);
  EXPECT_TRUE(device.holds(image));
}

}  // namespace
}  // namespace zuv
