// The program zuv-upgrade as a user starts it: without a display it says so;
// on a real X server (Xvfb) it opens the welcome dialog and a keyboard run
// that cancels the warning ends it with status 0.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace {

using namespace std::chrono_literals;
using zuv::test::Child;
using zuv::test::read_file;
using zuv::test::wait_exit;

// Forwards to start_child, whose child gets only the environment listed.
Child start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return zuv::test::start_child(args, env);
}

// The child gets no inherited environment, so each test hands it a home directory explicitly.
std::string home() { return "HOME=/tmp"; }

TEST(Program, WithoutADisplaySaysSoPlainly) {
  // The environment has no DISPLAY at all; the program must end with status 1 and a message naming
  // DISPLAY.
  Child c = start({ZUV_UPGRADE}, {home(), "PATH=/usr/bin:/bin"});
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(wait_exit(c, 20s), 1);
  std::string err = read_file(c.output_path);
  EXPECT_NE(err.find("needs a graphical desktop"), std::string::npos) << err;
  EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
  // Only the output file is removed, since the child has already ended.
  unlink(c.output_path.c_str());
}

TEST(Program, WithAnUnreachableDisplaySaysSoPlainly) {
  int n = 97;
  while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) ++n;
  Child c = start({ZUV_UPGRADE}, {home(), "PATH=/usr/bin:/bin", "DISPLAY=:" + std::to_string(n)});
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(wait_exit(c, 20s), 1);
  std::string err = read_file(c.output_path);
  EXPECT_NE(err.find("needs a graphical desktop"), std::string::npos) << err;
  unlink(c.output_path.c_str());
}

std::string run_output(const std::string& command) {
  std::string out;
  // Collects the command's whole standard output; when popen fails the result is empty.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The id of a window with exactly this title, waited for at most a while.
std::string find_window(const std::string& display, const std::string& title) {
  // Up to 200 tries 50 ms apart, about ten seconds; the title is anchored at both ends, and of
  // several matches the first line's id is taken.
  for (int i = 0; i < 200; ++i) {
    std::string out =
        run_output("DISPLAY=" + display + " xdotool search --name '^" + title + "$' 2>/dev/null");
    if (!out.empty()) return out.substr(0, out.find('\n'));
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

void press(const std::string& display, const std::string& window, const std::string& key) {
  // windowfocus --sync waits until the window has the focus before the key is sent, so the key
  // reaches that window.
  run_output("DISPLAY=" + display + " xdotool windowfocus --sync " + window + " key " + key +
             " 2>&1");
}

TEST(Program, OnAnXServerOpensTheWelcomeAndEndsWithStatusZero) {
  // The test is skipped rather than failed where either tool is not installed.
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb and xdotool (scripts/packages installs them)";
  zuv::test::XServer x = zuv::test::start_x_server({home(), "PATH=/usr/bin:/bin"});
  ASSERT_FALSE(x.display.empty()) << read_file(x.process.output_path);
  const std::string& display = x.display;

  Child app = start({ZUV_UPGRADE}, {home(), "PATH=/usr/bin:/bin", "DISPLAY=" + display});
  ASSERT_GT(app.pid, 0);
  std::string welcome = find_window(display, "Kelvro Firmware Upgrade Utility");
  EXPECT_FALSE(welcome.empty()) << read_file(app.output_path);
  if (!welcome.empty()) {
    press(display, welcome, "Return");  // the default button: Upgrade Firmware
    std::string warning = find_window(display, "ZUV-4000/4100 Firmware Upgrade");
    EXPECT_FALSE(warning.empty()) << read_file(app.output_path);
    if (!warning.empty()) press(display, warning, "Escape");  // Cancel: silent end
  }
  // Status 0 is expected only when both dialogs were found and the warning was cancelled; the
  // program's output is printed on failure.
  EXPECT_EQ(wait_exit(app, 20s), 0) << read_file(app.output_path);
  // The X server is stopped after the program has ended, and stop_child also removes the server's
  // output file.
  zuv::test::stop_child(x.process);
  unlink(app.output_path.c_str());
}

}  // namespace
