// A whole upgrade with an image of the phone family: the address dialog is
// 168 with the phone's help text, and the device ends up with the phone image.
#include <gtest/gtest.h>

#include "support/sim_device_run.h"

#ifndef ZUV_IMAGE_FILE
#error "ZUV_IMAGE_FILE names the embedded image file"
#endif

namespace zuv {
namespace {

using UpgradeRunPhone = test::LabTest;

// The script answers each dialog by number, and the address goes to dialog 168 instead of 101; the
// checks then show 101 never opens and no box appears.
TEST_F(UpgradeRunPhone, AsksForTheAddressInDialog168AndUpgradesThePhone) {
  test::SimDevice device(lab_->device_namespace(0), test::device_address(0),
                         {"--product", "ZUV-731", "--version", "7.2.0.9", "--restart-ms", "200"});
  ASSERT_TRUE(device.ready()) << device.log();
  auto result = test::run_wizard_in_lab(
      *lab_,
      "141: click 1028\n139: click 1\n168: type 1000 \"10.77.0.2\"; click 1\n103: click 1\n"
      "111: click 1\n",
      1);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result,
      {"title 139 \"ZUV-731/ZUV-711 Firmware Upgrade\"", "open 168 *",
       "text 168 1008 \"To proceed, please provide the IP address\\r\\nof your ZUV. To find out "
       "the IP address of\\r\\nyour ZUV, press the I button on the phone,\\r\\nselect "
       "\\\"Network\\\" option, and check the\\r\\nvalue of \\\"Current IP\\\". For example, "
       "10.1.0.13\\r\\n\\r\\nPlease enter IP address of your ZUV:\"",
       "text 168 1015 \"Version 7.3.1.0-phone\"", "end 168 1", "text 103 1004 \"7.2.0.9\"",
       "text 103 1006 \"ZUV-731\"", "end 103 1",
       "title 110 \"Uploading Firmware to ZUV@10.77.0.2 4000/4000 Bytes\"",
       "title 111 \"ZUV@10.77.0.2 Upgrade Successful!\"", "text 111 1004 \"7.3.1.0-phone\"",
       "exit 0"}))
      << device.log();
  EXPECT_TRUE(test::has_no_line(result, "open 101 "));
  EXPECT_TRUE(test::has_no_line(result, "box "));
  std::string image = test::file_bytes(ZUV_IMAGE_FILE);
  // The image is 4000 bytes, which matches the "4000/4000 Bytes" in the upload title above.
  ASSERT_EQ(image.size(), 4000u);
  EXPECT_TRUE(device.holds(image));
}

}  // namespace
}  // namespace zuv
