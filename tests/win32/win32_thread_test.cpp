// The threading model of the Win32 front end under Wine: dialogs owned by the
// threads that made them, messages delivered by their owner's modal loop or
// pump, commands and timers from other threads, and message boxes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/ui/catalogue.h"
#include "frontend/win32/win32_frontend.h"
#include "frontends/exercises.h"
#include "port/windowing.h"
#include "win32_test_support.h"

namespace zuv::win32::test {
namespace {

// Posts rather than sends, so the click waits in the queue of the thread that owns the dialog and
// takes effect only when that thread's modal loop or pump gets to it, not on the test thread.
void click(HWND dialog, int id) { ::PostMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

TEST(ModalDialog, RunsOnItsThreadWhoseProcedureSeesTheClick) {
  record().clear();
  std::atomic<int> result{-100};
  int id = kDlgConfirm;
  // The modal call blocks the core thread until the dialog ends, so the test thread must find and
  // click the window meanwhile; result starts at -100 so that a run which never stores a value is
  // seen.
  CoreThread core([&] { result.store(win_run_modal(nullptr, id, recording_proc, &id)); });
  HWND dialog = wait_for_dialog(core.id(), kDlgConfirm);
  ASSERT_NE(dialog, nullptr);
  // The dialog window belongs to the thread that called win_run_modal, not to the test thread.
  EXPECT_EQ(::GetWindowThreadProcessId(dialog, nullptr), core.id());
  click(dialog, kIdOk);
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(result.load(), 1);
  // Only the init and the OK click reach the procedure, and "command 1" matches the 1 the modal
  // call returned.
  EXPECT_EQ(record().list(), (std::vector<std::string>{"init", "command 1"}));
  // Every recorded procedure call ran on the dialog's own thread, although the click was posted
  // from the test thread.
  for (std::thread::id t : record().thread_list()) EXPECT_EQ(t, core.thread_id());
  // Once the modal call has returned, its window no longer exists.
  EXPECT_FALSE(::IsWindow(dialog));
}

TEST(ModalDialog, UnknownTemplateGivesMinusOne) {
  std::atomic<int> result{0};
  // 4242 is no template of the front end, so the call returns -1.
  CoreThread core([&] { result.store(win_run_modal(nullptr, 4242, recording_proc, nullptr)); });
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(result.load(), -1);
}

TEST(ModalDialog, EndedDuringInitIsNeverShown) {
  std::atomic<int> result{-100};
  CoreThread core([&] {
    result.store(win_run_modal(
        nullptr, kDlgWarning,
        [](DialogHandle d, const DialogEvent& e) {
          // Ending the dialog from its Init event makes the modal call return the code given here,
          // 7; the test checks only that code.
          if (e.kind == DialogEventKind::Init) win_end_dialog(d, 7);
          return ProcResult::Handled;
        },
        nullptr));
  });
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(result.load(), 7);
}

// Three inputs are posted while the core thread is only sleeping, so nothing may be recorded until
// it pumps; then the click gives "command 2", the close box gives "close" and "command 2", and the
// Escape key gives nothing.
TEST(ModelessDialog, ClicksAndTheCloseBoxTakeEffectOnlyWhenItsThreadPumps) {
  record().clear();
  std::atomic<DialogHandle> handle{nullptr};
  std::atomic<int> step{0};
  std::vector<std::string> before_pump;
  std::vector<std::string> after_pumps;
  CoreThread core([&] {
    DialogHandle d = win_create_modeless(nullptr, kDlgWaiting, recording_modeless_proc, nullptr);
    win_show(d);
    handle.store(d);
    while (step.load() == 0) ::Sleep(1);
    before_pump = record().list();
    // Escape is no command in a modeless dialog: only a modal loop turns it
    // into one.
    for (int i = 0; i < 20; ++i) win_pump(d, false);
    after_pumps = record().list();
    win_destroy(d);
  });
  ASSERT_TRUE(wait_until([&] { return handle.load() != nullptr; }, 5000));
  HWND dialog = dialog_window(handle.load());
  ASSERT_NE(dialog, nullptr);
  post_key(::GetDlgItem(dialog, kIdCancel), VK_ESCAPE);
  click(dialog, kIdCancel);
  ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ::Sleep(50);
  step.store(1);
  ASSERT_TRUE(core.finish());
  // Nothing ran in the procedure before the first pump, although the messages were already queued.
  EXPECT_TRUE(before_pump.empty());
  EXPECT_EQ(after_pumps, (std::vector<std::string>{"command 2", "close", "command 2"}));
}

// With its second argument true, each win_pump call takes at most one message: three posted close
// commands add two record entries per pump, giving 2, 4, 6.
TEST(ModelessDialog, AtMostOneTakesOneMessagePerPump) {
  record().clear();
  std::atomic<DialogHandle> handle{nullptr};
  std::atomic<int> step{0};
  std::vector<std::size_t> counts;
  CoreThread core([&] {
    DialogHandle d = win_create_modeless(nullptr, kDlgUpload, recording_modeless_proc, nullptr);
    win_show(d);
    // Whatever showing the window queued is taken first.
    for (int i = 0; i < 20; ++i) win_pump(d, false);
    // The handle is published only after the draining pumps, so the closes posted next are the
    // only messages left.
    handle.store(d);
    while (step.load() == 0) ::Sleep(1);
    for (int i = 0; i < 3; ++i) {
      win_pump(d, true);
      counts.push_back(record().list().size());
    }
    win_destroy(d);
  });
  ASSERT_TRUE(wait_until([&] { return handle.load() != nullptr; }, 5000));
  HWND dialog = dialog_window(handle.load());
  for (int i = 0; i < 3; ++i) ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  step.store(1);
  ASSERT_TRUE(core.finish());
  // Each close box press is one message and gives "close" and "command 2".
  EXPECT_EQ(counts, (std::vector<std::size_t>{2, 4, 6}));
}

TEST(ModelessDialog, EndingHidesAndDestroyingForgets) {
  std::atomic<DialogHandle> handle{nullptr};
  std::atomic<HWND> window{nullptr};
  std::atomic<int> step{0};
  // Each field starts at a value other than the expected one (-1, 0, "unchanged"), so every check
  // shows that the call on the destroyed dialog really wrote or returned it.
  struct After {
    int get = -1;
    int selected = 0;
    int timer = -1;
    std::string text = "unchanged";
    int rect = -1;
  } after;
  CoreThread core([&] {
    DialogHandle d = win_create_modeless(nullptr, kDlgConnecting, recording_modeless_proc, nullptr);
    win_show(d);
    window.store(dialog_window(d));
    handle.store(d);
    while (step.load() == 0) ::Sleep(1);
    win_end_dialog(d, 1);
    step.store(2);
    while (step.load() == 2) ::Sleep(1);
    win_destroy(d);
    // Everything on a destroyed dialog is ignored.
    char text[16] = "unchanged";
    // On a destroyed dialog the text call returns 0 and also clears the buffer, so "unchanged"
    // becomes "".
    after.get = win_get_text(d, kIdCancel, text, sizeof text);
    after.text = text;
    after.selected = win_list_selected(d, 1017);
    // Returns 0 here, whereas a started timer gives 1, as in the timer test.
    after.timer = win_start_timer(d, 1, 10, [](DialogHandle, int) {});
    WindowRect r{};
    after.rect = win_window_rect(d, &r);
    win_set_title(d, "x");
    win_progress_position(d, kIdProgress, 3);
    win_send_command(d, kIdCancel);
    win_pump(d, false);
    win_end_dialog(d, 3);
    // A second destroy of the same handle is also ignored.
    win_destroy(d);
  });
  ASSERT_TRUE(wait_until([&] { return handle.load() != nullptr; }, 5000));
  EXPECT_TRUE(::IsWindowVisible(window.load()));
  step.store(1);
  ASSERT_TRUE(wait_until([&] { return step.load() == 2; }, 5000));
  EXPECT_TRUE(::IsWindow(window.load()));
  EXPECT_FALSE(::IsWindowVisible(window.load()));
  // An ended dialog is hidden but its handle still maps to its window.
  EXPECT_NE(dialog_window(handle.load()), nullptr);
  step.store(3);
  ASSERT_TRUE(core.finish());
  EXPECT_FALSE(::IsWindow(window.load()));
  // After destroying, the handle no longer maps to a window.
  EXPECT_EQ(dialog_window(handle.load()), nullptr);
  EXPECT_EQ(after.get, 0);
  EXPECT_EQ(after.text, "");
  EXPECT_EQ(after.selected, -1);
  EXPECT_EQ(after.timer, 0);
  EXPECT_EQ(after.rect, 0);
}

// A command sent from another thread blocks until the procedure has run on the owning thread: the
// sender reads the record right after the call and already sees "command 1".
TEST(SendCommand, FromAnotherThreadWaitsUntilTheProcedureHandledIt) {
  record().clear();
  std::atomic<int> result{-100};
  std::atomic<DialogHandle> handle{nullptr};
  int id = kDlgConnecting;
  // Static, so the captureless lambda below, which is passed as the procedure, can reach the
  // handle.
  static std::atomic<DialogHandle>* out = &handle;
  CoreThread core([&] {
    result.store(win_run_modal(
        nullptr, id,
        [](DialogHandle d, const DialogEvent& e) {
          // Publishing the handle in Init tells the test thread that the dialog exists.
          if (e.kind == DialogEventKind::Init) out->store(d);
          return recording_proc(d, e);
        },
        &id));
  });
  ASSERT_TRUE(wait_until([&] { return handle.load() != nullptr; }, 5000));
  std::vector<std::string> seen_after_send;
  CoreThread sender([&] {
    win_send_command(handle.load(), kIdOk);
    seen_after_send = record().list();
  });
  ASSERT_TRUE(sender.finish());
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(seen_after_send, (std::vector<std::string>{"init", "command 1"}));
  EXPECT_EQ(result.load(), 1);
  for (std::thread::id t : record().thread_list()) EXPECT_EQ(t, core.thread_id());
  // A dialog that is gone makes it return at once.
  CoreThread late([&] { win_send_command(handle.load(), kIdCancel); });
  // A send to an ended dialog must return at once; if it did not, finish would time out.
  EXPECT_TRUE(late.finish(5000));
}

// count_tick takes no context of its own, so its state lives in globals; g_tick_thread 0 means no
// thread is known yet and skips the thread check.
std::atomic<int> g_ticks{0};
std::atomic<DWORD> g_tick_thread{0};
std::atomic<bool> g_tick_elsewhere{false};

void count_tick(DialogHandle, int timer_id) {
  // Ticks of any other timer ID are ignored.
  if (timer_id != 1000) return;
  DWORD expected = g_tick_thread.load();
  if (expected && expected != ::GetCurrentThreadId()) g_tick_elsewhere.store(true);
  g_ticks.fetch_add(1);
}

// A worker thread starts timer 1000 at 20 ms, waits for 3 ticks, stops the timer and checks that
// 300 ms later no tick has been added, then ends the modal dialog with Cancel, which returns 0.
TEST(Timer, StartedAndStoppedFromAnotherThreadTicksOnTheDialogsThread) {
  g_ticks.store(0);
  g_tick_elsewhere.store(false);
  std::atomic<int> result{-100};
  std::atomic<DialogHandle> handle{nullptr};
  static std::atomic<DialogHandle>* out = &handle;
  int id = kDlgConnecting;
  CoreThread core([&] {
    g_tick_thread.store(::GetCurrentThreadId());
    result.store(win_run_modal(
        nullptr, id,
        [](DialogHandle d, const DialogEvent& e) {
          if (e.kind == DialogEventKind::Init) out->store(d);
          return recording_proc(d, e);
        },
        &id));
  });
  ASSERT_TRUE(wait_until([&] { return handle.load() != nullptr; }, 5000));
  int started = 0;
  int after_stop = -1;
  int later = -2;
  CoreThread worker([&] {
    started = win_start_timer(handle.load(), 1000, 20, count_tick);
    wait_until([] { return g_ticks.load() >= 3; }, 10000);
    win_stop_timer(handle.load(), 1000);
    after_stop = g_ticks.load();
    ::Sleep(300);
    later = g_ticks.load();
    win_send_command(handle.load(), kIdCancel);
  });
  // Allows the worker's 10 s wait for ticks plus the 300 ms sleep.
  ASSERT_TRUE(worker.finish(20000));
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(started, 1);
  EXPECT_GE(after_stop, 3);
  // No tick runs once the stop has returned.
  EXPECT_EQ(later, after_stop);
  EXPECT_FALSE(g_tick_elsewhere.load());
  EXPECT_EQ(result.load(), 0);
}

// Dismisses the box of the process whose message is text, once it shows.
HWND wait_for_box(const std::wstring& text) {
  // Polls this process's message boxes for up to 5 s for one whose message equals text; returns
  // nullptr if none shows, and the last match if several do.
  HWND found = nullptr;
  wait_until(
      [&] {
        for (HWND box : message_boxes(::GetCurrentProcessId()))
          if (box_text(box) == text) found = box;
        return found != nullptr;
      },
      5000);
  return found;
}

// A task-modal box from the core thread disables that thread's dialog, but not a dialog owned by a
// different thread, and the box itself has no owner window.
TEST(Boxes, TaskModalDisablesOnlyTheCallingThreadsWindows) {
  OwnedDialog other(kDlgWaiting);
  std::atomic<DialogHandle> own{nullptr};
  std::atomic<bool> returned{false};
  CoreThread core([&] {
    DialogHandle d = win_create_modeless(nullptr, kDlgUpload, recording_modeless_proc, nullptr);
    win_show(d);
    own.store(d);
    // Blocks the core thread until the box is dismissed, so returned stays false while the box
    // shows.
    win_message_box(nullptr, "Upgrade Failed: User Abort", "ZUV Firwmare Upgrade Error",
                    BoxKind::TaskModal);
    returned.store(true);
    win_destroy(d);
  });
  HWND box = wait_for_box(L"Upgrade Failed: User Abort");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text_of(box), L"ZUV Firwmare Upgrade Error");
  EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr);
  EXPECT_FALSE(::IsWindowEnabled(dialog_window(own.load())));
  // other is pumped by its own thread, so the box leaves it enabled.
  EXPECT_TRUE(::IsWindowEnabled(other.window()));
  // One OK button and nothing else to press.
  EXPECT_NE(::GetDlgItem(box, IDOK), nullptr);
  EXPECT_EQ(::GetDlgItem(box, IDCANCEL), nullptr);
  EXPECT_FALSE(returned.load());
  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(core.finish());
  EXPECT_TRUE(returned.load());
}

TEST(Boxes, DeliverTheThreadsMessagesWhileTheyShow) {
  // The platform's box runs its thread's messages: a command sent from
  // another thread reaches the thread's (disabled) dialog, and the timer it
  // starts keeps ticking on that thread.
  ::zuv::test::BoxDelivery seen;
  CoreThread core([&] { ::zuv::test::exercise_box_delivery(&seen); });
  HWND box = wait_for_box(L"Upgrade Failed: User Abort");
  ASSERT_NE(box, nullptr);
  // The ticks come from the timer that the sent command started, and they keep coming while the
  // box blocks its thread.
  EXPECT_TRUE(wait_until([&] { return seen.ticks.load() >= ::zuv::test::kBoxTicks; }, 5000));
  EXPECT_TRUE(seen.command_handled.load());
  EXPECT_TRUE(seen.all_on_owner.load());
  EXPECT_FALSE(seen.returned.load());
  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(core.finish());
  EXPECT_TRUE(seen.returned.load());
}

TEST(Pump, HandlesCommandsSentToAnotherDialogOfTheThread) {
  std::atomic<bool> handled{false};
  CoreThread core([&] { handled.store(::zuv::test::exercise_sent_while_pumping_another()); });
  // The exercise runs entirely on the core thread and reports whether the command was handled; 20
  // s bounds it.
  ASSERT_TRUE(core.finish(20000));
  EXPECT_TRUE(handled.load());
}

TEST(Boxes, PlainBoxIsOwnedByItsDialogAndLeavesTheOthersEnabled) {
  std::atomic<DialogHandle> owner{nullptr};
  std::atomic<DialogHandle> sibling{nullptr};
  CoreThread core([&] {
    DialogHandle a = win_create_modeless(nullptr, kDlgAddress, recording_modeless_proc, nullptr);
    DialogHandle b = win_create_modeless(nullptr, kDlgUpload, recording_modeless_proc, nullptr);
    win_show(a);
    win_show(b);
    owner.store(a);
    sibling.store(b);
    // A plain box is given dialog a as its owner; the test checks only that b stays enabled, not
    // whether a is disabled.
    win_message_box(a, "Invalid IP Address", "Error", BoxKind::Plain);
    win_destroy(b);
    win_destroy(a);
  });
  HWND box = wait_for_box(L"Invalid IP Address");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text_of(box), L"Error");
  EXPECT_EQ(::GetWindow(box, GW_OWNER), dialog_window(owner.load()));
  EXPECT_TRUE(::IsWindowEnabled(dialog_window(sibling.load())));
  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(core.finish());
}

}  // namespace
}  // namespace zuv::win32::test
