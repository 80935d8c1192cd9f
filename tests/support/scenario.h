// Runs a whole program run in a child process under the scripted front end,
// so that "the process ends with status 0 from any thread" is observed for
// real, and collects its transcript.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zuv::test {

struct ScenarioResult {
  int exit_status = -1;  // the child's exit status, or -1
  int signal = 0;        // the signal that ended it, or 0
  bool timed_out = false;
  std::vector<std::string> lines;  // the transcript, then "exit N"
  std::string stderr_text;
};

// Forks; the child loads the script, runs body() and exits with its result
// (or ends the process itself from any thread). The parent waits at most
// timeout_seconds of real time, then kills the child.
ScenarioResult run_scenario(const std::string& script, const std::function<int()>& body,
                            int timeout_seconds = 120);

// Success when every expected line occurs in the transcript, in this order
// (other lines may stand between them). A line ending in "*" matches any
// transcript line that begins with the rest.
::testing::AssertionResult has_lines_in_order(const ScenarioResult& result,
                                              const std::vector<std::string>& expected);

// Success when no transcript line begins with the prefix.
::testing::AssertionResult has_no_line(const ScenarioResult& result, const std::string& prefix);

// The transcript lines that begin with the prefix.
std::vector<std::string> lines_starting(const ScenarioResult& result, const std::string& prefix);

}  // namespace zuv::test
