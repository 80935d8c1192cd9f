// Whole runs of the utility against the simulated device (zuv-sim-device):
// the device process in a device namespace of a NetLab, and the wizard in a
// scenario child inside the lab's PC namespace.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/netns_lab.h"
#include "support/scenario.h"
#include "support/transfer_clock.h"

namespace zuv::test {

// The simulated device program of this build ("" when it is not built).
const char* sim_device_program();

// The simulated device, started inside a namespace with --address, --log and
// --store of its own plus the given options; ended by its PID.
class SimDevice {
 public:
  SimDevice(const std::string& device_namespace, std::uint32_t address,
            const std::vector<std::string>& options);
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  bool ready() const;       // it has written its "ready:" line
  std::string log() const;  // its event log so far
  std::vector<std::string> log_lines() const;
  const std::string& store_path() const { return store_; }
  // Waits (bounded by real seconds) until a log line begins with the prefix.
  bool wait_for_line(const std::string& prefix, int seconds) const;

  // Success when every expected line occurs in the log, in this order; a
  // line ending in "*" matches any log line that begins with the rest.
  ::testing::AssertionResult has_log_lines_in_order(const std::vector<std::string>& expected) const;
  int count_log_lines(const std::string& prefix) const;
  // Success when the device's store holds exactly these bytes (none: it
  // stored nothing).
  ::testing::AssertionResult holds(const std::string& bytes) const;

 private:
  int pid_ = -1;
  std::string log_path_;
  std::string store_;
};

// Tests that run in a fresh lab with one link; they skip without root.
class LabTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::unique_ptr<NetLab> lab_;
};

// The bytes of a file ("" when it cannot be read).
std::string file_bytes(const std::string& path);

// Runs the whole program (run_wizard) in a scenario child inside the lab's
// PC namespace, with the transfer clock; `prepare` runs in the child first.
ScenarioResult run_wizard_in_lab(const NetLab& lab, const std::string& script, double before,
                                 const std::function<void()>& prepare = {},
                                 int timeout_seconds = 120);

}  // namespace zuv::test
