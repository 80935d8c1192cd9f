/*
 * Exercises the dialog layer through the scripted front end, whose transcript records each window
 * operation as a text line. The tests cover centring, failure boxes, progress range and position,
 * Cancel in the progress dialogs, the connecting dialog with and without a discovery worker, and
 * the trace sink. Tests either read the transcript after script::clear or run a scenario that
 * replays per-dialog script lines and captures the exit status.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/failure.h"
#include "core/ui/trace.h"
#include "frontend/script/script.h"
#include "platform/scaled/scaled_clock.h"
#include "port/system.h"
#include "support/scenario.h"

namespace zuv {
namespace {

// A dialog procedure that claims every event, so a dialog created with it shows only what the
// framework itself does.
ProcResult quiet_proc(DialogHandle, const DialogEvent&) { return ProcResult::Handled; }

// rfind from position 0 can only match at the very start, making this a prefix filter that keeps
// transcript order.
std::vector<std::string> lines_with(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : script::transcript())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

struct CentreCase {
  int screen_width, screen_height;  // relative to the window's size
  int x, y;
};

class CentreWindow : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreWindow, HalvesTowardMinusInfinity) {
  const CentreCase& c = GetParam();
  int w = 0;
  int h = 0;
  // The screen is sized relative to the dialog's pixel size, so each case fixes the spare room
  // exactly; the window goes to half of it, rounded toward minus infinity: spare -3 gives -2,
  // spare 1 gives 0, spare -5 gives -3.
  script::dialog_pixel_size(kDlgConnecting, &w, &h);
  script::clear();
  script::set_screen_size(w + c.screen_width, h + c.screen_height);
  DialogHandle d = win_create_modeless(nullptr, kDlgConnecting, quiet_proc, nullptr);
  ASSERT_NE(d, nullptr);
  centre_window(d);
  win_destroy(d);
  EXPECT_EQ(lines_with("move "), (std::vector<std::string>{"move 105 " + std::to_string(c.x) + " " +
                                                           std::to_string(c.y)}));
  // Restores the screen size for the tests that follow.
  script::set_screen_size(1024, 768);
}

INSTANTIATE_TEST_SUITE_P(Table, CentreWindow,
                         ::testing::Values(CentreCase{-3, 0, -2, 0},  // 3 px wider: -2, not -1
                                           CentreCase{0, 0, 0, 0},    // exact size
                                           CentreCase{1, 1, 0, 0},    // 1 px spare: rounds down
                                           CentreCase{100, 51, 50, 25},
                                           CentreCase{-1, -5, -1, -3}));

TEST(ReportFailure, UsesTheStandardCaptionUnlessGivenOne) {
  script::clear();
  report_failure("Upgrade Failed: User Abort");
  report_failure("text", "Other");
  // One argument gives the standard caption and a second argument replaces it; plain_message_box
  // is transcribed as a plain box, not a task-modal one.
  plain_message_box(nullptr, "Invalid IP Address", "Error");
  EXPECT_EQ(
      lines_with("box "),
      (std::vector<std::string>{
          "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: User Abort\"",
          "box task-modal - \"Other\" \"text\"", "box plain - \"Error\" \"Invalid IP Address\""}));
}

TEST(Progress, RangeIsSixteenBitsOnControl1010) {
  script::clear();
  DialogHandle d = win_create_modeless(nullptr, kDlgUpload, quiet_proc, nullptr);
  set_progress_range(d, 65535);
  // The cast keeps the low 16 bits, so 65541 becomes 5, and the transcript shows that as the
  // range.
  set_progress_range(d, static_cast<std::uint16_t>(65536 + 5));  // cannot express 65541
  set_progress_position(d, 7);
  win_destroy(d);
  set_progress_position(d, 8);  // a destroyed dialog ignores it
  EXPECT_EQ(lines_with("range "),
            (std::vector<std::string>{"range 110 1010 0 65535", "range 110 1010 0 5"}));
  EXPECT_EQ(lines_with("position "), (std::vector<std::string>{"position 110 1010 7"}));
}

// The connecting dialog's Cancel text follows the run's mode; the dialogs 110
// and 114 always say "User Abort". Each ends the process with status 0.
struct CancelCase {
  int dialog;
  int mode;
  const char* message;
};

class CancelEndsTheRun : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelEndsTheRun, WithItsMessageAndStatusZero) {
  const CancelCase& c = GetParam();
  // The script clicks control 2, the Cancel this test is about, in the dialog under test after its
  // wait.
  std::string script = std::to_string(c.dialog) + ": wait 3; click 2\n";
  auto result = test::run_scenario(script, [&c] {
    g_session.mode = c.mode;
    std::snprintf(g_session.device_label, sizeof g_session.device_label, "10.1.0.13");
    // The connecting dialog has its own procedure; the upload and waiting dialogs share
    // cancel_only_dialog_proc.
    DialogProc proc = c.dialog == kDlgConnecting ? connecting_dialog_proc : cancel_only_dialog_proc;
    DialogHandle d = win_create_modeless(nullptr, c.dialog, proc, nullptr);
    win_show(d);
    // The scripted click ends the process inside this pumping loop, so reaching the return below
    // would mean the Cancel was lost.
    for (int i = 0; i < 100; ++i) {
      pump_dialog_messages(d, true);
      sys_sleep_ms(1);
    }
    return 7;  // Cancel never took effect
  });
  std::vector<std::string> expected = {
      "open " + std::to_string(c.dialog) + " *", "user " + std::to_string(c.dialog) + " click 2",
      "destroy " + std::to_string(c.dialog),
      std::string("box task-modal - \"ZUV Firwmare Upgrade Error\" \"") + c.message + "\"",
      "exit 0"};
  if (c.dialog == kDlgConnecting)
    expected.insert(expected.begin() + 1, "title 105 \"Connecting with ZUV@10.1.0.13\"");
  EXPECT_TRUE(test::has_lines_in_order(result, expected));
}

// In recovery mode the connecting dialog reports the device as not found instead of a user abort;
// the upload dialog keeps the abort text in recovery mode too.
INSTANTIATE_TEST_SUITE_P(
    Table, CancelEndsTheRun,
    ::testing::Values(CancelCase{kDlgConnecting, kModeUpgrade, "Upgrade Failed: User Abort"},
                      CancelCase{kDlgConnecting, kModeRecovery,
                                 "Recovery Failed: Cannot find the specified device!"},
                      CancelCase{kDlgUpload, kModeRecovery, "Upgrade Failed: User Abort"},
                      CancelCase{kDlgWaiting, kModeUpgrade, "Upgrade Failed: User Abort"}));

// A modal connecting dialog asked for a discovery starts the worker, which
// drives a timer of the dialog from its own thread and reports back with a
// command that it waits on.
std::atomic<int> g_ticks{0};

// Runs on the worker thread. It starts timer 1000 on the dialog with interval 100, each tick
// advancing the bar by one. After five ticks it stops the timer and sends OK, which ends the modal
// loop with result 1.
int fake_discovery(void* dialog) {
  auto* d = static_cast<DialogHandle>(dialog);
  win_start_timer(d, 1000, 100, [](DialogHandle dlg, int) {
    set_progress_position(dlg, g_ticks.fetch_add(1) + 1);
  });
  while (g_ticks.load() < 5) sys_sleep_ms(10);
  win_stop_timer(d, 1000);
  win_send_command(d, kIdOk);
  return 0;
}

TEST(ConnectingDialog, ModalDiscoveryWithTimerAndCommandFromAnotherThread) {
  auto result = test::run_scenario("105: wait 1000\n", [] {
    scaled_clock_configure(20, 0);
    ConnectingDialogParam param{fake_discovery};
    int r = win_run_modal(nullptr, kDlgConnecting, connecting_dialog_proc, &param);
    // Success (modal result 1) maps to exit 0 and any other result r to 10 + r, so a wrong result
    // shows in the exit status.
    return r == 1 ? 0 : 10 + r;
  });
  EXPECT_TRUE(test::has_lines_in_order(
      result,
      {"open 105 \"Connecting with ZUV\"", "timer 105 start 1000 100", "position 105 1010 1",
       "position 105 1010 5", "timer 105 stop 1000", "end 105 1", "destroy 105", "exit 0"}));
  // The worker runs on its own thread from the initialisation on, so the bar's
  // range may be set before or after its timer starts.
  EXPECT_TRUE(
      test::has_lines_in_order(result, {"open 105 *", "range 105 1010 0 100", "end 105 1"}));
}

// A query opens it without a parameter: titled and ranged, with no worker
// and so no timer.
TEST(ConnectingDialog, OpenedByAQueryStartsNoDiscovery) {
  script::clear();
  std::snprintf(g_session.device_label, sizeof g_session.device_label, "10.1.0.13");
  DialogHandle d = win_create_modeless(nullptr, kDlgConnecting, connecting_dialog_proc, nullptr);
  ASSERT_NE(d, nullptr);
  // Twenty pump rounds give a timer time to appear in the transcript before the check that none
  // did.
  for (int i = 0; i < 20; ++i) {
    pump_dialog_messages(d, false);
    sys_sleep_ms(1);
  }
  win_destroy(d);
  EXPECT_EQ(lines_with("title "),
            (std::vector<std::string>{"title 105 \"Connecting with ZUV@10.1.0.13\""}));
  EXPECT_EQ(lines_with("range "), (std::vector<std::string>{"range 105 1010 0 100"}));
  EXPECT_TRUE(lines_with("timer ").empty());
}

TEST(Trace, IsDiscardedWithoutASink) {
  set_trace_sink(nullptr);
  trace("nothing %d\n", 1);  // must not crash or print
  std::string seen;
  // Static because the sink must be a captureless lambda, yet it has to reach this local string.
  static std::string* out = &seen;
  set_trace_sink([](const char* t) { *out += t; });
  trace("Send block %d (%d)\n", 3, 512);
  set_trace_sink(nullptr);
  // trace formats its arguments printf-style and hands the finished text to the sink.
  EXPECT_EQ(seen, "Send block 3 (512)\n");
}

}  // namespace
}  // namespace zuv
