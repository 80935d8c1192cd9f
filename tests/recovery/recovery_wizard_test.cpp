// Whole recovery runs under the scripted front end: the utility in the lab's
// PC namespace, the simulated device in recovery mode in a device namespace.
// Needs root (network namespaces) and the simulated device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recovery_branch_support.h"
#include "support/sim_device_run.h"

#ifndef ZUV_IMAGE_FILE
#error "ZUV_IMAGE_FILE names the embedded image file"
#endif

namespace zuv {
namespace {

// Typed in lower case; the device answers only its upper-case serial number.
const std::string kFind =
    "141: click 1029\n142: type 1027 \"zuv41000001\"; click 1\n105: wait 1000000\n";

struct RecoveryCase {
  const char* name;
  std::vector<std::string> options;  // the device's, after --recovery and its serial
  std::string script;
  std::vector<std::string> expected;    // transcript lines, in order
  std::vector<std::string> absent;      // no transcript line begins with these
  std::vector<std::string> device_log;  // device log lines, in order
  int discovery_requests;               // "serial" lines in the device log, or -1
                                        // (counted where the device never answers
                                        // before the fifth request)
  bool stores_the_image;
};

void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }

class RecoveryRun : public test::LabTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryRun, EndsAsTheDeviceAndTheUserMakeIt) {
  const RecoveryCase& c = GetParam();
  std::vector<std::string> options = {"--recovery", "--serial", "ZUV41000001", "--restart-ms",
                                      "200"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  test::SimDevice device(lab_->device_namespace(0), test::device_address(0), options);
  ASSERT_TRUE(device.ready()) << device.log();

  auto result = test::run_wizard_in_lab(*lab_, c.script, 10);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(result, c.expected)) << device.log();
  for (const std::string& prefix : c.absent) EXPECT_TRUE(test::has_no_line(result, prefix));
  EXPECT_TRUE(device.has_log_lines_in_order(c.device_log));
  if (c.discovery_requests >= 0) {
    EXPECT_EQ(device.count_log_lines("serial "), c.discovery_requests) << device.log();
  }
  EXPECT_TRUE(device.holds(c.stores_the_image ? test::file_bytes(ZUV_IMAGE_FILE) : ""));
}

const std::string kSuccessTail = "103: click 1\n111: click 1\n";
const std::string kRecoveryFailedBox = test::kNotFoundBox;
const std::string kUserAbortBox =
    "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: User Abort\"";

INSTANTIATE_TEST_SUITE_P(
    Table, RecoveryRun,
    ::testing::Values(
        // Found by the typed serial number in upper case, served, restarted and
        // verified: the success dialog names the device by the typed serial
        // and shows the version the restarted device serves.
        RecoveryCase{
            "recovers_the_device",
            {},
            kFind + kSuccessTail,
            {"title 105 \"Connecting with ZUV@ZUV41000001\"", "end 105 1", "open 103 *",
             "text 103 1002 \"ZUV41000001\"", "text 103 1003 \"000E081A2B3C\"",
             "text 103 1004 \"4.0.1.1\"", "text 103 1006 \"ZUV-4100\"", "end 103 1", "open 114 *",
             "open 110 *", "title 111 \"ZUV@ZUV41000001 Upgrade Successful!\"",
             "text 111 1004 \"4.1.2.7-sample\"", "end 111 1", "exit 0"},
            {"box "},
            {"serial \"ZUV41000001\"", "reply 100 bytes to 10.77.0.1",
             "command port 69 name \"/zuv*", "fetch tftp://10.77.0.1:69//zuv*",
             "fetched 1048699 bytes", "restarting", "back",
             "connection from 10.77.0.1 to 10.77.0.2", "request \"/admin/advanced\""},
            1,
            true},
        // The device answers only the fifth request: the search still finds it.
        RecoveryCase{
            "answer_in_the_fifth_attempt",
            {"--answer-attempt", "5"},
            kFind + "103: click 2\n",
            {"end 105 1", "text 103 1002 \"ZUV41000001\"", "end 103 0", kUserAbortBox, "exit 0"},
            {"open 114"},
            {"reply 100 bytes to 10.77.0.1"},
            5,
            false},
        // Datagrams of 99 and 101 bytes are no reply: five requests, not found.
        RecoveryCase{"replies_of_99_bytes",
                     {"--reply-size", "99"},
                     kFind,
                     {"open 105 *", kRecoveryFailedBox, "exit 0"},
                     {"open 103"},
                     {"reply 99 bytes to 10.77.0.1"},
                     5,
                     false},
        RecoveryCase{"replies_of_101_bytes",
                     {"--reply-size", "101"},
                     kFind,
                     {"open 105 *", kRecoveryFailedBox, "exit 0"},
                     {"open 103"},
                     {"reply 101 bytes to 10.77.0.1"},
                     5,
                     false},
        // A reply naming another serial number is taken: the confirm dialog
        // shows the reply's, and the upgrade command carries the typed one,
        // which the device accepts.
        RecoveryCase{"reply_with_another_serial",
                     {"--reply-serial", "ZUV49999999"},
                     kFind + kSuccessTail,
                     {"text 103 1002 \"ZUV49999999\"", "end 103 1",
                      "title 111 \"ZUV@ZUV41000001 Upgrade Successful!\"", "exit 0"},
                     {"box "},
                     {"command port 69 name \"/zuv*", "fetched 1048699 bytes"},
                     -1,
                     true},
        RecoveryCase{"no_device",
                     {"--silent"},
                     kFind,
                     {"open 105 *", kRecoveryFailedBox, "exit 0"},
                     {"open 103"},
                     {"serial \"ZUV41000001\""},
                     5,
                     false},
        RecoveryCase{
            "cancel_during_the_search",
            {"--silent"},
            "141: click 1029\n142: type 1027 \"zuv41000001\"; click 1\n105: wait 3; click 2\n",
            {"user 105 click 2", kRecoveryFailedBox, "exit 0"},
            {"open 103"},
            {},
            -1,
            false},
        RecoveryCase{"address_0_0_0_0",
                     {"--report-address", "0.0.0.0"},
                     kFind,
                     {"end 105 1", "exit 0"},
                     {"box ", "open 103"},
                     {"reply 100 bytes*"},
                     -1,
                     false},
        RecoveryCase{"confirm_cancelled",
                     {},
                     kFind + "103: click 2\n",
                     {"end 103 0", kUserAbortBox, "exit 0"},
                     {"open 114"},
                     {},
                     -1,
                     false},
        // The device fetches the image but restarts into its old version: the
        // check after the upload sees the version the reply reported, not the
        // image's.
        RecoveryCase{"image_rejected_old_version_back",
                     {"--reject-image"},
                     kFind + "103: click 1\n",
                     {"text 103 1004 \"4.0.1.1\"", "end 103 1", "open 110 *", "destroy 110",
                      "open 105 *", "destroy 105",
                      "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: ZUV still "
                      "reports version 4.0.1.1 after firmware upload\"",
                      "exit 0"},
                     {"open 111"},
                     {"command port 69 name \"/zuv*", "fetched 1048699 bytes", "image rejected",
                      "back", "serving version \"4.0.1.1\"", "request \"/admin/advanced\""},
                     -1,
                     false},
        // Cancel in the verification's connecting dialog: the recovery text.
        RecoveryCase{"cancel_in_the_verification",
                     {},
                     kFind + "103: click 1\n105: click 2\n",
                     {"end 103 1", "open 110 *", "destroy 110", "open 105 *", "user 105 click 2",
                      kRecoveryFailedBox, "exit 0"},
                     {"open 111"},
                     {"fetched 1048699 bytes"},
                     -1,
                     true}),
    [](const ::testing::TestParamInfo<RecoveryCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zuv
