// GoogleTest main for the Qt front end's tests: the QApplication lives on
// this, the first, thread; tests run on it and start core threads.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "frontend/qt/qt_frontend.h"

// Under LeakSanitizer: the font library's caches live as long as the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  // The tests run without a display unless told otherwise.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests re-run this program: they must start from main again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Listing the tests (as the build does) needs no application.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  zuv::qt::start_front_end();
  int status = RUN_ALL_TESTS();
  zuv::qt::stop_front_end();
  return status;
}
