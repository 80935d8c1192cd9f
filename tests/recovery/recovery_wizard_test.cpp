// Whole recovery runs under the scripted front end: the utility in the lab's
// PC namespace, the simulated device in recovery mode in a device namespace.
// Needs root (network namespaces) and the simulated device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/wizard/wizard.h"
#include "platform/scaled/scaled_clock.h"
#include "recovery_branch_support.h"

#ifndef ZUV_SIM_DEVICE
#error "ZUV_SIM_DEVICE names the simulated device program"
#endif

namespace zuv {
namespace {

constexpr const char* kSerial = "ZUV41000001";

// The simulated device, started by its PID and ended by it.
class SimDevice {
 public:
  SimDevice(const test::RecoveryLab& lab, const std::vector<std::string>& extra) {
    log_path_ = "/tmp/zuv-recovery-sim-" + std::to_string(::getpid()) + ".log";
    std::vector<std::string> args = {"ip", "netns", "exec", lab.device_namespace(0),
                                     ZUV_SIM_DEVICE, "--address", "10.77.0.2", "--recovery",
                                     "--serial", kSerial, "--restart-ms", "300",
                                     "--log", log_path_};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("ip", argv.data());
      ::_exit(127);
    }
    // Ready once its log says so (bounded: 5 s).
    for (int i = 0; i < 500 && log().find("ready:") == std::string::npos; ++i) ::usleep(10000);
  }
  ~SimDevice() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    std::remove(log_path_.c_str());
  }
  bool ready() { return log().find("ready:") != std::string::npos; }
  std::string log() {
    std::ifstream in(log_path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_ = -1;
  std::string log_path_;
};

class RecoveryWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::can_make_namespaces())
      GTEST_SKIP() << "needs root and the ip tool to make network namespaces";
    lab_ = std::make_unique<test::RecoveryLab>(1);
    ASSERT_TRUE(lab_->ok()) << "could not set up the namespaces";
  }

  test::ScenarioResult run(const std::string& script) {
    return test::run_in_lab(*lab_, script, 0, nullptr, [] { return run_wizard(nullptr); }, 120);
  }

  std::unique_ptr<test::RecoveryLab> lab_;
};

const std::string kFind =
    "141: click 1029\n142: type 1027 \"zuv41000001\"; click 1\n105: wait 1000000\n";

// Typed in lower case, found by its upper-case serial number, served, restarted
// and verified: the success dialog names the device by the typed serial.
TEST_F(RecoveryWizard, RecoversTheDevice) {
  SimDevice sim(*lab_, {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  auto result = run(kFind + "103: click 1\n111: click 1\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"title 105 \"Connecting with ZUV@ZUV41000001\"", "end 105 1",
               "open 103 *", "text 103 1002 \"ZUV41000001\"", "text 103 1003 \"000E081A2B3C\"",
               "text 103 1006 \"ZUV-4100\"", "end 103 1", "open 114 *", "open 110 *",
               "title 111 \"ZUV@ZUV41000001 Upgrade Successful!\"", "end 111 1", "exit 0"}))
      << sim.log();
  EXPECT_TRUE(test::has_no_line(result, "box ")) << sim.log();
  EXPECT_NE(sim.log().find("serial \"ZUV41000001\""), std::string::npos) << sim.log();
}

// Endings after the search. Each row: the device's options, the script after
// the search, and what must and must not be seen.
TEST_F(RecoveryWizard, EndingsOfARecoveryRun) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string script;
    std::vector<std::string> expected;
    const char* absent;
  } cases[] = {
      {"no device", {"--silent"}, kFind, {test::kNotFoundBox, "exit 0"}, "open 103"},
      {"cancel during the search", {"--silent"},
       "141: click 1029\n142: type 1027 \"zuv41000001\"; click 1\n105: wait 3; click 2\n",
       {"user 105 click 2", test::kNotFoundBox, "exit 0"}, "open 103"},
      {"address 0.0.0.0", {"--report-address", "0.0.0.0"}, kFind, {"end 105 1", "exit 0"},
       "box "},
      {"confirm cancelled", {}, kFind + "103: click 2\n",
       {"end 103 0",
        "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: User Abort\"",
        "exit 0"},
       "open 114"},
      {"cancel in the verification", {}, kFind + "103: click 1\n105: click 2\n",
       {"end 103 1", "open 110 *", "open 105 *", test::kNotFoundBox, "exit 0"}, "open 111"},
  };
  for (const Case& c : cases) {
    SimDevice sim(*lab_, c.options);
    ASSERT_TRUE(sim.ready()) << c.name << "\n" << sim.log();
    auto result = run(c.script);
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_TRUE(test::has_lines_in_order(result, c.expected)) << c.name << "\n" << sim.log();
    EXPECT_TRUE(test::has_no_line(result, c.absent)) << c.name;
  }
}

}  // namespace
}  // namespace zuv
