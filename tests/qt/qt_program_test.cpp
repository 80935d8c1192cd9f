// The program zuv-upgrade as a user starts it: without a display it says so;
// on a real X server (Xvfb) it opens the welcome dialog and a keyboard run
// that cancels the warning ends it with status 0.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Child {
  pid_t pid = -1;
  std::string err_path;
};

// Starts argv[0] with exactly the environment given; stderr goes to a file.
Child start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Child c;
  char path[] = "/tmp/zuv_program_test_XXXXXX";
  int fd = mkstemp(path);
  c.err_path = path;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 2);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  return c;
}

// The exit status, or -1 when it has not ended within the time (it is then
// killed), or -2 when it ended by a signal.
int wait_exit(const Child& c, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (std::chrono::steady_clock::now() > end) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string home() { return "HOME=/tmp"; }

TEST(Program, WithoutADisplaySaysSoPlainly) {
  Child c = start({ZUV_UPGRADE}, {home(), "PATH=/usr/bin:/bin"});
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(wait_exit(c, 20s), 1);
  std::string err = read_file(c.err_path);
  EXPECT_NE(err.find("needs a graphical desktop"), std::string::npos) << err;
  EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
  unlink(c.err_path.c_str());
}

TEST(Program, WithAnUnreachableDisplaySaysSoPlainly) {
  int n = 97;
  while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) ++n;
  Child c = start({ZUV_UPGRADE}, {home(), "PATH=/usr/bin:/bin", "DISPLAY=:" + std::to_string(n)});
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(wait_exit(c, 20s), 1);
  std::string err = read_file(c.err_path);
  EXPECT_NE(err.find("needs a graphical desktop"), std::string::npos) << err;
  unlink(c.err_path.c_str());
}

std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The id of a window with exactly this title, waited for at most a while.
std::string find_window(const std::string& display, const std::string& title) {
  for (int i = 0; i < 200; ++i) {
    std::string out = run_output("DISPLAY=" + display + " xdotool search --name '^" + title +
                                 "$' 2>/dev/null");
    if (!out.empty()) return out.substr(0, out.find('\n'));
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

void press(const std::string& display, const std::string& window, const std::string& key) {
  run_output("DISPLAY=" + display + " xdotool windowfocus --sync " + window + " key " + key +
             " 2>&1");
}

TEST(Program, OnAnXServerOpensTheWelcomeAndEndsWithStatusZero) {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb and xdotool (scripts/packages installs them)";
  int n = 120 + static_cast<int>(getpid() % 50);
  while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
    ++n;
  const std::string display = ":" + std::to_string(n);
  // -noreset: without it the server resets whenever its last client leaves
  // (each xdotool call below), and a program connecting meanwhile is refused.
  Child x = start({"/usr/bin/Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset"},
                  {home(), "PATH=/usr/bin:/bin"});
  ASSERT_GT(x.pid, 0);
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
  for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(25ms);
  ASSERT_EQ(access(socket.c_str(), F_OK), 0) << read_file(x.err_path);

  Child app = start({ZUV_UPGRADE}, {home(), "PATH=/usr/bin:/bin", "DISPLAY=" + display});
  ASSERT_GT(app.pid, 0);
  std::string welcome = find_window(display, "Kelvro Firmware Upgrade Utility");
  EXPECT_FALSE(welcome.empty()) << read_file(app.err_path);
  if (!welcome.empty()) {
    press(display, welcome, "Return");  // the default button: Upgrade Firmware
    std::string warning = find_window(display, "ZUV-4000/4100 Firmware Upgrade");
    EXPECT_FALSE(warning.empty()) << read_file(app.err_path);
    if (!warning.empty()) press(display, warning, "Escape");  // Cancel: silent end
  }
  EXPECT_EQ(wait_exit(app, 20s), 0) << read_file(app.err_path);
  kill(x.pid, SIGTERM);
  wait_exit(x, 10s);
  unlink(app.err_path.c_str());
  unlink(x.err_path.c_str());
}

}  // namespace
