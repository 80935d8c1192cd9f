/*
 * Holds window helpers shared by all dialogs, plus the procedures of the connecting dialog and the
 * two cancel-only progress dialogs. At initialisation the connecting dialog starts its discovery
 * worker on a thread that is released at once, passing the dialog handle so the worker can act on
 * the dialog. In both procedures, Cancel destroys the dialog, shows a task-modal failure box and
 * ends the process, so Cancel never returns to the code that opened the dialog.
 * open_waiting_dialog creates a modeless dialog and records its handle in g_session.
 */
#include "core/ui/dialogs.h"

#include "core/common/text.h"
#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "core/ui/failure.h"
#include "core/ui/texts.h"
#include "port/system.h"

namespace zuv {

void centre_window(DialogHandle window) {
  WindowRect rect{};
  // If the rectangle cannot be read, the window is left where it is.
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
  // The bar always starts at 0; the two maxima used here are 100 and 1000, both within 16 bits.
  win_progress_range(dialog, kIdProgress, 0, max);
}

void set_progress_position(DialogHandle dialog, int value) {
  win_progress_position(dialog, kIdProgress, value);
}

void pump_dialog_messages(DialogHandle dialog, bool at_most_one) { win_pump(dialog, at_most_one); }

ProcResult connecting_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: {
      char title[64];
      // device_label is the text the address dialog stored on OK. The title is built in a 64-byte
      // buffer.
      format_text(title, sizeof title, "Connecting with ZUV@%s", g_session.device_label);
      win_set_title(dialog, title);
      centre_window(dialog);
      auto* param = static_cast<const ConnectingDialogParam*>(event.param);
      // The thread is not waited for and its handle is not kept.
      if (param && param->discovery) sys_thread_release(sys_thread_start(param->discovery, dialog));
      set_progress_range(dialog, kConnectingBarMax);
      return ProcResult::Handled;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk) {
        win_end_dialog(dialog, 1);
        return ProcResult::Handled;
      }
      if (event.id == kIdCancel) {
        win_destroy(dialog);
        // An upgrade run reports kUserAbort; any other mode reports the recovery message. The
        // dialog is destroyed first, so the box appears without it. The process ends only after
        // the box is dismissed.
        report_failure(g_session.mode == kModeUpgrade
                           ? kUserAbort
                           : "Recovery Failed: Cannot find the specified device!");
        sys_exit_process(0);
      }
      return ProcResult::NotHandled;
    default: return ProcResult::NotHandled;
  }
}

ProcResult cancel_only_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: centre_window(dialog); return ProcResult::Handled;
    case DialogEventKind::Command:
      if (event.id == kIdCancel) {
        win_destroy(dialog);
        // fail_and_exit does not return, so no result follows this command.
        fail_and_exit(kUserAbort);
      }
      return ProcResult::NotHandled;
    default: return ProcResult::NotHandled;
  }
}

DialogHandle open_waiting_dialog() {
  DialogHandle dialog = win_create_modeless(g_session.program_instance, kDlgWaiting,
                                            cancel_only_dialog_proc, nullptr);
  // The handle is stored before the dialog is shown and filled, so other code can reach it through
  // the session. The bar is then reset to 0 of kWaitingBarMax and the waiting text is set.
  g_session.waiting_dialog = dialog;
  win_show(dialog);
  set_progress_range(dialog, kWaitingBarMax);
  set_progress_position(dialog, 0);
  win_set_text(dialog, ids::waiting::kText, texts::kWaiting);
  return dialog;
}

}  // namespace zuv
