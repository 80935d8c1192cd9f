#include "support/scenario.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "frontend/script/script.h"
#include "port/system.h"

// The scenario child runs the program, which starts threads of its own,
// after a fork from a test process whose servers and players are threads
// too. ThreadSanitizer refuses new threads after such a fork unless told
// otherwise; the harness makes the fork safe by taking it only while those
// threads sleep (wait_for_sleeping_threads below). Read by ThreadSanitizer
// only; TSAN_OPTIONS still overrides it.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }

namespace zuv::test {

namespace {

std::string describe(const ScenarioResult& r) {
  std::ostringstream out;
  out << "transcript (" << r.lines.size() << " lines):\n";
  std::size_t shown = 0;
  for (const std::string& l : r.lines) {
    if (l.rfind("position ", 0) == 0) continue;  // bars are noisy
    if (++shown > 400) {
      out << "  ...\n";
      break;
    }
    out << "  " << l << "\n";
  }
  if (!r.stderr_text.empty()) out << "stderr:\n" << r.stderr_text.substr(0, 4000) << "\n";
  return out.str();
}

// Whether every other thread of this process sleeps (state S in /proc).
bool other_threads_sleep() {
  long self = ::syscall(SYS_gettid);
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return true;
  bool quiet = true;
  while (dirent* e = ::readdir(dir)) {
    long tid = std::atol(e->d_name);
    if (tid <= 0 || tid == self) continue;
    std::ifstream stat("/proc/self/task/" + std::string(e->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the state follows the last ')'.
    std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'S') {
      quiet = false;
      break;
    }
  }
  ::closedir(dir);
  return quiet;
}

// The sanitizers' allocators are not fork-safe: a thread of the test (a
// server, a player) that is inside the allocator at the moment of the fork
// leaves the allocator's lock held in the child, whose first allocation on a
// new thread then waits for ever. Threads allocate while they start, end or
// handle traffic; before the child exists they sleep in poll, recv or a
// condition wait. So the fork waits, bounded, until every other thread has
// been seen asleep twice in a row.
void wait_for_sleeping_threads() {
  int quiet_in_a_row = 0;
  for (int i = 0; i < 2000 && quiet_in_a_row < 2; ++i) {
    quiet_in_a_row = other_threads_sleep() ? quiet_in_a_row + 1 : 0;
    if (quiet_in_a_row < 2) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

bool line_matches(const std::string& line, const std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '*')
    return line.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return line == pattern;
}

}  // namespace

ScenarioResult run_scenario(const std::string& script, const std::function<int()>& body,
                            int timeout_seconds) {
  ScenarioResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  std::fflush(nullptr);
  wait_for_sleeping_threads();
  pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::dup2(err_pipe[1], 2);
    script::clear();
    script::set_transcript_fd(out_pipe[1]);
    if (!script::load(script)) sys_exit_process(99);
    int status = body();
    sys_exit_process(status);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  std::string out_text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    int r = ::poll(fds, 2, static_cast<int>(left < 1000 ? left : 1000));
    if (r < 0) break;
    for (pollfd& p : fds) {
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(p.fd);
        p.fd = -1;
        --open_fds;
        continue;
      }
      (p.fd == out_pipe[0] ? out_text : result.stderr_text)
          .append(buf, static_cast<std::size_t>(n));
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  std::istringstream in(out_text);
  for (std::string line; std::getline(in, line);) result.lines.push_back(line);
  if (result.timed_out)
    result.lines.push_back("timed out");
  else if (result.signal)
    result.lines.push_back("signal " + std::to_string(result.signal));
  else
    result.lines.push_back("exit " + std::to_string(result.exit_status));
  return result;
}

::testing::AssertionResult has_lines_in_order(const ScenarioResult& result,
                                              const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& want : expected) {
    while (at < result.lines.size() && !line_matches(result.lines[at], want)) ++at;
    if (at == result.lines.size())
      return ::testing::AssertionFailure() << "missing (in order): " << want << "\n"
                                           << describe(result);
    ++at;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult has_no_line(const ScenarioResult& result, const std::string& prefix) {
  for (const std::string& l : result.lines)
    if (l.rfind(prefix, 0) == 0)
      return ::testing::AssertionFailure() << "unexpected line: " << l << "\n" << describe(result);
  return ::testing::AssertionSuccess();
}

std::vector<std::string> lines_starting(const ScenarioResult& result, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : result.lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace zuv::test
