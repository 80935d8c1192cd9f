// The threading model of the Qt front end: dialogs owned by core threads,
// messages delivered only by their owner's modal loop or pump, timers and
// commands from other threads, message boxes, and the process end.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/catalogue.h"
#include "frontend/qt/qt_frontend.h"
#include "frontends/exercises.h"
#include "port/system.h"
#include "port/windowing.h"
#include "qt_test_support.h"

namespace zuv::qt::test {
namespace {

using namespace std::chrono_literals;

QMessageBox* visible_box() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

TEST(ModalDialog, RunsOnACoreThreadWhoseProcedureSeesTheClick) {
  record().clear();
  std::atomic<int> result{-100};
  std::thread::id core_id;
  int id = kDlgConfirm;
  CoreThread core([&] {
    core_id = std::this_thread::get_id();
    result.store(win_run_modal(nullptr, id, recording_proc, &id));
  });
  QWidget* dialog = wait_for_dialog(kDlgConfirm);
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(control_of(dialog, kIdOk), Qt::LeftButton);
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(record().list(), (std::vector<std::string>{"init", "command 1"}));
  for (std::thread::id t : record().threads) {
    EXPECT_EQ(t, core_id);
    EXPECT_NE(t, std::this_thread::get_id());
  }
  // The window is gone once the run has returned.
  EXPECT_TRUE(wait_until([] { return visible_dialog(kDlgConfirm) == nullptr; }, 2000));
}

TEST(ModalDialog, UnknownTemplateGivesMinusOne) {
  std::atomic<int> result{0};
  CoreThread core([&] { result.store(win_run_modal(nullptr, 4242, recording_proc, nullptr)); });
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(result.load(), -1);
}

TEST(ModelessDialog, CancelTakesEffectOnlyWhenItsThreadPumps) {
  record().clear();
  std::atomic<DialogHandle> handle{nullptr};
  std::atomic<int> step{0};
  std::vector<std::string> before_pump;
  std::vector<std::string> after_first_pump;
  CoreThread core([&] {
    DialogHandle d = win_create_modeless(nullptr, kDlgWaiting, recording_modeless_proc, nullptr);
    win_show(d);
    handle.store(d);
    while (step.load() == 0) std::this_thread::sleep_for(1ms);
    before_pump = record().list();
    win_pump(d, true);
    after_first_pump = record().list();
    win_pump(d, false);
    win_destroy(d);
  });
  QWidget* dialog = wait_for_dialog(kDlgWaiting);
  ASSERT_NE(dialog, nullptr);
  // Escape does nothing in a modeless dialog; Cancel and the close box are
  // queued until the owner pumps.
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
  QTest::mouseClick(control_of(dialog, kIdCancel), Qt::LeftButton);
  dialog->close();
  wait_until([] { return false; }, 50);
  step.store(1);
  ASSERT_TRUE(core.finish());
  EXPECT_TRUE(before_pump.empty());
  EXPECT_EQ(after_first_pump, (std::vector<std::string>{"command 2"}));
  EXPECT_EQ(record().list(), (std::vector<std::string>{"command 2", "close", "command 2"}));
}

TEST(ModelessDialog, EndingHidesAndDestroyingForgets) {
  std::atomic<DialogHandle> handle{nullptr};
  std::atomic<int> step{0};
  struct After {
    int get = -1;
    int selected = 0;
    int timer = -1;
    std::string text = "unchanged";
  } after;
  CoreThread core([&] {
    DialogHandle d = win_create_modeless(nullptr, kDlgConnecting, recording_modeless_proc, nullptr);
    win_show(d);
    handle.store(d);
    while (step.load() == 0) std::this_thread::sleep_for(1ms);
    win_end_dialog(d, 1);
    char sync[2];
    win_get_text(d, kIdCancel, sync, sizeof sync);
    step.store(2);
    while (step.load() == 2) std::this_thread::sleep_for(1ms);
    win_destroy(d);
    // Everything on a destroyed dialog is ignored.
    char text[16] = "unchanged";
    after.get = win_get_text(d, kIdCancel, text, sizeof text);
    after.text = text;
    after.selected = win_list_selected(d, 1017);
    after.timer = win_start_timer(d, 1, 10, [](DialogHandle, int) {});
    win_set_title(d, "x");
    win_progress_position(d, kIdProgress, 3);
    win_send_command(d, kIdCancel);
    win_pump(d, false);
    win_destroy(d);
  });
  ASSERT_TRUE(wait_until([&] { return handle.load() != nullptr; }, 5000));
  ASSERT_NE(wait_for_dialog(kDlgConnecting), nullptr);
  step.store(1);
  ASSERT_TRUE(wait_until([&] { return step.load() == 2; }, 5000));
  EXPECT_EQ(visible_dialog(kDlgConnecting), nullptr);
  EXPECT_NE(dialog_widget(handle.load()), nullptr);
  step.store(3);
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(dialog_widget(handle.load()), nullptr);
  EXPECT_EQ(after.get, 0);
  EXPECT_EQ(after.text, "");
  EXPECT_EQ(after.selected, -1);
  EXPECT_EQ(after.timer, 0);
}

TEST(ModelessDialog, AtMostOneTakesOneMessagePerPump) {
  record().clear();
  std::atomic<int> step{0};
  std::vector<std::size_t> counts;
  CoreThread core([&] {
    DialogHandle d = win_create_modeless(nullptr, kDlgUpload, recording_modeless_proc, nullptr);
    win_show(d);
    step.store(1);
    while (step.load() == 1) std::this_thread::sleep_for(1ms);
    for (int i = 0; i < 4; ++i) {
      win_pump(d, true);
      counts.push_back(record().list().size());
    }
    win_destroy(d);
  });
  ASSERT_TRUE(wait_until([&] { return step.load() == 1; }, 5000));
  QWidget* dialog = wait_for_dialog(kDlgUpload);
  ASSERT_NE(dialog, nullptr);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(control_of(dialog, kIdCancel), Qt::LeftButton);
  step.store(2);
  ASSERT_TRUE(core.finish());
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 3}));
}

// A timer started and stopped by another thread ticks on the dialog's own
// thread, and a command sent from that other thread ends the modal run.
std::atomic<int> g_ticks{0};
std::atomic<bool> g_tick_on_owner{true};
std::thread::id g_owner;

void count_tick(DialogHandle, int timer_id) {
  if (timer_id == 7) g_ticks.fetch_add(1);
  if (std::this_thread::get_id() != g_owner) g_tick_on_owner.store(false);
}

TEST(Timer, StartedAndStoppedFromAnotherThreadTicksOnTheOwner) {
  record().clear();
  g_ticks.store(0);
  g_tick_on_owner.store(true);
  std::atomic<DialogHandle> handle{nullptr};
  std::atomic<int> result{-100};
  struct Seen {
    int started = 0;
    int at_stop = 0;
    int after_send = 0;
    bool send_returned_after_handling = false;
  } seen;
  int id = kDlgConnecting;
  CoreThread owner([&] {
    g_owner = std::this_thread::get_id();
    result.store(win_run_modal(
        nullptr, id,
        [](DialogHandle d, const DialogEvent& e) {
          if (e.kind == DialogEventKind::Init) {
            *static_cast<std::atomic<DialogHandle>*>(e.param) = d;
            return ProcResult::Handled;
          }
          return recording_proc(d, e);
        },
        &handle));
  });
  CoreThread worker([&] {
    while (!handle.load()) std::this_thread::sleep_for(1ms);
    DialogHandle d = handle.load();
    seen.started = win_start_timer(d, 7, 10, count_tick);
    auto until = std::chrono::steady_clock::now() + 5s;
    while (g_ticks.load() < 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    win_stop_timer(d, 7);
    seen.at_stop = g_ticks.load();
    std::this_thread::sleep_for(60ms);
    win_send_command(d, kIdOk);
    seen.after_send = g_ticks.load();
    auto events = record().list();
    seen.send_returned_after_handling = !events.empty() && events.back() == "command 1";
  });
  ASSERT_TRUE(worker.finish());
  ASSERT_TRUE(owner.finish());
  EXPECT_EQ(seen.started, 1);
  EXPECT_GE(seen.at_stop, 3);
  // A tick already taken by the owner may still finish; nothing after it.
  EXPECT_LE(seen.after_send, seen.at_stop + 1);
  EXPECT_TRUE(g_tick_on_owner.load());
  EXPECT_TRUE(seen.send_returned_after_handling);
  EXPECT_EQ(result.load(), 1);
}

struct BoxCase {
  const char* name;
  BoxKind kind;
  bool owned;                // the box is owned by the thread's own dialog
  bool own_dialog_disabled;  // that dialog is disabled while the box shows
};

class MessageBoxFromWorker : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxFromWorker, DisablesOnlyWhatItShouldWhileAnotherThreadStaysResponsive) {
  const BoxCase& c = GetParam();
  record().clear();
  // Thread A runs a modal dialog; thread B has a modeless dialog of its own
  // and shows a box.
  std::atomic<int> a_result{-100};
  int a_id = kDlgWarning;
  CoreThread a([&] { a_result.store(win_run_modal(nullptr, a_id, recording_proc, &a_id)); });
  std::atomic<bool> b_returned{false};
  std::atomic<bool> b_may_end{false};
  CoreThread b([&] {
    DialogHandle d = win_create_modeless(nullptr, kDlgWaiting, recording_modeless_proc, nullptr);
    win_show(d);
    win_message_box(c.owned ? d : nullptr, "Upgrade Failed: User Abort",
                    "ZUV Firwmare Upgrade Error", c.kind);
    b_returned.store(true);
    while (!b_may_end.load()) std::this_thread::sleep_for(1ms);
    win_destroy(d);
  });
  // Whatever way the test leaves, thread B may end.
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(true); }
  } release{b_may_end};
  QWidget* a_dialog = wait_for_dialog(kDlgWarning);
  ASSERT_NE(a_dialog, nullptr);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(wait_until([&] { return (box = visible_box()) != nullptr; }, 5000));
  QWidget* b_dialog = visible_dialog(kDlgWaiting);
  ASSERT_NE(b_dialog, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("ZUV Firwmare Upgrade Error"));
  EXPECT_EQ(box->text(), QStringLiteral("Upgrade Failed: User Abort"));
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(b_dialog->isEnabled(), !c.own_dialog_disabled);
  EXPECT_TRUE(a_dialog->isEnabled());

  // The other thread's dialog answers while the box shows.
  QTest::mouseClick(control_of(a_dialog, kIdOk), Qt::LeftButton);
  ASSERT_TRUE(a.finish());
  EXPECT_EQ(a_result.load(), 1);
  EXPECT_FALSE(b_returned.load());
  EXPECT_TRUE(box->isVisible());

  box->button(QMessageBox::Ok)->click();
  const bool returned = wait_until([&] { return b_returned.load(); }, 5000);
  EXPECT_TRUE(returned);
  if (returned) {
    EXPECT_TRUE(b_dialog->isEnabled());
  }
  b_may_end.store(true);
  ASSERT_TRUE(b.finish());
}

INSTANTIATE_TEST_SUITE_P(Table, MessageBoxFromWorker,
                         ::testing::Values(BoxCase{"TaskModal", BoxKind::TaskModal, false, true},
                                           BoxCase{"PlainOwned", BoxKind::Plain, true, true},
                                           BoxCase{"PlainWithoutOwner", BoxKind::Plain, false,
                                                   false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MessageBox, DeliversTheThreadsMessagesWhileItShows) {
  // The box runs its thread's messages, as the platform's box does: a
  // command sent from another thread reaches the thread's (disabled) dialog,
  // and the timer it starts keeps ticking on that thread.
  ::zuv::test::BoxDelivery seen;
  CoreThread t([&] { ::zuv::test::exercise_box_delivery(&seen); });
  QMessageBox* box = nullptr;
  ASSERT_TRUE(wait_until([&] { return (box = visible_box()) != nullptr; }, 5000));
  EXPECT_TRUE(wait_until([&] { return seen.ticks.load() >= ::zuv::test::kBoxTicks; }, 5000));
  EXPECT_TRUE(seen.command_handled.load());
  EXPECT_TRUE(seen.all_on_owner.load());
  EXPECT_FALSE(seen.returned.load());
  // Escape dismisses the box like its OK button.
  QTest::keyClick(box, Qt::Key_Escape);
  ASSERT_TRUE(wait_until([&] { return seen.returned.load(); }, 5000));
  ASSERT_TRUE(t.finish());
}

TEST(Pump, HandlesCommandsSentToAnotherDialogOfTheThread) {
  std::atomic<bool> handled{false};
  CoreThread t([&] { handled.store(::zuv::test::exercise_sent_while_pumping_another()); });
  ASSERT_TRUE(t.finish());
  EXPECT_TRUE(handled.load());
}

TEST(ProcessEnd, FromAWorkerThreadEndsWithStatusZero) {
  // In a child process: a core thread with an open dialog, the GUI thread in
  // its event loop, and a third thread that ends the process.
  EXPECT_EXIT(
      {
        static std::atomic<bool> shown{false};
        std::thread core([] {
          DialogHandle d =
              win_create_modeless(nullptr, kDlgUpload, recording_modeless_proc, nullptr);
          win_show(d);
          char sync[2];
          win_get_text(d, kIdCancel, sync, sizeof sync);
          shown.store(true);
          for (;;) {
            win_pump(d, false);
            std::this_thread::sleep_for(1ms);
          }
        });
        core.detach();
        std::thread worker([] {
          while (!shown.load()) std::this_thread::sleep_for(1ms);
          std::this_thread::sleep_for(20ms);
          sys_exit_process(0);
        });
        worker.detach();
        QApplication::exec();
        std::_Exit(3);  // not reached: the event loop never stops by itself
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zuv::qt::test
