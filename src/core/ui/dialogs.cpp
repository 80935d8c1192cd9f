#include "core/ui/dialogs.h"

#include <atomic>
#include <cstdio>

#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "port/system.h"

namespace zuv {

namespace {
std::atomic<TraceSink> g_trace_sink{nullptr};
std::atomic<DiscoveryWorker> g_discovery_worker{nullptr};
}  // namespace

void report_failure(const char* message, const char* caption) {
  win_message_box(nullptr, message, caption ? caption : kErrorCaption, BoxKind::TaskModal);
}

void fail_and_exit(const char* message) {
  report_failure(message, nullptr);
  sys_exit_process(0);
}

void plain_message_box(DialogHandle owner, const char* text, const char* caption) {
  win_message_box(owner, text, caption, BoxKind::Plain);
}

void centre_window(DialogHandle window) {
  WindowRect rect{};
  if (!win_window_rect(window, &rect)) return;
  int screen_width = 0;
  int screen_height = 0;
  win_screen_size(&screen_width, &screen_height);
  // Arithmetic shift: a window 3 px wider than the screen lands at -2.
  int x = (screen_width - (rect.right - rect.left)) >> 1;
  int y = (screen_height - (rect.bottom - rect.top)) >> 1;
  win_move_and_raise(window, x, y);
}

void set_progress_range(DialogHandle dialog, std::uint16_t max) {
  win_progress_range(dialog, kIdProgress, 0, max);
}

void set_progress_position(DialogHandle dialog, int value) {
  win_progress_position(dialog, kIdProgress, value);
}

void pump_dialog_messages(DialogHandle dialog, bool at_most_one) { win_pump(dialog, at_most_one); }

void set_discovery_worker(DiscoveryWorker worker) { g_discovery_worker.store(worker); }

ProcResult connecting_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: {
      char title[64];
      std::snprintf(title, sizeof title, "Connecting with ZUV@%s", g_session.device_label);
      win_set_title(dialog, title);
      centre_window(dialog);
      auto* param = static_cast<const ConnectingDialogParam*>(event.param);
      if (param && param->start_discovery) {
        DiscoveryWorker worker = g_discovery_worker.load();
        // The thread is not waited for and its handle is not kept.
        if (worker) sys_thread_release(sys_thread_start(worker, dialog));
      }
      set_progress_range(dialog, 100);
      return ProcResult::Handled;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk) {
        win_end_dialog(dialog, 1);
        return ProcResult::Handled;
      }
      if (event.id == kIdCancel) {
        win_destroy(dialog);
        report_failure(g_session.mode == kModeUpgrade
                           ? "Upgrade Failed: User Abort"
                           : "Recovery Failed: Cannot find the specified device!");
        sys_exit_process(0);
      }
      return ProcResult::NotHandled;
    default:
      return ProcResult::NotHandled;
  }
}

ProcResult cancel_only_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init:
      centre_window(dialog);
      return ProcResult::Handled;
    case DialogEventKind::Command:
      if (event.id == kIdCancel) {
        win_destroy(dialog);
        fail_and_exit("Upgrade Failed: User Abort");
      }
      return ProcResult::NotHandled;
    default:
      return ProcResult::NotHandled;
  }
}

void set_trace_sink(TraceSink sink) { g_trace_sink.store(sink); }

void trace(const char* format, ...) {
  TraceSink sink = g_trace_sink.load();
  if (!sink) return;
  char text[2048];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink(text);
}

}  // namespace zuv
