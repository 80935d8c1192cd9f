// A whole upgrade of the simulated device as a screen-reader user makes it:
// the desktop program (on the scaled clock, zuv-upgrade-scaled) in the lab's
// PC namespace with an X server, a window manager (openbox), a session bus
// and the accessibility bus; screen_reader_walk.py finds every control it
// needs through the accessibility tree by role and name, types the address
// and presses through to the success dialog. Needs namespaces (root, or the
// private namespaces of support/private-net).
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/netns_lab.h"
#include "support/sim_device_run.h"

namespace zuv {
namespace {

using namespace std::chrono_literals;

bool have(const char* path) { return access(path, X_OK) == 0; }

bool python_has_atspi() {
  return std::system(
             "/usr/bin/python3 -c \"import gi; gi.require_version('Atspi', '2.0'); "
             "from gi.repository import Atspi\" >/dev/null 2>&1") == 0;
}

TEST(ScreenReader, WalksAWholeUpgradeByRoleAndName) {
  for (const char* tool :
       {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/dbus-run-session", "/usr/bin/xdotool",
        "/usr/bin/xprop", "/usr/libexec/at-spi-bus-launcher"})
    if (!have(tool)) GTEST_SKIP() << tool << " is missing (scripts/packages installs it)";
  if (!python_has_atspi())
    GTEST_SKIP() << "python3-pyatspi is missing (scripts/packages installs it)";
  if (!test::can_make_namespaces())
    GTEST_SKIP() << "needs root and the ip tool to make network namespaces";

  test::NetLab lab(1);
  ASSERT_TRUE(lab.ok()) << "could not set up the namespaces";
  test::SimDevice device(lab.device_namespace(0), test::device_address(0), {"--restart-ms", "200"});
  ASSERT_TRUE(device.ready()) << device.log();

  // The X server, the buses and the program all run in the PC namespace.
  const int previous = test::enter_namespace(lab.pc_namespace());
  ASSERT_GE(previous, 0);
  char home_template[] = "/tmp/zuv_walk_home_XXXXXX";
  const std::string home = mkdtemp(home_template);
  const std::vector<std::string> base = {"HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                                         "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  test::XServer x = test::start_x_server(base);
  ASSERT_FALSE(x.display.empty()) << test::read_file(x.process.output_path);
  std::vector<std::string> env = base;
  env.push_back("DISPLAY=" + x.display);
  test::Child wm = test::start_child({"/usr/bin/openbox"}, env);
  test::Child walk = test::start_child(
      {"/usr/bin/dbus-run-session", "--", "/usr/bin/python3", ZUV_SCREEN_READER_WALK,
       ZUV_UPGRADE_SCALED, test::dotted_address(test::device_address(0))},
      env);
  ASSERT_GT(walk.pid, 0);
  const int status = test::wait_exit(walk, 150s);
  const std::string transcript = test::read_file(walk.output_path);
  std::printf("%s", transcript.c_str());
  EXPECT_EQ(status, 0) << transcript;
  EXPECT_NE(transcript.find("the walk reached the success dialog"), std::string::npos);
  EXPECT_TRUE(device.holds(test::file_bytes(ZUV_IMAGE_FILE)));

  test::stop_child(walk);
  test::stop_child(wm);
  test::stop_child(x.process);
  test::leave_namespace(previous);
  std::system(("rm -rf " + home).c_str());
}

}  // namespace
}  // namespace zuv
