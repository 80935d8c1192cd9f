// Helpers for tests of the Qt front end: the test body runs on the GUI thread
// (the thread that made the QApplication); core code runs on CoreThread.
#pragma once

#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/qt/qt_frontend.h"
#include "frontends/recording.h"
#include "port/windowing.h"

namespace zuv::qt::test {

// A core thread: runs body while the GUI thread keeps serving it.
class CoreThread {
 public:
  explicit CoreThread(std::function<void()> body);
  ~CoreThread();
  // Runs the GUI thread's events until the body has returned. False on
  // time-out (the thread is then left behind).
  bool finish(int timeout_ms = 10000);
  bool done() const { return done_.load(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

using ::zuv::test::record;
using ::zuv::test::recording_modeless_proc;
using ::zuv::test::recording_proc;

// The visible top-level dialog window of a template, or nullptr.
QWidget* visible_dialog(int template_id);

// Waits (serving events) until the dialog window of the template is visible.
QWidget* wait_for_dialog(int template_id, int timeout_ms = 5000);

// The control widget of a control id in a dialog window, or nullptr.
QWidget* control_of(QWidget* dialog, int control_id);

// Sends key presses, each to whichever widget of the window has the focus
// then.
void type_keys(QWidget* dialog, const QString& text);

}  // namespace zuv::qt::test
