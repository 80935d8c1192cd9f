/*
 * Runs the simulated device as a child process through "ip netns exec", giving each instance its
 * own log and store files under /tmp. Its state is read back only by rereading those files, and
 * wait_for_line polls them. LabTest gives each test a one-link NetLab. run_wizard_in_lab forks a
 * scenario child that enters the lab's PC namespace, sets the transfer clock and runs the wizard.
 */
#include "support/sim_device_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/wizard/wizard.h"

namespace zuv::test {

namespace {

bool line_matches(const std::string& line, const std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '*')
    return line.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return line == pattern;
}

}  // namespace

const char* sim_device_program() {
#ifdef ZUV_SIM_DEVICE
  return ZUV_SIM_DEVICE;
#else
  // Without the build definition the path is empty, and the exec inside the namespace then fails.
  return "";
#endif
}

SimDevice::SimDevice(const std::string& device_namespace, std::uint32_t address,
                     const std::vector<std::string>& options) {
  static int serial = 0;
  // The PID and a per-process serial keep paths unique, e.g. PID 42's second device uses
  // /tmp/zuv-sim-42-2.log.
  std::string base = "/tmp/zuv-sim-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  log_path_ = base + ".log";
  store_ = base + ".bin";
  // Stale files from an earlier run would otherwise read as a ready line or stored bytes.
  std::remove(log_path_.c_str());
  std::remove(store_.c_str());
  std::vector<std::string> args = {"ip",
                                   "netns",
                                   "exec",
                                   device_namespace,
                                   sim_device_program(),
                                   "--address",
                                   dotted_address(address),
                                   "--log",
                                   log_path_,
                                   "--store",
                                   store_};
  args.insert(args.end(), options.begin(), options.end());
  // Flushing before fork keeps buffered stdio output from being written a second time by the
  // child.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("ip", argv.data());
    ::_exit(127);
  }
  // The result is not kept; callers check ready().
  wait_for_line("ready:", 10);
}

SimDevice::~SimDevice() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // This gives roughly 3 seconds (300 polls of 10 ms) after SIGTERM before SIGKILL and a
    // blocking reap.
    for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  std::remove(log_path_.c_str());
  std::remove(store_.c_str());
}

bool SimDevice::ready() const { return count_log_lines("ready:") > 0; }

std::string SimDevice::log() const { return file_bytes(log_path_); }

std::vector<std::string> SimDevice::log_lines() const {
  std::istringstream in(log());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool SimDevice::wait_for_line(const std::string& prefix, int seconds) const {
  // The loop makes seconds × 100 polls, 10 ms apart, rereading the whole log each time.
  for (int i = 0; i < seconds * 100; ++i) {
    for (const std::string& l : log_lines())
      if (l.rfind(prefix, 0) == 0) return true;
    ::usleep(10000);
  }
  return false;
}

::testing::AssertionResult SimDevice::has_log_lines_in_order(
    const std::vector<std::string>& expected) const {
  std::vector<std::string> lines = log_lines();
  std::size_t at = 0;
  for (const std::string& want : expected) {
    while (at < lines.size() && !line_matches(lines[at], want)) ++at;
    if (at == lines.size())
      return ::testing::AssertionFailure()
             << "device log lacks (in order): " << want << "\ndevice log:\n"
             << log();
    // Stepping past each match keeps one log line from satisfying two expected lines.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

int SimDevice::count_log_lines(const std::string& prefix) const {
  int n = 0;
  for (const std::string& l : log_lines()) n += l.rfind(prefix, 0) == 0;
  return n;
}

::testing::AssertionResult SimDevice::holds(const std::string& bytes) const {
  // A missing store reads as "", so holds("") succeeds when the device stored nothing.
  std::string stored = file_bytes(store_);
  if (stored == bytes) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the device holds " << stored.size() << " bytes, not exactly the " << bytes.size()
         << " expected\ndevice log:\n"
         << log();
}

void LabTest::SetUp() {
  if (!can_make_namespaces())
    GTEST_SKIP() << "needs root and the ip tool to make network namespaces";
  lab_ = std::make_unique<NetLab>(1);
  ASSERT_TRUE(lab_->ok()) << "could not set up the namespaces";
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ScenarioResult run_wizard_in_lab(const NetLab& lab, const std::string& script, double before,
                                 const std::function<void()>& prepare, int timeout_seconds) {
  return run_scenario(
      script,
      [&]() -> int {
        // Status 90 marks a failed namespace entry. Threads the wizard starts afterwards inherit
        // the namespace.
        if (enter_namespace(lab.pc_namespace()) < 0) return 90;
        // The clock runs `before` times real time until the transfer, then real time, then 25
        // times real time.
        use_transfer_clock(before, 25);
        if (prepare) prepare();
        return run_wizard(nullptr);
      },
      timeout_seconds);
}

}  // namespace zuv::test
