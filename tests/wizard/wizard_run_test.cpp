// Whole upgrade runs under the scripted front end: the utility in the lab's
// PC namespace (10.77.0.1), the simulated device in a device namespace
// (10.77.0.2, and 10.77.0.3 as a second address), over a veth pair with the
// real network stack. Needs root (network namespaces).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/sim_device_run.h"

#ifndef ZUV_IMAGE_FILE
#error "ZUV_IMAGE_FILE names the embedded image file"
#endif

namespace zuv {
namespace {

constexpr const char* kToConfirm =
    "141: click 1028\n139: click 1\n101: type 1000 \"10.77.0.2\"; click 1\n";

// Takes UDP port 69 of the PC's address before the run.
void take_port_69() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(69);
  sa.sin_addr.s_addr = htonl(test::pc_address(0));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) ::_exit(92);
  // Held until the run's process ends.
}

struct UpgradeCase {
  const char* name;
  std::vector<std::string> options;  // the device's
  bool port_69_taken;
  std::string script;                   // after the address has been typed
  std::vector<std::string> expected;    // transcript lines, in order
  std::vector<std::string> absent;      // no transcript line begins with these
  int password_dialogs;                 // how often dialog 104 opens
  std::vector<std::string> device_log;  // device log lines, in order
  const char* device_never;             // no device log line begins with this (or null)
  bool stores_the_image;
};

void PrintTo(const UpgradeCase& c, std::ostream* out) { *out << c.name; }

class UpgradeRun : public test::LabTest, public ::testing::WithParamInterface<UpgradeCase> {
 protected:
  void SetUp() override {
    test::LabTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(lab_->add_device_address(0, 0x0a4d0003));  // 10.77.0.3
  }
};

TEST_P(UpgradeRun, EndsAsTheDeviceAndTheUserMakeIt) {
  const UpgradeCase& c = GetParam();
  std::vector<std::string> options = {"--restart-ms", "200"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  test::SimDevice device(lab_->device_namespace(0), test::device_address(0), options);
  ASSERT_TRUE(device.ready()) << device.log();

  auto result = test::run_wizard_in_lab(*lab_, kToConfirm + c.script, 1,
                                        c.port_69_taken ? take_port_69 : nullptr);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(result, c.expected)) << device.log();
  for (const std::string& prefix : c.absent) EXPECT_TRUE(test::has_no_line(result, prefix));
  EXPECT_EQ(test::lines_starting(result, "open 104 ").size(),
            static_cast<std::size_t>(c.password_dialogs));
  EXPECT_TRUE(device.has_log_lines_in_order(c.device_log));
  if (c.device_never) {
    EXPECT_EQ(device.count_log_lines(c.device_never), 0) << device.log();
  }
  EXPECT_TRUE(device.holds(c.stores_the_image ? test::file_bytes(ZUV_IMAGE_FILE) : ""));
}

const std::string kSuccessTail = "103: click 1\n111: click 1\n";
const std::string kPassword = "104: type 1005 \"s3cret\"; click 1\n";

// A whole upgrade as the user sees it.
const std::vector<std::string> kSuccessLines = {
    "end 101 1",
    "title 105 \"Connecting with ZUV@10.77.0.2\"",
    "destroy 105",
    "text 103 1002 \"ZUV41000001\"",
    "text 103 1003 \"000E081A2B3C\"",
    "text 103 1004 \"4.0.1.1\"",
    "text 103 1005 \"2.1\"",
    "text 103 1006 \"ZUV-4100\"",
    "end 103 1",
    "open 114 *",
    "destroy 114",
    "open 110 *",
    "title 110 \"Uploading Firmware to ZUV@10.77.0.2 1048699/1048699 Bytes\"",
    "title 110 \"Updating Firmware to ZUV@10.77.0.2\"",
    "destroy 110",
    "open 111 *",
    "title 111 \"ZUV@10.77.0.2 Upgrade Successful!\"",
    "text 111 1004 \"4.1.2.7-sample\"",
    "end 111 1",
    "exit 0"};

// The device's side of a whole upgrade through the given TFTP port.
std::vector<std::string> served_through(const std::string& port) {
  return {"request \"/admin/advanced\"",
          "request \"/admin/upgrade?tftp://10.77.0.1:" + port + "/zuv*",
          "fetch tftp://10.77.0.1:" + port + "//zuv*",
          "fetched 1048699 bytes",
          "restarting",
          "back",
          "serving version \"4.1.2.7-sample\"",
          "connection from 10.77.0.1 to 10.77.0.2",
          "request \"/admin/advanced\""};
}

const char* const kBoxPrefix = "box task-modal - \"ZUV Firwmare Upgrade Error\" ";

std::string failure_box(const char* text) { return kBoxPrefix + std::string("\"") + text + "\""; }

// The end of a run whose upload went through but whose check after the
// restart fails with the message.
std::vector<std::string> failed_after_upload(const char* message) {
  return {"end 103 1",
          "title 110 \"Uploading Firmware to ZUV@10.77.0.2 1048699/1048699 Bytes\"",
          "title 110 \"Updating Firmware to ZUV@10.77.0.2\"",
          "destroy 110",
          "open 105 *",
          "destroy 105",
          failure_box(message),
          "exit 0"};
}

const char* const kStillOld =
    "Upgrade Failed: ZUV still reports version 4.0.1.1 after firmware upload";
const char* const kNoVersion =
    "Upgrade Failed: ZUV did not report its version after firmware upload";

// The device's side of an upload that it took, until the check's request.
const std::vector<std::string> kTakenThenChecked = {"fetched 1048699 bytes",
                                                    "stored *",
                                                    "restarting",
                                                    "back",
                                                    "serving version \"4.1.2.7-sample\"",
                                                    "request \"/admin/advanced\""};
// ... and of one that it fetched but rejected, restarting into the old version.
const std::vector<std::string> kRejectedThenChecked = {"fetched 1048699 bytes",
                                                       "image rejected",
                                                       "restarting",
                                                       "back",
                                                       "serving version \"4.0.1.1\"",
                                                       "request \"/admin/advanced\""};

INSTANTIATE_TEST_SUITE_P(
    Table, UpgradeRun,
    ::testing::Values(
        UpgradeCase{"success_without_password",
                    {},
                    false,
                    kSuccessTail,
                    kSuccessLines,
                    {"box "},
                    0,
                    served_through("69"),
                    "challenge",
                    true},
        // The password asked once; the restarted device has forgotten its
        // nonce, and the verification answers the new one without asking.
        UpgradeCase{"success_with_password",
                    {"--password", "s3cret"},
                    false,
                    kPassword + kSuccessTail,
                    kSuccessLines,
                    {"box "},
                    1,
                    {"challenge", "authorized", "request \"/admin/upgrade?tftp://10.77.0.1:69/zuv*",
                     "authorized", "fetched 1048699 bytes", "back", "challenge", "authorized"},
                    nullptr,
                    true},
        // A wrong password is refused and asked again; every challenge brings
        // a new nonce.
        UpgradeCase{"wrong_password_then_right",
                    {"--password", "s3cret", "--nonce", "renew"},
                    false,
                    "104: type 1005 \"wrong\"; click 1\n" + kPassword + kSuccessTail,
                    kSuccessLines,
                    {"box "},
                    2,
                    {"challenge", "challenge", "authorized", "fetched 1048699 bytes"},
                    nullptr,
                    true},
        // The nonce goes stale after the page was read: the upgrade request
        // is signed again under the new nonce without asking the user.
        UpgradeCase{"stale_nonce",
                    {"--password", "s3cret", "--stale-after", "1"},
                    false,
                    kPassword + kSuccessTail,
                    kSuccessLines,
                    {"box "},
                    1,
                    {"authorized", "request \"/admin/upgrade?tftp://10.77.0.1:69/zuv*",
                     "challenge stale", "authorized", "fetched 1048699 bytes"},
                    nullptr,
                    true},
        UpgradeCase{"port_69_taken",
                    {},
                    true,
                    kSuccessTail,
                    kSuccessLines,
                    {"box "},
                    0,
                    served_through("70"),
                    nullptr,
                    true},
        // A device whose TFTP client asks for no options is served without
        // an option acknowledgement.
        UpgradeCase{"fetched_without_options",
                    {"--tftp-client", "tftp"},
                    false,
                    kSuccessTail,
                    kSuccessLines,
                    {"box "},
                    0,
                    served_through("69"),
                    "fetch failed",
                    true},
        // The device fetches from its second address: the verification goes
        // there, not to the typed address, and the dialogs still name the
        // typed one.
        UpgradeCase{"verification_to_the_requests_source",
                    {"--fetch-from", "10.77.0.3"},
                    false,
                    kSuccessTail,
                    kSuccessLines,
                    {"box "},
                    0,
                    {"connection from 10.77.0.1 to 10.77.0.2", "request \"/admin/upgrade?*",
                     "fetched 1048699 bytes", "back", "connection from 10.77.0.1 to 10.77.0.3",
                     "request \"/admin/advanced\""},
                    nullptr,
                    true},
        UpgradeCase{"no_response",
                    {"--silent"},
                    false,
                    "",
                    {"open 105 *", "destroy 105",
                     failure_box("Upgrade Failed: No Response From ZUV"), "exit 0"},
                    {"open 103"},
                    0,
                    {"request \"/admin/advanced\""},
                    nullptr,
                    false},
        UpgradeCase{"confirm_cancelled",
                    {},
                    false,
                    "103: click 2\n",
                    {"end 103 0", failure_box("Upgrade Failed: User Abort"), "exit 0"},
                    {"open 114"},
                    0,
                    {"request \"/admin/advanced\""},
                    "request \"/admin/upgrade",
                    false},
        // The device takes the upgrade request but never fetches; the user
        // ends the wait.
        UpgradeCase{"never_fetched_cancelled_while_waiting",
                    {"--never-fetch"},
                    false,
                    "103: click 1\n114: wait 1000; click 2\n",
                    {"end 103 1", "open 114 *", "user 114 click 2",
                     failure_box("Upgrade Failed: User Abort"), "exit 0"},
                    {"open 110"},
                    0,
                    {"request \"/admin/upgrade?tftp://10.77.0.1:69/zuv*", "not fetching"},
                    "fetch",
                    false},
        UpgradeCase{
            "device_not_back",
            {"--no-return"},
            false,
            "103: click 1\n",
            {"end 103 1", "title 110 \"Updating Firmware to ZUV@10.77.0.2\"", "destroy 110",
             "open 105 *", failure_box("Upgrade Failed: ZUV not responding after firmware upload"),
             "exit 0"},
            {"open 111"},
            0,
            {"fetched 1048699 bytes", "back", "request \"/admin/advanced\""},
            nullptr,
            true},
        // The check after the upload needs the page to report a version that
        // shows the image was taken; anything else is a failure.
        UpgradeCase{"image_rejected_old_version_back",
                    {"--reject-image"},
                    false,
                    "103: click 1\n",
                    failed_after_upload(kStillOld),
                    {"open 111"},
                    0,
                    kRejectedThenChecked,
                    "stored",
                    false},
        UpgradeCase{"image_rejected_checked_with_digest",
                    {"--password", "s3cret", "--reject-image"},
                    false,
                    kPassword + "103: click 1\n",
                    failed_after_upload(kStillOld),
                    {"open 111"},
                    1,
                    {"challenge", "authorized", "image rejected", "back",
                     "request \"/admin/advanced\"", "challenge", "authorized"},
                    "stored",
                    false},
        UpgradeCase{"error_404_after_restart",
                    {"--after-restart", "404"},
                    false,
                    "103: click 1\n",
                    failed_after_upload(kNoVersion),
                    {"open 111"},
                    0,
                    kTakenThenChecked,
                    nullptr,
                    true},
        UpgradeCase{"error_500_after_restart",
                    {"--after-restart", "500"},
                    false,
                    "103: click 1\n",
                    failed_after_upload(kNoVersion),
                    {"open 111"},
                    0,
                    kTakenThenChecked,
                    nullptr,
                    true},
        UpgradeCase{"page_without_version_after_restart",
                    {"--after-restart", "no-version"},
                    false,
                    "103: click 1\n",
                    failed_after_upload(kNoVersion),
                    {"open 111"},
                    0,
                    kTakenThenChecked,
                    nullptr,
                    true},
        // The version the device had is the image's own: installed again,
        // and a success.
        UpgradeCase{"same_version_installed_again",
                    {"--version", "4.1.2.7-sample"},
                    false,
                    kSuccessTail,
                    {"text 103 1004 \"4.1.2.7-sample\"", "end 103 1", "destroy 110", "open 105 *",
                     "destroy 105", "open 111 *", "text 111 1004 \"4.1.2.7-sample\"", "end 111 1",
                     "exit 0"},
                    {"box "},
                    0,
                    kTakenThenChecked,
                    nullptr,
                    true},
        UpgradeCase{"connection_refused",
                    {"--refuse"},
                    false,
                    "",
                    {"open 105 *", failure_box("Upgrade Failed: Can't connect to ZUV"), "exit 0"},
                    {"open 103"},
                    0,
                    {"ready: http refused*"},
                    "request",
                    false}),
    [](const ::testing::TestParamInfo<UpgradeCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zuv
