/*
 * Runs helper processes for the Qt tests. start_child spawns a program with a given environment,
 * sending its stdout and stderr to a fresh temporary file. wait_exit polls for the child's exit
 * under a time limit, and stop_child terminates it and removes the file. start_x_server uses these
 * to run Xvfb on an unused display number and waits for its socket to appear.
 */
#include "child_process.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace zuv::test {

using namespace std::chrono_literals;

Child start_child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Child c;
  char path[] = "/tmp/zuv_qt_child_XXXXXX";
  int fd = mkstemp(path);
  c.output_path = path;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both stdout and stderr go to the temporary file, which read_file can read back through
  // output_path.
  posix_spawn_file_actions_adddup2(&actions, fd, 2);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // argv[0] must be a full path, because posix_spawn does not search PATH, and env becomes the
  // child's whole environment. A pid of -1 marks a failed spawn.
  if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  return c;
}

int wait_exit(const Child& c, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    // Returns the exit code, or -2 when the child was killed by a signal or cannot be waited for.
    // It returns -1 when the child was still running at the limit, after killing it with SIGKILL
    // and reaping it.
    if (r == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (r < 0) return -2;
    if (std::chrono::steady_clock::now() > end) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
}

void stop_child(Child& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    // Sends SIGTERM first; wait_exit sends SIGKILL if the child is still running after five
    // seconds.
    wait_exit(c, 5s);
    c.pid = -1;
  }
  if (!c.output_path.empty()) unlink(c.output_path.c_str());
  c.output_path.clear();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

XServer start_x_server(const std::vector<std::string>& env) {
  XServer x;
  // Starting at 120 plus the process id modulo 50 spreads parallel test processes over different
  // display numbers. Any number that already has a socket or lock file is skipped.
  int n = 120 + static_cast<int>(getpid() % 50);
  while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
    ++n;
  const std::string display = ":" + std::to_string(n);
  x.process = start_child(
      {"/usr/bin/Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
      env);
  if (x.process.pid <= 0) return x;
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
  // Waits up to 200 × 25 ms = 5 s for the server's socket. If it never appears, display stays
  // empty.
  for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(25ms);
  if (access(socket.c_str(), F_OK) == 0) x.display = display;
  return x;
}

}  // namespace zuv::test
